// The modal pattern on the dialog base and the window base, the busy
// cursor's switch and the tool bar's buttons.

#include "windowfixture.h"

#include <Xm/PushB.h>

#include "xtvalues.h"

#include "basewindow.h"
#include "cursor.h"
#include "dialog.h"
#include "motifbutton.h"
#include "motificonbutton.h"
#include "motiflineform.h"
#include "motiftext.h"
#include "toolbar.h"

namespace {

struct SampleOptions {
  char name[40];
  int level;
};

// A dialog run as the program runs its dialogs: the record comes in as a
// copy and goes back only on OK; an empty name is refused and the dialog
// stays open with what was typed.
class SampleDialog : public DDialog {
 public:
  // The codes start at 1 because 0 is what result holds before a button is pressed.
  enum { kOk = 1, kCancel = 2 };
  explicit SampleDialog(MotifApplication* a) : DDialog(a, a, "res9100") {
    field = new MotifTextLine(getForm(), "name", nullptr, nullptr);
    *getForm() += field;
    getForm()->Arrange(0);
    getActionArea()->AddButton("ok", "OK", pressed<kOk>, this, 0);
    getActionArea()->AddButton("cancel", "Cancel", pressed<kCancel>, this, 1);
    getActionArea()->Arrange();
  }
  template <int code>
  static void pressed(Widget, void* self, void*) {
    // ciRunModal was given the address of result, so storing the code here is how a button press
    // reaches the modal loop.
    static_cast<SampleDialog*>(self)->result = code;
  }

  static int ciDoSample(SampleOptions* options, int* refusals) {
    MotifApplication* a = ciSoupApplication();
    auto* d = new SampleDialog(a);
    current = d;
    // Edits stay in this local copy, so every way out but OK leaves the caller's record as it was.
    SampleOptions copy = *options;
    d->field->setText(copy.name);
    d->setApplicationModal();
    d->manage();
    // The lambda judges each code: true lets the dialog end, false keeps it open for another
    // press. Only OK is checked, so Cancel works with an empty name too.
    int code = ciRunModal(a, d, &d->result, [&](int c) {
      if (c != kOk) return true;
      char typed[40];
      d->field->getText(typed, sizeof typed);
      if (typed[0]) return true;
      ++*refusals;
      return false;
    });
    // The field is read again here, while the dialog still exists; the text the check read was
    // local to the lambda.
    if (code == kOk) {
      d->field->getText(copy.name, sizeof copy.name);
      // The raised level shows that the record made the round trip: 1 comes back as 2 after OK and
      // stays 1 after Cancel.
      copy.level++;
      *options = copy;
    }
    // Cleared before the delete, so that a timer firing later finds null and not a destroyed
    // dialog.
    current = nullptr;
    delete d;
    return code == kOk ? RC_OK : RC_ABORT_BY_USER;
  }

