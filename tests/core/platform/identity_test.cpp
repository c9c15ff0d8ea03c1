/*
 * Checks how a program learns who runs it and where its password file lies, then the id name
 * cache, the prompt check and the session pool. The first tests call the functions in this process
 * and fill the privilege record by hand, so many user and owner combinations can be tried without
 * installing anything. The tests at the end, built when ZQ_SETUID_HELPER is defined, install a
 * real set-user-id program, run it as an ordinary user and compare the lines it prints. Hooks,
 * ZQV_DIR and the record are shared by the whole process, so the fixture that touches them puts
 * them back.
 */
#include "identity.h"

#include "heap.h"
#include "pswdfile.h"
#include "pool.h"
#include "psseams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives an empty string when the file cannot be opened, which lets a caller poll for a file that
// does not exist yet.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Runs fn in a child process and returns its exit code.
template <class F>
int inChild(F fn) {
  // The child leaves through _exit, so it neither runs the parent's exit handlers nor carries on
  // with the remaining tests. A failed expectation inside fn would be lost with the child, so fn
  // has to report through its return value; 200 stands for a child that did not exit normally.
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 200;
}

TEST(WhoAmI, NamesTheRunningExecutable) {
  char* path = nullptr;
  EXPECT_EQ(0, psWhoAmI("", &path));
  EXPECT_EQ(nullptr, path);
  // argv[0] and PATH are not trusted: the name given does not matter.
  ASSERT_EQ(0, psWhoAmI("some-other-name", &path));
  char real[PATH_MAX];
  // readlink does not terminate the string, so one byte is held back for the zero added below.
  ssize_t n = readlink("/proc/self/exe", real, sizeof real - 1);
  ASSERT_GT(n, 0);
  real[n] = '\0';
  EXPECT_STREQ(real, path);
  zqvFree(path, __FILE__, __LINE__);
}

// Tests that install hooks, set ZQV_DIR or fill the privilege record undo it
// here, where a failed assertion cannot skip it.
class Restoring : public ::testing::Test {
 protected:
  void SetUp() override {
    psGetOptionHooks(&savedOptions);
    psGetSessionHooks(&savedSession);
  }
  void TearDown() override {
    psSetOptionHooks(&savedOptions);
    psSetSessionHooks(&savedSession);
    unsetenv("ZQV_DIR");
    psExtPDestructor();
  }
  psOptionHooks_t savedOptions{};
  psSessionHooks_t savedSession{};
};

class ExtP : public Restoring {};
class PswdFilePath : public Restoring {};

TEST_F(ExtP, SuperUserRunningItsOwnProgram) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  char* path = nullptr;
  ASSERT_EQ(0, psWhoAmI("x", &path));
  // The directory is copied before the constructor call, which shortens path in place. Keeping
  // everything up to and including the last slash turns "/a/b/prog" into "/a/b/".
  std::string dir(path);
  dir.erase(dir.rfind('/') + 1);
  ASSERT_EQ(0, psExtPConstructor(path));
  EXPECT_EQ(dir, path);  // cut after its last '/'
  EXPECT_EQ(dir, psGetProgramDir());
  psExtP_t* x = psGetExtP();
  EXPECT_EQ(0u, x->savedruid);
  EXPECT_EQ(0u, x->setFileUID);
  EXPECT_EQ(0u, x->needSwitchUID);
  EXPECT_EQ(1u, x->pswdAuthorized);
  EXPECT_EQ(1, psGetpswdA());
  // Nothing to switch: enable and disable do nothing.
  EXPECT_EQ(0, psExtPEnable());
  EXPECT_EQ(0, psExtPDisable());
  zqvFree(path, __FILE__, __LINE__);
}

