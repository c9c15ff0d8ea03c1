// Builders and readers of the option-set query verbs.
#include "optqryverbs.h"

#include "session.h"
#include "trace.h"
#include "txnverbs.h"
#include "verbio.h"
#include "verbmask.h"

// Asks for the option set inside a transaction and hands the answer back one verb per call.
// cuOptQry opens the transaction and sends the query; the caller then repeats cuGetOptQryResp
// while it returns RC_CONTINUE, and any other code ends the reading. Both work in the session's
// verb buffer.
static const char trSrcFile[] = "optqryverbs.cpp";

namespace {

enum : uint32_t { kQryLen = 16, kRespFixed = 20, kItemsPair = 4, kEndTxnLen = 6, kVote = 4, kReason = 5 };

// Having no option set is an ordinary answer, so this reason is kept out of the trace below but
// still returned to the caller.
constexpr int kNoSetReason = 2;

}  // namespace

extern "C" {

int cuOptQry(Sess_o* s) {
  if (!s) return RC_BAD_ARG;
  int rc = cuBeginTxn(s);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20135, rc);
    return rc;
  }
  verbBuilder_t b;
  cuBeginVerb(&b, s->sessGetBufferP(s), s->scb->verbBufferSize, VB_OptQry, kQryLen);
  rc = cuSendBuilt(s, &b);
  if (rc != 0) trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20137, rc);
  return rc;
}

int cuGetOptQryResp(Sess_o* s, const unsigned char** data, uint32_t* length) {
  if (!s || !data || !length) return RC_BAD_ARG;
  *data = nullptr;
  *length = 0;
  uint32_t code = 0;
  int rc = cuReceive(s, nullptr, 0, &code);
  if (rc != 0) {
    TRACE(TR_VERBINFO, "cuGetOptQryResp: Received rc: %d from sessRecvVerb\n", rc);
    return rc;
  }
  const unsigned char* buf = s->sessGetBufferP(s);
  verbView_t view;
  if (code == VB_OptQryResp) {
    const unsigned char* items = nullptr;
    uint32_t n = 0;
    // The first call fills the view that the second reads, so their order matters. The caller's
    // pointer and length stay null and 0 unless both succeed.
    if (cuViewReceived(buf, kRespFixed, &view) != 0 || cuGetField(&view, kItemsPair, &items, &n) != 0) {
      trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "cuGetOptQryResp: the item data lies outside its verb.\n");
      cuLogVerb(trSrcFile, __LINE__, TR_SESSION, buf);
      return RC_PROTOCOL_ERROR;
    }
    *data = items;
    *length = n;
    return RC_CONTINUE;
  }
  if (code == VB_EndTxn) {
    // The length is checked before the vote at offset 4 and the reason at offset 5 are read.
    if (cuViewReceived(buf, kEndTxnLen, &view) != 0) return RC_PROTOCOL_ERROR;
    uint8_t vote = buf[kVote], reason = buf[kReason];
    if (vote != TXN_VOTE_ABORT) return 0;
    if (reason != kNoSetReason) TRACE(TR_SESSION, "cuGetOptQryResp(): received reason code %d from server.\n", reason);
    return cuTxnVerdict(vote, reason);
  }
  TRACE(TR_SESSION, "cuGetOptQryResp: Out of sequence verb received; EndTxn wanted\n");
  cuLogVerb(trSrcFile, __LINE__, TR_SESSION, buf);
  return RC_PROTOCOL_ERROR;
}

}
