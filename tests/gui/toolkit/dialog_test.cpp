// Dialog shells, their button row and close request, simple dialogs ended
// by a timed click, and bubble help.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/MwmUtil.h>
#include <Xm/PushB.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>

#include <chrono>
#include <memory>
#include <vector>

#include "guienv.h"
#include "motifapplication.h"
#include "motifbubble.h"
#include "motifdialogshell.h"
#include "motifframeoffset.h"
#include "motificon.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "motifseparator.h"
#include "motifsimpledialog.h"
#include "testshell.h"
#include "xinput.h"
#include "xtvalues.h"

namespace {

using zqgui::Geometry;
using zqgui::geometryOf;

// Callbacks append here and tests read from here, each entry pairing the widget with its client
// data. The list outlives a single test, so the fixture empties it in SetUp.
std::vector<std::pair<Widget, void*>>& calls() {
  static std::vector<std::pair<Widget, void*>> c;
  return c;
}

void record(Widget w, void* data, void*) { calls().emplace_back(w, data); }

// The window manager's close request, as a window manager sends it.
void requestClose(Widget shell) {
  Display* d = XtDisplay(shell);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = XtWindow(shell);
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  // With format 32 Xlib reads the data as longs: the protocol atom first, then a time stamp. The
  // shell must be realized by now, since the event is addressed to its window.
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events that client has selected. XSendEvent only queues the request, so the flush is
  // what sends it out.
  XSendEvent(d, XtWindow(shell), False, NoEventMask, &e);
  XFlush(d);
}

// The window-manager hint words are resources of Motif's shell extension,
// which the resource list does not show: ints, as MotifWmHints holds them.
int mwmWord(Widget shell, const char* resource) {
  // Xt leaves the variable untouched when a widget does not know the resource, so the zero makes
  // that case read as no bits set.
  int value = 0;
  XtVaGetValues(shell, resource, &value, nullptr);
  return value;
}

// Top-level windows the server shows.
int viewableTopLevels() {
  Display* d = zqgui::app().display;
  // Only direct children of the root are counted, and only those mapped. Other clients' windows
  // may be among them, so callers compare the count before and after and do not rely on its
  // absolute value.
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
  int shown = 0;
  for (unsigned i = 0; i < n; i++) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) shown++;
  }
  // The list belongs to the caller and comes back null when the root has no children.
  if (children) XFree(children);
  return shown;
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override { calls().clear(); }
  // One application object serves all tests, so its shell count carries over between them and is
  // only ever compared with an earlier reading.
  MotifApplication& app = zqgui::app();
};

TEST_F(Dialogs, EmptyButtonRowLeavesTheWorkFormToTheBottom) {
  auto shell = std::make_unique<MotifDialogShell>(&app, "Plain", &app, 'C');
  Widget s = shell->shellWidget();
  EXPECT_TRUE(XmIsDialogShell(s));
  EXPECT_EQ(shell->bubbleCapacity, 42);
  EXPECT_EQ(shell->bubbleEnabled, 1);
  // The smallest width defaults to 30 percent of the screen, for example 384 on a screen 1280
  // wide.
  EXPECT_EQ(zqgui::xtInt(s, XtNminWidth), WidthOfScreen(app.screen) * 30 / 100);
  auto* label = new MotifLabel(shell->getForm(), "text", "Nothing to press");
  *shell->getForm() += label;
  shell->getForm()->Arrange(0);
  shell->manage();
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(s); }));
  zqgui::settle();
  EXPECT_EQ(shell->managed, 1);
  // With no buttons, the row and its separator are both left unmanaged and the work form is
  // attached to the bottom of the dialog instead, so no empty strip remains.
  EXPECT_FALSE(XtIsManaged(shell->getActionArea()->widget));
  EXPECT_FALSE(XtIsManaged(shell->separator->widget));
  EXPECT_EQ(zqgui::xtUChar(shell->getForm()->widget, XmNbottomAttachment), XmATTACH_FORM);
  Dimension formHeight = zqgui::xtDimension(shell->widget, XtNheight);
  Geometry work = geometryOf(shell->getForm()->widget);
  EXPECT_EQ(work.y + work.height, formHeight);
  // A close request with neither a delete function nor a close button does nothing.
  requestClose(s);
  // There is no event to wait for when nothing should happen, so a fixed 100 ms gives a wrong
  // reaction time to show.
  zqgui::pumpFor(100);
  EXPECT_TRUE(zqgui::viewable(s));
  // The count is taken while the dialog is still alive; destroying it must take its entry out of
  // the application's list.
  int shells = app.shellCount;
  shell.reset();
  EXPECT_EQ(app.shellCount, shells - 1);
}