// The password directory by who runs the program and how it is installed.
TEST_F(PswdFilePath, ChoosesTheDirectory) {
  struct Case {
    const char* what;
    uint32_t ruid, owner, setuid;
    const char* zqvDir;
    const char* passwordDir;
    const char* expect;
    int agent;
  };
  // In these cases the program's directory or ZQV_DIR counts when the program is set-user-id to an
  // owner other than root; otherwise the file is under /etc/tavo. The agent flag is 1 when the
  // real user is not root and the set-user-id flag is 0. A slash at the end of ZQV_DIR is not
  // doubled: "/var/zq/" gives "/var/zq/SRV". A password directory from the options replaces the
  // directory but leaves the agent flag at 1.
  const Case cases[] = {
      {"set-uid to A, run by B", 1001, 1000, 1, nullptr, "", "/opt/zq/bin/SRV", 0},
      {"same, with ZQV_DIR", 1001, 1000, 1, "/var/zq", "", "/var/zq/SRV", 0},
      {"not set-uid, run by B", 1001, 1000, 0, "/var/zq", "", "/etc/tavo/SRV", 1},
      {"set-uid to root, run by B", 1001, 0, 1, nullptr, "", "/etc/tavo/SRV", 0},
      {"root, own program", 0, 0, 0, "/var/zq", "", "/etc/tavo/SRV", 0},
      {"root, set-uid to A", 0, 1000, 1, "/var/zq/", "", "/var/zq/SRV", 0},
      {"PASSWORDDIR wins", 1001, 1000, 0, nullptr, "/pw", "/pw/SRV", 1},
  };
  // Static because the hook is a plain function pointer: its lambda cannot capture, so it reads
  // the current case's directory from here.
  static const char* pwDir;
  psOptionHooks_t hooks{};
  hooks.serverName = [] { return "SRV"; };
  hooks.passwordDir = [] { return pwDir; };
  psSetOptionHooks(&hooks);
  char prog[] = "/opt/zq/bin/zqvc";
  ASSERT_EQ(0, psExtPConstructor(prog));  // only for the program directory
  for (const Case& c : cases) {
    psExtP_t* x = psGetExtP();
    // Overwrites what the constructor found, so each case is independent of the user running the
    // tests.
    x->savedruid = c.ruid;
    x->savedFileuid = c.owner;
    x->setFileUID = c.setuid;
    if (c.zqvDir) setenv("ZQV_DIR", c.zqvDir, 1);
    else unsetenv("ZQV_DIR");
    pwDir = c.passwordDir;
    char out[256];
    int agent = -1;
    ASSERT_EQ(0, psPswdFilePath(out, sizeof out, &agent)) << c.what;
    EXPECT_STREQ(c.expect, out) << c.what;
    EXPECT_EQ(c.agent, agent) << c.what;
  }
  // The last case's "/pw" is still in force, and "/pw/SRV" needs eight bytes with its terminator,
  // so four are too few.
  char tiny[4];
  int agent;
  EXPECT_EQ(RC_PATH_TOO_LONG, psPswdFilePath(tiny, sizeof tiny, &agent));
}

// The password object gets the file's path, the host key and the flags.
TEST_F(PswdFilePath, SetUpHandsAllToThePasswordObject) {
  struct Got {
    std::string path, mail;
    unsigned char key[8];
    int agent, pool;
  };
  // Static so the hook's lambda can fill it without a capture. Its address also serves as the
  // returned object, which shows that psSetUpPswdFI hands back the hook's pointer unchanged.
  static Got got;
  psOptionHooks_t options{};
  options.serverName = [] { return "SRVA"; };
  options.mailProg = [] { return "/usr/bin/mail root"; };
  psSetOptionHooks(&options);
  psSessionHooks_t session{};
  session.newPswdFI = [](Sess_o*, int pool, const char* path, const char* mail, const unsigned char* key,
                         int agent, int, unsigned, unsigned) -> void* {
    // Both strings are built from the raw pointers, so neither may be null; the mailProg hook
    // above supplies the second.
    got = {path, mail, {}, agent, pool};
    std::memcpy(got.key, key, 8);
    return &got;
  };
  psSetSessionHooks(&session);
  char prog[] = "/opt/zq/bin/zqvc";
  ASSERT_EQ(0, psExtPConstructor(prog));
  // Makes the record say that root ran the program, whoever runs the tests.
  psGetExtP()->savedruid = 0;
  EXPECT_EQ(&got, psSetUpPswdFI(nullptr, 7));
  EXPECT_EQ("/etc/tavo/SRVA", got.path);
  EXPECT_EQ("/usr/bin/mail root", got.mail);
  EXPECT_EQ(7, got.pool);
  unsigned char key[8];
  // Deriving the key again must give the same eight bytes, or a password file written earlier
  // could not be decrypted.
  ASSERT_EQ(0, psSetUpDesKey(key, nullptr));
  EXPECT_EQ(0, std::memcmp(key, got.key, 8));
}

