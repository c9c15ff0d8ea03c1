// Ordering of tree siblings by name, size and dates, both directions, and
// the handle collection the find results use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "attrib.h"
#include "filesystemtree.h"
#include "sortnode.h"

namespace {

class PlainTree : public DcgFileSystemTree {
 public:
  PlainTree() : DcgFileSystemTree(cliBackup) {}
};

struct FileDef {
  const char* name;
  uint64_t size;
  int64_t mtime;
};

// A file space "/fs" with one directory holding the files in the given
// order, and three sub-directories.
struct Fixture {
  PlainTree tree;
  void* fs = nullptr;
  void* dir = nullptr;

  explicit Fixture(const std::vector<FileDef>& files) {
    fs = tree.cgInsSibling(nullptr, tree.cgCreateVolNode(const_cast<char*>("/fs"), zqSelNone));
    dir = tree.cgInsChild(fs, tree.cgCreateDirNode(const_cast<char*>("/d"), nullptr, nullptr, bTrue, zqSelNone));
    void* prev = nullptr;
    for (const FileDef& f : files) {
      Attrib a{};
      a.size = {static_cast<uint32_t>(f.size >> 32), static_cast<uint32_t>(f.size)};
      a.dep.mtime = f.mtime;
      a.dep.ctime = -f.mtime;
      a.dep.atime = f.mtime;
      DcgBaseNode* r = tree.cgCreateFileNode(const_cast<char*>(f.name), &a, nullptr, zqSelNone);
      prev = prev ? tree.cgInsSibling(prev, r) : tree.cgInsPet(dir, r);
    }
  }

