#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "instdir.h"
#include "attrib.h"
#include "objectname.h"
#include "heap.h"
#include "nfsstat.h"
#include "platopts.h"
#include "transerrno.h"

namespace {

using Clock = std::chrono::steady_clock;

int timeoutSeconds = 10;
int nfsTimeout() { return timeoutSeconds; }

bool segmentExists(int id) {
  struct shmid_ds ds;
  return id >= 0 && shmctl(id, IPC_STAT, &ds) == 0;
}
bool semaphoresExist(int id) {
  struct semid_ds ds;
  return id >= 0 && semctl(id, 0, IPC_STAT, &ds) == 0;
}
// ipcs lists the id in its own column; a removed id is gone from the list.
bool ipcsLists(const char* kind, int id) {
  std::string cmd = std::string("ipcs ") + kind + " | awk '{print $2}' | grep -qx " + std::to_string(id);
  return std::system(cmd.c_str()) == 0;
}
bool alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

// The creator of segment id as /proc/sysvipc/shm lists it; 0 when not listed.
pid_t segmentCreator(int id) {
  FILE* f = std::fopen("/proc/sysvipc/shm", "r");
  if (!f) return 0;
  char line[512];
  pid_t creator = 0;
  while (std::fgets(line, sizeof line, f)) {
    int key, shmid, cpid;
    unsigned perms;
    unsigned long size;
    if (std::sscanf(line, "%d %d %o %lu %d", &key, &shmid, &perms, &size, &cpid) == 5 && shmid == id) creator = cpid;
  }
  std::fclose(f);
  return creator;
}

// State letter and parent of a process from /proc/<pid>/stat; false when gone.
bool procStat(pid_t pid, char* state, pid_t* parent, std::string* name = nullptr) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return false;
  char line[1024];
  bool ok = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  const char* open = ok ? std::strchr(line, '(') : nullptr;
  const char* close = ok ? std::strrchr(line, ')') : nullptr;
  if (!open || !close || std::sscanf(close + 1, " %c %d", state, parent) != 2) return false;
  if (name) name->assign(open + 1, close);
  return true;
}

// Status processes whose parent is one of the two given processes.
int statusProcessesOf(pid_t a, pid_t b) {
  int n = 0;
  DIR* d = opendir("/proc");
  while (struct dirent* e = d ? readdir(d) : nullptr) {
    char state;
    pid_t parent;
    std::string name;
    pid_t pid = std::atoi(e->d_name);
    if (pid > 0 && procStat(pid, &state, &parent, &name) && name == "zqvstat" && (parent == a || parent == b)) ++n;
  }
  if (d) closedir(d);
  return n;
}

template <class Done>
bool within(double seconds, Done done) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > end) return false;
    usleep(5000);
  }
  return true;
}

class StatusCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    sigaction(SIGCHLD, nullptr, &childAction);
    ASSERT_EQ(zqCoreInit(), 0);
    psOptionReaders readers{};
    readers.nfsTimeout = nfsTimeout;
    psSetOptionReaders(&readers);
    timeoutSeconds = 10;
    file = "/tmp/nfsstat_" + std::to_string(getpid());
    int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "12345", 5), 5);
    close(fd);
    link = file + ".lnk";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  }
  void TearDown() override {
    int shm, sem;
    zqvNFSSharedIds(&shm, &sem);
    pid_t pid = zqvNFSStatusPid();
    psCleanUpatExit();
    // Nothing of the status program outlives the process's exit hook.
    EXPECT_FALSE(alive(pid));
    EXPECT_FALSE(segmentExists(shm));
    EXPECT_FALSE(semaphoresExist(sem));
    unlink(link.c_str());
    unlink(file.c_str());
    psSetOptionReaders(nullptr);
    unsetenv("ZQV_DIR");
    zqCoreCleanUp();
    sigaction(SIGCHLD, &childAction, nullptr);
  }
  void use(const char* dir) { setenv("ZQV_DIR", dir, 1); }
  std::string file, link;
  struct sigaction childAction {};
};

