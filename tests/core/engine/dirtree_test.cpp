// The directory tree as tables: what goes in, in what order, and what comes
// out of each way of reading it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dirtree.h"
#include "enginetest.h"
#include "pool.h"
#include "trace.h"

namespace {

// Attributes told apart by their size and inode; large values make the
// compact form long.
Attrib attr(uint32_t size, uint64_t inode = 7) {
  // Zeroed first, so fields not set below compare equal between records and hold no leftover
  // bytes.
  Attrib a{};
  a.platform = ATTR_PLATFORM_CODE;
  a.layout = 1;
  a.size = pkMake64(size);
  a.typeFlags = ATTR_KIND_FILE | ATTR_SUB_PLAIN | ATTR_TYPE_KNOWN;
  a.dep.inode = inode;
  a.dep.mode = 0100644;
  a.dep.mtime = 1700000000;
  return a;
}

// The inode passed here must not be 0: recordCall and the step table of
// DirectoryAttributesAndServerRecords read inode 0 as a node without attributes.
Attrib dirAttr(uint64_t inode) {
  Attrib a = attr(0, inode);
  a.typeFlags = ATTR_KIND_DIR | ATTR_SUB_PLAIN | ATTR_TYPE_KNOWN;
  return a;
}

// Takes the attributes by value so that a test can pass a temporary, while dtInsFile gets the
// address of a named object.
int insFile(DirTree* t, const char* path, const char* name, Attrib a) { return dtInsFile(t, path, name, &a); }
int insDir(DirTree* t, const char* path, Attrib a) { return dtInsDir(t, path, &a, nullptr); }

// Two records differ in id and minute alone, so the minute decides which is the later: record(2,
// 9) is newer than record(1, 5), whatever the ids say.
ServerAttrib record(uint32_t id, unsigned char minute) {
  ServerAttrib r{};
  r.objId = pkMake64(id);
  r.objState = 1;
  r.insDate = nfDate{{0x07, 0xE8}, 3, 14, 9, minute, 0};
  r.objType = 2;
  return r;
}

// Gives each test a fresh tree for "/home" and destroys it afterwards. A test may destroy and
// replace tree itself, as long as the member points at a live tree when TearDown runs. Further
// trees go into more.
class DirTreeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    tree = dtCreate(7, "/home");
    ASSERT_NE(tree, nullptr);
  }
  void TearDown() override {
    // The comparison is a setting of the whole module, not of one tree, so a test that changed it
    // would otherwise alter the sort order in the tests that follow.
    dtSetCompare(DT_CASE_SENSITIVE);
    dtDestroy(tree);
    for (DirTree* t : more) dtDestroy(t);
    EngineTest::TearDown();
  }
  // Names of one kind under path, in the order dtGetNext gives them.
  std::vector<std::string> listed(const char* path, int kind, std::vector<uint32_t>* sizes = nullptr) {
    std::vector<std::string> out;
    if (!dtStrtExam(tree, path)) return {"<none>"};
    Attrib a;
    while (const char* n = dtGetNext(tree, kind, &a)) {
      out.emplace_back(n);
      if (sizes) sizes->push_back(a.size.lo);
    }
    return out;
  }
  DirTree* tree = nullptr;
  std::vector<DirTree*> more;
};

