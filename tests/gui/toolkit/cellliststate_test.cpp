// The cell list's model without X: rows and their growth, batch mode, the
// width rule, and the press, drag and auto-scroll sequences.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cellliststate.h"

namespace {

struct Recorder : MotifCellListState {
  std::vector<std::pair<int, int>> clicks;
  std::vector<std::vector<int>> vertical, horizontal;
  int redraws = 0;
  int widthFor = 0;  // measure() reports this unless hasWidths is false
  bool hasWidths = false;
  void click(int index, int kind) override { clicks.emplace_back(index, kind); }
  void setVertical(int t, int b, int p) override { vertical.push_back({t, b, p}); }
  void setHorizontal(int t, int b, int p) override { horizontal.push_back({t, b, p}); }
  void redrawAll() override { redraws++; }
  bool measure(void* data, int* w) override {
    if (!hasWidths) return false;
    *w = data ? static_cast<int>(reinterpret_cast<long>(data)) : widthFor;
    return true;
  }
};

void* tag(long v) { return reinterpret_cast<void*>(v); }

void fill(Recorder& s, int n) {
  for (int i = 0; i < n; i++) s.insert(s.getCount(), tag(i + 1), nullptr);
}

TEST(CellListState, VisibleAndPartialFromTheAreaHeight) {
  struct Case {
    int cell, height, visible, partial;
  } cases[] = {{20, 260, 13, 0}, {18, 260, 14, 1}, {0, 5, 5, 0}};
  for (auto c : cases) {
    MotifCellListState s;
    s.setCellHeight(c.cell);  // 0 is lifted to 1, so nothing divides by 0
    s.setAreaSize(100, c.height);
    EXPECT_EQ(s.visible, c.visible) << c.cell;
    EXPECT_EQ(s.partial, c.partial) << c.cell;
  }
  // The partly shown row 14 is clickable.
  Recorder s;
  s.setCellHeight(18);
  s.setAreaSize(100, 260);
  fill(s, 20);
  EXPECT_EQ(s.rowAt(5, 259), 14);
  EXPECT_EQ(s.shownEnd(), 15);
}

TEST(CellListState, RowsKeepTheirOrderThroughInsertsAndRemovalsAnywhere) {
  Recorder s;
  std::vector<long> model;
  auto check = [&] {
    ASSERT_EQ(s.getCount(), static_cast<int>(model.size()));
    for (int i = 0; i < s.getCount(); i++) ASSERT_EQ(s.dataAt(i), tag(model[static_cast<size_t>(i)])) << i;
    EXPECT_LT(s.count, s.capacity);  // one spare entry
  };
  long next = 1;
  int positions[] = {0, 0, 1, 3, 2, 5, 0, 4, 8, 8, 8, 1};
  for (int p : positions) {
    ASSERT_TRUE(s.insert(p, tag(next), nullptr));
    model.insert(model.begin() + p, next++);
    check();
  }
  int removals[] = {3, 0, 9, 4, 4, 20, -1};
  for (int r : removals) {
    s.remove(r);
    if (r >= 0 && r < static_cast<int>(model.size())) model.erase(model.begin() + r);
    check();
  }
  EXPECT_FALSE(s.insert(s.getCount() + 1, tag(99), nullptr));
  EXPECT_EQ(s.dataAt(-1), nullptr);
  s.removeAll();
  model.clear();
  check();
}

TEST(CellListState, RowsArrayGrowsTwiceItsSizePlusTwo) {
  Recorder s;
  std::vector<int> seen;
  for (int i = 0; i < 31; i++) {
    s.insert(0, nullptr, nullptr);
    if (seen.empty() || seen.back() != s.capacity) seen.push_back(s.capacity);
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 6, 14, 30, 62}));
  // Capacity 6 holding 5 rows: the next insertion grows it to 14.
  Recorder t;
  fill(t, 5);
  EXPECT_EQ(t.capacity, 6);
  t.insert(2, nullptr, nullptr);
  EXPECT_EQ(t.capacity, 14);
}

TEST(CellListState, VerticalBarOutsideBatchModeOnly) {
  Recorder s;
  s.setCellHeight(20);
  s.setAreaSize(100, 260);
  fill(s, 5);
  ASSERT_EQ(s.vertical.size(), 5u);
  EXPECT_EQ(s.vertical.back(), (std::vector<int>{1, 1, 0}));  // fewer rows than fit
  EXPECT_EQ(s.rowAt(5, 5 * 20 + 3), -1);                       // below the fifth row
  s.startAdding();
  fill(s, 20);
  s.remove(0);
  EXPECT_EQ(s.vertical.size(), 5u);
  s.endAdding();
  EXPECT_EQ(s.vertical.back(), (std::vector<int>{24, 13, 0}));
}

