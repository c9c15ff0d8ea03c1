// The selection trees without X: links, tri-state selection up and down,
// lazy loading of a real directory, and the file specs that the
// selection walk hands to the engine.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "attrib.h"
#include "dirlist.h"
#include "disktree.h"
#include "filesystemtree.h"
#include "filterengine.h"
#include "listdrawingenginebase.h"
#include "objectname.h"
#include "operands.h"
#include "pool.h"

namespace {

namespace fs = std::filesystem;

struct CoreTest : ::testing::Test {};
class TreeLinks : public CoreTest {};
class FileTreePaths : public CoreTest {};
class BaseTree : public CoreTest {};

using apptest::DiskTree;

std::vector<std::string> names(DcgBaseTree& t, void* first) {
  std::vector<std::string> out;
  for (void* n = first; n; n = t.cgGetSibling(n)) out.push_back(t.cgGetNodeName(n));
  return out;
}

void* named(DcgBaseTree& t, void* first, const std::string& name) {
  for (void* n = first; n; n = t.cgGetSibling(n))
    if (name == t.cgGetNodeName(n)) return n;
  return nullptr;
}

// Every node the selection walk answers, as fs|hl|ll.
std::vector<std::string> walk(DcgFileSystemTree& t, zqBool_t resolve) {
  std::vector<std::string> out;
  void* cursor = nullptr;
  while (t.cgGetNextSelection(&cursor, resolve)) {
    fileSpec_t* spec = fmNewFileSpec("", "", "");
    unsigned char type = 0;
    EXPECT_EQ(t.cgGetAsFileSpec(cursor, spec, &type, nullptr), 0);
    out.push_back(std::string(spec->fs) + "|" + spec->hl + "|" + spec->ll);
    fmDeleteFileSpec(spec);
    if (out.size() > 100) break;
  }
  return out;
}

TEST_F(TreeLinks, InsertOrderLevelsAndSort) {
  DcgHierTreeLinks links;
  int a, b, c, x, p1, p2, p3;
  S_TreeLink* root = links.cgInsSibling(nullptr, &a);
  S_TreeLink* parent = root;
  S_TreeLink* ca = links.cgInsChild(parent, &a);
  links.cgInsChild(parent, &b);
  EXPECT_EQ(links.cgGetDataItem(links.cgGetChild(parent)), &b);  // head insertion: b, a
  links.cgInsSibling(ca, &c);                                    // behind a: b, a, c
  EXPECT_EQ(links.cgGetDataItem(links.cgGetSibling(ca)), &c);
  EXPECT_EQ(links.cgGetNestingLevel(ca), 2);
  S_TreeLink* front = links.cgInsSibling(nullptr, &x);
  EXPECT_EQ(links.cgGetRoot(), front);
  EXPECT_EQ(links.cgGetNestingLevel(front), 1);
  EXPECT_EQ(links.cgGetSibling(front), root);

  S_TreeLink* l1 = links.cgInsPet(parent, &p1);
  S_TreeLink* l2 = links.cgInsSibling(l1, &p2);
  S_TreeLink* l3 = links.cgInsSibling(l2, &p3);
  S_TreeLink* order[] = {l3, l1, l2};
  EXPECT_EQ(links.cgSortItemsFromList(order, 3, bFalse), 2);
  EXPECT_EQ(links.cgGetPet(parent), l3);
  EXPECT_EQ(links.cgGetSibling(l1), l2);
  EXPECT_EQ(links.cgGetSibling(l2), nullptr);
  EXPECT_EQ(links.cgGetChild(parent)->data, reinterpret_cast<DcgBaseNode*>(&b));  // children untouched

  // A subset, a repeated item or the wrong list would lose entries: refused.
  S_TreeLink* subset[] = {l1, l2};
  S_TreeLink* twice[] = {l1, l1, l2};
  S_TreeLink* wrongList[] = {l3, l1, l2};
  EXPECT_EQ(links.cgSortItemsFromList(subset, 2, bFalse), -1);
  EXPECT_EQ(links.cgSortItemsFromList(twice, 3, bFalse), -1);
  EXPECT_EQ(links.cgSortItemsFromList(wrongList, 3, bTrue), -1);
  EXPECT_EQ(links.cgGetPet(parent), l3);
  EXPECT_EQ(links.cgSortItemsFromList(order, 0, bFalse), -1);
}

struct CountingEngine : DListDrawingEngineBase {
  explicit CountingEngine(int* deleted) : deleted_(deleted) {}
  ~CountingEngine() override { ++*deleted_; }
  int* deleted_;
};

TEST_F(BaseTree, FlagsEnginesAndFreeing) {
  int deleted = 0;
  {
    DiskTree t;
    for (unsigned char type : {1, 2, 3}) t.cgAddDrawingEngine(type, new CountingEngine(&deleted));
    EXPECT_EQ(t.cgGetDrawingEngineForType(9), nullptr);

    void* root = t.cgInsSibling(nullptr, t.cgCreateVolNode(const_cast<char*>("/fs"), zqSelContents));
    EXPECT_EQ(t.cgGetSelectionState(root), zqSelNone);  // 2 is never stored by a factory
    void* dir = t.cgInsChild(root, t.cgCreateDirNode(const_cast<char*>("/d"), nullptr, nullptr, bTrue, zqSelSelected));
    EXPECT_EQ(t.cgGetSelectionState(dir), zqSelSelected);
    EXPECT_EQ(t.cgCreateDirNode(const_cast<char*>("/"), nullptr, nullptr, bTrue, zqSelNone), nullptr);
    t.cgSetExpand(dir, bTrue);
    t.cgSetExpand(dir, bFalse);
    EXPECT_TRUE(t.cgWasExpandedPreviously(dir));
    EXPECT_FALSE(t.cgIsExpanded(dir));

    // A node never loaded keeps its marks: nothing below it can be expanded.
    t.cgSetExpand(dir, bTrue);
    EXPECT_EQ(t.cgSetCollapseRecursiv(dir), 0);
    EXPECT_TRUE(t.cgIsExpanded(dir));

    EXPECT_TRUE(t.cgObtainMutex());
    EXPECT_FALSE(t.cgObtainMutex());
    t.cgReleaseMutex();
    EXPECT_FALSE(t.cgIsMutexLocked());

    // Freed records leave their handles readable, not dangling.
    void* pet = t.cgInsPet(dir, t.cgCreateFileNode(const_cast<char*>("/f"), nullptr, nullptr, zqSelSelected));
    t.cgFreeAllDataInSubtree(dir);
    EXPECT_EQ(t.cgGetDataItem(dir), nullptr);
    EXPECT_EQ(t.cgGetDataItem(pet), nullptr);
    EXPECT_STREQ(t.cgGetNodeName(dir), "");
    EXPECT_EQ(t.cgCountInState(root, bFalse, zqSelSelected), 0u);
    EXPECT_EQ(t.cgLoadNode(dir, bTrue, bFalse), 0);
  }
  EXPECT_EQ(deleted, 3);
}

// A file space /fs with directory /d (files /f1 /f2, sub-directory /s with
// file /g) and a second directory /e, all built without reading anything.
struct SelectionTree : ::testing::Test {
  DiskTree t;
  void *fs, *d, *e, *f1, *f2, *s, *g, *hidden;
  void SetUp() override {
    fs = t.cgInsSibling(nullptr, t.cgCreateVolNode(const_cast<char*>("/fs"), zqSelNone));
    d = t.cgInsChild(fs, dir("/d"));
    e = t.cgInsSibling(d, dir("/e"));
    f1 = t.cgInsPet(d, file("/f1"));
    f2 = t.cgInsSibling(f1, file("/f2"));
    s = t.cgInsChild(d, dir("/s"));
    g = t.cgInsPet(s, file("/g"));
    hidden = t.cgInsPet(e, file("/h"));
    t.cgSetVisibility(hidden, bFalse);
  }
  DcgBaseNode* dir(const char* n) {
    DcgBaseNode* r = t.cgCreateDirNode(const_cast<char*>(n), nullptr, nullptr, bTrue, zqSelNone);
    r->flags |= NODE_LOADED | NODE_DIRS_LOADED | NODE_FILES_LOADED;
    return r;
  }
  DcgBaseNode* file(const char* n) { return t.cgCreateFileNode(const_cast<char*>(n), nullptr, nullptr, zqSelNone); }
  void* node(const std::string& n) {
    std::map<std::string, void*> m{{"fs", fs}, {"d", d}, {"e", e}, {"f1", f1}, {"f2", f2},
                                   {"s", s},   {"g", g}, {"h", hidden}};
    return m.at(n);
  }
};

TEST_F(SelectionTree, PropagatesUpAndDown) {
  struct Step {
    std::vector<std::pair<std::string, zqSelState_t>> set;
    std::map<std::string, zqSelState_t> expect;
  };
  const Step steps[] = {
      {{{"f1", zqSelSelected}}, {{"d", zqSelPartial}, {"fs", zqSelPartial}, {"f2", zqSelNone}}},
      {{{"f1", zqSelSelected}, {"f2", zqSelSelected}}, {{"d", zqSelPartial}, {"fs", zqSelPartial}}},
      {{{"f1", zqSelSelected}, {"f2", zqSelSelected}, {"g", zqSelSelected}},
       {{"s", zqSelContents}, {"d", zqSelContents}, {"fs", zqSelPartial}}},
      {{{"d", zqSelSelected}}, {{"f1", zqSelSelected}, {"g", zqSelSelected}, {"s", zqSelSelected}, {"fs", zqSelPartial}}},
      {{{"d", zqSelSelected}, {"e", zqSelSelected}},
       {{"fs", zqSelContents}, {"h", zqSelNone}, {"e", zqSelSelected}}},
      {{{"d", zqSelSelected}, {"f2", zqSelNone}}, {{"d", zqSelPartial}, {"f1", zqSelSelected}, {"fs", zqSelPartial}}},
      {{{"d", zqSelSelected}, {"d", zqSelNone}}, {{"d", zqSelNone}, {"g", zqSelNone}, {"fs", zqSelNone}}},
      {{{"d", zqSelPartial}}, {{"d", zqSelNone}, {"f1", zqSelNone}}},  // 1 and 2 are never set from outside
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::PrintToString(step.expect));
    TearDown();
    t.cgFreeAllData();
    t.~DiskTree();
    new (&t) DiskTree;
    SetUp();
    for (const auto& [n, st] : step.set) t.cgSetSelectionState(node(n), st, bTrue);
    for (const auto& [n, st] : step.expect) EXPECT_EQ(t.cgGetSelectionState(node(n)), st) << n;
  }
}

