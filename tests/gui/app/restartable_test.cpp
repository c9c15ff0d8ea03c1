// The interrupted-restores dialog run modally, its rows clicked by XTest
// from a timer: at most one row selected, Restart and Delete only with
// one, the index each gives back, the columns sized for the rows and the
// rows drawn by column.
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
#include "restartchoice.h"
#include "xinput.h"
#include "xtvalues.h"

namespace {

using Script = wintest::DialogScript<DRestartableDialog>;

void cancel(DRestartableDialog* d) { d->result = DRestartableDialog::kCancel; }

// A press and release in the middle of a row's first column.
void clickRow(DRestartableListBox* box, int row) {
  Range r;
  box->getRangeForCellIndex(row, &r);
  Position rx = 0, ry = 0;
  zqgui::rootPosition(box->cellArea->widget, static_cast<Position>(r.x + 20),
                      static_cast<Position>(r.y + r.height / 2), &rx, &ry);
  Display* d = zqgui::app().display;
  zqgui::movePointer(d, rx, ry);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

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
    for (const auto& r : rows) {
      RestartChoiceItem item{};
      item.index = r.index;
      item.owner = const_cast<char*>(r.owner);
      item.source = const_cast<char*>(r.source);
      item.destination = const_cast<char*>("");
      item.date = nfDate{{0x07, 0xE8}, 3, 1, r.hour, 0, 0};
      items.push_back(item);
    }
    for (RestartChoiceItem& i : items) list->insertAtBottom(list, &i);
  }
  void TearDown() override {
    delete_LinkedList(list);
    wintest::WindowTest::TearDown();
  }
  int run(std::vector<Script::Step> steps, LinkedList_t* choices, unsigned* index) {
    Script s(std::move(steps), cancel);
    int rc = DRestartableDialog::ciDoRestartable(nullptr, nullptr, choices, index);
    EXPECT_TRUE(s.done()) << "not every step ran";
    return rc;
  }
  std::vector<RestartChoiceItem> items;
  LinkedList_t* list = nullptr;
};

TEST_F(Restartable, OneRowAtMostIsSelectedAndTheButtonsFollowIt) {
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
    int count = -1, first = -2;
    std::vector<Script::Step> steps{[&](DRestartableDialog* d) {
      atStart = sensitive(d->restartButton) || sensitive(d->deleteButton);
    }};
    for (int row : c.clicks) steps.push_back([row](DRestartableDialog* d) { clickRow(d->listBox, row); });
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
  for (LinkedList_t* choices : {list, none}) {
    for (int button : {DRestartableDialog::kRestart, DRestartableDialog::kDelete}) {
      unsigned index = 99;
      // The buttons cannot be pressed: their callbacks are called.
      EXPECT_EQ(run({[&](DRestartableDialog* d) {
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
  const unsigned widest = static_cast<unsigned>(a.defaultFont->max_bounds.width);
  const unsigned average = static_cast<unsigned>(a.getAverageCharWidth());
  std::vector<unsigned> widths;
  std::vector<bool> inked;
  unsigned long selectedBackground = 0, background = 0;
  unsigned index = 0;
  EXPECT_EQ(run({[&](DRestartableDialog* d) { clickRow(d->listBox, 1); },
                 [&](DRestartableDialog* d) {
                   DcgColumnHeaderList* cols = d->listBox->ciGetColumnList();
                   cols->cgPrimeIterator();
                   for (DcgColHeadItem* c = cols->cgGetNextColumn(); c; c = cols->cgGetNextColumn())
                     widths.push_back(c->width);
                   zqgui::settle();
                   Window w = d->listBox->cellArea->window;
                   Range r0, r1;
                   d->listBox->getRangeForCellIndex(0, &r0);
                   d->listBox->getRangeForCellIndex(1, &r1);
                   background = zqgui::pixelAt(a.display, w, 1, r0.y + 1);
                   selectedBackground = zqgui::pixelAt(a.display, w, 1, r1.y + 1);
                   // Some ink in each column of the first row.
                   int x = 0;
                   const int area = zqgui::xtDimension(d->listBox->cellArea->widget, XmNwidth);
                   for (unsigned width : widths) {
                     if (x + 10 > area) break;
                     unsigned shown = std::min(width - 2, static_cast<unsigned>(area - x));
                     zqgui::PixelImage img =
                         zqgui::imageOf(a.display, w, x, r0.y, shown, static_cast<unsigned>(r0.height));
                     bool any = false;
                     for (int py = 0; py < img.height && !any; py++)
                       for (int px = 0; px < img.width && !any; px++) any = img.at(px, py) != background;
                     inked.push_back(any);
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

}  // namespace