TEST_F(StatusCalls, AnsweringProgramServesEveryKind) {
  use(ZQVSTAT_ANSWER_DIR);
  struct stat viaProgram {}, direct {};
  ASSERT_EQ(zqvNFSsyscalls(file.c_str(), 0, &viaProgram, NFS_STAT64), 0);
  pid_t pid = zqvNFSStatusPid();
  ASSERT_GT(pid, 0);
  int shm, sem;
  zqvNFSSharedIds(&shm, &sem);
  EXPECT_TRUE(segmentExists(shm));
  EXPECT_TRUE(ipcsLists("-m", shm));
  EXPECT_TRUE(ipcsLists("-s", sem));
  struct shmid_ds ds;
  ASSERT_EQ(shmctl(shm, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.shm_segsz, 1236u);
  EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);
  // Both sides attached, and already marked to go with the last of them.
  EXPECT_EQ(ds.shm_nattch, 2u);
  EXPECT_TRUE(ds.shm_perm.mode & SHM_DEST);

  ASSERT_EQ(stat(file.c_str(), &direct), 0);
  EXPECT_EQ(viaProgram.st_ino, direct.st_ino);
  EXPECT_EQ(viaProgram.st_size, 5);
  EXPECT_EQ(viaProgram.st_mtime, direct.st_mtime);

  struct stat l {};
  ASSERT_EQ(zqvNFSsyscalls(link.c_str(), 0, &l, NFS_LSTAT64), 0);
  EXPECT_TRUE(S_ISLNK(l.st_mode));
  ASSERT_EQ(zqvNFSsyscalls(link.c_str(), 0, &l, NFS_STAT64), 0);
  EXPECT_TRUE(S_ISREG(l.st_mode));

  struct statvfs vfs {}, vfsDirect {};
  ASSERT_EQ(zqvNFSsyscalls("/tmp", 0, &vfs, NFS_STATVFS64), 0);
  ASSERT_EQ(statvfs("/tmp", &vfsDirect), 0);
  EXPECT_EQ(vfs.f_blocks, vfsDirect.f_blocks);
  EXPECT_EQ(vfs.f_fsid, vfsDirect.f_fsid);
  ASSERT_EQ(zqvNFSsyscalls("/tmp", 0, &vfs, NFS_STATVFS), 0);

  // The program's errno comes back with the failed call.
  errno = 0;
  EXPECT_EQ(zqvNFSsyscalls("/no/such/file", 0, &l, NFS_STAT64), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(zqvNFSStatusPid(), pid);  // one program serves them all

  // Attributes read through the program equal those read directly.
  fileSpec_t* spec = fmNewFileSpec(file.c_str(), "", "");
  Attrib a, b;
  ASSERT_EQ(fioGetAttrib(spec, &a, 1), 0);
  EXPECT_EQ(a.size, pkMake64(5));
  EXPECT_EQ(a.dep.inode, direct.st_ino);
  timeoutSeconds = 0;
  ASSERT_EQ(fioGetAttrib(spec, &b, 1), 0);
  EXPECT_EQ(fioCmpAttribs(&a, &b), ATTRIBS_EQUAL);
  fmDeleteFileSpec(spec);

  psCleanUpatExit();
  EXPECT_FALSE(ipcsLists("-m", shm));
  EXPECT_FALSE(ipcsLists("-s", sem));
}

TEST_F(StatusCalls, EntryOfAnOpenDirectoryGoesByPathOnlyToAProgram) {
  // Each call is given a good name on one side only: the side it uses must be
  // the good one.
  std::string dir = file.substr(0, file.rfind('/'));
  std::string base = file.substr(file.rfind('/') + 1);
  std::string linkBase = link.substr(link.rfind('/') + 1);
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirFd, 0);
  struct stat st {};
  timeoutSeconds = 0;  // no program: relative to the directory
  ASSERT_EQ(zqvNFSstatAt(dirFd, base.c_str(), "/no/such/path", &st, NFS_STAT64), 0);
  EXPECT_EQ(st.st_size, 5);
  ASSERT_EQ(zqvNFSstatAt(dirFd, linkBase.c_str(), "/no/such/path", &st, NFS_LSTAT64), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(zqvNFSstatAt(dirFd, linkBase.c_str(), "/no/such/path", &st, NFS_STAT64), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(zqvNFSStatusPid(), -1);

  use(ZQVSTAT_ANSWER_DIR);
  timeoutSeconds = 5;  // a program: by the full name through it
  st = {};
  ASSERT_EQ(zqvNFSstatAt(-1, "no-such-entry", file.c_str(), &st, NFS_STAT64), 0);
  EXPECT_EQ(st.st_size, 5);
  ASSERT_EQ(zqvNFSstatAt(-1, "no-such-entry", link.c_str(), &st, NFS_LSTAT64), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_GT(zqvNFSStatusPid(), 0);
  close(dirFd);
}

TEST_F(StatusCalls, BadArguments) {
  use(ZQVSTAT_ANSWER_DIR);
  struct stat st;
  EXPECT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, 4), -1);
  EXPECT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, -1), -1);
  std::string longPath(1024, 'a');
  longPath[0] = '/';
  ASSERT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64), 0);
  errno = 0;
  EXPECT_EQ(zqvNFSsyscalls(longPath.c_str(), 0, &st, NFS_STAT64), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);  // never cut to a different name
}

