// The client side of the trusted agent: the session slots that hand each
// step to zqvtca, the control block in the shared session pool, the start
// of the agent and the notice of its end.
#include "tca.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fdutil.h"
#include "identity.h"
#include "instdir.h"
#include "optseam.h"
#include "policyobject.h"
#include "pool.h"
#include "psseams.h"
#include "session.h"
#include "verbframe.h"

extern char** environ;

static const char trSrcFile[] = "tca.cpp";

#ifndef ZQ_TCA_BUILD_DATE
#define ZQ_TCA_BUILD_DATE __DATE__
#define ZQ_TCA_BUILD_TIME __TIME__
#endif

namespace {

// Two backspaces inside, so that nobody types it by chance.
constexpr char kMarker[] = "TAVO\bTrusted Communication\bAgent";
static_assert(sizeof kMarker - 1 == TCA_MARKER_LEN);

// How long one wait for the agent lasts before the client looks whether
// the agent is still there; and how long it waits for the agent to end.
constexpr long kWaitSliceNs = 200 * 1000000L;
constexpr int kEndWaitMs = 10000;

// The sessions whose agent runs, for the child-death handler. An entry
// stays until its agent has been reaped.
struct Registered {
  TcaObj* volatile block;
  volatile pid_t pid;
};
Registered registered[TCA_MAX_SESSIONS];
// The handler is in while a session that started an agent lives, and what
// it replaced comes back after the last one ends: a program may put its
// own handling back between sessions (the interface library does).
struct sigaction previousChildAction;
std::vector<const TcaObj*> watching;
// The session whose pool holds the program's options, if any.
TcaObj* optionsHolder = nullptr;

// SIGCHLD held off while the table or an agent's end is looked at.
struct ChildSignalBlock {
  sigset_t old;
  ChildSignalBlock() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGCHLD);
    sigprocmask(SIG_BLOCK, &s, &old);
  }
  ~ChildSignalBlock() { sigprocmask(SIG_SETMASK, &old, nullptr); }
  ChildSignalBlock(const ChildSignalBlock&) = delete;
  ChildSignalBlock& operator=(const ChildSignalBlock&) = delete;
};

Registered* findRegistered(const TcaObj* b) {
  for (auto& r : registered)
    if (r.block == b && r.pid > 0) return &r;
  return nullptr;
}

// Async-signal-safe: only the block and the semaphore are touched.
void recordDeath(TcaObj* b, int status) {
  if (WIFEXITED(status)) {
    b->result = WEXITSTATUS(status);
    b->exited = 1;
  } else if (WIFSIGNALED(status)) {
    b->result = WTERMSIG(status);
    b->signalled = 1;
  } else {
    b->result = 0;
    b->signalled = 1;
  }
  b->died = 1;
  // Ends the client's wait at once; it looks at the died flag next.
  if (b->sem.semId != -1) tcaSetSem(b->sem.semId, 0, 0);
}

// Reaps the entry's agent if it has ended; true when it is gone.
bool reapIfEnded(Registered& r) {
  pid_t pid = r.pid;
  TcaObj* b = r.block;
  if (pid <= 0 || !b) return true;
  int status = 0;
  pid_t got = waitpid(pid, &status, WNOHANG);
  if (got == pid) {
    r.pid = 0;
    r.block = nullptr;
    recordDeath(b, status);
    return true;
  }
  if (got < 0 && errno == ECHILD) {
    // Reaped by someone else's wait for any child: its status is lost.
    r.pid = 0;
    r.block = nullptr;
    recordDeath(b, 0);
    return true;
  }
  return false;
}

// True when the block's agent is gone (or was never started).
bool agentGone(TcaObj* b) {
  if (b->died) return true;
  ChildSignalBlock hold;
  Registered* r = findRegistered(b);
  if (!r) return true;
  return reapIfEnded(*r) || b->died;
}

