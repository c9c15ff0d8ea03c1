// Paned forms, notebooks and radio boxes: the split and page-size rules as
// tables, then in real shells driven by XTest.

#include <gtest/gtest.h>

#include <Xm/DrawingA.h>
#include <Xm/ScrolledW.h>

#include <memory>
#include <vector>

#include "guienv.h"
#include "motifbutton.h"
#include "motifnotebook.h"
#include "motifpanedform.h"
#include "motifradiobox.h"
#include "motifrowcolumn.h"
#include "motifscrolledwindow.h"
#include "motifseparator.h"
#include "testshell.h"
#include "xinput.h"
#include "xtvalues.h"

namespace {

using zqgui::geometryOf;

// Each expected value is the pointer's distance from the origin as a whole percentage of the
// extent, held between 25 and 75. For example, 320 with origin 20 and extent 400 gives 300 * 100 /
// 400 = 75, and 239 gives 59.75, cut to 59. An extent of zero or less has no percentage and yields
// -1, so callers must check for it before using the result.
TEST(PanePosition, FollowsThePointerWithinItsLimits) {
  struct Case {
    int pointer, origin, extent, expected;
  } cases[] = {
      {300, 0, 400, 75},   {320, 20, 400, 75}, {20, 0, 400, 25},  {200, 0, 400, 50},  {399, 0, 400, 75},
      {-50, 0, 400, 25},   {0, 0, 400, 25},    {100, 0, 0, -1},   {100, 0, -3, -1},   {239, 0, 400, 59},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MotifPanePosition(c.pointer, c.origin, c.extent, 25, 75), c.expected)
        << c.pointer << " " << c.origin << " " << c.extent;
}

// The limits here are 80 percent of the screen width (1280 gives 1024) and 60 percent of its
// height (1024 gives 614). They are compared with the bare page size, before the scroll bar extras
// are added: a page 1023 wide stays below the limit and yields 1023 + 20 = 1043, while one 1024
// wide yields 1024 with nothing added. The result can therefore exceed the limit by almost the bar
// thickness.
TEST(NoteBookViewSize, PagePlusScrollBarsWithinTheScreenShares) {
  struct Case {
    int w, h, extraW, extraH, screenW, screenH, viewW, viewH;
  } cases[] = {
      {500, 700, 15, 15, 1280, 1024, 515, 614},  // the height limit
      {500, 300, 15, 15, 1280, 1024, 515, 315},
      {1100, 300, 20, 20, 1280, 1024, 1024, 320},  // the width limit
      {1023, 613, 20, 20, 1280, 1024, 1043, 633},  // just below both limits
      {1024, 614, 20, 20, 1280, 1024, 1024, 614},  // at both
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    MotifNoteBookViewSize(c.w, c.h, c.extraW, c.extraH, c.screenW, c.screenH, &w, &h);
    EXPECT_EQ(w, c.viewW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.viewH) << c.w << "x" << c.h;
  }
}

// Presses button 1 on w, moves to root x (or y) and releases there.
void dragTo(Widget w, int rootX, int rootY) {
  // The press lands in the middle of w, so a thin separator is hit whatever its length. Root
  // coordinates are needed because XTest moves the pointer on the screen, not within a window.
  Display* d = XtDisplay(w);
  Dimension width = zqgui::xtDimension(w, XtNwidth), height = zqgui::xtDimension(w, XtNheight);
  Position rx = 0, ry = 0;
  XtTranslateCoords(w, static_cast<Position>(width / 2), static_cast<Position>(height / 2), &rx, &ry);
  zqgui::movePointer(d, rx, ry);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  zqgui::settle();
  // The halfway stop gives the widget a motion with the button held before the final one, as in a
  // real drag. Settling after each step keeps the press, the motions and the release apart.
  zqgui::movePointer(d, (rx + rootX) / 2, (ry + rootY) / 2);
  zqgui::settle();
  zqgui::movePointer(d, rootX, rootY);
  zqgui::settle();
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  zqgui::settle();
}

TEST(PanedForm, SplitsAndFollowsTheDraggedLine) {
  // R puts the panes side by side and C stacks them, so extent() reads the width for the one and
  // the height for the other. The same numbers then serve both passes.
  for (char orientation : {'R', 'C'}) {
    SCOPED_TRACE(orientation);
    zqgui::TestShell shell("paned", 400, 400);
    auto paned = std::make_unique<MotifPanedForm>(shell.parent(), "split", orientation);
    ASSERT_NE(paned->getForm(0), nullptr);
    ASSERT_NE(paned->getForm(1), nullptr);
    EXPECT_EQ(paned->getForm(2), nullptr);
    EXPECT_STREQ(XtName(paned->getForm(0)->widget), orientation == 'R' ? "split:leftForm" : "split:upperForm");
    EXPECT_EQ(XtParent(paned->getForm(1)->widget), paned->outerForm->widget);
    ASSERT_TRUE(shell.show());
    bool row = orientation == 'R';
    auto extent = [row](Widget w) { return row ? geometryOf(w).width : geometryOf(w).height; };
    Widget inner = paned->innerForm->widget;
    ASSERT_EQ(extent(inner), 400);
    EXPECT_EQ(paned->getScaleValue(), 50);
    // The starting value of 50 percent gives the first pane 400 * 50 / 100 = 200 pixels.
    EXPECT_EQ(extent(paned->getForm(0)->widget), 200);

    Position ox = 0, oy = 0;
    XtTranslateCoords(inner, 0, 0, &ox, &oy);
    Widget line = paned->separator->widget;
    Position lx = 0, ly = 0;
    XtTranslateCoords(line, 1, 1, &lx, &ly);
    // Only the coordinate along the split changes; the other stays on the line. A point 300 into
    // the 400 pixel inner form is 75 percent, just at the upper limit, so the first pane becomes
    // 300 pixels.
    dragTo(line, row ? ox + 300 : lx, row ? ly : oy + 300);
    EXPECT_EQ(paned->getScaleValue(), 75);
    zqgui::settle();
    EXPECT_EQ(extent(paned->getForm(0)->widget), 300);
    // The line has moved with the first drag, so its widget and root position are read again
    // before the second one. The target 20 of 400 is 5 percent, which is raised to 25.
    line = paned->separator->widget;
    XtTranslateCoords(line, 1, 1, &lx, &ly);
    dragTo(line, row ? ox + 20 : lx, row ? ly : oy + 20);
    EXPECT_EQ(paned->getScaleValue(), 25);

    // Values set by the program obey the same limits as a drag: 10 becomes 25 and 90 becomes 75.
    // 60 lies between them and gives 400 * 60 / 100 = 240 pixels.
    paned->setScaleValue(10);
    EXPECT_EQ(paned->getScaleValue(), 25);
    paned->setScaleValue(90);
    EXPECT_EQ(paned->getScaleValue(), 75);
    paned->setScaleValue(60);
    zqgui::settle();
    EXPECT_EQ(extent(paned->getForm(0)->widget), 240);
  }
}

TEST(PanedForm, NamelessFormStillNamesItsPanes) {
  zqgui::TestShell shell("paned");
  MotifPanedForm paned(shell.parent(), nullptr, 'C');
  EXPECT_STREQ(XtName(paned.getForm(0)->widget), "aPanedForm:upperForm");
  EXPECT_STREQ(XtName(paned.getForm(1)->widget), "aPanedForm:upperForm");
}

// A drawing area of a given size: the page's content.
Widget pageContent(MotifLineForm* page, Dimension w, Dimension h) {
  // Without a fixed resize policy the drawing area could work out a size of its own, and the page
  // sizes expected below would no longer hold.
  Widget area = XtVaCreateManagedWidget("content", xmDrawingAreaWidgetClass, page->widget, XtNwidth, w, XtNheight, h,
                                        XmNresizePolicy, XmRESIZE_NONE, nullptr);
  return area;
}

// Five pages of at most 500 by 700 pixels with scroll bars 15 pixels thick
// on the 1280 by 1024 screen: the window shows 515 by 614.
TEST(NoteBook, PagesTakeTheLargestSizeAndOneShowsAtATime) {
  zqgui::TestShell shell("notebook");
  // The notebook grows once it knows its pages' size, as a dialog lets it.
  XtVaSetValues(shell.widget(), XtNallowShellResize, True, nullptr);
  auto book = std::make_unique<MotifNoteBook>(shell.parent(), "nb", 5);
  // The largest width (500, page 1) and the largest height (700, page 3) come from different
  // pages, which shows that the maximum is taken for each axis separately.
  const Dimension sizes[5][2] = {{200, 100}, {500, 300}, {100, 100}, {300, 700}, {50, 50}};
  for (int i = 0; i < 5; i++) {
    MotifLineForm* page = book->getPageForm(i);
    ASSERT_NE(page, nullptr);
    pageContent(page, sizes[i][0], sizes[i][1]);
  }
  EXPECT_EQ(book->getPageForm(5), nullptr);
  EXPECT_EQ(book->getPageForm(-1), nullptr);
  Widget sw = book->scrolledWindow->widget;
  // The bar thickness enters the window size, so it is pinned to 15 instead of left to the
  // toolkit's default: 500 + 15 = 515 wide. The height 700 is over the limit of 614 and is cut to
  // it.
  for (const char* bar : {XmNverticalScrollBar, XmNhorizontalScrollBar}) {
    Widget b = zqgui::xtWidget(sw, bar);
    ASSERT_NE(b, nullptr);
    XtVaSetValues(b, bar == XmNverticalScrollBar ? XtNwidth : XtNheight, 15, nullptr);
  }
  book->setPageButton(1, "Second");
  book->setPageButton(9, "ignored");
  book->Arrange();
  // Arranging selects no page: -1 stands until setActivePage or a click, and the forms stay
  // unmanaged although they already have their final size.
  EXPECT_EQ(book->activePage, -1);
  ASSERT_TRUE(shell.show());

  const char* labels[5] = {"0", "Second", "2", "3", "4"};
  for (int i = 0; i < 5; i++) {
    Widget b = book->pages[i].button->widget;
    // Buttons alternate between the rows: pages 0, 2 and 4 in the upper one, 1 and 3 in the lower.
    // A button that was given no text shows its page index.
    EXPECT_EQ(XtParent(b), (i % 2 == 0 ? book->topRow : book->lowRow)->widget) << i;
    EXPECT_EQ(zqgui::shownText(b), labels[i]);
    EXPECT_FALSE(XtIsManaged(book->pages[i].form->widget)) << i;
    EXPECT_EQ(geometryOf(book->pages[i].form->widget).width, 500) << i;
    EXPECT_EQ(geometryOf(book->pages[i].form->widget).height, 700) << i;
  }
  EXPECT_EQ(geometryOf(sw).width, 515);
  EXPECT_EQ(geometryOf(sw).height, 614);

  const Pixel top = book->topShadowColor, bottom = book->bottomShadowColor;
  // The pressed look is the two shadow colours exchanged, so the checks below would prove nothing
  // if both were equal.
  ASSERT_NE(top, bottom);
  auto pressedLook = [&](int i) {
    Widget b = book->pages[i].button->widget;
    return zqgui::xtPixel(b, XmNtopShadowColor) == bottom && zqgui::xtPixel(b, XmNbottomShadowColor) == top;
  };
  // The second round selects the page that is already active. Its shadows must stay exchanged and
  // not be swapped back.
  for (int round = 0; round < 2; round++) {
    book->setActivePage(2);
    EXPECT_EQ(book->activePage, 2);
    EXPECT_TRUE(XtIsManaged(book->pages[2].form->widget));
    EXPECT_TRUE(pressedLook(2));
  }
  // An index beyond the last page is ignored and the current page stays.
  book->setActivePage(7);
  EXPECT_EQ(book->activePage, 2);

  zqgui::click(book->pages[4].button->widget);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return book->activePage == 4; }, 2000));
  EXPECT_TRUE(XtIsManaged(book->pages[4].form->widget));
  EXPECT_FALSE(XtIsManaged(book->pages[2].form->widget));
  EXPECT_TRUE(pressedLook(4));
  EXPECT_FALSE(pressedLook(2));
  EXPECT_EQ(zqgui::xtPixel(book->pages[2].button->widget, XmNtopShadowColor), top);
  zqgui::settle();
  EXPECT_TRUE(zqgui::viewable(book->pages[4].form->widget));
}