// Each name goes in as a file and as a directory under /d, so both kinds are checked for order.
// File names keep their leading delimiter in the listing, directory names come without it.
TEST_F(DirTreeTest, NamesInsertedInAnyOrderComeOutSorted) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int mode;
    std::vector<std::string> sorted;
  };
  const std::vector<Case> cases = {
      {"ascending", {"a", "b", "c", "d"}, DT_CASE_SENSITIVE, {"a", "b", "c", "d"}},
      {"descending", {"d", "c", "b", "a"}, DT_CASE_SENSITIVE, {"a", "b", "c", "d"}},
      {"interleaved", {"m", "a", "z", "b", "y", "n"}, DT_CASE_SENSITIVE, {"a", "b", "m", "n", "y", "z"}},
      {"prefixes", {"abc", "ab", "abcd", "a"}, DT_CASE_SENSITIVE, {"a", "ab", "abc", "abcd"}},
      {"bytes above 127 last", {"\xc3\xa9t\xc3\xa9", "zoo", "Zoo"}, DT_CASE_SENSITIVE,
       {"Zoo", "zoo", "\xc3\xa9t\xc3\xa9"}},
      {"case first", {"b", "B", "a", "A"}, DT_CASE_SENSITIVE, {"A", "B", "a", "b"}},
      {"case folded", {"b", "C", "a", "D"}, DT_CASE_INSENSITIVE, {"a", "b", "C", "D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from an empty tree made after the comparison is set, so no name placed
    // under the previous case's order is left in it.
    dtDestroy(tree);
    dtSetCompare(c.mode);
    tree = dtCreate(7, "/home");
    ASSERT_NE(tree, nullptr);
    for (const std::string& n : c.names) {
      ASSERT_EQ(dtInsFile(tree, "/d", ("/" + n).c_str(), nullptr), 0);
      ASSERT_EQ(dtInsDir(tree, ("/d/" + n).c_str(), nullptr, nullptr), 0);
    }
    std::vector<std::string> files;
    for (const std::string& n : c.sorted) files.push_back("/" + n);
    EXPECT_EQ(listed("/d", DT_KIND_FILE), files);
    EXPECT_EQ(listed("/d", DT_KIND_DIR), c.sorted);
  }
}

TEST_F(DirTreeTest, ManyShuffledInsertsMatchASortedCopy) {
  std::vector<std::string> names;
  // 3001 is prime and does not divide 7919, so the 3000 products leave 3000 different remainders
  // (0, 1917, 833, ...). No name repeats, and no insert replaces an earlier one.
  for (int i = 0; i < 3000; ++i) names.push_back("/f" + std::to_string(i * 7919 % 3001));
  // A fixed seed repeats the same shuffle on each run with a given library, so a failure can be
  // reproduced.
  std::mt19937 rng(1);
  std::shuffle(names.begin(), names.end(), rng);
  for (size_t i = 0; i < names.size(); ++i) {
    // Alternating directories also exercise the remembered path.
    const char* dir = i % 3 ? "/x/y" : "/x/z";
    ASSERT_EQ(dtInsFile(tree, dir, names[i].c_str(), nullptr), 0);
  }
  std::vector<std::string> y, z;
  // Splits by the same i % 3 rule as the inserts: indexes 0, 3, 6 and so on went to /x/z, 1000
  // names, and the other 2000 to /x/y.
  for (size_t i = 0; i < names.size(); ++i) (i % 3 ? y : z).push_back(names[i]);
  // The expected order is by bytes, not by number: "/f10" comes before "/f2".
  std::sort(y.begin(), y.end());
  std::sort(z.begin(), z.end());
  EXPECT_EQ(listed("/x/y", DT_KIND_FILE), y);
  EXPECT_EQ(listed("/x/z", DT_KIND_FILE), z);
  EXPECT_EQ(listed("/x", DT_KIND_DIR), (std::vector<std::string>{"y", "z"}));
  // The root counts as well: root, x, y and z make 4.
  EXPECT_EQ(dtCountSubDirs(tree), 4);
}

TEST_F(DirTreeTest, ASecondInsertOfAFileKeepsOneNodeWithTheNewAttributes) {
  ASSERT_EQ(insFile(tree, "/d", "/a", attr(10)), 0);
  ASSERT_EQ(insFile(tree, "/d", "/b", attr(20)), 0);
  ASSERT_EQ(insFile(tree, "/d", "/c", attr(30)), 0);
  // Shorter and longer compact forms than the first: in place, and a new node.
  ASSERT_EQ(insFile(tree, "/d", "/b", attr(1)), 0);
  // A big size together with a high inode bit lengthens the compact form. The first and the last
  // name in sorted order get the longer form, the middle one the shorter, so replacement is tried
  // at both ends and in between.
  ASSERT_EQ(insFile(tree, "/d", "/a", attr(4000000000u, 1ull << 60)), 0);
  ASSERT_EQ(insFile(tree, "/d", "/c", attr(3000000000u, 1ull << 62)), 0);
  std::vector<uint32_t> sizes;
  EXPECT_EQ(listed("/d", DT_KIND_FILE, &sizes), (std::vector<std::string>{"/a", "/b", "/c"}));
  EXPECT_EQ(sizes, (std::vector<uint32_t>{4000000000u, 1, 3000000000u}));
  // The listing above ran the cursor to its end, so the examination is started again to read the
  // first file's inode.
  dtStrtExam(tree, "/d");
  Attrib a;
  dtGetNext(tree, DT_KIND_FILE, &a);
  EXPECT_EQ(a.dep.inode, 1ull << 60);
}

// The steps build on one another in a single tree. The attributes given first stay for good, while
// a record gives way to one with a later date: id 3 (minute 1) yields to id 1 (minute 5), that to
// id 2 (minute 9), and id 3 cannot come back. Refused attributes give code 1 when they come alone,
// but 0 when a record comes with them, although the node keeps inode 1.
TEST_F(DirTreeTest, DirectoryAttributesAndServerRecords) {
  const Attrib first = dirAttr(1), second = dirAttr(2);
  const ServerAttrib early = record(1, 5), late = record(2, 9), earlier = record(3, 1);
  struct Step {
    const char* what;
    const Attrib* attrib;
    const ServerAttrib* rec;
    int rc;
    uint64_t inode;   // the attributes the node then holds (0: none)
    uint32_t recId;   // the record it then holds (0: none)
  };
  const std::vector<Step> steps = {
      {"made without attributes", nullptr, nullptr, 0, 0, 0},
      {"a record alone", nullptr, &earlier, 0, 0, 3},
      {"attributes", &first, &early, 0, 1, 1},
      {"second attributes are refused", &second, nullptr, 1, 1, 1},
      {"a later record replaces", &second, &late, 0, 1, 2},
      {"an earlier one does not", nullptr, &earlier, 0, 1, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(dtInsDir(tree, "/a/b", s.attrib, s.rec), s.rc);
    ASSERT_EQ(dtStrtExam(tree, "/a"), 1);
    Attrib a;
    ASSERT_STREQ(dtGetNext(tree, DT_KIND_DIR, &a), "b");
    // The variable is not initialised here, so the first two steps rely on dtGetNext clearing it
    // for a node that has no attributes.
    EXPECT_EQ(a.dep.inode, s.inode);
    char path[DT_SUBDIR_PATH_SIZE];
    const char* name;
    const Attrib* at;
    const ServerAttrib* r = nullptr;
    int depth, last;
    // Goes through root (depth 0) and /a (1) to /a/b, the one node at depth 2, to get at its
    // record, which dtGetNext does not hand out. Leaving the traversal halfway is fine because the
    // next step starts over with first = 1.
    for (int first = 1; dtGetSubDir(tree, first, path, &name, &at, &r, &depth, &last) == 0; first = 0)
      if (depth == 2) break;
    EXPECT_EQ(r ? r->objId.lo : 0u, s.recId);
  }
}

TEST_F(DirTreeTest, ExamineCursors) {
  ASSERT_EQ(dtInsFile(tree, "/a", "/f", nullptr), 0);
  // A failed start leaves nothing to read: both kinds then give null at once, and so does a kind
  // that is neither file nor directory.
  EXPECT_EQ(dtStrtExam(tree, "/nowhere"), 0);
  EXPECT_EQ(dtGetNext(tree, DT_KIND_DIR, nullptr), nullptr);
  EXPECT_EQ(dtGetNext(tree, DT_KIND_FILE, nullptr), nullptr);
  EXPECT_EQ(dtGetNext(tree, 3, nullptr), nullptr);
  // A null path gives the root itself, once.
  EXPECT_EQ(dtStrtExam(tree, nullptr), 1);
  EXPECT_STREQ(dtGetNext(tree, DT_KIND_DIR, nullptr), "");
  EXPECT_EQ(dtGetNext(tree, DT_KIND_DIR, nullptr), nullptr);
  // The empty path and the delimiter alone are the root's contents.
  EXPECT_EQ(listed("", DT_KIND_DIR), std::vector<std::string>{"a"});
  EXPECT_EQ(listed("/", DT_KIND_DIR), std::vector<std::string>{"a"});
  EXPECT_EQ(listed("/a/", DT_KIND_FILE), std::vector<std::string>{"/f"});
  // Doubled and trailing delimiters are skipped in the lookup, so "//a" and "/a/" both reach /a.
  EXPECT_EQ(listed("//a", DT_KIND_FILE), std::vector<std::string>{"/f"});
  const char* last = nullptr;
  // The path comes back as it was spelled in the last lookup, "//a", and not in a tidied form.
  dtDirPath(tree, &last);
  EXPECT_STREQ(last, "//a");
}

// The attributes given in one case remain for the next, so the answer moves down one level at a
// time: /a, /a/b, /a/b/c, then nothing. A directory absent from the tree counts as missing too,
// and the topmost one is reported: /a/b/x, not /a/b/x/y. The root is not reported although it has
// no attributes.
TEST_F(DirTreeTest, MissingDirectoriesAreFound) {
  ASSERT_EQ(dtInsFile(tree, "/a/b/c", "/f", nullptr), 0);  // three nodes without attributes
  struct Case {
    const char* dirWithAttrib;  // given attributes before the lookup, or null
    const char* path;
    int rc;
    const char* out;
  };
  const std::vector<Case> cases = {
      {nullptr, "/a/b/c", DT_MISSING, "/a"},
      {"/a", "/a/b/c", DT_MISSING, "/a/b"},
      {"/a/b", "/a/b/c", DT_MISSING, "/a/b/c"},
      {"/a/b/c", "/a/b/c", 0, ""},
      {nullptr, "/a/b/c/", 0, ""},
      {nullptr, "/a/b/x/y", DT_MISSING, "/a/b/x"},
      {nullptr, "/q", DT_MISSING, "/q"},
      {nullptr, "", 0, ""},
      {nullptr, "/", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.dirWithAttrib) {
      ASSERT_EQ(insDir(tree, c.dirWithAttrib, dirAttr(1)), 0);
    }
    char out[64];
    EXPECT_EQ(dtFindMissingDir(tree, c.path, out, sizeof out), c.rc);
    EXPECT_STREQ(out, c.out);
  }
  // The answer "/a/b/x" needs 7 bytes with its terminator, so 4 are too few and the call fails
  // with a code.
  char small[4];
  EXPECT_EQ(dtFindMissingDir(tree, "/a/b/x/y", small, sizeof small), RC_PATH_TOO_LONG);
}

// What a walk called back with, in order: "hl ll" per call.
int recordCall(void* obj, fileSpec_t* spec, Attrib* attrib) {
  // dtWalk passes this pointer through untouched, so it must be the address of a vector of
  // strings, as in the calls below.
  auto* calls = static_cast<std::vector<std::string>*>(obj);
  calls->push_back(std::string(spec->hl) + " " + spec->ll + (attrib->dep.inode ? "" : " (no attributes)"));
  // The 100th entry ends the walk with 77, an arbitrary nonzero code. The count is that of the
  // vector, so a test that walks twice has to clear it in between.
  return calls->size() == 100 ? 77 : 0;
}

// Within a directory the files come first in sorted order, then for each subdirectory its contents
// followed by the subdirectory itself. The starting directory gets no call. /top/c has no
// attributes and is passed over, yet its file /h is still reported.
TEST_F(DirTreeTest, WalkIsPostOrder) {
  for (const char* d : {"/top", "/top/a", "/top/a/x", "/top/b", "/other"})
    ASSERT_EQ(insDir(tree, d, dirAttr(5)), 0);
  ASSERT_EQ(dtInsDir(tree, "/top/c", nullptr, nullptr), 0);  // no attributes: no call of its own
  ASSERT_EQ(insFile(tree, "/top", "/f2", attr(1)), 0);
  ASSERT_EQ(insFile(tree, "/top", "/f1", attr(1)), 0);
  ASSERT_EQ(insFile(tree, "/top/a/x", "/g", attr(1)), 0);
  ASSERT_EQ(insFile(tree, "/top/c", "/h", attr(1)), 0);
  ASSERT_EQ(insFile(tree, "/other", "/o", attr(1)), 0);

  fileSpec_t* spec = fmNewFileSpec("/home", "", "/top");
  ASSERT_NE(spec, nullptr);
  std::vector<std::string> calls;
  EXPECT_EQ(dtWalk(tree, spec, recordCall, &calls), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"/top /f1", "/top /f2", "/top/a/x /g", "/top/a /x", "/top /a",
                                             "/top /b", "/top/c /h"}));
  // The walk uses the caller's spec to name each object, so it has to put the starting names back
  // before it returns.
  EXPECT_STREQ(spec->hl, "");
  EXPECT_STREQ(spec->ll, "/top");

  // A directory the tree does not hold; the root's whole contents.
  calls.clear();
  fmSetFileName(spec, "/nothing");
  EXPECT_EQ(dtWalk(tree, spec, recordCall, &calls), 0);
  EXPECT_TRUE(calls.empty());
  fmSetFileName(spec, "");
  EXPECT_EQ(dtWalk(tree, spec, recordCall, &calls), 0);
  // From the root: /other/o and /other, the 7 calls of the first walk, then /top itself, which
  // sorts after /other, make 10.
  EXPECT_EQ(calls.size(), 10u);
  EXPECT_EQ(calls.back(), " /top");
  fmDeleteFileSpec(spec);
}

