// Status calls through the outside status program.
//
// While NFSTIMEOUT is at least one second, every status call is handed to a
// zqvstat process through a shared segment and two semaphores, and the reply
// is awaited under an alarm. A status process that does not answer in time
// is killed and reaped; while it cannot be reaped (stuck in the kernel) no
// second one is started. When the program cannot be started at all, the
// calls are made directly for the rest of the process.
#include "nfsstat.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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
static volatile sig_atomic_t canJump;
static sigjmp_buf jumpPoint;
static struct sigaction savedAlarmAction;
static struct itimerval savedTimer;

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

// Notices a status process that ended on its own (killed from outside, say),
// whether or not the child handler is ours.
static void checkStatusProcess(void) {
  pid_t pid = statPid;
  if (pid > 0 && reaped(pid)) {
    statPid = -1;
    zqvcleanUpShared();
  }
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

static void restoreAlarm(void) {
  setitimer(ITIMER_REAL, &savedTimer, nullptr);
  sigaction(SIGALRM, &savedAlarmAction, nullptr);
}

static void borrowAlarm(int seconds) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = sig_alrm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // the wait must be interrupted, not restarted
  sigaction(SIGALRM, &sa, &savedAlarmAction);
  struct itimerval t;
  std::memset(&t, 0, sizeof t);
  t.it_value.tv_sec = seconds;
  setitimer(ITIMER_REAL, &t, &savedTimer);
}

// Waits for semaphore 0 to reach zero. The wait is taken in short slices so
// that a status process that died (even before the wait began) is noticed
// at once; other signals are waited through. The alarm bounds the whole.
static int waitReply(void) {
  struct sembuf op = {0, 0, 0};
  for (;;) {
    struct timespec slice = {0, 100 * 1000000L};
    if (semtimedop(semId, &op, 1, &slice) == 0) return 0;
    if (errno != EINTR && errno != EAGAIN) return -1;
    pid_t pid = statPid;
    if (pid <= 0 || reaped(pid)) {
      statPid = -1;
      errno = EIO;
      return -1;
    }
  }
}

// The wait under the borrowed alarm. The caller has set the jump point, to
// which a time-out returns.
static int timedWait(int seconds) {
  borrowAlarm(seconds);
  canJump = 1;
  int rc = waitReply();
  canJump = 0;
  int e = errno;
  restoreAlarm();
  errno = e;
  return rc;
}

void sig_alrm(int) {
  if (canJump) {
    canJump = 0;
    siglongjmp(jumpPoint, 1);
  }
}

void zqvDeadChild(int) {
  int saved = errno;
  pid_t pid = statPid;
  if (pid > 0 && reaped(pid)) statPid = -1;
  pid = stuckPid;
  if (pid > 0 && reaped(pid)) stuckPid = -1;
  errno = saved;
}

int WaitForstatFS(int semaphoreSet, int seconds) {
  if (semaphoreSet != semId) return -1;
  // The jump also covers an alarm that comes before the wait has begun.
  if (sigsetjmp(jumpPoint, 1) != 0) {
    restoreAlarm();
    errno = ZQV_ESTATTIMEDOUT;
    return -1;
  }
  return timedWait(seconds);
}

int GetProgramPath(char* path, int size) {
  // A process started with privilege takes no program from its caller's
  // environment.
  const char* dir = secure_getenv("ZQV_DIR");
  if (!dir || !*dir) dir = "/usr/tavo/";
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
    if (dropPrivilege() == 0) execl(path, "zqvstat", idText, static_cast<char*>(nullptr));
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
  if (seg) {
    shmdt(seg);
    seg = nullptr;
  }
  if (shmId != -1) {
    shmctl(shmId, IPC_RMID, nullptr);
    shmId = -1;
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
  }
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

  checkStatusProcess();
  int seconds = psOptNfsTimeout();
  if (statPid == -1 && !giveUp && seconds >= 1 && !psOptDfsSupport()) {
    if (!reapStuck(seconds)) {
      errno = ZQV_ESTATTIMEDOUT;
      return -1;
    }
    startStatusProcess(seconds);
  }
  if (statPid == -1) return directCall(path, record, kind);

  std::size_t len = std::strlen(path);
  if (len >= sizeof seg->path) {
    errno = ENAMETOOLONG;
    return -1;
  }

  if (sigsetjmp(jumpPoint, 1) != 0) {
    restoreAlarm();
    if (Trace[TR_GENERAL] || Trace[TR_FILEOPS] || Trace[TR_FS])
      trPrintf(trSrcFile, __LINE__, "stat system call timed out.\n");
    pid_t pid = statPid;
    statPid = -1;
    if (pid > 0) stopProcess(pid, SIGKILL);
    zqvcleanUpShared();
    errno = ZQV_ESTATTIMEDOUT;
    return -1;
  }

  std::memcpy(seg->path, path, len + 1);
  seg->kind = kind;
  seg->argument = argument;
  union semun arg;
  arg.val = 1;
  semctl(semId, 0, SETVAL, arg);
  arg.val = 0;
  semctl(semId, 1, SETVAL, arg);

  if (timedWait(seconds) != 0) {
    int e = errno;
    if (statPid == -1) zqvcleanUpShared();
    errno = e;
    return -1;
  }
  std::memcpy(record, seg->record, recordSize(kind));
  int result = seg->result;
  errno = seg->err;
  return result;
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
