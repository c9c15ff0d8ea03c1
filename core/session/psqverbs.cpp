// Builders and readers of the policy-set query verbs.
#include "psqverbs.h"

#include "session.h"
#include "trace.h"
#include "txnverbs.h"
#include "verbio.h"
#include "verbmask.h"
#include "verbstring.h"

static const char trSrcFile[] = "psqverbs.cpp";

namespace {

enum : uint32_t { kFixed = 8, kNodePair = 4, kRecordPair = 4, kEndTxnLen = 6, kVote = 4, kReason = 5 };

// After the record only the server's EndTxn may come. It is read into a
// buffer of its own, so that no verb of any length can overwrite the record
// in the session's buffer; anything longer is refused by the receive.
constexpr uint32_t kAfterRecordBuffer = 64;

constexpr int kNoSetReason = 2;

}  // namespace

extern "C" {

int cuPSQry(Sess_o* s, const char* nodeName) {
  if (!s) return RC_BAD_ARG;
  if (!nodeName) nodeName = "";
  int rc = cuBeginTxn(s);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20135, rc);
    return rc;
  }
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20136, nodeName);
  verbBuilder_t b;
  cuBeginVerb(&b, s->sessGetBufferP(s), s->scb->verbBufferSize, VB_PSQry, kFixed);
  cuAddText(&b, kNodePair, nodeName, -1, s->sessGetUint8(s, sfServerCodeSet), CU_TEXT_UPPER);
  rc = cuSendBuilt(s, &b);
  if (rc != 0) trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20137, rc);
  return rc;
}

int cuGetPSQryResp(Sess_o* s, const unsigned char** record, uint32_t* length) {
  if (!s || !record || !length) return RC_BAD_ARG;
  *record = nullptr;
  *length = 0;
  const unsigned char* got = nullptr;
  uint32_t gotLength = 0;
  unsigned char after[kAfterRecordBuffer];
  auto fail = [&](int rc) {
    *record = nullptr;
    *length = 0;
    return rc;
  };
  for (;;) {
    unsigned char* buf = got ? after : s->sessGetBufferP(s);
    uint32_t code = 0;
    int rc = cuReceive(s, got ? after : nullptr, got ? sizeof after : 0, &code);
    if (rc != 0) {
      // A second record too long for the small buffer is refused by the
      // receive; its header is still there to say what it was.
      if (got && rc == RC_PROTOCOL_ERROR && after[2] == VB_PSQryResp)
        trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20139);
      else
        trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20142, rc);
      return fail(rc);
    }
    verbView_t view;
    if (code == VB_PSQryResp) {
      if (got) {
        trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20139);
        return fail(RC_PROTOCOL_ERROR);
      }
      if (cuViewReceived(buf, kFixed, &view) != 0 || cuGetField(&view, kRecordPair, &got, &gotLength) != 0) {
        trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "cuGetPSQryResp(): the policy-set record lies outside its verb.\n");
        cuLogVerb(trSrcFile, __LINE__, TR_SESSION, buf);
        return fail(RC_PROTOCOL_ERROR);
      }
      // An empty record is a record all the same: a second one is refused.
      if (!got) got = buf + kFixed;
      *record = got;
      *length = gotLength;
      continue;
    }
    if (code == VB_EndTxn) {
      if (cuViewReceived(buf, kEndTxnLen, &view) != 0) return fail(RC_PROTOCOL_ERROR);
      uint8_t vote = buf[kVote], reason = buf[kReason];
      if (vote != TXN_VOTE_ABORT) {
        if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20143, *length);
        if (gotLength == 0) *record = nullptr;
        return 0;
      }
      trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20140, static_cast<int>(reason));
      return fail(reason == kNoSetReason ? 188 : cuTxnVerdict(vote, reason));
    }
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20141, code);
    cuLogVerb(trSrcFile, __LINE__, TR_SESSION, buf);
    return fail(RC_PROTOCOL_ERROR);
  }
}

}