bool deadChildIsIn() {
  struct sigaction now;
  return sigaction(SIGCHLD, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == DeadChild;
}

// With SIGCHLD held off. Chains to whatever handling is there now.
void watch(const TcaObj* b) {
  if (!deadChildIsIn()) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = DeadChild;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, &previousChildAction);
  }
  if (std::find(watching.begin(), watching.end(), b) == watching.end()) watching.push_back(b);
}

void unwatch(const TcaObj* b) {
  ChildSignalBlock hold;
  auto at = std::find(watching.begin(), watching.end(), b);
  if (at == watching.end()) return;
  watching.erase(at);
  // Handling the program put in meanwhile is its own: left alone.
  if (watching.empty() && deadChildIsIn()) sigaction(SIGCHLD, &previousChildAction, nullptr);
}

const char* howEnded(const TcaObj* b) { return b->exited ? "exited" : b->signalled ? "signalled" : "died"; }

void feedback(Sess_o* s, sessFeedbackState_t state) {
  if (s->feedback) s->feedback(state, s->feedbackArgument);
}

int post(Sess_o* s, tcaRequest_t request) {
  TcaObj* b = tcaGetObj(s);
  if (!b) return RC_TCA_DIED;
  b->request = request;
  return WakeUpTCAandWait(b);
}

bool copyText(char* to, size_t size, const char* from) {
  size_t n = strnlen(from, size);
  if (n >= size) return false;
  std::memcpy(to, from, n + 1);
  return true;
}

// The trace settings the agent honours for a client run by the super-user.
void recordTrace(TcaObj* b) {
  std::memcpy(b->traceFlags, Trace, TR_NUM_FLAGS);
  b->debug = trTestVec[TT_ZQTASTOP].set ? 1 : 0;
  b->traceFd = -1;
  if (TraceObject* t = getGlobalTraceObject()) {
    b->traceObject = *t;
    if (t->stream) b->traceFd = fileno(t->stream);
  }
}

int makeSemaphores(TcaObj* b) {
  if (b->sem.semId == -1) {
    int id = semget(IPC_PRIVATE, 2, IPC_CREAT | IPC_EXCL | 0600);
    if (id == -1) {
      trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "Unable to allocate semaphores, errno = %d.\n", errno);
      return RC_TCA_NO_SEMAPHORES;
    }
    b->sem.semId = id;
    b->sem.waitOp = {0, 0, 0};
    b->sem.agentOp = {1, 0, 0};
  }
  if (tcaSetSem(b->sem.semId, 0, 1) != 0 || tcaSetSem(b->sem.semId, 1, 0) != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "Unable to initialize semaphores, errno = %d.\n", errno);
    return RC_TCA_SEM_INIT;
  }
  return 0;
}

// In the child between fork and exec.
[[noreturn]] void execAgent(TcaObj* b, int fd, const char* path, char** argv, const sigset_t& mask) {
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  b->agentPid = getpid();
  fexecve(fd, argv, environ);
  int e = errno;
  if (e == ENOENT) {
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "TCA file '%s' not found by execl().\n", path);
    _exit(RC_TCA_MISSING);
  }
  if (e == EACCES) {
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "Unable to access trusted communication agent '%s'.\n", path);
    _exit(RC_TCA_NO_ACCESS);
  }
  trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "Unexpected error invoking TCA, errno = %d.\n", e);
  _exit(RC_TCA_START);
}

