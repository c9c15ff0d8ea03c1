// The backup progress windows under the test X server, fed crafted status
// records through the activity controller: what each mask bit shows, Stop
// and Close, the operation's texts, and the switch between the detailed
// and the compact window pressed inside the old window's own update.
#include "windowfixture.h"

#include <X11/Xlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "activitycontroller.h"
#include "activityhigh.h"
#include "activitylow.h"
#include "backupstats.h"
#include "basecontroller.h"
#include "cursor.h"
#include "informcodes.h"
#include "motifbutton.h"
#include "motifdrawingarea.h"
#include "motiffixedlabel.h"
#include "motiflabel.h"
#include "motifscrollbar.h"
#include "testshell.h"
#include "xtvalues.h"

namespace {

// The operation's controller: every inform it gets; on 3505 it sends the
// record again whole, as the statistics do.
struct Owner : DcgBaseController {
  // Both pointers stay null until SetUp fills them in, so an inform that arrives before then is
  // only recorded.
  DcgActivityController* activity = nullptr;
  DcgBackupStatus* record = nullptr;
  std::vector<unsigned short> codes;
  std::string skipName;
  int skipReply = 0;
  int cgListenToInforms(unsigned short code, void* data) override {
    codes.push_back(code);
    // When a switch happens inside an update, this call re-enters cgUpdateStatus from within that
    // same update. The code is recorded first, so count() already includes it, and the nested
    // result is dropped.
    if (code == INF_PROGRESS_CHANGED && activity && record) activity->cgUpdateStatus(*record, BST_ALL);
    if (code == INF_SKIP) {
      skipName = static_cast<const char*>(data);
      // The window takes this reply as the answer to its skip request. Every other inform gets 0.
      return skipReply;
    }
    return 0;
  }
  int count(unsigned short code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }
};

std::string shown(MotifComponent* c) { return c ? zqgui::shownText(c->widget) : "(none)"; }
// XtIsSensitive also looks at the ancestors, so a button inside an insensitive parent counts as
// insensitive. So does a null component.
bool sensitive(MotifComponent* c) { return c && XtIsSensitive(c->widget); }

class ProgressWindow : public wintest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The tests read the busy state from this cursor, so it is in the global slot before the
    // window is created. It dies with the fixture, which is why TearDown empties the slot.
    gSoup[SOUP_CURSOR] = &cursor;
    savedInterval = DActivityWindow::updateIntervalMs;
    // The interval is a static shared by the activity windows. At 0 the tests can read a label
    // right after the update that changed it, and TearDown puts the saved value back for later
    // tests.
    DActivityWindow::updateIntervalMs = 0;
    record = std::make_unique<DcgBackupStatus>();
    record->operation = cliSelective;
    owner.activity = &activity;
    owner.record = record.get();
    // Counted before the window exists, so shells + 1 later means one progress window and shells +
    // 2 means the old and the new one side by side.
    shells = app.shellCount;
    activity.cgCreateActivityWindow(ACTIVITY_BACKUP, &app, &app);
    activity.cgAdjustNLS(cliSelective);
    // This must hold before the wait below, whose lambda dereferences high().
    ASSERT_NE(high(), nullptr);
    ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(high()->shellWidget()); }));
  }
  void TearDown() override {
    // The window goes first, while the cursor and the application it was created with are still in
    // place.
    activity.cgDestroyActivityWindow();
    DActivityWindow::updateIntervalMs = savedInterval;
    gSoup[SOUP_CURSOR] = nullptr;
    WindowTest::TearDown();
  }
  // The cast gives null when the current window is of the other kind, so high() and low() also
  // tell which level is shown. Ask again after a switch, because the controller then holds a
  // different window.
  DActivityHigh* high() { return dynamic_cast<DActivityHigh*>(activity.cgGetWindow()); }
  DActivityLow* low() { return dynamic_cast<DActivityLow*>(activity.cgGetWindow()); }
  int update(unsigned mask) { return activity.cgUpdateStatus(*record, mask); }
  // Pressed through the X server: the press is dispatched by the next
  // update, inside the window's own code.
  void pressDuringNextUpdate(Widget button) {
    ASSERT_NE(button, nullptr);
    zqgui::click(button);
    // XSync waits until the server has handled the requests sent on this connection. False keeps
    // the events already queued, whereas True would discard them and the press with them.
    XSync(app.display, False);
  }
  void pressDuringNextUpdate(MotifComponent* button) { pressDuringNextUpdate(button ? button->widget : nullptr); }

  DCursor cursor;
  Owner owner;
  // Declared after owner, whose address it takes, and therefore destroyed before it.
  DcgActivityController activity{&owner};
  std::unique_ptr<DcgBackupStatus> record;
  int savedInterval = 0;
  int shells = 0;
};

