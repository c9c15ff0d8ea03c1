// The archive options dialog and the archive description selector, run
// modally as the archive window runs them; the user's clicks come through
// XTest.
#include "windowfixture.h"

#include <Xm/List.h>
#include <Xm/PushB.h>

#include <functional>
#include <string>
#include <vector>

#include "archivedescriptionselector.h"
#include "archiveoptionsdialog.h"
#include "linkedlist.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motiflist.h"
#include "motifoptionmenu.h"
#include "testshell.h"

namespace {

// A list of texts that lives as long as the test.
struct TextList {
  // The list gets pointers into the strings of keep, not of the caller's vector. keep is declared
  // before list, so it is filled first, and it must not change while the list is in use.
  explicit TextList(const std::vector<std::string>& texts) : keep(texts), list(new_LinkedList(nullptr)) {
    for (auto& t : keep) llInsertAtBottom(list, t.data());
  }
  ~TextList() { delete_LinkedList(list); }
  std::vector<std::string> keep;
  LinkedList_t* list;
};

// Runs play on the newest window of type T once it is shown, from a timer
// inside the modal loop that the code under test runs.
template <class T>
struct WhenShown {
  std::function<void(T*)> play;
  // Shell count taken before the code under test makes its window; each tick hands it to
  // newestShell.
  int shells = 0;
  bool ran = false;
  void start() {
    shells = zqgui::app().shellCount;
    XtAppAddTimeOut(zqgui::app().appContext, 50, tick, this);
  }
  // An Xt timeout fires once, so tick arms itself again every 50 ms until the newest shell is a T,
  // then stops, and play runs once. The timer holds a pointer to this object, which must live
  // until then.
  static void tick(XtPointer data, XtIntervalId*) {
    auto* self = static_cast<WhenShown*>(data);
    auto* w = dynamic_cast<T*>(wintest::newestShell(self->shells));
    if (!w) {
      XtAppAddTimeOut(zqgui::app().appContext, 50, tick, self);
      return;
    }
    self->ran = true;
    self->play(w);
  }
};

// The leading asterisk is a loose binding: the button is found at any depth below the action area.
// The result is NULL if no widget has the name.
Widget button(MotifDialogShell* d, const char* name) {
  return XtNameToWidget(d->getActionArea()->widget, (std::string("*") + name).c_str());
}

// XtIsSensitive also asks the ancestors, so a box inside an insensitive parent counts as
// insensitive. A null component does too.
bool sensitive(MotifComponent* c) { return c && XtIsSensitive(c->widget); }

// The pause lets the dialog's callbacks run, so that the next line reads the sensitivity after the
// click and not before it.
void clickAndSettle(MotifComponent* c) {
  zqgui::click(c->widget);
  zqgui::pumpFor(100);
}

class ArchiveDialogs : public wintest::WindowTest {};

TEST_F(ArchiveDialogs, OptionsComeBackOnOkOnly) {
  TextList menu({"DEFAULT (30 days)", "LONG (365 days)", "SHORT (7 days)"});
  const DciArchiveOptionsDialogData start{0, menu.list, 0, 1, 0, 0, 0};
  // Filled inside the modal loop and checked only after the dialog has returned.
  struct Seen {
    bool alwaysSensitive, menuSensitiveBefore, menuSensitiveAfter, menuSensitiveAtEnd;
  };
  struct Case {
    const char* what;
    const char* press;
    int rc;
    DciArchiveOptionsDialogData want;
  } cases[] = {
      // Override on, the third row, delete on, then override off again:
      // the row chosen comes back all the same.
      {"OK", "res1032", 0, {0, menu.list, 2, 1, 0, 1, 0}},
      {"Cancel", "res1033", RC_ABORT_BY_USER, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seen seen{};
    WhenShown<DArchiveOptionsDialog> run;
    run.play = [&](DArchiveOptionsDialog* d) {
      seen.alwaysSensitive = sensitive(d->compressAlwaysBox);
      seen.menuSensitiveBefore = sensitive(d->classMenu);
      clickAndSettle(d->overrideBox);
      seen.menuSensitiveAfter = sensitive(d->classMenu);
      // Options count from 1 here but classIndex counts from 0, so this pick comes back as 2 on
      // OK.
      d->classMenu->setActualOption(3);  // the user's pick of the third row
      clickAndSettle(d->deleteFilesBox);
      clickAndSettle(d->overrideBox);
      seen.menuSensitiveAtEnd = sensitive(d->classMenu);
      zqgui::click(button(d, c.press));
    };
    run.start();
    // A fresh copy for each case: what OK writes back must not become the starting point of
    // Cancel.
    DciArchiveOptionsDialogData data = start;
    EXPECT_EQ(DArchiveOptionsDialog::ciDoArchiveOptions(&data, &app), c.rc);
    // Without this stop, the checks below would judge the zeros that seen started with.
    ASSERT_TRUE(run.ran);
    EXPECT_TRUE(seen.alwaysSensitive);
    EXPECT_FALSE(seen.menuSensitiveBefore);
    EXPECT_TRUE(seen.menuSensitiveAfter);
    EXPECT_FALSE(seen.menuSensitiveAtEnd);
    EXPECT_EQ(data.classIndex, c.want.classIndex);
    EXPECT_EQ(data.compression, c.want.compression);
    EXPECT_EQ(data.compressAlways, c.want.compressAlways);
    EXPECT_EQ(data.deleteFiles, c.want.deleteFiles);
    EXPECT_EQ(data.overrideClass, c.want.overrideClass);
    EXPECT_EQ(data.lockMask, 0);
    EXPECT_EQ(data.classMenu, menu.list);
  }
}

// Mask bit 1 locks compression and bit 2 compress always. The second box is sensitive only while
// compression is on and its own bit is clear. With mask 0 and compression 1, the click turns
// compression off: the second box goes insensitive and compression comes back 0. With mask 1 the
// click changes nothing, and 1 comes back.
TEST_F(ArchiveDialogs, ForcedOptionsStayLockedAndCompressAlwaysFollowsCompression) {
  TextList menu({"DEFAULT (30 days)"});
  struct Case {
    const char* what;
    int lockMask, compression;
    bool compressionSensitive, alwaysSensitive;   // as shown
    bool alwaysSensitiveAfterClick;               // after a click on compression
    int compressionBack;
  } cases[] = {
      {"nothing locked, compression off", 0, 0, true, false, true, 1},
      {"nothing locked, compression on", 0, 1, true, true, false, 0},
      {"compression locked on", 1, 1, false, true, true, 1},
      {"both locked", 3, 1, false, false, false, 1},
      {"compress always locked", 2, 0, true, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool compressionSensitive = false, alwaysSensitive = false, after = false;
    WhenShown<DArchiveOptionsDialog> run;
    run.play = [&](DArchiveOptionsDialog* d) {
      compressionSensitive = sensitive(d->compressionBox);
      alwaysSensitive = sensitive(d->compressAlwaysBox);
      clickAndSettle(d->compressionBox);
      after = sensitive(d->compressAlwaysBox);
      zqgui::click(button(d, "res1032"));
    };
    run.start();
    // Compress always is on: unchecking compression keeps its value.
    DciArchiveOptionsDialogData data{c.lockMask, menu.list, 0, c.compression, 1, 0, 0};
    EXPECT_EQ(DArchiveOptionsDialog::ciDoArchiveOptions(&data, &app), 0);
    EXPECT_EQ(compressionSensitive, c.compressionSensitive);
    EXPECT_EQ(alwaysSensitive, c.alwaysSensitive);
    EXPECT_EQ(after, c.alwaysSensitiveAfterClick);
    EXPECT_EQ(data.compression, c.compressionBack);
    // Holds in every case, also where the box was insensitive when OK was pressed.
    EXPECT_EQ(data.compressAlways, 1);
    EXPECT_EQ(data.lockMask, c.lockMask);
  }
}

TEST_F(ArchiveDialogs, TheSelectorAnswersThePositionOfTheEntryChosen) {
  TextList descriptions({"Archive Date: 03/14/24", "year end", "monthly"});
  TextList none({});
  struct Case {
    const char* what;
    LinkedList_t* list;
    int select;  // 1-based, 0 none
    bool cancel;
    // The answer counts from 0 while select counts from 1: entry 2 answers 1. Cancel answers -1
    // even with entry 3 highlighted.
    int rc;
  } cases[] = {
      {"the second entry", descriptions.list, 2, false, 1},
      {"cancel with an entry highlighted", descriptions.list, 3, true, -1},
      {"an empty list, cancelled", none.list, 0, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> shown;
    WhenShown<DArchiveDescriptionSelector> run;
    run.play = [&](DArchiveDescriptionSelector* d) {
      shown = wintest::listItems(d->list->getListWidget());
      // True makes Motif call the list's selection callback, which has to end the dialog by
      // itself, since no button is pressed in that case. False only highlights the entry and
      // leaves the ending to Cancel.
      if (c.select) XmListSelectPos(d->list->getListWidget(), c.select, c.cancel ? False : True);
      if (c.cancel) zqgui::click(button(d, "res1033"));
    };
    run.start();
    // Made after run.start(), so that its shell is not part of the count taken there.
    DArchiveDescriptionSelector selector(&app, &app);
    EXPECT_EQ(selector.ciDoSelection(c.list), c.rc);
    EXPECT_EQ(shown, c.list == descriptions.list ? descriptions.keep : std::vector<std::string>{});
    // The selector object still exists here; its window must be off the screen once the selection
    // has returned.
    EXPECT_FALSE(zqgui::viewable(selector.shellWidget()));
  }
}

}  // namespace
