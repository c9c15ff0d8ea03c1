// The file tree on a flat directory of 10^5 files: read it into the tree,
// select every file one by one (each change recomputes the parent), and walk
// the selection, beside `ls -f` of the same directory in the same run, and
// beside `ls -f -l`, which reads every entry's status as the tree's listing
// does. The upward rule that walks all siblings on every change runs beside
// it on a smaller directory, to show the order it had.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dirlist.h"
#include "filesystemtree.h"
#include "login.h"
#include "objectname.h"
#include "pool.h"
#include "sidebyside.h"

// Each measurement builds a tree, loads it through the cgGetNodeEntries override, marks its files
// and counts them back, then divides the elapsed time by the number of entries so that different
// sizes compare. FlatTree supplies the listing and WalkingTree replaces only the upward
// propagation, which lets one template time both. The pools must be set up before a tree lists a
// directory, and the test directories are made before timing starts and kept for later runs.
int gsLoginCallback(unsigned, loginStruct_t*) { return RC_ABORT_BY_USER; }

namespace {

const std::string kRoot = "/tmp/zq-bench-filetree";

class FlatTree : public DcgFileSystemTree {
 public:
  explicit FlatTree(const std::string& dir) : DcgFileSystemTree(cliBackup) {
    fsNode = cgInsSibling(nullptr, cgCreateVolNode(const_cast<char*>(dir.c_str()), zqSelNone));
  }
  void* fsNode;

  // The entries are read into a temporary pool that is destroyed before returning, so nothing in
  // files may be used after that. A failed listing adds no nodes and its code is returned.
  int cgGetNodeEntries(void* node, unsigned char) override {
    fileSpec_t* spec = fmNewFileSpec(cgGetNodeName(node), "", "");
    int pool = mpCreate(64);
    DirEntNode* files = nullptr;
    int rc = fioGetDirEntries2(nullptr, pool, pool, spec, nullptr, &files, FIO_OP_SELECTIVE, 1, 1, 1, 0);
    void* prev = nullptr;
    for (DirEntNode* e = files; rc == 0 && e; e = e->next) {
      // Node names carry their leading slash.
      std::string name(1, '/');
      name += e->name;
      DcgBaseNode* r = cgCreateFileNode(name.data(), &e->attributes, nullptr, zqSelNone);
      // The first file becomes the node's pet and later ones follow prev. If an insertion fails,
      // prev stays at the last good node, so the chain continues from there.
      void* n = prev ? cgInsSibling(prev, r) : cgInsPet(node, r);
      if (n) prev = n;
    }
    mpDestroy(pool);
    fmDeleteFileSpec(spec);
    return rc;
  }
};

// The upward rule as a walk over every child and pet, for comparison.
class WalkingTree : public FlatTree {
 public:
  using FlatTree::FlatTree;
  void cgPropagateSelectionChangeUp(void* node, zqSelState_t state) override {
    for (; node; node = cgGetParent(node)) {
      // A partial state settles the answer for every ancestor, so both loops are skipped.
      bool disagrees = state == zqSelPartial;
      for (void* c = cgGetChild(node); c && !disagrees; c = cgGetSibling(c)) {
        zqSelState_t s = cgGetSelectionState(c);
        disagrees = state == zqSelNone ? s != zqSelNone : s <= zqSelPartial;
      }
      // Marking pets in list order makes the k-th change pass k marked files before it meets an
      // unmarked one: about 2*10^8 steps in total for 20000 files.
      for (void* p = cgGetPet(node); p && !disagrees; p = cgGetSibling(p)) {
        zqSelState_t s = cgGetSelectionState(p);
        disagrees = state == zqSelNone ? s >= zqSelContents : s == zqSelNone;
      }
      zqSelState_t next = disagrees ? zqSelPartial : (state >= zqSelContents ? zqSelContents : zqSelNone);
      setRecordState(static_cast<S_TreeLink*>(node), next);
      state = next;
    }
  }
};

std::string flatDir(long n) {
  std::string dir = kRoot + "/flat-" + std::to_string(n);
  std::string ready = dir + ".ready";
  // The marker is created after the last file, so an interrupted build is removed and redone.
  if (access(ready.c_str(), F_OK) == 0) return dir;
  std::system(("rm -rf '" + dir + "'").c_str());
  mkdir(kRoot.c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  for (long i = 0; i < n; ++i) {
    // The multiplier shares no factor with the sizes used, so each name occurs once, in scattered
    // order: for n = 20000 the first are 0, 7919, 15838, 3757.
    int fd = open((dir + "/file" + std::to_string(i * 7919 % n) + ".dat").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC,
                  0644);
    if (fd >= 0) close(fd);
  }
  int fd = open(ready.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  return dir;
}

// The time includes building and destroying the tree.
template <class Tree>
double loadSelectWalk(const std::string& dir, long n) {
  return bench::timeNs([&] {
           Tree t(dir);
           t.cgLoadNode(t.fsNode, bFalse, bFalse);
           for (void* p = t.cgGetPet(t.fsNode); p; p = t.cgGetSibling(p)) t.cgSetSelectionState(p, zqSelSelected, bTrue);
           void* cursor = nullptr;
           long found = 0;
           while (t.cgGetNextSelection(&cursor, bTrue)) ++found;
           // Stops the benchmark if a file was missed or the parent did not end as fully selected.
           if (found != n || t.cgGetSelectionState(t.fsNode) != zqSelContents) std::abort();
         }) /
         static_cast<double>(n);
}

// The time includes starting the shell and ls, spread over n entries.
double lsF(const std::string& dir, long n, const char* flags = "-f") {
  return bench::timeNs([&] { std::system(("ls " + std::string(flags) + " '" + dir + "' > /dev/null").c_str()); }) /
         static_cast<double>(n);
}

void report(const char* what, long n, const bench::Pair& p, const char* ref = "ls -f") {
  std::printf("%-34s %7ld entries: %9.1f ns/entry, %-8s %7.1f ns/entry, ratio %.1f\n", what, n, p.ours, ref, p.ref,
              p.ratio);
}

}  // namespace

int main() {
  mpPoolInit();
  const long big = 100000, small = 20000;
  std::string bigDir = flatDir(big), smallDir = flatDir(small);
  report("load, select each, walk", big,
         bench::sideBySide(5, [&] { return loadSelectWalk<FlatTree>(bigDir, big); }, [&] { return lsF(bigDir, big); }));
  report("load, select each, walk", big,
         bench::sideBySide(5, [&] { return loadSelectWalk<FlatTree>(bigDir, big); },
                           [&] { return lsF(bigDir, big, "-f -l"); }),
         "ls -f -l");
  report("load, select each, walk", small,
         bench::sideBySide(5, [&] { return loadSelectWalk<FlatTree>(smallDir, small); },
                           [&] { return lsF(smallDir, small); }));
  report("the same, sibling walk upwards", small,
         bench::sideBySide(3, [&] { return loadSelectWalk<WalkingTree>(smallDir, small); },
                           [&] { return lsF(smallDir, small); }));
  return 0;
}
