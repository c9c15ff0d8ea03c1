// The communication object, its generic entries and the binding of a method.
#include "commmethod.h"

#include <cstring>

#include "optcommmethod.h"
#include "pool.h"
#include "tcpip.h"

namespace {

// One process-wide slot pair per method, shared by all communication objects. A slot keeps the
// first routine installed in it, and commLoad relies on this to run a method's initialisation on
// its first bind only.
struct GlobalEntry {
  int (*init)(int method);
  int initWord;
  int (*terminate)(int method);
  int terminateWord;
};

// Index 0 is not a method.
GlobalEntry commGlobalFunctionTable[COMM_METHOD_MAX + 1];

bool validMethod(int method) { return method >= 1 && method <= COMM_METHOD_MAX; }

// The generic entries: the bound routine, or the neutral answer.
int genInit(commObj* o) { return o->method.init ? o->method.init(o->methodId) : 0; }
int genOpen(commObj* o) { return o->method.open ? o->method.open(o) : 0; }
int genRead(commObj* o, unsigned char* b, int n) { return o->method.read ? o->method.read(o, b, n) : 0; }
int genReadAvailable(commObj* o, unsigned char* b, int n, int* err) {
  // Set before the dispatch, so the caller finds -1 here even when no routine is bound.
  if (err) *err = -1;
  return o->method.readAvailable ? o->method.readAvailable(o, b, n, err) : -1;
}
int genWrite(commObj* o, const unsigned char* d, int n) {
  return o->method.write ? o->method.write(o, d, n) : 0;
}
int genFlush(commObj* o) { return o->method.flush ? o->method.flush(o) : 0; }
int genClose(commObj* o) { return o->method.close ? o->method.close(o) : 0; }
void genAbort(commObj* o) {
  if (o->method.abort) o->method.abort(o);
}
int genTerminate(commObj* o) { return o->method.terminate ? o->method.terminate(o->methodId) : 0; }
int genInitInbound(commObj* o) { return o->method.initInbound ? o->method.initInbound(o) : 0; }
// The listener's table picks the routine; the new object's own table is not consulted here.
int genAcceptInbound(commObj* l, commObj* n, int nb) {
  return l->method.acceptInbound ? l->method.acceptInbound(l, n, nb) : 0;
}
int genTerminateInbound(commObj* o) {
  return o->method.terminateInbound ? o->method.terminateInbound(o) : 0;
}
int genGetValue(commObj* o, unsigned char which, char* buf) {
  // Without a routine the answer is 1 rather than the 0 of open or read, and buf is left as it
  // was. The two option entries below answer the same way.
  return o->method.getValue ? o->method.getValue(o, which, buf) : 1;
}
void genLoadOptions(commObj* o, const void* record) {
  if (o->method.loadOptions) o->method.loadOptions(o, record);
}
int genSetOption(commObj* o, unsigned char n, const void* v) {
  return o->method.setOption ? o->method.setOption(o, n, v) : 1;
}
int genGetOption(commObj* o, unsigned char n, void* out) {
  return o->method.getOption ? o->method.getOption(o, n, out) : 1;
}
int genGetLastError(commObj* o) { return o->method.getLastError ? o->method.getLastError(o) : 0; }

void installGeneric(commObj* o) {
  o->commLoad = commLoad;
  o->commInit = genInit;
  o->commOpen = genOpen;
  o->commRead = genRead;
  o->commReadAvailable = genReadAvailable;
  o->commWrite = genWrite;
  o->commFlush = genFlush;
  o->commClose = genClose;
  o->commAbort = genAbort;
  o->commTerminate = genTerminate;
  o->commInitInbound = genInitInbound;
  o->commAcceptInbound = genAcceptInbound;
  o->commTerminateInbound = genTerminateInbound;
  o->commGetValue = genGetValue;
  o->commLoadCommOptions = genLoadOptions;
  o->commSetCommOption = genSetOption;
  o->commGetCommOption = genGetOption;
  o->commGetLastError = genGetLastError;
}

// The option layer's TCP/IP routines work on the information block itself.
void tcpLoadOptions(commObj* o, const void* record) {
  TcpLoadCommObjOptions(commGetCommInfo(o), static_cast<const tcpCommInfo*>(record));
}
int tcpSetOption(commObj* o, int n, const void* v) {
  return TcpSetCommObjOption(commGetCommInfo(o), n, v);
}
int tcpGetOption(commObj* o, int n, void* out) {
  return TcpGetCommObjOption(commGetCommInfo(o), n, out);
}

// The initialisers are positional and must follow the member order of commMethodTable, starting
// with its unused first slot. TcpFlush and TcpClose have the same signature, so swapping them
// would still compile.
constexpr commMethodTable kTcpRoutines = {
    nullptr,       TcpInit,          TcpOpen,      TcpRead,        TcpReadAvailable,
    TcpWrite,      TcpFlush,         TcpClose,     TcpAbort,       TcpEnd,
    TcpInitInbound, TcpAcceptInbound, TcpTerminateInbound, TcpGetValue, tcpLoadOptions,
    tcpSetOption,  tcpGetOption,     TcpGetLastError,
};

}  // namespace