TEST_F(SelectionTree, WalkAnswersWholeOrResolved) {
  t.cgSetSelectionState(d, zqSelSelected, bTrue);
  t.cgSetSelectionState(f2, zqSelNone, bTrue);
  t.cgSetSelectionState(hidden, zqSelSelected, bTrue);  // invisible: left alone
  EXPECT_EQ(t.cgGetSelectionState(hidden), zqSelNone);
  // d is partial now: its selected file, then its sub-directory as a whole.
  EXPECT_EQ(walk(t, bFalse), (std::vector<std::string>{"/fs|/d|/f1", "/fs|/d/s|"}));
  EXPECT_EQ(walk(t, bTrue), (std::vector<std::string>{"/fs|/d|/f1", "/fs|/d/s|/g"}));

  t.cgSetSelectionState(e, zqSelSelected, bTrue);
  t.cgSetVisibility(hidden, bTrue);
  t.restrict();
  // With criteria in force a selected directory is never answered whole:
  // the file the filter hid while /e was selected stays out.
  EXPECT_EQ(walk(t, bFalse), (std::vector<std::string>{"/fs|/d|/f1", "/fs|/d/s|/g"}));
}

TEST_F(FileTreePaths, NodeFromDirAndMissingDirs) {
  DiskTree t;
  void* root = t.cgInsSibling(nullptr, t.cgCreateVolNode(const_cast<char*>("/"), zqSelNone));
  // The file spaces stand in the root's list here; a tree of one file space
  // list only has the root's own list to search.
  void* home = t.cgInsSibling(root, t.cgCreateVolNode(const_cast<char*>("/home"), zqSelNone));
  void* home2 = t.cgInsSibling(home, t.cgCreateVolNode(const_cast<char*>("/home2"), zqSelNone));
  for (void* n : {root, home, home2}) {
    t.cgGetDataItem(n)->flags |= NODE_LOADED | NODE_DIRS_LOADED | NODE_FILES_LOADED;
  }
  zqBool_t created = bFalse;
  void* x = t.cgAddMissingDirs(home2, const_cast<char*>("/x"), &created, bTrue);
  EXPECT_TRUE(created);
  void* c = t.cgAddMissingDirs(root, const_cast<char*>("/usr/bin"), &created, bTrue);
  EXPECT_TRUE(created);
  void* again = t.cgAddMissingDirs(root, const_cast<char*>("/usr/bin"), &created, bTrue);
  EXPECT_EQ(again, c);
  EXPECT_FALSE(created);

  // The root is a file space itself in this tree, so the search runs over
  // the list of its first child; build the usual shape: a machine above.
  DiskTree m;
  void* machine = m.cgInsSibling(nullptr, m.cgCreateMachineNode(const_cast<char*>("HOST"), zqSelNone));
  m.cgGetDataItem(machine)->flags |= NODE_LOADED | NODE_DIRS_LOADED | NODE_FILES_LOADED;
  void* slash = m.cgInsChild(machine, m.cgCreateVolNode(const_cast<char*>("/"), zqSelNone));
  void* mh = m.cgInsSibling(slash, m.cgCreateVolNode(const_cast<char*>("/home"), zqSelNone));
  void* mh2 = m.cgInsSibling(mh, m.cgCreateVolNode(const_cast<char*>("/home2"), zqSelNone));
  void* data = m.cgInsSibling(mh2, m.cgCreateVolNode(const_cast<char*>("DATA"), zqSelNone));
  static int dataEntry;
  static_cast<DcgFileSpaceNode*>(m.cgGetDataItem(data))->entry = &dataEntry;
  for (void* n : {slash, mh, mh2, data}) m.cgGetDataItem(n)->flags |= NODE_LOADED | NODE_DIRS_LOADED | NODE_FILES_LOADED;
  void* bin = m.cgAddMissingDirs(slash, const_cast<char*>("/usr/bin"), &created, bTrue);
  void* mx = m.cgAddMissingDirs(mh2, const_cast<char*>("/x"), &created, bTrue);
  void* ab = m.cgAddMissingDirs(data, const_cast<char*>("/a/b"), &created, bTrue);
  (void)x;

  char p1[] = "/usr/bin", p2[] = "/home2/x", p3[] = "/home2", p4[] = "/nowhere/y", p5[] = "HOST";
  EXPECT_EQ(m.cgGetNodeFromDir(p1, nullptr), bin);
  EXPECT_EQ(m.cgGetNodeFromDir(p2, nullptr), mx);
  EXPECT_EQ(m.cgGetNodeFromDir(p3, nullptr), mh2);
  EXPECT_EQ(m.cgGetNodeFromDir(p4, nullptr), nullptr);
  EXPECT_EQ(m.cgGetNodeFromDir(p5, nullptr), machine);
  char p6[] = "DATA/a/b";
  EXPECT_EQ(m.cgGetNodeFromDir(p6, nullptr), ab);

  char rel[CG_RELEVANT_PATH_ROOM];
  EXPECT_EQ(m.cgGetNodeRelevantPath(ab, rel), 0);
  EXPECT_STREQ(rel, "DATA/a/b");
  char q[CG_QUALIFIED_ROOM];
  EXPECT_EQ(m.cgGetQualifiedName(ab, bFalse, q), 0);
  EXPECT_STREQ(q, "HOSTDATA/a/b");
  void* entry = nullptr;
  m.cgGetVolIdentifier(ab, &entry);
  EXPECT_EQ(entry, &dataEntry);

  // A name too long for the directory part is refused, not cut.
  std::string longName = "/" + std::string(1100, 'n');
  void* deep = m.cgInsChild(ab, m.cgCreateDirNode(longName.data(), nullptr, nullptr, bTrue, zqSelNone));
  EXPECT_EQ(m.cgGetAsFileSpec(deep, nullptr, nullptr, nullptr), RC_PATH_TOO_LONG);
}

