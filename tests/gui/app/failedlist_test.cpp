// The failed objects window under the test X server: its rows from the
// statistics' list and added later, the texts as its list box cuts them,
// the name column that grows to its longest name, and Close, which tells
// the controller once and deletes the window after its own callback.
#include "windowfixture.h"

#include <string>
#include <vector>

#include "basecontroller.h"
#include "columnheader.h"
#include "failedlistview.h"
#include "backupstats.h"
#include "informcodes.h"
#include "linkedlist.h"
#include "motifdrawingarea.h"
#include "motutil.h"
#include "testshell.h"
#include "xtvalues.h"
#include "windowmakers.h"

namespace {

// Keeps each inform with its data pointer in order of arrival, so a test can count them and check
// that the pointer is the window itself. It answers 0 to every code.
struct Listener : DcgBaseController {
  std::vector<std::pair<unsigned short, void*>> informs;
  int cgListenToInforms(unsigned short code, void* data) override {
    informs.emplace_back(code, data);
    return 0;
  }
};

// Owns the characters that info points at. A short std::string keeps its text inside the object,
// so a copied or moved Failure would have an info still pointing into the old one. Tests therefore
// keep each Failure in place and pass its address.
struct Failure {
  std::string text, name;
  FailedObjInfo info{};
  Failure(std::string t, std::string n) : text(std::move(t)), name(std::move(n)) {
    info = {14, text.data(), name.data()};
  }
};

class FailedList : public wintest::WindowTest {
 protected:
  // The window goes before the list it was opened with. A test that has already seen its window
  // deleted sets window to null, which keeps it from being destroyed a second time here.
  void TearDown() override {
    if (window) cgWinFailedListDestroy(window);
    zqgui::settle();
    if (list) delete_LinkedList(list);
    WindowTest::TearDown();
  }
  // The list takes the address of each info, so the failures must outlive the window. The wait is
  // for the cell area's X window as well as the shell, because the tests read pixels from the list
  // box.
  void open(std::vector<Failure*> failures) {
    list = new_LinkedList(nullptr);
    for (Failure* f : failures) llInsertAtBottom(list, &f->info);
    window = cgWinFailedListView(nullptr, nullptr, &controller, list);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(zqgui::pumpUntil([&] { return window->listBox->cellArea->window && zqgui::viewable(window->shellWidget()); }));
    zqgui::settle();
  }
  // Returns the model's own pointers in row order. Comparing them with the addresses of the infos
  // proves both the order and that the rows are the caller's entries.
  std::vector<FailedObjInfo*> rows() {
    std::vector<FailedObjInfo*> out;
    for (int i = 0; i < window->listBox->getNumberOfCells(); ++i)
      out.push_back(static_cast<FailedObjInfo*>(window->listBox->model.dataAt(i)));
    return out;
  }
  // The iterator belongs to the column list, so it is primed before the walk and again after it,
  // leaving no half-finished position for the next user. Null means that no column has this kind.
  DcgColHeadItem* column(int kind) {
    DcgColumnHeaderList* cols = window->listBox->ciGetColumnList();
    cols->cgPrimeIterator();
    DcgColHeadItem* found = nullptr;
    while (DcgColHeadItem* c = cols->cgGetNextColumn())
      if (c->itemType == kind) found = c;
    cols->cgPrimeIterator();
    return found;
  }

