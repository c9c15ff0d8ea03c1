// Which password files the agent will use with its owner's rights: only a
// file that nobody but the super-user can have put, or put elsewhere,
// under the name it reads and writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tcapriv.h"
#include "tcatest.h"
#include "zqtypes.h"

namespace {

// Builds small trees of directories, files and links under a fresh temporary directory and checks
// which result tcaCheckPasswordFile gives for a path through them. The helpers create one entry
// each with an exact owner and mode and return its path, so a case is composed by nesting them,
// parents first. SetUp needs the super-user, since entries are handed to a second user. The test
// empties the shared top directory before each case.
class TcaPasswordFile : public ::testing::Test {
 public:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "files of the super-user and of another user are made";
    ASSERT_TRUE(tcatest::ensureUser("zqtcauser", &user));
    char tmpl[] = "/tmp/zqtcapwXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    top = tmpl;
    ASSERT_EQ(0, chmod(top.c_str(), 0755));
  }
  void TearDown() override {
    // Runs even when SetUp skipped the test, and then top is still empty.
    if (!top.empty()) std::filesystem::remove_all(top);
  }

  // A directory below the top, and in it a password file.
  std::string dir(const std::string& rel, mode_t mode, uid_t owner = 0) {
    std::string d = top + "/" + rel;
    EXPECT_EQ(0, mkdir(d.c_str(), mode));
    EXPECT_EQ(0, chown(d.c_str(), owner, 0));
    // mkdir's mode is cut by the umask, so 0777 could come out as 0755; chmod sets the exact bits,
    // the sticky one included.
    EXPECT_EQ(0, chmod(d.c_str(), mode));
    return d;
  }
  std::string file(const std::string& d, mode_t mode = 0600, uid_t owner = 0) {
    std::string f = d + "/ALPHA";
    tcatest::writeFile(f, "stored\n", mode, owner);
    return f;
  }
  std::string link(const std::string& rel, const std::string& to, uid_t owner = 0) {
    std::string l = top + "/" + rel;
    EXPECT_EQ(0, symlink(to.c_str(), l.c_str()));
    // lchown changes the owner of the link itself; chown would follow it and change the target.
    EXPECT_EQ(0, lchown(l.c_str(), owner, 0));
    return l;
  }

  tcatest::User user;
  std::string top;
};

TEST_F(TcaPasswordFile, OnlyWhatTheSuperUserAloneCanChange) {
  struct Case {
    const char* name;
    std::function<std::string(TcaPasswordFile&)> make;  // the path to check
    int rc;
  } cases[] = {
      {"the super-user's, 0600", [](TcaPasswordFile& t) { return t.file(t.dir("pw", 0700)); }, 0},
      {"missing", [](TcaPasswordFile& t) { return t.dir("pw", 0700) + "/ALPHA"; }, RC_PSWD_FILE_MISSING},
      {"its directory missing", [](TcaPasswordFile& t) { return t.top + "/none/ALPHA"; }, RC_PSWD_FILE_MISSING},
      {"readable by others", [](TcaPasswordFile& t) { return t.file(t.dir("pw", 0700), 0644); }, RC_ACCESS_DENIED},
      {"the user's", [](TcaPasswordFile& t) { return t.file(t.dir("pw", 0700), 0600, t.user.uid); },
       RC_ACCESS_DENIED},
      {"a link to a good one",
       [](TcaPasswordFile& t) {
         // Link and target both belong to the super-user in a 0700 directory, so the refusal can
         // come only from the last component being a link.
         std::string d = t.dir("pw", 0700);
         t.file(d);
         std::string l = d + "/LINKED";
         EXPECT_EQ(0, symlink((d + "/ALPHA").c_str(), l.c_str()));
         return l;
       },
       RC_ACCESS_DENIED},
      {"a directory others may write", [](TcaPasswordFile& t) { return t.file(t.dir("pw", 0770)); },
       RC_ACCESS_DENIED},
      {"a directory of the user's", [](TcaPasswordFile& t) { return t.file(t.dir("pw", 0700, t.user.uid)); },
       RC_ACCESS_DENIED},
      {"below a directory of the user's",
       [](TcaPasswordFile& t) {
         // The file and its own directory are good here; only the ancestor u differs.
         t.dir("u", 0755, t.user.uid);
         return t.file(t.dir("u/pw", 0700));
       },
       RC_ACCESS_DENIED},
      {"below a directory anyone may write",
       [](TcaPasswordFile& t) {
         t.dir("g", 0777);
         return t.file(t.dir("g/pw", 0700));
       },
       RC_ACCESS_DENIED},
      {"below a shared directory with the sticky bit",
       [](TcaPasswordFile& t) {
         // Differs from the case before only in the sticky bit, which keeps other users from
         // renaming or removing the super-user's s/pw.
         t.dir("s", 01777);
         return t.file(t.dir("s/pw", 0700));
       },
       0},
      {"through a link of the super-user's", [](TcaPasswordFile& t) {
         t.file(t.dir("pw", 0700));
         return t.link("via", t.top + "/pw") + "/ALPHA";
       },
       0},
      {"through a link of the user's",
       [](TcaPasswordFile& t) {
         t.file(t.dir("pw", 0700));
         return t.link("via", t.top + "/pw", t.user.uid) + "/ALPHA";
       },
       RC_ACCESS_DENIED},
      {"through a link into a directory of the user's",
       [](TcaPasswordFile& t) {
         // The link itself is the super-user's, so the check has to judge the directories it leads
         // through as well.
         t.dir("u", 0755, t.user.uid);
         t.file(t.dir("u/pw", 0700));
         return t.link("via", t.top + "/u/pw") + "/ALPHA";
       },
       RC_ACCESS_DENIED},
      {"a relative path", [](TcaPasswordFile&) { return std::string("pw/ALPHA"); }, RC_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse names such as pw, and mkdir in dir() would fail on a leftover one.
    std::filesystem::remove_all(top);
    ASSERT_EQ(0, mkdir(top.c_str(), 0755));
    std::string path = c.make(*this);
    EXPECT_EQ(c.rc, tcaCheckPasswordFile(path.c_str())) << path;
  }
}

}  // namespace