TEST(IdNames, FromThePasswordAndGroupFiles) {
  char buf[PS_ID_NAME_SIZE];
  // The last argument selects the kind of id: 0 looks up a user, 1 a group, and other values such
  // as 2 are refused.
  ASSERT_EQ(0, GetSingleIDName(0, buf, 0));
  EXPECT_STREQ("root", buf);
  ASSERT_EQ(0, GetSingleIDName(0, buf, 1));
  EXPECT_STREQ("root", buf);
  EXPECT_EQ(RC_BAD_ARG, GetSingleIDName(0, nullptr, 0));
  EXPECT_EQ(RC_BAD_ARG, GetSingleIDName(0, buf, 2));
  EXPECT_EQ(RC_NO_MEMORY, GetSingleIDName(4000123, buf, 0));  // an id without a name
  // Where GetSingleIDName fails for an id without a name, GetIDFromOS succeeds and gives the
  // number in decimal. Here the kind comes before the buffer.
  EXPECT_EQ(0, GetIDFromOS(4000123, 1, buf));
  EXPECT_STREQ("4000123", buf);
  ASSERT_EQ(0, psGetOwner(buf));
  EXPECT_STREQ(getpwuid(getuid())->pw_name, buf);
}

// Lists the cached user ids from the most recently used to the oldest, checking on the way that
// each back link matches its forward link.
std::vector<uint32_t> ring(const idObject* c) {
  std::vector<uint32_t> ids;
  // Repeats the layout of the cache's own entries, which are reached by a cast. A change of their
  // field order has to be made here too, or the walk reads the wrong members.
  struct E {
    E* next;
    E* prev;
    uint32_t id;
    char* name;
  };
  const E* head = reinterpret_cast<const E*>(c->users);
  if (!head) return ids;
  const E* e = head;
  // The list is circular and has no null at its end, so the walk stops on returning to the head.
  // Testing after the step lets a ring of one entry be counted once.
  do {
    ids.push_back(e->id);
    EXPECT_EQ(e, e->next->prev);
    e = e->next;
  } while (e != head);
  return ids;
}

TEST(IdCache, KeepsTheMostRecent128) {
  idObject* c = new_idObject();
  ASSERT_NE(nullptr, c);
  char buf[PS_ID_NAME_SIZE];
  EXPECT_EQ(RC_BAD_ARG, c->idObjGetName(c, 0, buf, 3));
  EXPECT_EQ(RC_BAD_ARG, c->idObjGetName(nullptr, 0, buf, 0));
  const uint32_t base = 4100000;  // ids without password-file entries
  // Fills the cache exactly. Each miss goes to the front, so base + 127 is now first and base
  // last.
  for (uint32_t i = 0; i < 128; i++) ASSERT_EQ(0, c->idObjGetName(c, base + i, buf, 0));
  EXPECT_EQ(128, c->userCount);
  EXPECT_STREQ(std::to_string(base + 127).c_str(), buf);
  // A hit moves to the front, so the next miss evicts the second oldest.
  ASSERT_EQ(0, c->idObjGetName(c, base, buf, 0));
  EXPECT_STREQ(std::to_string(base).c_str(), buf);
  EXPECT_EQ(base, ring(c).front());
  // Before this miss the order is base, base + 127, down to base + 1. The last one, base + 1, is
  // dropped, which leaves base + 2 at the back and the count at 128.
  ASSERT_EQ(0, c->idObjGetName(c, base + 500, buf, 0));
  std::vector<uint32_t> ids = ring(c);
  EXPECT_EQ(128u, ids.size());
  EXPECT_EQ(base + 500, ids.front());
  EXPECT_EQ(base, ids[1]);
  EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), base + 1));
  EXPECT_EQ(base + 2, ids.back());
  // Groups are their own list.
  ASSERT_EQ(0, c->idObjGetName(c, 0, buf, 1));
  EXPECT_STREQ("root", buf);
  EXPECT_EQ(1, c->groupCount);
  delete_idObject(c);
  delete_idObject(nullptr);
}