TEST_F(Dialogs, ButtonRowDefaultButtonAndCloseRequest) {
  auto shell = std::make_unique<MotifDialogShell>(&app, "Buttons", &app, 'C');
  MotifDialogBoxActionArea* area = shell->getActionArea();
  int okTag = 0, cancelTag = 0;
  area->AddButton("ok", "OK", record, &okTag, 0);
  // The final 1 marks Cancel as the close button, the one a close request presses when no delete
  // function is set.
  MotifPushButton* cancel = area->AddButton("cancel", "Cancel", record, &cancelTag, 1);
  area->AddButton("help", 4711, record, nullptr, 0);
  EXPECT_EQ(area->getButtonCount(), 3);
  area->setDefaultButton(5);  // stored, and out of range for Arrange
  area->Arrange();
  EXPECT_EQ(area->arranged, 1);
  // Arrange finds index 5 with only three buttons and sets no default button at all.
  EXPECT_EQ(zqgui::xtWidget(shell->widget, XmNdefaultButton), nullptr);
  // Once the row is arranged, a new default takes effect at once: the dialog's default button and
  // the button's own emphasis change together.
  area->setDefaultButton(1);
  EXPECT_EQ(zqgui::xtWidget(shell->widget, XmNdefaultButton), cancel->widget);
  // Motif declares XmNshowAsDefault as a Dimension and not as a Boolean, so it has to be read at
  // that size.
  EXPECT_TRUE(zqgui::xtDimension(cancel->widget, XmNshowAsDefault));
  // After arranging, an index out of range is refused and 1 stays, unlike the 5 that was stored
  // before Arrange.
  area->setDefaultButton(5);
  area->setDefaultButton(-1);
  EXPECT_EQ(area->defaultIndex, 1);
  area->setDefaultButton(0);
  // Moving the default must also take the emphasis from the previous button, or two would look
  // like the default.
  EXPECT_FALSE(zqgui::xtDimension(cancel->widget, XmNshowAsDefault));
  EXPECT_EQ(zqgui::xtWidget(shell->widget, XmNdefaultButton), area->buttons[0]->widget);
  EXPECT_EQ(zqgui::xtDimension(cancel->widget, XmNmarginLeft), 8);

  // The row sits at the bottom right, below the separator.
  shell->manageAt(0, -5, 400, 300);
  Widget s = shell->shellWidget();
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(s); }));
  zqgui::settle();
  int x = 0, y = 0, w = 0, h = 0;
  shell->getPosition(&x, &y, &w, &h);
  // Positions below 1 are raised to 1, so both the 0 and the -5 passed above read back as 1; the
  // size is kept as given.
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  // A dialog shell shows as soon as it is managed, so the first change of
  // visibility it sees may be a later one: then it measures once, and
  // without a frame learns nothing.
  shell->unmap();
  shell->map();
  // The handler removes itself after its first measurement, so the flag falling to 0 is the sign
  // that it has run.
  ASSERT_TRUE(zqgui::pumpUntil([&] { return shell->mapHandlerInstalled == 0; }, 2000));
  EXPECT_EQ(MotifFrameOffsetFor(0).set, 0);
  EXPECT_TRUE(XtIsManaged(area->widget));
  Geometry row = geometryOf(area->widget), line = geometryOf(shell->separator->widget);
  // From the top down come the separator, the row and the dialog's edge: the row ends at 300, and
  // the line ends where the row begins.
  EXPECT_EQ(row.y + row.height, 300);
  EXPECT_EQ(line.y + line.height, row.y);

  // The close request presses the close button, or calls the delete function.
  requestClose(s);
  ASSERT_TRUE(zqgui::pumpUntil([] { return !calls().empty(); }, 2000));
  EXPECT_EQ(calls().back().second, &cancelTag);
  int deleteTag = 0;
  // A delete function takes over from the close button: the next request reports deleteTag and the
  // shell widget, not Cancel. Setting it also turns on the window manager's close function, and
  // passing null turns that off again.
  shell->setShellDeleteFunction(record, &deleteTag);
  EXPECT_TRUE(mwmWord(s, XmNmwmFunctions) & MWM_FUNC_CLOSE);
  requestClose(s);
  ASSERT_TRUE(zqgui::pumpUntil([] { return calls().size() == 2; }, 2000));
  EXPECT_EQ(calls().back().second, &deleteTag);
  EXPECT_EQ(calls().back().first, s);
  shell->setShellDeleteFunction(nullptr, nullptr);
  EXPECT_FALSE(mwmWord(s, XmNmwmFunctions) & MWM_FUNC_CLOSE);
}