// Starts the agent and waits until it says it is ready.
int startAgent(Sess_o* s, TcaObj* b) {
  char path[4096];
  int fd = -1;
  int rc = tcaGetProgramPath(s, TCA_PROGRAM_NAME, path, sizeof path, &fd);
  if (rc != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "Unable to locate valid trusted communication agent.\n");
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "tcaPath is >%s<.\n", path);
    return rc;
  }
  TRACE(TR_TRUSTED, "tcaPath is >%s<.\n", path);
  fdutil::Fd program(fd);
  rc = makeSemaphores(b);
  if (rc != 0) return rc;
  recordTrace(b);

  char shmText[16], offsetText[24];
  std::snprintf(shmText, sizeof shmText, "%d", s->scb->shmId);
  std::snprintf(offsetText, sizeof offsetText, "%lld", static_cast<long long>(sessRefOf(s, s->scb)));
  char marker[TCA_MARKER_LEN + 1], date[32], time[32];
  copyText(marker, sizeof marker, kMarker);
  copyText(date, sizeof date, tcaBuildDate());
  copyText(time, sizeof time, tcaBuildTime());
  char* argv[] = {path, shmText, marker, offsetText, date, time, nullptr};

  sigset_t mask;
  {
    ChildSignalBlock hold;
    mask = hold.old;
    Registered* place = nullptr;
    for (auto& r : registered)
      if (r.pid <= 0) {
        place = &r;
        break;
      }
    if (!place) {
      // A third would have nobody to notice its agent's end.
      trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "TCA: no room for a third trusted-agent session.\n");
      return RC_TCA_START;
    }
    watch(b);
    b->died = b->exited = b->signalled = 0;
    b->result = 0;
    b->clientPid = getpid();
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) execAgent(b, program.fd, path, argv, mask);
    if (pid < 0) {
      trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "Unable to create child process for TCA, errno = %d.\n", errno);
      pkDeleteSemaphores(&b->sem);
      unwatch(b);
      return RC_TCA_NO_FORK;
    }
    b->agentPid = pid;
    place->block = b;
    place->pid = pid;
  }
  WaitForTCA(b);
  if (b->died) {
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "TCA %s during initialization, return = %d.\n", howEnded(b),
                b->result);
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "Calling program build date %s %s - check the zqvtca date.\n",
                tcaBuildDate(), tcaBuildTime());
    return RC_TCA_DIED;
  }
  return 0;
}

// Waits a bounded time for the ended agent and reaps it; one that will
// not end is killed.
void waitForAgentEnd(TcaObj* b) {
  for (int waited = 0;; waited += 10) {
    {
      ChildSignalBlock hold;
      Registered* r = findRegistered(b);
      if (!r || reapIfEnded(*r)) return;
      if (waited >= kEndWaitMs) {
        pid_t pid = r->pid;
        kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        r->pid = 0;
        r->block = nullptr;
        recordDeath(b, status);
        return;
      }
      TRACE(TR_TRUSTED, "TCASess in wait loop deadChildPID >%d< errno >%d<.\n", static_cast<int>(r->pid), errno);
    }
    struct timespec ts = {0, 10 * 1000000L};
    nanosleep(&ts, nullptr);
  }
}

void forget(TcaObj* b) {
  ChildSignalBlock hold;
  for (auto& r : registered)
    if (r.block == b) {
      r.block = nullptr;
      r.pid = 0;
    }
}

}  // namespace