struct Change {
  Widget widget;
  void* data;
};

// The callback has no access to the test's locals, so both share this list. It lives for the whole
// run and must be cleared before use.
std::vector<Change>& changes() {
  static std::vector<Change> c;
  return c;
}

void recordChange(Widget w, void* data, void*) { changes().push_back({w, data}); }

TEST(RadioBox, OneButtonOnAndTheUsersChoiceReported) {
  changes().clear();
  zqgui::TestShell shell("radio");
  // Only the address of tag matters: it must come back unchanged as the callback's data.
  int tag = 0;
  auto box = std::make_unique<MotifRadioBox>(shell.parent(), "box", recordChange, &tag, 'R');
  EXPECT_EQ(zqgui::xtUChar(box->widget, XmNorientation), XmHORIZONTAL);
  box->setActiveButton(0);  // empty box: nothing
  EXPECT_EQ(box->getActiveButton(), -1);
  std::vector<MotifToggleButton*> b;
  for (const char* n : {"one", "two", "three"}) b.push_back(box->addRadioButton(n, n));
  ASSERT_TRUE(shell.show());
  auto states = [&] { return std::vector<char>{b[0]->getState(), b[1]->getState(), b[2]->getState()}; };

  box->setActiveButton(1);
  EXPECT_EQ(states(), (std::vector<char>{0, 1, 0}));
  EXPECT_EQ(box->getActiveButton(), 1);
  EXPECT_TRUE(changes().empty());  // setting does not notify

  // Button 1 is on at first, so the click on 2 also turns 1 off, and the click on 0 turns 2 off.
  for (int target : {2, 0}) {
    std::size_t before = changes().size();
    zqgui::click(b[target]->widget);
    ASSERT_TRUE(zqgui::pumpUntil([&] { return changes().size() > before; }, 2000));
    zqgui::settle();
    // Settling first gives a surplus notification time to arrive: the button that goes off must
    // not report, so one click adds exactly one entry.
    EXPECT_EQ(changes().size(), before + 1);
    EXPECT_EQ(changes().back().widget, b[target]->widget);
    EXPECT_EQ(changes().back().data, &tag);
    EXPECT_EQ(box->getActiveButton(), target);
    EXPECT_EQ(b[target]->getState(), 1);
    EXPECT_EQ(b[1]->getState(), 0);
  }

  // An index past the three buttons turns them all off, yet getActiveButton still answers 0, the
  // last one clicked. Its result alone does not tell that a button is on.
  box->setActiveButton(5);
  EXPECT_EQ(states(), (std::vector<char>{0, 0, 0}));
  EXPECT_EQ(box->getActiveButton(), 0);
}