TEST_F(Dialogs, DecorationsFunctionsAndPlacement) {
  MotifDialogShell shell(&app, nullptr, &app, 'R');
  Widget s = shell.shellWidget();
  EXPECT_STREQ(XtName(shell.widget), "DialogShell");
  // In the Motif hints the ALL bit reverses the meaning of the others, which then name what to
  // leave out. The word starts with ALL set to show that setWMStyle removes it and leaves plain,
  // additive bits.
  XtVaSetValues(s, XmNmwmDecorations, MWM_DECOR_RESIZEH | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE | MWM_DECOR_ALL,
                nullptr);
  // A 1 adds a decoration, a 0 removes one, and other values such as 2 and 7 leave theirs as it
  // is. Here the menu is added and maximize is removed, while the resize handles and minimize
  // stay.
  shell.setWMStyle(2, 1, 0, 7);
  EXPECT_EQ(mwmWord(s, XmNmwmDecorations), MWM_DECOR_RESIZEH | MWM_DECOR_MINIMIZE | MWM_DECOR_MENU);
  EXPECT_EQ(shell.fixedDialog, 0);
  XtVaSetValues(s, XmNmwmFunctions, MWM_FUNC_ALL | MWM_FUNC_RESIZE | MWM_FUNC_MINIMIZE | MWM_FUNC_MOVE, nullptr);
  // A first argument of 0 makes the dialog fixed. Besides setting the flag, this drops the
  // smallest width to 1 and cuts the functions down to moving.
  shell.setWMStyle(0, 2, 2, 2);
  EXPECT_EQ(shell.fixedDialog, 1);
  EXPECT_EQ(zqgui::xtInt(s, XtNminWidth), 1);
  EXPECT_EQ(mwmWord(s, XmNmwmFunctions), MWM_FUNC_MOVE);
  // This builds on the word left by the call above: MOVE is kept, while CLOSE and RESIZE are added
  // by the two 1s.
  shell.setWMFunctions(1, 1, 0, 2);
  EXPECT_EQ(mwmWord(s, XmNmwmFunctions), MWM_FUNC_MOVE | MWM_FUNC_CLOSE | MWM_FUNC_RESIZE);
  // A minimum of 0 is stored as 1, so the height reads back as 1 while the width keeps its 250.
  shell.setMinimalSize(250, 0);
  EXPECT_EQ(zqgui::xtInt(s, XtNminWidth), 250);
  EXPECT_EQ(zqgui::xtInt(s, XtNminHeight), 1);
  shell.setTitel("Titled");
  EXPECT_STREQ(zqgui::xtGet<String>(s, XtNtitle), "Titled");
  shell.setApplicationModal();
  EXPECT_EQ(zqgui::xtUChar(shell.widget, XmNdialogStyle), XmDIALOG_FULL_APPLICATION_MODAL);
  shell.setShellIcon("default");
  EXPECT_NE(shell.iconPixmap, 0u);
  EXPECT_EQ(zqgui::xtPixmap(s, XtNiconPixmap), shell.iconPixmap);
  shell.setShellIcon("default");  // the first one is given back
  EXPECT_EQ(zqgui::xtPixmap(s, XtNiconPixmap), shell.iconPixmap);

  // Hidden means managed but not on the screen. The dialog is unmanaged again before manageAt, so
  // that the placement starts from a dialog that is not up.
  shell.manageHidden();
  zqgui::settle();
  EXPECT_TRUE(XtIsManaged(shell.widget));
  EXPECT_FALSE(zqgui::viewable(s));
  shell.unmanage();
  shell.manageAt(200, 150, 320, 240);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(s); }));
  int x = 0, y = 0, w = 0, h = 0;
  shell.getPosition(&x, &y, &w, &h);
  // No frame offset shifts the result here: position and size come back just as they were passed.
  EXPECT_EQ(Geometry({x, y, w, h}), Geometry({200, 150, 320, 240}));
  shell.unmap();
  zqgui::settle();
  EXPECT_FALSE(zqgui::viewable(s));
  shell.map();
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(s); }));
}