extern "C" {

int tcaSetSem(int semId, int number, int value) {
  tcaSemArg arg;
  arg.val = value;
  int rc;
  do {
    rc = semctl(semId, number, SETVAL, arg);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

const char* tcaMarker(void) { return kMarker; }
const char* tcaBuildDate(void) { return ZQ_TCA_BUILD_DATE; }
const char* tcaBuildTime(void) { return ZQ_TCA_BUILD_TIME; }

int tcaPtrsInit(Sess_o* s) {
  if (!s) return RC_UNEXPECTED;
  s->sessInit = TcaSessInit;
  s->sessOpen = TcaSessOpen;
  s->sessRecvVerb = TcaSessRecvVerb;
  s->sessSendVerb = TcaSessSendVerb;
  s->sessFlushVerb = TcaSessFlushVerb;
  s->sessClose = TcaSessClose;
  s->sessTerminate = TcaSessTerminate;
  s->NegotiateSession = TcaSessNegotiate;
  s->PasswordExpiredGenerate = TcaPassExpGenerate;
  s->newTcaObj = NewTcaObj;
  return 0;
}

void tcaInstallPlatformHook(void) {
  // The other hooks of the table belong to their own owners: kept.
  psSessionHooks_t hooks{};
  psGetSessionHooks(&hooks);
  hooks.initTca = tcaPtrsInit;
  psSetSessionHooks(&hooks);
}

TcaObj* tcaGetObj(Sess_o* s) {
  return s && s->scb ? static_cast<TcaObj*>(sessResolve(s, s->scb->tcaObj)) : nullptr;
}

int NewTcaObj(Sess_o* s) {
  SCB_t* c = s->scb;
  clientOptions* o = s->sessGetOptions(s);
  if (!o) return RC_UNEXPECTED;
  auto* b = static_cast<TcaObj*>(mpAlloc(c->poolHandle, static_cast<int>(sizeof(TcaObj))));
  if (!b) return RC_NO_MEMORY;
  std::memset(b, 0, sizeof *b);
  c->tcaObj = sessRefOf(s, b);
  b->clientPid = getpid();
  b->sem.semId = -1;
  b->traceFd = -1;
  copyText(b->language, sizeof b->language, o->language);
  copyText(b->errorLogName, sizeof b->errorLogName, o->error_log);
  copyText(b->installDir, sizeof b->installDir, o->zq_dir);
  b->options = *o;
  b->optPrivate.clitype = ctCLBackup;
  optionObject* obj = optionObjectP;
  if (obj && obj->privateData) b->optPrivate = *obj->privateData;
  if (obj && obj->optP == o && obj->privateData && !optionsHolder) {
    // The program's option object works on the copy while the session
    // lives; its own blocks stay aside and get the copy back when the
    // session is deleted, so that nothing is lost on the way back.
    b->homeOptions = o;
    b->homePrivate = obj->privateData;
    // An object deleted before the session must not free the pool's copy.
    b->optPrivate.optionsAllocated = 0;
    obj->optP = &b->options;
    obj->privateData = &b->optPrivate;
    c->options = o;
    c->optionsRef = sessRefOf(s, &b->options);
    c->optionsInPool = 1;
    optionsHolder = b;
  } else if (optionsHolder && o == &optionsHolder->options) {
    // Another session's pool holds them: this one keeps to their home,
    // which outlives that pool.
    c->options = optionsHolder->homeOptions;
  }
  if (c->policy) c->policy->psqPolicyObjectUpdate(c->policy, s->sessGetOptions(s));
  return 0;
}

void tcaReleaseOptions(Sess_o* s) {
  SCB_t* c = s->scb;
  TcaObj* b = tcaGetObj(s);
  if (!b || b != optionsHolder) return;
  *b->homeOptions = b->options;
  int32_t owned = b->homePrivate->optionsAllocated;
  *b->homePrivate = b->optPrivate;
  b->homePrivate->optionsAllocated = owned;
  if (optionObjectP && optionObjectP->optP == &b->options) {
    optionObjectP->optP = b->homeOptions;
    optionObjectP->privateData = b->homePrivate;
  }
  optionsHolder = nullptr;
  c->options = b->homeOptions;
  c->optionsInPool = 0;
  c->optionsRef = 0;
  if (c->policy) c->policy->psqPolicyObjectUpdate(c->policy, c->options);
}

namespace {

// The agent named in the directory, checked as it will run: 0 with the
// open descriptor, or why it cannot be used.
int openAgentIn(std::string dir, const char* name, char* path, int size, int* fdOut) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  std::string full = dir + name;
  if (full.size() >= static_cast<size_t>(size)) return RC_PATH_TOO_LONG;
  std::memcpy(path, full.c_str(), full.size() + 1);
  // The file that is checked is the one that runs: no name is looked up
  // again between the check and the start.
  int fd = open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return RC_TCA_MISSING;
    if (errno == EACCES) return RC_TCA_NO_ACCESS;
    return RC_TCA_NOT_TRUSTED;
  }
  fdutil::Fd guard(fd);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || !(st.st_mode & S_ISUID))
    return RC_TCA_NOT_TRUSTED;
  if (access(path, X_OK) != 0) return RC_TCA_NO_ACCESS;
  *fdOut = guard.release();
  return 0;
}

}  // namespace

