// The secure-socket path. Without a kit every route ends at its failed
// start; the rest is what a kit would be driven with.
#include "securesock.h"

#include <sys/socket.h>

#include <cstring>
#include <string>

#include "heap.h"
#include "optobject.h"
#include "trace.h"

// Keeps one kit object for the process and hands out a handle object per connection. The keyring
// password has to be stored first; new_SslGlobalObj then starts the kit and publishes the result
// in the shared global pointer, which new_SslSocketObj and the read, write and close routines look
// up on each call. Here psSkitInit reports failure, so global stays null, opening gives null and
// transfers give -50.
static const char trSrcFile[] = "securesock.cpp";

namespace {

constexpr char kSecTypes[] = "ALL";      // SSL_SECTYPES
constexpr char kKeyringName[] = "certkey.kyr";
constexpr char kV2Ciphers[] = "24";      // SSL_V2CIPHER
constexpr char kV3Ciphers[] = "030609";  // SSL_V3CIPHER
constexpr int kTimeout = 100;

SslGlobalObj* global;
char* keyringPassword;  // heap, wiped when dropped

// Takes the pointer by reference so that the owner's copy becomes null and a second call does
// nothing. The text must be null-terminated, since wiping stops at the first null byte.
void wipeAndFree(char*& s) {
  if (!s) return;
  // Volatile keeps the compiler from dropping these writes as dead stores just before the free.
  volatile char* p = s;
  while (*p) *p++ = '\0';
  ZQV_FREE(s);
  s = nullptr;
}

// The extra byte holds the terminator, so an empty text still allocates one byte. The caller owns
// the copy.
char* heapCopy(const std::string& text) {
  auto* p = static_cast<char*>(ZQV_MALLOC(static_cast<int>(text.size() + 1)));
  if (!p) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM,
                "new_SslGlobalObj(): Unable to allocate %d bytes of memory.\n",
                static_cast<int>(text.size() + 1));
    return nullptr;
  }
  std::memcpy(p, text.c_str(), text.size() + 1);
  return p;
}

// A directory of "/a/b" gives "/a/b/certkey.kyr", and "/a/b/" gives the same. With no directory
// known the bare file name remains, which is relative to the working directory.
std::string keyringPath() {
  std::string dir;
  if (optionObjectP && optionObjectP->optP) dir = optionObjectP->optP->zq_dir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + kKeyringName;
}

// Also accepts a half-filled record, as long as it was zeroed when allocated. secTypes is left
// alone because it points at a constant, not at the heap.
void freeInit(skitInitData* d) {
  if (!d) return;
  if (d->keyring) ZQV_FREE(d->keyring);
  wipeAndFree(d->password);
  ZQV_FREE(d);
}

void logKitResult(int rc, const char* path) {
  const char* f = trSrcFile;
  switch (rc) {
    case 1: trLogPrintf(f, __LINE__, TR_COMM, "new_SslGlobalObj(): An I/O error occurred whilereading keyring file '%s'.\n", path); break;
    case 2: trLogPrintf(f, __LINE__, TR_COMM, "new_SslGlobalObj(): Error opening keyring file '%s'.\n", path); break;
    case 3: trLogPrintf(f, __LINE__, TR_COMM, "new_SslGlobalObj(): The format for keyring file '%s' is invalid.\n", path); break;
    case 4: trLogPrintf(f, __LINE__, TR_COMM, "new_SslGlobalObj(): The password for keyring file '%s' is in invalid.\n", path); break;
    case 5: trLogPrintf(f, __LINE__, TR_COMM, "new_SslGlobalObj(): Malloc was not nvalidfor skitInitData.\n"); break;
    case 9: trLogPrintf(f, __LINE__, TR_COMM, "new_SslGlobalObj(): The certificate contained in keyring file '%s' has an invalid distinguished name.\n", path); break;
    case 100: trLogPrintf(f, __LINE__, TR_COMM, "new_SslGlobalObj(): Error initializing cipher list.\n"); break;
    case 101: trLogPrintf(f, __LINE__, TR_COMM, "new_SslGlobalObj(): Keyring file %s not found.\n", path); break;
    case 102: trLogPrintf(f, __LINE__, TR_COMM, "new_SslGlobalObj(): Invalid handshake type.\n"); break;
    case 103: trLogPrintf(f, __LINE__, TR_COMM, "new_SslGlobalObj(): Invalid V2 timeout value.\n"); break;
    case 104: trLogPrintf(f, __LINE__, TR_COMM, "new_SslGlobalObj(): Invalid V3 timeout value.\n"); break;
    case 105: trLogPrintf(f, __LINE__, TR_COMM, "new_SslGlobalObj(): The certificate contained in keyring file '%s' has expired.\n", path); break;
    default: trLogPrintf(f, __LINE__, TR_COMM, "An error occurred while processing keyring file '%s'. RC = %d\n", path, rc); break;
  }
}

}  // namespace