TEST_F(Dialogs, FromAWidgetParentShowsOnlyWhenMapped) {
  zqgui::TestShell owner("owner", 100, 100);
  ASSERT_TRUE(owner.show());
  auto shell = std::make_unique<MotifDialogShell>(owner.widget(), nullptr, &app);
  EXPECT_STREQ(XtName(shell->widget), "Dialog Shell");
  // Given a widget as parent, the dialog becomes a child of that shell. It is managed from the
  // start but stays off the screen until it is mapped.
  EXPECT_EQ(XtParent(shell->shellWidget()), owner.widget());
  EXPECT_TRUE(XtIsManaged(shell->widget));
  EXPECT_EQ(shell->managed, 1);
  EXPECT_FALSE(XtIsManaged(shell->getActionArea()->widget));
  zqgui::settle();
  EXPECT_FALSE(zqgui::viewable(shell->widget));
  shell->map();
  // A window is viewable only if it and all its ancestors are mapped, so the form is mapped as
  // well as the shell around it.
  XtMapWidget(shell->widget);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(shell->widget); }));
}

// Cut, copy and paste act on the text field that owns the selection or
// takes input, and on nothing else.
TEST_F(Dialogs, ClipboardOperationsOnTextFieldsOnly) {
  auto shell = std::make_unique<MotifDialogShell>(&app, "Clipboard", &app, 'C');
  MotifLineForm* form = shell->getForm();
  Widget from = XtVaCreateManagedWidget("from", xmTextFieldWidgetClass, form->widget, XmNvalue, "cut me here", nullptr);
  Widget to = XtVaCreateManagedWidget("to", xmTextFieldWidgetClass, form->widget, XmNvalue, "", XmNtopAttachment,
                                      XmATTACH_WIDGET, XmNtopWidget, from, nullptr);
  shell->manage();
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(to); }));
  zqgui::settle();
  auto valueOf = [](Widget w) {
    // Motif returns a copy that the caller must free, and XtFree accepts null.
    char* v = XmTextFieldGetString(w);
    std::string out = v ? v : "";
    XtFree(v);
    return out;
  };

  // A selection owned by another kind of control is left alone.
  Widget button = XtVaCreateManagedWidget("owner", xmPushButtonWidgetClass, form->widget, XmNtopAttachment,
                                          XmATTACH_WIDGET, XmNtopWidget, to, nullptr);
  zqgui::settle();
  // Selection ownership is ordered by time stamps. Taking the time of the last event and using the
  // same value to give the selection up again makes the two calls match.
  Time now = XtLastTimestampProcessed(app.display);
  // The push button owns the primary selection but refuses every conversion, so cut and copy meet
  // an owner that is not a text field.
  ASSERT_TRUE(XtOwnSelection(
      button, XA_PRIMARY, now, [](Widget, Atom*, Atom*, Atom*, XtPointer*, unsigned long*, int*) -> Boolean { return False; },
      nullptr, nullptr));
  zqgui::settle();
  shell->DoCut();
  shell->DoCopy();
  XtDisownSelection(button, XA_PRIMARY, now);

  zqgui::click(from);
  zqgui::settle();
  // Positions 0 to 4 cover the word and the space behind it, so the cut takes "cut " and leaves
  // "me here".
  XmTextFieldSetSelection(from, 0, 4, XtLastTimestampProcessed(app.display));
  zqgui::settle();
  shell->DoCut();
  zqgui::settle();
  EXPECT_EQ(valueOf(from), "me here");
  zqgui::click(to);
  zqgui::settle();
  shell->DoPaste();
  // The paste goes to the field that was clicked last. The text may arrive only after further
  // events, so the value is polled and not read once.
  ASSERT_TRUE(zqgui::pumpUntil([&] { return valueOf(to) == "cut "; }, 2000)) << valueOf(to);
  // The selection moves back to the first field while the input focus stays in the second: DoCopy
  // follows the selection, DoPaste the focus. Copying "me" removes nothing, and pasting it behind
  // "cut " gives "cut me".
  XmTextFieldSetSelection(from, 0, 2, XtLastTimestampProcessed(app.display));
  zqgui::settle();
  shell->DoCopy();
  zqgui::settle();
  EXPECT_EQ(valueOf(from), "me here");
  shell->DoPaste();
  ASSERT_TRUE(zqgui::pumpUntil([&] { return valueOf(to) == "cut me"; }, 2000)) << valueOf(to);
}