int tcaGetProgramPath(Sess_o* s, const char* name, char* path, int size, int* fdOut) {
  *fdOut = -1;
  path[0] = '\0';
  clientOptions* o = s->sessGetOptions(s);
  if (optSeamClientType() == ctCLAPI && o) return openAgentIn(o->zq_dir, name, path, size, fdOut);
  // A program's agent lies beside it, or in the installation directory
  // when the programs are installed apart from it.
  int rc = openAgentIn(psGetProgramDir(), name, path, size, fdOut);
  if (rc == RC_TCA_MISSING) rc = openAgentIn(psGetInstallDir(), name, path, size, fdOut);
  return rc;
}

int TcaSessInit(Sess_o* s) {
  int state = s->scb->state;
  TRACE(TR_SESSION, "TCASess entry to sessInit(), session state is %d.\n", state);
  if (state != sUninit && state != sTRANSERR) return RC_PROTOCOL_ERROR;
  TcaObj* b = tcaGetObj(s);
  if (!b) return RC_TCA_DIED;
  // A terminated or dead agent is replaced by a new one.
  if (agentGone(b)) {
    int rc = startAgent(s, b);
    if (rc != 0) return rc;
  }
  return post(s, TCA_REQ_INIT);
}

int TcaSessOpen(Sess_o* s) { return post(s, TCA_REQ_OPEN); }
int TcaSessNegotiate(Sess_o* s) { return post(s, TCA_REQ_NEGOTIATE); }
int TcaPassExpGenerate(Sess_o* s) { return post(s, TCA_REQ_PASSEXP); }

int TcaSessFlushVerb(Sess_o* s) {
  feedback(s, SESS_FB_SENDING);
  int rc = post(s, TCA_REQ_FLUSH);
  feedback(s, SESS_FB_DONE);
  return rc;
}

int TcaSessSendVerb(Sess_o* s, const unsigned char* verb) {
  TcaObj* b = tcaGetObj(s);
  if (!b) return RC_TCA_DIED;
  feedback(s, SESS_FB_SENDING);
  int rc = 0;
  if (verb == s->sessGetBufferP(s)) {
    b->privateBuffer = 0;
  } else {
    verbHeader_t h{};
    rc = cuVerbInfo(verb, &h);
    if (rc == 0 && h.length > static_cast<uint32_t>(TCA_PRIVATE_VERB_SIZE)) {
      if (Trace[TR_TRUSTED] || Trace[TR_GENERAL])
        trPrintf(trSrcFile, __LINE__, "Verb in private buffer too large to use small buffer.\n");
      rc = RC_UNEXPECTED;
    }
    if (rc == 0) {
      std::memcpy(b->privateVerb, verb, h.length);
      b->privateBuffer = 1;
    }
  }
  if (rc == 0) rc = post(s, TCA_REQ_SEND);
  feedback(s, SESS_FB_DONE);
  return rc;
}