TEST_F(DirTreeTest, AWalkEndsAtTheFirstCode) {
  // Four-digit numbers keep the names equally long, and 150 files are more than the 100 calls
  // after which the callback stops.
  for (int i = 0; i < 150; ++i) ASSERT_EQ(insFile(tree, "/d", ("/f" + std::to_string(1000 + i)).c_str(), attr(1)), 0);
  fileSpec_t* spec = fmNewFileSpec("/home", "", "/d");
  std::vector<std::string> calls;
  EXPECT_EQ(dtWalk(tree, spec, recordCall, &calls), 77);
  EXPECT_EQ(calls.size(), 100u);
  // The spec is restored on an early end as well.
  EXPECT_STREQ(spec->ll, "/d");
  fmDeleteFileSpec(spec);
}

// One directory as dtGetSubDir yields it. path is that of the parent, empty for the root and for
// its direct children, and last is 1 when no sibling follows.
struct SubDir {
  std::string path, name;
  int depth, last;
  bool hasAttrib;
  bool operator==(const SubDir&) const = default;
};

// Runs a whole traversal: first = 1 starts it and 0 continues it. The code that ended it goes to
// rc, so a caller can tell a normal end from a path that did not fit.
std::vector<SubDir> traverse(DirTree* t, int* rc) {
  std::vector<SubDir> out;
  char path[DT_SUBDIR_PATH_SIZE];
  const char* name;
  const Attrib* a;
  const ServerAttrib* r;
  int depth, last;
  for (int first = 1; (*rc = dtGetSubDir(t, first, path, &name, &a, &r, &depth, &last)) == 0; first = 0)
    out.push_back({path, name, depth, last, a != nullptr});
  return out;
}