// The simple dialog that MotifDoSimpleDialog shows, pressed by a timer
// once it is up.
struct Presser {
  int button = 0;  // 1-based
  int type = 0;
  int shells = 0;
  bool sawModal = false, sawSymbol = false;
  XtIntervalId timer = 0;
};

// MotifDoSimpleDialog returns only when the dialog has ended, so the press must come from a timer
// that runs inside its event loop.
void pressWhenShown(XtPointer data, XtIntervalId*) {
  auto* p = static_cast<Presser*>(data);
  MotifApplication& a = zqgui::app();
  // A shell count above the one noted earlier means that the dialog exists, and the newest shell
  // is the last in the table. The cast holds because the test opens nothing but a simple dialog in
  // the meantime.
  auto* dialog = a.shellCount > p->shells ? static_cast<MotifSimpleDialog*>(a.shells[a.shellCount - 1]) : nullptr;
  if (!dialog || !zqgui::viewable(dialog->shellWidget())) {
    // Xt timers fire once, so the callback sets a new one every 50 ms until the dialog is
    // viewable.
    p->timer = XtAppAddTimeOut(a.appContext, 50, pressWhenShown, p);
    return;
  }
  p->timer = 0;
  p->sawModal = zqgui::xtUChar(dialog->widget, XmNdialogStyle) == XmDIALOG_FULL_APPLICATION_MODAL;
  Pixmap symbol = zqgui::xtPixmap(dialog->icon->widget, XmNlabelPixmap);
  p->sawSymbol = symbol != XmUNSPECIFIED_PIXMAP && symbol != 0 && symbol != dialog->icon->pixmap;
  zqgui::click(dialog->getActionArea()->buttons[p->button - 1]->widget);
}

