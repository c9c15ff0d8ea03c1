// The tree and list views' logic at 10^3, 10^4 and 10^5 entries, beside
// the standard library doing the least the same job needs:
//   expand   opening a directory of n subdirectories (sorted by name, one
//            row each, in batch mode) and closing it again; reference:
//            std::stable_sort of the same handles by name into a vector
//   scroll   a directory of n subdirectories with 99% hidden, scrolled row
//            by row through its visible rows, each step drawing the row
//            that came into view (its options and tree lines), then whole
//            pages of 40 rows; reference: a vector walk over the same rows
//            reading their visibility and level
//   sort     a file list of n files filled in each sort field's order;
//            reference: std::stable_sort of the records by the same field
// Prints nanoseconds per row and the ratio to the reference; none should
// grow with the rows.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arrayviewmodel.h"
#include "attrib.h"
#include "cellliststate.h"
#include "drawoptions.h"
#include "filesystemtree.h"
#include "sidebyside.h"

namespace {

class MemTree : public DcgFileSystemTree {
 public:
  MemTree() : DcgFileSystemTree(cliBackup) {}
  int cgGetNodeEntries(void*, unsigned char) override { return 0; }
};

struct NoPort : DArrayViewPort {
  void portRefresh() override {}
  void portRefreshRow(int) override {}
  void portRefreshHeader() override {}
  void portSetCellWidth(int) override {}
  void portCellRange(int, Range*) override {}
  bool portClickPosition(int*, int*) override { return false; }
  bool portShiftPressed() override { return false; }
  int portHeaderHeight() override { return 20; }
  void portMotionScroll(int) override {}
  MotifDrawingContext* portContext() override { return nullptr; }
  void portStatus(void*) override {}
  void portHighlightChanged() override {}
};

void loaded(DcgBaseTree& t, void* h) { t.cgGetDataItem(h)->flags |= NODE_LOADED | NODE_DIRS_LOADED | NODE_FILES_LOADED; }

// A file space with one directory of n entries in shuffled name order:
// subdirectories, or files with sizes and times.
struct Fixture {
  MemTree tree;
  void* fs;
  void* dir;
  std::vector<void*> entries;
  Fixture(int n, bool files, int visibleEvery, bool shuffled = true) {
    std::string name = "/fs";
    fs = tree.cgInsSibling(nullptr, tree.cgCreateVolNode(name.data(), zqSelNone));
    name = "/dir";
    dir = tree.cgInsChild(fs, tree.cgCreateDirNode(name.data(), nullptr, nullptr, bTrue, zqSelNone));
    loaded(tree, fs);
    loaded(tree, dir);
    tree.cgSetExpand(fs, bTrue);
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) order[static_cast<size_t>(i)] = i;
    std::mt19937 rng(7);
    if (shuffled) std::shuffle(order.begin(), order.end(), rng);
    void* prev = nullptr;
    for (int i : order) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "/e%07d", i);
      DcgBaseNode* r;
      if (files) {
        Attrib a{};
        uint64_t size = rng() % 100000;
        a.size = {static_cast<uint32_t>(size >> 32), static_cast<uint32_t>(size)};
        a.dep.mtime = 1700000000 + static_cast<int64_t>(rng() % 1000000);
        a.dep.ctime = a.dep.mtime - 10;
        a.dep.atime = a.dep.mtime + static_cast<int64_t>(rng() % 1000);
        r = tree.cgCreateFileNode(buf, &a, nullptr, zqSelNone);
      } else {
        r = tree.cgCreateDirNode(buf, nullptr, nullptr, bTrue, zqSelNone);
      }
      r->flags |= NODE_LOADED | NODE_DIRS_LOADED | NODE_FILES_LOADED;
      void* h = prev ? tree.cgInsSibling(prev, r) : (files ? tree.cgInsPet(dir, r) : tree.cgInsChild(dir, r));
      prev = h;
      if (i % visibleEvery) tree.cgSetVisibility(h, bFalse);
      entries.push_back(h);
    }
  }
};

struct Rows : MotifCellListState {
  Rows() {
    setCellHeight(20);
    setAreaSize(400, 40 * 20);
  }
};

int byName(DcgBaseTree& t, void* a, void* b) { return std::strcmp(t.cgGetNodeName(a), t.cgGetNodeName(b)); }

}  // namespace

