// USERS and GROUPS checked for a real unprivileged user in its own group.
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "optfilefixture.h"
#include "optrc.h"
#include "optspecial.h"

static const char trSrcFile[] = "optusers_test.cpp";

namespace {

// Names of this process, so that test processes running side by side do
// not share them.
std::string suffix() { return std::to_string(getpid()); }
// Stay empty unless the suite runs as root; the teardown relies on that to know whether there is
// anything to remove.
std::string gUser, gGroup, gOther;

// The account tools lock the user database: another process may hold it.
bool run(const std::string& command) {
  // Fifty tries with 100 ms between them wait about five seconds for the lock. A command that can
  // never succeed uses up all of them before false is returned.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (std::system(command.c_str()) == 0) return true;
    usleep(100000);
  }
  return false;
}

// Creates one user and two groups for the whole suite. The user's primary group is gGroup; gOther
// is not given to it, so a test can add that group as a supplementary one.
class UserCheck : public OptFileTest {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;
    gUser = "zqu" + suffix();
    gGroup = "zqg" + suffix();
    gOther = "zqo" + suffix();
    // The group must exist before useradd names it, and the chain stops at the first failure,
    // leaving ready false so that the tests are skipped.
    ready = run("groupadd " + gGroup + " 2>/dev/null") &&
            run("groupadd " + gOther + " 2>/dev/null") &&
            run("useradd -M -N -g " + gGroup + " " + gUser + " 2>/dev/null");
  }
  static void TearDownTestSuite() {
    if (geteuid() != 0 || gUser.empty()) return;
    // The user goes first, since groupdel refuses a group that is still some user's primary one.
    // The closing true keeps an account that was never created from causing fifty retries.
    run("userdel " + gUser + " 2>/dev/null; true");
    run("groupdel " + gGroup + " 2>/dev/null; true");
    run("groupdel " + gOther + " 2>/dev/null; true");
  }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "needs root to create a user and groups";
    OptFileTest::SetUp();
  }

  // optCheckUser as the test user, with the given supplementary groups.
  int checkAs(const std::vector<gid_t>& extra, gid_t realGroup = 0) {
    passwd* pw = getpwnam(gUser.c_str());
    if (!pw) return -1;
    // Giving up root cannot be undone, so a child does it and checks its own copy of obj.
    pid_t pid = fork();
    if (pid == 0) {
      gid_t g = realGroup ? realGroup : pw->pw_gid;
      // The groups are set while the child is still root; after setuid it could no longer change
      // them.
      if (setgroups(extra.size(), extra.data()) != 0 || setgid(g) != 0 ||
          setuid(pw->pw_uid) != 0)
        _exit(1);
      // The exit status carries the answer: 3 authorised, 4 refused, 5 anything else, with 1 for a
      // failed switch of identity. _exit leaves the exit handlers and buffers inherited from the
      // parent alone.
      _exit(optCheckUser(obj) == OPT_RC_USER_AUTHORISED ? 3 : optCheckUser(obj) == OPT_RC_USER_REFUSED ? 4 : 5);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, which matches neither expected answer.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int sysWith(const std::string& lines) {
    return sysText("SERVERNAME s\nTCPSERVERADDRESS h\n" + lines);
  }

  static bool ready;
};
bool UserCheck::ready = false;

gid_t gidOf(const char* name) {
  group* g = getgrnam(name);
  return g ? g->gr_gid : 0;
}

TEST_F(UserCheck, WithoutListsEveryoneAndTheSuperUserAlways) {
  ASSERT_EQ(sysWith(""), 0);
  EXPECT_EQ(checkAs({}), 3);
  ASSERT_EQ(sysWith("USERS someone\n"), 0);
  EXPECT_EQ(optCheckUser(obj), OPT_RC_USER_AUTHORISED);   // the tests run as root
}

TEST_F(UserCheck, UsersListAccumulatesAndMatchesWholeNames) {
  ASSERT_EQ(sysWith("USERS alice\n"), 0);
  EXPECT_EQ(checkAs({}), 4);
  ASSERT_EQ(sysWith(std::string("USERS\t") + gUser + "\t bob\n"), 0);
  EXPECT_EQ(checkAs({}), 3);
  EXPECT_EQ(std::string(b->users), " alice  " + gUser + "  bob ");

  // Near misses: one character short, one too long, and joined to bob by a comma, which does not
  // separate names.
  for (std::string line : {"USERS " + gUser.substr(0, gUser.size() - 1) + "\n",
                           "USERS " + gUser + "x\n",
                           "USERS " + gUser + ",bob\n"}) {
    SCOPED_TRACE(line);
    // The list accumulates, so without emptying it the user's name from the earlier line would
    // still authorise.
    ZQV_FREE(b->users);
    b->users = nullptr;
    ASSERT_EQ(sysWith(line), 0);
    EXPECT_EQ(checkAs({}), 4);
  }
}

TEST_F(UserCheck, GroupsMatchTheRealOrASupplementaryGroup) {
  ASSERT_EQ(sysWith("GROUPS " + gOther + "\n"), 0);
  EXPECT_EQ(checkAs({}), 4);
  EXPECT_EQ(checkAs({gidOf(gOther.c_str())}), 3);
  ZQV_FREE(b->groups);
  b->groups = nullptr;
  // Either list is enough: USERS names somebody else, but the user's real group is in GROUPS.
  ASSERT_EQ(sysWith("USERS nobody-here\nGROUPS " + gGroup + "\n"), 0);
  EXPECT_EQ(checkAs({}), 3);
  // More supplementary groups than the check reads: refused although the
  // real group is listed.
  std::vector<gid_t> many;
  // The numbers need no entry in the group database. Seventeen are refused; cut to sixteen, the
  // real group counts again.
  for (gid_t g = 60000; many.size() < 17; ++g) many.push_back(g);
  EXPECT_EQ(checkAs(many), 4);
  many.resize(16);
  EXPECT_EQ(checkAs(many), 3);
}

// The same list refuses this user in the test of USERS; only the client kind, changed after the
// list is read, makes the difference.
TEST_F(UserCheck, OnlyTheBackupKindsAreChecked) {
  ASSERT_EQ(sysWith("USERS alice\n"), 0);
  obj->setClientType(obj, ctCLAdmin);
  EXPECT_EQ(checkAs({}), 3);
}

}  // namespace
