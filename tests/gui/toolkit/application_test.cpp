// The application object under a real X server: default font, event loops,
// busy cursor and shell registry.

// GoogleTest comes before the X headers, whose macros (None, Bool) it would meet.
#include <gtest/gtest.h>

#include "motifapplication.h"

#include <X11/Shell.h>
#include <X11/cursorfont.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>

#include <algorithm>
#include <string>
#include <vector>

#include "guienv.h"
#include "motifdrawingcontext.h"
#include "xinput.h"

namespace {

// Checks the application object's font measure, event loops, busy cursor, shell registry and debug
// print against a live X server, with the width arithmetic also run on hand-built font structures.
// The tests that need the application share the one object from zqgui::app(), so whatever a test
// changes in it (the quit flag, open busy-cursor starts, registered shells, the memory limit) has
// to be put back before the next one runs. The loop tests work through timers: callbacks append to
// a common log or set a flag while a loop runs, and long watchdog timers turn a hang into a
// failure.
TEST(AverageCharWidth, FromThePerCharacterTable) {
  std::vector<XCharStruct> table(256);
  XFontStruct f{};
  f.per_char = table.data();
  f.min_char_or_byte2 = 0;
  f.max_char_or_byte2 = 255;
  f.min_bounds.width = 3;
  f.max_bounds.width = 12;
  // Codes outside space to z get width 1, so that averaging the whole table would show: (727 +
  // 165) / 256 is 3. The right sum, 727 over 91 characters, is one short of 8 * 91, so the result
  // is 7 by truncation where rounding would give 8.
  for (unsigned c = 0; c < 256; c++) table[c].width = static_cast<short>(c >= ' ' && c <= 'z' ? (c % 2 ? 9 : 7) : 1);
  // 46 even and 45 odd codes from 32 to 122: (46 * 7 + 45 * 9) / 91.
  EXPECT_EQ(MotifAverageCharWidth(&f), (46 * 7 + 45 * 9) / 91);

  // Only the characters the table covers count, and those the font lacks
  // (all-zero metrics) neither.
  f.per_char = &table['a'];
  // per_char[0] describes the character min_char_or_byte2, so the table pointer and this bound
  // have to move together.
  f.min_char_or_byte2 = 'a';
  f.max_char_or_byte2 = 'z';
  for (unsigned c = 'a'; c <= 'z'; c++) table[c].width = 8;
  // Leaves 25 letters of width 8. 200 / 25 is 8, while counting q as a character of width 0 would
  // give 200 / 26, which truncates to 7.
  table['q'] = XCharStruct{};
  EXPECT_EQ(MotifAverageCharWidth(&f), 8);
}

// Walks down the fallbacks one at a time: the minimum width, then the maximum width when the
// minimum is 0, then 1, and 10 when there is no font at all. The result stays positive in each
// case.
TEST(AverageCharWidth, FallsBackToTheBounds) {
  XFontStruct f{};
  f.min_bounds.width = 7;
  f.max_bounds.width = 9;
  EXPECT_EQ(MotifAverageCharWidth(&f), 7) << "no per-character table";
  // With a table present, the fallback below can no longer come from a null per_char.
  XCharStruct row[4] = {};
  f.per_char = row;
  f.min_byte1 = 1;  // a matrix font without row 0
  f.max_byte1 = 2;
  EXPECT_EQ(MotifAverageCharWidth(&f), 7);
  f.min_bounds.width = 0;
  EXPECT_EQ(MotifAverageCharWidth(&f), 9);
  f.max_bounds.width = 0;
  EXPECT_EQ(MotifAverageCharWidth(&f), 1);
  EXPECT_EQ(MotifAverageCharWidth(nullptr), 10);
}

TEST(DefaultFont, WidthIsTheMeanOfSpaceToZ) {
  MotifApplication& a = zqgui::app();
  ASSERT_NE(a.defaultFont, nullptr);
  // A nonzero font id means that the font is loaded in the server and not just described in the
  // client.
  EXPECT_NE(a.defaultFont->fid, 0UL);
  std::string chars;
  for (char c = ' '; c <= 'z'; c++) chars += c;
  // Xlib's own measure of the same 91 characters.
  int total = XTextWidth(a.defaultFont, chars.data(), static_cast<int>(chars.size()));
  // Integer division, so the expected mean is truncated: a total of 727 gives 7.
  EXPECT_EQ(a.getAverageCharWidth(), total / 91);
  EXPECT_GT(a.getAverageCharWidth(), 0);
}

// A context made without an application is empty. One made from an application takes over its
// fonts and display, but drawable and gc stay unset until the user of the context supplies them.
TEST(DrawingContext, EmptyOrSeededFromTheApplication) {
  MotifDrawingContext none;
  EXPECT_EQ(none.application, nullptr);
  EXPECT_EQ(none.font, nullptr);
  EXPECT_EQ(none.fontSet, nullptr);
  EXPECT_EQ(none.display, nullptr);
  EXPECT_EQ(none.drawable, 0UL);
  EXPECT_EQ(none.gc, nullptr);
  MotifApplication& a = zqgui::app();
  auto* dc = new MotifDrawingContext(&a);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->application, &a);
  EXPECT_EQ(dc->font, a.defaultFont);
  EXPECT_EQ(dc->fontSet, a.defaultFontSet);
  EXPECT_EQ(dc->display, a.display);
  EXPECT_EQ(dc->drawable, 0UL);
  EXPECT_EQ(dc->gc, nullptr);
  delete dc;
}