TEST(RowColumn, PackingOrientationAndColumns) {
  zqgui::TestShell shell("rc");
  MotifLineForm form(shell.parent(), "form", 'C', 0);
  auto* row = new MotifRowColumn(&form, "row");
  auto* grid = new MotifRowColumn(&form, "grid", 4, 3);
  auto* scrolled = new MotifScrolledWindow(&form, "scrolled");
  // The three have different types, so the list names their common base to let one loop add them.
  for (MotifComponent* c : std::initializer_list<MotifComponent*>{row, grid, scrolled}) form += c;
  EXPECT_EQ(zqgui::xtUChar(row->widget, XmNpacking), XmPACK_COLUMN);
  EXPECT_EQ(zqgui::xtUChar(row->widget, XmNorientation), XmHORIZONTAL);
  EXPECT_EQ(zqgui::xtUChar(grid->widget, XmNorientation), XmVERTICAL);
  // With vertical orientation Motif counts XmNnumColumns as columns, hence 3; the row count 4 is
  // kept in the component's own field.
  EXPECT_EQ(zqgui::xtGet<short>(grid->widget, XmNnumColumns), 3);
  EXPECT_EQ(grid->rows, 4);
  EXPECT_EQ(zqgui::xtUChar(scrolled->widget, XmNscrollingPolicy), XmAUTOMATIC);
  EXPECT_EQ(geometryOf(scrolled->widget).width, 300);
  EXPECT_EQ(geometryOf(scrolled->widget).height, 300);
  EXPECT_TRUE(XtIsManaged(row->widget));
}

}  // namespace
