#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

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

class StatusCalls : public ::testing::Test {
 protected:
  void SetUp() override {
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
  }
  void use(const char* dir) { setenv("ZQV_DIR", dir, 1); }
  std::string file, link;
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

TEST_F(StatusCalls, TimeOutKillsTheProgramAndTheNextCallStartsAnother) {
  use(ZQVSTAT_HANG_DIR);
  timeoutSeconds = 1;
  // The alarm is only borrowed: its owner's action and timer come back.
  struct sigaction mine {};
  mine.sa_handler = [](int) {};
  sigemptyset(&mine.sa_mask);
  sigaction(SIGALRM, &mine, nullptr);

  struct stat st;
  auto t0 = Clock::now();
  errno = 0;
  EXPECT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64), -1);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_EQ(errno, ZQV_ESTATTIMEDOUT);
  EXPECT_EQ(TransErrno(errno, "stat"), 171);
  EXPECT_GE(s, 0.9);
  EXPECT_LT(s, 5.0);
  EXPECT_EQ(zqvNFSStatusPid(), -1);
  int shm, sem;
  zqvNFSSharedIds(&shm, &sem);
  EXPECT_EQ(shm, -1);
  EXPECT_EQ(sem, -1);
  // The program, which ignores SIGTERM, was killed and reaped: no child is left.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  struct sigaction now {};
  sigaction(SIGALRM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, mine.sa_handler);
  struct itimerval timer;
  getitimer(ITIMER_REAL, &timer);
  EXPECT_EQ(timer.it_value.tv_sec, 0);
  EXPECT_EQ(timer.it_value.tv_usec, 0);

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
  t0 = Clock::now();
  ASSERT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64), 0);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 0.5);  // given up for good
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
  use(ZQVSTAT_ANSWER_DIR);
  struct stat st;
  ASSERT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64), 0);
  pid_t first = zqvNFSStatusPid();
  int firstShm, firstSem;
  zqvNFSSharedIds(&firstShm, &firstSem);
  ASSERT_GT(first, 0);
  ASSERT_EQ(kill(first, SIGKILL), 0);
  for (int i = 0; i < 200 && zqvNFSStatusPid() != -1; ++i) usleep(10000);
  EXPECT_EQ(zqvNFSStatusPid(), -1);  // reaped by the child handler
  ASSERT_EQ(zqvNFSsyscalls(file.c_str(), 0, &st, NFS_STAT64), 0);
  pid_t second = zqvNFSStatusPid();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_FALSE(segmentExists(firstShm));
  EXPECT_FALSE(semaphoresExist(firstSem));
  EXPECT_EQ(st.st_size, 5);
}

TEST(StatusProgramPath, FromTheInstallationDirectory) {
  char path[64];
  setenv("ZQV_DIR", "/opt/zqv", 1);
  GetProgramPath(path, sizeof path);
  EXPECT_STREQ(path, "/opt/zqv/zqvstat");
  setenv("ZQV_DIR", "/opt/zqv/", 1);
  GetProgramPath(path, sizeof path);
  EXPECT_STREQ(path, "/opt/zqv/zqvstat");
  setenv("ZQV_DIR", "", 1);
  EXPECT_NE(GetProgramPath(path, sizeof path), 0);
  EXPECT_STREQ(path, "/usr/tavo/zqvstat");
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