TEST(CellListState, RemovingAtTheEndKeepsTheAreaFilled) {
  Recorder s;
  s.setCellHeight(20);
  s.setAreaSize(100, 200);  // 10 rows
  fill(s, 30);
  s.verticalMoved(20);
  s.remove(29);
  EXPECT_EQ(s.top, 19);
  s.removeAll();
  EXPECT_EQ(s.top, 0);
}

TEST(CellListState, WidthRule) {
  Recorder s;
  s.setAreaSize(100, 200);
  s.hasWidths = true;
  s.insert(0, tag(120), nullptr);
  s.insert(1, tag(300), nullptr);
  // Not known until setCellWidth runs.
  EXPECT_EQ(s.widthsKnown, 0);
  s.setCellWidth(50);
  EXPECT_EQ(s.widthsKnown, 1);
  EXPECT_EQ(s.cellWidth, 300);
  EXPECT_EQ(s.horizontal.back(), (std::vector<int>{300, 100, 0}));
  s.insert(2, tag(400), nullptr);
  EXPECT_EQ(s.cellWidth, 400);
  // A row without a width switches to the fixed width at once.
  s.widthFor = 0;
  s.insert(0, nullptr, nullptr);
  EXPECT_EQ(s.widthsKnown, 0);
  EXPECT_EQ(s.cellWidth, 50);
  s.setCellWidth(50);
  EXPECT_EQ(s.cellWidth, 400);  // 0 is known, the largest counts
  // Removal recomputes from the widths left.
  s.remove(3);
  EXPECT_EQ(s.cellWidth, 300);
  s.remove(2);
  EXPECT_EQ(s.cellWidth, 120);
  EXPECT_EQ(s.horizontal.back(), (std::vector<int>{120, 100, 0}));
  s.removeAll();
  EXPECT_EQ(s.cellWidth, 1);
  EXPECT_EQ(s.horizontal.back(), (std::vector<int>{1, 1, 0}));
}

TEST(CellListState, ScrolledOffsetGoesBackWhenContentNarrows) {
  Recorder s;
  s.setAreaSize(100, 200);
  s.hasWidths = true;
  s.insert(0, tag(500), nullptr);
  s.setCellWidth(50);
  s.horizontalMoved(450);
  EXPECT_EQ(s.offset, 450);
  int before = s.redraws;
  s.setCellWidth(50);  // 100 + 450 > 500
  EXPECT_EQ(s.offset, 0);
  EXPECT_GT(s.redraws, before);
}

TEST(CellListState, Highlights) {
  Recorder s;
  fill(s, 6);
  void* d = tag(1);
  EXPECT_EQ(s.nextHighlight(0, &d), -1);
  EXPECT_EQ(d, nullptr);
  s.setHighlight(2, 1);
  s.setHighlight(4, 1);
  s.setHighlight(9, 1);
  EXPECT_EQ(s.nextHighlight(0, &d), 2);
  EXPECT_EQ(d, tag(3));
  EXPECT_EQ(s.nextHighlight(3, nullptr), 4);
  EXPECT_EQ(s.nextHighlight(5, nullptr), -1);
  EXPECT_EQ(s.getHighlight(9), 0);
  s.remove(2);
  EXPECT_EQ(s.nextHighlight(0, nullptr), 3);
  EXPECT_EQ(s.clearAllHighlight(), 1);
  EXPECT_EQ(s.clearAllHighlight(), 0);
  EXPECT_EQ(s.getHighlight(3), 0);
}

// Events in area coordinates, 20-pixel rows; 'p' press, 'r' release,
// 'm' motion.
struct Step {
  char what;
  int row;  // y = row * 20 + 5; -1 above the area, 99 below it
};

std::vector<std::pair<int, int>> run(std::vector<Step> steps, int rows = 20) {
  Recorder s;
  s.setCellHeight(20);
  s.setAreaSize(100, 200);
  fill(s, rows);
  s.setClickFunctionSet(true);
  for (auto st : steps) {
    int y = st.row == -1 ? -10 : st.row == 99 ? 250 : st.row * 20 + 5;
    if (st.what == 'p') s.press(5, y, 1);
    if (st.what == 'r') s.release(5, y);
    if (st.what == 'm') s.motion(5, y);
  }
  return s.clicks;
}