  std::vector<std::string> files() {
    std::vector<std::string> out;
    for (void* n = tree.cgGetPet(dir); n; n = tree.cgGetSibling(n)) out.push_back(tree.cgGetNodeName(n));
    return out;
  }
};

using Names = std::vector<std::string>;

TEST(Sorting, FilesByFieldAndDirection) {
  // c and b2 share a size, a and b share a date; "b" appears twice.
  const std::vector<FileDef> files = {
      {"/c", 10, 300}, {"/a", 1ull << 33, 100}, {"/b", 5, 100}, {"/b2", 10, 200}, {"/b", 7, 50}};
  struct Case {
    DSortNodeSortingItem field;
    int descending;
    Names want;
  } cases[] = {
      {SORT_BY_NAME, 0, {"/a", "/b", "/b", "/b2", "/c"}},
      {SORT_BY_NAME, 1, {"/c", "/b2", "/b", "/b", "/a"}},
      // Equal sizes fall back to the name; a size over 32 bits sorts last.
      {SORT_BY_SIZE, 0, {"/b", "/b", "/b2", "/c", "/a"}},
      {SORT_BY_SIZE, 1, {"/a", "/c", "/b2", "/b", "/b"}},
      {SORT_BY_MODIFIED, 0, {"/b", "/a", "/b", "/b2", "/c"}},
      {SORT_BY_MODIFIED, 1, {"/c", "/b2", "/b", "/a", "/b"}},
      {SORT_BY_CREATED, 0, {"/c", "/b2", "/a", "/b", "/b"}},  // negative times are ordered as signed
      {SORT_BY_ACCESSED, 0, {"/b", "/a", "/b", "/b2", "/c"}},
      // The file list's path field compares nodes: by name.
      {SORT_BY_PATH, 0, {"/a", "/b", "/b", "/b2", "/c"}},
  };
  for (const Case& c : cases) {
    Fixture f(files);
    DSortNodeClass sorter;
    SortBaseMode mode{c.descending, c.field};
    sorter.Sort(&f.tree, &mode, f.tree.cgGetPet(f.dir), bFalse);
    EXPECT_EQ(f.files(), c.want) << "field " << c.field << " descending " << c.descending;
    EXPECT_EQ(sorter.cgGetCount(), 0u);
    // The find results' collected handles come in the same order (all in
    // one directory, so by path too).
    Fixture g(files);
    DSortNodeClass collected;
    collected.compareByHandle = 1;
    for (void* n = g.tree.cgGetPet(g.dir); n; n = g.tree.cgGetSibling(n)) collected.cgAddNode(n);
    collected.cgSortCustomList(&g.tree, &mode);
    Names got;
    while (void* n = collected.cgGetNextNode()) got.push_back(g.tree.cgGetNodeName(n));
    EXPECT_EQ(got, c.want) << "collected, field " << c.field << " descending " << c.descending;
  }
}

TEST(Sorting, TiesKeepTreeOrderAndDirectoriesGoByName) {
  Fixture f({{"/x", 1, 1}, {"/x", 1, 1}, {"/x", 1, 1}});
  std::vector<void*> before;
  for (void* n = f.tree.cgGetPet(f.dir); n; n = f.tree.cgGetSibling(n)) before.push_back(n);
  DSortNodeClass sorter;
  SortBaseMode bySize{0, SORT_BY_SIZE};
  sorter.Sort(&f.tree, &bySize, before[0], bFalse);
  std::vector<void*> after;
  for (void* n = f.tree.cgGetPet(f.dir); n; n = f.tree.cgGetSibling(n)) after.push_back(n);
  EXPECT_EQ(after, before);

  // Directories under the size field: by name, whatever their sizes.
  void* prev = nullptr;
  for (auto [name, size] : {std::pair{"/m", 1u}, {"/z", 0u}, {"/a", 9u}}) {
    Attrib a{};
    a.size = {0, size};
    DcgBaseNode* r = f.tree.cgCreateDirNode(const_cast<char*>(name), &a, nullptr, bTrue, zqSelNone);
    prev = prev ? f.tree.cgInsSibling(prev, r) : f.tree.cgInsChild(f.dir, r);
  }
  DSortNodeClass dirs;
  dirs.Sort(&f.tree, &bySize, f.tree.cgGetChild(f.dir), bFalse);
  Names got;
  for (void* n = f.tree.cgGetChild(f.dir); n; n = f.tree.cgGetSibling(n)) got.push_back(f.tree.cgGetNodeName(n));
  EXPECT_EQ(got, (Names{"/a", "/m", "/z"}));

  // A chain of one stays as it is.
  Fixture one({{"/only", 1, 1}});
  DSortNodeClass single;
  single.Sort(&one.tree, &bySize, one.tree.cgGetPet(one.dir), bFalse);
  EXPECT_EQ(one.files(), Names{"/only"});
}

TEST(Sorting, CollectedHandlesByPathGrowingByThree) {
  // Files of two directories; by path the directory decides first.
  Fixture f({{"/b", 1, 1}, {"/a", 2, 2}});
  void* other = f.tree.cgInsSibling(f.dir, f.tree.cgCreateDirNode(const_cast<char*>("/c"), nullptr, nullptr, bTrue,
                                                                   zqSelNone));
  void* late = f.tree.cgInsPet(other, f.tree.cgCreateFileNode(const_cast<char*>("/0"), nullptr, nullptr, zqSelNone));
  DSortNodeClass sorter;
  sorter.compareByHandle = 1;
  sorter.cgAddNode(late);
  for (void* n = f.tree.cgGetPet(f.dir); n; n = f.tree.cgGetSibling(n)) sorter.cgAddNode(n);
  SortBaseMode byPath{0, SORT_BY_PATH};
  sorter.cgSortCustomList(&f.tree, &byPath);
  Names got;
  while (void* n = sorter.cgGetNextNode()) got.push_back(f.tree.cgGetNodeName(n));
  EXPECT_EQ(got, (Names{"/0", "/a", "/b"}));  // /fs/c/0, /fs/d/a, /fs/d/b
  EXPECT_EQ(sorter.cgGetCount(), 0u);
  sorter.cgAddNode(late);
  for (void* n = f.tree.cgGetPet(f.dir); n; n = f.tree.cgGetSibling(n)) sorter.cgAddNode(n);
  SortBaseMode byPathDown{1, SORT_BY_PATH};
  sorter.cgSortCustomList(&f.tree, &byPathDown);
  got.clear();
  while (void* n = sorter.cgGetNextNode()) got.push_back(f.tree.cgGetNodeName(n));
  EXPECT_EQ(got, (Names{"/b", "/a", "/0"}));

  DSortNodeClass big;
  int dummy[1000];
  for (int i = 0; i < 998; ++i) big.cgAddNode(&dummy[i]);
  EXPECT_EQ(big.cgGetCapacity(), 1000u);
  big.cgAddNode(&dummy[998]);
  big.cgAddNode(&dummy[999]);  // the 1000th handle
  EXPECT_EQ(big.cgGetCapacity(), 3000u);
  EXPECT_EQ(big.cgGetCount(), 1000u);
}

}  // namespace
