// Line forms in real shells: children's geometry for each stretch value,
// spacers, margins, clearing, the framed forms and a dragged separator.

#include <gtest/gtest.h>

#include <X11/cursorfont.h>
#include <Xm/Form.h>
#include <Xm/Separator.h>

#include <memory>
#include <vector>

#include "guienv.h"
#include "motifborderlineform.h"
#include "motiflabel.h"
#include "motiflabelform.h"
#include "motiflineform.h"
#include "motifseparator.h"
#include "testshell.h"
#include "xinput.h"
#include "xtvalues.h"

namespace {

using zqgui::Geometry;
using zqgui::geometryOf;

// With no intended change passed in, Xt asks the widget for the size it would like, and fills in
// the current value for a field the widget leaves open. Position plays no part, so the result
// starts at 0, 0 and callers compare its width and height alone.
Geometry preferred(Widget w) {
  XtWidgetGeometry reply{};
  XtQueryGeometry(w, nullptr, &reply);
  return {0, 0, reply.width, reply.height};
}

// In these tests orientation is 'R' for a row and 'C' for a column. A stretch of 0 or more is the
// index of the child that takes the surplus, -2 stands for the last child, and -1 gives each child
// an equal share.
struct Layout {
  char orientation;
  int stretch;
};

class LineFormLayout : public ::testing::TestWithParam<Layout> {};

// Three labels of different natural sizes in a 300 x 200 shell. Along the
// line the children touch each other and both ends; each keeps its natural
// size except the stretched one; across the line each fills the form.
TEST_P(LineFormLayout, ChildrenFollowTheStretchRule) {
  const Layout c = GetParam();
  zqgui::TestShell shell("layout", 300, 200);
  // Declared after the shell, the form is destroyed before it, so its destructor still finds the
  // shell alive.
  auto form = std::make_unique<MotifLineForm>(shell.parent(), "form", c.orientation, 0);
  const char* texts[] = {"A", "BBBB BBBB", "CC"};
  std::vector<Widget> widgets;
  std::vector<Geometry> natural;
  for (const char* t : texts) {
    auto* label = new MotifLabel(form.get(), t, t);
    *form += label;
    widgets.push_back(label->widget);
    // Measured before Arrange and before the shell is shown, so the sizes compared below come from
    // a label that no attachment has stretched yet.
    natural.push_back(preferred(label->widget));
  }
  form->Arrange(c.stretch);
  ASSERT_TRUE(shell.show());
  // The expected positions below are computed from the form's size, so the test stops here if the
  // form does not fill the shell exactly.
  const Geometry f = geometryOf(form->widget);
  ASSERT_EQ(f.width, 300);
  ASSERT_EQ(f.height, 200);
  const bool row = c.orientation != 'C';
  // These two pick the axis on which the children are lined up, which lets one loop check rows and
  // columns alike. A child at x 40, y 0 in a row is at 40 along the line; in a column the same
  // answer comes from y.
  auto along = [row](const Geometry& g) { return row ? g.x : g.y; };
  auto length = [row](const Geometry& g) { return row ? g.width : g.height; };
  const int total = row ? f.width : f.height;
  const int n = static_cast<int>(widgets.size());
  // With three children, -2 becomes index 2. A stretch of -1 stays -1 and matches no child, but
  // the branch for equal shares leaves the loop body before s is used.
  const int s = c.stretch == -2 ? n - 1 : c.stretch;
  for (int i = 0; i < n; i++) {
    Geometry g = geometryOf(widgets[i]);
    SCOPED_TRACE(testing::Message() << "child " << i << " " << g);
    EXPECT_EQ(row ? g.y : g.x, 0);
    EXPECT_EQ(row ? g.height : g.width, row ? f.height : f.width);
    // Equal shares: in a row 300 wide child 1 should cover 100 to 200. In a column 200 high the
    // integer division gives 66 to 133, so one pixel of tolerance absorbs a different rounding.
    if (c.stretch == -1) {
      // Positions i and i + 1 of n, as Motif rounds them.
      EXPECT_NEAR(along(g), i * total / n, 1);
      EXPECT_NEAR(along(g) + length(g), (i + 1) * total / n, 1);
      if (i > 0) {
        // This has to be exact. The tolerance above would accept one child ending a pixel early
        // and the next starting a pixel late, which is a visible gap of two.
        EXPECT_EQ(along(g), along(geometryOf(widgets[i - 1])) + length(geometryOf(widgets[i - 1])));
      }
      if (i == n - 1) {
        EXPECT_EQ(along(g) + length(g), total);
      }
      // Each child is stretched in this mode, so the comparison with the natural sizes does not
      // apply.
      continue;
    }
    // The start is compared with the actual end of the previous child instead of a sum of natural
    // sizes, so the check holds before and after the stretched one.
    EXPECT_EQ(along(g), i == 0 ? 0 : along(geometryOf(widgets[i - 1])) + length(geometryOf(widgets[i - 1])));
    if (i == n - 1) {
      EXPECT_EQ(along(g) + length(g), total);
    }
    // The stretched child needs no check of its own. The children touch, the first starts at 0 and
    // the last ends at the total, so what the others leave over must be its length.
    if (i != s) {
      EXPECT_EQ(length(g), length(natural[i]));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RowsAndColumns, LineFormLayout,
                         ::testing::Values(Layout{'R', -2}, Layout{'R', -1}, Layout{'R', 0}, Layout{'R', 1},
                                           Layout{'R', 2}, Layout{'C', -2}, Layout{'C', -1}, Layout{'C', 0},
                                           Layout{'C', 1}, Layout{'C', 2}),
                         [](const auto& info) {
                           // GoogleTest accepts letters, digits and underscores in these names, so
                           // a minus sign is spelled out: Layout{'C', -2} becomes
                           // ColumnStretchMinus2.
                           return std::string(info.param.orientation == 'R' ? "Row" : "Column") + "Stretch" +
                                  (info.param.stretch < 0 ? "Minus" + std::to_string(-info.param.stretch)
                                                          : std::to_string(info.param.stretch));
                         });

// A form arranged twice keeps none of the first arrangement's attachments.
TEST(LineFormLayoutAgain, RearrangingReplacesTheAttachments) {
  zqgui::TestShell shell("again", 300, 100);
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  auto* a = new MotifLabel(&form, "a", "a");
  auto* b = new MotifLabel(&form, "b", "b");
  form += a;
  form += b;
  // Stretch 0 ties a's right side to b, and stretch 1 ties b's left side to a. If the first tie
  // outlived the second call, each child would depend on the other, a circle that XmForm cannot
  // resolve.
  form.Arrange(0);
  form.Arrange(1);
  ASSERT_TRUE(shell.show());
  EXPECT_EQ(zqgui::xtUChar(a->widget, XmNrightAttachment), XmATTACH_NONE);
  EXPECT_EQ(zqgui::xtUChar(b->widget, XmNleftAttachment), XmATTACH_WIDGET);
  EXPECT_EQ(geometryOf(a->widget).width, preferred(a->widget).width);
  EXPECT_EQ(geometryOf(b->widget).x + geometryOf(b->widget).width, 300);
  EXPECT_EQ(form.indexOf(b), 1);
  // Arranged once more while the shell is already shown. The form is not in its own child list,
  // and the right side of a being tied to a widget again shows the fallback.
  form.Arrange(static_cast<MotifComponent*>(&form));  // not a child: stretch 0
  EXPECT_EQ(zqgui::xtUChar(a->widget, XmNrightAttachment), XmATTACH_WIDGET);
}

TEST(LineFormSpacing, SpacersSeparatorsAndMargins) {
  zqgui::TestShell shell("spacing");
  MotifLineForm row(shell.parent(), "row", 'R', 4);
  EXPECT_EQ(zqgui::xtDimension(row.widget, XmNmarginWidth), 4);
  row.addSpace(10);
  MotifLineForm* column = nullptr;
  // The new form comes back through the first argument. The pointer starts as null, so the
  // assertion after the call proves that it was filled in.
  row.addColumnForm(column, "column");
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->orientation, 'C');
  column->addSpace(10);
  column->addCharSpace(0.5f);
  MotifSeparator* line = row.addSeparator('D');
  // The spacer, the column and the separator each take a place in the child list, which is why the
  // indices 0 and 2 are used further down.
  ASSERT_EQ(row.childCount, 3);
  // Empty spacers must not stop the shell from being realized.
  MotifLineForm* zero = nullptr;
  // An X server refuses a window with zero width or height, so a spacer of 0 pixels, 0 lines or -1
  // lines must still yield something that can be realized. All three count as children.
  row.addRowForm(zero, "zero");
  zero->addSpace(0);
  zero->addCharSpace(0);
  zero->addCharSpace(-1.0f);
  ASSERT_TRUE(shell.show());
  ASSERT_EQ(column->childCount, 2);
  // One call means different axes: addSpace(10) gives a width of 10 in the row and a height of 10
  // in the column. The spacer is a separator widget whose type draws no line.
  EXPECT_EQ(zqgui::xtDimension(row.children[0]->widget, XtNwidth), 10);
  EXPECT_EQ(zqgui::xtUChar(row.children[0]->widget, XmNseparatorType), XmNO_LINE);
  EXPECT_EQ(zqgui::xtDimension(column->children[0]->widget, XtNheight), 10);
  // Half a line of the form's font, as the application measured it too.
  const XFontStruct* font = zqgui::app().defaultFont;
  ASSERT_NE(font, nullptr);
  const int lineHeight = font->max_bounds.ascent + font->max_bounds.descent;
  EXPECT_EQ(column->charHeight, lineHeight);
  EXPECT_EQ(column->charWidth, font->max_bounds.width);
  EXPECT_EQ(zqgui::xtDimension(column->children[1]->widget, XtNheight), lineHeight / 2);
  EXPECT_NE(XtNameToWidget(column->widget, "dummywidget"), nullptr);
  // In a row the line is vertical.
  EXPECT_EQ(line->widget, row.children[2]->widget);
  EXPECT_EQ(zero->childCount, 3);
  EXPECT_EQ(zqgui::xtUChar(line->widget, XmNorientation), XmVERTICAL);
  EXPECT_EQ(zqgui::xtUChar(line->widget, XmNseparatorType), XmDOUBLE_LINE);

  // Zero changes nothing in either call: the margin of 4 given to the constructor is still there
  // afterwards.
  row.setMargin(0);
  row.setBorder(0);
  EXPECT_EQ(zqgui::xtDimension(row.widget, XmNmarginWidth), 4);
  row.setBorder(3);
  EXPECT_EQ(zqgui::xtDimension(row.widget, XmNshadowThickness), 3);
  EXPECT_EQ(zqgui::xtDimension(row.widget, XmNmarginHeight), 3);
  // The margin resource holds border plus margin, here 1 + 5 = 6. XmForm places its children by
  // the margin, so without the border in that sum they would sit closer to the shadow than asked.
  row.setBorderAndMargin(1, 5);
  EXPECT_EQ(zqgui::xtDimension(row.widget, XmNshadowThickness), 1);
  EXPECT_EQ(zqgui::xtDimension(row.widget, XmNmarginWidth), 6);
  row.setResizePolicy(0);
  EXPECT_EQ(zqgui::xtUChar(row.widget, XmNresizePolicy), XmRESIZE_ANY);
  row.setResizePolicy(1);
  EXPECT_EQ(zqgui::xtUChar(row.widget, XmNresizePolicy), XmRESIZE_GROW);

  // A form without orientation spaces vertically.
  MotifLineForm plain(&row, "plain", 0);
  plain.addSpace(7);
  EXPECT_EQ(zqgui::xtDimension(plain.children[0]->widget, XtNheight), 7);
  EXPECT_EQ(zqgui::xtUChar(plain.addSeparator('S')->widget, XmNorientation), XmVERTICAL);
}

TEST(LineFormChildren, GrowByTenAndClearLeavesWidgetsUnmanaged) {
  zqgui::TestShell shell("children", 400, 100);
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  std::vector<Widget> widgets;
  for (int i = 0; i < 12; i++) {
    auto* label = new MotifLabel(&form, "child", "x");
    form += label;
    widgets.push_back(label->widget);
    // The list has room for ten from the first child on and grows when a child no longer fits: the
    // tenth (i = 9) still sees 10, the eleventh (i = 10) sees 20.
    EXPECT_EQ(form.childCapacity, i < 10 ? 10 : 20);
  }
  form.Arrange(-1);
  ASSERT_TRUE(shell.show());
  // Shows that the children really were on screen, without which the checks after clear would
  // prove nothing.
  ASSERT_TRUE(zqgui::viewable(widgets[0]));
  form.clear();
  zqgui::settle();
  EXPECT_EQ(form.childCount, 0);
  // The handles stay usable after clear because the widgets are taken out of management, not
  // destroyed.
  for (Widget w : widgets) {
    EXPECT_FALSE(XtIsManaged(w));
    EXPECT_FALSE(zqgui::viewable(w));
    EXPECT_EQ(XtParent(w), form.widget);  // still in the form
  }
  // The form can be filled again.
  auto* again = new MotifLabel(&form, "again", "again");
  form += again;
  form.Arrange(0);
  zqgui::settle();
  EXPECT_TRUE(zqgui::viewable(again->widget));
}

TEST(FramedForms, TitleAboveInnerFormAndFramedLabel) {
  zqgui::TestShell shell("framed", 300, 200);
  MotifLineForm outer(shell.parent(), "outer", 'C', 0);
  MotifLineForm* inner = nullptr;
  // The group builds its inner form itself and hands it out through the last argument. Content is
  // created with that inner form as parent but added to the group, which passes both the addition
  // and Arrange on to the inner form.
  auto* group = new MotifBorderLineForm(&outer, "group", 'R', "Group title", inner);
  outer += group;
  ASSERT_EQ(inner, group->innerForm);
  ASSERT_NE(inner, nullptr);
  auto* content = new MotifLabel(inner, "content", "content");
  *group += content;
  group->Arrange(0);
  auto* framed = new MotifLabelForm(&outer, "framed", "framed text", 'C');
  outer += framed;
  outer.Arrange(0);
  ASSERT_TRUE(shell.show());

  EXPECT_EQ(zqgui::xtDimension(group->widget, XmNshadowThickness), 2);
  EXPECT_EQ(zqgui::xtDimension(group->widget, XmNmarginWidth), 2);
  EXPECT_EQ(zqgui::xtDimension(inner->widget, XmNmarginWidth), 10);
  EXPECT_EQ(zqgui::xtDimension(inner->widget, XmNmarginHeight), 10);
  EXPECT_EQ(inner->childCount, 1);
  Geometry title = geometryOf(group->titleLabel->widget), in = geometryOf(inner->widget), g = geometryOf(group->widget);
  // From top to bottom the group is 2 pixels of margin, the title, the inner form directly below
  // it, and 2 pixels of margin again.
  EXPECT_EQ(title.y, 2);
  EXPECT_EQ(in.y, title.y + title.height);
  EXPECT_EQ(in.y + in.height, g.height - 2);
  EXPECT_EQ(zqgui::xtUChar(group->titleLabel->widget, XmNalignment), XmALIGNMENT_BEGINNING);
  Geometry c = geometryOf(content->widget);
  // The inner margin of 10 applies on both sides: an inner form 296 wide leaves 276 for the
  // content.
  EXPECT_EQ(c.x, 10);
  EXPECT_EQ(c.width, in.width - 20);
  group->setTitel("Other title");
  EXPECT_STREQ(group->titleLabel->getLabel(), "Other title");

  EXPECT_EQ(zqgui::xtDimension(framed->widget, XmNshadowThickness), 1);
  EXPECT_EQ(zqgui::xtDimension(framed->widget, XmNmarginHeight), 7);
  Geometry fl = geometryOf(framed->label->widget), ff = geometryOf(framed->widget);
  // The margin of 7 already includes the shadow of 1, so the label starts at 7 and loses 14 of the
  // width.
  EXPECT_EQ(fl.x, 7);
  EXPECT_EQ(fl.width, ff.width - 14);
  EXPECT_EQ(zqgui::xtUChar(framed->label->widget, XmNalignment), XmALIGNMENT_CENTER);
  framed->setLabel("changed");
  EXPECT_STREQ(framed->label->getLabel(), "changed");
  group->clear();
  EXPECT_EQ(inner->childCount, 0);
}

// One report of the separator: kind 1 is the press, 2 a drag, 3 the release. The defaulted
// comparison lets whole sequences be compared in one expectation.
struct Motion {
  int kind, x, y;
  bool operator==(const Motion&) const = default;
};

// Has the plain function signature the separator calls, so the target vector travels in the data
// pointer and must exist as long as reports can arrive.
void record(void* data, int kind, int x, int y) { static_cast<std::vector<Motion>*>(data)->push_back({kind, x, y}); }

TEST(DraggableSeparator, ReportsPressDragsAndReleaseWithRootCoordinates) {
  zqgui::TestShell shell("drag", 200, 200);
  MotifLineForm form(shell.parent(), "form", 'C', 0);
  form += new MotifLabel(&form, "top", "top");
  MotifSeparator* divider = form.addSeparator('S');
  form += new MotifLabel(&form, "bottom", "bottom");
  form.Arrange(0);
  std::vector<Motion> motions;
  divider->setMotionFunction(record, &motions);
  // Switched on while the separator has no window yet; the cursor check further down shows that it
  // is in effect once the shell is up.
  divider->setMovingType(1);
  ASSERT_TRUE(shell.show());

  Display* d = zqgui::app().display;
  const zqgui::CursorImage arrows = zqgui::fontCursorImage(d, XC_sb_v_double_arrow);
  Geometry g = geometryOf(divider->widget);
  Position rx = 0, ry = 0;
  zqgui::rootPosition(divider->widget, static_cast<Position>(g.width / 2), static_cast<Position>(g.height / 2), &rx, &ry);
  zqgui::movePointer(d, rx, ry);
  zqgui::settle();
  // The vertical double arrow over a horizontal line.
  EXPECT_EQ(zqgui::shownCursor(d), arrows);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  // Settling after each move gives three separate drags, since motion events that pile up can be
  // compressed into the latest one. The pointer soon leaves the thin line, but the server's
  // automatic grab keeps sending events to the window where the button went down.
  for (int step = 1; step <= 3; step++) {
    zqgui::movePointer(d, rx, ry + 5 * step);
    zqgui::settle();
  }
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return !motions.empty() && motions.back().kind == 3; }));
  // The press and the release carry positions too: the release repeats the last one, ry + 15, as
  // the pointer did not move in between.
  const std::vector<Motion> expected{{1, rx, ry}, {2, rx, ry + 5}, {2, rx, ry + 10}, {2, rx, ry + 15}, {3, rx, ry + 15}};
  EXPECT_EQ(motions, expected);

  // Off again: no more reports, and the cursor is gone from the line.
  divider->setMovingType(0);
  EXPECT_EQ(divider->dragCursor, 0u);
  motions.clear();
  zqgui::movePointer(d, rx, ry);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  zqgui::settle();
  // The absence of a report cannot be waited for, so the loop runs for a fixed time before the
  // list is checked.
  zqgui::pumpFor(50);
  EXPECT_TRUE(motions.empty());
  EXPECT_NE(zqgui::shownCursor(d), arrows);
}

}  // namespace