extern "C" {

ssize_t SslRecvCallback(int fd, void* buffer, size_t length, int flags) {
  return ::recv(fd, buffer, length, flags);
}

ssize_t SslSendCallback(int fd, void* data, size_t length, int flags) {
  // MSG_NOSIGNAL makes a send on a broken connection return an error instead of raising SIGPIPE,
  // which by default ends the process.
  return ::send(fd, data, length, flags | MSG_NOSIGNAL);
}

int psSkitInit(skitRoutines* table) {
  if (table) *table = skitRoutines{};
  return -1;
}

int psSkitTerm(void) { return 0; }

// The old password is wiped before the new one is looked at, so an empty string forgets it just as
// null does.
void sslSetKeyringPassword(const char* password) {
  wipeAndFree(keyringPassword);
  if (password && *password) keyringPassword = ZQV_STRDUP(password);
}

SslGlobalObj* new_SslGlobalObj(void) {
  SslGlobalObj obj{};
  // With no kit this return is always taken; the steps below run only when psSkitInit gives 0.
  if (psSkitInit(&obj.kit) != 0) return nullptr;
  if (!keyringPassword) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM,
                "new_SslGlobalObj(): No keyring password is set; secure sockets are not used.\n");
    return nullptr;
  }
  // Zeroed memory lets freeInit run after either copy below has failed.
  auto* init = static_cast<skitInitData*>(ZQV_CALLOC(1, static_cast<int>(sizeof(skitInitData))));
  if (!init) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM,
                "new_SslGlobalObj(): Unable to allocate %d bytes of memory.\n",
                static_cast<int>(sizeof(skitInitData)));
    return nullptr;
  }
  std::string path = keyringPath();
  init->secTypes = kSecTypes;
  init->keyring = heapCopy(path);
  init->password = heapCopy(keyringPassword);
  init->v2Timeout = init->v3Timeout = kTimeout;
  // One test covers both failed copies and a kit that supplied no init routine.
  if (!init->keyring || !init->password || !obj.kit.init) {
    freeInit(init);
    return nullptr;
  }
  if (Trace[TR_COMM])
    trPrintf(trSrcFile, __LINE__, "new_SslGlobalObj(): Using keyring file '%s'.\n", path.c_str());
  int rc = obj.kit.init(init);
  if (rc != 0) {
    logKitResult(rc, path.c_str());
    freeInit(init);
    return nullptr;
  }
  auto* g = static_cast<SslGlobalObj*>(ZQV_MALLOC(static_cast<int>(sizeof(SslGlobalObj))));
  if (!g) {
    freeInit(init);
    return nullptr;
  }
  // From here the global object owns the record, and freeInit is reached through it.
  obj.init = init;
  *g = obj;
  // The previous object is dropped only once its successor is complete, so a failure further up
  // leaves the old one in use.
  if (global) {
    freeInit(global->init);
    ZQV_FREE(global);
  }
  global = g;
  return g;
}

// May be called repeatedly. It also wipes the stored password, so sslSetKeyringPassword must come
// before another new_SslGlobalObj.
void delete_SslGlobalObj(void) {
  psSkitTerm();
  if (global) {
    freeInit(global->init);
    ZQV_FREE(global);
    global = nullptr;
  }
  wipeAndFree(keyringPassword);
}

SslSocketObj* new_SslSocketObj(int fd, sslIoCallback_t receive, sslIoCallback_t send) {
  if (!global || !global->kit.open) return nullptr;
  auto* obj = static_cast<SslSocketObj*>(ZQV_CALLOC(1, static_cast<int>(sizeof(SslSocketObj))));
  if (!obj) return nullptr;
  obj->recv = sslSocketRecv;
  obj->send = sslSocketSend;
  // The values are positional and must follow the field order of SslHandleRecord. The last one is
  // borrowed from the global object, not copied.
  obj->record = SslHandleRecord{fd,      1,       nullptr, 0,       kV2Ciphers, kV3Ciphers,
                                receive, send,    nullptr, 0,       global->init};
  global->kit.open(&obj->record);
  // The outcome is read from the record, not from open's return value: error and kitHandle start
  // as 0 and null, so a handle left unset counts as failure too.
  if (obj->record.error != 0 || !obj->record.kitHandle) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "new_SslSocketObj(): Error %d obtaining sslhandle.\n",
                obj->record.error);
    ZQV_FREE(obj);
    return nullptr;
  }
  return obj;
}

void delete_SslSocketObj(SslSocketObj* obj) {
  if (!obj) return;
  // The close routine is reached through the global object, so connections should be deleted
  // before it is. Without it only the memory is released.
  if (global && global->kit.close && obj->record.kitHandle) global->kit.close(obj->record.kitHandle);
  ZQV_FREE(obj);
}

int sslSocketRecv(SslSocketObj* obj, void* buffer, int length) {
  // A null object or a missing routine becomes -1 and shares the kit's failure path. A kit result
  // of -3 is logged as -3 and returned as -50, while 0 and positive results pass through
  // unchanged.
  int rc = (obj && global && global->kit.read) ? global->kit.read(obj->record.kitHandle, buffer, length) : -1;
  if (rc < 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "sslSocketRead(): Error %d reading data.\n", rc);
    return -50;
  }
  return rc;
}

int sslSocketSend(SslSocketObj* obj, const void* data, int length) {
  int rc = (obj && global && global->kit.write) ? global->kit.write(obj->record.kitHandle, data, length) : -1;
  if (rc < 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "sslSocketWrite(): Error %d writing data.\n", rc);
    return -50;
  }
  return rc;
}

}
