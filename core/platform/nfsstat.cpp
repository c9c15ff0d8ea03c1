// Status calls through the outside status program.
//
// While NFSTIMEOUT is at least one second, every status call is handed to a
// zqvstat process through a shared segment and two semaphores, and the reply
// is awaited with semtimedop, bounded by NFSTIMEOUT. A call costs two system
// calls here (one SETALL, one wait); SIGALRM and the interval timer stay
// their owners'. A status process that does not answer in time is killed and
// reaped; while it cannot be reaped (stuck in the kernel) no second one is
// started. When the program cannot be started at all, the calls are made
// directly for the rest of the process.
//
// Nothing is to outlive a client that is killed: the segment is marked for
// removal once both sides have attached, and the status process gets SIGKILL
// when its client ends. The semaphore set has no such release and stays.
#include "nfsstat.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "fdutil.h"
#include "instdir.h"
#include "platopts.h"
#include "platsvc.h"
#include "psinit.h"
#include "trace.h"
#include "transerrno.h"

static const char trSrcFile[] = "nfsstat.cpp";

static_assert(sizeof(struct statvfs) <= sizeof(zqvStatSeg_t::record), "statvfs fits the segment");
static_assert(sizeof(struct stat) <= sizeof(zqvStatSeg_t::record), "stat fits the segment");

union semun {
  int val;
  struct semid_ds* buf;
  unsigned short* array;
};

// Process-wide state of the status process.
static volatile pid_t statPid = -1;
static volatile pid_t stuckPid = -1;     // killed after a time-out, not yet reaped
static int shmId = -1;
static int semId = -1;
static zqvStatSeg_t* seg;
static bool giveUp;

// How a wait for semaphore 0 ended.
enum class WaitEnd {
  Reply,     // the reply is in the segment
  TimedOut,  // NFSTIMEOUT ran out
  Ended,     // the child handler saw the status process end during the wait
  Unseen,    // found ended here: it may have ended before the request
  Failed,    // the wait itself failed (errno set)
};

static const char* kindName(int kind) {
  static const char* const names[] = {"statfs", "statvfs", "stat", "lstat", "fullstat"};
  return kind >= 0 && kind < 5 ? names[kind] : "unknown";
}

static std::size_t recordSize(int kind) {
  return kind <= NFS_STATVFS ? sizeof(struct statvfs) : sizeof(struct stat);
}

static int directCall(const char* path, void* record, int kind) {
  switch (kind) {
    case NFS_STATVFS64:
    case NFS_STATVFS: return statvfs(path, static_cast<struct statvfs*>(record));
    case NFS_STAT64: return stat(path, static_cast<struct stat*>(record));
    case NFS_LSTAT64: return lstat(path, static_cast<struct stat*>(record));
    default: errno = EINVAL; return -1;
  }
}

static void sleepMs(int ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

// True when pid has ended (and is now reaped, here or by the handler).
static bool reaped(pid_t pid) {
  int status;
  pid_t r = waitpid(pid, &status, WNOHANG);
  return r == pid || (r < 0 && errno == ECHILD);
}

// Stops pid: sig first, then SIGKILL; a process that still cannot be reaped
// is remembered so that no second one is started beside it.
static void stopProcess(pid_t pid, int sig) {
  if (pid <= 0) return;
  kill(pid, sig);
  for (int i = 0; i < 20; ++i) {
    if (reaped(pid)) return;
    if (i == 10 && sig != SIGKILL) kill(pid, SIGKILL);
    sleepMs(10);
  }
  kill(pid, SIGKILL);
  if (!reaped(pid)) stuckPid = pid;
}

// Waits up to seconds for a stuck status process to go; false while it stays.
static bool reapStuck(int seconds) {
  pid_t pid = stuckPid;
  if (pid <= 0) return true;
  for (long waited = 0; waited <= seconds * 1000L; waited += 50) {
    if (reaped(pid)) {
      stuckPid = -1;
      return true;
    }
    sleepMs(50);
  }
  return false;
}

static long long elapsedNs(const struct timespec& since) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - since.tv_sec) * 1000000000LL + (now.tv_nsec - since.tv_nsec);
}