TEST_F(ProgressWindow, TheDetailedWindowShowsWhatTheMaskMarks) {
  DActivityHigh* w = high();
  DcgBackupStatus& r = *record;
  r.objectsInspected = 1234567;
  r.objectsSent = 12;
  r.objectsDeleted = 3;
  r.objectsExpired = 4;
  r.objectsUpdated = 5;
  r.objectsRebound = 6;
  // More than the label's three digits can hold: 1500 is expected as "999 %" below.
  r.compressionPercent = 1500;
  r.currentObjectPercent = 40;
  std::snprintf(r.currentName, sizeof r.currentName, "//twice");
  std::snprintf(r.statusText, sizeof r.statusText, "Sending");
  std::snprintf(r.lastErrorText, sizeof r.lastErrorText, "Access denied");

  // Nothing marked: nothing shown, and the run goes on.
  EXPECT_EQ(update(0), RC_CONTINUE);
  EXPECT_EQ(shown(w->inspectedCount), "0");
  EXPECT_EQ(shown(w->statusText), "---------------");

  EXPECT_EQ(update(BST_INSPECTED | BST_EXPIRED | BST_SENT | BST_DELETED | BST_UPDATED | BST_REBOUND | BST_NAME |
                   BST_COMPRESSION | BST_BAR | BST_LAST_ERROR | BST_STATUS | BST_FAILED | BST_DIRECTORY),
            RC_CONTINUE);
  EXPECT_EQ(shown(w->inspectedCount), "1,234,567");
  // Sent and deleted counts share one label. With both bits set, the 12 sent is overwritten by the
  // 3 deleted.
  EXPECT_EQ(shown(w->backedUpCount), "3") << "the deleted count is written last";
  EXPECT_EQ(shown(w->expiredCount), "4");
  EXPECT_EQ(shown(w->updatedCount), "5");
  EXPECT_EQ(shown(w->reboundCount), "6");
  EXPECT_EQ(shown(w->fileNameText), "twice");
  // rfind with position 0 can match only at the start, so this is a prefix test that ignores
  // whatever follows the percent sign.
  EXPECT_EQ(std::string(w->compressionRatio->shownText).rfind("999 %", 0), 0u);
  EXPECT_EQ(w->progressScale->getPosition(), 40);
  EXPECT_EQ(shown(w->lastErrorText), "Access denied");
  EXPECT_EQ(shown(w->statusText), "Sending");
  EXPECT_EQ(shown(w->pathText), "/") << "an empty directory path";
  EXPECT_FALSE(sensitive(w->viewFailedButton)) << "no failure yet";
  EXPECT_TRUE(sensitive(w->skipButton));

  r.objectsFailed = 1;
  std::string longPath;
  // Ten names of 11 characters and ten of 12 make 230 characters, far more than the 80 the path
  // label may show.
  for (int i = 0; i < 20; ++i) longPath += "/directory" + std::to_string(i);
  std::snprintf(r.currentFilespace, sizeof r.currentFilespace, "/home");
  std::snprintf(r.currentPath, sizeof r.currentPath, "%s", longPath.c_str());
  r.bytesTransferred = U64toI64(3u << 20);
  r.currentObjectSize = U64toI64(2048);
  r.compressionPercent = -7;
  // The reset bit alone puts the scale at 0, although currentObjectPercent in the record is still
  // 40.
  update(BST_FAILED | BST_DIRECTORY | BST_BYTES | BST_OBJECT_SIZE | BST_COMPRESSION | BST_BAR_RESET);
  EXPECT_TRUE(sensitive(w->viewFailedButton));
  EXPECT_EQ(shown(w->failedCount), "1");
  std::string path = shown(w->pathText);
  EXPECT_LE(path.size(), 80u);
  EXPECT_EQ(path.rfind("/home", 0), 0u) << path;
  EXPECT_NE(path.find("..."), std::string::npos) << path;
  // The shortening takes out the middle: the file space stays in front, the last directory stays
  // whole at the end. "/directory19" is 12 characters long, hence the 12.
  EXPECT_EQ(path.substr(path.size() - 12), "/directory19") << path;
  EXPECT_EQ(shown(w->bytesTransferred), "3.00 MB");
  EXPECT_EQ(shown(w->sizeText), "2.00 KB");
  EXPECT_EQ(std::string(w->compressionRatio->shownText).rfind(" -7 %", 0), 0u);
  EXPECT_EQ(w->progressScale->getPosition(), 0);

  // The lights follow the session.
  activity.cgSessionFeedBack(SESS_FB_SENDING, &activity);
  EXPECT_EQ(w->lights->state, 2);
  activity.cgSessionFeedBack(SESS_FB_RECEIVING, &activity);
  EXPECT_EQ(w->lights->state, 1);
  activity.cgSessionFeedBack(SESS_FB_DONE, &activity);
  EXPECT_EQ(w->lights->state, 0);
}