TEST_F(FileTreePaths, BracedFileSpaceName) {
  // The braced form names the file space by its entry's name; the display
  // name is different and is what the result path carries.
  struct Braced : DiskTree {
    int cgAppendVol(void* node, char* fsOut, void** entry) override {
      if (!std::strcmp(cgGetNodeName(node), "DATA")) {
        std::strcpy(fsOut, "/data");
        return 0;
      }
      return DcgFileSystemTree::cgAppendVol(node, fsOut, entry);
    }
  } t;
  void* machine = t.cgInsSibling(nullptr, t.cgCreateMachineNode(const_cast<char*>("HOST"), zqSelNone));
  t.cgGetDataItem(machine)->flags |= NODE_LOADED | NODE_DIRS_LOADED | NODE_FILES_LOADED;
  void* data = t.cgInsChild(machine, t.cgCreateVolNode(const_cast<char*>("DATA"), zqSelNone));
  t.cgGetDataItem(data)->flags |= NODE_LOADED | NODE_DIRS_LOADED | NODE_FILES_LOADED;
  zqBool_t created;
  void* ab = t.cgAddMissingDirs(data, const_cast<char*>("/a/b"), &created, bTrue);
  char dir[] = "{/data}:/a/b";
  EXPECT_EQ(t.cgGetNodeFromDir(dir, nullptr), ab);
  EXPECT_STREQ(dir, "DATA/a/b");
}

