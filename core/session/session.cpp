// The session object: construction and release, the routine table, and
// the mechanical reads and writes of the control block.
#include "session.h"

#include <array>
#include <cstring>

#include "commmethod.h"
#include "clientoptions.h"
#include "heap.h"
#include "identity.h"
#include "linkedlist.h"
#include "logon.h"
#include "password.h"
#include "policyobject.h"
#include "pool.h"
#include "sessoptseams.h"
#include "signon.h"
#include "strutil.h"
#include "tca.h"
#include "tcpip.h"
#include "trace.h"

// Builds and releases the session object and supplies many of the routines behind its slots.
// new_SessionObject creates a pool for the control block, verb buffer and transport object, and
// keeps the Sess_o on the heap with the routine table and the pool's address. Pool objects are
// linked by offsets from that address, so the links hold wherever the pool is mapped, and poolBase
// must be set before text or offsets are stored. Failures after the pool exists unwind through
// abandon.
static const char trSrcFile[] = "session.cpp";

namespace {

// Client capabilities announced in SignOn.
constexpr std::array<int, 9> clientCapabilityTable = {0, 1, 3, 4, 8, 5, 7, 9, 11};
constexpr char kPlatformName[] = "TORVALE";
// Pool size classes (kilobytes beyond the pool's own reserve).
constexpr int kPoolClass = 85;
constexpr int kLargePoolClass = 1077;
constexpr int kEventFirst = 14000;

// Bits count from the high end of a byte: bit 9 is in byte 1, and 9 % 8 = 1 gives mask 0x40.
constexpr unsigned char bitMask(int n) { return static_cast<unsigned char>(0x80u >> (n % 8)); }
static_assert(bitMask(5) == 0x04 && bitMask(0) == 0x80 && bitMask(7) == 0x01);

// size counts bytes, so bits 0 to 8 * size - 1 are valid. The range test precedes the read, and a
// number outside it counts as not set.
bool mapBit(const uint8_t* map, int size, int n) { return n >= 0 && n < 8 * size && (map[n / 8] & bitMask(n)); }

unsigned char* sessGetSessKey(Sess_o* s) { return s->scb->sessKey; }
void sessSetSessKey(Sess_o* s, const unsigned char* key) { std::memcpy(s->scb->sessKey, key, SESS_KEY_SIZE); }
uint32_t sessGetServerPort(Sess_o* s) { return s->scb->serverPort; }
unsigned char* sessGetBufferP(Sess_o* s) { return static_cast<unsigned char*>(sessResolve(s, s->scb->verbBuffer)); }
void* sessGetClientUseP(Sess_o* s) { return s->scb->clientUse; }
void sessSetClientUseP(Sess_o* s, void* p) { s->scb->clientUse = p; }
commObj* sessGetCommt(Sess_o* s) { return static_cast<commObj*>(sessResolve(s, s->scb->commObj)); }

int sessGetCommAddrString(Sess_o* s, char* buffer) {
  commObj* c = sessGetCommt(s);
  if (!c || !buffer) return 0;
  return c->commGetValue(c, COMM_VALUE_PEER_ADDR, buffer);
}

void sessSetOpenState(Sess_o* s) { s->scb->state = sOpened; }
void sessSetCommFuncVecIndx(Sess_o* s, uint16_t index) { s->scb->commFuncVecIndx = index; }

void sessGetServerLevel(Sess_o* s, uint16_t* v, uint16_t* r, uint16_t* l, uint16_t* sub) {
  const SCB_t& c = *s->scb;
  if (v) *v = c.serverVersion;
  if (r) *r = c.serverRelease;
  if (l) *l = c.serverLevel;
  if (sub) *sub = c.serverSublevel;
}

void sessSetServerLevel(Sess_o* s, uint16_t v, uint16_t r, uint16_t l, uint16_t sub) {
  SCB_t& c = *s->scb;
  c.serverVersion = v;
  c.serverRelease = r;
  c.serverLevel = l;
  c.serverSublevel = sub;
}

void sessSetEventVector(Sess_o* s, const unsigned char* vector, int size) {
  // Cleared first, so that a null vector or one of the wrong size leaves every event off instead
  // of keeping an earlier vector.
  std::memset(s->scb->eventVector, 0, SESS_EVENT_VECTOR_SIZE);
  if (vector && size == SESS_EVENT_VECTOR_SIZE) {
    std::memcpy(s->scb->eventVector, vector, SESS_EVENT_VECTOR_SIZE);
  } else if (Trace[TR_SESSION]) {
    trPrintf(trSrcFile, __LINE__,
             "Unable to set event vector, vector size %d does not agree with passed size %d\n",
             SESS_EVENT_VECTOR_SIZE, size);
  }
}

int sessTestEventVector(Sess_o* s, int n) {
  // Message 14003 becomes bit 3, mask 0x10 of byte 0. Testing before subtracting also keeps a very
  // negative n from overflowing.
  if (n < kEventFirst || n >= kEventFirst + 8 * SESS_EVENT_VECTOR_SIZE) return 0;
  return mapBit(s->scb->eventVector, SESS_EVENT_VECTOR_SIZE, n - kEventFirst) ? 1 : 0;
}

void sessCopyFuncMap(Sess_o* s, const unsigned char* map) { std::memcpy(s->scb->serverFuncMap, map, SESS_FUNC_MAP_SIZE); }
int sessTestFuncMap(Sess_o* s, int n) { return mapBit(s->scb->serverFuncMap, SESS_FUNC_MAP_SIZE, n) ? 1 : 0; }
// Works on the client's map, whereas sessCopyFuncMap and sessTestFuncMap use the server's. A
// number outside the map is ignored, since the write would land beyond it.
void sessResetClientFuncMap(Sess_o* s, int n) {
  if (n >= 0 && n < 8 * SESS_FUNC_MAP_SIZE) s->scb->clientFuncMap[n / 8] &= static_cast<uint8_t>(~bitMask(n));
}

char* sessGetPasswordAddr(Sess_o* s) { return s->scb->password; }

int sessSetPassword(Sess_o* s, const char* text) {
  if (!text) text = "";
  // The scan stops after SESS_PASSWORD_SIZE bytes, so an overlong text is refused without being
  // read to its end.
  size_t n = strnlen(text, SESS_PASSWORD_SIZE);
  if (n > SESS_PASSWORD_MAX) return RC_VERB_TOO_LONG;
  char* field = s->scb->password;
  // Zeroing the whole field removes the tail of a longer old password and supplies the terminator
  // that memcpy leaves out and StrUpper needs.
  std::memset(field, 0, SESS_PASSWORD_SIZE);
  std::memcpy(field, text, n);
  StrUpper(field);
  return 0;
}

void sessClearPassword(Sess_o* s) {
  // explicit_bzero, because a compiler may drop a plain memset whose result it never sees used.
  explicit_bzero(s->scb->password, SESS_PASSWORD_SIZE);
  s->scb->pswdFromFile = 0;
}

pswdFI* sessGetpswdFIp(Sess_o* s) { return static_cast<pswdFI*>(sessResolve(s, s->scb->pswdFI)); }

void sessSetFeedBackRtn(Sess_o* s, sessFeedback_t routine, void* argument) {
  s->feedback = routine;
  s->feedbackArgument = argument;
}

int sessTcpShutDown(Sess_o* s) { return psTcpShutDown(sessGetCommt(s)); }

int sessFillSCBstartUp(Sess_o* s, const char* serverAddress, uint32_t port, const char* nodeName,
                       uint16_t commMethod, zqBool_t largeBuffers, const char* language) {
  // The first failing text stops the later ones, but texts already stored stay, and the port,
  // method and buffer flag are set in any case.
  int rc = sessSetString(s, sfServerAddr, serverAddress);
  if (rc == 0) rc = sessSetString(s, sfNodeName, nodeName);
  if (rc == 0) rc = sessSetString(s, sfLanguage, language);
  s->scb->serverPort = port;
  s->scb->commMethod = commMethod;
  s->scb->largeBuffers = largeBuffers ? 1 : 0;
  return rc;
}

void sessFillSCBadmin(Sess_o* s, char matchAll, char matchOne, uint8_t adminOption) {
  s->scb->matchAllChar = matchAll;
  s->scb->matchOneChar = matchOne;
  s->scb->adminOption = adminOption;
}

// The number in each parameter name is the field's sessFieldId_t value: b15 is sfSignOnRespByte14
// (15) and fills signOnRespByte14, while b14 is sfBackDelete. All seven are uint8_t, so swapped
// arguments compile unnoticed.
void sessFillSCBsignon(Sess_o* s, uint8_t b21, uint8_t b20, uint8_t b11, uint8_t b13, uint8_t b14, uint8_t b15,
                       uint8_t b16, uint16_t maxObjects) {
  SCB_t& c = *s->scb;
  c.openRegistration = b21;
  c.compression = b20;
  c.signOnRespByte11 = b11;
  c.archDelete = b13;
  c.backDelete = b14;
  c.signOnRespByte14 = b15;
  c.authRequired = b16;
  c.maxObjPerTxn = maxObjects;
}

void sessFillSCBsignonE(Sess_o* s, uint32_t commTimeout) { s->scb->commTimeout = commTimeout; }

void sessFillSCBlastCall(Sess_o* s, uint16_t a, uint16_t b, uint16_t c) {
  s->scb->lastCall[0] = a;
  s->scb->lastCall[1] = b;
  s->scb->lastCall[2] = c;
}

int sessIsOpened(Sess_o* s) { return s->scb->state == sOpened; }
int sessIsInit(Sess_o* s) { return s->scb->state == sInit; }
int sessIsSignedOn(Sess_o* s) { return s->scb->state == sSignedOn; }
int sessIsUninit(Sess_o* s) { return s->scb->state == sUninit; }
int sessIsTransErr(Sess_o* s) { return s->scb->state == sTRANSERR; }

PolicyObject* sessGetPolicy(Sess_o* s) { return s->scb->policy; }
// The previous policy is not released here; delete_SessionObject releases whichever one is stored
// at the end.
void sessSetPolicy(Sess_o* s, PolicyObject* p) { s->scb->policy = p; }

// Null restores the ordinary routine, so the slot does not become empty.
void SessSetVBXlate(Sess_o* s, sessVerbName_t routine) { s->SessVerbType = routine ? routine : SessVerbType; }

clientOptions* sessGetOptions(Sess_o* s) {
  const SCB_t& c = *s->scb;
  // optionsInPool decides which link counts: an offset to a block in the pool, or a plain pointer
  // to the caller's block.
  return c.optionsInPool ? static_cast<clientOptions*>(sessResolve(s, c.optionsRef)) : c.options;
}

// Everything a failed construction had taken.
Sess_o* abandon(Sess_o* s, int pool) {
  // The policy and list are reached through the control block, which lies in the pool, so they go
  // before mpDestroy. The tests allow for a construction that stopped before making them.
  if (s && s->scb && s->scb->policy) delete_PolicyObject(s->scb->policy);
  if (s && s->scb && s->scb->eventList) delete_LinkedList(s->scb->eventList);
  if (pool > 0) mpDestroy(pool);
  if (s) ZQV_FREE(s);
  return nullptr;
}

// Bits are only added, so the map must start at zero. Bits 0, 1, 3, 4, 5 and 7 make byte 0 0xDD;
// bits 8, 9 and 11 make byte 1 0xD0.
void setCapabilities(SCB_t& c) {
  for (int bit : clientCapabilityTable) c.clientFuncMap[bit / 8] |= bitMask(bit);
}

}  // namespace

