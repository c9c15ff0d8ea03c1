// The backup object: made once per command with the program's callback,
// it owns the transaction list of its operands.
#include "backupobj.h"

#include "clientoptions.h"
#include "heap.h"
#include "optobject.h"
#include "session.h"
#include "txnlist.h"

static const char trSrcFile[] = "backupobj.cpp";

namespace {

clientOptions* optionsOf(Sess_o* session) {
  clientOptions* o = session && session->sessGetOptions ? session->sessGetOptions(session) : nullptr;
  if (!o && optionObjectP) o = optionObjectP->optP;
  return o;
}

// The list reports to the object, which counts the failures of the
// operand for the driver's return code and hands every report on.
int listCallback(int code, TxnBlock* record, void* self) {
  auto* obj = static_cast<BAObj*>(self);
  if (code == BACK_CB_FAILED) obj->failed++;
  return obj->callback ? obj->callback(code, record, obj->userData) : RC_CONTINUE;
}

// A list made and sized for the object's session; null when either step
// fails.
TxnList* newList(BAObj* obj) {
  Sess_o* session = obj->session;
  TxnList* list = tlNewTransaction(session, listCallback, 0, obj);
  if (!list) return nullptr;
  clientOptions* o = optionsOf(session);
  uint32_t byteLimit = o ? o->maxTxnByteLimit : 0;
  auto msgMode = static_cast<uint8_t>(o ? o->msgMode : 0);
  uint16_t maxObjects = session->sessGetUint16(session, sfMaxObjPerTxn);
  if (!tlInitialzeEx(list, byteLimit, maxObjects, msgMode)) {
    tlDeleteTransaction(list);
    return nullptr;
  }
  return list;
}

}  // namespace

BAObj* baNewBackupObj(Sess_o* session, BackupStatusCallback callback, void* userData, void*) {
  auto* obj = static_cast<BAObj*>(ZQV_CALLOC(1, sizeof(BAObj)));
  if (!obj) return nullptr;
  obj->session = session;
  obj->callback = callback;
  obj->userData = userData;
  obj->txnList = newList(obj);
  if (!obj->txnList) {
    ZQV_FREE(obj);
    return nullptr;
  }
  return obj;
}

void baDeleteBackupObj(BAObj* obj) {
  if (!obj) return;
  if (obj->pattern) ZQV_FREE(obj->pattern);
  tlDeleteTransaction(obj->txnList);
  ZQV_FREE(obj);
}

BAObj* baResetBAObj(BAObj* obj, void* userData) {
  obj->examined = 0;
  obj->dirTree = nullptr;
  tlDeleteTransaction(obj->txnList);
  obj->userData = userData;
  obj->txnList = newList(obj);
  return obj->txnList ? obj : nullptr;
}

void* baGetCallbackDataP(BAObj* obj) { return obj->userData; }

int baSetCompressStates(BAObj* obj, int compress, int compressAlways) {
  return tlSetCompressStates(obj->txnList, compress, compressAlways);
}
