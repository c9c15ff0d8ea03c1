// The tree and list views on a real server over a temporary directory: a
// selection-style window with both views, expanded and collapsed by XTest
// clicks on the expander, selection symbols clicked and dragged, a
// directory opened into the list and sorted by each column, the sort kept
// across a new view through the preferences store, the layout dialog
// changing the columns, and the pixels of a row's symbols and tree lines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "arrayview.h"
#include "basedataserver.h"
#include "basewindow.h"
#include "disktree.h"
#include "informcodes.h"
#include "layoutwindow.h"
#include "listdrawingengines.h"
#include "motifapplication.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motifdrawingarea.h"
#include "motifdrawingcontext.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "motifpanedform.h"
#include "motiftext.h"
#include "motutil.h"
#include "policyobject.h"
#include "range.h"
#include "tempfiles.h"
#include "windowfixture.h"

namespace {

using namespace apptest;

// A window as the selection windows lay theirs out: the two views side by
// side and a status line that shows what the views report.
class SelectionStyleWindow : public DBaseWindow {
 public:
  explicit SelectionStyleWindow(MotifApplication* app) : DBaseWindow(app, app, "res20000") {
    MotifLineForm* form = getForm();
    panes = new MotifPanedForm(form, "panes", 'R');
    *form += panes;
    tree = new DHierArrayView(panes->getForm(0), "res20001", app);
    *panes->getForm(0) += tree;
    panes->getForm(0)->Arrange(-2);
    list = new DListArrayView(panes->getForm(1), "res20002", app);
    *panes->getForm(1) += list;
    panes->getForm(1)->Arrange(-2);
    status = new MotifLabel(form, "status", " ", 'L');
    *form += status;
    form->Arrange(panes);
    setTitel("Backup");
  }
  void ciListenToInforms(unsigned short code, void* data) override {
    informs.push_back(code);
    if (code == INF_STATUS_TEXT) {
      statusText = static_cast<char*>(data);
      status->setLabel(static_cast<char*>(data));
    }
  }
  MotifPanedForm* panes;
  DHierArrayView* tree;
  DListArrayView* list;
  MotifLabel* status;
  std::vector<int> informs;
  std::string statusText;
};

void touch(const std::string& path, int bytes, time_t mtime, time_t atime) {
  writeFile(path, std::string(static_cast<size_t>(bytes), 'x'));
  timeval tv[2] = {{atime, 0}, {mtime, 0}};
  utimes(path.c_str(), tv);
}

class TreeViews : public wintest::WindowTest {
 protected:
  DcgBaseDataServer prefs{nullptr};
  void* savedStore = nullptr;
  TempDir files;
  std::string base;
  std::unique_ptr<DiskTree> tree;
  SelectionStyleWindow* win = nullptr;
  Display* d = nullptr;
  std::vector<DArrayView_ModifiedItem> told;
  int H = 0, F = 0;