extern "C" {

void* sessResolve(const Sess_o* s, sessRef_t ref) {
  // Offset 0 stands for no object, which is what a zeroed control block holds.
  if (!s || ref == 0) return nullptr;
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(s->poolBase) + static_cast<uintptr_t>(ref));
}

// The inverse of sessResolve; address must lie in this session's pool. With the base at 0x1000,
// address 0x1040 gives 0x40, which resolves to 0x1040 again.
sessRef_t sessRefOf(const Sess_o* s, const void* address) {
  if (!s || !address) return 0;
  return static_cast<sessRef_t>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(s->poolBase));
}

// Clears the whole object first, poolBase and scb included, so it must run before those are set.
void sessPtrsInit(Sess_o* t) {
  *t = Sess_o{};
  t->sessInit = sessInit;
  t->sessOpen = sessOpen;
  t->sessRecvVerb = sessRecvVerb;
  t->sessSendVerb = sessSendVerb;
  t->sessFlushVerb = sessFlushVerb;
  t->sessClose = sessClose;
  t->sessTerminate = sessTerminate;
  t->sessCacheEvent = sessCacheEvent;
  t->sessFlushEvent = sessFlushEvent;
  t->getPassword = GetPassword;
  t->savedPasswordPrompt = GetPassword;
  t->NegotiateSession = NegotiateSession;
  t->PasswordExpiredGenerate = PasswordExpiredGenerate;
  t->sessGetChar = sessGetChar;
  t->sessGetString = sessGetString;
  t->sessGetCharP = sessGetCharP;
  t->sessGetBool = sessGetBool;
  t->sessGetUint8 = sessGetUint8;
  t->sessGetUint16 = sessGetUint16;
  t->sessGetUint32 = sessGetUint32;
  t->sessGetDate = sessGetDate;
  t->sessGetVoid = sessGetVoid;
  t->sessGetSessKey = sessGetSessKey;
  t->sessGetServerPort = sessGetServerPort;
  t->sessGetBufferP = sessGetBufferP;
  t->sessGetClientUseP = sessGetClientUseP;
  t->sessGetCommt = sessGetCommt;
  t->sessGetCommAddrString = sessGetCommAddrString;
  t->sessSetOpenState = sessSetOpenState;
  t->sessSetClientUseP = sessSetClientUseP;
  t->sessSetString = sessSetString;
  t->sessSetBool = sessSetBool;
  t->sessSetUint8 = sessSetUint8;
  t->sessSetUint16 = sessSetUint16;
  t->sessSetUint32 = sessSetUint32;
  t->sessSetDate = sessSetDate;
  t->sessSetVoid = sessSetVoid;
  t->sessSetCommFuncVecIndx = sessSetCommFuncVecIndx;
  t->sessSetSessKey = sessSetSessKey;
  t->sessGetServerLevel = sessGetServerLevel;
  t->sessSetServerLevel = sessSetServerLevel;
  t->sessSetEventVector = sessSetEventVector;
  t->sessTestEventVector = sessTestEventVector;
  t->sessCopyFuncMap = sessCopyFuncMap;
  t->sessTestFuncMap = sessTestFuncMap;
  t->sessResetClientFuncMap = sessResetClientFuncMap;
  t->sessGetPasswordAddr = sessGetPasswordAddr;
  t->sessSetPassword = sessSetPassword;
  t->sessClearPassword = sessClearPassword;
  t->sessNewpswdFI = sessNewpswdFI;
  t->sessGetpswdFIp = sessGetpswdFIp;
  t->sessSetFeedBackRtn = sessSetFeedBackRtn;
  t->sessTcpShutDown = sessTcpShutDown;
  t->sessFillSCBstartUp = sessFillSCBstartUp;
  t->sessFillSCBadmin = sessFillSCBadmin;
  t->sessFillSCBsignon = sessFillSCBsignon;
  t->sessFillSCBsignonE = sessFillSCBsignonE;
  t->sessFillSCBlastCall = sessFillSCBlastCall;
  t->sessIsOpened = sessIsOpened;
  t->sessIsInit = sessIsInit;
  t->sessIsSignedOn = sessIsSignedOn;
  t->sessIsUninit = sessIsUninit;
  t->sessIsTransErr = sessIsTransErr;
  t->sessGetPolicy = sessGetPolicy;
  t->sessSetPolicy = sessSetPolicy;
  t->SessVerbType = SessVerbType;
  t->SessSetVBXlate = SessSetVBXlate;
  t->sessGetOptions = sessGetOptions;
}

