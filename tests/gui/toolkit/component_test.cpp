// The component base classes: slot order, a component without a widget,
// and the operations on a real widget.

// GoogleTest comes before the X headers, whose macros (None, Bool) it would meet.
#include <gtest/gtest.h>

#include "motifcomponent.h"

#include <X11/Shell.h>
#include <Xm/BulletinB.h>
#include <Xm/PushB.h>

#include <cstddef>
#include <cstring>

#include "guienv.h"
#include "xinput.h"
#include "xtvalues.h"

namespace {

// The vtable index of a virtual member function: under the Itanium C++ ABI a
// pointer to one holds 1 plus its byte offset in the table. Indexes 0 and 1
// are the two destructor entries (slot 1), so slot k >= 2 sits at index k.
template <class F>
std::ptrdiff_t vtableIndex(F f) {
  struct Rep {
    std::ptrdiff_t ptr, adj;
  } rep;
  static_assert(sizeof(F) == sizeof(Rep));
  std::memcpy(&rep, &f, sizeof rep);
  return (rep.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

TEST(ComponentSlots, KeepTheirOrder) {
  EXPECT_EQ(vtableIndex(&MotifBasic::manage), 2);
  EXPECT_EQ(vtableIndex(&MotifBasic::unmanage), 3);
  EXPECT_EQ(vtableIndex(&MotifBasic::setWidget), 4);
  const std::ptrdiff_t slots[] = {
      vtableIndex(&MotifComponent::manage),      vtableIndex(&MotifComponent::unmanage),
      vtableIndex(&MotifComponent::setWidget),   vtableIndex(&MotifComponent::widgetDestroyed),
      vtableIndex(&MotifComponent::isManaged),   vtableIndex(&MotifComponent::map),
      vtableIndex(&MotifComponent::unmap),       vtableIndex(&MotifComponent::sensitive),
      vtableIndex(&MotifComponent::insensitive), vtableIndex(&MotifComponent::activate),
      vtableIndex(&MotifComponent::className),
  };
  for (std::size_t i = 0; i < std::size(slots); i++) EXPECT_EQ(slots[i], static_cast<std::ptrdiff_t>(i) + 2);
}

TEST(ComponentWithoutWidget, IsHarmless) {
  auto* c = new MotifComponent;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->name, nullptr);
  EXPECT_EQ(c->widget, nullptr);
  c->manage();
  c->unmanage();
  c->map();
  c->unmap();
  c->sensitive();
  c->insensitive();
  c->activate();
  c->setShadowThickness(2);
  c->setPosition(1, 2);
  EXPECT_EQ(c->isManaged(), 0);
  EXPECT_STREQ(c->className(), "MotifComponent");
  delete c;

  auto* b = new MotifBasic(nullptr);
  b->manage();
  b->unmanage();
  delete b;
}

TEST(ComponentWithoutWidget, OwnsACopyOfItsName) {
  char text[] = "button";
  auto* c = new MotifComponent(text);
  ASSERT_NE(c->name, nullptr);
  EXPECT_NE(c->name, text);
  text[0] = 'B';
  EXPECT_STREQ(c->name, "button");
  delete c;
}

int destroyed = 0;
void countDestroy(Widget, XtPointer, XtPointer) { destroyed++; }

// A shell holding a bulletin board with a push button, the button wrapped
// by a component the way a toolkit class installs its widget.
class ComponentWidget : public ::testing::Test {
 protected:
  void SetUp() override {
    MotifApplication& a = zqgui::app();
    shell = XtVaAppCreateShell("componentShell", "ZqvTest", topLevelShellWidgetClass, a.display, XtNwidth,
                               static_cast<XtArgVal>(200), XtNheight, static_cast<XtArgVal>(100), nullptr);
    board = XmCreateBulletinBoard(shell, const_cast<char*>("board"), nullptr, 0);
    XtManageChild(board);
    button = XmCreatePushButton(board, const_cast<char*>("button"), nullptr, 0);
    XtAddCallback(button, XmNdestroyCallback, countDestroy, nullptr);
    destroyed = 0;
    c = new MotifComponent("button");
    c->setWidget(button);
  }
  void TearDown() override {
    delete c;
    if (shell) XtDestroyWidget(shell);
    zqgui::settle();
  }
  void realize() {
    XtRealizeWidget(shell);
    zqgui::settle();
  }

  Widget shell = nullptr, board = nullptr, button = nullptr;
  MotifComponent* c = nullptr;
};

TEST_F(ComponentWidget, ManageMapSensitivity) {
  c->manage();
  EXPECT_TRUE(XtIsManaged(button));
  EXPECT_EQ(c->isManaged(), 1);
  c->map();  // not realized yet: no window, nothing to do
  realize();
  EXPECT_TRUE(zqgui::viewable(button));
  c->unmap();
  zqgui::settle();
  EXPECT_FALSE(zqgui::viewable(button));
  c->map();
  zqgui::settle();
  EXPECT_TRUE(zqgui::viewable(button));
  c->insensitive();
  EXPECT_FALSE(XtIsSensitive(button));
  c->sensitive();
  EXPECT_TRUE(XtIsSensitive(button));
  c->unmanage();
  EXPECT_FALSE(XtIsManaged(button));
  EXPECT_EQ(c->isManaged(), 0);
}

TEST_F(ComponentWidget, ResourcesAndFocus) {
  c->manage();
  c->setShadowThickness(5);
  c->setPosition(7, 9);
  EXPECT_EQ(zqgui::xtDimension(button, XmNshadowThickness), 5);
  EXPECT_EQ(zqgui::xtPosition(button, XtNx), 7);
  EXPECT_EQ(zqgui::xtPosition(button, XtNy), 9);
  Widget other = XmCreatePushButton(board, const_cast<char*>("other"), nullptr, 0);
  XtManageChild(other);
  realize();
  XmProcessTraversal(other, XmTRAVERSE_CURRENT);
  c->activate();
  EXPECT_EQ(XmGetFocusWidget(shell), button);
}

TEST_F(ComponentWidget, NewWidgetLeavesTheOldOneAlive) {
  Widget second = XmCreatePushButton(board, const_cast<char*>("second"), nullptr, 0);
  c->setWidget(second);
  EXPECT_EQ(c->widget, second);
  EXPECT_EQ(zqgui::named(shell, "*button"), button);
  EXPECT_EQ(destroyed, 0);
}

TEST_F(ComponentWidget, WidgetOutlivesItsComponentAndGoesWithTheShell) {
  c->manage();
  realize();
  delete c;
  c = nullptr;
  zqgui::settle();
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(zqgui::named(shell, "*button"), button);
  EXPECT_NE(XtWindow(button), 0UL);
  XtDestroyWidget(shell);
  shell = nullptr;
  zqgui::settle();
  EXPECT_EQ(destroyed, 1);
}

TEST(ComponentClassName, IsTheSameForEveryComponent) {
  EXPECT_STREQ(zqgui::app().className(), "MotifComponent");
  MotifComponent plain("plain");
  EXPECT_STREQ(plain.className(), "MotifComponent");
}

}  // namespace