TEST_F(ProgressWindow, StopAnswersOnceThenTheEndTurnsItIntoClose) {
  DActivityHigh* w = high();
  pressDuringNextUpdate(w->stopButton);
  // The mask is 0 and the record is unchanged, so the abort can only come from the press
  // dispatched during this call.
  EXPECT_EQ(update(0), RC_ABORT_BY_USER);
  EXPECT_EQ(shown(w->stopButton), dUnxTextGet(15023));
  EXPECT_FALSE(sensitive(w->stopButton));
  EXPECT_FALSE(sensitive(w->skipButton));
  EXPECT_TRUE(cursor.ciGetCursorState());
  EXPECT_EQ(update(0), RC_CONTINUE) << "the stop is answered once";
  EXPECT_FALSE(sensitive(w->stopButton));

  activity.cgActionComplete();
  EXPECT_EQ(shown(w->stopButton), dUnxTextGet(15021));
  EXPECT_TRUE(sensitive(w->stopButton));
  EXPECT_FALSE(cursor.ciGetCursorState());
  EXPECT_EQ(w->progressScale->getPosition(), 100);
  // The earlier Stop press was answered through the update's return code and sent no inform. Only
  // the button in its Close role sends INF_STOPPED.
  EXPECT_EQ(owner.count(INF_STOPPED), 0);
  // This runs the callback directly, without the server or the event loop, so its effect can be
  // checked on the next line.
  XtCallCallbacks(w->stopButton->widget, XmNactivateCallback, nullptr);
  EXPECT_EQ(owner.count(INF_STOPPED), 1) << "Close asks the controller to close the window";
  EXPECT_EQ(activity.cgGetWindow(), w) << "the controller's to delete, not the window's";
}

TEST_F(ProgressWindow, TheOperationNamesTheTextsAndArchiveDeleteIsNeverSkipped) {
  struct Case {
    cliFuncState_t kind;
    int title, caption;
  } cases[] = {{cliArchive, 15195, 15194}, {cliArchiveDelete, 15197, 15196}, {cliSelective, 15170, 15167}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The existing window is reworded in place, so one window serves all three cases.
    activity.cgAdjustNLS(c.kind);
    DActivityHigh* w = high();
    char* title = nullptr;
    XtVaGetValues(w->shellWidget(), XtNtitle, &title, nullptr);
    EXPECT_STREQ(title, dUnxTextGet(c.title));
    EXPECT_EQ(shown(w->backedUpCaption), dUnxTextGet(c.caption));
    // The kind goes into the record as well as to cgAdjustNLS, and the skip button is read only
    // after an update has seen that record.
    record->operation = c.kind;
    update(BST_STATUS);
    EXPECT_EQ(sensitive(w->skipButton), c.kind != cliArchiveDelete);
  }
}