Sess_o* new_SessionObject(clientOptions* options) {
  if (!options) return nullptr;
  sessInstallPlatformHooks();
  sessInstallOptionSeams();
  tcaInstallPlatformHook();
  bool generate = options->passwordAccess == 1;
  // The trusted agent may have to run a session whose password this
  // process may not read: its pool must be one it can attach.
  bool shared = generate && !psGetpswdA();
  bool large = options->useExtendedDataVerb != 0;
  int pool = psCreateSessionPool(large ? kLargePoolClass : kPoolClass, shared ? 1 : 0);
  if (pool <= 0) return nullptr;
  auto* s = static_cast<Sess_o*>(ZQV_CALLOC(1, sizeof(Sess_o)));
  if (!s) return abandon(nullptr, pool);
  sessPtrsInit(s);
  auto* scb = static_cast<SCB_t*>(mpAlloc(pool, static_cast<int>(sizeof(SCB_t))));
  if (!scb) return abandon(s, pool);
  // Later steps count on zeros: offsets of 0 mean nothing stored, setCapabilities only adds bits,
  // and abandon skips a policy or list not yet made.
  std::memset(scb, 0, sizeof *scb);
  s->scb = scb;
  s->poolBase = static_cast<unsigned char*>(mpGetShmPoolAddr(pool));

  scb->poolHandle = pool;
  scb->shmId = mpGetShmPoolID(pool);
  scb->eventList = new_LinkedList(nullptr);
  if (!scb->eventList) return abandon(s, pool);
  scb->state = sUninit;
  // The caller's block is kept by pointer, so it must stay alive while the session uses it.
  scb->options = options;
  scb->policy = new_PolicyObject(options);
  if (!scb->policy) return abandon(s, pool);
  scb->sessType = SESS_TYPE_BACKUP;
  scb->clientKind = SESS_CLIENT_NODE;
  setCapabilities(*scb);
  // Gives all four pool texts a value, so that sessGetString returns an empty text instead of
  // null.
  if (sessSetString(s, sfPlatformName, kPlatformName) || sessSetString(s, sfNodeName, "") ||
      sessSetString(s, sfLanguage, "") || sessSetString(s, sfServerAddr, ""))
    return abandon(s, pool);

  scb->verbBufferSize = large ? VERB_LARGE_BUFFER_SIZE : VERB_BUFFER_SIZE;
  void* verbs = mpAlloc(pool, static_cast<int>(scb->verbBufferSize));
  // One test covers both failures, as no transport object is attempted without a verb buffer. The
  // buffer needs no release of its own because it goes with the pool.
  commObj* comm = verbs ? commNewCommMethod(pool, s) : nullptr;
  if (!comm) return abandon(s, pool);
  scb->verbBuffer = sessRefOf(s, verbs);
  scb->commObj = sessRefOf(s, comm);

  if (generate) {
    int rc = s->sessNewpswdFI(s);
    // useTca is read only after sessNewpswdFI has succeeded; an empty newTcaObj slot is skipped
    // and is no error.
    if (rc == 0 && scb->useTca && s->newTcaObj) rc = s->newTcaObj(s);
    if (rc != 0) {
      trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "new_SessionObject(): the password file cannot be used, rc %d.\n",
                  rc);
      return abandon(s, pool);
    }
  }
  return s;
}

// The control block and transport object live in the pool, so whatever reads or wipes them comes
// before mpDestroy. The Sess_o is on the heap and goes last.
void delete_SessionObject(Sess_o* s) {
  if (!s) return;
  SCB_t* c = s->scb;
  // A session given back still connected must not keep its socket and
  // send buffer alive.
  if (commObj* comm = sessGetCommt(s)) comm->commAbort(comm);
  // The agent's semaphores go, and the options it shared come home.
  tcaDeleteObj(s);
  explicit_bzero(c->password, sizeof c->password);
  explicit_bzero(c->sessKey, sizeof c->sessKey);
  delete_PolicyObject(c->policy);
  c->policy = nullptr;
  if (c->eventList) delete_LinkedList(c->eventList);
  int pool = c->poolHandle;
  mpDestroy(pool);
  ZQV_FREE(s);
}

}
