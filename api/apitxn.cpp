// Transactions of the library: zqvBeginTxn, zqvEndTxn, the transaction
// block with its confirm timer, and the rule that decides whether one more
// object may join the open transaction.
#include <cstring>

#include "anchor.h"
#include "apidata.h"
#include "apitrace.h"
#include "clientoptions.h"
#include "confirm.h"
#include "heap.h"
#include "optobject.h"
#include "sesscheck.h"
#include "session.h"
#include "trace.h"
#include "txnverbs.h"

// Keeps one transaction block per handle, in info->txn, from begin to end. zqvBeginTxn passes the
// state machine and the session check, makes the block and then opens the transaction on the
// server. While it is open, the block's object count and destination decide whether another object
// may join. zqvEndTxn sends the vote, frees the block and settles which result the caller gets;
// apiFreeDataBlocks does the same duty for a handle that ends with its transaction still open.
static const char trSrcFile[] = "apitxn.cpp";

namespace {

// The server's communication time-out counts only when it announced it.
constexpr int kFuncCommTimeout = 6;

// Does nothing without a block, and clears the pointer, so it can run both before a new begin and
// at every end.
void freeTxnInfo(ApiHandleInfo* info) {
  ApiTxnInfo* t = info->txn;
  if (!t) return;
  zqDestroyConfirmSettings(t->confirm);
  if (t->destination) ZQV_FREE(t->destination);
  ZQV_FREE(t);
  info->txn = nullptr;
}

}  // namespace

