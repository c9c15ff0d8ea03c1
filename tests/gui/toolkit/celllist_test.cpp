// The cell list on a real server: rows drawn and scrolled by rows and
// pixels, presses, drags and releases through XTest, auto-scrolling while
// a drag is held below the rows, the popup menu and the header.

#include <gtest/gtest.h>

#include <Xm/ScrollBar.h>

#include <memory>
#include <utility>
#include <vector>

#include "guienv.h"
#include "motifapplication.h"
#include "motifcelllist.h"
#include "motifdrawingarea.h"
#include "motifdrawingcontext.h"
#include "motifpopupmenu.h"
#include "motifscrollbar.h"
#include "range.h"
#include "testshell.h"
#include "xinput.h"

namespace {

struct Seen {
  MotifCellList* list = nullptr;
  std::vector<std::pair<int, int>> clicks;
  std::vector<int> pressX;
  std::vector<int> popups;  // index, item
  void* popupRow = nullptr;
  int headerDraws = 0;
  int headerClicks = 0;
  int headerX = -1;
};

// Row i is painted in one of five standard colours: its pixels tell which
// row is shown where.
unsigned long rowPixel(int i) { return zqgui::app().getPixelForIndex(4 + i % 5); }


// Three columns of 200 pixels, each in the colour of the next row along.
constexpr int kColumn = 200;

void paint(void* seen, void*, Range* cell, int index) {
  MotifDrawingContext* c = static_cast<Seen*>(seen)->list->drawingContext;
  for (int col = 0; col < 3; col++) {
    int x = cell->x + col * kColumn;
    int w = col < 2 ? kColumn : cell->width - 2 * kColumn;
    if (w < 1) continue;
    XSetForeground(c->display, c->gc, rowPixel(index + col));
    XFillRectangle(c->display, c->drawable, c->gc, x, cell->y, static_cast<unsigned>(w),
                   static_cast<unsigned>(cell->height));
  }
}

void paintHeader(void* seen, void* row, Range*, int index) {
  EXPECT_EQ(row, nullptr);
  EXPECT_EQ(index, 0);
  static_cast<Seen*>(seen)->headerDraws++;
}

void onClick(void* data, void* row, int index, int kind) {
  auto* s = static_cast<Seen*>(data);
  EXPECT_EQ(row, reinterpret_cast<void*>(static_cast<long>(index + 1)));
  s->clicks.emplace_back(index, kind);
  int x = 0, y = 0;
  if (s->list->getClickedPosition(&x, &y)) s->pressX.push_back(x);
}

void onHeaderClick(void* data, void* row, int index, int kind) {
  auto* s = static_cast<Seen*>(data);
  EXPECT_EQ(row, nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(kind, 1);
  s->headerClicks++;
  int y = 0;
  s->list->getColumnClickedPosition(&s->headerX, &y);
}

int onPopup(void* data, void* row, int index, int item) {
  auto* s = static_cast<Seen*>(data);
  s->popups = {index, item};
  s->popupRow = row;
  return 0;
}

int wideRows(void*, void*) { return 600; }

class CellList : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = std::make_unique<zqgui::TestShell>("cells", 400, 400);
    list = new MotifCellList(shell->parent(), "cells", &zqgui::app(), 300, 0);
    seen.list = list;
    list->setDrawFunction(paint, &seen);
    list->setColumnDrawFunction(paintHeader, &seen);
    list->setClickFunction(onClick, &seen);
    list->setColumnClickFunction(onHeaderClick, &seen);
    list->startAdding();
    for (long i = 0; i < 40; i++) list->addCellEntry(reinterpret_cast<void*>(i + 1), nullptr, list->getNumberOfCells());
    list->endAdding();
    ASSERT_TRUE(shell->show());
    ASSERT_TRUE(zqgui::pumpUntil([&] { return list->cellArea->window != 0 && list->unobscured; }));
    zqgui::settle();
    d = zqgui::app().display;
    h = list->cellHeight;
  }
  void TearDown() override {
    delete list;
    shell.reset();
  }
  // Row k of the area (from the top of the area), 3 pixels into it.
  int rowY(int k) const { return k * h + 3; }
  void pointerTo(int x, int y) {
    Position rx = 0, ry = 0;
    zqgui::rootPosition(list->cellArea->widget, static_cast<Position>(x), static_cast<Position>(y), &rx, &ry);
    zqgui::movePointer(d, rx, ry);
  }
  void button(unsigned b, bool down) {
    XTestFakeButtonEvent(d, b, down ? True : False, CurrentTime);
    XFlush(d);
    zqgui::settle();
  }
  // Every shown row's pixels belong to the row top + k.
  void expectRowsShown() {
    int shown = list->model.shownEnd() - list->model.top;
    for (int k = 0; k < shown && rowY(k) < list->model.areaHeight; k++)
      EXPECT_EQ(zqgui::pixelAt(d, list->cellArea->window, 10, rowY(k)), rowPixel(list->model.top + k)) << k;
  }
  void moveVertical(int value) {
    XmScrollBarSetValues(list->verticalBar->widget, value, list->model.visible, 1, list->model.visible, True);
    zqgui::settle();
  }

  std::unique_ptr<zqgui::TestShell> shell;
  MotifCellList* list = nullptr;
  Seen seen;
  Display* d = nullptr;
  int h = 1;
};

