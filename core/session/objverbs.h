// Steps the backup and archive builders share: the check of a required
// identifier, the session's code set, and the send that logs its failure.
#pragma once

#include <cassert>
#include <cstdint>

#include "date.h"
#include "session.h"
#include "trace.h"
#include "verbio.h"
#include "zqtypes.h"

namespace objverbs {

// A required identifier of 0 is the caller's fault, never the user's.
inline bool present(uint32_t value) {
  assert(value != 0 && "a required identifier is 0");
  return value != 0;
}

inline int codeSet(Sess_o* s) { return s->sessGetUint8(s, sfServerCodeSet); }

// Starts a verb in the session's buffer.
inline void begin(Sess_o* s, verbBuilder_t* b, uint32_t code, uint32_t fixedLen) {
  cuBeginVerb(b, s->sessGetBufferP(s), s->scb->verbBufferSize, code, fixedLen);
}

// Sends what the builder made; a failure is logged with msg (which takes
// the code) and returned.
inline int send(Sess_o* s, verbBuilder_t* b, const char* file, int line, int msg) {
  int rc = cuSendBuilt(s, b);
  if (rc != 0) trNlsLogPrintf(file, line, TR_VERBINFO, msg, rc);
  return rc;
}

inline const char* trueFalse(bool v) { return v ? "true" : "false"; }

// A date in its seven wire bytes; a null date is minus infinity (zeros).
inline void putDate(unsigned char* at, const nfDate* d) {
  if (!d) return;  // the fixed part is zero already
  at[0] = d->year[0];
  at[1] = d->year[1];
  at[2] = d->mon;
  at[3] = d->day;
  at[4] = d->hour;
  at[5] = d->min;
  at[6] = d->sec;
}

inline nfDate getDate(const unsigned char* at) {
  nfDate d;
  d.year[0] = at[0];
  d.year[1] = at[1];
  d.mon = at[2];
  d.day = at[3];
  d.hour = at[4];
  d.min = at[5];
  d.sec = at[6];
  return d;
}

}  // namespace objverbs
