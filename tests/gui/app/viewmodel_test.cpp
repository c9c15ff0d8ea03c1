// The tree and list views' logic without X: the rows a tree view holds
// after expanding and collapsing, the redraws and reports of a selection
// change, the file list's sort by column, and the layout of a row that the
// drawing engines derive from their options.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <map>
#include <string>
#include <vector>

#include "arrayviewmodel.h"
#include "attrib.h"
#include "cellliststate.h"
#include "drawoptions.h"
#include "filesystemtree.h"
#include "listdrawingengines.h"
#include "motifdrawingcontext.h"
#include "range.h"

namespace {

constexpr int kRowHeight = 20;

// A tree built in memory: every node counts as read, nothing touches disk.
class MemTree : public DcgFileSystemTree {
 public:
  MemTree() : DcgFileSystemTree(cliBackup) {
    for (unsigned char t : {NODE_FILESPACE, NODE_DIRECTORY}) cgAddDrawingEngine(t, new DListDrawingDirectory);
    cgAddDrawingEngine(NODE_FILE, new DListDrawingFile);
    cgAddDrawingEngine(NODE_MACHINE, new DListDrawingBaseNode);
  }
  int cgGetNodeEntries(void*, unsigned char) override { return 0; }

  void* add(void* parent, const std::string& name, unsigned char type = NODE_DIRECTORY, bool visible = true,
            uint64_t size = 0) {
    std::string n = name;
    DcgBaseNode* r = nullptr;
    if (type == NODE_MACHINE) r = cgCreateMachineNode(n.data(), zqSelNone);
    if (type == NODE_FILESPACE) r = cgCreateVolNode(n.data(), zqSelNone);
    if (type == NODE_DIRECTORY) r = cgCreateDirNode(n.data(), nullptr, nullptr, bTrue, zqSelNone);
    if (type == NODE_FILE) {
      attribs_.emplace_back();
      Attrib& a = attribs_.back();
      a.size = {static_cast<uint32_t>(size >> 32), static_cast<uint32_t>(size)};
      a.dep.mtime = static_cast<int64_t>(1000000 - size);
      r = cgCreateFileNode(n.data(), &a, nullptr, zqSelNone);
    }
    r->flags |= NODE_LOADED | NODE_DIRS_LOADED | NODE_FILES_LOADED;
    void*& last = type == NODE_FILE ? lastPet_[parent] : lastChild_[parent];
    void* h = !parent ? cgInsSibling(nullptr, r)
              : last  ? cgInsSibling(last, r)
                      : (type == NODE_FILE ? cgInsPet(parent, r) : cgInsChild(parent, r));
    last = h;
    if (!visible) cgSetVisibility(h, bFalse);
    return h;
  }

 private:
  std::vector<Attrib> attribs_;  // reserved below so the pointers hold
  std::map<void*, void*> lastChild_, lastPet_;