volatile sig_atomic_t alarms;

TEST_F(StatusCalls, TimeOutKillsTheProgramAndTheNextCallStartsAnother) {
  use(ZQVSTAT_HANG_DIR);
  timeoutSeconds = 1;
  // SIGALRM and the interval timer stay the caller's: its alarm goes off in
  // the middle of the wait, which goes on to the time-out.
  struct AlarmOfTheCaller {
    struct sigaction before {};
    AlarmOfTheCaller() {
      struct sigaction mine {};
      mine.sa_handler = [](int) { alarms = alarms + 1; };
      sigemptyset(&mine.sa_mask);
      sigaction(SIGALRM, &mine, &before);
      struct itimerval t {};
      t.it_value.tv_usec = 300000;
      alarms = 0;
      setitimer(ITIMER_REAL, &t, nullptr);
    }
    ~AlarmOfTheCaller() {
      struct itimerval off {};
      setitimer(ITIMER_REAL, &off, nullptr);
      sigaction(SIGALRM, &before, nullptr);
    }
  } guard;

  struct stat st;
  auto t0 = Clock::now();
  errno = 0;
  EXPECT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64), -1);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_EQ(errno, ZQV_ESTATTIMEDOUT);
  EXPECT_EQ(TransErrno(errno, "stat"), RC_FIO_STAT_TIMEOUT);
  EXPECT_GE(s, 0.9);
  EXPECT_EQ(zqvNFSStatusPid(), -1);
  int shm, sem;
  zqvNFSSharedIds(&shm, &sem);
  EXPECT_EQ(shm, -1);
  EXPECT_EQ(sem, -1);
  // The program, which ignores SIGTERM, was killed and reaped: no child is left.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  EXPECT_EQ(alarms, 1);

  // Not given up: the next call starts a fresh program.
  use(ZQVSTAT_ANSWER_DIR);
  ASSERT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64), 0);
  EXPECT_GT(zqvNFSStatusPid(), 0);
  EXPECT_EQ(st.st_size, 5);
}

TEST_F(StatusCalls, ProgramThatExitsOrIsMissingFallsBackToDirectCalls) {
  struct Case {
    std::string dir;
  } cases[] = {{ZQVSTAT_EXIT_DIR}, {"/nonexistent-zqv-dir"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    pid_t pid = fork();
    if (pid == 0) {
      // A fresh process for each: giving up lasts for the rest of a process.
      setenv("ZQV_DIR", c.dir.c_str(), 1);
      struct stat st;
      int ok = zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64) == 0 && st.st_size == 5;
      ok = ok && zqvNFSStatusPid() == -1;
      int shm, sem;
      zqvNFSSharedIds(&shm, &sem);
      ok = ok && shm == -1 && sem == -1;
      // Later calls do not try again, even with a program that would answer.
      setenv("ZQV_DIR", ZQVSTAT_ANSWER_DIR, 1);
      ok = ok && zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64) == 0 && zqvNFSStatusPid() == -1;
      errno = 0;
      ok = ok && waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
      _exit(ok ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
}

TEST_F(StatusCalls, ProgramThatNeverGetsReadyIsGivenUpAfterTheTimeOut) {
  use(ZQVSTAT_MUTE_DIR);
  timeoutSeconds = 1;
  // The program notes each start of its own in this file.
  const std::string starts = file + ".starts";
  setenv("ZQVSTAT_STARTS", starts.c_str(), 1);
  struct Unset {
    std::string path;
    ~Unset() {
      unsetenv("ZQVSTAT_STARTS");
      unlink(path.c_str());
    }
  } unset{starts};
  auto started = [&] {
    std::ifstream in(starts);
    return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
  };
  struct stat st;
  auto t0 = Clock::now();
  ASSERT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64), 0);  // made directly
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - t0).count(), 0.9);
  EXPECT_EQ(st.st_size, 5);
  EXPECT_EQ(zqvNFSStatusPid(), -1);
  int shm, sem;
  zqvNFSSharedIds(&shm, &sem);
  EXPECT_EQ(shm, -1);
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // killed and reaped
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(started(), 1);
  ASSERT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64), 0);
  EXPECT_EQ(started(), 1) << "given up for good: no program started again";
}

