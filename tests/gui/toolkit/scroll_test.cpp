// Scroll bars and scales driven by their owner and by the pointer.

#include <gtest/gtest.h>

#include <Xm/Scale.h>
#include <Xm/ScrollBar.h>

#include <vector>

#include "guienv.h"
#include "motiflineform.h"
#include "motifscrollbar.h"
#include "testshell.h"
#include "xinput.h"
#include "xtvalues.h"

namespace {

// Drives scroll bars and scales in two ways and compares the outcome with the widgets' resources.
// Calls by the owner set the range, slider and position, and are read back through Xt. Faked
// pointer events go through the X server, so the shell must be shown and events pumped before a
// result can be expected. The callbacks append reason and value to a vector given as client data,
// which lets a test check both the order of reports and their absence.
struct Change {
  int reason;
  int value;
};

// The client data must be the vector itself, and it has to exist for as long as the widget can
// still call back.
void recordScroll(Widget, void* data, void* callData) {
  auto* cbs = static_cast<XmScrollBarCallbackStruct*>(callData);
  static_cast<std::vector<Change>*>(data)->push_back({cbs->reason, cbs->value});
}

void recordScale(Widget, void* data, void* callData) {
  auto* cbs = static_cast<XmScaleCallbackStruct*>(callData);
  static_cast<std::vector<Change>*>(data)->push_back({cbs->reason, cbs->value});
}

TEST(Scrollbar, OwnerSetsTheModel) {
  zqgui::TestShell shell("model");
  MotifLineForm form(shell.parent(), "form", 'C', 0);
  auto* bar = new MotifScrollbar(&form, "bar", 'R');
  auto* column = new MotifScrollbar(&form, "column", 'C');
  auto* plain = new MotifScrollbar(&form, "plain", 'X');
  form += bar;
  form += column;
  form += plain;
  EXPECT_EQ(zqgui::xtUChar(bar->widget, XmNorientation), XmHORIZONTAL);
  EXPECT_EQ(zqgui::xtUChar(column->widget, XmNorientation), XmVERTICAL);
  EXPECT_EQ(zqgui::xtUChar(plain->widget, XmNorientation), XmVERTICAL);  // Motif's default

  // Zero sizes are raised to 1, because Motif wants a maximum above the minimum and a slider of at
  // least 1.
  bar->setScrollbar(0, 0, 0);
  EXPECT_EQ(zqgui::xtInt(bar->widget, XmNmaximum), 1);
  EXPECT_EQ(zqgui::xtInt(bar->widget, XmNsliderSize), 1);
  EXPECT_EQ(zqgui::xtInt(bar->widget, XmNpageIncrement), 1);
  EXPECT_EQ(bar->getBarPosition(), 0);
  // The page increment follows the slider size, here 20, until setPageIncrement gives it a value
  // of its own.
  bar->setScrollbar(200, 20, 50);
  EXPECT_EQ(zqgui::xtInt(bar->widget, XmNmaximum), 200);
  EXPECT_EQ(zqgui::xtInt(bar->widget, XmNsliderSize), 20);
  EXPECT_EQ(zqgui::xtInt(bar->widget, XmNpageIncrement), 20);
  EXPECT_EQ(bar->getBarPosition(), 50);
  // The order matters: 270 is the highest position for a total of 300 and a slider of 30. Under
  // the former 200 and 20 the limit was 180, so the position has to come last.
  bar->setTotalSize(300);
  bar->setBarSize(30);
  bar->setBarPosition(270);
  bar->setArrowIncrement(3);
  bar->setPageIncrement(25);
  EXPECT_EQ(zqgui::xtInt(bar->widget, XmNmaximum), 300);
  EXPECT_EQ(zqgui::xtInt(bar->widget, XmNsliderSize), 30);
  EXPECT_EQ(bar->getBarPosition(), 270);
  EXPECT_EQ(zqgui::xtInt(bar->widget, XmNincrement), 3);
  EXPECT_EQ(zqgui::xtInt(bar->widget, XmNpageIncrement), 25);
  EXPECT_EQ(zqgui::xtInt(bar->widget, XmNminimum), 0);
}

// Each drag step is reported, and the release once more.
TEST(Scrollbar, DraggingTheSliderReportsEveryStep) {
  zqgui::TestShell shell("drag", 300, 30);
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  auto* bar = new MotifScrollbar(&form, "bar", 'R');
  form += bar;
  form.Arrange(0);
  // A slider of 50 in a range of 100 fills half the trough and leaves positions 0 to 50 to drag
  // through.
  bar->setScrollbar(100, 50, 0);
  std::vector<Change> changes;
  bar->setChangeCallback(recordScroll, &changes);
  ASSERT_TRUE(shell.show());

  Display* d = zqgui::app().display;
  // The arrows are taken as squares as wide as the bar is high. For a bar of 300 by 30 the press
  // lands at x = 30 + 240 / 4 = 90, the middle of a slider that reaches from 30 to 150.
  zqgui::Geometry g = zqgui::geometryOf(bar->widget);
  Position rx = 0, ry = 0;
  // The slider covers the left half of the trough between the arrows.
  zqgui::rootPosition(bar->widget, static_cast<Position>(g.height + (g.width - 2 * g.height) / 4),
                      static_cast<Position>(g.height / 2), &rx, &ry);
  zqgui::movePointer(d, rx, ry);
  zqgui::settle();
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  zqgui::settle();
  for (int step = 1; step <= 3; step++) {
    zqgui::movePointer(d, rx + 20 * step, ry);
    // Waiting for the report before moving on keeps several motions from being merged into one,
    // which would upset the count of four.
    ASSERT_TRUE(zqgui::pumpUntil([&] { return static_cast<int>(changes.size()) >= step; }, 2000)) << step;
  }
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return !changes.empty() && changes.back().reason == XmCR_VALUE_CHANGED; }, 2000));
  ASSERT_EQ(changes.size(), 4u);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(changes[i].reason, XmCR_DRAG);
    if (i) {
      EXPECT_GT(changes[i].value, changes[i - 1].value);
    }
  }
  // The release adds a report of its own but does not move the slider any further.
  EXPECT_EQ(changes[3].value, changes[2].value);
  EXPECT_EQ(bar->getBarPosition(), changes[3].value);
  EXPECT_GT(bar->getBarPosition(), 0);
}