extern "C" {

commObj* commNewCommMethod(int poolHandle, Sess_o* session) {
  auto* obj = static_cast<commObj*>(mpAlloc(poolHandle, static_cast<int>(sizeof(commObj))));
  if (!obj) return nullptr;
  auto* info = static_cast<unsigned char*>(mpAlloc(poolHandle, sizeofCommInfo()));
  if (!info) return nullptr;
  // Clearing comes before the fields are filled in, since it would otherwise wipe infoOffset and
  // cut the object off from its block.
  std::memset(obj, 0, sizeof *obj);
  std::memset(info, 0, static_cast<size_t>(sizeofCommInfo()));
  obj->session = session;
  obj->poolHandle = poolHandle;
  // The block may lie below the object. With the object at 0x2000 and the block at 0x1F00 the
  // stored offset is -0x100, and the unsigned addition in commGetCommInfo wraps back to 0x1F00.
  obj->infoOffset = static_cast<int64_t>(reinterpret_cast<uintptr_t>(info) -
                                         reinterpret_cast<uintptr_t>(obj));
  TcpResetState(obj);
  commNewCommLoad(obj);
  return obj;
}

// Replaces routine addresses only: the session, information block and methodId stay. Since the
// method table is emptied, commLoad must follow before the object can reach its transport again.
void commNewCommLoad(commObj* obj) {
  if (!obj) return;
  obj->method = commMethodTable{};
  installGeneric(obj);
  // The transport's socket routines are addresses of this process too.
  psLoadSocketFunctions(&TcpStateOf(obj)->fns);
}

void commSetSessPtr(commObj* obj, Sess_o* session) {
  if (obj) obj->session = session;
}

void commCopyComm(commObj* from, commObj* to) {
  // Copying an object onto itself has to stop here, because the abort below would close the very
  // connection being moved.
  if (!from || !to || from == to) return;
  TcpAbort(to);  // whatever it held would be lost, socket and buffer
  std::memcpy(to->methodPrivate, from->methodPrivate, sizeof to->methodPrivate);
  // Resetting the source only after the copy keeps the state intact for its new owner. Without the
  // reset both objects would name one socket. The session, method table and methodId are not
  // carried over, so the target needs its own binding.
  TcpResetState(from);
  unsigned char* a = commGetCommInfo(from);
  unsigned char* b = commGetCommInfo(to);
  if (a && b) std::memcpy(b, a, static_cast<size_t>(sizeofCommInfo()));
}

unsigned char* commGetCommInfo(commObj* obj) {
  // Offset 0 can stand for "none" because a separately allocated block never starts at the
  // object's own address.
  if (!obj || obj->infoOffset == 0) return nullptr;
  return reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(obj) +
                                          static_cast<uintptr_t>(obj->infoOffset));
}

int commDestroyCommMethod(void) { return 0; }
void commMutexInit(void) {}
void commMutexDestroy(void) {}

int commLoad(commObj* obj, int method) {
  if (!obj) return RC_COMM_NOT_AVAILABLE;
  // A refused method also drops an earlier binding, so the generic entries fall back to their
  // neutral answers; methodId keeps its old value.
  if (method != COMM_METHOD_TCPIP) {
    obj->method = commMethodTable{};
    return RC_COMM_NOT_AVAILABLE;
  }
  obj->method = kTcpRoutines;
  obj->methodId = static_cast<uint16_t>(method);
  commInstallGlobalFunc(method, 1, TcpEnd);
  // The install result tells the first bind from later ones. The first gets 1 and returns what
  // TcpInit answers; the next finds the slot taken, gets 0 and skips to the plain return.
  if (commInstallGlobalFunc(method, 0, TcpInit)) return commInit(method);
  return 0;
}

// An invalid method or selector gives the same 0 as a slot already taken, so 0 means only that
// nothing was installed.
int commInstallGlobalFunc(int method, int which, int (*routine)(int method)) {
  if (!validMethod(method) || (which != 0 && which != 1)) return 0;
  GlobalEntry& e = commGlobalFunctionTable[method];
  auto& place = which == 0 ? e.init : e.terminate;
  if (place) return 0;
  place = routine;
  return 1;
}

// Runs the process-wide routine, unlike the object's commInit slot, which goes through its method
// table. 0 also comes back when there is nothing to run.
int commInit(int method) {
  if (!validMethod(method) || !commGlobalFunctionTable[method].init) return 0;
  return commGlobalFunctionTable[method].init(method);
}

int commTerminate(int method) {
  if (!validMethod(method) || !commGlobalFunctionTable[method].terminate) return 0;
  return commGlobalFunctionTable[method].terminate(method);
}

// Forgets the routines without running them, so any termination has to come first. The next
// commLoad of method 1 then counts as a first bind again.
void commInitGlobalFuncTable(void) {
  for (auto& e : commGlobalFunctionTable) e = GlobalEntry{};
}

// Starts at 1 because index 0 is no method. Methods without a termination routine are passed over,
// results are dropped, and the table stays filled.
void commGlobalTerminate(void) {
  for (int m = 1; m <= COMM_METHOD_MAX; ++m) commTerminate(m);
}

}