TEST_F(StatusCalls, ProgramThatCannotBeExecutedFallsBack) {
  char dir[] = "/tmp/zqvstatXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string prog = std::string(dir) + "/zqvstat";
  int fd = open(prog.c_str(), O_CREAT | O_WRONLY, 0644);  // present but not executable
  ASSERT_GE(fd, 0);
  close(fd);
  use(dir);
  struct stat st;
  EXPECT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64), 0);
  EXPECT_EQ(st.st_size, 5);
  EXPECT_EQ(zqvNFSStatusPid(), -1);
  unlink(prog.c_str());
  rmdir(dir);
}

TEST_F(StatusCalls, NoProgramWhileTheTimeOutIsZero) {
  use(ZQVSTAT_ANSWER_DIR);
  timeoutSeconds = 0;
  struct stat st;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64), 0);
    EXPECT_EQ(zqvNFSStatusPid(), -1);
  }
  // Not given up either: once the option allows it, a program is started.
  timeoutSeconds = 5;
  ASSERT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64), 0);
  EXPECT_GT(zqvNFSStatusPid(), 0);
}

TEST_F(StatusCalls, ProgramKilledFromOutsideIsReapedAndReplaced) {
  // With the child handler of this layer the end is seen as it happens;
  // under another program's handler it is found in the next call's wait,
  // which then goes to a fresh status process.
  static void (*const noop)(int) = [](int) {};
  for (bool ownHandler : {true, false}) {
    SCOPED_TRACE(ownHandler ? "own child handler" : "another child handler");
    struct sigaction sa {};
    sa.sa_handler = ownHandler ? SIG_DFL : noop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGCHLD, &sa, nullptr);
    use(ZQVSTAT_ANSWER_DIR);
    struct stat st;
    ASSERT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64), 0);
    pid_t first = zqvNFSStatusPid();
    int firstShm, firstSem;
    zqvNFSSharedIds(&firstShm, &firstSem);
    ASSERT_GT(first, 0);
    ASSERT_EQ(kill(first, SIGKILL), 0);
    if (ownHandler) {
      EXPECT_TRUE(within(2, [] { return zqvNFSStatusPid() == -1; }));  // reaped by the child handler
    } else {
      char state;
      pid_t parent;
      EXPECT_TRUE(within(2, [&] { return procStat(first, &state, &parent) && state == 'Z'; }));
      EXPECT_EQ(zqvNFSStatusPid(), first);  // not seen yet
    }
    st.st_size = 0;
    ASSERT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64), 0);
    pid_t second = zqvNFSStatusPid();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_FALSE(segmentExists(firstShm));
    EXPECT_FALSE(semaphoresExist(firstSem));
    EXPECT_EQ(st.st_size, 5);
    psCleanUpatExit();
  }
}

// A client killed by SIGKILL runs no exit hook. Its status process must end
// with it and its segment go with the last detach; the semaphore set has no
// such release and is removed here. Killed between calls, or in a call that
// a stopped status process keeps waiting.
class KilledClient : public StatusCalls, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    StatusCalls::SetUp();
    // The killed client's orphans come to this process, which sees how they
    // ended and reaps them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(go), 0);
  }
  void TearDown() override {
    // Whatever failed above, nothing of the client stays on the machine. The
    // ids are only touched while they are provably the client's.
    if (client > 0) {
      kill(client, SIGKILL);
      waitpid(client, nullptr, 0);
    }
    if (status > 0 && waitpid(status, nullptr, WNOHANG) == 0) {  // still a child of ours
      kill(status, SIGKILL);
      waitpid(status, nullptr, 0);
    }
    if (shm >= 0 && segmentCreator(shm) == clientPid) shmctl(shm, IPC_RMID, nullptr);
    if (sem >= 0 && semaphoresOf(sem)) semctl(sem, 0, IPC_RMID);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    for (int fd : {report[0], report[1], go[0], go[1]})
      if (fd >= 0) close(fd);
    StatusCalls::TearDown();
  }
  // The set is the client's while the last operation on one of its
  // semaphores was the client's or its status process's.
  bool semaphoresOf(int id) const {
    struct semid_ds ds;
    if (semctl(id, 0, IPC_STAT, &ds) != 0 || ds.sem_nsems != 2) return false;
    for (int n : {0, 1}) {
      int last = semctl(id, n, GETPID);
      if (last > 0 && (last == clientPid || last == statusPid)) return true;
    }
    return false;
  }
  // The client: starts the status program with one call, reports the ids,
  // then on the word makes a second call (or waits to be killed).
  void startClient() {
    client = fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
      use(ZQVSTAT_ANSWER_DIR);
      struct stat st;
      int ids[3] = {-1, -1, -1};
      if (zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64) == 0) {
        ids[0] = zqvNFSStatusPid();
        zqvNFSSharedIds(&ids[1], &ids[2]);
      }
      if (write(report[1], ids, sizeof ids) != sizeof ids) _exit(1);
      char word;
      if (read(go[0], &word, 1) == 1) zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64);
      for (;;) pause();
    }
    clientPid = client;
    struct pollfd p = {report[0], POLLIN, 0};
    int ids[3];
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    ASSERT_EQ(read(report[0], ids, sizeof ids), static_cast<ssize_t>(sizeof ids));
    status = statusPid = ids[0];
    shm = ids[1];
    sem = ids[2];
    ASSERT_GT(status, 0);
    ASSERT_GE(shm, 0);
    ASSERT_GE(sem, 0);
  }
  int report[2] = {-1, -1}, go[2] = {-1, -1};
  pid_t client = -1, status = -1;        // -1 once reaped
  pid_t clientPid = -1, statusPid = -1;  // kept for the checks
  int shm = -1, sem = -1;
};