// A real directory: files, a sub-directory, symbolic links to a file and to
// a directory, and a directory the reading user may not open.
class DiskTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqvtreeXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    top_ = tmpl;
    chmod(top_.c_str(), 0755);
    fs::create_directories(top_ + "/sub/deep");
    fs::create_directories(top_ + "/locked");
    for (auto f : {"/a.txt", "/b.txt", "/sub/c.txt", "/sub/deep/d.txt", "/locked/secret"})
      std::ofstream(top_ + f) << "x";
    fs::create_symlink(top_ + "/a.txt", top_ + "/link");
    fs::create_symlink(top_ + "/sub", top_ + "/dirlink");
    chmod((top_ + "/locked").c_str(), 0700);

    // File space and path of the top directory as the engine splits them.
    fileSpec_t* spec = parseBackOperand(top_.c_str());
    ASSERT_NE(spec, nullptr);
    fsName_ = spec->fs;
    std::string rest = std::string(spec->hl) + spec->ll;
    fmDeleteFileSpec(spec);
    machine_ = t_.cgInsSibling(nullptr, t_.cgCreateMachineNode(const_cast<char*>("HOST"), zqSelNone));
    t_.cgGetDataItem(machine_)->flags |= NODE_LOADED | NODE_DIRS_LOADED | NODE_FILES_LOADED;
    void* fsNode = t_.cgInsChild(machine_, t_.cgCreateVolNode(fsName_.data(), zqSelNone));
    zqBool_t created;
    topNode_ = t_.cgAddMissingDirs(fsNode, rest.data(), &created, bFalse);
    ASSERT_TRUE(created);
  }
  void TearDown() override { fs::remove_all(top_); }

  DiskTree t_;
  std::string top_, fsName_;
  void* machine_ = nullptr;
  void* topNode_ = nullptr;
};

