// Containers whose child tables cannot grow: the child is refused, the
// failure reported, and nothing is written past the table.

#include <gtest/gtest.h>

#include <Xm/RowColumn.h>

#include <functional>
#include <memory>

#include "guienv.h"
#include "memalloc.h"
#include "motifdialogshell.h"
#include "motiflineform.h"
#include "motifmenu.h"
#include "motifoptionmenu.h"
#include "motifpopupmenu.h"
#include "motifradiobox.h"
#include "motifrowcolumn.h"
#include "testshell.h"

namespace {

// Larger than any one component, smaller than a table of 20 pointers.
constexpr int kCeiling = 150;
static_assert(20 * sizeof(void*) > kCeiling);

Cardinal childrenOf(Widget w) {
  Cardinal n = 0;
  XtVaGetValues(w, XmNnumChildren, &n, nullptr);
  return n;
}

class FullTables : public ::testing::Test {
 protected:
  void TearDown() override { MemSetSingleMaximum(0); }
  // Fills to 10 children, then with the ceiling on tries an 11th: add
  // reports false and the widget parent keeps only the 10.
  void check(const char* what, const std::function<bool()>& add, Widget parent, Cardinal extraChildren = 0) {
    SCOPED_TRACE(what);
    for (int i = 0; i < 10; i++) ASSERT_TRUE(add());
    Cardinal before = childrenOf(parent);
    ASSERT_GE(before, 10u + extraChildren);
    MemSetSingleMaximum(kCeiling);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(add());
    EXPECT_FALSE(add());
    ::testing::internal::GetCapturedStderr();
    MemSetSingleMaximum(0);
    zqgui::settle();
    EXPECT_EQ(childrenOf(parent), before);
    EXPECT_TRUE(add());  // with room again it grows
  }
};

TEST_F(FullTables, RefuseTheChildAndReportIt) {
  MotifApplication& app = zqgui::app();
  zqgui::TestShell shell("tables");
  MotifLineForm form(shell.parent(), "form", 'C', 0);

  auto dialog = std::make_unique<MotifDialogShell>(&app, "Full", &app, 'C');
  MotifDialogBoxActionArea* area = dialog->getActionArea();
  check("button row", [&] { return area->AddButton("b", "B", nullptr, nullptr, 0) != nullptr; },
        area->rowColumn->widget);
  EXPECT_EQ(area->getButtonCount(), 11);

  auto* box = new MotifRadioBox(&form, "box", nullptr, nullptr, 'C');
  form += box;
  check("radio box", [&] { return box->addRadioButton("r", "R") != nullptr; }, box->widget);
  EXPECT_EQ(box->buttonCount, 11);

  auto* menu = new MotifMenu(&form, "menu");
  form += menu;
  menu->AddMenuPulldown("&Edit", "edit");
  Widget pane = menu->paneHolder->widget;
  check("menu", [&] { return menu->AddMenuEntry("E", 1, nullptr, nullptr, "e") != nullptr; }, pane);
  EXPECT_EQ(menu->count, 11);

  auto* options = new MotifOptionMenu(&form, "options", "O");
  form += options;
  int value = 0;
  check("option menu", [&] { return options->addOption("o", value++) == 1; }, options->pane);
  EXPECT_EQ(options->count, 11);

  // The pop-up table doubles when its last slot is taken: at nine buttons
  // the tenth still fits without growing, the eleventh does not.
  auto popup = std::make_unique<MotifPopupMenu>(&form, "popup", nullptr, nullptr);
  for (int i = 0; i < 9; i++) ASSERT_EQ(popup->addButton("p"), 1);
  MemSetSingleMaximum(kCeiling);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(popup->addButton("tenth"), 1);
  EXPECT_EQ(popup->addButton("eleventh"), 0);
  ::testing::internal::GetCapturedStderr();
  MemSetSingleMaximum(0);
  zqgui::settle();
  EXPECT_EQ(popup->count, 10);
  EXPECT_EQ(popup->capacity, 10);
  EXPECT_EQ(childrenOf(popup->widget), 10u);
  EXPECT_EQ(popup->addButton("eleventh"), 1);
  EXPECT_EQ(popup->capacity, 20);

  // A bubble text that the table has no room for is given up, not kept
  // where nothing finds it.
  MotifComponent* target = area->buttons[0];
  for (int i = 0; i < dialog->bubbleCapacity; i++) ASSERT_NE(dialog->addToBubble(target, "help"), nullptr);
  MemSetSingleMaximum(kCeiling);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(dialog->addToBubble(target, "one more"), nullptr);
  ::testing::internal::GetCapturedStderr();
  MemSetSingleMaximum(0);
  EXPECT_EQ(dialog->bubbleCapacity, 42);
  dialog->removeFromBubble(target);
}

}  // namespace