TEST(CanPrompt, OnlyInTheForegroundOfTheTerminal) {
  // No controlling terminal: no prompt.
  EXPECT_EQ(0, inChild([] {
              // A new session starts without a controlling terminal. setsid fails for a process
              // group leader, which a freshly forked child is not.
              setsid();
              return psCanPrompt() == RC_AUTH_FAILED ? 0 : 1;
            }));
  // O_NOCTTY keeps the test process itself from taking the terminal as its own.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo terminals";
  std::string slave = ptsname(master);
  EXPECT_EQ(0, inChild([&] {
              // The order matters: a process must lead a session without a terminal before
              // TIOCSCTTY can claim one. Distinct exit codes tell a failed setup (2) from a
              // refused foreground prompt (3) and an allowed background one (4).
              setsid();
              int fd = open(slave.c_str(), O_RDWR);
              if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) return 2;
              dup2(fd, STDIN_FILENO);
              if (psCanPrompt() != 0) return 3;
              // A process group of its own is in the background.
              return inChild([] {
                // The terminal's foreground group remains the parent's, so moving to a new group
                // is enough to put this child in the background.
                setpgid(0, 0);
                return psCanPrompt() == RC_AUTH_FAILED ? 0 : 4;
              });
            }));
  close(master);
}

// Blocks of the asked size plus 25 KB, the room the trusted agent's part of
// the session takes; a shared pool gets its segment.
TEST(SessionPool, MadeWithTheAgentsRoom) {
  for (int shared : {0, 1}) {
    SCOPED_TRACE(shared);
    int pool = psCreateSessionPool(4, shared);
    ASSERT_GT(pool, 0);
    mpPoolInfo info{};
    ASSERT_EQ(0, mpGetPoolInfo(pool, &info));
    // For the 4 KB asked for here this is 29 KB, or 29696 bytes.
    EXPECT_EQ((4 + 25) * 1024, info.incSize);
    EXPECT_NE(nullptr, mpAlloc(pool, 64));
    // A pool without a shared segment reports -1, so the two sides agree for both values of
    // shared.
    EXPECT_EQ(shared != 0, mpGetShmPoolID(pool) != -1);
    mpDestroy(pool);
  }
  EXPECT_EQ(RC_UNEXPECTED, psPtrsInitTCA(nullptr));  // no session layer behind the handle
}

// ---------------------------------------------------------------- a real set-user-id program

#ifdef ZQ_SETUID_HELPER

struct User {
  uid_t uid;
  gid_t gid;
};

// Creates the account, with a group of its own, if it does not exist, and looks it up again for
// the ids. The account stays after the tests, so a later run finds it.
bool ensureUser(const char* name, User* u) {
  if (!getpwnam(name)) {
    std::string cmd = std::string("useradd -M -U -s /usr/sbin/nologin ") + name + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
  }
  passwd* p = getpwnam(name);
  if (!p) return false;
  *u = {p->pw_uid, p->pw_gid};
  return true;
}

