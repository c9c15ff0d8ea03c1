// The selective backup and the archive against the stand-in: what each
// kind of operand sends, descriptions, the objects deleted after their
// archive copy, and failures the caller must learn of.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "driverfixture.h"

using namespace drivertest;

namespace {

class SelTest : public DriverTest {
 protected:
  // An operand as the command-line client sets it: wildcards from the
  // name, the base directory for a last component "*", a wildcard
  // operand's other names files only.
  BackupSpec operandSpec(const char* hl, const char* ll, zqBackType_t type, bool subdirs) {
    BackupSpec b = baInitDefaultSpec(operand(hl, ll), type);
    std::string name = ll;
    b.wildcards = name.find_first_of("*?") != std::string::npos ? 1 : 0;
    b.baseDir = b.wildcards && name == "/*" ? 1 : 0;
    b.filesOnly = b.wildcards && !b.baseDir ? 1 : 0;
    b.subdirs = subdirs ? 1 : 0;
    b.topLevel = *hl == '\0' ? 1 : 0;
    b.rootDir = b.topLevel;
    if (type == BACK_TYPE_SELECTIVE) b.sparseTree = b.filesOnly;
    return b;
  }
  int selective(BackupSpec b) {
    rec.events.clear();
    return baSelective(obj, &b);
  }
  // The names the stand-in took in since from, with the verb: "BackIns
  // /a/f" or "ArchIns /a/f weekly" (with the description).
  std::set<std::string> stored(size_t from) {
    std::set<std::string> out;
    auto log = srv->log();
    for (size_t i = from; i < log.size(); i++) {
      const auto& l = log[i];
      if (!l.is("in", "BackIns") && !l.is("in", "ArchIns")) continue;
      std::string name = l.get("hl") + l.get("ll");
      if (name.size() > 1 && name.back() == '/') name.pop_back();
      out.insert(l.name + " " + name + (l.name == "ArchIns" ? " " + l.get("description") : ""));
    }
    return out;
  }
};

TEST_F(SelTest, EachKindOfOperandSendsWhatItNames) {
  tree();
  write("a/b/two.txt", "two below");
  mkfifo(at("a/pipe").c_str(), 0644);
  ASSERT_NE(begin(), nullptr);
  struct Case {
    const char* name;
    const char* hl;
    const char* ll;
    bool subdirs;
    std::set<std::string> want;
  };
  const std::vector<Case> cases = {
      {"one file, after its parent", "/a", "/one.txt", false, {"BackIns /a", "BackIns /a/one.txt"}},
      {"the same again, unchanged", "/a", "/one.txt", false, {"BackIns /a/one.txt"}},
      {"one name in every directory below", "/a", "/two.txt", true, {"BackIns /a/two.txt", "BackIns /a/b/two.txt"}},
      {"a pattern, files only, with their parents",
       "/a",
       "/*.txt",
       true,
       {"BackIns /a/one.txt", "BackIns /a/two.txt", "BackIns /a/b/three.txt", "BackIns /a/b/two.txt",
        "BackIns /a/b/c/four.txt", "BackIns /a/b", "BackIns /a/b/c"}},
      {"a directory's contents and itself",
       "/d",
       "/*",
       true,
       {"BackIns /d", "BackIns /d/five.txt", "BackIns /d/e", "BackIns /d/e/six.txt"}},
      {"a special file", "/a", "/pipe", false, {"BackIns /a/pipe"}},
      {"a link", "", "/link", false, {"BackIns /link", "BackIns /"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t from = mark();
    EXPECT_EQ(selective(operandSpec(c.hl, c.ll, BACK_TYPE_SELECTIVE, c.subdirs)), 0);
    EXPECT_EQ(stored(from), c.want);
  }
  EXPECT_EQ(storedData("one.txt"), sent("one"));
  EXPECT_EQ(storedData("six.txt"), sent("six"));
  // Sent three times: two versions made inactive.
  EXPECT_EQ(store("SELECT count(*) FROM objects WHERE CAST(ll AS TEXT) = 'one.txt' AND state = 2")[0][0], "2");
}

TEST_F(SelTest, ArchiveCarriesTheDescriptionAndQueuesEachDirectoryOnce) {
  tree();
  ASSERT_NE(begin(), nullptr);
  BackupSpec b = operandSpec("/a", "/*", BACK_TYPE_ARCHIVE, true);
  char description[] = "weekly";
  b.description = description;
  size_t from = mark();
  ASSERT_EQ(selective(b), 0);
  EXPECT_EQ(stored(from),
            (std::set<std::string>{"ArchIns /a weekly", "ArchIns /a/one.txt weekly", "ArchIns /a/two.txt weekly",
                                   "ArchIns /a/b weekly", "ArchIns /a/b/three.txt weekly", "ArchIns /a/b/c weekly",
                                   "ArchIns /a/b/c/four.txt weekly"}));
  EXPECT_EQ(lines("in", "ArchIns").size(), 7u);
  EXPECT_EQ(store("SELECT count(*) FROM objects WHERE kind = 'archive'")[0][0], "7");

  // A second archive under another description: a package of its own,
  // each directory in it once.
  char other[] = "monthly";
  b.description = other;
  from = mark();
  ASSERT_EQ(selective(b), 0);
  auto again = stored(from);
  EXPECT_EQ(again.size(), 7u);
  EXPECT_EQ(again.count("ArchIns /a/b monthly"), 1u);
  EXPECT_EQ(lines("in", "ArchIns").size(), 14u);

  // Wildcards in a description are refused before anything is sent.
  for (const char* bad : {"*", "week?", "all*"}) {
    std::string text = bad;
    b.description = text.data();
    from = mark();
    EXPECT_EQ(selective(b), RC_ARCH_DESC_WILDCARDS) << bad;
    EXPECT_EQ(srv->log().size(), from);
  }
}

TEST_F(SelTest, DeleteFilesMarksTheObjectsForTheProgramAfterTheirCommit) {
  write("x/a.txt", "a");
  fs::create_symlink("a.txt", at("x/ln"));
  ASSERT_NE(begin(), nullptr);
  BackupSpec b = operandSpec("/x", "/*", BACK_TYPE_ARCHIVE, false);
  b.deleteFiles = 1;
  options()->archSymLinkAsFile = 0;  // the link itself, not its target
  std::map<std::string, int> committed, startedWhileThere;
  rec.answer = [&](int code, TxnBlock* block) {
    std::string name = std::string(block->fileSpec->ll).substr(1);
    if (code == BACK_CB_START) startedWhileThere[name] = fs::exists(fs::symlink_status(at("x/" + name)));
    if (code == BACK_CB_COMMITTED) {
      committed[name] = block->type;
      if (block->type == BA_OBJ_ARCH_FILE_DEL || block->type == BA_OBJ_ARCH_SYMLINK_DEL) fs::remove(at("x/" + name));
    }
    return RC_CONTINUE;
  };
  ASSERT_EQ(baSelective(obj, &b), 0);
  EXPECT_EQ(committed, (std::map<std::string, int>{
                           {"a.txt", BA_OBJ_ARCH_FILE_DEL}, {"ln", BA_OBJ_ARCH_SYMLINK_DEL}, {"x", BA_OBJ_ARCH_DIR}}));
  EXPECT_EQ(startedWhileThere["a.txt"], 1);
  EXPECT_FALSE(fs::exists(at("x/a.txt")));
  EXPECT_TRUE(fs::exists(at("x")));
}

TEST_F(SelTest, FailuresAreReportedAndTheRestIsSent) {
  tree();
  write("a/secret.txt", "secret");
  chmod(at("a/secret.txt").c_str(), 0);
  // A socket is never sent.
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = at("a/sock");
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_NE(begin(), nullptr);
  int rc;
  size_t from = mark();
  {
    NoDacOverride lowered;
    ASSERT_TRUE(lowered.ok());
    rc = selective(operandSpec("/a", "/*", BACK_TYPE_SELECTIVE, false));
  }
  close(sock);
  EXPECT_EQ(rc, RC_SOME_FAILED);
  EXPECT_EQ(rec.failed().count("secret.txt"), 1u);
  auto got = stored(from);
  EXPECT_EQ(got.count("BackIns /a/one.txt"), 1u);
  EXPECT_EQ(got.count("BackIns /a/sock"), 0u);
  EXPECT_EQ(store("SELECT count(*) FROM objects WHERE CAST(ll AS TEXT) = 'secret.txt'")[0][0], "0");

  // A named file that is not there fails; a directory that is not there
  // ends the operand with 105.
  EXPECT_EQ(selective(operandSpec("/a", "/gone.txt", BACK_TYPE_SELECTIVE, false)), RC_SOME_FAILED);
  EXPECT_EQ(selective(operandSpec("/nowhere", "/*.txt", BACK_TYPE_SELECTIVE, false)), RC_FIO_NO_DIR);
  chmod(at("a/secret.txt").c_str(), 0600);
}

}  // namespace
