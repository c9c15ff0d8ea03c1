// Steps the restore, file-space and access-rule verbs share: a verb begun
// in the session's buffer, the session's code set, the send that logs its
// failure, and dates in their seven wire bytes.
#pragma once

#include <cstdint>

#include "date.h"
#include "session.h"
#include "trace.h"
#include "txnverbs.h"
#include "verbio.h"
#include "verbmask.h"

namespace verbsteps {

constexpr uint32_t kEndTxnLen = 6;

inline int codeSet(Sess_o* s) { return s->sessGetUint8(s, sfServerCodeSet); }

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

// A verb built in the session's buffer and sent inside a transaction the
// routine begins: the verb is built first, so that one that cannot be
// built leaves no transaction open. BeginTxn's own buffer leaves the built
// verb alone. Each failure is logged with its message (which takes the
// code) and returned.
inline int beginAndSend(Sess_o* s, verbBuilder_t* b, const char* file, int line, int beginMsg, int sendMsg) {
  if (b->rc != 0) {
    trNlsLogPrintf(file, line, TR_VERBINFO, sendMsg, b->rc);
    return b->rc;
  }
  int rc = cuBeginTxn(s);
  if (rc != 0) {
    trNlsLogPrintf(file, line, TR_VERBINFO, beginMsg, rc);
    return rc;
  }
  return send(s, b, file, line, sendMsg);
}

// A single change: the verb in a transaction of its own, EndTxn with
// commit, and the server's verdict (its reason when it aborts).
inline int singleChange(Sess_o* s, verbBuilder_t* b, const char* file, int line, int beginMsg, int sendMsg,
                        int endMsg) {
  int rc = beginAndSend(s, b, file, line, beginMsg, sendMsg);
  if (rc != 0) return rc;
  uint8_t vote = TXN_VOTE_COMMIT, reason = 0;
  rc = cuEndTxn(s, &vote, &reason);
  if (rc != 0) {
    trNlsLogPrintf(file, line, TR_VERBINFO, endMsg, rc);
    return rc;
  }
  return cuTxnVerdict(vote, reason);
}

inline const char* trueFalse(bool v) { return v ? "true" : "false"; }
// An empty or absent owner pattern asks for every owner.
inline const char* ownerPattern(const char* owner) { return owner && *owner ? owner : "*"; }

// The messages a response reader logs; 0 logs nothing.
struct respMsgs {
  int receive;  // a failed receive, with its code
  int reason;   // the server's abort reason other than 2, with the reason
  int other;    // a verb of another code, with the code
};

// Receives the next verb of a response stream into the session's buffer.
// 0 and its length when it is a `code` verb; for EndTxn, *end is set and
// the result is 0 with a vote other than abort, else the reason (157
// without one); 136 for another verb (logged and dumped) or a short EndTxn;
// the receive's code.
inline int nextResponse(Sess_o* s, uint32_t code, const char* file, int line, const respMsgs& m,
                        uint32_t* length, bool* end) {
  *end = false;
  uint32_t got = 0;
  int rc = cuReceive(s, nullptr, 0, &got);
  if (rc != 0) {
    if (m.receive) trNlsLogPrintf(file, line, TR_VERBINFO, m.receive, rc);
    return rc;
  }
  const unsigned char* buf = s->sessGetBufferP(s);
  verbView_t v;
  if (got == VB_EndTxn) {
    if (cuViewReceived(buf, kEndTxnLen, &v) != 0) return RC_PROTOCOL_ERROR;
    *end = true;
    uint8_t vote = buf[4], reason = buf[5];
    if (vote == TXN_VOTE_ABORT && reason != 2 && m.reason)
      trNlsLogPrintf(file, line, TR_VERBINFO, m.reason, static_cast<int>(reason));
    return cuTxnVerdict(vote, reason);
  }
  if (got != code) {
    if (m.other) trNlsLogPrintf(file, line, TR_VERBINFO, m.other, got);
    cuLogVerb(file, line, TR_VERBINFO, buf);
    return RC_PROTOCOL_ERROR;
  }
  verbHeader_t h{};
  cuVerbInfo(buf, &h);
  *length = h.length;
  return 0;
}

// A null date is minus infinity: the fixed part is zero already.
inline void putDate(unsigned char* at, const nfDate* d) {
  if (!d) return;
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

}  // namespace verbsteps
