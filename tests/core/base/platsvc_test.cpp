#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <string>

#include "platsvc.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Runs body in a forked child and returns its exit code (or 100 + signal).
template <class F>
int inChild(F body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 100 + WTERMSIG(st);
}

TEST(SystemInfo, FilledOnceFromUname) {
  gosSystemInfo* a = zqGetSystemInfo();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->osKind, 1);
  EXPECT_EQ(a->platformFlag1, 0);
  EXPECT_EQ(a->platformFlag2, 0);
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(std::string(a->osLevel), ("qlz" + std::string(u.release)).substr(0, 9));
  EXPECT_EQ(a->programPath, nullptr);
  ASSERT_NE(a->extPriv, nullptr);
  const auto* priv = static_cast<const unsigned char*>(a->extPriv);
  for (int i = 0; i < PS_EXTPRIV_SIZE; ++i) EXPECT_EQ(priv[i], 0);
  EXPECT_EQ(zqGetSystemInfo(), a);
}

TEST(CmdExecute, WaitingReturnsTheWaitStatus) {
  struct Case {
    const char* command;
    int exitCode;  // -1: ended by signal
  } cases[] = {{"exit 3", 3}, {"true", 0}, {"exit 127", 127}, {"nonexistent-command-xyz 2>/dev/null", 127},
               {"kill -TERM $$", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    int st = psCmdExecute(c.command, 1);
    if (c.exitCode < 0) {
      ASSERT_TRUE(WIFSIGNALED(st));
      EXPECT_EQ(WTERMSIG(st), SIGTERM);
    } else {
      ASSERT_TRUE(WIFEXITED(st));
      EXPECT_EQ(WEXITSTATUS(st), c.exitCode);
    }
  }
}

TEST(CmdExecute, CommandGetsDefaultUserSignal) {
  signal(SIGUSR1, SIG_IGN);
  int st = psCmdExecute("kill -USR1 $$; exit 0", 1);
  ASSERT_TRUE(WIFSIGNALED(st));
  EXPECT_EQ(WTERMSIG(st), SIGUSR1);
}

// Children of this process that still have an entry (running or zombie).
int childEntries() {
  int n = 0;
  DIR* d = opendir("/proc");
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(f, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state;
    int ppid;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid()) ++n;
  }
  closedir(d);
  return n;
}

// Polls until done holds, up to about five seconds; whether it held.
template <class Done>
bool eventually(Done done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    usleep(5000);
  }
  return done();
}