 public:
  void reserve() { attribs_.reserve(1000); }
};

// Records what a model asks of its widget.
struct RecordingPort : DArrayViewPort {
  int refreshes = 0, headerRefreshes = 0, cellWidth = -1, motion = -1, highlightInforms = 0;
  std::vector<int> rowRefreshes;
  std::vector<void*> statuses;
  int clickX = -1, clickY = -1, headerHeight = 20;
  bool shift = false;
  XFontStruct font{};
  MotifDrawingContext context;
  RecordingPort() {
    font.ascent = 12;
    font.descent = 4;
    context.font = &font;
  }
  void portRefresh() override { refreshes++; }
  void portRefreshRow(int i) override { rowRefreshes.push_back(i); }
  void portRefreshHeader() override { headerRefreshes++; }
  void portSetCellWidth(int w) override { cellWidth = w; }
  void portCellRange(int index, Range* cell) override { cell->setXYWH(0, index * kRowHeight, 400, kRowHeight); }
  bool portClickPosition(int* x, int* y) override {
    *x = clickX;
    *y = clickY;
    return clickX >= 0;
  }
  bool portShiftPressed() override { return shift; }
  int portHeaderHeight() override { return headerHeight; }
  void portMotionScroll(int on) override { motion = on; }
  MotifDrawingContext* portContext() override { return &context; }
  void portStatus(void* node) override { statuses.push_back(node); }
  void portHighlightChanged() override { highlightInforms++; }
  void forget() {
    refreshes = headerRefreshes = highlightInforms = 0;
    rowRefreshes.clear();
    statuses.clear();
  }
};

struct Rows : MotifCellListState {
  Rows() { setCellHeight(kRowHeight); }
};

// A tree view with its file list, wired as a selection window wires them.
struct Views {
  MemTree tree;
  Rows hierRows, listRows, otherRows;
  RecordingPort hierPort, listPort, otherPort;
  DHierViewModel hier{hierRows, hierPort};
  DListViewModel list{listRows, listPort};
  DListViewModel other{otherRows, otherPort};  // a connected view of another window
  std::vector<DArrayView_ModifiedItem> told;