TEST_F(CellList, ShowsRowsAndHeaderAndScrollsByRows) {
  EXPECT_GE(h, 1);
  EXPECT_EQ(list->model.visible, list->model.areaHeight / h);
  EXPECT_EQ(list->getColumnHeight(), h);
  EXPECT_GT(seen.headerDraws, 0);
  expectRowsShown();
  // Small steps move the pixels that stay; a long jump draws everything.
  for (int v : {1, 2, 5, 4, 15, 3}) {
    moveVertical(v);
    ASSERT_EQ(list->model.top, v);
    expectRowsShown();
  }
  Range r;
  list->getRangeForCellIndex(5, &r);
  EXPECT_EQ(r.y, 2 * h);
  EXPECT_EQ(r.height, h);
  list->getRangeForCellIndex(0, &r);
  EXPECT_TRUE(r.isEmpty());
  // Removing everything leaves the background below (no rows).
  list->removeAllCellEntries();
  list->Refresh();
  XSync(d, False);
  EXPECT_EQ(zqgui::pixelAt(d, list->cellArea->window, 10, 3), zqgui::app().getPixelForIndex(0));
}

TEST_F(CellList, PressReleaseAndDragCallTheClickFunction) {
  pointerTo(20, rowY(3));
  button(1, true);
  button(1, false);
  EXPECT_EQ(seen.clicks, (std::vector<std::pair<int, int>>{{3, 1}}));
  seen.clicks.clear();
  // Press on 6, drag up to 3 in one motion, release there.
  pointerTo(20, rowY(6));
  button(1, true);
  pointerTo(20, rowY(3));
  zqgui::settle();
  button(1, false);
  EXPECT_EQ(seen.clicks, (std::vector<std::pair<int, int>>{{6, 1}, {5, 2}, {4, 2}, {3, 2}}));
  EXPECT_EQ(list->model.anchor, -1);
  // The header reports its presses.
  Position rx = 0, ry = 0;
  zqgui::rootPosition(list->headerArea->widget, 30, 2, &rx, &ry);
  zqgui::movePointer(d, rx, ry);
  button(1, true);
  button(1, false);
  EXPECT_EQ(seen.headerClicks, 1);
  EXPECT_EQ(seen.headerX, 30);
}

TEST_F(CellList, ScrollsByPixelsAndReportsThePressWithTheOffset) {
  list->setGetCellWidthFunction(wideRows, nullptr);
  list->startAdding();
  list->removeAllCellEntries();
  for (long i = 0; i < 40; i++) list->addCellEntry(reinterpret_cast<void*>(i + 1), nullptr, list->getNumberOfCells());
  list->endAdding();
  EXPECT_EQ(list->model.widthsKnown, 1);
  EXPECT_EQ(list->model.cellWidth, 600);
  Window w = list->cellArea->window;
  EXPECT_EQ(zqgui::pixelAt(d, w, 150, rowY(1)), rowPixel(1));
  XmScrollBarSetValues(list->horizontalBar->widget, 100, list->model.areaWidth, 1, list->model.areaWidth, True);
  zqgui::settle();
  EXPECT_EQ(list->model.offset, 100);
  // x 150 now shows content x 250: the second column.
  EXPECT_EQ(zqgui::pixelAt(d, w, 150, rowY(1)), rowPixel(2));
  EXPECT_EQ(zqgui::pixelAt(d, w, 50, rowY(1)), rowPixel(1));
  pointerTo(20, rowY(1));
  button(1, true);
  button(1, false);
  EXPECT_EQ(seen.pressX, (std::vector<int>{120}));  // only the press has a position
  EXPECT_EQ(seen.clicks.size(), 1u);
}

TEST_F(CellList, DragHeldBelowScrollsToTheEnd) {
  list->setDoMotionScroll(1);
  int last = list->model.visible - 1;
  pointerTo(20, rowY(last));
  button(1, true);
  pointerTo(20, list->model.areaHeight + 15);
  int end = 40 - list->model.visible - list->model.partial;
  ASSERT_TRUE(zqgui::pumpUntil([&] { return list->model.top == end; }, 10000));
  zqgui::pumpFor(300);
  EXPECT_EQ(list->model.top, end);
  EXPECT_EQ(list->timerPending, 0);
  button(1, false);
  ASSERT_FALSE(seen.clicks.empty());
  EXPECT_EQ(seen.clicks.front(), std::make_pair(last, 1));
  // Every row from the press to the last one was dragged over once.
  for (size_t k = 1; k < seen.clicks.size(); k++)
    EXPECT_EQ(seen.clicks[k], std::make_pair(last + static_cast<int>(k), 2)) << k;
  EXPECT_EQ(seen.clicks.back().first, 39);
  expectRowsShown();
}

TEST_F(CellList, PopupReportsTheRowAndEntry) {
  list->enablePopupMenu(1, 3, onPopup, &seen);
  ASSERT_EQ(list->getPopupMenu()->addButton("first"), 1);
  ASSERT_EQ(list->getPopupMenu()->addButton("second"), 1);
  pointerTo(20, rowY(2));
  button(3, true);
  Widget second = list->getPopupMenu()->buttons[1]->widget;
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(second); }, 2000));
  zqgui::pumpFor(200);
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(d, XtWindow(second), DefaultRootWindow(d), 10, 5, &rx, &ry, &child);
  zqgui::movePointer(d, rx, ry);
  zqgui::settle();
  button(3, false);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return !seen.popups.empty(); }, 2000));
  EXPECT_EQ(seen.popups, (std::vector<int>{2, 1}));
  EXPECT_EQ(seen.popupRow, reinterpret_cast<void*>(3L));
  EXPECT_TRUE(seen.clicks.empty());  // the popup press is no click
}

}  // namespace
