// Pieces the verb families share: the check of a required identifier, the
// session's code set, the send that logs its failure, a single change in a
// transaction of its own, the head of the two object queries, the steps of
// a response reader, and dates in their wire bytes.
#pragma once

#include <cassert>
#include <cstdint>

#include "date.h"
#include "objectname.h"
#include "session.h"
#include "trace.h"
#include "txnverbs.h"
#include "verbio.h"
#include "verbmask.h"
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

// A verb built in the session's buffer and sent inside a transaction this
// begins. The verb is built first, so that one that cannot be built leaves
// no transaction open; BeginTxn's own buffer leaves it alone. Each failure
// is logged with its message (which takes the code) and returned.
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

// Response readers.

constexpr uint32_t kEndTxnLen = 6;

// The next verb, in the session's buffer, and its header as read there.
inline int receive(Sess_o* s, const unsigned char** buf, verbHeader_t* h) {
  int rc = cuReceive(s, nullptr, 0, nullptr);
  if (rc != 0) return rc;
  *buf = s->sessGetBufferP(s);
  return cuVerbInfo(*buf, h);
}

// The EndTxn that ends a stream: endRc when the server commits, else its
// reason, logged with abortMsg unless it is 2 (157 for an abort without
// one, which must not read as an answer delivered); 136 when it is short.
inline int endOfStream(const unsigned char* buf, const char* file, int line, int abortMsg, int endRc) {
  verbView_t v;
  if (cuViewReceived(buf, kEndTxnLen, &v) != 0) return RC_PROTOCOL_ERROR;
  uint8_t vote = buf[4], reason = buf[5];
  if (vote != TXN_VOTE_ABORT) return endRc;
  if (reason != 2) trNlsLogPrintf(file, line, TR_VERBINFO, abortMsg, static_cast<int>(reason));
  return cuTxnVerdict(vote, reason);
}

// A verb of another code than the stream's: logged with msg and dumped.
inline int outOfSequence(const char* file, int line, int msg, const unsigned char* buf, uint32_t code) {
  trNlsLogPrintf(file, line, TR_VERBINFO, msg, static_cast<unsigned>(code));
  cuLogVerb(file, line, TR_VERBINFO, buf);
  return RC_PROTOCOL_ERROR;
}

// A response that breaks its own layout: logged and dumped.
inline int malformed(const char* file, int line, const char* routine, const unsigned char* buf, uint32_t code) {
  trNlsLogPrintf(file, line, TR_VERBINFO, 20734, routine, SessVerbType(static_cast<int>(code)));
  cuLogVerb(file, line, TR_VERBINFO, buf);
  return RC_PROTOCOL_ERROR;
}

// A response of length bytes with the fixed part of its code: the short
// header every response has, and the whole fixed part present.
inline int openResponse(const unsigned char* verb, uint32_t length, uint32_t code, uint32_t fixedLen,
                        verbView_t* v) {
  if (cuOpenVerb(verb, length, fixedLen, v) != 0 || v->headerLen != VERB_HDR_LEN || v->code != code)
    return RC_PROTOCOL_ERROR;
  return 0;
}

}  // namespace objverbs
