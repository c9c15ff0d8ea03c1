// Binding files and directories to management classes by the include and
// exclude statements, alone and in directory listings of a real tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "boundtree.h"
#include "dirlist.h"
#include "heap.h"
#include "objectname.h"
#include "policybind.h"
#include "policyfixture.h"
#include "pool.h"

using namespace polrec;

namespace {

// What a binding left in an Attrib.
struct Bound {
  int result;
  std::string mc;   // "-" for none
  uint32_t number, cg;
  int excluded;
  bool operator==(const Bound&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Bound& b) {
  return o << b.result << " " << b.mc << " " << b.number << "/" << b.cg << (b.excluded ? " out" : " in");
}

class BindTest : public PolicyTest {
 protected:
  Bound file(const char* name, int kind, int fsKind = 1) {
    Attrib a{};
    a.fsKind = static_cast<uint8_t>(fsKind);
    a.classNumber = a.cgNumber = 777;   // shows what the binding leaves alone
    EXPECT_EQ(pbFileBind(po, name, &a, kind), 0);
    return seen(a, kind);
  }
  Bound dir(int kind) {
    Attrib a{};
    EXPECT_EQ(pbDirBind(po, &a, kind), 0);
    return seen(a, kind);
  }
  static Bound seen(const Attrib& a, int kind) {
    auto* mc = static_cast<const pmMgmtClass*>(a.boundClass);
    return {attrGetBindResult(&a), mc ? mc->name : "-", a.classNumber, a.cgNumber,
            pbIsConsideredExcluded(&a, kind)};
  }
};

TEST_F(BindTest, FirstMatchingStatementDecides) {
  // In the file, the exclude comes first: the include, read later, is tried first.
  ASSERT_EQ(sys("EXCLUDE /home/.../*"), 0);
  ASSERT_EQ(sys("INCLUDE /home/ann/.../* MCA"), 0);
  ASSERT_EQ(sys("EXCLUDE.BACKUP /tmp/.../*"), 0);
  ASSERT_EQ(sys("INCLUDE /plain/*"), 0);
  ASSERT_EQ(sys("INCLUDE /archonly/* ARCHONLY"), 0);
  ASSERT_EQ(sys("EXCLUDE.SPACEMGMT /hsm/*"), 0);
  ASSERT_EQ(query(standardSet()), 0);
  const Bound annMca{1, "MCA", 2, 21, 0};
  const Bound dflt{2, "DEFAULT", 1, 11, 0};
  const Bound excluded{0, "DEFAULT", 777, 777, 1};
  struct Case {
    const char* name;
    int kind;
    Bound want;
  } cases[] = {
      {"/home/ann/x", PB_KIND_INCREMENTAL, annMca},
      {"/home/bob/x", PB_KIND_INCREMENTAL, excluded},
      {"/elsewhere/x", PB_KIND_SELECTIVE, dflt},
      {"/plain/x", PB_KIND_INCREMENTAL, {1, "DEFAULT", 1, 11, 0}},   // no class named: the default
      // EXCLUDE.BACKUP: incremental kinds only.
      {"/tmp/x", PB_KIND_INCREMENTAL, excluded},
      {"/tmp/x", PB_KIND_INCR_BY_DATE, excluded},
      {"/tmp/x", PB_KIND_SELECTIVE, dflt},
      {"/tmp/x", PB_KIND_ARCHIVE, {2, "DEFAULT", 1, 12, 0}},
      // Archive passes over every exclude and takes archive copy groups.
      {"/home/bob/x", PB_KIND_ARCHIVE, {2, "DEFAULT", 1, 12, 0}},
      {"/home/ann/x", PB_KIND_ARCHIVE, {1, "MCA", 2, 22, 0}},
      // Archive with excludes: the exclude applies, the archive group is taken.
      {"/home/bob/x", PB_KIND_ARCHIVE_EXCL, {0, "DEFAULT", 1, 12, 0}},
      // A class without a backup copy group leaves the file out of backups only.
      {"/archonly/x", PB_KIND_SELECTIVE, {1, "ARCHONLY", 4, 0, 1}},
      {"/archonly/x", PB_KIND_ARCHIVE, {1, "ARCHONLY", 4, 42, 0}},
      // Space management: its own excludes; the copy-group number stays.
      {"/hsm/x", PB_KIND_SPACEMGMT, {0, "DEFAULT", 777, 777, 0}},
      {"/hsm/x", PB_KIND_INCREMENTAL, dflt},
      {"/home/ann/x", PB_KIND_SPACEMGMT, {1, "MCA", 2, 777, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(file(c.name, c.kind), c.want) << c.name << " kind " << c.kind;
}

TEST_F(BindTest, AnExcludeReadLastHidesTheInclude) {
  ASSERT_EQ(sys("INCLUDE /home/ann/.../* MCA"), 0);
  ASSERT_EQ(sys("EXCLUDE /home/.../*"), 0);
  ASSERT_EQ(query(standardSet()), 0);
  EXPECT_EQ(file("/home/ann/x", PB_KIND_INCREMENTAL).result, BIND_EXCLUDED);
  EXPECT_EQ(file("/home/bob/x", PB_KIND_INCREMENTAL).result, BIND_EXCLUDED);
}

TEST_F(BindTest, ArchiveClassOverridesEveryStatement) {
  ASSERT_EQ(sys("INCLUDE /a/* MCA"), 0);
  b->archMC.mcName = zqvStrdup("archonly", "test", 0);
  ASSERT_EQ(query(standardSet()), 0);
  EXPECT_EQ(file("/a/x", PB_KIND_ARCHIVE), (Bound{1, "ARCHONLY", 4, 42, 0}));
  EXPECT_EQ(file("/b/x", PB_KIND_ARCHIVE), (Bound{2, "ARCHONLY", 4, 42, 0}));
  EXPECT_EQ(file("/a/x", PB_KIND_INCREMENTAL), (Bound{1, "MCA", 2, 21, 0}));
}

TEST_F(BindTest, TheDfsListDecidesForItsFileSystems) {
  ASSERT_EQ(sys("EXCLUDE /d/*"), 0);
  ASSERT_EQ(query(standardSet()), 0);
  EXPECT_EQ(file("/d/x", PB_KIND_INCREMENTAL, 1).result, BIND_EXCLUDED);
  EXPECT_EQ(file("/d/x", PB_KIND_INCREMENTAL, 7).result, BIND_DEFAULT);
}

TEST_F(BindTest, DirectoriesTakeTheDirectoryClasses) {
  ASSERT_EQ(query(standardSet()), 0);
  // Retention chooses LONGDIR's absolute mode only as a fallback: MCA (45) wins.
  EXPECT_EQ(dir(PB_KIND_INCREMENTAL), (Bound{2, "MCA", 2, 21, 0}));
  EXPECT_EQ(dir(PB_KIND_ARCHIVE), (Bound{2, "MCA", 2, 22, 0}));
  // No directory class: left out.
  b->dirMC.mcP = nullptr;
  EXPECT_EQ(dir(PB_KIND_SELECTIVE), (Bound{0, "-", 0, 0, 1}));
}

TEST_F(BindTest, WithoutAPolicySetNothingIsBackedUp) {
  ASSERT_EQ(sys("INCLUDE /a/* MCA"), 0);
  EXPECT_EQ(file("/a/x", PB_KIND_INCREMENTAL), (Bound{1, "-", 0, 0, 1}));
  EXPECT_EQ(file("/b/x", PB_KIND_ARCHIVE), (Bound{2, "-", 0, 0, 1}));
  EXPECT_EQ(dir(PB_KIND_INCREMENTAL), (Bound{0, "-", 0, 0, 1}));
  Attrib a{};
  EXPECT_EQ(pbFileBind(po, nullptr, &a, 0), RC_BAD_ARG);
  EXPECT_EQ(pbFileBind(po, "/x", nullptr, 0), RC_BAD_ARG);
  EXPECT_EQ(pbIsConsideredExcluded(nullptr, 0), 0);
}

TEST_F(BindTest, ALongNameIsMatchedWhole) {
  ASSERT_EQ(sys("EXCLUDE /deep/.../*.tmp"), 0);
  ASSERT_EQ(query(standardSet()), 0);
  std::string deep = "/deep";
  while (deep.size() < 3000) deep += "/level";
  EXPECT_EQ(file((deep + "/x.tmp").c_str(), PB_KIND_INCREMENTAL).result, BIND_EXCLUDED);
  EXPECT_EQ(file((deep + "/x.tmpl").c_str(), PB_KIND_INCREMENTAL).result, BIND_DEFAULT);
}

// A set replaced mid-run: every class pointer of the options and the
// include entries moves to the new set or is cleared, never left in the
// old one (the sanitizer sees a read of the freed pool).
TEST_F(BindTest, AReplacedSetLeavesNoDanglingClass) {
  ASSERT_EQ(sys("INCLUDE /a/* MCA"), 0);
  ASSERT_EQ(sys("DIRMC MCA"), 0);
  ASSERT_EQ(query(standardSet()), 0);
  EXPECT_EQ(file("/a/x", PB_KIND_INCREMENTAL).number, 2u);

  // The same classes under other numbers.
  Bytes renumbered = cat({header("STANDARD", 101, 199),
                          mgmtClass("STANDARD", 101, {backupCG("S", 111, 0, 30)}),
                          mgmtClass("MCA", 102, {backupCG("S", 121, 0, 45)})});
  ASSERT_EQ(query(renumbered), 0);
  EXPECT_EQ(file("/a/x", PB_KIND_INCREMENTAL), (Bound{1, "MCA", 102, 121, 0}));
  EXPECT_EQ(dir(PB_KIND_INCREMENTAL), (Bound{2, "MCA", 102, 121, 0}));

  // A replacement that fails halfway leaves no class at all.
  Bytes noMca = cat({header("STANDARD", 1, 2), mgmtClass("STANDARD", 1, {backupCG("S", 11, 0, 30)})});
  EXPECT_EQ(query(noMca), RC_PS_DIRMC_UNKNOWN);
  EXPECT_EQ(b->dirMC.mcP, nullptr);
  EXPECT_EQ(dir(PB_KIND_INCREMENTAL).excluded, 1);
  // The include the early return did not reach is bound by its name now:
  // MCA is gone, so the default class of the new set.
  EXPECT_EQ(file("/a/x", PB_KIND_INCREMENTAL), (Bound{1, "DEFAULT", 1, 11, 0}));

  EXPECT_EQ(query({}), RC_PS_NO_DEFAULT_MC);
  EXPECT_EQ(file("/a/x", PB_KIND_INCREMENTAL), (Bound{1, "-", 0, 0, 1}));

  // Statements of the server come and go around queries.
  ASSERT_EQ(query(standardSet()), 0);
  ASSERT_EQ(obj->validateAnyOptionStr(obj, "INCLUDE /s/* MCA", 1, SRC_SERVER_FORCED), 0);
  EXPECT_EQ(file("/s/x", PB_KIND_INCREMENTAL).mc, "MCA");
  ASSERT_EQ(obj->typeFreeOptions(obj, SRC_SERVER | SRC_SERVER_FORCED), 0);
  EXPECT_EQ(file("/s/x", PB_KIND_INCREMENTAL).result, BIND_DEFAULT);
}

class ListingTest : public BindTest {
 protected:
  BoundTree tree;
};

TEST_F(ListingTest, AListingExcludesAndBindsByTheStatements) {
  const std::string root = tree.root();
  tree.make({"home/ann/docs/", "home/ann/report.txt", "home/ann/core", "home/ann/cache/", "home/ann/cache/blob",
        "home/bob.txt"});
  // The file's statements in the order written; later ones are tried first.
  for (const std::string& s : {"EXCLUDE " + root + "/home/.../*", "INCLUDE " + root + "/home/ann/* MCA",
                               "EXCLUDE " + root + "/.../core", "EXCLUDE.DIR " + root + "/home/ann/cache"})
    ASSERT_EQ(sys(s), 0) << s;
  ASSERT_EQ(sys("DIRMC LONGDIR"), 0);
  ASSERT_EQ(query(standardSet()), 0);
  EXPECT_EQ(tree.list(po, "home/ann", FIO_OP_INCREMENTAL),
            (std::map<std::string, std::string>{
                {"docs", "2 LONGDIR 3/31"}, {"core", "0 DEFAULT 0/0 out"}, {"report.txt", "1 MCA 2/21"}}));
  EXPECT_EQ(tree.list(po, "home", FIO_OP_INCREMENTAL),
            (std::map<std::string, std::string>{{"ann", "2 LONGDIR 3/31"}, {"bob.txt", "0 DEFAULT 0/0 out"}}));
  // An archive lists the excluded directory, binds directories to the
  // archive directory class, and passes over the excludes.
  EXPECT_EQ(tree.list(po, "home/ann", FIO_OP_ARCHIVE),
            (std::map<std::string, std::string>{{"docs", "2 MCA 2/22"},
                                                {"cache", "2 MCA 2/22"},
                                                {"core", "1 MCA 2/22"},
                                                {"report.txt", "1 MCA 2/22"}}));
}

}  // namespace