TEST_F(Dialogs, SimpleDialogOfEachTypeReturnsTheButtonPressed) {
  struct Case {
    int type;
    const char* b2;
    const char* b3;
    int press;
  } cases[] = {{kMotifWarning, "No", "Cancel", 3}, {kMotifError, nullptr, nullptr, 1}, {kMotifInformation, "Two", nullptr, 2},
               {kMotifQuestion, "No", nullptr, 1}, {kMotifQuestion, "No", nullptr, 2}, {0, "B", "C", 2}};
  int before = viewableTopLevels();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " press " << c.press);
    Presser p;
    p.button = c.press;
    // The count must be taken before the call that opens the dialog; otherwise the callback could
    // not tell the new shell from the ones already there.
    p.shells = app.shellCount;
    p.timer = XtAppAddTimeOut(app.appContext, 50, pressWhenShown, &p);
    int result = MotifDoSimpleDialog(&app, "simple", c.type, "Simple", "Line one\nline two", "Yes", c.b2, c.b3);
    // If the dialog ended without the timed click, the callback is still pending and would write
    // to p after it has gone out of scope.
    if (p.timer) XtRemoveTimeOut(p.timer);
    EXPECT_EQ(result, c.press);
    EXPECT_TRUE(p.sawModal);
    // Types 1 to 4 have a symbol, while type 0 shows none but works as a dialog all the same.
    EXPECT_EQ(p.sawSymbol, c.type >= 1 && c.type <= 4);
    EXPECT_EQ(app.shellCount, p.shells);
    zqgui::settle();
    EXPECT_EQ(viewableTopLevels(), before);
  }
  // A third label without a second one adds no button; no first one shows nothing.
  MotifSimpleDialog odd(&app, "odd", kMotifQuestion, "Odd", "?", "One", nullptr, "Three");
  EXPECT_EQ(odd.getActionArea()->getButtonCount(), 1);
  // Without a first label no dialog appears and the result is 0, which cannot be mistaken for a
  // button since those count from 1.
  EXPECT_EQ(MotifDoSimpleDialog(&app, "none", kMotifError, "None", "text", nullptr, "B", "C"), 0);
}

class Bubbles : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    shell = std::make_unique<MotifDialogShell>(&app, "Bubbles", &app, 'R');
    button = new MotifPushButton(shell->getForm(), "target", "Hover over me", nullptr, nullptr);
    other = new MotifPushButton(shell->getForm(), "other", "Elsewhere", nullptr, nullptr);
    *shell->getForm() += button;
    *shell->getForm() += other;
    shell->getForm()->Arrange(-1);
    bubble = shell->addToBubble(button, "Presses the button");
    ASSERT_NE(bubble, nullptr);
    shell->manageAt(100, 100, 300, 100);
    ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(shell->shellWidget()); }));
    zqgui::settle();
    // The pointer starts on the other button, so that moving it to the target makes a fresh enter
    // event, which is what starts the bubble timer.
    pointAt(other->widget);
  }
  void TearDown() override {
    // This has to come before the reset, because it needs the button's widget and window.
    pointAt(other->widget);
    shell.reset();
    zqgui::settle();
  }
  void pointAt(Widget w) {
    Position rx = 0, ry = 0;
    XtTranslateCoords(w, 5, 5, &rx, &ry);
    zqgui::movePointer(app.display, rx, ry);
    zqgui::settle();
  }
  // The box's shell is created only when it is first shown, so the null check must come first.
  bool boxShown() const { return bubble->bubbleShell && zqgui::viewable(bubble->bubbleShell); }

  std::unique_ptr<MotifDialogShell> shell;
  MotifPushButton* button = nullptr;
  MotifPushButton* other = nullptr;
  MotifBubbleElement* bubble = nullptr;
};