  static inline SampleDialog* current = nullptr;  // the one running, for the test's timer
  MotifTextLine* field = nullptr;
  int result = 0;
};

// Types into the running sample dialog and presses its buttons in turn.
struct Script {
  std::vector<std::pair<std::string, const char*>> steps;  // text to set, button to press
  size_t next = 0;
  bool sawModal = false;
};

// Plays one step per call and arms itself again while steps remain. The Script is passed by
// address, so it must outlive the pending timer.
void playWhenShown(XtPointer data, XtIntervalId*) {
  auto* s = static_cast<Script*>(data);
  MotifApplication& a = zqgui::app();
  SampleDialog* d = SampleDialog::current;
  if (s->next >= s->steps.size()) return;
  // The first timer is armed before the dialog is made, so an early tick only waits another 50 ms
  // and uses up no step.
  if (!d || !zqgui::viewable(d->shellWidget())) {
    XtAppAddTimeOut(a.appContext, 50, playWhenShown, s);
    return;
  }
  s->sawModal = zqgui::xtUChar(d->widget, XmNdialogStyle) == XmDIALOG_FULL_APPLICATION_MODAL;
  auto& [text, button] = s->steps[s->next++];
  d->field->setText(text.c_str());
  // A bare name matches a direct child only; the "*" form then searches at any depth.
  Widget b = XtNameToWidget(d->getActionArea()->widget, button);
  if (!b) b = XtNameToWidget(d->getActionArea()->widget, (std::string("*") + button).c_str());
  zqgui::click(b);
  // The pause lets the modal loop handle this click, and perhaps refuse it, before the next text
  // is typed.
  if (s->next < s->steps.size()) XtAppAddTimeOut(a.appContext, 100, playWhenShown, s);
}

class Modal : public wintest::WindowTest {};

TEST_F(Modal, OkGivesZeroAndTheRecordCancelGivesStoppedAndLeavesIt) {
  struct Case {
    std::vector<std::pair<std::string, const char*>> steps;
    int rc;
    const char* name;
    int level;
    int refusals;
  } cases[] = {
      {{{"edited", "ok"}}, RC_OK, "edited", 2, 0},
      {{{"edited", "cancel"}}, RC_ABORT_BY_USER, "start", 1, 0},
      {{{"", "ok"}, {"typed", "ok"}}, RC_OK, "typed", 2, 1},          // refused, then taken
      {{{"", "ok"}, {"again", "cancel"}}, RC_ABORT_BY_USER, "start", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SampleOptions options{"start", 1};
    Script script{c.steps};
    // Armed first, because ciDoSample does not return until its dialog has ended.
    XtAppAddTimeOut(app.appContext, 50, playWhenShown, &script);
    int refusals = 0;
    EXPECT_EQ(SampleDialog::ciDoSample(&options, &refusals), c.rc);
    // Shows that the whole script was played: had the refused OK closed the dialog, next would be
    // 1 and not 2.
    EXPECT_EQ(script.next, c.steps.size());
    EXPECT_TRUE(script.sawModal);
    EXPECT_STREQ(options.name, c.name);
    EXPECT_EQ(options.level, c.level);
    EXPECT_EQ(refusals, c.refusals);
    zqgui::settle();
  }
}

TEST_F(Modal, AWindowBaseDialogKeepsItsGeometryWhenTheLoopEnds) {
  DBaseWindow w(&app, &app, "res9200");
  int result = 0;
  w.getActionArea()->AddButton("done", "Done", [](Widget, void* r, void*) { *static_cast<int*>(r) = 7; }, &result, 1);
  w.getActionArea()->Arrange();
  w.setApplicationModal();
  w.manageAtPosition("Kept");
  XtAppAddTimeOut(
      app.appContext, 100,
      [](XtPointer, XtIntervalId*) {
        // The lambda captures nothing, as Xt takes a plain function pointer, so the button is
        // looked up by name from the top level.
        Widget b = XtNameToWidget(zqgui::app().topLevel, "*res9200*done");
        if (b) XtCallCallbacks(b, XmNactivateCallback, nullptr);
      },
      nullptr);
  EXPECT_EQ(ciRunModal(&app, &w, &result), 7);
  // The keys carry the name given to manageAtPosition. The window is still alive here, so the
  // values were stored without help from its destructor.
  EXPECT_TRUE(store.count("Kept.PositionX"));
  EXPECT_TRUE(store.count("Kept.Width"));
}

class BusyCursor : public wintest::WindowTest {
 protected:
  // A test may end with the count above 0, as the one below does with 1, so what is left is
  // unwound before the base class tears down.
  void TearDown() override {
    while (app.waitingCursorCount) app.EndWaitingCursor(&app);
    wintest::WindowTest::TearDown();
  }
};

TEST_F(BusyCursor, OnOffDoesNotNestAndLeavesOthersCountsAlone) {
  DCursor cursor;
  EXPECT_EQ(cursor.ciGetCursorState(), 0);
  cursor.ciSetCursorState(0);  // not spun: nothing
  EXPECT_EQ(app.waitingCursorCount, 0);

  cursor.ciSpinCursor(1);
  // A second switch-on adds nothing, so the single switch-off below brings the count from 1 back
  // to 0.
  cursor.ciSpinCursor(1);
  EXPECT_EQ(app.waitingCursorCount, 1);
  cursor.ciSpinCursorIfSpun();
  EXPECT_EQ(app.waitingCursorCount, 1);
  cursor.ciSpinCursor(0);
  EXPECT_EQ(cursor.ciGetCursorState(), 0);
  EXPECT_EQ(app.waitingCursorCount, 0);

  // Only 1 switches on; the toolkit's own count under it stays.
  cursor.ciSpinCursor(2);
  EXPECT_EQ(app.waitingCursorCount, 0);
  app.StartWaitingCursor(&app);
  cursor.ciSetCursorState(1);
  // One count comes from the application's own call and one from the cursor. Switching off twice
  // takes back only the cursor's, which leaves 1.
  EXPECT_EQ(app.waitingCursorCount, 2);
  cursor.ciSetCursorState(1);
  EXPECT_EQ(app.waitingCursorCount, 2);
  cursor.ciSetCursorState(0);
  cursor.ciSpinCursor(0);
  EXPECT_EQ(app.waitingCursorCount, 1);
}

TEST_F(Modal, ToolBarButtonsPassTheirOwnOrTheBarsData) {
  DBaseWindow w(&app, &app, "bar");
  int barData = 0, ownData = 0;
  DToolBar bar(w.getForm(), &barData);
  // Static so that the lambda can reach it without a capture and still convert to a MotifCallback;
  // cleared because it would keep its entries if the test ran again in the same process.
  static std::vector<void*> got;
  got.clear();
  MotifCallback note = [](Widget, void* data, void*) { got.push_back(data); };
  // Null data makes the button pass the bar's pointer; the next button brings its own.
  MotifIconButton* plain = bar.AddButton("arch24", "res100", note, nullptr);
  MotifIconButton* own = bar.AddButton("adel24", "res101", note, &ownData);
  ASSERT_TRUE(plain && own);
  bar.Arrange();
  w.getForm()->Arrange(0);
  EXPECT_STREQ(XtName(plain->widget), "res100");
  EXPECT_EQ(zqgui::xtDimension(bar.row->widget, XmNshadowThickness), 1);
  EXPECT_EQ(zqgui::xtDimension(bar.row->widget, XmNmarginWidth), 7);
  // The callbacks are called directly, so the window need not be shown; their order here sets the
  // order expected in got.
  XtCallCallbacks(plain->widget, XmNactivateCallback, nullptr);
  XtCallCallbacks(own->widget, XmNactivateCallback, nullptr);
  EXPECT_EQ(got, (std::vector<void*>{&barData, &ownData}));
}

}  // namespace