// /b and /b/x were never inserted themselves but made on the way to deeper ones, so they show up
// without attributes.
TEST_F(DirTreeTest, SubDirectoriesInPreOrder) {
  for (const char* d : {"/b/y", "/a", "/b/x/deep", "/c"}) ASSERT_EQ(insDir(tree, d, dirAttr(3)), 0);
  int rc = 0;
  EXPECT_EQ(traverse(tree, &rc), (std::vector<SubDir>{{"", "", 0, 1, false},
                                                      {"", "a", 1, 0, true},
                                                      {"", "b", 1, 0, false},
                                                      {"/b", "x", 2, 0, false},
                                                      {"/b/x", "deep", 3, 1, true},
                                                      {"/b", "y", 2, 1, true},
                                                      {"", "c", 1, 1, true}}));
  EXPECT_EQ(rc, RC_FINISHED);
  char path[DT_SUBDIR_PATH_SIZE];
  const char* name;
  // Asking on after the end gives the same code again, and the outputs that are not wanted may be
  // null.
  EXPECT_EQ(dtGetSubDir(tree, 0, path, &name, nullptr, nullptr, nullptr, nullptr), RC_FINISHED);
  EXPECT_EQ(dtCountSubDirs(tree), 7);
}

TEST_F(DirTreeTest, TwoTreesTraversedTogetherKeepTheirOwnPlace) {
  DirTree* other = dtCreate(8, "/var");
  ASSERT_NE(other, nullptr);
  // Handed to the fixture at once, so the tree is destroyed even if an assertion below leaves the
  // test early.
  more.push_back(other);
  for (const char* d : {"/a", "/b", "/c"}) ASSERT_EQ(dtInsDir(tree, d, nullptr, nullptr), 0);
  for (const char* d : {"/x", "/y"}) ASSERT_EQ(dtInsDir(other, d, nullptr, nullptr), 0);
  char path[DT_SUBDIR_PATH_SIZE];
  const char* name;
  std::string seen;
  int firstA = 1, firstB = 1, rcA = 0, rcB = 0;
  // The trees take turns until both are finished. Each first call yields a root, whose name is
  // empty, hence the bare "AB" at the start; the other tree has one directory fewer and drops out
  // before the last "Ac".
  while (rcA == 0 || rcB == 0) {
    if (rcA == 0 && (rcA = dtGetSubDir(tree, firstA, path, &name, nullptr, nullptr, nullptr, nullptr)) == 0)
      seen += std::string("A") + name;
    if (rcB == 0 && (rcB = dtGetSubDir(other, firstB, path, &name, nullptr, nullptr, nullptr, nullptr)) == 0)
      seen += std::string("B") + name;
    firstA = firstB = 0;
  }
  EXPECT_EQ(seen, "ABAaBxAbByAc");
}