TEST_P(KilledClient, LeavesNoStatusProcessAndNoSegment) {
  startClient();
  if (HasFatalFailure()) return;
  if (GetParam()) {
    ASSERT_EQ(kill(status, SIGSTOP), 0);
    char state;
    pid_t parent;
    ASSERT_TRUE(within(5, [&] { return procStat(status, &state, &parent) && state == 'T'; }));
    ASSERT_EQ(write(go[1], "g", 1), 1);
    // The request is pending: the client is in its wait.
    ASSERT_TRUE(within(5, [&] { return semctl(sem, 0, GETVAL) == 1 && semctl(sem, 1, GETVAL) == 0; }));
  }
  ASSERT_EQ(kill(client, SIGKILL), 0);
  ASSERT_EQ(waitpid(client, nullptr, 0), client);
  client = -1;

  int how = 0;
  ASSERT_TRUE(within(5, [&] { return waitpid(status, &how, WNOHANG) == status; }));
  status = -1;
  EXPECT_TRUE(WIFSIGNALED(how) && WTERMSIG(how) == SIGKILL);  // the death signal, not a clean exit
  EXPECT_EQ(statusProcessesOf(getpid(), clientPid), 0);
  EXPECT_TRUE(within(5, [&] { return segmentCreator(shm) != clientPid; }));
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledClient, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "InACall" : "BetweenCalls";
                         });

TEST(StatusProgramPath, FromTheInstallationDirectory) {
  char path[1100];
  setenv("ZQV_DIR", "/opt/zqv", 1);
  GetProgramPath(path, sizeof path);
  EXPECT_STREQ(path, "/opt/zqv/zqvstat");
  setenv("ZQV_DIR", "/opt/zqv/", 1);
  GetProgramPath(path, sizeof path);
  EXPECT_STREQ(path, "/opt/zqv/zqvstat");
  setenv("ZQV_DIR", "", 1);
  EXPECT_NE(GetProgramPath(path, sizeof path), 0);
  EXPECT_EQ(std::string(path), std::string(psGetInstallDir()) + "/zqvstat");
  setenv("ZQV_DIR", ZQVSTAT_ANSWER_DIR, 1);
  char full[1100];
  EXPECT_EQ(GetProgramPath(full, sizeof full), 0);
  setenv("ZQV_DIR", std::string(200, 'x').c_str(), 1);
  EXPECT_NE(GetProgramPath(path, sizeof path), 0);
  unsetenv("ZQV_DIR");
}

TEST(StatusProgramPrivilege, NotFromTheEnvironmentAndNotWithPrivilege) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a set-user-id probe";
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/zqvprivXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  fs::path dir = tmpl;
  chmod(tmpl, 0755);
  fs::copy_file(ZQV_PRIVPROBE, dir / "probe");
  fs::copy_file(fs::path(ZQVSTAT_ANSWER_DIR) / "zqvstat", dir / "zqvstat");
  ASSERT_EQ(chown((dir / "probe").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod((dir / "probe").c_str(), 04755), 0);
  chmod((dir / "zqvstat").c_str(), 0755);
  ASSERT_EQ(mkdir((dir / "secret").c_str(), 0700), 0);
  int fd = open((dir / "secret" / "file").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string cmd = "ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=65534 --regid=65534 --clear-groups " +
                    (dir / "probe").string() + " " + (dir / "zqvstat").string() + " " +
                    (dir / "secret" / "file").string();
  int st = std::system(cmd.c_str());
  fs::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(st));
  if (WEXITSTATUS(st) == 77) GTEST_SKIP() << "set-user-id bit without effect here";
  EXPECT_EQ(WEXITSTATUS(st), 0);
}

}  // namespace