TEST(CmdExecute, NotWaitingReturnsAtOnceAndLeavesNoZombie) {
  // The command ends only once the test writes to the FIFO it reads: the
  // call has returned while the command still ran.
  char dir[] = "/tmp/zqcmdXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string gate = std::string(dir) + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  EXPECT_EQ(psCmdExecute(("read line < " + gate + "; exit 4").c_str(), 0), 0);
  EXPECT_EQ(childEntries(), 1);
  int w = -1;
  EXPECT_TRUE(eventually([&] { return (w = open(gate.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
  if (w >= 0) {
    EXPECT_EQ(write(w, "go\n", 3), 3);
    close(w);
  }
  // The ended child is collected by the handler, not left as a zombie.
  EXPECT_TRUE(eventually([] { return childEntries() == 0; }));
  unlink(gate.c_str());
  rmdir(dir);
}

TEST(CmdExecute, HandlerLeavesOtherChildrenToTheirWaiters) {
  // A child of our own that another part of the program waits for.
  pid_t mine = fork();
  if (mine == 0) {
    usleep(300000);
    _exit(5);
  }
  ASSERT_GT(mine, 0);
  EXPECT_EQ(psCmdExecute("exit 0", 0), 0);
  // A waited command still gets its own status with the handler installed.
  int st = psCmdExecute("exit 7", 1);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 7);
  int mineSt = 0;
  pid_t r;
  do {
    r = waitpid(mine, &mineSt, 0);
  } while (r < 0 && errno == EINTR);
  ASSERT_EQ(r, mine);
  ASSERT_TRUE(WIFEXITED(mineSt));
  EXPECT_EQ(WEXITSTATUS(mineSt), 5);
}

TEST(CmdExecute, ShellThatCannotStartGives902) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
  int rc = inChild([] {
    if (unshare(CLONE_NEWNS) != 0) return 77;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    char path[] = "/tmp/noshXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 77;
    close(fd);
    chmod(path, 0644);  // not executable: exec fails with EACCES
    if (mount(path, "/bin/sh", nullptr, MS_BIND, nullptr) != 0) return 77;
    int waited = psCmdExecute("true", 1);
    int notWaited = psCmdExecute("true", 0);
    umount("/bin/sh");
    unlink(path);
    return (waited == PS_RC_NO_SHELL ? 0 : 1) | (notWaited == PS_RC_NO_SHELL ? 0 : 2);
  });
  if (rc == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(rc, 0);
}

// The times this thread has given up the processor to wait: a sleep adds
// at least one, a call that returns at once none.
long waitsOfThisThread() {
  struct rusage u {};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

TEST(Delay, ShortDelaysSleepAndOthersReturnAtOnce) {
  auto t0 = Clock::now();
  long before = waitsOfThisThread();
  psDelay(800);
  EXPECT_GT(waitsOfThisThread(), before);
  EXPECT_GE(msSince(t0), 0.8);
  for (int us : {0, -5, 1000000, 5000000}) {
    before = waitsOfThisThread();
    psDelay(us);
    EXPECT_EQ(waitsOfThisThread(), before) << us;
  }
}

volatile sig_atomic_t alarms;
void countAlarm(int) { alarms = alarms + 1; }

TEST(Delay, LeavesTheAlarmToItsOwner) {
  alarms = 0;
  struct sigaction sa {};
  sa.sa_handler = countAlarm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  struct itimerval t {};
  t.it_value.tv_usec = 50000;
  setitimer(ITIMER_REAL, &t, nullptr);
  auto t0 = Clock::now();
  psDelay(200000);
  EXPECT_GE(msSince(t0), 200.0);  // the alarm interrupts, the delay goes on
  EXPECT_EQ(alarms, 1);
  struct sigaction now {};
  sigaction(SIGALRM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, countAlarm);
}

TEST(SuspendCPU, SleepsWholeSeconds) {
  EXPECT_EQ(psSuspendCPU(0), 0u);
  auto t0 = Clock::now();
  EXPECT_EQ(psSuspendCPU(1), 0u);
  EXPECT_GE(msSince(t0), 990.0);
}

// Makes a pty the controlling terminal and standard input of a new session.
int takePty(int slave) {
  if (setsid() < 0) return -1;
  if (ioctl(slave, TIOCSCTTY, 0) != 0) return -1;
  return dup2(slave, STDIN_FILENO) < 0 ? -1 : 0;
}

TEST(Keyhit, ReadsAWaitingKeyAndRestoresTheTerminal) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(write(master, "x", 1), 1);
  int rc = inChild([&] {
    close(master);
    if (takePty(slave) != 0) return 10;
    struct termios before;
    tcgetattr(STDIN_FILENO, &before);
    usleep(50000);
    char key = 0;
    // The line is not complete, so only non-canonical reading sees the key.
    if (psKeyhit(&key) != 1 || key != 'x') return 1;
    char again = 0;
    if (psKeyhit(&again) != 0) return 2;
    struct termios after;
    tcgetattr(STDIN_FILENO, &after);
    if (after.c_lflag != before.c_lflag) return 3;
    return 0;
  });
  close(master);
  close(slave);
  EXPECT_EQ(rc, 0);
}

TEST(Keyhit, BackgroundProcessLeavesTheTerminalAlone) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(write(master, "y", 1), 1);
  int rc = inChild([&] {
    close(master);
    if (takePty(slave) != 0) return 10;
    // A process of a new group, which is not the terminal's foreground group.
    return inChild([] {
      if (setpgid(0, 0) != 0) return 11;
      signal(SIGTTOU, SIG_IGN);  // so that touching the terminal would not stop us but show
      struct termios before;
      tcgetattr(STDIN_FILENO, &before);
      char key = 0;
      if (psKeyhit(&key) != 0) return 1;
      struct termios after;
      tcgetattr(STDIN_FILENO, &after);
      return after.c_lflag == before.c_lflag ? 0 : 2;
    });
  });
  close(master);
  close(slave);
  EXPECT_EQ(rc, 0);
  // Without a terminal at all nothing is read either.
  rc = inChild([] {
    int fd = open("/dev/null", O_RDONLY);
    dup2(fd, STDIN_FILENO);
    char key;
    return psKeyhit(&key);
  });
  EXPECT_EQ(rc, 0);
}

volatile sig_atomic_t usr2Count;
void countUsr2(int) { usr2Count = usr2Count + 1; }

TEST(SignalHandler, StaysInstalledWithEmptyMaskAndNoFlags) {
  usr2Count = 0;
  ASSERT_EQ(pkInstallSignalHandler(SIGUSR2, countUsr2), 0);
  raise(SIGUSR2);
  raise(SIGUSR2);
  EXPECT_EQ(usr2Count, 2);
  struct sigaction now {};
  sigaction(SIGUSR2, nullptr, &now);
  EXPECT_EQ(now.sa_handler, countUsr2);
  EXPECT_EQ(now.sa_flags & (SA_RESTART | SA_RESETHAND | SA_NODEFER | SA_SIGINFO), 0);
  sigset_t empty;
  sigemptyset(&empty);
  for (int s = 1; s < 32; ++s) EXPECT_EQ(sigismember(&now.sa_mask, s), 0) << s;
}

TEST(DeleteSemaphores, RemovesTheSetUnlessNone) {
  pkSemRecord_t none{};
  none.semId = -1;
  EXPECT_EQ(pkDeleteSemaphores(&none), 0);
  pkSemRecord_t rec{};
  rec.semId = semget(IPC_PRIVATE, 2, IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_GE(rec.semId, 0);
  int id = rec.semId;
  EXPECT_EQ(pkDeleteSemaphores(&rec), 0);
  EXPECT_EQ(rec.semId, -1);
  struct semid_ds ds;
  errno = 0;
  EXPECT_EQ(semctl(id, 0, IPC_STAT, &ds), -1);
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
