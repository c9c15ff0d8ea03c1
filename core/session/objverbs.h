// Pieces the backup and archive verbs share: the check of a required
// identifier, the session's code set, the send that logs its failure, the
// head of the two object queries, and dates in their wire bytes.
#pragma once

#include <cassert>
#include <cstdint>

#include "date.h"
#include "objectname.h"
#include "session.h"
#include "trace.h"
#include "verbio.h"
#include "verbstring.h"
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
inline const char* orEmpty(const char* s) { return s ? s : ""; }
// An empty or absent owner pattern asks for every owner.
inline const char* ownerPattern(const char* owner) { return owner && *owner ? owner : "*"; }

// The head that BackQry and ArchQry share, offsets 4 to 32: 4/6 node
// (upper-cased), 8 fsID, 12 type, 13/15 and 17/19 name patterns (a
// low-level pattern that does not begin with the delimiter is sent whole
// and the delimiter added to the high-level one), 21 second and 25 first
// filter word, 29/31 owner pattern.
inline void addQueryHead(Sess_o* s, verbBuilder_t* b, uint32_t code, uint32_t fixedLen, const char* node,
                         const fileSpec_t* spec, uint8_t objType, uint32_t filter1, uint32_t filter2,
                         const char* owner) {
  begin(s, b, code, fixedLen);
  int cs = codeSet(s);
  cuAddText(b, 4, node, -1, cs, CU_TEXT_UPPER);
  SetFour(b->buf + 8, spec->fsID);
  b->buf[12] = objType;
  cuAddObjName(b, 13, 17, objType, spec->hl, spec->ll, spec->dirDelimiter, CU_TEXT_PATTERN);
  SetFour(b->buf + 21, filter2);
  SetFour(b->buf + 25, filter1);
  cuAddText(b, 29, ownerPattern(owner), -1, cs, CU_TEXT_PATTERN);
}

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