// Waits up to seconds for semaphore 0 to reach zero. The wait is taken in
// slices of at most 100 ms so that a status process that ended unnoticed
// (the child handler is not ours, or SIGCHLD is blocked) is found without a
// check before every call; a reply ends the first slice, so an answered
// call costs one semtimedop. Other signals are waited through.
static WaitEnd waitReply(int seconds) {
  constexpr long long sliceNs = 100 * 1000000LL;
  const long long limitNs = seconds * 1000000000LL;
  struct timespec since;
  clock_gettime(CLOCK_MONOTONIC, &since);
  struct sembuf op = {0, 0, 0};
  for (;;) {
    long long slice = std::clamp(limitNs - elapsedNs(since), 0LL, sliceNs);
    struct timespec ts = {static_cast<time_t>(slice / 1000000000LL), static_cast<long>(slice % 1000000000LL)};
    if (semtimedop(semId, &op, 1, &ts) == 0) return WaitEnd::Reply;
    if (errno != EINTR && errno != EAGAIN) return WaitEnd::Failed;
    pid_t pid = statPid;
    if (pid <= 0) return WaitEnd::Ended;
    if (reaped(pid)) {
      statPid = -1;
      return WaitEnd::Unseen;
    }
    if (elapsedNs(since) >= limitNs) return WaitEnd::TimedOut;
  }
}

void zqvDeadChild(int) {
  const fdutil::ErrnoGuard keepErrno;
  pid_t pid = statPid;
  if (pid > 0 && reaped(pid)) statPid = -1;
  pid = stuckPid;
  if (pid > 0 && reaped(pid)) stuckPid = -1;
}

int WaitForstatFS(int semaphoreSet, int seconds) {
  if (semaphoreSet != semId) {
    errno = EINVAL;
    return -1;
  }
  switch (waitReply(seconds)) {
    case WaitEnd::Reply: return 0;
    case WaitEnd::TimedOut: errno = ZQV_ESTATTIMEDOUT; return -1;
    case WaitEnd::Ended:
    case WaitEnd::Unseen: errno = EIO; return -1;
    case WaitEnd::Failed: return -1;
  }
  return -1;
}

int GetProgramPath(char* path, int size) {
  // A process started with privilege takes no program from its caller's
  // environment.
  const char* dir = secure_getenv("ZQV_DIR");
  if (!dir || !*dir) dir = psGetInstallDir();
  std::size_t len = std::strlen(dir);
  const char* slash = dir[len - 1] == '/' ? "" : "/";
  int n = std::snprintf(path, static_cast<std::size_t>(size), "%s%szqvstat", dir, slash);
  if (n < 0 || n >= size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  if (Trace[TR_GENERAL] || Trace[TR_FILEOPS] || Trace[TR_FS])
    trPrintf(trSrcFile, __LINE__, "search path for zqvstat is %s.\n", path);
  struct stat st;
  return stat(path, &st);
}

int establishShrMem(void) {
  if (shmId == -1) {
    shmId = shmget(IPC_PRIVATE, sizeof(zqvStatSeg_t), IPC_CREAT | IPC_EXCL | 0600);
    if (shmId == -1) {
      trLogPrintf(trSrcFile, __LINE__, TR_GENERAL, "Unable to allocate shared memory block, errno = %d.\n", errno);
      return -1;
    }
  }
  void* addr = shmat(shmId, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    trLogPrintf(trSrcFile, __LINE__, TR_GENERAL, "Unable to attach shared memory block, errno = %d.\n", errno);
    shmctl(shmId, IPC_RMID, nullptr);
    shmId = -1;
    return -1;
  }
  seg = static_cast<zqvStatSeg_t*>(addr);
  std::memset(seg, 0, sizeof *seg);
  semId = semget(IPC_PRIVATE, 2, IPC_CREAT | IPC_EXCL | 0600);
  if (semId == -1) {
    trLogPrintf(trSrcFile, __LINE__, TR_GENERAL, "Unable to allocate semaphores, errno = %d.\n", errno);
    zqvcleanUpShared();
    return -1;
  }
  // The status program runs as the real user; the segment and the
  // semaphores must be its own even while privilege is borrowed.
  if (geteuid() != getuid() || getegid() != getgid()) {
    struct shmid_ds sd;
    union semun arg;
    struct semid_ds semDs;
    arg.buf = &semDs;
    if (shmctl(shmId, IPC_STAT, &sd) == 0) {
      sd.shm_perm.uid = getuid();
      sd.shm_perm.gid = getgid();
      shmctl(shmId, IPC_SET, &sd);
    }
    if (semctl(semId, 0, IPC_STAT, arg) == 0) {
      semDs.sem_perm.uid = getuid();
      semDs.sem_perm.gid = getgid();
      semctl(semId, 0, IPC_SET, arg);
    }
  }
  seg->semId = semId;
  seg->op0 = {0, 0, 0};
  seg->op1 = {1, 0, 0};
  unsigned short values[2] = {1, 0};
  union semun arg;
  arg.array = values;
  if (semctl(semId, 0, SETALL, arg) != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_GENERAL, "Unable to initialize semaphores, errno = %d.\n", errno);
    zqvcleanUpShared();
    return -1;
  }
  return 0;
}