// --- event loops ---------------------------------------------------------

std::vector<std::string> order;

// Stores 2 and not 1, so that the logged "modal end 2" proves that the wait ends on a nonzero
// value other than 1 and leaves that value as it was set.
void setFlag(XtPointer p, XtIntervalId*) {
  order.push_back("inner timer");
  *static_cast<int*>(p) = 2;
}

int innerFlag = 0;

// A callback inside the main loop that runs a modal loop of its own, ended
// by a timer, and then ends the main loop.
void modalThenQuit(XtPointer p, XtIntervalId*) {
  auto* a = static_cast<MotifApplication*>(p);
  order.push_back("modal start");
  innerFlag = 0;
  // The timer must be registered before the wait starts: the callback does not get control back
  // until something dispatched inside the wait sets the flag.
  XtAppAddTimeOut(a->appContext, 20, setFlag, &innerFlag);
  a->ProcessEventAndWaitFor(&innerFlag);
  order.push_back("modal end " + std::to_string(innerFlag));
  // Takes effect on the outer loop, which can return only after this callback has.
  a->Terminate();
}

void countCall(XtPointer p, XtIntervalId*) { ++*static_cast<int*>(p); }

class EventLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    order.clear();
    // Deals with events left over from earlier tests first, so that they are not dispatched in the
    // loops under test.
    zqgui::settle();
  }
  // Terminate() leaves quit at 1 in the shared application, where the next test's Run() would find
  // it still set.
  void TearDown() override { zqgui::app().quit = 0; }
};

TEST_F(EventLoop, NestedLoopsEndedByTimers) {
  MotifApplication& a = zqgui::app();
  int guard = 0;
  // Ends the loop after ten seconds if the nested timers fail to, and leaves a mark in guard to
  // tell the two endings apart.
  XtIntervalId watchdog = XtAppAddTimeOut(a.appContext, 10000, [](XtPointer p, XtIntervalId*) {
    ++*static_cast<int*>(p);
    zqgui::app().Terminate();
  }, &guard);
  XtAppAddTimeOut(a.appContext, 10, modalThenQuit, &a);
  a.Run();
  // Xt drops a timer once it has fired, so its id may be removed only if it has not. A pending one
  // must go, because it holds the address of the local guard.
  if (!guard) XtRemoveTimeOut(watchdog);
  EXPECT_EQ(guard, 0) << "the watchdog ended the loop";
  // The inner timer's place between the two modal entries shows that the nested wait dispatches
  // events while the outer loop is held up in its callback.
  EXPECT_EQ(order, (std::vector<std::string>{"modal start", "inner timer", "modal end 2"}));
  EXPECT_EQ(a.quit, 1);
}

TEST_F(EventLoop, WaitWithASetFlagDispatchesNothing) {
  MotifApplication& a = zqgui::app();
  int calls = 0;
  // An interval of 0 makes the timer due at once, so a wait that dispatched even one event before
  // looking at the flag would count a call.
  XtIntervalId t = XtAppAddTimeOut(a.appContext, 0, countCall, &calls);
  int flag = 1;
  a.ProcessEventAndWaitFor(&flag);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(flag, 1);
  XtRemoveTimeOut(t);
}

void pressedCallback(Widget, XtPointer flag, XtPointer) { *static_cast<int*>(flag) = 1; }