TEST_F(DirTreeTest, SubDirectoryPathsAtTheLimit) {
  // Parent paths of 1279 bytes fit the traversal's buffer; one more does not.
  struct Case {
    size_t parentLen;  // length of the path of the directory whose child is yielded
    int rc;
    size_t yielded;
  };
  // In the first case root, both long directories and leaf are yielded, 4 in all. In the second
  // the parent path leaves no room for the terminator, so the traversal fails at leaf, after 3.
  for (const Case& c : {Case{DT_SUBDIR_PATH_SIZE - 1, RC_FINISHED, 4}, Case{DT_SUBDIR_PATH_SIZE, RC_PATH_TOO_LONG, 3}}) {
    SCOPED_TRACE(c.parentLen);
    dtDestroy(tree);
    tree = dtCreate(7, "/home");
    // "/" + 600 + "/" + the rest, so that the parent path is parentLen long.
    std::string first(600, 'a'), second(c.parentLen - 2 - first.size(), 'b');
    std::string parent = "/" + first + "/" + second;
    ASSERT_EQ(parent.size(), c.parentLen);
    ASSERT_EQ(dtInsDir(tree, (parent + "/leaf").c_str(), nullptr, nullptr), 0);
    int rc = 0;
    auto got = traverse(tree, &rc);
    EXPECT_EQ(rc, c.rc);
    ASSERT_EQ(got.size(), c.yielded);
    if (c.rc == RC_FINISHED) {
      EXPECT_EQ(got.back(), (SubDir{parent, "leaf", 3, 1, false}));
    }
    // The traversal ended; another starts afresh.
    EXPECT_EQ(traverse(tree, &rc).size(), c.yielded);
  }
}