// Runs the helper as user u with the given mode and owner; its report.
std::map<std::string, std::string> runAs(const std::string& prog, const User& u,
                                         const std::vector<std::string>& args, const char* zqvDir = nullptr) {
  int out[2];
  EXPECT_EQ(0, pipe(out));
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    if (zqvDir) setenv("ZQV_DIR", zqvDir, 1);
    else unsetenv("ZQV_DIR");
    // Groups go first and the user id last: once the process has given up root it may no longer
    // change its groups. Setting all three ids leaves no saved root id for the helper to start
    // with.
    if (setgroups(0, nullptr) != 0 || setresgid(u.gid, u.gid, u.gid) != 0 || setresuid(u.uid, u.uid, u.uid) != 0)
      _exit(90);
    // The name passed is not the program's path, so the helper has to find its directory by other
    // means.
    std::vector<char*> argv{const_cast<char*>("zqhelper")};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    _exit(91);
  }
  // The parent must close its copy of the write end, or the read loop would never see end of file.
  // Reading everything before waitpid also keeps a helper with a full pipe from blocking for good.
  close(out[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, n);
  close(out[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st << "\n" << text;
  std::map<std::string, std::string> rep;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first space, so "start 1001 1000 1000" is stored under "start" with the three
    // ids as its value. A key that was never printed reads back as an empty string and fails its
    // comparison.
    size_t sp = line.find(' ');
    if (sp != std::string::npos) rep[line.substr(0, sp)] = line.substr(sp + 1);
  }
  return rep;
}

// Builds the same text as the helper prints after the step name, so whole lines can be compared.
std::string ids(uid_t r, uid_t e, uid_t s) {
  return std::to_string(r) + " " + std::to_string(e) + " " + std::to_string(s);
}

class SetUid : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to install a set-user-id program";
    if (!ensureUser("zqprivowner", &owner) || !ensureUser("zqprivuser", &user)) GTEST_SKIP() << "no useradd";
    char tmpl[] = "/tmp/zqsuidXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    top = tmpl;
    struct statvfs vfs;
    ASSERT_EQ(0, statvfs(top.c_str(), &vfs));
    // On such a mount the kernel ignores the set-user-id bit, and the helper would start with the
    // caller's ids.
    if (vfs.f_flag & ST_NOSUID) GTEST_SKIP() << "/tmp is mounted nosuid";
    // mkdtemp makes the directory with mode 0700, which would keep the test user from reaching the
    // program.
    chmod(top.c_str(), 0755);
    bin = top + "/bin";
    mkdir(bin.c_str(), 0755);
    ASSERT_EQ(0, chown(bin.c_str(), owner.uid, owner.gid));  // the owner's password file lives here
    prog = bin + "/zqhelper";
    ASSERT_EQ(0, std::system(("cp " ZQ_SETUID_HELPER " " + prog).c_str()));
    // Changing the owner clears the set-user-id bit on Linux, so the tests set the mode
    // afterwards.
    ASSERT_EQ(0, chown(prog.c_str(), owner.uid, owner.gid));
    outDir = top + "/out";
    mkdir(outDir.c_str(), 01777);
    // mkdir's mode is cut by the umask; chmod sets it in full, so both test users can create files
    // here.
    chmod(outDir.c_str(), 01777);
    mailer = top + "/mailer.sh";
    // The script records the ids it runs under, appends the mail text from standard input, and
    // renames the result into place at the end. A reader polling for the final name therefore
    // never sees half a file.
    std::ofstream(mailer) << "#!/bin/sh\ngrep -E '^(Uid|Gid|Groups):' /proc/self/status > \"$1.tmp\"\n"
                             "cat >> \"$1.tmp\"\nmv \"$1.tmp\" \"$1\"\n";
    chmod(mailer.c_str(), 0755);
  }
  void TearDown() override {
    // top is still empty if SetUp skipped before making the directory.
    if (!top.empty()) std::system(("rm -rf " + top).c_str());
  }
  User owner{}, user{};
  std::string top, bin, prog, outDir, mailer;
};