  explicit Views(bool withList) {
    tree.reserve();
    hier.tree = list.tree = other.tree = &tree;
    if (withList) {
      hier.fileList = &list;
      list.dirTree = &hier;
    }
    hier.setConnected(&other, nullptr);
    auto record = [](void* self, DArrayView_ModifiedItem kind) { static_cast<Views*>(self)->told.push_back(kind); };
    hier.setModifiedCallback(record, this);
    list.setModifiedCallback(record, this);
  }
  std::vector<std::string> names(MotifCellListState& rows) {
    std::vector<std::string> out;
    for (int i = 0; i < rows.count; i++) out.push_back(tree.cgGetNodeName(rows.dataAt(i)));
    return out;
  }
  int rowOf(MotifCellListState& rows, void* h) {
    for (int i = 0; i < rows.count; i++)
      if (rows.dataAt(i) == h) return i;
    return -1;
  }
  // Presses a row of the tree view at a point of its rectangle.
  void pressHier(void* h, int x) {
    int i = rowOf(hierRows, h);
    hierPort.clickX = x;
    hierPort.clickY = i * kRowHeight + kRowHeight / 2;
    hier.click(h, i, MotifCellListState::kPress);
  }
};

// machine / (usr (lib, bin hidden (x)), home (u), alpha) with files.
struct Sample : Views {
  void *machine, *root, *usr, *lib, *bin, *x, *home, *u, *alpha, *fileA, *fileB, *hiddenFile;
  explicit Sample(bool withList) : Views(withList) {
    machine = tree.add(nullptr, "NODE", NODE_MACHINE);
    root = tree.add(machine, "/", NODE_FILESPACE);
    usr = tree.add(root, "/usr");
    lib = tree.add(usr, "/lib");
    bin = tree.add(usr, "/bin", NODE_DIRECTORY, false);
    x = tree.add(bin, "/x");
    home = tree.add(root, "/home");
    u = tree.add(home, "/u");
    alpha = tree.add(root, "/alpha");
    fileB = tree.add(root, "/b.txt", NODE_FILE, true, 20);
    fileA = tree.add(root, "/a.txt", NODE_FILE, true, 10);
    hiddenFile = tree.add(root, "/c.txt", NODE_FILE, false, 30);
  }
};

using Names = std::vector<std::string>;

TEST(TreeViewRows, NestedExpandAndCollapseWithHiddenChildren) {
  for (bool withList : {true, false}) {
    Sample s(withList);
    s.tree.cgSetExpand(s.bin, bTrue);  // hidden, though expanded: never listed
    s.hier.fillFromTree();
    // What the rows must be after each step: visible directories sorted by
    // name and, without a file list, the visible files after them in tree
    // order.
    Names files = withList ? Names{} : Names{"/b.txt", "/a.txt"};
    auto rootRows = [&](Names middle) {
      Names all{"NODE", "/"};
      all.insert(all.end(), middle.begin(), middle.end());
      all.insert(all.end(), files.begin(), files.end());
      return all;
    };
    struct Step {
      const char* what;
      void* node;
      bool expand;
      Names want;
    } steps[] = {
        {"machine", s.machine, true, {"NODE", "/"}},
        {"root", s.root, true, rootRows({"/alpha", "/home", "/usr"})},
        {"usr", s.usr, true, rootRows({"/alpha", "/home", "/usr", "/lib"})},
        {"home", s.home, true, rootRows({"/alpha", "/home", "/u", "/usr", "/lib"})},
        {"usr again", s.usr, false, rootRows({"/alpha", "/home", "/u", "/usr"})},
        {"root closed", s.root, false, {"NODE", "/"}},
        // home stayed expanded below the closed root and comes back with it.
        {"root reopened", s.root, true, rootRows({"/alpha", "/home", "/u", "/usr"})},
        {"machine closed", s.machine, false, {"NODE"}},
    };
    s.tree.cgSetExpand(s.machine, bFalse);
    for (const Step& st : steps) {
      int i = s.rowOf(s.hierRows, st.node);
      ASSERT_GE(i, 0) << st.what;
      if (st.expand)
        s.hier.expandNode(i, st.node);
      else
        s.hier.collapseNode(i, st.node);
      EXPECT_EQ(s.names(s.hierRows), st.want) << st.what << (withList ? " with a file list" : " alone");
      EXPECT_EQ(s.hierRows.adding, 0) << "batch mode ends with the step";
    }
  }
}

TEST(TreeViewRows, ExpandAllRebuildsAnExpandedDirectoryAndListsDirectoriesOnly) {
  Sample s(false);
  s.tree.cgSetExpand(s.machine, bTrue);
  s.tree.cgSetExpand(s.root, bTrue);
  s.hier.fillFromTree();
  Names before = s.names(s.hierRows);
  ASSERT_EQ(before, (Names{"NODE", "/", "/alpha", "/home", "/usr", "/b.txt", "/a.txt"}));
  s.hierRows.setHighlight(1, 1);
  EXPECT_EQ(s.hier.expandHighlighted(bTrue), 0);
  // Every level below, without the files that a single-level expansion lists.
  EXPECT_EQ(s.names(s.hierRows), (Names{"NODE", "/", "/alpha", "/home", "/u", "/usr", "/lib"}));
  EXPECT_FALSE(s.tree.cgIsMutexLocked());

  // Collapse fully: a later expansion shows one level only.
  EXPECT_EQ(s.hier.collapseHighlighted(bTrue), 0);
  EXPECT_EQ(s.names(s.hierRows), (Names{"NODE", "/"}));
  s.hier.expandNode(1, s.root);
  EXPECT_EQ(s.names(s.hierRows), (Names{"NODE", "/", "/alpha", "/home", "/usr", "/b.txt", "/a.txt"}));

  // A second expansion while a load holds the tree changes nothing.
  ASSERT_TRUE(s.tree.cgObtainMutex());
  EXPECT_EQ(s.hier.expandHighlighted(bTrue), 0);
  EXPECT_EQ(s.hierRows.count, 7);
  s.tree.cgReleaseMutex();
}

TEST(TreeViewRows, TreeLinesAndTheirLimit) {
  MemTree tree;
  void* a = tree.add(nullptr, "/a", NODE_FILESPACE);
  void* hiddenAfterA = tree.add(nullptr, "/z", NODE_FILESPACE, false);
  (void)hiddenAfterA;
  void* b = tree.add(a, "/b");
  tree.add(a, "/c");
  DTreeLineScan scan(&tree);
  DDrawOptions top, inner;
  scan.fill(a, 1, &top);
  // A hidden later sibling draws no line.
  EXPECT_FALSE(top.hasTreeLine(1));
  scan.fill(b, 2, &inner);
  EXPECT_FALSE(inner.hasTreeLine(1));
  EXPECT_TRUE(inner.hasTreeLine(2));

  // A chain 300 levels deep whose every level has a later sibling: the
  // first 256 levels record their lines, deeper ones none.
  void* n = nullptr;
  for (int level = 1; level <= 300; level++) {
    void* parent = n;
    n = tree.add(parent, "/d", level == 1 ? NODE_FILESPACE : NODE_DIRECTORY);
    tree.add(parent, "/e", level == 1 ? NODE_FILESPACE : NODE_DIRECTORY);
  }
  ASSERT_EQ(tree.cgGetNestingLevel(n), 300);
  DDrawOptions deep;
  deep.nestingLevel = 300;
  DTreeLineScan(&tree).fill(n, 300, &deep);
  for (int level : {1, 2, 255, 256}) EXPECT_TRUE(deep.hasTreeLine(level)) << level;
  for (int level : {257, 299, 300, 301, 0}) EXPECT_FALSE(deep.hasTreeLine(level)) << level;
  deep.setTreeLine(300);  // ignored, not written past the bits
  EXPECT_FALSE(deep.hasTreeLine(300));
  Range cell;
  cell.setXYWH(0, 0, 100000, 20);
  std::vector<DRowLine> lines = DRowGeometry(cell, 16).directoryLines(deep);
  EXPECT_EQ(lines.size(), 256u);  // one per recorded level, no connector below them
}

// The row below answers for a row's own level; the answers are those of
// the sibling chains.
TEST(TreeViewRows, TreeLinesFromTheRowsAgreeWithTheTree) {
  for (int variant = 0; variant < 4; variant++) {
    bool withList = variant & 1;
    Sample s(withList);
    for (void* h : {s.machine, s.root, s.usr, s.home, s.bin}) s.tree.cgSetExpand(h, bTrue);
    // The last directory closed: the files follow it directly.
    if (variant & 2) s.tree.cgSetExpand(s.usr, bFalse);
    s.tree.add(s.home, "/v", NODE_DIRECTORY, false);  // a hidden last child
    s.hier.fillFromTree();
    DTreeLineScan fromRows(&s.tree, &s.hierRows), fromTree(&s.tree);
    for (int i = 0; i < s.hierRows.count; i++) {
      void* h = s.hierRows.dataAt(i);
      int level = s.tree.cgGetNestingLevel(h);
      DDrawOptions a, b;
      fromRows.fill(h, level, &a, i);
      fromTree.fill(h, level, &b);
      for (int l = 1; l <= level; l++) EXPECT_EQ(a.hasTreeLine(l), b.hasTreeLine(l)) << i << " level " << l;
      EXPECT_EQ(a.hasVisibleChild, b.hasVisibleChild) << i;
    }
  }
}

TEST(RowLayout, GeometryFromTheOptions) {
  struct Case {
    int height;
    int side, offset;
    DRowPoint selection;
  } cases[] = {{20, 12, 2, {4, 4}}, {30, 24, 0, {3, 3}}, {15, 12, 0, {1, 1}}, {10, 8, 0, {1, 1}}};
  for (const Case& c : cases) {
    Range cell;
    cell.setXYWH(0, 0, 300, c.height);
    DRowGeometry g(cell, 16);
    EXPECT_EQ(g.iconSide(), c.side) << c.height;
    EXPECT_EQ(g.iconOffset(), c.offset) << c.height;
    EXPECT_EQ(g.selectionSymbol(), c.selection) << c.height;
  }

  // A row 20 high at y 40, font 16 high, nesting level 3.
  Range cell;
  cell.setXYWH(0, 40, 300, 20);
  DRowGeometry g(cell, 16);
  Range r;
  g.treeSymRect(3, &r);
  EXPECT_EQ((std::vector<int>{r.x, r.y, r.width, r.height}), (std::vector<int>{20 + 32, 40, 20, 20}));
  g.folderSymRect(3, &r);
  EXPECT_EQ((std::vector<int>{r.x, r.width}), (std::vector<int>{40 + 32, 40}));
  g.selSymRect(&r);
  EXPECT_EQ((std::vector<int>{r.x, r.y, r.width}), (std::vector<int>{0, 40, 20}));
  EXPECT_EQ(g.treeTextX(3), 60 + 48);
  EXPECT_EQ(g.fileTextX(true, 3, 100), 120);
  EXPECT_EQ(g.fileTextX(false, 3, 100), 100 + 40 + 48);
  EXPECT_EQ(g.folderIcon(3), (DRowPoint{40 + 32 + 0 + 2, 40 + 1 + 2}));

  struct LineCase {
    const char* what;
    int level;
    std::vector<int> bits;
    bool expanded, child;
    std::vector<DRowLine> want;
  } lineCases[] = {
      {"top level, alone", 1, {}, false, false, {}},
      {"top level with a later sibling", 1, {1}, false, false, {{12, 40, 12, 59}, {12, 50, 20, 50}}},
      {"last child at level 2", 2, {}, false, false, {{28, 40, 28, 50}, {28, 50, 36, 50}}},
      {"level 3 below continuing level 1", 3, {1, 3}, false, false,
       {{12, 40, 12, 59}, {44, 40, 44, 59}, {44, 50, 52, 50}}},
      {"expanded with a visible child", 1, {}, true, true, {{28, 40 + 1 + 16, 28, 59}}},
      {"expanded without a visible child", 1, {}, true, false, {}},
  };
  for (const LineCase& c : lineCases) {
    DDrawOptions o;
    o.nestingLevel = static_cast<uint16_t>(c.level);
    for (int b : c.bits) o.setTreeLine(b);
    o.expanded = c.expanded;
    o.hasVisibleChild = c.child;
    EXPECT_EQ(g.directoryLines(o), c.want) << c.what;
  }

  struct BoxCase {
    bool collapsable, expanded, minus, plus;
  } boxes[] = {{true, false, true, true}, {true, true, true, false}, {false, false, false, false}};
  for (const BoxCase& c : boxes) {
    DDrawOptions o;
    o.nestingLevel = 1;
    o.collapsable = c.collapsable;
    o.expanded = c.expanded;
    DRowBox b = g.expanderBox(o);
    EXPECT_EQ(b.side, 12);
    EXPECT_EQ(b.x, 20 + 3);
    EXPECT_EQ(b.minus, c.minus);
    EXPECT_EQ(b.plus, c.plus);
  }
}

TEST(RowLayout, NamesAndTheMarkerSlot) {
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {{"/", "/"}, {"/usr", "usr"}, {"usr", "usr"}, {"", ""}, {nullptr, ""}};
  for (const Case& c : cases) EXPECT_STREQ(DListDrawingEngineBase::shownName(c.name), c.shown);

  // The marker slot moves the name on whether or not the marker shows, so
  // active and inactive versions line up.
  DListDrawingFile engine;
  MotifDrawingContext nowhere;
  Range cell;
  cell.setXYWH(0, 0, 300, 20);
  DDrawOptions o;
  for (zqBool_t skip : {bTrue, bFalse}) {
    int x = 40;
    engine.ciDrawActiveSymbol(&cell, &o, &nowhere, &x, skip);
    EXPECT_EQ(x, 60);
  }
}

TEST(TreeViewClicks, SelectionSymbolRedrawsEveryViewAndReports) {
  Sample s(true);
  s.tree.cgSetExpand(s.machine, bTrue);
  s.tree.cgSetExpand(s.root, bTrue);
  s.hier.fillFromTree();
  s.tree.cgSetSelectionState(s.usr, zqSelPartial, bFalse);
  s.hierPort.forget();

  // Partly selected becomes selected, then cleared.
  for (zqSelState_t want : {zqSelSelected, zqSelNone}) {
    s.listPort.forget();
    s.otherPort.forget();
    s.pressHier(s.usr, 5);
    EXPECT_EQ(s.tree.cgGetSelectionState(s.usr), want);
    EXPECT_GE(s.hierPort.refreshes, 1);
    EXPECT_GE(s.listPort.refreshes, 1) << "the file list";
    EXPECT_EQ(s.otherPort.refreshes, 1) << "the connected view";
    EXPECT_EQ(s.hierPort.motion, 1);
  }
  EXPECT_EQ(s.told, (std::vector<DArrayView_ModifiedItem>{VIEW_SELECTED, VIEW_DESELECTED}));

  // A drag gives the rows passed the first row's state; a row already in
  // it reports nothing.
  s.told.clear();
  s.pressHier(s.alpha, 5);
  s.tree.cgSetSelectionState(s.usr, zqSelSelected, bTrue);
  for (void* h : {s.home, s.usr}) s.hier.click(h, s.rowOf(s.hierRows, h), 2);
  EXPECT_EQ(s.tree.cgGetSelectionState(s.home), zqSelSelected);
  EXPECT_EQ(s.told, (std::vector<DArrayView_ModifiedItem>{VIEW_SELECTED, VIEW_SELECTED}));
}

TEST(TreeViewClicks, ExpanderFolderAndHighlight) {
  Sample s(true);
  s.tree.cgSetExpand(s.machine, bTrue);
  s.hier.fillFromTree();
  ASSERT_EQ(s.names(s.hierRows), (Names{"NODE", "/"}));
  // The expander of "/" (level 2) lies one row height plus one indent in.
  s.pressHier(s.root, 20 + 16 + 5);
  EXPECT_EQ(s.names(s.hierRows), (Names{"NODE", "/", "/alpha", "/home", "/usr"}));
  EXPECT_EQ(s.hierPort.motion, 0);
  ASSERT_FALSE(s.hierPort.statuses.empty());

  // The folder opens the directory's visible files in the list, by name.
  s.hierPort.forget();
  s.pressHier(s.root, 40 + 16 + 5);
  EXPECT_EQ(s.names(s.listRows), (Names{"/a.txt", "/b.txt"}));
  EXPECT_EQ(s.list.cachedIndex, s.root);
  EXPECT_EQ(s.hierPort.statuses, (std::vector<void*>{s.root}));
  EXPECT_EQ(s.told.back(), VIEW_FILLED);
  // Opening it again does not fill the list again.
  s.told.clear();
  s.pressHier(s.root, 40 + 16 + 5);
  EXPECT_TRUE(s.told.empty());
  DDrawOptions o;
  s.hier.rowOptions(s.root, 1, &o, nullptr);
  EXPECT_TRUE(o.active);
  EXPECT_EQ(o.iconKind, ICON_DRIVE);
  s.hier.rowOptions(s.usr, 4, &o, nullptr);
  EXPECT_EQ(o.iconKind, ICON_FOLDER_CLOSED);

  // A plain click highlights; on the only highlighted row it clears it;
  // highlighting here clears the list's highlight.
  s.listRows.setHighlight(0, 1);
  s.pressHier(s.home, 300);
  EXPECT_EQ(s.hierRows.getHighlight(3), 1);
  EXPECT_EQ(s.listRows.nextHighlight(0, nullptr), -1);
  EXPECT_EQ(s.hierPort.highlightInforms, 1);
  s.pressHier(s.home, 300);
  EXPECT_EQ(s.hierRows.nextHighlight(0, nullptr), -1);

  // After a Shift-drag, a plain click and its release leave that row highlighted.
  s.hierPort.shift = true;
  s.pressHier(s.alpha, 300);
  s.hier.click(s.home, 3, 2);
  EXPECT_EQ(s.hierRows.getHighlight(2) + s.hierRows.getHighlight(3), 2);
  s.hierPort.shift = false;
  s.pressHier(s.usr, 300);
  s.hier.click(s.usr, 4, 3);
  EXPECT_EQ(s.hierRows.nextHighlight(0, nullptr), 4);
  EXPECT_EQ(s.hierRows.nextHighlight(5, nullptr), -1);
}

TEST(TreeViewMenu, SelectAndDeselectHighlightedReportTheirKinds) {
  Sample s(true);
  s.tree.cgSetExpand(s.machine, bTrue);
  s.tree.cgSetExpand(s.root, bTrue);
  s.hier.fillFromTree();
  s.hier.selectHighlighted(zqSelSelected);
  EXPECT_TRUE(s.told.empty()) << "nothing highlighted";
  s.hierRows.setHighlight(2, 1);
  s.hierRows.setHighlight(4, 1);
  s.hier.selectHighlighted(zqSelSelected);
  s.hier.selectHighlighted(zqSelNone);
  EXPECT_EQ(s.told, (std::vector<DArrayView_ModifiedItem>{VIEW_SELECTED, VIEW_DESELECTED}));
  EXPECT_EQ(s.tree.cgGetSelectionState(s.usr), zqSelNone);
}

// A directory of files for the list view.
struct FileList : Views {
  void* dir;
  FileList() : Views(true) {
    void* fs = tree.add(nullptr, "/", NODE_FILESPACE);
    dir = tree.add(fs, "/d");
    // name, size: two of equal size
    for (auto [name, size] : std::vector<std::pair<const char*, int>>{
             {"/m", 30}, {"/b", 10}, {"/z", 20}, {"/a", 10}, {"/hidden", 5}})
      tree.add(dir, name, NODE_FILE, std::string(name) != "/hidden", static_cast<uint64_t>(size));
    const int widths[] = {100, 60, 80, 50};
    const cgColItemType_t types[] = {COL_NAME, COL_SIZE, COL_MODIFIED, COL_MGMT_CLASS};
    for (int i = 0; i < 4; i++) list.columns.cgAddColumn(new DcgColHeadItem("t", widths[i], SORT_ARROW_DOWN, types[i]));
  }
  // Presses the header at x, in its upper or lower half.
  void header(int x, bool upper) {
    listPort.clickX = x;
    listPort.clickY = upper ? 2 : 15;
    list.clickColumn();
  }
};

TEST(ListView, SortsByColumnAndTogglesTheOrder) {
  FileList f;
  f.list.addItemsFromDir(f.dir, f.dir);
  EXPECT_EQ(f.names(f.listRows), (Names{"/a", "/b", "/m", "/z"}));
  struct Click {
    int x;
    bool upper;
    Names want;
    DSortNodeSortingItem field;
    int descending;
  } clicks[] = {
      {120, true, {"/m", "/z", "/b", "/a"}, SORT_BY_SIZE, 1},   // size, upper half: descending, names reversed too
      {120, false, {"/a", "/b", "/z", "/m"}, SORT_BY_SIZE, 0},  // the same column anywhere toggles
      {170, false, {"/m", "/z", "/a", "/b"}, SORT_BY_MODIFIED, 0},  // later first; equal times by name
      {10, true, {"/z", "/m", "/b", "/a"}, SORT_BY_NAME, 1},
  };
  for (const Click& c : clicks) {
    f.told.clear();
    f.header(c.x, c.upper);
    EXPECT_EQ(f.names(f.listRows), c.want) << c.x;
    EXPECT_EQ(f.list.sortMode.field, c.field);
    EXPECT_EQ(f.list.sortMode.descending, c.descending);
    EXPECT_EQ(f.told, (std::vector<DArrayView_ModifiedItem>{VIEW_SORT_CHANGED}));
  }
  // The management class has no sort field: nothing changes, no reload.
  f.told.clear();
  f.listPort.forget();
  f.header(250, true);
  EXPECT_EQ(f.list.sortMode.field, SORT_BY_NAME);
  EXPECT_EQ(f.listPort.headerRefreshes, 0);
  EXPECT_TRUE(f.told.empty());
  // The arrow follows the sort field.
  f.list.sortItems(SORT_BY_SIZE);
  f.list.columns.cgPrimeIterator();
  std::vector<int> sorted;
  while (DcgColHeadItem* c = f.list.columns.cgGetNextColumn()) sorted.push_back(c->sorted);
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 0, 0}));
  f.list.forceSizeRecalc();
  EXPECT_EQ(f.listPort.cellWidth, 290);
}

