// Builders and readers of the transaction verbs.
#include "txnverbs.h"

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "clientoptions.h"
#include "session.h"
#include "trace.h"
#include "verbio.h"
#include "verbmask.h"

// Sends the transaction verbs and reads their answers, each as one frame built with the verb
// builder and handed to the session. One-way verbs share a single helper and return once the send
// is done, without reading a reply. Ending a transaction and asking for a confirm are exchanges:
// send, receive, check code and length, and only then use the answer's bytes. The server's vote
// stays raw until the verdict routine turns it into a return code.
static const char trSrcFile[] = "txnverbs.cpp";

namespace {

// Lengths count the four header bytes, and offsets run from the start of the verb, so the first
// field is at 4. A ConfirmRespNum has its reply at 4 and a two-byte number at 5 and 6, which gives
// length 7.
enum : uint32_t {
  kBeginEnhancedLen = 20, kEndTxnLen = 6, kConfirmRespLen = 5, kConfirmRespNumLen = 7, kMediaMountRespLen = 5,
  kEndTxnRespLen = 6,
  kVote = 4, kReason = 5, kReply = 4, kNumber = 5, kHigh = 4, kLow = 8,
};

// Room for the largest small verb, and for a ConfirmResp with some to spare:
// a longer answer to a Confirm is a protocol error.
constexpr uint32_t kSmallBuffer = 24;

// A small verb from a buffer of its own: code and length, then fill fills
// the fixed part.
template <typename Fill>
int sendSmall(Sess_o* s, uint32_t code, uint32_t length, Fill fill) {
  unsigned char buf[kSmallBuffer];
  verbBuilder_t b;
  // This zeroes the fixed part, so fill sets only the bytes that carry a value; bytes 12 to 19 of
  // a BeginTxnEnhanced stay zero this way. It must therefore come before fill.
  cuBeginVerb(&b, buf, sizeof buf, code, length);
  fill(buf);
  return cuSendBuilt(s, &b);
}

// ENDTXNWAIT: a delay before the reply is read, counted in steps of a
// nanosecond (the loop it stands for did about that much per step).
void endTxnWait(Sess_o* s) {
  clientOptions* o = s->sessGetOptions(s);
  if (!o || o->endTxnWait <= 0) return;
  long long ns = o->endTxnWait;
  // nanosleep refuses a nanosecond part of a full second or more, hence the split: 1500000000
  // becomes 1 s and 500000000 ns.
  struct timespec req = {static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
  // A signal ends the sleep early and leaves the remaining time in req, so the loop sleeps only
  // the rest. Any other error ends the wait.
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
  std::fflush(stdout);
}

}  // namespace

extern "C" {

// A reason given with an abort is 1 to 255, so the result is positive and cannot be mistaken for a
// lost connection.
int cuTxnVerdict(uint8_t vote, uint8_t reason) {
  if (vote != TXN_VOTE_ABORT) return 0;
  return reason ? static_cast<int>(reason) : static_cast<int>(RC_TXN_ABORTED);
}

int cuBeginTxn(Sess_o* s) {
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20439);
  return sendSmall(s, VB_BeginTxn, VERB_HDR_LEN, [](unsigned char*) {});
}

// The total is high * 2^32 + low: 5368709120 bytes go out as high 1, low 1073741824.
int cuBeginTxnEnhanced(Sess_o* s, uint32_t high, uint32_t low) {
  TRACE(TR_VERBINFO, "cuBeginTxnEnhanced(%d.%d): Sending a BeginTxnEnhanced Verb.\n", static_cast<int>(high),
        static_cast<int>(low));
  return sendSmall(s, VB_BeginTxnEnhanced, kBeginEnhancedLen, [&](unsigned char* v) {
    SetFour(v + kHigh, high);
    SetFour(v + kLow, low);
  });
}

int cuEndTxn(Sess_o* s, uint8_t* vote, uint8_t* reason) {
  if (!vote || !reason) return RC_UNEXPECTED;
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20440, static_cast<int>(*vote), static_cast<int>(*reason));
  // The same buffer carries the request and then the answer, so a data verb being assembled there
  // must have been sent before this call.
  unsigned char* buf = s->sessGetBufferP(s);
  verbBuilder_t b;
  cuBeginVerb(&b, buf, s->scb->verbBufferSize, VB_EndTxn, kEndTxnLen);
  buf[kVote] = *vote;
  buf[kReason] = *reason;
  int rc = cuSendBuilt(s, &b);
  if (rc != 0) return rc;
  endTxnWait(s);
  uint32_t code = 0;
  rc = cuReceive(s, nullptr, 0, &code);
  if (rc != 0) return rc;
  verbView_t v;
  // Both checks come before the first write to vote and reason, so a failed exchange leaves the
  // caller's values alone.
  if (code != VB_EndTxn) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_TXN, 20441, code);
    return RC_PROTOCOL_ERROR;
  }
  if (cuViewReceived(buf, kEndTxnLen, &v) != 0) return RC_PROTOCOL_ERROR;
  *vote = buf[kVote];
  *reason = buf[kReason];
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20442, static_cast<int>(*vote), static_cast<int>(*reason));
  return 0;
}