TEST_F(SetUid, PrivilegeIsDroppedAndTakenBackAroundTheFile) {
  ASSERT_EQ(0, chmod(prog.c_str(), 04755));
  std::string mailOut = outDir + "/mail";
  auto r = runAs(prog, user, {mailer + " " + mailOut});
  uid_t a = owner.uid, b = user.uid;
  // The kernel set the effective and saved ids to the owner's at exec; the real id is still the
  // caller's.
  EXPECT_EQ(ids(b, a, a), r["start"]);
  EXPECT_EQ("0 " + bin + "/", r["whoami"]);  // the program's directory
  // Dropped at start, with the saved set-user-id kept for later.
  EXPECT_EQ(ids(b, b, a), r["constructed"]);
  // The fields are the owner's id, the set-user-id flag, the need to switch, the password
  // authorisation and the nesting depth, which is back at zero before the first enable.
  EXPECT_EQ(std::to_string(a) + " 1 1 0 0", r["record"]);
  EXPECT_EQ(bin + "/", r["progdir"]);
  // Nested enables switch once; the matching outermost disable switches back.
  EXPECT_EQ("1", r["enable1"]);
  EXPECT_EQ(ids(b, a, a), r["enabled1"]);
  EXPECT_EQ("0", r["enable2"]);
  EXPECT_EQ(ids(b, a, a), r["enabled2"]);
  EXPECT_EQ("0", r["disable2"]);
  EXPECT_EQ(ids(b, a, a), r["disabled2"]);
  EXPECT_EQ("1", r["disable1"]);
  EXPECT_EQ(ids(b, b, a), r["disabled1"]);
  // The owner's directory, no agent; the file is the owner's and only
  // readable with the privilege.
  EXPECT_EQ("0 0 " + bin + "/SRVX", r["pswdpath"]);
  EXPECT_EQ("0", r["write"]);
  struct stat st;
  ASSERT_EQ(0, stat((bin + "/SRVX").c_str(), &st));
  EXPECT_EQ(a, st.st_uid);
  EXPECT_EQ(0600u, st.st_mode & 07777);
  // To the caller without the privilege, the owner's file of mode 0600 is reported as missing.
  EXPECT_EQ(std::to_string(RC_PSWD_FILE_MISSING), r["readplain"]);
  EXPECT_EQ("0 HELPERPW", r["readenabled"]);
  EXPECT_EQ(ids(b, b, a), r["end"]);
  // The mail program runs as the real user alone, and learns no password.
  EXPECT_EQ("0", r["mail"]);
  std::string mail;
  // The mail program may still be running when the helper has ended, so its output is awaited for
  // up to 500 times 10 ms, about five seconds.
  for (int i = 0; i < 500 && mail.empty(); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    mail = slurp(mailOut);
  }
  std::string u = std::to_string(b), g = std::to_string(user.gid);
  EXPECT_NE(std::string::npos, mail.find("Uid:\t" + u + "\t" + u + "\t" + u + "\t" + u)) << mail;
  EXPECT_NE(std::string::npos, mail.find("Gid:\t" + g + "\t" + g + "\t" + g + "\t" + g)) << mail;
  EXPECT_EQ(std::string::npos, mail.find("HELPERPW"));

  // ZQV_DIR moves the file of a set-user-id program.
  auto z = runAs(prog, user, {}, outDir.c_str());
  EXPECT_EQ("0 0 " + outDir + "/SRVX", z["pswdpath"]);
}

TEST_F(SetUid, WithoutTheBitTheAgentIsUsed) {
  ASSERT_EQ(0, chmod(prog.c_str(), 0755));
  auto r = runAs(prog, user, {});
  uid_t b = user.uid;
  EXPECT_EQ(ids(b, b, b), r["start"]);
  // The owner is recorded even without the bit, but both flags are 0, so there is nothing to
  // switch and enabling returns 0.
  EXPECT_EQ(std::to_string(owner.uid) + " 0 0 0 0", r["record"]);
  EXPECT_EQ("0", r["enable1"]);
  EXPECT_EQ(ids(b, b, b), r["enabled1"]);
  // The second number is the agent flag, now 1, and the path is the system directory instead of
  // the owner's.
  EXPECT_EQ("0 1 /etc/tavo/SRVX", r["pswdpath"]);
}

#endif

}  // namespace