// Directories below the limit are left out and the traversal still ends with RC_FINISHED. The path
// buffer plays no part: even the parent path of the 600th level, 599 * 2 = 1198 bytes, would fit.
TEST_F(DirTreeTest, SubDirectoriesFollowAtMost511Levels) {
  std::string path;
  for (int i = 0; i < 600; ++i) path += "/d";
  ASSERT_EQ(dtInsDir(tree, path.c_str(), nullptr, nullptr), 0);
  int rc = 0;
  auto got = traverse(tree, &rc);
  EXPECT_EQ(rc, RC_FINISHED);
  ASSERT_EQ(got.size(), 512u);  // the root and 511 levels
  EXPECT_EQ(got.back().depth, 511);
}

TEST_F(DirTreeTest, FilesInAnotherPoolAreForgottenBeforeThatPoolGoes) {
  ASSERT_EQ(insDir(tree, "/kept", dirAttr(1)), 0);
  ASSERT_EQ(insFile(tree, "/kept", "/k", attr(1)), 0);
  int objPool = mpCreate(32);
  ASSERT_GT(objPool, 0);
  // The call returns the pool used until now, here the tree's own.
  EXPECT_EQ(dtChgMemPool(tree, objPool), tree->treePool);
  // One directory's files, a directory made on the way, and a file that
  // replaces one of the tree's own with a longer form.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(insFile(tree, "/work", ("/w" + std::to_string(i)).c_str(), attr(1)), 0);
  ASSERT_EQ(insFile(tree, "/new/sub", "/n", attr(1)), 0);
  // The longer form cannot go in place, so the new node lands in objPool and /kept loses this file
  // too once that pool is forgotten.
  ASSERT_EQ(insFile(tree, "/kept", "/k", attr(4000000000u, 1ull << 60)), 0);
  EXPECT_EQ(listed("/work", DT_KIND_FILE).size(), 200u);
  // An examination is left open on purpose: its cursor points at a file in objPool and must be
  // dropped with the switch.
  dtStrtExam(tree, "/work");
  // Must come before mpDestroy: this switch makes the tree let go of the files in objPool, which
  // would otherwise be left as dangling pointers.
  EXPECT_EQ(dtChgMemPool(tree, tree->treePool), objPool);
  EXPECT_EQ(dtGetNext(tree, DT_KIND_FILE, nullptr), nullptr);
  mpDestroy(objPool);
  // Nothing reaches the destroyed pool; the directories stay.
  EXPECT_EQ(listed("/work", DT_KIND_FILE), std::vector<std::string>{});
  EXPECT_EQ(listed("/new/sub", DT_KIND_FILE), std::vector<std::string>{});
  EXPECT_EQ(listed("/kept", DT_KIND_FILE), std::vector<std::string>{});
  EXPECT_EQ(listed("", DT_KIND_DIR), (std::vector<std::string>{"kept", "new", "work"}));
  fileSpec_t* spec = fmNewFileSpec("/home", "", "");
  std::vector<std::string> calls;
  EXPECT_EQ(dtWalk(tree, spec, recordCall, &calls), 0);
  // /new and /work were made without attributes and have no files left, so /kept is the one call.
  EXPECT_EQ(calls, std::vector<std::string>{" /kept"});
  fmDeleteFileSpec(spec);
  // Files go to the tree's pool again.
  ASSERT_EQ(insFile(tree, "/work", "/again", attr(2)), 0);
  EXPECT_EQ(listed("/work", DT_KIND_FILE), std::vector<std::string>{"/again"});
}