TEST(CellListState, ClickAndDragSequences) {
  using C = std::vector<std::pair<int, int>>;
  EXPECT_EQ(run({{'p', 3}, {'r', 3}}), (C{{3, 1}}));
  EXPECT_EQ(run({{'p', 3}, {'r', 6}}), (C{{3, 1}, {4, 2}, {5, 2}, {6, 3}}));
  EXPECT_EQ(run({{'p', 6}, {'m', 3}, {'r', 3}}), (C{{6, 1}, {5, 2}, {4, 2}, {3, 2}}));
  EXPECT_EQ(run({{'p', 6}, {'r', 2}}), (C{{6, 1}, {5, 2}, {4, 2}, {3, 2}, {2, 3}}));
  // A press on no row: the first row reached by the drag gets a press.
  EXPECT_EQ(run({{'p', 8}, {'m', 4}, {'m', 5}, {'r', 5}}, 6), (C{{4, 1}, {5, 2}}));
  EXPECT_EQ(run({{'p', 8}, {'r', 2}}, 6), (C{{2, 1}}));
}

TEST(CellListState, PopupButtonPressOpensTheMenuInsteadOfClicking) {
  Recorder s;
  s.setCellHeight(20);
  s.setAreaSize(100, 200);
  fill(s, 5);
  s.setClickFunctionSet(true);
  EXPECT_FALSE(s.press(5, 25, 3));  // not enabled yet
  s.setPopup(1, 3);
  EXPECT_TRUE(s.press(5, 45, 3));
  EXPECT_EQ(s.anchor, 2);
  EXPECT_FALSE(s.press(5, 150, 3));  // below the rows
  EXPECT_EQ(s.anchor, -1);
  EXPECT_EQ(s.clicks, (std::vector<std::pair<int, int>>{{1, 1}}));
}

TEST(CellListState, AutoScrollWhileDraggingPastTheEdges) {
  Recorder s;
  s.setCellHeight(20);
  s.setAreaSize(100, 200);  // 10 rows
  fill(s, 13);
  s.setClickFunctionSet(true);
  // Off: dragging below neither scrolls nor asks for the timer.
  s.press(5, 185, 1);
  EXPECT_FALSE(s.motion(5, 250));
  EXPECT_EQ(s.top, 0);
  s.release(5, 185);
  s.clicks.clear();

  s.setMotionScroll(1);
  s.press(5, 185, 1);  // row 9
  EXPECT_TRUE(s.motion(5, 250));
  EXPECT_EQ(s.top, 1);
  // Each timer step shows one more row and extends the drag to it.
  EXPECT_TRUE(s.timerStep(250));
  EXPECT_EQ(s.top, 2);
  EXPECT_TRUE(s.timerStep(250));
  EXPECT_EQ(s.top, 3);
  // At the end: no more scrolling, the timer stops, nothing is extended.
  EXPECT_FALSE(s.timerStep(250));
  EXPECT_EQ(s.top, 3);
  using C = std::vector<std::pair<int, int>>;
  EXPECT_EQ(s.clicks, (C{{9, 1}, {10, 2}, {11, 2}, {12, 2}}));
  EXPECT_EQ(s.anchor, 12);
  s.release(5, 185);
  EXPECT_EQ(s.anchor, -1);

  // Above the area at the top: nothing moves.
  Recorder t;
  t.setCellHeight(20);
  t.setAreaSize(100, 200);
  fill(t, 13);
  t.setClickFunctionSet(true);
  t.setMotionScroll(1);
  t.press(5, 45, 1);
  EXPECT_TRUE(t.motion(5, -10));  // asks, as it cannot know the timer's outcome
  EXPECT_EQ(t.top, 0);
  EXPECT_FALSE(t.timerStep(-10));
  EXPECT_EQ(t.top, 0);
  EXPECT_EQ(t.clicks, (C{{2, 1}}));
  // Scrolled down, dragging above goes back up row by row.
  t.verticalMoved(3);
  t.press(5, 45, 1);  // row 5
  t.clicks.clear();
  EXPECT_TRUE(t.motion(5, -10));
  EXPECT_EQ(t.top, 2);
  EXPECT_TRUE(t.timerStep(-10));
  EXPECT_TRUE(t.timerStep(-10));
  EXPECT_FALSE(t.timerStep(-10));
  EXPECT_EQ(t.clicks, (C{{4, 2}, {3, 2}, {2, 2}, {1, 2}, {0, 2}}));
}

TEST(CellListState, ResizeKeepsTopAndOffsetInRange) {
  Recorder s;
  s.setCellHeight(20);
  s.setAreaSize(100, 200);
  fill(s, 30);
  s.verticalMoved(20);
  int before = s.redraws;
  s.resize(100, 400);  // 20 rows fit: top goes to 10
  EXPECT_EQ(s.top, 10);
  EXPECT_GT(s.redraws, before);
  EXPECT_EQ(s.vertical.back(), (std::vector<int>{30, 20, 10}));
}

}  // namespace
