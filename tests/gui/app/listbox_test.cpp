// The generic list box on a real server: its cell width from the visible
// columns, the header without hidden columns, rows added without a redraw,
// rows with their own draw function and the plain text row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "guienv.h"
#include "listbox.h"
#include "motifapplication.h"
#include "motifdrawingarea.h"
#include "motifdrawingcontext.h"
#include "range.h"
#include "testshell.h"
#include "xinput.h"

namespace {

struct CountingBox : DListBox {
  using DListBox::DListBox;
  std::vector<int> drawn;
  void DrawCell(void* data, Range* cell, int index) override {
    drawn.push_back(index);
    DListBox::DrawCell(data, cell, index);
  }
};

std::vector<int> ownDrawn;
void ownDraw(void*, void*, Range*, int index) { ownDrawn.push_back(index); }

class ListBox : public ::testing::Test {
 protected:
  std::unique_ptr<zqgui::TestShell> shell;
  CountingBox* box = nullptr;
  Display* d = nullptr;
  void SetUp() override {
    shell = std::make_unique<zqgui::TestShell>("box", 400, 300);
    box = new CountingBox(shell->parent(), "box", &zqgui::app(), 380, 200);
    ASSERT_TRUE(shell->show());
    ASSERT_TRUE(zqgui::pumpUntil([&] { return box->cellArea->window && box->headerArea->window; }));
    zqgui::settle();
    d = zqgui::app().display;
  }
  void TearDown() override {
    delete box;
    shell.reset();
  }
};

TEST_F(ListBox, CellWidthAndHeaderFollowTheVisibleColumns) {
  box->ciForceSizeRecalc();
  EXPECT_EQ(box->model.fixedWidth, 0) << "no columns";
  box->ciAddColHeader(new DcgColHeadItem("One", 50, SORT_ARROW_DOWN, 1));
  auto* hidden = new DcgColHeadItem("Two", 40, SORT_ARROW_DOWN, 8);
  hidden->visible = 0;
  box->ciAddColHeader(hidden);
  box->ciAddColHeader(new DcgColHeadItem("Three", 60, SORT_ARROW_DOWN, 9));
  box->ciForceSizeRecalc();
  EXPECT_EQ(box->model.fixedWidth, 110);
  box->RefreshColumn();
  zqgui::settle();
  // The separator of the third column stands where the first ends.
  unsigned long ink = zqgui::app().getPixelForIndex(1);
  Window header = box->headerArea->window;
  EXPECT_EQ(zqgui::pixelAt(d, header, 50, 2), ink);
  EXPECT_NE(zqgui::pixelAt(d, header, 90, 2), ink);
}

TEST_F(ListBox, RowsDrawOnlyWhenRefreshed) {
  static const char* texts[] = {"first", "second", ""};
  box->drawn.clear();
  for (const char* t : texts) box->ciAddItemToEnd(t, bFalse);
  zqgui::settle();
  EXPECT_TRUE(box->drawn.empty());
  box->setHighlight(1, 1);
  box->Refresh();
  EXPECT_EQ(box->drawn, (std::vector<int>{0, 1, 2}));
  zqgui::settle();
  int h = box->cellHeight;
  Window cells = box->cellArea->window;
  EXPECT_EQ(zqgui::pixelAt(d, cells, 300, h + 1), zqgui::app().getPixelForIndex(1)) << "highlighted row";
  EXPECT_EQ(zqgui::pixelAt(d, cells, 300, 1), zqgui::app().getPixelForIndex(0));

  // A row with its own draw function keeps it; the others use the box's.
  ownDrawn.clear();
  box->drawn.clear();
  box->ciAddItemToEnd("own", ownDraw, bTrue);
  EXPECT_EQ(ownDrawn, (std::vector<int>{3}));
  EXPECT_EQ(box->drawn, (std::vector<int>{0, 1, 2}));
  box->ciDeleteAllItems();
  EXPECT_EQ(box->getNumberOfCells(), 0);
}

}  // namespace
