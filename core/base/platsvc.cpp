// Small platform services: system information, shell commands, delays,
// key reading, signal handlers, semaphore-set removal.
#include "platsvc.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "fdutil.h"
#include "switchprocess.h"

[[maybe_unused]] static const char trSrcFile[] = "platsvc.cpp";

// ---------------------------------------------------------------------------
// System information record

static gosSystemInfo sysInfo;
static bool sysInfoFilled;
// The zeroed privilege record the system information carries until start-up
// replaces it.
static unsigned char zeroExtPriv[PS_EXTPRIV_SIZE];

gosSystemInfo* zqGetSystemInfo(void) {
  if (!sysInfoFilled) {
    std::memset(&sysInfo, 0, sizeof sysInfo);
    sysInfo.osKind = 1;
    struct utsname u;
    const char* release = uname(&u) == 0 ? u.release : "";
    // "qlz" and the release, cut to the record's nine characters.
    std::string level = std::string("qlz") + release;
    level.resize(std::min<std::size_t>(level.size(), sizeof sysInfo.osLevel - 1));
    std::memcpy(sysInfo.osLevel, level.c_str(), level.size() + 1);
    sysInfo.extPriv = zeroExtPriv;
    sysInfoFilled = true;
  }
  return &sysInfo;
}

// ---------------------------------------------------------------------------
// Commands through the shell

// Children started without waiting. Only these are reaped by DeadSchedChild,
// so that a child some other part of the program waits for by its pid is
// never taken away from it.
enum { MAX_SCHED_CHILDREN = 128 };
static volatile pid_t schedChildren[MAX_SCHED_CHILDREN];
static struct sigaction prevChildAction;

static void reapSchedChildren(void) {
  for (int i = 0; i < MAX_SCHED_CHILDREN; ++i) {
    pid_t pid = schedChildren[i];
    if (pid <= 0) continue;
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) schedChildren[i] = 0;
  }
}

void DeadSchedChild(int signal) {
  const fdutil::ErrnoGuard keepErrno;
  reapSchedChildren();
  // Whoever had the signal before (the status-program watcher, say) still
  // hears about its own children.
  pkChainSignal(&prevChildAction, signal, DeadSchedChild);
}

static void installDeadSchedChild(void) {
  struct sigaction cur;
  if (sigaction(SIGCHLD, nullptr, &cur) == 0 && !(cur.sa_flags & SA_SIGINFO) &&
      cur.sa_handler == DeadSchedChild)
    return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = DeadSchedChild;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &sa, &prevChildAction);
}

static bool rememberSchedChild(pid_t pid) {
  for (int i = 0; i < MAX_SCHED_CHILDREN; ++i) {
    if (schedChildren[i] == 0) {
      schedChildren[i] = pid;
      return true;
    }
  }
  return false;
}

static bool schedTableFull(void) {
  for (int i = 0; i < MAX_SCHED_CHILDREN; ++i)
    if (schedChildren[i] == 0) return false;
  return true;
}

namespace {

int runShell(const char* command, int wait, char* const* environment) {
  if (!command) command = "";
  // SIGCHLD stays blocked from before the fork until the child is in the
  // table, so that an early end is not missed by the handler.
  sigset_t block, oldMask;
  sigemptyset(&block);
  sigaddset(&block, SIGCHLD);
  sigprocmask(SIG_BLOCK, &block, &oldMask);
  if (!wait) {
    installDeadSchedChild();
    reapSchedChildren();
    if (schedTableFull()) {
      sigprocmask(SIG_SETMASK, &oldMask, nullptr);
      errno = EAGAIN;
      std::perror("Schedule command fork error ");
      return PS_RC_NO_PROCESS;
    }
  }

  // The child reports a failed exec through this pipe, so that the parent
  // can tell it from a command that itself exits 127.
  int pfd[2];
  if (pipe2(pfd, O_CLOEXEC) != 0) {
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    std::perror("Schedule command fork error ");
    return PS_RC_NO_PROCESS;
  }
  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    close(pfd[0]);
    close(pfd[1]);
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    errno = e;
    std::perror("Schedule command fork error ");
    return PS_RC_NO_PROCESS;
  }
  if (pid == 0) {
    close(pfd[0]);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGUSR1, &dfl, nullptr);
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    if (environment) {
      // Nothing the program holds (a session's socket, a log) reaches the
      // command: every descriptor above the standard three closes on exec,
      // the report pipe among them.
      if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        long last = sysconf(_SC_OPEN_MAX);
        for (int fd = 3; fd < (last > 0 ? last : 1024); ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
      }
      execle("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr), environment);
    } else {
      execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    }
    int e = errno;
    std::perror(command);
    ssize_t w = write(pfd[1], &e, sizeof e);
    (void)w;
    _exit(127);
  }