int cuEndTxnCommit(Sess_o* s) {
  uint8_t vote = TXN_VOTE_COMMIT, reason = 0;
  int rc = cuEndTxn(s, &vote, &reason);
  // A failed exchange takes precedence, because vote and reason then still hold what was sent, and
  // a commit vote would read as success.
  return rc != 0 ? rc : cuTxnVerdict(vote, reason);
}

int cuConfirm(Sess_o* s) {
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20100);
  unsigned char buf[kSmallBuffer];
  verbBuilder_t b;
  cuBeginVerb(&b, buf, sizeof buf, VB_Confirm, VERB_HDR_LEN);
  int rc = cuSendBuilt(s, &b);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20101, rc);
    return rc;
  }
  uint32_t code = 0;
  // The answer overwrites the request in the same local buffer, which the finished send no longer
  // needs.
  rc = cuReceive(s, buf, sizeof buf, &code);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20102, rc);
    return rc;
  }
  verbView_t v;
  if (code != VB_ConfirmResp || cuViewReceived(buf, kConfirmRespLen, &v) != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20103, code);
    cuLogVerb(trSrcFile, __LINE__, TR_SESSION, buf);
    return RC_PROTOCOL_ERROR;
  }
  bool yes = buf[kReply] == 1;
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20104, yes ? "Confirm=Yes" : "Confirm=No");
  return yes ? 0 : RC_TXN_ABORTED;
}

int cuConfirmResp(Sess_o* s, uint8_t reply) {
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20296, static_cast<int>(reply));
  return sendSmall(s, VB_ConfirmResp, kConfirmRespLen, [&](unsigned char* v) { v[kReply] = reply; });
}

int cuConfirmRespNum(Sess_o* s, uint8_t reply, uint16_t number) {
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 22182, static_cast<int>(reply), static_cast<int>(number));
  return sendSmall(s, VB_ConfirmRespNum, kConfirmRespNumLen, [&](unsigned char* v) {
    v[kReply] = reply;
    // The number goes high byte first: 300 puts 1 at byte 5 and 44 at byte 6.
    SetTwo(v + kNumber, number);
  });
}

int cuMediaMountResp(Sess_o* s, uint8_t reply) {
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 22183, static_cast<int>(reply));
  return sendSmall(s, VB_MediaMountResp, kMediaMountRespLen, [&](unsigned char* v) { v[kReply] = reply; });
}

int cuEndTxnResp(Sess_o* s, uint8_t vote, uint8_t reason) {
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 22184, static_cast<int>(vote), static_cast<int>(reason));
  return sendSmall(s, VB_EndTxnResp, kEndTxnRespLen, [&](unsigned char* v) {
    v[kVote] = vote;
    v[kReason] = reason;
  });
}

// Sends nothing and waits for the peer's EndTxn. An abort vote still returns 0 here, so the caller
// has to look at vote itself or pass both values to cuTxnVerdict.
int cuGetEndTxn(Sess_o* s, uint8_t* vote, uint8_t* reason) {
  if (!vote || !reason) return RC_UNEXPECTED;
  uint32_t code = 0;
  int rc = cuReceive(s, nullptr, 0, &code);
  if (rc != 0) return rc;
  unsigned char* buf = s->sessGetBufferP(s);
  verbView_t v;
  if (code != VB_EndTxn || cuViewReceived(buf, kEndTxnLen, &v) != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_TXN, "cuGetEndTxn: Out of sequence verb: verb: %X\n", code);
    return RC_PROTOCOL_ERROR;
  }
  *vote = buf[kVote];
  *reason = buf[kReason];
  TRACE(TR_TXN, "cuGetEndTxn: Received vote: %d, reason: %d\n", static_cast<int>(*vote), static_cast<int>(*reason));
  return 0;
}

}