// In the child: give up borrowed privilege for good before the program runs.
static int dropPrivilege(void) {
  uid_t ru, eu, su;
  gid_t rg, eg, sg;
  if (getresuid(&ru, &eu, &su) != 0 || getresgid(&rg, &eg, &sg) != 0) return -1;
  if ((rg != eg || rg != sg) && setresgid(rg, rg, rg) != 0) return -1;
  if ((ru != eu || ru != su) && setresuid(ru, ru, ru) != 0) return -1;
  return 0;
}

int forkZqvstat(const char* path) {
  struct sigaction cur;
  if (sigaction(SIGCHLD, nullptr, &cur) == 0 && !(cur.sa_flags & SA_SIGINFO) && cur.sa_handler == SIG_DFL) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = zqvDeadChild;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGCHLD, &sa, nullptr);
  }
  char idText[16];
  std::snprintf(idText, sizeof idText, "%d", shmId);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_GENERAL, "Unable to create child process for zqvstat, errno = %d.\n", errno);
    zqvcleanUpShared();
    return -1;
  }
  if (pid == 0) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTERM, &dfl, nullptr);
    if (dropPrivilege() == 0) {
      // The status process ends with its client, even a killed one (with the
      // thread that forked it, strictly; the client has no other). SIGKILL,
      // because a program stuck in a remote call may ignore SIGTERM. Asked
      // after the change of user, which would clear it; a client that ended
      // before the request took effect gets no status process at all.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      execl(path, "zqvstat", idText, static_cast<char*>(nullptr));
    }
    int e = errno;
    trLogPrintf(trSrcFile, __LINE__, TR_GENERAL, "Unexpected error invoking zqvstat, errno = %d.\n", e);
    seg->err = e;
    seg->result = -1;
    union semun arg;
    arg.val = 0;
    semctl(semId, 0, SETVAL, arg);
    _exit(127);
  }
  statPid = pid;
  return 0;
}

void zqvcleanUpShared(void) {
  pid_t pid = statPid;
  statPid = -1;
  if (pid > 0) stopProcess(pid, SIGTERM);
  if (semId != -1) {
    semctl(semId, 0, IPC_RMID);
    semId = -1;
  }
  // Removed while still attached: a segment already marked for removal goes
  // at the detach, and its id may then be given to someone else's segment.
  if (shmId != -1) {
    shmctl(shmId, IPC_RMID, nullptr);
    shmId = -1;
  }
  if (seg) {
    shmdt(seg);
    seg = nullptr;
  }
}

void psCleanUpatExit(void) {
  zqvcleanUpShared();
  pid_t pid = stuckPid;
  if (pid > 0 && reaped(pid)) stuckPid = -1;
  psUnInitialization();
}

static void startStatusProcess(int seconds) {
  zqvcleanUpShared();
  char path[1100];
  if (GetProgramPath(path, sizeof path) != 0 || establishShrMem() != 0) {
    giveUp = true;
    return;
  }
  seg->result = -1;  // until the program says it is ready
  if (forkZqvstat(path) != 0) {
    giveUp = true;
    return;
  }
  int rc = WaitForstatFS(semId, seconds);
  if (rc != 0 || statPid == -1 || seg->result != 0) {
    giveUp = true;
    zqvcleanUpShared();
    return;
  }
  // Both sides are attached: marked for removal now, the segment goes with
  // the last of them, however the client ends.
  shmctl(shmId, IPC_RMID, nullptr);
}

