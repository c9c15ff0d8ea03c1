// The engine driven as a program drives it, against the stand-in: an
// incremental backup, changes and a second one, a selective backup, an
// archive with a description, restores by query and without one to the
// original place and to another, a retrieve, and the archive delete.
// After each restore the tree is compared with the one expected by
// content and by a stat listing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "driverfixture.h"
#include "nqrestore.h"
#include "restfixture.h"
#include "restlist.h"
#include "restrun.h"

using namespace drivertest;
using resttest::readFile;

namespace {

class ScenarioTest : public DriverTest {
 protected:
  void TearDown() override {
    dropRestore();
    DriverTest::TearDown();
  }
  void dropRestore() {
    rmDestroyRestSpec(&rs);
    delete_RestoreObj(ro);
    ro = nullptr;
    rrec = resttest::RestRecorder{};
  }
  // A restore (or retrieve, or delete) of everything below rel, into
  // dest when given.
  void prepare(const std::string& rel, const std::string& dest, int function) {
    dropRestore();
    ro = new_RestoreObj(s, function == REST_FUNC_RESTORE ? REST_TYPE_BACKUP : REST_TYPE_ARCHIVE,
                        resttest::RestRecorder::callback, &rrec);
    ASSERT_NE(ro, nullptr);
    fileSpec_t* src = fmNewFileSpec(root.c_str(), ("/" + rel).c_str(), "/*");
    fmSetfsID(src, 1);
    fileSpec_t* dst = dest.empty() ? nullptr : fmNewFileSpec("/", dest.c_str(), "/");
    ASSERT_EQ(rmInitDefaultSpec(ro, &rs, src, dst, function), 0);
    fmDeleteFileSpec(src);
    if (dst) fmDeleteFileSpec(dst);
    rs.wildcards = 1;
    rs.subdirs = 1;
    rs.preservePath = PRESERVE_SUBTREE;
    rs.replace = REPLACE_YES;
    rs.owner[0] = 0;
    rcSetOverWrite(&rs);
    ASSERT_EQ(rmInitFinalSpec(ro, &rs), 0);
  }
  int byQuery(const std::string& rel, const std::string& dest, int function = REST_FUNC_RESTORE) {
    prepare(rel, dest, function);
    int rc = rpBuildRestList(ro, &rs);
    return rc ? rc : rpDoIt(ro, &rs);
  }
  int noQuery(const std::string& rel, const std::string& dest) {
    prepare(rel, dest, REST_FUNC_RESTORE);
    return nqrNoQryRestore(ro, &rs);
  }
  // The tree below base by content and by status.
  static std::string picture(const std::string& base) {
    return resttest::treeListing(base) +
           zqtest::shellOutput("cd '" + base + "' && find . -type f | sort | xargs -r md5sum");
  }
  int failures() const { return static_cast<int>(rrec.with(REST_CB_FAILED).size()); }

  RestoreObj_t* ro = nullptr;
  RestSpec rs{};
  resttest::RestRecorder rrec;
};

TEST_F(ScenarioTest, BackupsRestoresRetrieveAndDeleteOnOneTree) {
  write("a/one.txt", "one");
  write("a/two.txt", std::string(70000, 'x'));
  write("a/b/three.txt", "three");
  write("a/b/c/four.txt", "four");
  write("a/gone.txt", "to be deleted");
  fs::create_symlink("b/three.txt", at("a/link"));
  ASSERT_EQ(link(at("a/one.txt").c_str(), at("a/b/hard").c_str()), 0);
  ASSERT_NE(begin(), nullptr);
  ASSERT_EQ(incremental(wholeFs(LIST_MODE_ALL)), 0);

  // Changes, and the second incremental: only they go.
  write("a/b/three.txt", "three, longer now");
  write("a/new.txt", "new");
  fs::remove(at("a/gone.txt"));
  size_t from = mark();
  ASSERT_EQ(incremental(wholeFs(LIST_MODE_ALL)), 0);
  auto changed = asSet(decisions(from));
  EXPECT_TRUE(changed.count({"backup", "/a/b/three.txt"}));
  EXPECT_TRUE(changed.count({"backup", "/a/new.txt"}));
  EXPECT_TRUE(changed.count({"expire", "/a/gone.txt"}));
  EXPECT_FALSE(changed.count({"backup", "/a/two.txt"}));

  // A selective backup of one file, then an archive of the tree.
  write("a/new.txt", "new, changed");
  BackupSpec sel = baInitDefaultSpec(operand("/a", "/new.txt"), BACK_TYPE_SELECTIVE);
  ASSERT_EQ(baSelective(obj, &sel), 0);
  BackupSpec arch = baInitDefaultSpec(operand("/a", "/*"), BACK_TYPE_ARCHIVE);
  arch.wildcards = arch.baseDir = arch.subdirs = 1;
  char description[] = "year end";
  arch.description = description;
  ASSERT_EQ(baSelective(obj, &arch), 0);
  EXPECT_EQ(lines("in", "ArchIns").back().get("description"), "year end");
  const std::string now = picture(at("a"));

  // By query and without one, to another place: the tree as it is now.
  std::string d1 = dir + "/d1", d2 = dir + "/d2";
  ASSERT_EQ(byQuery("a", d1), 0);
  EXPECT_EQ(picture(d1 + "/a"), now);
  ASSERT_EQ(noQuery("a", d2), 0);
  EXPECT_EQ(picture(d2 + "/a"), now);
  EXPECT_EQ(failures(), 0);

  // To the original place, after losing files there.
  fs::remove(at("a/b/c/four.txt"));
  fs::remove(at("a/two.txt"));
  write("a/new.txt", "damaged");
  write("a/one.txt", "damaged through both names");
  ASSERT_EQ(noQuery("a", ""), 0);
  EXPECT_EQ(picture(at("a")), now);
  fs::remove(at("a/link"));
  ASSERT_EQ(byQuery("a", ""), 0);
  EXPECT_EQ(picture(at("a")), now);

  // The archive comes back by retrieve, and goes by the delete.
  std::string d3 = dir + "/d3";
  ASSERT_EQ(byQuery("a", d3, REST_FUNC_RETRIEVE), 0);
  // The archive took the link's target, as archives do.
  EXPECT_EQ(zqtest::shellOutput("diff -r -x link '" + at("a") + "' '" + d3 + "/a'"), "");
  EXPECT_EQ(readFile(d3 + "/a/link"), readFile(at("a/b/three.txt")));
  EXPECT_NE(store("SELECT count(*) FROM objects WHERE kind = 'archive'")[0][0], "0");
  prepare("a", "", REST_FUNC_ARCH_DELETE);
  ASSERT_EQ(rpBuildRestList(ro, &rs), 0);
  ASSERT_EQ(rpDoArDel(ro, &rs, txntest::Recorder::callback, &rec), 0);
  // The directories' copies stay, as the delete takes files.
  for (auto& row : store("SELECT CAST(hl AS TEXT) || CAST(ll AS TEXT) FROM objects WHERE kind = 'archive' AND type != 2"))
    ADD_FAILURE() << "still archived: " << row[0];
  EXPECT_EQ(zqtest::shellOutput("find '" + dir + "' -name '.zqv*'"), "");
}

}  // namespace