TEST(ListView, SelectionRedrawsTheRowAndTheTree) {
  FileList f;
  f.list.addItemsFromDir(f.dir, f.dir);
  f.list.setConnected(&f.other, nullptr);
  f.told.clear();
  f.listPort.clickX = 3;
  f.listPort.clickY = kRowHeight + 3;
  void* b = f.listRows.dataAt(1);
  f.list.click(b, 1, MotifCellListState::kPress);
  EXPECT_EQ(f.tree.cgGetSelectionState(b), zqSelSelected);
  EXPECT_EQ(f.listPort.rowRefreshes, (std::vector<int>{1}));
  EXPECT_EQ(f.hierPort.refreshes, 1);
  EXPECT_EQ(f.otherPort.refreshes, 1);
  // The parent directory shows the partial state of its contents.
  EXPECT_EQ(f.tree.cgGetSelectionState(f.dir), zqSelPartial);
  f.list.click(f.listRows.dataAt(2), 2, 2);
  f.list.click(b, 1, 2);  // already selected: nothing more
  EXPECT_EQ(f.told, (std::vector<DArrayView_ModifiedItem>{VIEW_SELECTED, VIEW_SELECTED}));
}

TEST(ListView, PathsOfFindResults) {
  MemTree tree;
  void* root = tree.add(nullptr, "/", NODE_FILESPACE);
  void* usr = tree.add(root, "/usr");
  void* lib = tree.add(usr, "/lib");
  void* deep = tree.add(lib, "/libc.so", NODE_FILE);
  void* top = tree.add(root, "/vmlinuz", NODE_FILE);
  void* home = tree.add(nullptr, "/home", NODE_FILESPACE);
  void* inHome = tree.add(home, "/f", NODE_FILE);
  char path[1024];
  struct Case {
    void* node;
    const char* want;
  } cases[] = {{deep, "/usr/lib"}, {top, ""}, {inHome, "/home"}};
  for (const Case& c : cases) {
    DListViewModel::pathOf(&tree, c.node, path, sizeof path);
    EXPECT_STREQ(path, c.want);
  }
}

TEST(ListView, SortFieldsAndTheirPreferenceValues) {
  for (DSortNodeSortingItem f : {SORT_BY_NAME, SORT_BY_SIZE, SORT_BY_CREATED, SORT_BY_MODIFIED, SORT_BY_ACCESSED,
                                 SORT_BY_SERVER_DATE, SORT_BY_PATH}) {
    DSortNodeSortingItem back = SORT_BY_NAME;
    ASSERT_TRUE(DListViewModel::fieldOfPreference(DListViewModel::preferenceOf(f), &back));
    EXPECT_EQ(back, f);
    ASSERT_TRUE(DListViewModel::fieldOfColumn(DListViewModel::columnOf(f), &back));
    EXPECT_EQ(back, f);
  }
  DSortNodeSortingItem f = SORT_BY_SIZE;
  EXPECT_FALSE(DListViewModel::fieldOfPreference("SortColour", &f));
  EXPECT_FALSE(DListViewModel::fieldOfColumn(COL_MGMT_CLASS, &f));
  EXPECT_EQ(DListViewModel::columnOf(SORT_BY_CREATED), COL_CREATED);
  EXPECT_EQ(DListViewModel::columnOf(SORT_BY_MODIFIED), COL_MODIFIED);
}

}  // namespace
