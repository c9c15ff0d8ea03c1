// Fixed labels, the time display and the fixed integer display: the
// positions, what they show and which of them repaint.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guienv.h"
#include "motiffixedlabel.h"
#include "testshell.h"
#include "xtvalues.h"

namespace {

std::string shown(const MotifFixedLabel& l) {
  std::string s;
  for (int i = 0; i < l.positions(); i++) s += zqgui::shownText(l.position(i)->widget);
  return s;
}

// Counts the exposures of each position: a position repaints when its
// label text is set.
struct ExposeCounter {
  explicit ExposeCounter(const MotifFixedLabel& l) : label(l), counts(static_cast<std::size_t>(l.positions())) {
    for (int i = 0; i < l.positions(); i++)
      XtAddEventHandler(l.position(i)->widget, ExposureMask, False, onExpose, &counts[static_cast<std::size_t>(i)]);
  }
  ~ExposeCounter() {
    for (int i = 0; i < label.positions(); i++)
      XtRemoveEventHandler(label.position(i)->widget, ExposureMask, False, onExpose,
                           &counts[static_cast<std::size_t>(i)]);
  }
  static void onExpose(Widget, XtPointer n, XEvent*, Boolean*) { ++*static_cast<int*>(n); }
  void reset() { std::fill(counts.begin(), counts.end(), 0); }
  std::vector<int> repainted() const {
    std::vector<int> out;
    for (std::size_t i = 0; i < counts.size(); i++)
      if (counts[i]) out.push_back(static_cast<int>(i));
    return out;
  }
  const MotifFixedLabel& label;
  std::vector<int> counts;
};

TEST(FixedLabel, TimeDisplayShowsAndRepaintsOnlyChangedPositions) {
  zqgui::TestShell shell("time");
  MotifTimeDisplay time(shell.parent(), "elapsed", 3725, 'R');
  ASSERT_EQ(time.positions(), 8);
  EXPECT_EQ(shown(time), " 1:02:05");
  EXPECT_EQ(time.seconds, 3725);
  ASSERT_TRUE(shell.show());
  // Digits share one width; the colons have their own.
  for (int i : {1, 3, 4, 6, 7}) EXPECT_EQ(time.cellWidths[i], time.cellWidths[0]);
  EXPECT_EQ(time.cellWidths[0], time.digitWidth);
  // Side by side at their full widths, none squeezed off the form.
  for (int i = 0; i < 8; i++) {
    zqgui::Geometry g = zqgui::geometryOf(time.position(i)->widget);
    EXPECT_GE(g.x, 0) << i;
    EXPECT_EQ(g.width, time.cellWidths[i]) << i;
    if (i) {
      EXPECT_EQ(g.x, zqgui::geometryOf(time.position(i - 1)->widget).x + time.cellWidths[i - 1]) << i;
    }
  }

  ExposeCounter exposes(time);
  time.setTime(3726);
  zqgui::settle();
  EXPECT_EQ(shown(time), " 1:02:06");
  EXPECT_EQ(exposes.repainted(), std::vector<int>({7}));

  exposes.reset();
  time.setTime(3726);
  time.setTime(-1);
  time.setTime(1, 60, 0);
  time.setTime(1, 0, 60);
  zqgui::settle();
  EXPECT_EQ(exposes.repainted(), std::vector<int>());
  EXPECT_EQ(time.seconds, 3726);

  time.setTime(360000);
  EXPECT_EQ(shown(time), "99:59:59");
  EXPECT_EQ(time.seconds, 359999);
  time.setTime(1, 2, 5);
  EXPECT_EQ(shown(time), " 1:02:05");
  time.setTime(100, 0, 0);
  EXPECT_EQ(shown(time), "99:59:59");
  EXPECT_EQ(time.seconds, 359999);
  // Far past 99 hours: no overflowing total.
  time.setTime(0, 0, 1);
  time.setTime(2147483647, 59, 59);
  EXPECT_EQ(shown(time), "99:59:59");
}

TEST(FixedLabel, IntegerDisplayFillsCutsAndLimitsPositions) {
  zqgui::TestShell shell("ints");
  MotifLineForm form(shell.parent(), "form", 'C', 0);
  auto* zero = new MotifFixedIntDisplay(&form, "zero", 7, 3, 1, 'R');
  form += zero;
  auto* blank = new MotifFixedIntDisplay(&form, "blank", 7, 3, 0, 'R');
  form += blank;
  auto* wide = new MotifFixedIntDisplay(&form, "wide", 1, 25, 1, 'R');
  form += wide;
  form.Arrange(-1);
  EXPECT_EQ(shown(*zero), "007");
  EXPECT_EQ(shown(*blank), "  7");
  EXPECT_EQ(wide->positions(), 20);
  EXPECT_EQ(wide->digits, 20);
  zero->setInt(12345);
  EXPECT_EQ(shown(*zero), "123");
  blank->setInt(-4);
  EXPECT_EQ(shown(*blank), " -4");
}

TEST(FixedLabel, FormatTextAndAlignment) {
  zqgui::TestShell shell("fixed", 300, 0);
  MotifLineForm form(shell.parent(), "form", 'C', 0);
  auto* right = new MotifFixedLabel(&form, "right", "ab^", "xyzw", 'R');
  form += right;
  auto* left = new MotifFixedLabel(&form, "left", 'L');
  form += left;
  left->setFormat("^Z^a^A^0.", "Mm");
  left->setFormat("^0", "1");  // only the first format counts
  form.Arrange(-1);
  ASSERT_TRUE(shell.show());
  EXPECT_EQ(right->positions(), 3);
  EXPECT_EQ(right->cellWidths[2], right->maxWidth);
  EXPECT_EQ(shown(*right), "xyz");  // cut to the positions
  right->setLabel("q");
  EXPECT_EQ(shown(*right), "q  ");  // filled with blanks
  ASSERT_EQ(left->positions(), 5);
  EXPECT_EQ(shown(*left), "Mm   ");
  EXPECT_EQ(left->cellWidths[0], left->letterWidth);
  EXPECT_EQ(left->cellWidths[1], left->lowerWidth);
  EXPECT_EQ(left->cellWidths[2], left->upperWidth);
  EXPECT_EQ(left->cellWidths[3], left->digitWidth);
  EXPECT_EQ(left->cellWidths[4], MotifCharWidth(left->font, '.'));

  // The forms are as wide as the shell: 'R' keeps the positions at the
  // right edge, 'L' at the left (beside the end label, which Xt gives at
  // least one pixel).
  zqgui::Geometry r = zqgui::geometryOf(right->widget);
  zqgui::Geometry lastRight = zqgui::geometryOf(right->position(2)->widget);
  EXPECT_EQ(r.width, 300);
  EXPECT_EQ(lastRight.x + lastRight.width, zqgui::geometryOf(right->lastLabel->widget).x);
  EXPECT_LE(r.width - (lastRight.x + lastRight.width), 1);
  EXPECT_LE(zqgui::geometryOf(left->position(0)->widget).x, 1);
  EXPECT_GE(zqgui::geometryOf(left->lastLabel->widget).width, 200);
}

}  // namespace
