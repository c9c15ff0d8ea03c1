// The checks of the client's segment and semaphores, and the bounded
// copies out of and into the segment.
#include "tcasegment.h"

#include <algorithm>
#include <cstring>

#include "verbframe.h"

namespace {

constexpr unsigned kPrivateModeBits = 0777;
constexpr unsigned kOwnerOnly = 0600;

// Keeps the compiler from reading the segment again for a value it has
// copied: the user may have changed the bytes since.
inline void copyBarrier() { asm volatile("" ::: "memory"); }

bool inside(size_t size, uint64_t at, uint64_t n) { return at <= size && n <= size - at; }

template <typename T>
T fieldOf(const unsigned char* base, size_t size, size_t at) {
  T v{};
  tcaCopyOut(base, size, at, &v, sizeof v);
  return v;
}

bool knownClientType(int t) { return t >= ctCLBackup && t <= ctDIAGENT; }

// A text field of fixed width: ends inside it, and holds nothing the
// agent would take for a path separator where it must not.
bool fixedText(const char* field, size_t width, char* out, size_t outSize) {
  size_t n = strnlen(field, width);
  if (n >= width || n >= outSize) return false;
  std::memcpy(out, field, n);
  out[n] = '\0';
  return true;
}

// The part of the repository path behind its last '/'; the agent opens it
// in its own installation only.
bool repositoryName(const char* language, size_t width, char* out, size_t outSize) {
  char text[TCA_TEXT_SIZE];
  if (!fixedText(language, std::min(width, sizeof text), text, sizeof text)) return false;
  const char* last = std::strrchr(text, '/');
  last = last ? last + 1 : text;
  if (!*last || std::strcmp(last, ".") == 0 || std::strcmp(last, "..") == 0) return false;
  size_t n = std::strlen(last);
  if (n >= outSize) return false;
  std::memcpy(out, last, n + 1);
  return true;
}

// SERVERNAME picks a stanza of the installation's system options file and
// names the password file inside the password directory: a bare name.
bool serverNameFits(const char* name) {
  for (const char* p = name; *p; ++p)
    if (*p == '/' || static_cast<unsigned char>(*p) < 0x21 || static_cast<unsigned char>(*p) > 0x7E) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// The set the block names: the real user's own, and last set by the
// parent (which gave both their first values just before it started us).
int checkSemaphores(int semId, uid_t user, pid_t parent) {
  if (semId < 0) return RC_TCA_SEM_INIT;
  struct semid_ds ds;
  tcaSemArg arg;
  arg.buf = &ds;
  if (semctl(semId, 0, IPC_STAT, arg) != 0 || tcaCheckSemOwner(&ds, user) != 0) return RC_TCA_SEM_INIT;
  if (semctl(semId, 0, GETPID) != parent || semctl(semId, 1, GETPID) != parent) return RC_TCA_SEM_INIT;
  return 0;
}

}  // namespace

extern "C" {

void tcaCopyOut(const unsigned char* base, size_t size, size_t at, void* to, size_t n) {
  if (!base || !inside(size, at, n)) {
    std::memset(to, 0, n);
    return;
  }
  std::memcpy(to, base + at, n);
  copyBarrier();
}

void tcaCopyIn(unsigned char* base, size_t size, size_t at, const void* from, size_t n) {
  if (!base || !inside(size, at, n)) return;
  copyBarrier();
  std::memcpy(base + at, from, n);
}

int tcaReadText(const unsigned char* base, size_t size, sessRef_t ref, size_t max, std::string* out) {
  if (ref <= 0 || static_cast<uint64_t>(ref) >= size) return -1;
  size_t avail = std::min(size - static_cast<size_t>(ref), max + 1);
  std::string text(avail, '\0');
  tcaCopyOut(base, size, static_cast<size_t>(ref), text.data(), avail);
  size_t n = text.find('\0');
  if (n == std::string::npos) return -1;
  text.resize(n);
  *out = std::move(text);
  return 0;
}

int tcaCheckSegmentOwner(const struct shmid_ds* ds, uid_t user, pid_t parent) {
  const ipc_perm& p = ds->shm_perm;
  if (p.uid != user || p.cuid != user || ds->shm_cpid != parent) return TCA_EXIT_NO_POOL;
  if ((p.mode & kPrivateModeBits) != kOwnerOnly) return TCA_EXIT_NO_POOL;
  return 0;
}

int tcaCheckSemOwner(const struct semid_ds* ds, uid_t user) {
  const ipc_perm& p = ds->sem_perm;
  if (p.uid != user || p.cuid != user || ds->sem_nsems != 2) return RC_TCA_SEM_INIT;
  if ((p.mode & kPrivateModeBits) != kOwnerOnly) return RC_TCA_SEM_INIT;
  return 0;
}

int tcaAttachSegment(int shmId, uint64_t scbOffset, uid_t user, pid_t parent, unsigned char** base,
                     tcaLayout_t* layout) {
  *base = nullptr;
  struct shmid_ds ds;
  // Asked, and attached, with the real user's rights: the kernel refuses
  // another user's segment as well.
  if (shmctl(shmId, IPC_STAT, &ds) != 0 || tcaCheckSegmentOwner(&ds, user, parent) != 0) return TCA_EXIT_NO_POOL;
  void* at = shmat(shmId, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) return TCA_EXIT_NO_POOL;
  auto* p = static_cast<unsigned char*>(at);
  int rc = tcaCheckLayout(p, ds.shm_segsz, scbOffset, parent, layout);
  if (rc == 0) rc = checkSemaphores(layout->semId, user, parent);
  if (rc != 0) {
    shmdt(at);
    return rc;
  }
  *base = p;
  return 0;
}

int tcaCheckLayout(const unsigned char* base, size_t size, uint64_t scbOffset, pid_t parent, tcaLayout_t* out) {
  *out = tcaLayout_t{};
  out->size = size;
  out->semId = -1;
  out->traceFd = -1;
  if (!base || scbOffset == 0 || !inside(size, scbOffset, sizeof(SCB_t))) return TCA_EXIT_NO_POOL;
  SCB_t scb;
  tcaCopyOut(base, size, scbOffset, &scb, sizeof scb);
  out->scbAt = static_cast<size_t>(scbOffset);

  // The agent control block, whole, and apart from the control block.
  if (scb.tcaObj <= 0 || !inside(size, static_cast<uint64_t>(scb.tcaObj), sizeof(TcaObj))) return TCA_EXIT_NO_POOL;
  size_t tcaAt = static_cast<size_t>(scb.tcaObj);
  if (tcaAt < out->scbAt + sizeof(SCB_t) && out->scbAt < tcaAt + sizeof(TcaObj)) return TCA_EXIT_NO_POOL;
  out->tcaAt = tcaAt;

  // The verb buffer: of one of the two sizes, inside the segment, apart
  // from both blocks.
  uint32_t vsize = scb.verbBufferSize;
  if (vsize != VERB_BUFFER_SIZE && vsize != VERB_LARGE_BUFFER_SIZE) return TCA_EXIT_NO_POOL;
  if (scb.verbBuffer <= 0 || !inside(size, static_cast<uint64_t>(scb.verbBuffer), vsize)) return TCA_EXIT_NO_POOL;
  size_t verbAt = static_cast<size_t>(scb.verbBuffer);
  auto overlaps = [&](size_t at, size_t n) { return verbAt < at + n && at < verbAt + vsize; };
  if (overlaps(out->scbAt, sizeof(SCB_t)) || overlaps(tcaAt, sizeof(TcaObj))) return TCA_EXIT_NO_POOL;
  out->verbAt = verbAt;
  out->verbSize = vsize;
  out->largeBuffers = vsize == VERB_LARGE_BUFFER_SIZE && scb.largeBuffers ? 1 : 0;

  // The block names its client: the agent's parent.
  auto tcaField = [&](size_t member, void* to, size_t n) { tcaCopyOut(base, size, tcaAt + member, to, n); };
  int32_t clientPid = 0;
  tcaField(offsetof(TcaObj, clientPid), &clientPid, sizeof clientPid);
  if (clientPid <= 0 || clientPid != parent) return TCA_EXIT_NO_POOL;
  pkSemRecord_t sem{};
  tcaField(offsetof(TcaObj, sem), &sem, sizeof sem);
  out->semId = sem.semId;

  int32_t clitype = -1;
  tcaField(offsetof(TcaObj, optPrivate) + offsetof(optPrivateData, clitype), &clitype, sizeof clitype);
  if (!knownClientType(clitype)) return TCA_EXIT_NO_POOL;
  out->clientType = clitype;

  char name[sizeof(clientOptions::serverName)];
  tcaField(offsetof(TcaObj, options) + offsetof(clientOptions, serverName), name, sizeof name);
  if (!fixedText(name, sizeof name, out->serverName, sizeof out->serverName) || !serverNameFits(out->serverName))
    return TCA_EXIT_NO_POOL;

  char log[TCA_LOG_NAME_SIZE];
  tcaField(offsetof(TcaObj, errorLogName), log, sizeof log);
  if (!fixedText(log, sizeof log, out->errorLogName, sizeof out->errorLogName)) return TCA_EXIT_NO_POOL;
  char language[TCA_TEXT_SIZE];
  tcaField(offsetof(TcaObj, language), language, sizeof language);
  if (!repositoryName(language, sizeof language, out->repository, sizeof out->repository))
    out->repository[0] = '\0';

  out->debug = fieldOf<int32_t>(base, size, tcaAt + offsetof(TcaObj, debug)) == 1 ? 1 : 0;
  out->traceFd = fieldOf<int32_t>(base, size, tcaAt + offsetof(TcaObj, traceFd));
  tcaField(offsetof(TcaObj, traceFlags), out->traceFlags, sizeof out->traceFlags);
  return 0;
}

}