// Hands one request to the status process and waits for the reply. Anything
// but a reply leaves no status process behind, so that the next call starts
// a new one.
static WaitEnd askStatusProcess(const char* path, std::size_t len, int argument, int kind, int seconds) {
  std::memcpy(seg->path, path, len + 1);
  seg->kind = kind;
  seg->argument = argument;
  // Semaphore 0 to 1 (a request is pending) and 1 to 0 (start it) at once.
  unsigned short values[2] = {1, 0};
  union semun arg;
  arg.array = values;
  WaitEnd end = semctl(semId, 0, SETALL, arg) == 0 ? waitReply(seconds) : WaitEnd::Failed;
  if (end == WaitEnd::Reply) return end;
  int e = errno;
  if (end == WaitEnd::TimedOut && (Trace[TR_GENERAL] || Trace[TR_FILEOPS] || Trace[TR_FS]))
    trPrintf(trSrcFile, __LINE__, "stat system call timed out.\n");
  pid_t pid = statPid;
  statPid = -1;
  if (pid > 0) stopProcess(pid, SIGKILL);
  zqvcleanUpShared();
  errno = end == WaitEnd::TimedOut ? ZQV_ESTATTIMEDOUT : end == WaitEnd::Failed ? e : EIO;
  return end;
}

static void traceCall(int kind, const char* path) {
  if (Trace[TR_GENERAL] || Trace[TR_FILEOPS] || Trace[TR_FS])
    trPrintf(trSrcFile, __LINE__, "zqvNFSsyscall %s for path %s\n", kindName(kind), path ? path : "");
}

int zqvNFSsyscalls(const char* path, int argument, void* record, int kind) {
  traceCall(kind, path);
  if (kind < NFS_STATVFS64 || kind > NFS_LSTAT64) {
    errno = EINVAL;
    return -1;
  }
  if (!path || !record) {
    errno = EFAULT;
    return -1;
  }

  int seconds = psOptNfsTimeout();
  // A second round only when the status process was found ended in the
  // wait, perhaps before it saw the request: a status call has no side
  // effects, so a fresh one is asked once more.
  for (int round = 0;; ++round) {
    if (statPid == -1 && !giveUp && seconds >= 1 && !psOptDfsSupport()) {
      if (!reapStuck(seconds)) {
        errno = ZQV_ESTATTIMEDOUT;
        return -1;
      }
      startStatusProcess(seconds);
    }
    // A time-out set to 0 while a status process runs turns it off as well:
    // a wait of no time would end every call as timed out.
    if (statPid == -1 || seconds < 1) return directCall(path, record, kind);

    std::size_t len = std::strlen(path);
    if (len >= sizeof seg->path) {
      errno = ENAMETOOLONG;
      return -1;
    }
    WaitEnd end = askStatusProcess(path, len, argument, kind, seconds);
    if (end == WaitEnd::Unseen && round == 0) continue;
    if (end != WaitEnd::Reply) return -1;
    std::memcpy(record, seg->record, recordSize(kind));
    int result = seg->result;
    errno = seg->err;
    return result;
  }
}

int zqvNFSStatusPid(void) { return statPid; }

void zqvNFSSharedIds(int* shm, int* sem) {
  if (shm) *shm = shmId;
  if (sem) *sem = semId;
}

int zqvNFSstatAt(int dirFd, const char* name, const char* path, void* record, int kind) {
  // The same test as zqvNFSsyscalls makes: anything but plainly direct calls
  // (a status process running, or one still to be started) goes by path.
  bool direct = statPid == -1 && (giveUp || psOptNfsTimeout() < 1 || psOptDfsSupport());
  if (!direct || (kind != NFS_STAT64 && kind != NFS_LSTAT64)) return zqvNFSsyscalls(path, 0, record, kind);
  traceCall(kind, path);
  if (!name || !record) {
    errno = EFAULT;
    return -1;
  }
  return fstatat(dirFd, name, static_cast<struct stat*>(record), kind == NFS_LSTAT64 ? AT_SYMLINK_NOFOLLOW : 0);
}