TEST_F(EventLoop, ButtonPressedByATimerEndsTheModalLoop) {
  MotifApplication& a = zqgui::app();
  Widget shell = XtVaAppCreateShell("modalShell", "ZqvTest", topLevelShellWidgetClass, a.display, XtNwidth,
                                    static_cast<XtArgVal>(120), XtNheight, static_cast<XtArgVal>(60), nullptr);
  Widget form = XmCreateForm(shell, const_cast<char*>("form"), nullptr, 0);
  Widget ok = XmCreatePushButton(form, const_cast<char*>("ok"), nullptr, 0);
  XtManageChild(ok);
  XtManageChild(form);
  XtRealizeWidget(shell);
  // The click goes through the server to a place on the screen, so the button has to be viewable
  // before it is scheduled.
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(ok); }));
  int answer = 0;
  XtAddCallback(ok, XmNactivateCallback, pressedCallback, &answer);
  // Should the click go astray, the watchdog ends the loop with -1.
  XtIntervalId watchdog = XtAppAddTimeOut(a.appContext, 10000, [](XtPointer p, XtIntervalId*) {
    *static_cast<int*>(p) = -1;
  }, &answer);
  // A timer presses the button, through the server as a user's click would.
  zqgui::clickLater(a.appContext, ok, 20);
  a.ProcessEventAndWaitFor(&answer);
  if (answer != -1) XtRemoveTimeOut(watchdog);
  EXPECT_EQ(answer, 1);
  XtDestroyWidget(shell);
  zqgui::settle();
}

TEST_F(EventLoop, AllEventsAndReturnDrainsTheQueueOnly) {
  MotifApplication& a = zqgui::app();
  int calls = 0;
  // Due in a minute: draining must neither wait for this timer nor run it.
  XtIntervalId later = XtAppAddTimeOut(a.appContext, 60000, countCall, &calls);
  a.ProcessAllEventsAndReturn();  // nothing queued: back at once
  EXPECT_EQ(calls, 0);

  // Queued events are dispatched: three client messages to a window.
  Widget shell = XtVaAppCreateShell("drainShell", "ZqvTest", topLevelShellWidgetClass, a.display, XtNwidth,
                                    static_cast<XtArgVal>(10), XtNheight, static_cast<XtArgVal>(10), nullptr);
  XtRealizeWidget(shell);
  zqgui::settle();
  int seen = 0;
  // Client messages have no event mask, so the handler is registered with an empty mask and True
  // for nonmaskable events. Other nonmaskable events arrive here too, hence the check of the type.
  XtAddEventHandler(shell, NoEventMask, True, [](Widget, XtPointer n, XEvent* e, Boolean*) {
    if (e->type == ClientMessage) ++*static_cast<int*>(n);
  }, &seen);
  for (int i = 0; i < 3; i++) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = XtWindow(shell);
    e.xclient.message_type = XInternAtom(a.display, "ZQ_TEST", False);
    e.xclient.format = 32;
    // With an empty mask the server sends the event to the client that created the window, which
    // is this program.
    XSendEvent(a.display, XtWindow(shell), False, NoEventMask, &e);
  }
  XSync(a.display, False);  // read into the queue
  a.ProcessAllEventsAndReturn();
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(calls, 0);
  XtRemoveTimeOut(later);
  XtDestroyWidget(shell);
  zqgui::settle();
}

TEST_F(EventLoop, UpdateTakesAnyCount) {
  MotifApplication& a = zqgui::app();
  for (int n : {1, 2, 0, -3}) a.Update(n);  // 0 and below count as 1, not as a division by 0
}

// --- busy cursor and shell registry --------------------------------------

class BusyCursor : public ::testing::Test {
 protected:
  // A top-level shell with a form, placed at x; the form is what the
  // registered component wraps.
  struct Window_ {
    Widget shell;
    MotifComponent* component;
  };
  Window_ make(const char* name, int x) {
    MotifApplication& a = zqgui::app();
    Widget shell = XtVaAppCreateShell(name, "ZqvTest", topLevelShellWidgetClass, a.display, XtNx,
                                      static_cast<XtArgVal>(x), XtNy, static_cast<XtArgVal>(100), XtNwidth,
                                      static_cast<XtArgVal>(100), XtNheight, static_cast<XtArgVal>(80), nullptr);
    Widget form = XmCreateForm(shell, const_cast<char*>("form"), nullptr, 0);
    XtManageChild(form);
    XtRealizeWidget(shell);
    // The component gets the form and not the shell, so the busy cursor has to work for a
    // component whose widget lies inside its shell.
    auto* c = new MotifComponent(name);
    c->setWidget(form);
    // Recorded at once, so that TearDown releases the window even when an ASSERT ends the test
    // early.
    windows.push_back({shell, c});
    return windows.back();
  }
  void TearDown() override {
    MotifApplication& a = zqgui::app();
    while (a.waitingCursorCount) a.EndWaitingCursor(nullptr);
    for (auto& w : windows) {
      // Unregistered before the delete, or the registry would keep a dangling pointer. A component
      // that was not registered does no harm here.
      a.removeShell(w.component);
      delete w.component;
      XtDestroyWidget(w.shell);
    }
    windows.clear();
    zqgui::settle();
  }
  zqgui::CursorImage over(Widget w) {
    zqgui::settle();
    return zqgui::cursorOver(XtDisplay(w), XtWindow(w));
  }
  std::vector<Window_> windows;
};