int main() {
  NoPort port;
  std::printf("%8s %9s %10s %10s %10s %7s %10s %10s %10s %7s\n", "entries", "order", "expand", "collapse",
              "ref", "ratio", "scroll-row", "scroll-page", "walk", "ratio");
  for (int n : {1000, 10000, 100000}) {
    // Entries made in name order, and made shuffled (the sort then relinks
    // the chain out of the order the nodes lie in memory).
    bench::Pair expand[2];
    double collapseNs[2] = {};
    for (int shuffled = 0; shuffled < 2; shuffled++) {
      Fixture f(n, false, 1, shuffled != 0);
      Rows rows;
      DHierViewModel hier(rows, port);
      hier.tree = &f.tree;
      expand[shuffled] = bench::sideBySide(
          5,
          [&] {
            hier.fillFromTree();
            double t = bench::timeNs([&] { hier.expandNode(1, f.dir); });
            collapseNs[shuffled] = bench::timeNs([&] { hier.collapseNode(1, f.dir); }) / n;
            rows.removeAll();
            return t / n;
          },
          [&] {
            std::vector<void*> out;
            double t = bench::timeNs([&] {
              std::vector<void*> chain;
              for (void* c = f.tree.cgGetChild(f.dir); c; c = f.tree.cgGetSibling(c)) chain.push_back(c);
              std::stable_sort(chain.begin(), chain.end(), [&](void* a, void* b) { return byName(f.tree, a, b) < 0; });
              for (void* c : chain)
                if (f.tree.cgIsNodeVisible(c)) out.push_back(c);
            });
            return t / n;
          });
    }

    // 99% hidden: n / 100 rows below the directory.
    Fixture g(n, false, 100);
    Rows grows;
    DHierViewModel view(grows, port);
    view.tree = &g.tree;
    view.fillFromTree();
    view.expandNode(1, g.dir);
    const int shown = grows.count;
    double pageNs = 0;
    bench::Pair scroll = bench::sideBySide(
        5,
        [&] {
          double t = bench::timeNs([&] {
            for (int i = 0; i < shown; i++) {
              DTreeLineScan pass(&g.tree, &grows);  // one drawing pass per step
              DDrawOptions o;
              view.rowOptions(grows.dataAt(i), i, &o, &pass);
            }
          });
          pageNs = bench::timeNs([&] {
                     for (int top = 0; top < shown; top += 40) {
                       DTreeLineScan pass(&g.tree, &grows);
                       for (int i = top; i < std::min(shown, top + 40); i++) {
                         DDrawOptions o;
                         view.rowOptions(grows.dataAt(i), i, &o, &pass);
                       }
                     }
                   }) /
                   shown;
          return t / shown;
        },
        [&] {
          std::vector<void*> handles;
          for (int i = 0; i < shown; i++) handles.push_back(grows.dataAt(i));
          long sum = 0;
          double t = bench::timeNs([&] {
            for (void* h : handles) sum += g.tree.cgIsNodeVisible(h) + g.tree.cgGetNestingLevel(h);
          });
          if (sum == 42) std::printf(" ");
          return t / shown;
        });
    for (int shuffled = 0; shuffled < 2; shuffled++)
      std::printf("%8d %9s %10.1f %10.1f %10.1f %7.2f %10.1f %10.1f %10.1f %7.2f\n", n, shuffled ? "shuffled" : "by-name",
                  expand[shuffled].ours, collapseNs[shuffled], expand[shuffled].ref, expand[shuffled].ratio, scroll.ours,
                  pageNs, scroll.ref, scroll.ratio);
  }

  std::printf("\n%8s %6s %10s %10s %7s\n", "files", "field", "fill+sort", "std-sort", "ratio");
  const DSortNodeSortingItem fields[] = {SORT_BY_NAME, SORT_BY_SIZE, SORT_BY_CREATED, SORT_BY_MODIFIED,
                                         SORT_BY_ACCESSED};
  for (int n : {1000, 10000, 100000}) {
    Fixture f(n, true, 1);
    Rows rows;
    DListViewModel list(rows, port);
    list.tree = &f.tree;
    for (DSortNodeSortingItem field : fields) {
      list.sortMode.field = field;
      list.sortMode.descending = 0;
      bench::Pair p = bench::sideBySide(
          5,
          [&] {
            // First into another order, so that the timed fill sorts.
            SortBaseMode wanted = list.sortMode;
            list.sortMode = {1, field == SORT_BY_NAME ? SORT_BY_SIZE : SORT_BY_NAME};
            list.removeAllItems();
            list.addItemsFromDir(f.dir, f.dir);
            list.sortMode = wanted;
            list.removeAllItems();
            return bench::timeNs([&] { list.addItemsFromDir(f.dir, f.dir); }) / n;
          },
          [&] {
            std::vector<DcgBaseNode*> nodes;
            for (void* e = f.tree.cgGetPet(f.dir); e; e = f.tree.cgGetSibling(e)) nodes.push_back(f.tree.cgGetDataItem(e));
            std::shuffle(nodes.begin(), nodes.end(), std::mt19937(3));
            struct Compare : DSortNodeClass {
              explicit Compare(SortBaseMode* m) { mode_ = m; }
            } cmp(&list.sortMode);
            return bench::timeNs([&] {
                     std::stable_sort(nodes.begin(), nodes.end(), [&](DcgBaseNode* a, DcgBaseNode* b) {
                       return cmp.DSortNodeClass::CompareElements(a, b) < 0;
                     });
                   }) /
                   n;
          });
      std::printf("%8d %6d %10.1f %10.1f %7.2f\n", n, static_cast<int>(field), p.ours, p.ref, p.ratio);
    }
  }
  std::printf("(ns per row; ratio: ours over the reference)\n");
  return 0;
}