extern "C" {

int InitTxnInfo(ApiAnchor* anchor) {
  ApiHandleInfo* info = anchor->info;
  // A begin that failed after its block was made left it: a new one.
  freeTxnInfo(info);
  // Zeroed memory matters: the time-out stays 0 unless the server announced one, and the
  // destination, doomed code and serverOpen start out unset.
  auto* t = static_cast<ApiTxnInfo*>(ZQV_CALLOC(1, static_cast<int>(sizeof(ApiTxnInfo))));
  if (!t) return RC_NO_MEMORY;
  info->txn = t;
  Sess_o* s = info->session;
  if (s->sessTestFuncMap(s, kFuncCommTimeout)) t->commTimeout = s->sessGetUint32(s, sfCommTimeout);
  const clientOptions* o = optGetOptionP(info->options);
  t->confirm = zqCreateConfirmSettings(o->compression ? 1 : 0, t->commTimeout, s->sessGetBool(s, sfLargeBuffers));
  zqSetupConfirmThresholds(t->confirm);
  zqStartTxnConfirmTimer(t->confirm);
  return 0;
}

// Frees the pending item but keeps the send block itself, which callers release afterwards with
// apiFreeSendInfo; the item pointer is cleared so that it does not dangle until then.
int apiEndTxn(ApiAnchor* anchor) {
  ApiHandleInfo* info = anchor->info;
  if (ApiSendInfo* send = info->send) {
    if (ApiTxnItem* item = send->item) {
      if (item->description) ZQV_FREE(item->description);
      ZQV_FREE(item);
      send->item = nullptr;
    }
  }
  freeTxnInfo(info);
  return 0;
}

int apiAdmitObject(ApiAnchor* anchor, bool isFile) {
  const ApiTxnInfo* t = anchor->info->txn;
  Sess_o* s = anchor->info->session;
  // With a server limit of 10, a count of 9 admits the tenth object and a count of 10 refuses the
  // next.
  if (!t || t->objCount >= s->sessGetUint16(s, sfMaxObjPerTxn)) return ZQV_RC_NEEDTO_ENDTXN;
  const ApiBindBlock* b = anchor->info->bind;
  // Only files are held to the destination already noted; without one, or without a bound copy
  // group, this test passes.
  if (isFile && t->destination && b && b->cg && std::strcmp(b->cg->destination, t->destination) != 0)
    return ZQV_RC_NEEDTO_ENDTXN;
  return 0;
}

int apiNoteDestination(ApiAnchor* anchor) {
  ApiTxnInfo* t = anchor->info->txn;
  const ApiBindBlock* b = anchor->info->bind;
  // The first destination noted holds for the whole transaction; later calls change nothing.
  if (!t || t->destination || !b || !b->cg) return 0;
  t->destination = ZQV_STRDUP(b->cg->destination);
  return t->destination ? 0 : RC_NO_MEMORY;
}

void apiFreeDataBlocks(ApiAnchor* anchor) {
  ApiHandleInfo* info = anchor->info;
  Sess_o* s = info->session;
  // A transaction still open on the server is aborted, so that nothing
  // of it is committed by the end of the session.
  if (info->txn && info->txn->serverOpen && s && s->sessIsSignedOn(s)) {
    uint8_t vote = TXN_VOTE_ABORT, reason = TXN_REASON_CLIENT_ABORT;
    // The outcome is not looked at: the local blocks are freed either way.
    cuEndTxn(s, &vote, &reason);
  }
  apiEndTxn(anchor);
  apiFreeSendInfo(anchor);
  apiFreeGetInfo(anchor);
  apiFreeBindBlock(anchor);
}

int16_t zqvBeginTxn(uint32_t handle) {
  static const char kName[] = "zqvBeginTxn";
  if (API_ENTRY("zqvBeginTxn ENTRY: zqvHandle=%u\n", handle) != 0) return apiExit(kName, RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc != 0) return apiExit(kName, rc);
  if ((rc = anRunStateMachine(a, API_EV_BEGINTXN)) != 0) return apiExit(kName, rc);
  if (Trace[TR_INSTR_API]) trPrintInstrAPI(1);
  Sess_o* s = a->info->session;
  if ((rc = CheckSession(s, 1)) != 0) return apiExit(kName, rc);
  if ((rc = InitTxnInfo(a)) != 0) return apiExit(kName, rc);
  if ((rc = cuBeginTxn(s)) != 0) return apiExit(kName, rc);
  // Set only once the server has accepted the begin, because apiFreeDataBlocks sends an abort on
  // the strength of this flag.
  a->info->txn->serverOpen = 1;
  return apiExit(kName, anFinishStateMachine(a));
}

int16_t zqvEndTxn(uint32_t handle, uint8_t vote, uint16_t* reason) {
  static const char kName[] = "zqvEndTxn";
  if (Trace[TR_INSTR_API]) trPrintInstrAPI(2);
  if (API_ENTRY("zqvEndTxn ENTRY: zqvHandle=%u vote=%u\n", handle, vote) != 0) return apiExit(kName, RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc != 0) return apiExit(kName, rc);
  // Refused before the state machine runs, so the transaction is untouched and the call can be
  // repeated.
  if (!reason) return apiExit(kName, ZQV_RC_INVALID_PARM);
  int16_t event;
  uint8_t reasonByte;
  if (vote == TXN_VOTE_COMMIT) {
    event = API_EV_ENDTXN_COMMIT;
    reasonByte = 0;
  } else if (vote == TXN_VOTE_ABORT) {
    event = API_EV_ENDTXN_ABORT;
    reasonByte = TXN_REASON_CLIENT_ABORT;
  } else {
    return apiExit(kName, ZQV_RC_INVALID_VOTE);
  }
  if ((rc = anRunStateMachine(a, event)) != 0) return apiExit(kName, rc);
  // An object that failed after its insert went out would be committed
  // truncated: the transaction is aborted instead and the failure returned.
  int doomed = a->info->txn ? static_cast<int>(a->info->txn->doomed) : 0;
  if (vote == TXN_VOTE_COMMIT && doomed) {
    TRACE(TR_API, "zqvEndTxn: an object failed part-way (rc %d): the transaction is aborted.\n", doomed);
    vote = TXN_VOTE_ABORT;
    reasonByte = TXN_REASON_CLIENT_ABORT;
  } else {
    // An abort the caller asked for does not report the object's earlier failure.
    doomed = 0;
  }
  // cuEndTxn gets the address of this copy, and the byte is read again after the call to learn how
  // the transaction ended.
  uint8_t voteByte = vote;
  int result = cuEndTxn(a->info->session, &voteByte, &reasonByte);
  *reason = reasonByte;
  if (result != 0 || reasonByte != 0)
    TRACE(TR_API, "cuEndTxn: rc = %d, reason code = %d\n", result, static_cast<int>(reasonByte));
  // A commit with doomed at 102 sends an abort; if that succeeds the result becomes 102, and the
  // server-abort code below no longer applies.
  if (result == 0 && doomed) result = doomed;
  if (result == 0 && voteByte == TXN_VOTE_ABORT) result = ZQV_RC_SERVER_ABORTED_TXN;
  // From here on everything runs whatever the result, so a failed end still leaves no transaction
  // or send block behind; the earliest failure is the one returned.
  int endRc = apiEndTxn(a);
  if (result == 0) result = endRc;
  apiFreeSendInfo(a);
  int commit = anFinishStateMachine(a);
  return apiExit(kName, result != 0 ? result : commit);
}

}
