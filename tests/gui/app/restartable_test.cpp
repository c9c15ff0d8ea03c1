// The interrupted-restores dialog run modally, its rows clicked by XTest
// from a timer: at most one row selected, Restart and Delete only with
// one, the index each gives back, the columns sized for the rows and the
// rows drawn by column; then a restore that the stand-in cut off, picked
// in the dialog and restarted, and one deleted, with the server's list of
// interrupted restores read after each.
#include "restorefixture.h"
#include "dialogscript.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "linkedlist.h"
#include "motifapplication.h"
#include "motifbutton.h"
#include "motifdrawingarea.h"
#include "range.h"
#include "restartabledialog.h"
#include "restorecontroller.h"
#include "restoreobj.h"
#include "xinput.h"
#include "xtvalues.h"

namespace {

using Script = wintest::DialogScript<DRestartableDialog>;

// Writes the cancel result straight into the dialog. No button is pressed, so it works whatever
// the buttons' sensitivity is.
void cancel(DRestartableDialog* d) { d->result = DRestartableDialog::kCancel; }

// A press and release in the middle of a row's first column.
void clickRow(DRestartableListBox* box, int row) {
  // The list box gives the row's rectangle in cell-area coordinates. The target, 20 pixels in from
  // the left and half way down, is turned into root coordinates because the pointer is moved on
  // the screen, not in the widget.
  Range r;
  box->getRangeForCellIndex(row, &r);
  Position rx = 0, ry = 0;
  zqgui::rootPosition(box->cellArea->widget, static_cast<Position>(r.x + 20),
                      static_cast<Position>(r.y + r.height / 2), &rx, &ry);
  Display* d = zqgui::app().display;
  // The pointer has to be in place first: an XTest button event carries no position and lands
  // wherever the pointer is.
  zqgui::movePointer(d, rx, ry);
  // The last argument of the XTest call is a delay in milliseconds. CurrentTime is 0, so press and
  // release follow each other without a wait.
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  // Sends the buffered requests to the server but does not wait for the resulting events. That is
  // why callers look at the effect of a click in a later step, not right after this call.
  XFlush(d);
}

// XtIsSensitive also takes the ancestors into account, so a button inside an insensitive parent
// counts as insensitive.
bool sensitive(MotifButton* b) { return XtIsSensitive(b->widget); }

class Restartable : public wintest::WindowTest {
 protected:
  void SetUp() override {
    wintest::WindowTest::SetUp();
    list = new_LinkedList(nullptr);
    ASSERT_NE(list, nullptr);
    // Indexes that are not the rows' positions, so that the one given back
    // is seen to be the record's.
    const struct {
      unsigned index;
      const char* owner;
      const char* source;
      unsigned char hour;
    } rows[] = {{7, "ann", "/home/ann/projects/*", 10}, {8, "bob", "/srv/data/*", 11}, {9, "", "/x", 12}};
    // The records point at string literals, with the const cast away to fit the fields, so nothing
    // may write to or free these strings.
    for (const auto& r : rows) {
      RestartChoiceItem item{};
      item.index = r.index;
      item.owner = const_cast<char*>(r.owner);
      item.source = const_cast<char*>(r.source);
      item.destination = const_cast<char*>("");
      // The year is two bytes, high byte first: 0x07E8 is 2024, so the rows are dated 1 March 2024
      // at 10, 11 and 12 o'clock.
      item.date = nfDate{{0x07, 0xE8}, 3, 1, r.hour, 0, 0};
      items.push_back(item);
    }
    // The list stores addresses of vector elements, so it is filled only once the vector is
    // complete. An insertion during the loop above would leave dangling pointers when push_back
    // reallocates. Adding at the bottom keeps the order, so row 0 carries index 7.
    for (RestartChoiceItem& i : items) list->insertAtBottom(list, &i);
  }
  void TearDown() override {
    delete_LinkedList(list);
    wintest::WindowTest::TearDown();
  }
  // Runs the dialog modally and returns its code, which in these tests is 0 for Restart, 923 for
  // Delete and 101 for Cancel. The script has to exist before the call, since the call does not
  // return until the dialog has ended.
  int run(std::vector<Script::Step> steps, LinkedList_t* choices, unsigned* index) {
    Script s(std::move(steps), cancel);
    int rc = DRestartableDialog::ciDoRestartable(nullptr, nullptr, choices, index);
    EXPECT_TRUE(s.done()) << "not every step ran";
    return rc;
  }
  // Must stay unchanged in size while the list is in use, as the list points into it.
  std::vector<RestartChoiceItem> items;
  LinkedList_t* list = nullptr;
};

TEST_F(Restartable, OneRowAtMostIsSelectedAndTheButtonsFollowIt) {
  // Index 99 is what the caller puts in beforehand, so 99 in a row means that the dialog left it
  // alone. For clicks 2, 0, 2 the selection goes to row 2, moves to row 0 and comes back, and
  // Restart then gives index 9, the third record's.
  struct Case {
    std::vector<int> clicks;
    int selected;  // the one row selected at the end, -1 none
    const char* button;
    int rc;
    unsigned index;
  } cases[] = {
      {{}, -1, "res1033", 101, 99},
      {{0}, 0, "res21601", 0, 7},
      {{0, 0}, -1, "res1033", 101, 99},   // a second click unselects
      {{0, 1}, 1, "res21602", 923, 8},    // the second row takes over
      {{2, 0, 2}, 2, "res21601", 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.clicks));
    bool atStart = true, atEnd = false;
    // Neither start value is one that a case expects. For the first highlight it has to be -2,
    // because -1 already means no selection.
    int count = -1, first = -2;
    std::vector<Script::Step> steps{[&](DRestartableDialog* d) {
      atStart = sensitive(d->restartButton) || sensitive(d->deleteButton);
    }};
    // The row is captured by value because the loop variable is gone when the step runs. Each
    // click is a step of its own.
    for (int row : c.clicks) steps.push_back([row](DRestartableDialog* d) { clickRow(d->listBox, row); });
    // The state is read before the button is clicked, as the click ends the dialog.
    steps.push_back([&](DRestartableDialog* d) {
      count = d->listBox->selectedCount();
      first = d->listBox->getFirstHighlight(nullptr);
      atEnd = sensitive(d->restartButton) && sensitive(d->deleteButton);
      zqgui::click(wintest::actionButton(d, c.button));
    });
    unsigned index = 99;
    EXPECT_EQ(run(std::move(steps), list, &index), c.rc);
    EXPECT_FALSE(atStart);
    EXPECT_EQ(count, c.selected < 0 ? 0 : 1);
    EXPECT_EQ(first, c.selected);
    EXPECT_EQ(atEnd, c.selected >= 0);
    EXPECT_EQ(index, c.index);
    zqgui::settle();
  }
}