  Listener controller;
  LinkedList_t* list = nullptr;
  DFailedListView* window = nullptr;
};

TEST_F(FailedList, AnEmptyListShowsBothColumns) {
  open({});
  EXPECT_EQ(window->listBox->getNumberOfCells(), 0);
  ASSERT_NE(column(REASON_COL_REASON), nullptr);
  ASSERT_NE(column(REASON_COL_NAME), nullptr);
  EXPECT_STREQ(column(REASON_COL_REASON)->title, dUnxTextGet(15902));
  EXPECT_STREQ(column(REASON_COL_NAME)->title, dUnxTextGet(15903));
  char* title = nullptr;
  XtVaGetValues(window->shellWidget(), XtNtitle, &title, nullptr);
  EXPECT_STREQ(title, dUnxTextGet(15900));
  // Both titles are drawn in the header: ink in each column.
  Display* d = app.display;
  Window header = window->listBox->headerArea->window;
  const int reasonWidth = static_cast<int>(column(REASON_COL_REASON)->width);
  // Copies a strip one cell high, from x0 up to but not including x1, and looks for a single pixel
  // in the colour of index 1. It shows that something is drawn there, not what it says.
  auto inkIn = [&](int x0, int x1) {
    zqgui::PixelImage img = zqgui::imageOf(d, header, x0, 0, static_cast<unsigned>(x1 - x0),
                                           static_cast<unsigned>(window->listBox->cellHeight));
    for (unsigned long p : img.pixels)
      if (p == app.getPixelForIndex(1)) return true;
    return false;
  };
  EXPECT_TRUE(inkIn(2, reasonWidth - 2));
  // Ten pixels just right of the boundary are enough: the second title has to start at the left of
  // its own column.
  EXPECT_TRUE(inkIn(reasonWidth + 2, reasonWidth + 12));
}

TEST_F(FailedList, RowsInListOrderThenAppended) {
  Failure a("Access denied", "/home/a"), b("Disk full", "/home/b"), c("Stale handle", "/home/c");
  open({&a, &b});
  EXPECT_EQ(rows(), (std::vector<FailedObjInfo*>{&a.info, &b.info}));
  cgWinFailedListInsert(window, &c.info);
  EXPECT_EQ(rows(), (std::vector<FailedObjInfo*>{&a.info, &b.info, &c.info}));
  // Initialising a second time succeeds and adds nothing: the three rows stay three.
  EXPECT_EQ(window->ciInitListView(nullptr), 1);
  EXPECT_EQ(rows().size(), 3u);
}

TEST_F(FailedList, CellTextsStopAtAControlOrHighByte) {
  // Only its info is used; both pointers are set anew for each case.
  Failure f("", "");
  struct Case {
    const char* reason;
    const char* name;
    const char* shownReason;
    const char* shownName;
  } cases[] = {
      {"No space left\non the device", "/fs/dir/file", "No space left", "/fs/dir/file"},
      {"Refused", "//root-file", "Refused", "/root-file"},
      {"\tindented", "/caf\xc3\xa9/menu", "", "/caf"},
      {"", "/", "", "/"},
  };
  char out[DReasonListBox::kTextRoom];
  // The text stops at the first control or high byte and does not resume: "/caf", then 0xc3, gives
  // "/caf" without "/menu". Of two leading slashes one is dropped, while a lone "/" stays.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.info.text = const_cast<char*>(c.reason);
    f.info.name = const_cast<char*>(c.name);
    // The same buffer serves all the calls, so each result is compared before the next call is
    // made.
    EXPECT_STREQ(DReasonListBox::ciCellText(&f.info, REASON_COL_REASON, out), c.shownReason);
    EXPECT_STREQ(DReasonListBox::ciCellText(&f.info, REASON_COL_NAME, out), c.shownName);
    EXPECT_STREQ(DReasonListBox::ciCellText(&f.info, 3, out), "");
  }
  // A text past the copy's room is cut at its last byte.
  std::string longName(2000, 'n');
  f.info.name = longName.data();
  // Of 2000 bytes the first 999 come back.
  EXPECT_EQ(std::string(DReasonListBox::ciCellText(&f.info, REASON_COL_NAME, out)), longName.substr(0, 999));
}