int TcaSessRecvVerb(Sess_o* s, unsigned char* buffer, uint32_t capacity) {
  TcaObj* b = tcaGetObj(s);
  if (!b) return RC_TCA_DIED;
  if (!buffer) return RC_PROTOCOL_ERROR;
  feedback(s, SESS_FB_RECEIVING);
  bool own = buffer != s->sessGetBufferP(s);
  b->privateBuffer = own ? 1 : 0;
  b->recvCapacity = std::min<uint32_t>(capacity, own ? TCA_PRIVATE_VERB_SIZE : s->scb->verbBufferSize);
  int rc = post(s, TCA_REQ_RECV);
  feedback(s, SESS_FB_DONE);
  if (rc != 0 || !own) return rc;
  // The verb is copied once, by the length its header gives, and only
  // when both the area and the caller's buffer hold it.
  unsigned char verb[TCA_PRIVATE_VERB_SIZE];
  std::memcpy(verb, b->privateVerb, sizeof verb);
  verbHeader_t h{};
  rc = cuParseVerbHeader(verb, sizeof verb, TCA_PRIVATE_VERB_SIZE, &h);
  if (rc != 0) {
    if (Trace[TR_TRUSTED] || Trace[TR_GENERAL])
      trPrintf(trSrcFile, __LINE__, "Verb in private buffer too large to use small buffer.\n");
    return RC_UNEXPECTED;
  }
  if (h.length > capacity) return RC_PROTOCOL_ERROR;
  std::memcpy(buffer, verb, h.length);
  return 0;
}

int TcaSessClose(Sess_o* s) {
  TRACE(TR_SESSION, "TCASess entry to sessClose(), session state is %d.\n", static_cast<int>(s->scb->state));
  feedback(s, SESS_FB_DONE);
  TcaObj* b = tcaGetObj(s);
  if (b && !agentGone(b)) return post(s, TCA_REQ_CLOSE);
  // Nothing is left to close but the local state.
  s->scb->state = sUninit;
  s->scb->aborted = 1;
  return 0;
}

int TcaSessTerminate(Sess_o* s) {
  TRACE(TR_SESSION, "TCASess entry to sessTerminate(), session state is %d.\n", static_cast<int>(s->scb->state));
  TcaObj* b = tcaGetObj(s);
  if (!b || b->sem.semId == -1) return 0;
  if (!agentGone(b)) {
    post(s, TCA_REQ_TERMINATE);
    TRACE(TR_TRUSTED, "TCASess  sessTerminate() wait on tca  \n");
    waitForAgentEnd(b);
  }
  unwatch(b);
  s->scb->state = sUninit;
  return 0;
}

int WakeUpTCAandWait(TcaObj* b) {
  if (!b || b->died) return RC_TCA_DIED;
  if (tcaSetSem(b->sem.semId, 0, 1) != 0) return RC_TCA_DIED;
  TRACE(TR_TRUSTED, "TCAsess: Waking up TCA process.\n");
  if (tcaSetSem(b->sem.semId, 1, 0) != 0) return RC_TCA_DIED;
  WaitForTCA(b);
  if (b->died) {
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "TCA %s, return = %d.\n", howEnded(b), b->result);
    return RC_TCA_DIED;
  }
  return b->result;
}

int WaitForTCA(TcaObj* b) {
  struct sembuf op = {0, 0, 0};
  for (;;) {
    if (b->died) return RC_TCA_DIED;
    struct timespec slice = {0, kWaitSliceNs};
    if (semtimedop(b->sem.semId, &op, 1, &slice) == 0) return b->died ? RC_TCA_DIED : 0;
    if (errno != EAGAIN && errno != EINTR) {
      // The set is gone: nobody can answer any more.
      trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "TCA: waiting for the agent failed, errno = %d.\n", errno);
      if (agentGone(b)) return RC_TCA_DIED;
      b->died = 1;
      return RC_TCA_DIED;
    }
    if (agentGone(b)) return RC_TCA_DIED;
  }
}

void DeadChild(int signal) {
  const fdutil::ErrnoGuard keep;
  for (auto& r : registered) reapIfEnded(r);
  // Whoever had the signal before still hears of its own children.
  pkChainSignal(&previousChildAction, signal, DeadChild);
}

void tcaDeleteObj(Sess_o* s) {
  TcaObj* b = tcaGetObj(s);
  if (!b) return;
  // A session given back with its agent still running: the agent ends
  // once its semaphores are gone.
  bool running = !agentGone(b);
  pkDeleteSemaphores(&b->sem);
  if (running) waitForAgentEnd(b);
  forget(b);
  unwatch(b);
  tcaReleaseOptions(s);
}

}