// The less and more buttons act inside the window's own update: the old
// window is hidden there and deleted at the next update, the new one
// shows the whole record at once and takes over a pending skip.
TEST_F(ProgressWindow, SwitchingInsideTheOldWindowsUpdate) {
  DcgBackupStatus& r = *record;
  r.objectsFailed = 2;
  std::snprintf(r.currentFilespace, sizeof r.currentFilespace, "/home");
  std::snprintf(r.statusText, sizeof r.statusText, "Sending");
  std::snprintf(r.currentName, sizeof r.currentName, "/big.iso");
  update(BST_ALL);
  DActivityHigh* detailed = high();
  ASSERT_TRUE(sensitive(detailed->skipButton));
  // With this reply the window treats the skip as accepted and keeps it pending until another
  // object is named.
  owner.skipReply = RC_OBJ_SKIPPED;
  XtCallCallbacks(detailed->skipButton->widget, XmNactivateCallback, nullptr);
  EXPECT_EQ(owner.skipName, "big.iso");
  EXPECT_EQ(shown(detailed->skipButton), dUnxTextGet(15025));
  EXPECT_EQ(detailed->ciGetState().skipPending, 1);

  pressDuringNextUpdate(zqgui::named(detailed->widget, "*res20225"));
  // The press is queued but not yet handled, so clearing here leaves exactly the informs that the
  // switch itself causes.
  owner.codes.clear();
  EXPECT_EQ(update(0), RC_CONTINUE);
  DActivityLow* compact = low();
  ASSERT_NE(compact, nullptr) << "switched inside the update";
  EXPECT_EQ(activity.cgGetDetailLevel(), 1);
  EXPECT_EQ(owner.count(INF_PROGRESS_CHANGED), 1);
  // The old window's pointer is still good here because its deletion waits for the next update.
  // After that update it must not be touched.
  EXPECT_FALSE(zqgui::viewable(detailed->shellWidget()));
  EXPECT_EQ(app.shellCount, shells + 2) << "the old window lives on while its update runs";
  // The update itself marked nothing. These texts come from the nested BST_ALL update that Owner
  // makes on INF_PROGRESS_CHANGED.
  EXPECT_EQ(shown(compact->pathText), "/home");
  EXPECT_EQ(shown(compact->failedCount), "2");
  EXPECT_TRUE(sensitive(compact->viewFailedButton));
  EXPECT_EQ(shown(compact->statusText), "Sending");
  EXPECT_EQ(compact->ciGetState().skipPending, 1);
  EXPECT_FALSE(sensitive(compact->stopButton)) << "the skip is still under way";

  EXPECT_EQ(update(0), RC_CONTINUE);
  EXPECT_EQ(app.shellCount, shells + 1) << "deleted once its own code had returned";
  update(BST_NAME);  // the same object named again
  EXPECT_EQ(compact->ciGetState().skipPending, 1);
  std::snprintf(r.currentName, sizeof r.currentName, "/next");
  update(BST_NAME);  // the next object: the skip is over
  EXPECT_EQ(compact->ciGetState().skipPending, 0);
  EXPECT_TRUE(sensitive(compact->stopButton));
  EXPECT_FALSE(cursor.ciGetCursorState());

  // A stop asked in the compact window is still answered after the switch
  // back; the new window offers Close, as after the run's end.
  XtCallCallbacks(compact->stopButton->widget, XmNactivateCallback, nullptr);
  pressDuringNextUpdate(zqgui::named(compact->widget, "*res20224"));
  // The test does not fix which of the two updates carries the stop. The abort may come from the
  // one that makes the switch or from the one after it.
  int first = update(0);
  ASSERT_NE(high(), nullptr);
  int second = update(0);
  EXPECT_TRUE(first == RC_ABORT_BY_USER || second == RC_ABORT_BY_USER);
  EXPECT_EQ(high()->ciGetState().complete, 1);
  EXPECT_EQ(shown(high()->stopButton), dUnxTextGet(15021));
}

TEST_F(ProgressWindow, TheShownLevelAgainOnlyRedisplaysAndABackupRecordMissesARestoreWindow) {
  DActivityHigh* w = high();
  owner.codes.clear();
  activity.cgListenToInforms(INF_PROGRESS_MORE, nullptr);
  EXPECT_EQ(high(), w);
  // The exact comparison shows that the controller handled INF_PROGRESS_MORE itself and passed on
  // nothing but the request for a redisplay.
  EXPECT_EQ(owner.codes, (std::vector<unsigned short>{INF_PROGRESS_CHANGED}));
  // Every other inform goes to the operation's controller.
  activity.cgListenToInforms(INF_FAILED_LIST, nullptr);
  EXPECT_EQ(owner.codes.back(), INF_FAILED_LIST);

  activity.cgCreateActivityWindow(ACTIVITY_RESTORE, &app, &app);
  ASSERT_NE(activity.cgGetWindow(), nullptr);
  // Level 2 is the detailed window; the compact one reported 1 in the switching test.
  EXPECT_EQ(activity.cgGetDetailLevel(), 2);
  EXPECT_EQ(update(BST_ALL), 0) << "a backup record while the restore kind is current";
  EXPECT_NE(activity.cgGetWindowAsOwner(), nullptr);
  // Destroyed here so that the shells can be counted. TearDown makes the same call again, so it
  // has to cope with having no window left.
  activity.cgDestroyActivityWindow();
  zqgui::settle();
  EXPECT_EQ(app.shellCount, shells);
}

TEST_F(ProgressWindow, TheCompactWindowShowsItsThreeLines) {
  // The switch is asked for outside any update this time, yet the old window still lasts until the
  // next one: two extra shells first, then one.
  activity.cgListenToInforms(INF_PROGRESS_LESS, nullptr);
  DActivityLow* w = low();
  ASSERT_NE(w, nullptr);
  zqgui::settle();
  EXPECT_EQ(app.shellCount, shells + 2);
  EXPECT_EQ(update(0), RC_CONTINUE);
  EXPECT_EQ(app.shellCount, shells + 1);
  EXPECT_FALSE(sensitive(w->viewFailedButton));
  record->objectsFailed = 1000;
  std::snprintf(record->currentFilespace, sizeof record->currentFilespace, "/data");
  update(BST_FAILED | BST_FILESPACE);
  EXPECT_EQ(shown(w->failedCount), "1,000");
  EXPECT_EQ(shown(w->pathText), "/data");
  EXPECT_TRUE(sensitive(w->viewFailedButton));
  XtCallCallbacks(w->viewFailedButton->widget, XmNactivateCallback, nullptr);
  EXPECT_EQ(owner.codes.back(), INF_FAILED_LIST);
}

}  // namespace