TEST_F(FailedList, TheNameColumnGrowsToTheLongestNameAndDrawsWhatIsShown) {
  Failure shortOne("Reason", "/a"), longOne("Reason", "/a/rather/long/path/name/of/an/object/that/failed");
  open({&shortOne});
  // The item is held across the inserts, so the later reads of its width show the growth.
  DcgColHeadItem* name = column(REASON_COL_NAME);
  const unsigned before = name->width;
  const unsigned reasonWidth = column(REASON_COL_REASON)->width;
  cgWinFailedListInsert(window, &longOne.info);
  // The width wanted is that of the name as drawn with the list box's own context, plus 5 pixels.
  const int wanted = MotUtilTextWidth(window->listBox->drawingContext, longOne.name.c_str()) + 5;
  EXPECT_GT(wanted, static_cast<int>(before));
  EXPECT_EQ(name->width, static_cast<unsigned>(wanted));
  window->listBox->ciForceSizeRecalc();
  // After the recalculation the model's fixed width is the sum of both columns, so a grown name
  // column widens the whole row.
  EXPECT_EQ(window->listBox->model.fixedWidth, static_cast<int>(reasonWidth) + wanted);
  Failure again("Reason", "/b");
  cgWinFailedListInsert(window, &again.info);
  EXPECT_EQ(name->width, static_cast<unsigned>(wanted)) << "a short name never narrows the column";

  // Drawn: each row's reason at the column's left edge; a reason that
  // begins with a control character draws nothing.
  Failure hidden("\nReason", "/c");
  cgWinFailedListInsert(window, &hidden.info);
  window->listBox->Refresh();
  zqgui::settle();
  Display* d = app.display;
  Window cells = window->listBox->cellArea->window;
  const int h = window->listBox->cellHeight;
  // Reads the leftmost 40 pixels of one row, whose top is row * h, and so sees the start of the
  // reason text.
  auto inkInRow = [&](int row) {
    zqgui::PixelImage img = zqgui::imageOf(d, cells, 0, row * h, 40, static_cast<unsigned>(h));
    for (unsigned long p : img.pixels)
      if (p == app.getPixelForIndex(1)) return true;
    return false;
  };
  EXPECT_TRUE(inkInRow(0));
  // Row 3 is the hidden one, after shortOne, longOne and again.
  EXPECT_FALSE(inkInRow(3));
}

TEST_F(FailedList, CloseTellsTheControllerOnceAndDeletesAfterItsCallback) {
  Failure a("Access denied", "/home/a");
  open({&a});
  const int shells = app.shellCount;
  Widget close = zqgui::named(window->widget, "*CLOSEBUTTON");
  XtCallCallbacks(close, XmNactivateCallback, nullptr);
  // No event is handled between the two calls, so the timer that deletes the window cannot have
  // run, and the second press meets a window that still exists but has already told the
  // controller.
  XtCallCallbacks(close, XmNactivateCallback, nullptr);
  ASSERT_EQ(controller.informs.size(), 1u);
  EXPECT_EQ(controller.informs[0].first, INF_FAILED_LIST_GONE);
  EXPECT_EQ(controller.informs[0].second, window);
  EXPECT_FALSE(zqgui::viewable(window->shellWidget()));
  EXPECT_EQ(app.shellCount, shells) << "still there while its callback runs";
  // The timer runs only while events are pumped; the shell count falling by one shows the
  // deletion.
  ASSERT_TRUE(zqgui::pumpUntil([&] { return app.shellCount == shells - 1; }));
  window = nullptr;  // deleted by its own timer
  EXPECT_EQ(controller.informs.size(), 1u);
}

// Its owner destroys it: no inform reaches the owner while it does so.
TEST_F(FailedList, DestroyedByItsOwnerTellsNobody) {
  open({});
  const int shells = app.shellCount;
  DFailedListView* w = window;
  // Cleared first, so that TearDown does not destroy it again.
  window = nullptr;
  cgWinFailedListDestroy(w);
  EXPECT_TRUE(controller.informs.empty());
  // Here the shell is gone when the call returns, with no pumping in between.
  EXPECT_EQ(app.shellCount, shells - 1);
}

}  // namespace