  void SetUp() override {
    WindowTest::SetUp();
    // The real store, whose strings keep the sort field.
    MotifSetStoreOps(DcgBaseDataServer::toolkitOps());
    app.setBaseDataServer(&prefs);
    d = app.display;
    base = std::filesystem::canonical(files.path).string();
    for (const char* dir : {"zeta", "alpha", "beta", "alpha/inner"}) std::filesystem::create_directory(base + "/" + dir);
    const time_t t0 = 1700000000;
    touch(base + "/a.txt", 10, t0 + 30, t0 + 10);
    touch(base + "/b.txt", 20, t0 + 10, t0 + 30);
    touch(base + "/c.txt", 30, t0 + 20, t0 + 20);

    tree = std::make_unique<DiskTree>();
    std::string fsName = base;
    void* root = tree->cgInsSibling(nullptr, tree->cgCreateVolNode(fsName.data(), zqSelNone));
    ASSERT_NE(root, nullptr);
    tree->cgAddDrawingEngine(NODE_FILESPACE, new DListDrawingDirectory);
    tree->cgAddDrawingEngine(NODE_DIRECTORY, new DListDrawingDirectory);
    tree->cgAddDrawingEngine(NODE_FILE, new DListDrawingFile);

    win = new SelectionStyleWindow(&app);
    wire(win->list);
    win->tree->ciInitialize(win);
    win->tree->ciInstallDataStorage(tree.get());
    win->tree->ciSetFileListView(win->list);
    win->tree->setDrawFunction(DHierArrayView::draw_cell_cb, win->tree);
    win->tree->setClickFunction(DHierArrayView::click_cell_cb, win->tree);
    win->tree->ciAddColHeader(new DcgColHeadItem("Path", 30u * charWidth(), SORT_ARROW_DOWN, COL_NAME));
    win->tree->ciForceSizeRecalc();
    win->tree->ciSetModifiedCallback(record, this);
    win->tree->ciFillListFromTree();
    win->manageAt(40, 40, 900, 420);
    ASSERT_TRUE(zqgui::pumpUntil([&] {
      return win->tree->cellArea->window && win->list->cellArea->window && win->tree->drawingContext &&
             win->tree->drawingContext->font;
    }));
    zqgui::settle();
    H = win->tree->cellHeight;
    F = DListDrawingEngineBase::fontHeight(win->tree->drawingContext);
  }
  void TearDown() override {
    delete win;
    zqgui::settle();
    tree.reset();
    app.setBaseDataServer(&store);
    WindowTest::TearDown();
  }
  int charWidth() { return app.getAverageCharWidth(); }
  static void record(void* self, DArrayView_ModifiedItem kind) { static_cast<TreeViews*>(self)->told.push_back(kind); }

  void wire(DListArrayView* list) {
    list->ciInitialize(win);
    list->ciInstallDataStorage(tree.get());
    list->ciSetDirTreeView(win->tree);
    list->setDrawFunction(DListArrayView::draw_cell_cb, list);
    list->setClickFunction(DListArrayView::click_cell_cb, list);
    struct Col {
      const char* title;
      int chars;
      cgColItemType_t type;
    } cols[] = {{"Name", 14, COL_NAME}, {"Size", 10, COL_SIZE}, {"Modified", 20, COL_MODIFIED},
                {"Accessed", 20, COL_ACCESSED}, {"Class", 8, COL_MGMT_CLASS}};
    for (const Col& c : cols)
      list->ciAddColHeader(new DcgColHeadItem(c.title, static_cast<unsigned>(c.chars * charWidth()), SORT_ARROW_DOWN, c.type));
    list->ciForceSizeRecalc();
    list->ciSetModifiedCallback(record, this);
  }

  std::vector<std::string> rows(DArrayView* v) {
    std::vector<std::string> out;
    for (int i = 0; i < v->getNumberOfCells(); i++) out.push_back(tree->cgGetNodeName(v->model.dataAt(i)));
    return out;
  }
  int rowOf(DArrayView* v, const char* name) {
    for (int i = 0; i < v->getNumberOfCells(); i++)
      if (std::string(tree->cgGetNodeName(v->model.dataAt(i))) == name) return i;
    return -1;
  }
  void pointerTo(Widget w, int x, int y) {
    Position rx = 0, ry = 0;
    zqgui::rootPosition(w, static_cast<Position>(x), static_cast<Position>(y), &rx, &ry);
    zqgui::movePointer(d, rx, ry);
  }
  void button(bool down) {
    XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
    XFlush(d);
    zqgui::settle();
    zqgui::pumpFor(20);
  }
  // A press and release at x of a row of a view.
  void clickRow(DArrayView* v, int row, int x) {
    pointerTo(v->cellArea->widget, x, (row - v->model.top) * H + H / 2);
    button(true);
    button(false);
  }
  void clickHeader(DArrayView* v, int x, bool upper) {
    int h = v->getColumnHeight();
    pointerTo(v->headerArea->widget, x, upper ? 1 : h - 2);
    button(true);
    button(false);
  }
  // x of the expander, the folder and the selection symbol for a level.
  int expanderX(int level) const { return H + (level - 1) * F + H / 2; }
  int folderX(int level) const { return 2 * H + (level - 1) * F + H; }
  int symbolX() const { return H / 2; }