// One cursor serves all the lookups, which go forward, miss, and go back, so an answer must not
// depend on where the previous lookup ended.
TEST_F(DirTreeTest, FindFile) {
  // The size is the code of the name's letter, which shows whose attributes a lookup returned.
  for (const char* n : {"/a", "/c", "/e"}) ASSERT_EQ(insFile(tree, "/d", n, attr(n[1])), 0);
  dtFindCursor cursor;
  dtInitFindFile(&cursor);
  struct Case {
    const char* name;
    int caseSensitive;
    int found;
  };
  for (const Case& c : {Case{"/a", 1, 1}, Case{"/c", 1, 1}, Case{"/b", 1, 0}, Case{"/e", 1, 1}, Case{"/C", 1, 0},
                        Case{"/C", 0, 1}, Case{"/z", 1, 0}}) {
    SCOPED_TRACE(c.name);
    Attrib a{};
    EXPECT_EQ(dtFindFile(tree, "/d", c.name, &a, c.caseSensitive, &cursor), c.found);
    if (c.found) {
      // Setting 0x20 turns the capital into the small letter: "/C" is 0x43, and 0x43 | 0x20 = 0x63
      // is the size stored with "/c".
      EXPECT_EQ(a.size.lo, static_cast<uint32_t>(c.name[1] | (c.caseSensitive ? 0 : 0x20)));
    }
  }
  EXPECT_EQ(dtFindFile(tree, "/nodir", "/a", nullptr, 1, &cursor), 0);
}