// Two nested starts need two ends before the normal cursor returns, a shell outside the registry
// keeps its own cursor, and one end too many leaves the count at 0.
TEST_F(BusyCursor, CoversEveryRegisteredShellAndNests) {
  MotifApplication& a = zqgui::app();
  Window_ one = make("busyOne", 100), two = make("busyTwo", 400), other = make("notRegistered", 700);
  // Registered between the two real shells, so that the walk over the registry has to get past a
  // component without a widget to reach the second one.
  auto* empty = new MotifComponent("noWidget");
  a.addShell(one.component);
  a.addShell(empty);
  a.addShell(two.component);
  zqgui::settle();
  const zqgui::CursorImage watch = zqgui::fontCursorImage(a.display, XC_watch);
  const zqgui::CursorImage normal = over(one.shell);
  // Without these two checks the comparisons below could pass on empty or identical images.
  ASSERT_FALSE(watch.pixels.empty());
  ASSERT_NE(normal, watch);

  a.StartWaitingCursor(nullptr);
  EXPECT_EQ(over(one.shell), watch);
  EXPECT_EQ(over(two.shell), watch);
  EXPECT_EQ(over(other.shell), normal);
  a.StartWaitingCursor(nullptr);
  a.EndWaitingCursor(nullptr);
  EXPECT_EQ(a.waitingCursorCount, 1);
  EXPECT_EQ(over(two.shell), watch) << "one start is still open";
  a.EndWaitingCursor(nullptr);
  EXPECT_EQ(over(one.shell), normal);
  EXPECT_EQ(over(two.shell), normal);
  a.EndWaitingCursor(nullptr);
  EXPECT_EQ(a.waitingCursorCount, 0);
  // This component is not in windows, so TearDown would not take it out of the registry.
  a.removeShell(empty);
  delete empty;
}

TEST(ShellRegistry, GrowsByTenAndKeepsOrder) {
  MotifApplication& a = zqgui::app();
  std::vector<MotifComponent*> shells;
  for (int i = 0; i < 25; i++) shells.push_back(new MotifComponent);
  for (auto* s : shells) a.addShell(s);
  // The counts assume that earlier tests left the registry empty: 25 shells need three steps of
  // ten, hence a capacity of 30.
  EXPECT_EQ(a.shellCount, 25);
  EXPECT_EQ(a.shellCapacity, 30);
  a.removeShell(shells[3]);
  a.removeShell(shells[3]);  // no longer there: nothing changes
  MotifComponent stranger;
  a.removeShell(&stranger);
  ASSERT_EQ(a.shellCount, 24);
  // i runs over the shells as added and j over the registry, which has closed the gap: shells[4]
  // is now at index 3.
  for (int i = 0, j = 0; i < 25; i++) {
    if (i == 3) continue;
    EXPECT_EQ(a.shells[j++], shells[i]);
  }

  // A registry that cannot grow leaves the shell out.
  while (a.shellCount < a.shellCapacity) a.addShell(&stranger);
  int full = a.shellCount;
  // A limit this small makes the next growth fail. It is lifted again with 0 right after the call,
  // because it would hit other allocations as well.
  MemSetSingleMaximum(8);
  ::testing::internal::CaptureStderr();
  a.addShell(shells[3]);
  ::testing::internal::GetCapturedStderr();
  MemSetSingleMaximum(0);
  EXPECT_EQ(a.shellCount, full);
  EXPECT_EQ(a.shellCapacity, full);
  while (a.shellCount) a.removeShell(a.shells[0]);
  // Deleted only after the registry has been emptied, which also took out the local stranger
  // before it goes out of scope.
  for (auto* s : shells) delete s;
}

TEST(ApplicationPrint, WritesTenLines) {
  ::testing::internal::CaptureStderr();
  zqgui::app().print();
  std::string err = ::testing::internal::GetCapturedStderr();
  // Counts line ends, so a last line without its newline would be missed.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 10);
  EXPECT_EQ(err.rfind("MotifApplication: toplevelWidget = ", 0), 0u);
  EXPECT_NE(err.find("MotifApplication: ScreenBitsize= " + std::to_string(zqgui::depth()) + "\n"), std::string::npos);
}

}  // namespace