  // Whether the view's window shows the picture at the point.
  bool showsPicture(DArrayView* v, const char* name, int side, int x, int y) {
    int w = 0, h = 0;
    Pixmap p = MotUtilIconToPixmap(name, &app, app.depth, side, side, MOTIF_ICON_FIT, &w, &h, 0, 0);
    zqgui::PixelImage picture = zqgui::imageOf(d, p);
    XFreePixmap(d, p);
    zqgui::PixelImage shown = zqgui::imageOf(d, v->cellArea->window);
    return shown.contains(picture, x, y);
  }
};

TEST_F(TreeViews, ExpandCollapseSelectOpenAndDrawTheRows) {
  ASSERT_EQ(rows(win->tree), (std::vector<std::string>{base}));
  clickRow(win->tree, 0, expanderX(1));
  ASSERT_EQ(rows(win->tree), (std::vector<std::string>{base, "/alpha", "/beta", "/zeta"}));
  clickRow(win->tree, 1, expanderX(2));
  EXPECT_EQ(rows(win->tree), (std::vector<std::string>{base, "/alpha", "/inner", "/beta", "/zeta"}));
  EXPECT_FALSE(win->statusText.empty());
  clickRow(win->tree, 1, expanderX(2));
  EXPECT_EQ(rows(win->tree), (std::vector<std::string>{base, "/alpha", "/beta", "/zeta"}));

  // The selection symbol of beta, then a drag from it over zeta.
  told.clear();
  int beta = rowOf(win->tree, "/beta");
  pointerTo(win->tree->cellArea->widget, symbolX(), beta * H + H / 2);
  button(true);
  pointerTo(win->tree->cellArea->widget, symbolX(), (beta + 1) * H + H / 2);
  zqgui::settle();
  zqgui::pumpFor(30);
  button(false);
  EXPECT_EQ(tree->cgGetSelectionState(win->tree->model.dataAt(beta)), zqSelSelected);
  EXPECT_EQ(tree->cgGetSelectionState(win->tree->model.dataAt(beta + 1)), zqSelSelected);
  EXPECT_EQ(told, (std::vector<DArrayView_ModifiedItem>{VIEW_SELECTED, VIEW_SELECTED}));
  EXPECT_EQ(tree->cgGetSelectionState(win->tree->model.dataAt(0)), zqSelPartial);

  // Opening the root's folder lists its files by name.
  told.clear();
  clickRow(win->tree, 0, folderX(1));
  EXPECT_EQ(rows(win->list), (std::vector<std::string>{"/a.txt", "/b.txt", "/c.txt"}));
  EXPECT_EQ(told, (std::vector<DArrayView_ModifiedItem>{VIEW_FILLED}));
  zqgui::settle();

  // Pixels: beta's selection symbol shows "selecta"; the open file space
  // shows its drive icon; alpha's line runs through its row because beta
  // follows it, zeta's stops at the middle.
  DRowGeometry g(Range(0, 0, 400, H - 1), F);
  DRowPoint sel = g.selectionSymbol();
  EXPECT_TRUE(showsPicture(win->tree, "selecta", g.iconSide(), sel.x, beta * H + sel.y));
  EXPECT_TRUE(showsPicture(win->tree, "selectp", g.iconSide(), sel.x, sel.y)) << "the root is partly selected";
  DRowPoint icon = g.folderIcon(1);
  EXPECT_TRUE(showsPicture(win->tree, "drive", g.iconSide(), icon.x, icon.y));
  icon = g.folderIcon(2);
  EXPECT_TRUE(showsPicture(win->tree, "pqwfold1", g.iconSide(), icon.x, H + icon.y));
  int lineX = H + F - F / 2;
  unsigned long ink = app.getPixelForIndex(1), paper = app.getPixelForIndex(0);
  Window cells = win->tree->cellArea->window;
  int alpha = rowOf(win->tree, "/alpha"), zeta = rowOf(win->tree, "/zeta");
  EXPECT_EQ(zqgui::pixelAt(d, cells, lineX, alpha * H + 1), ink);
  EXPECT_EQ(zqgui::pixelAt(d, cells, lineX, alpha * H + H - 2), ink);
  EXPECT_EQ(zqgui::pixelAt(d, cells, lineX, zeta * H + 1), ink);
  EXPECT_EQ(zqgui::pixelAt(d, cells, lineX, zeta * H + H - 2), paper);
  // Alpha's expander shows a plus: its vertical stroke is drawn.
  DDrawOptions o;
  o.nestingLevel = 2;
  o.collapsable = bTrue;
  DRowBox box = DRowGeometry(Range(0, alpha * H, 400, alpha * H + H - 1), F).expanderBox(o);
  EXPECT_EQ(zqgui::pixelAt(d, cells, box.plusStroke.x1, box.plusStroke.y1 + 1), ink);
}

TEST_F(TreeViews, TheListSortsByEachColumnAndKeepsTheSort) {
  clickRow(win->tree, 0, folderX(1));
  ASSERT_EQ(rows(win->list), (std::vector<std::string>{"/a.txt", "/b.txt", "/c.txt"}));
  const int cw = charWidth();
  struct Click {
    int column;  // left edge in characters
    bool upper;
    std::vector<std::string> want;
    DSortNodeSortingItem field;
  } clicks[] = {
      {14, true, {"/c.txt", "/b.txt", "/a.txt"}, SORT_BY_SIZE},       // upper half: descending
      {14, false, {"/a.txt", "/b.txt", "/c.txt"}, SORT_BY_SIZE},      // again: toggled
      {24, false, {"/b.txt", "/c.txt", "/a.txt"}, SORT_BY_MODIFIED},  // lower half: ascending
      {44, true, {"/b.txt", "/c.txt", "/a.txt"}, SORT_BY_ACCESSED},
      {0, true, {"/c.txt", "/b.txt", "/a.txt"}, SORT_BY_NAME},
      {44, false, {"/a.txt", "/c.txt", "/b.txt"}, SORT_BY_ACCESSED},
  };
  for (const Click& c : clicks) {
    told.clear();
    clickHeader(win->list, c.column * cw + 5, c.upper);
    EXPECT_EQ(rows(win->list), c.want) << c.column;
    EXPECT_EQ(win->list->ciGetSortState(), c.field);
    EXPECT_EQ(told, (std::vector<DArrayView_ModifiedItem>{VIEW_SORT_CHANGED}));
  }
  // The class column sorts nothing.
  told.clear();
  clickHeader(win->list, 64 * cw + 5, true);
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(win->list->ciGetSortState(), SORT_BY_ACCESSED);
  // Only the sorted column shows the arrow, pointing down for ascending.
  zqgui::settle();
  int h = win->list->getColumnHeight();
  int u = (h / 3 - 1) & ~1;
  unsigned long arrow = app.getPixelForIndex(6);
  Window header = win->list->headerArea->window;
  EXPECT_EQ(zqgui::pixelAt(d, header, 44 * cw + 2 + u / 2, h / 2 - u / 2), arrow);
  EXPECT_NE(zqgui::pixelAt(d, header, 0 * cw + 2 + u / 2, h / 2 - u / 2), arrow);

  // A new view of the same name starts with the sort the old one kept.
  MotifLineForm* pane = win->panes->getForm(1);
  pane->clear();
  win->tree->ciSetFileListView(nullptr);
  char value[DcgBaseDataServer::kValueSize] = "";
  ASSERT_TRUE(prefs.getString("res20002.ListArrayView.SortField", value));
  EXPECT_STREQ(value, "SortAccessedDate");
  auto* again = new DListArrayView(pane, "res20002", &app);
  *pane += again;
  pane->Arrange(-2);
  EXPECT_EQ(again->ciGetSortState(), SORT_BY_ACCESSED);
  win->list = again;
  wire(again);
  win->tree->ciSetFileListView(again);
  clickRow(win->tree, 0, folderX(1));
  EXPECT_EQ(rows(again), (std::vector<std::string>{"/a.txt", "/c.txt", "/b.txt"}));

  // The path order is never stored.
  again->ciSortItems(SORT_BY_PATH);
  pane->clear();
  win->tree->ciSetFileListView(nullptr);
  win->list = nullptr;
  ASSERT_TRUE(prefs.getString("res20002.ListArrayView.SortField", value));
  EXPECT_STREQ(value, "SortAccessedDate");
}

TEST_F(TreeViews, TheLayoutDialogChangesTheColumns) {
  clickRow(win->tree, 0, folderX(1));
  auto* layout = new DLayoutWindow(win, &app, win->tree, win->list);
  layout->Popup();
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(layout->shellWidget()); }));
  const auto& frames = layout->ciGetFrames();
  ASSERT_EQ(frames.size(), 2u);
  ASSERT_EQ(frames[1].rows.size(), 5u);
  EXPECT_EQ(frames[1].rows[0].toggle, nullptr) << "the name cannot be hidden";
  EXPECT_EQ(frames[0].rows[0].toggle, nullptr);
  EXPECT_EQ(frames[1].rows[1].width->getInt(), 10);

  // Size one character wide, the class hidden, through the widgets.
  frames[1].rows[1].width->setInt(1);
  zqgui::click(frames[1].rows[4].toggle->widget);
  zqgui::settle();
  zqgui::pumpFor(30);
  EXPECT_EQ(frames[1].rows[4].toggle->getState(), 0);
  zqgui::click(layout->getActionArea()->buttons[0]->widget);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return win->list->ciGetColumnList()->cgGetColumnWidth(COL_SIZE) == 1u * charWidth(); }));
  DcgColumnHeaderList* cols = win->list->ciGetColumnList();
  cols->cgPrimeIterator();
  std::vector<int> shown;
  while (DcgColHeadItem* c = cols->cgGetNextColumn()) shown.push_back(c->visible);
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 1, 1, 0}));
  EXPECT_EQ(win->list->model.fixedWidth, static_cast<int>((14 + 1 + 20 + 20) * charWidth()));
  EXPECT_TRUE(zqgui::viewable(layout->shellWidget())) << "Apply leaves it open";

  // Close hides it; Popup shows the columns' values again.
  zqgui::click(layout->getActionArea()->buttons[1]->widget);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return !zqgui::viewable(layout->shellWidget()); }));
  cols->cgSetColumnWidth(COL_SIZE, 7u * charWidth());
  layout->Popup();
  EXPECT_EQ(frames[1].rows[1].width->getInt(), 7);
  delete layout;
}