TEST_F(DirTreeTest, CompareSettingAndItsAnswers) {
  EXPECT_EQ(dtSetCompare(DT_CASE_INSENSITIVE), DT_CASE_SENSITIVE);
  // 9 is no known setting: the call reports the current one and changes nothing, as the next
  // line's answer shows.
  EXPECT_EQ(dtSetCompare(9), DT_CASE_INSENSITIVE);
  EXPECT_EQ(dtSetCompare(DT_CASE_SENSITIVE), DT_CASE_INSENSITIVE);
  // Case-insensitive lookups find a name inserted in another case.
  ASSERT_EQ(dtInsFile(tree, "/Dir", "/F", nullptr), 0);
  dtSetCompare(DT_CASE_INSENSITIVE);
  EXPECT_EQ(listed("/dir", DT_KIND_FILE), std::vector<std::string>{"/F"});
  // With case ignored this reaches the existing node, which keeps the spelling it was first
  // inserted with.
  ASSERT_EQ(insFile(tree, "/DIR", "/f", attr(9)), 0);
  EXPECT_EQ(listed("/dir", DT_KIND_FILE), std::vector<std::string>{"/F"});
}

TEST_F(DirTreeTest, PrintedTreeIsIndentedThreeBlanksALevel) {
  for (const char* d : {"/b/y", "/a", "/b/x"}) ASSERT_EQ(dtInsDir(tree, d, nullptr, nullptr), 0);
  ASSERT_EQ(new_TraceObject(), 0);
  const std::string file = dir + "/trace.out";
  ASSERT_EQ(trBegin(file.c_str()), 0);
  // The source name in the prefix is what the loop below uses to pick out the tree's lines from
  // anything else in the trace.
  Trace[TR_PREFIX] = 1;  // each line names where it came from
  dtPrintDirTree(tree);
  Trace[TR_PREFIX] = 0;
  trClose();
  delete_TraceObject();
  // Read after trClose, so that what was printed has reached the file.
  std::ifstream in(file);
  std::vector<std::string> printed;
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find("dirtree.cpp(");
    // Takes what follows the "): " that closes the prefix, skipping exactly 3 characters so the
    // indentation survives. The root has an empty name and gives an empty line.
    if (at != std::string::npos) printed.push_back(line.substr(line.find("): ", at) + 3));
  }
  EXPECT_EQ(printed, (std::vector<std::string>{"", "   a", "   b", "      x", "      y"}));
}

}  // namespace