TEST_F(DiskTreeTest, LoadsLazilyInNameOrder) {
  ASSERT_EQ(t_.cgLoadNode(topNode_, bTrue, bFalse), 0);
  EXPECT_TRUE(t_.cgIsNodeLoaded(topNode_));
  EXPECT_EQ(names(t_, t_.cgGetChild(topNode_)), (std::vector<std::string>{"/locked", "/sub"}));
  EXPECT_EQ(names(t_, t_.cgGetPet(topNode_)), (std::vector<std::string>{"/a.txt", "/b.txt", "/dirlink", "/link"}));
  EXPECT_EQ(t_.cgGetChild(named(t_, t_.cgGetChild(topNode_), "/sub")), nullptr);  // not read until opened
  int reads = t_.reads;
  EXPECT_EQ(t_.cgLoadNode(topNode_, bTrue, bFalse), 0);
  EXPECT_EQ(t_.reads, reads);

  // A load issued from inside a load is refused and reads nothing.
  void* sub = named(t_, t_.cgGetChild(topNode_), "/sub");
  static DiskTree* tree;
  static void* other;
  static int nested;
  tree = &t_;
  other = named(t_, t_.cgGetChild(topNode_), "/locked");
  nested = 0;
  t_.cgRegisterCallback([](char*, int, void*) { nested = tree->cgLoadNode(other, bTrue, bFalse); return 0; }, nullptr);
  ASSERT_EQ(t_.cgLoadNode(sub, bTrue, bFalse), 0);
  EXPECT_EQ(nested, RC_TREE_LOADING);
  EXPECT_FALSE(t_.cgIsNodeLoaded(other));
  t_.cgRegisterCallback(nullptr, nullptr);

  // An empty directory loses its expand symbol once read.
  void* deep = named(t_, t_.cgGetChild(sub), "/deep");
  fs::remove(top_ + "/sub/deep/d.txt");
  ASSERT_EQ(t_.cgLoadNode(deep, bTrue, bFalse), 0);
  EXPECT_FALSE(t_.cgIsCollapsable(deep));
}