// The picture of the views in the README, taken only when ZQV_SCREENSHOT
// names a file; nothing compares it.
TEST_F(TreeViews, Screenshot) {
  const char* out = std::getenv("ZQV_SCREENSHOT");
  if (!out) GTEST_SKIP() << "ZQV_SCREENSHOT not set";
  clickRow(win->tree, 0, expanderX(1));
  clickRow(win->tree, 1, expanderX(2));
  clickRow(win->tree, rowOf(win->tree, "/beta"), symbolX());
  clickRow(win->tree, 0, folderX(1));
  // Files bound to a class with a backup copy group, but c.txt, which
  // shows in the colour of excluded files.
  static pmBackupCopyGroup group{};
  static pmMgmtClass bound{};
  bound.backupCG = &group;
  for (void* f = tree->cgGetPet(tree->cgGetRoot()); f; f = tree->cgGetSibling(f))
    if (std::string(tree->cgGetNodeName(f)) != "/c.txt") {
      tree->cgGetDataItem(f)->attrib->boundClass = &bound;
      attrSetBindResult(tree->cgGetDataItem(f)->attrib, BIND_DEFAULT);
    }
  win->list->Refresh();
  clickRow(win->list, 1, symbolX());
  clickRow(win->list, 2, 200);
  zqgui::settle();
  zqgui::pumpFor(200);
  std::string cmd = "xwd -silent -display " + zqgui::displayName() + " -id " +
                    std::to_string(XtWindow(win->shellWidget())) + " -out '" + out + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