  close(pfd[1]);
  if (!wait) rememberSchedChild(pid);
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);

  int execErr = 0;
  ssize_t n;
  do {
    n = read(pfd[0], &execErr, sizeof execErr);
  } while (n < 0 && errno == EINTR);
  close(pfd[0]);
  bool execFailed = n == static_cast<ssize_t>(sizeof execErr);

  if (!wait) return execFailed ? PS_RC_NO_SHELL : 0;

  int status = 0;
  for (;;) {
    int st;
    pid_t r = waitpid(pid, &st, 0);
    if (r == pid) {
      status = st;
      break;
    }
    if (r < 0 && errno == EINTR) continue;
    break;  // no child left to wait for: the status collected so far
  }
  return execFailed ? PS_RC_NO_SHELL : status;
}

}  // namespace

int psCmdExecute(const char* command, int wait) { return runShell(command, wait, nullptr); }

int psCmdExecuteClean(const char* command, int wait, char* const* environment) {
  static char* const kEmpty[] = {nullptr};
  return runShell(command, wait, environment ? environment : kEmpty);
}

// ---------------------------------------------------------------------------
// Sleeps and delays

unsigned psSuspendCPU(int seconds) {
  if (seconds <= 0) return 0;
  return sleep(static_cast<unsigned>(seconds));
}

void psDelay(int microseconds) {
  // Delays are short; one second or more was never honoured and stays so.
  if (microseconds <= 0 || microseconds >= 1000000) return;
  // nanosleep leaves SIGALRM and the interval timer to their other users,
  // and cannot miss its own wake-up.
  struct timespec req = {0, static_cast<long>(microseconds) * 1000L};
  struct timespec rem;
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

// ---------------------------------------------------------------------------
// Keys

int psKeyhit(char* key) {
  // Only the foreground process group may touch the terminal's settings.
  pid_t fg = tcgetpgrp(STDIN_FILENO);
  if (fg < 0 || fg != getpgrp()) return 0;
  struct termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return 0;
  struct termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return 0;
  char c;
  ssize_t n = read(STDIN_FILENO, &c, 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  if (n != 1) return 0;
  if (key) *key = c;
  return 1;
}

int psGetkey(void) {
  for (;;) {
    char c;
    if (psKeyhit(&c)) return static_cast<unsigned char>(c);
    // No terminal (any more): no key can come, and the wait would never end.
    if (tcgetpgrp(STDIN_FILENO) < 0) return -1;
    // A signal that ends the program ends it here as well.
    SwitchProcess(0);
    sleep(1);
  }
}

// ---------------------------------------------------------------------------
// Signals and semaphores

void pkChainSignal(const struct sigaction* previous, int signal, psSigHandler_t self) {
  if (previous->sa_flags & SA_SIGINFO) {
    if (previous->sa_sigaction) {
      siginfo_t info;
      std::memset(&info, 0, sizeof info);
      info.si_signo = signal;
      previous->sa_sigaction(signal, &info, nullptr);
    }
  } else if (previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN && previous->sa_handler != self) {
    previous->sa_handler(signal);
  }
}

int pkInstallSignalHandler(int signal, psSigHandler_t handler) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  return sigaction(signal, &sa, nullptr);
}

int pkDeleteSemaphores(pkSemRecord_t* record) {
  if (!record || record->semId == -1) return 0;
  int rc = semctl(record->semId, 0, IPC_RMID);
  record->semId = -1;
  return rc;
}

// ---------------------------------------------------------------------------
// Hooks that do nothing here

int psPrepareSystemDriveForBackup(void) { return 0; }
void psbmMutexInit(void) {}
void psbmMutexDestroy(void) {}
void fioMutexInit(void) {}
void fioMutexDestroy(void) {}