TEST_F(Restartable, RestartOrDeleteWithoutASelectionIsCancel) {
  LinkedList_t* none = new_LinkedList(nullptr);
  ASSERT_NE(none, nullptr);
  // Once with three rows of which none is selected, and once with no rows at all.
  for (LinkedList_t* choices : {list, none}) {
    for (int button : {DRestartableDialog::kRestart, DRestartableDialog::kDelete}) {
      unsigned index = 99;
      // The buttons cannot be pressed: their callbacks are called.
      EXPECT_EQ(run({[&](DRestartableDialog* d) {
                      // XtCallCallbacks runs the callback list without looking at sensitivity, so
                      // the dialog's own handling of a missing selection is reached. It has to
                      // turn either button into Cancel, 101, and leave the index at 99.
                      XtCallCallbacks(wintest::actionButton(d, button == DRestartableDialog::kRestart ? "res21601"
                                                                                                    : "res21602"),
                                      XmNactivateCallback, nullptr);
                    }},
                    choices, &index),
                101);
      EXPECT_EQ(index, 99u);
      zqgui::settle();
    }
  }
  delete_LinkedList(none);
}

TEST_F(Restartable, ColumnsFitTheRowsAndEachShowsItsField) {
  MotifApplication& a = app;
  // The column widths are built from two measures: the font's widest glyph and the application's
  // average character width.
  const unsigned widest = static_cast<unsigned>(a.defaultFont->max_bounds.width);
  const unsigned average = static_cast<unsigned>(a.getAverageCharWidth());
  std::vector<unsigned> widths;
  std::vector<bool> inked;
  unsigned long selectedBackground = 0, background = 0;
  unsigned index = 0;
  EXPECT_EQ(run({[&](DRestartableDialog* d) { clickRow(d->listBox, 1); },
                 [&](DRestartableDialog* d) {
                   DcgColumnHeaderList* cols = d->listBox->ciGetColumnList();
                   // The column iterator has to be primed before the first call. It gives null
                   // after the last column, so widths ends up in column order.
                   cols->cgPrimeIterator();
                   for (DcgColHeadItem* c = cols->cgGetNextColumn(); c; c = cols->cgGetNextColumn())
                     widths.push_back(c->width);
                   // Pixels are read from the window below, so the drawing that followed the click
                   // has to be finished.
                   zqgui::settle();
                   Window w = d->listBox->cellArea->window;
                   Range r0, r1;
                   d->listBox->getRangeForCellIndex(0, &r0);
                   d->listBox->getRangeForCellIndex(1, &r1);
                   // Both samples are taken one pixel inside the row's top left corner. Row 0 is
                   // unselected, row 1 was clicked in the step before.
                   background = zqgui::pixelAt(a.display, w, 1, r0.y + 1);
                   selectedBackground = zqgui::pixelAt(a.display, w, 1, r1.y + 1);
                   // Some ink in each column of the first row.
                   int x = 0;
                   const int area = zqgui::xtDimension(d->listBox->cellArea->widget, XmNwidth);
                   for (unsigned width : widths) {
                     // A column with fewer than 10 pixels left in the area is not examined. It
                     // then has no entry in inked, and the comparison with three entries fails
                     // instead of passing unnoticed.
                     if (x + 10 > area) break;
                     // Leaves out the last two pixels of the column and clips it at the right
                     // edge, so the image never reaches past the cell area.
                     unsigned shown = std::min(width - 2, static_cast<unsigned>(area - x));
                     zqgui::PixelImage img =
                         zqgui::imageOf(a.display, w, x, r0.y, shown, static_cast<unsigned>(r0.height));
                     bool any = false;
                     for (int py = 0; py < img.height && !any; py++)
                       for (int px = 0; px < img.width && !any; px++) any = img.at(px, py) != background;
                     inked.push_back(any);
                     // Advances by the full width, not by the part shown, since the next column
                     // begins where this one ends.
                     x += static_cast<int>(width);
                   }
                   zqgui::click(wintest::actionButton(d, "res21601"));
                 }},
                list, &index),
            0);
  EXPECT_EQ(index, 8u);
  // Date, owner (the shortest owner still ten wide), source.
  EXPECT_EQ(widths, (std::vector<unsigned>{25 * average, 10 * widest,
                                           static_cast<unsigned>(std::strlen("/home/ann/projects/*")) * widest}));
  EXPECT_EQ(inked, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(background, a.getPixelForIndex(0));
  EXPECT_EQ(selectedBackground, a.getPixelForIndex(1));
}

// Six files backed up; zqvc's restore of them is cut off by the stand-in
// dropping the connection part-way, and the server keeps it as one that
// can be restarted.
class RestartInDialog : public restoretest::PromptedRestore {
 protected:
  void SetUp() override {
    PromptedRestore::SetUp();
    out = base / "back";
    // Sizes run from 150000 to 150005 bytes and each file is filled with its own letter, so no two
    // files are alike.
    for (int i = 0; i < 6; ++i) file("r/f" + std::to_string(i), std::string(150000 + i, static_cast<char>('a' + i)));
    backup();
    before = restoretest::listing(root / "r");
    // With a duration of 0 zqvc does not try the lost session again, so the cut ends its run.
    zqtest::spit(zqvc->file("zqv.sys"), zqtest::slurp(zqvc->file("zqv.sys")) + "  COMMRESTARTDURATION 0\n");
  }
  // Called once per round of the test. A failed ASSERT in here leaves only this function, not the
  // test that called it.
  void interrupt() {
    // The restart of an earlier round leaves a complete tree here. It has to go, or the check that
    // the run stopped part-way would fail.
    std::filesystem::remove_all(out);
    ASSERT_TRUE(srv->restart({"--port", std::to_string(port), "--node", "ALPHA=PW", "--policy", policy->path(),
                              "--max-objects", "2", "--conn", "1", "--drop-on", "EndTxnResp:2", "--close-form",
                              "rst"},
                             true))
        << srv->error();
    // Failure is the wanted outcome: a zero return would mean that the restore ran to its end.
    EXPECT_NE(zqvc->run({"restore", (root / "r").string() + "/*", out.string() + "/", "-subdir=yes", "-replace=yes",
                         "-password=PW"}),
              0)
        << zqvc->output();
    ASSERT_NE(restoretest::listing(out / "r"), before) << "the first run was to stop part-way";
  }
  // How many interrupted restores of the node the server lists.
  int onServer() {
    RestartList_t* list = new_RestartList();
    int rc = rmGetRestartList(session, "ALPHA", "", list);
    // Return code 2 counts as an empty list. Any other error comes back negated, so code 136 would
    // give -136, which cannot be mistaken for a number of restores.
    int n = rc == 0 ? list->GetNumEntries(list) : rc == 2 ? 0 : -rc;
    delete_RestartList(list);
    return n;
  }
  std::filesystem::path out;
  std::map<std::string, std::string> before;
};

TEST_F(RestartInDialog, RestartedOrDeletedFromTheDialogAndGoneFromTheServer) {
  for (const char* button : {"res21601", "res21602"}) {
    const bool restart = std::strcmp(button, "res21601") == 0;
    SCOPED_TRACE(restart ? "restart" : "delete");
    // The server is restarted in here, so the session can only be opened afterwards, and
    // onServer() needs that session.
    interrupt();
    signOn();
    ASSERT_EQ(onServer(), 1);
    controller = new DcgRestoreController(&parent, &app, &app, session);
    int rows = 0;
    bool offAtFirst = false, onOnceChosen = false;
    // Stage 0 clicks the row and returns false to be called again. The click is only sent there,
    // so its effect on the buttons is read on the next call, which ends with true.
    wintest::Responder<DRestartableDialog> dialog([&](DRestartableDialog* d, int stage) {
      if (stage == 0) {
        rows = d->listBox->getNumberOfCells();
        offAtFirst = !sensitive(d->restartButton) && !sensitive(d->deleteButton);
        clickRow(d->listBox, 0);
        return false;
      }
      onOnceChosen = sensitive(d->restartButton) && sensitive(d->deleteButton);
      zqgui::click(wintest::actionButton(d, button));
      return true;
    });
    int rc = 0;
    // Does not return until the dialog has been answered by the responder above, so everything it
    // recorded can be checked from here on.
    std::string box = run(INF_RESTARTABLE, &rc);
    EXPECT_EQ(dialog.dialogs, 1);
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(offAtFirst);
    EXPECT_TRUE(onOnceChosen);
    // Either button has to take the entry off the server: a restart by finishing it, a delete
    // without restoring anything.
    EXPECT_EQ(onServer(), 0);
    if (restart) {
      EXPECT_EQ(rc, 0);
      EXPECT_NE(box.find(text(5017)), std::string::npos) << box;
      EXPECT_EQ(restoretest::listing(out / "r"), before);
      ASSERT_NE(progress(), nullptr) << "the restarted restore has its progress window";
      EXPECT_TRUE(closeProgress());
    } else {
      EXPECT_EQ(rc, -1) << "nothing ran: the main window comes back";
      EXPECT_TRUE(box.empty()) << box;
      EXPECT_NE(restoretest::listing(out / "r"), before) << "nothing more was restored";
    }
    close();
  }
}

}  // namespace