TEST(Scale, PositionIsLimitedAndReadOnlyIgnoresThePointer) {
  zqgui::TestShell shell("scales", 300, 120);
  MotifLineForm form(shell.parent(), "form", 'C', 0);
  // The last two arguments are the value display and the read-only state: 1, 0 shows the number
  // and takes input, while 0, 1 hides it and makes the widget insensitive.
  auto* scale = new MotifScale(&form, "scale", 'R', 1, 0);
  auto* fixed = new MotifScale(&form, "fixed", 'R', 0, 1);
  auto* plain = new MotifScale(&form, "plain", 'X', 0, 0);
  form += scale;
  form += fixed;
  form += plain;
  form.Arrange(-1);
  std::vector<Change> changes, fixedChanges;
  scale->setChangeCallback(recordScale, &changes);
  fixed->setChangeCallback(recordScale, &fixedChanges);
  ASSERT_TRUE(shell.show());

  EXPECT_EQ(zqgui::xtUChar(scale->widget, XmNorientation), XmHORIZONTAL);
  EXPECT_EQ(zqgui::xtUChar(plain->widget, XmNorientation), XmVERTICAL);
  EXPECT_NE(zqgui::xtUChar(scale->widget, XmNshowValue), 0);
  EXPECT_EQ(zqgui::xtUChar(fixed->widget, XmNshowValue), 0);
  EXPECT_EQ(zqgui::xtBoolean(fixed->widget, XtNsensitive), False);
  EXPECT_EQ(zqgui::xtBoolean(scale->widget, XtNsensitive), True);

  // Positions are limited to 0 to 100, so 150 becomes 100 and -5 becomes 0. The read-only scale
  // obeys its owner in the same way.
  struct Case {
    int asked, shown;
  } cases[] = {{150, 100}, {-5, 0}, {42, 42}, {100, 100}, {0, 0}};
  for (const auto& c : cases) {
    scale->setPosition(c.asked);
    EXPECT_EQ(scale->getPosition(), c.shown) << c.asked;
    fixed->setPosition(c.asked);
    EXPECT_EQ(fixed->getPosition(), c.shown) << c.asked;
  }
  EXPECT_TRUE(changes.empty());  // the owner's own settings are not reported

  // A click in the trough moves a live scale and is reported; the
  // read-only one stays where it was put.
  fixed->setPosition(30);
  scale->setPosition(30);
  zqgui::settle();
  for (MotifScale* s : {scale, fixed}) {
    zqgui::Geometry g = zqgui::geometryOf(s->widget);
    Position rx = 0, ry = 0;
    // The point is near the right end, well past a slider at 30, so the click asks for a higher
    // value. It is measured from the bottom because the displayed number takes up room above the
    // trough.
    zqgui::rootPosition(s->widget, static_cast<Position>(g.width - 10), static_cast<Position>(g.height - 8), &rx, &ry);
    zqgui::movePointer(zqgui::app().display, rx, ry);
    XTestFakeButtonEvent(zqgui::app().display, 1, True, CurrentTime);
    XTestFakeButtonEvent(zqgui::app().display, 1, False, CurrentTime);
    zqgui::settle();
    // The read-only scale should report nothing, so there is no condition to wait for; the fixed
    // pause gives a late event time to show up.
    zqgui::pumpFor(100);
  }
  EXPECT_FALSE(changes.empty());
  EXPECT_GT(scale->getPosition(), 30);
  EXPECT_TRUE(fixedChanges.empty());
  EXPECT_EQ(fixed->getPosition(), 30);
}

}  // namespace