TEST_F(Bubbles, AppearsAfterTheDelayBelowTheMiddleAndGoesOnLeaving) {
  auto start = std::chrono::steady_clock::now();
  pointAt(button->widget);
  EXPECT_EQ(bubble->timerPending, 1);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return boxShown(); }, 3000));
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // The 50 ms of slack allow for timer granularity; the bound only rules out a box that appears at
  // once.
  EXPECT_GE(waited.count(), static_cast<long>(kMotifBubbleDelayMs) - 50);
  zqgui::settle();
  Position bx = 0, by = 0;
  XtTranslateCoords(button->widget, 0, 0, &bx, &by);
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  // XGetGeometry reports the position relative to the parent window, so it can be compared with
  // root coordinates only because the box sits directly under the root.
  ASSERT_TRUE(XGetGeometry(app.display, XtWindow(bubble->bubbleShell), &root, &x, &y, &w, &h, &border, &depth));
  EXPECT_EQ(x, bx + zqgui::xtDimension(button->widget, XtNwidth) / 2);
  EXPECT_EQ(y, by + zqgui::xtDimension(button->widget, XtNheight));
  Widget label = XtNameToWidget(bubble->bubbleShell, "*label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(zqgui::xtPixel(label, XtNbackground), app.getPixelForIndex(9));
  EXPECT_EQ(zqgui::xtPixel(label, XtNforeground), app.getPixelForIndex(2));

  // The box takes no input from the control under it.
  button->setCallback(record, this);
  zqgui::click(button->widget);
  ASSERT_TRUE(zqgui::pumpUntil([] { return !calls().empty(); }, 2000));
  EXPECT_EQ(calls().back().first, button->widget);

  pointAt(other->widget);
  // Leaving hides the box but does not forget it: activeBubble still names the element, and only
  // disabling clears it.
  EXPECT_FALSE(boxShown());
  EXPECT_EQ(shell->activeBubble, bubble);
  // Shown again, only moved.
  Widget first = bubble->bubbleShell;
  pointAt(button->widget);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return boxShown(); }, 3000));
  // The same widget must come back, which shows that the box is reused and not built anew.
  EXPECT_EQ(bubble->bubbleShell, first);
  shell->disableBubbleHelp();
  zqgui::settle();
  EXPECT_FALSE(boxShown());
  EXPECT_EQ(shell->activeBubble, nullptr);
}

TEST_F(Bubbles, PassingOverShowsNothingAndDisabledStartsNoTimer) {
  pointAt(button->widget);
  // This stay must be shorter than the bubble delay, so that the pointer leaves while the timer is
  // still running.
  zqgui::pumpFor(200);
  pointAt(other->widget);
  EXPECT_EQ(bubble->timerPending, 0);
  // Waiting past the full delay shows that the timer was really cancelled and not just marked as
  // no longer pending.
  zqgui::pumpFor(static_cast<int>(kMotifBubbleDelayMs) + 300);
  EXPECT_FALSE(boxShown());

  shell->disableBubbleHelp();
  pointAt(button->widget);
  EXPECT_EQ(bubble->timerPending, 0);
  zqgui::pumpFor(static_cast<int>(kMotifBubbleDelayMs) + 300);
  EXPECT_FALSE(boxShown());
  // The timer starts when the pointer enters, so after enabling, the pointer has to leave the
  // target and come back.
  pointAt(other->widget);
  shell->enableBubbleHelp();
  pointAt(button->widget);
  EXPECT_EQ(bubble->timerPending, 1);
}

TEST_F(Bubbles, RemovedWhileItsTimerRunsShowsNothing) {
  int before = viewableTopLevels();
  pointAt(button->widget);
  ASSERT_EQ(bubble->timerPending, 1);
  // Removal must also stop the running timer, or it would later fire for an element that is no
  // longer registered. The fixture's pointer is cleared because it must not be used from here on.
  shell->removeFromBubble(button);
  bubble = nullptr;
  for (int i = 0; i < shell->bubbleCapacity; i++) EXPECT_EQ(shell->bubbles[i], nullptr);
  zqgui::pumpFor(static_cast<int>(kMotifBubbleDelayMs) + 300);
  EXPECT_EQ(viewableTopLevels(), before);
  // Registering beyond the table doubles it.
  for (int i = 0; i < 43; i++) ASSERT_NE(shell->addToBubble(other, "again"), nullptr);
  // The table starts with 42 places and is empty after the removal, so the 43rd entry is the one
  // that makes it grow to 84.
  EXPECT_EQ(shell->bubbleCapacity, 84);
}

}  // namespace