TEST_F(DiskTreeTest, UnreadableAndFailedReadsLeaveTheNodeAsItWas) {
  ASSERT_EQ(t_.cgLoadNode(topNode_, bTrue, bFalse), 0);
  void* locked = named(t_, t_.cgGetChild(topNode_), "/locked");
  passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(setresuid(static_cast<uid_t>(-1), nobody->pw_uid, static_cast<uid_t>(-1)), 0);
  int rc = t_.cgLoadNode(locked, bTrue, bFalse);
  ASSERT_EQ(setresuid(static_cast<uid_t>(-1), 0, static_cast<uid_t>(-1)), 0);
  EXPECT_EQ(rc, RC_ACCESS_DENIED);
  EXPECT_FALSE(t_.cgIsNodeLoaded(locked));
  EXPECT_EQ(t_.cgGetPet(locked), nullptr);

  // A read that ends half way takes back what it inserted; the next one
  // lists every entry once.
  void* sub = named(t_, t_.cgGetChild(topNode_), "/sub");
  t_.cgSetSelectionState(sub, zqSelSelected, bTrue);
  t_.failAfter = 1;
  EXPECT_EQ(t_.cgLoadNode(sub, bTrue, bFalse), RC_NO_MEMORY);
  EXPECT_FALSE(t_.cgIsNodeLoaded(sub));
  EXPECT_EQ(t_.cgGetChild(sub), nullptr);
  EXPECT_EQ(t_.cgGetPet(sub), nullptr);
  t_.failAfter = 0;
  ASSERT_EQ(t_.cgLoadNode(sub, bTrue, bFalse), 0);
  EXPECT_EQ(names(t_, t_.cgGetChild(sub)), (std::vector<std::string>{"/deep"}));
  EXPECT_EQ(names(t_, t_.cgGetPet(sub)), (std::vector<std::string>{"/c.txt"}));
  EXPECT_EQ(t_.cgCountInState(sub, bTrue, zqSelSelected), 1u);
}

TEST_F(DiskTreeTest, SelectionBecomesTheEnginesFileSpecs) {
  ASSERT_EQ(t_.cgLoadNode(topNode_, bTrue, bFalse), 0);
  void* sub = named(t_, t_.cgGetChild(topNode_), "/sub");
  t_.cgSetSelectionState(named(t_, t_.cgGetPet(topNode_), "/link"), zqSelSelected, bTrue);
  t_.cgSetSelectionState(sub, zqSelSelected, bTrue);  // not loaded: inherited by what a read finds

  // Each answered file names exactly what the engine makes of its path.
  std::vector<std::string> expected;
  for (const char* p : {"/link", "/sub/c.txt", "/sub/deep/d.txt"}) {
    fileSpec_t* spec = parseBackOperand((top_ + p).c_str());
    ASSERT_NE(spec, nullptr);
    expected.push_back(std::string(spec->fs) + "|" + spec->hl + "|" + spec->ll);
    fmDeleteFileSpec(spec);
  }
  EXPECT_EQ(walk(t_, bTrue), expected);

  // Answered whole, the directory is its full path with no file name.
  std::vector<std::string> whole = walk(t_, bFalse);
  ASSERT_EQ(whole.size(), 2u);
  EXPECT_EQ(whole[0], expected[0]);
  std::string dirPath = whole[1].substr(0, whole[1].find('|')) + whole[1].substr(whole[1].find('|') + 1);
  dirPath.pop_back();  // the empty file name's separator
  EXPECT_EQ(fs::path(fsName_ == "/" ? dirPath.substr(1) : dirPath), fs::path(top_ + "/sub"));
  EXPECT_EQ(t_.cgGetSelectionState(topNode_), zqSelPartial);
}

}  // namespace
