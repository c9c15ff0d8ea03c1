// The progress windows following real backups against the stand-in: the
// buttons are pressed through the X server just before an update, so that
// the window acts on them inside its own update, as during a real run.
#include "backupfixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "activityhigh.h"
#include "activitylow.h"
#include "failedlistview.h"
#include "motifbutton.h"
#include "motiflabel.h"
#include "motifscrollbar.h"
#include "testshell.h"
#include "xtvalues.h"

namespace backuptest {
namespace {

// The activity controller of the run, with a step run before each update
// reaches the window.
struct Hooked : DcgActivityController {
  using DcgActivityController::DcgActivityController;
  // Counts from 1 and runs the step before the base class passes the update on, so the step still
  // sees the window as the previous update left it. A click made in the step waits in the event
  // queue for the window to handle.
  int cgUpdateStatus(DcgBackupStatus s, unsigned mask) override {
    ++updates;
    if (step) step(*this, updates, s);
    return DcgActivityController::cgUpdateStatus(s, mask);
  }
  // Static because the controller creates the activity itself, out of the test's reach; the step
  // can therefore be set before a run starts.
  static inline std::function<void(Hooked&, int, const DcgBackupStatus&)> step;
  int updates = 0;
};

struct WithHook : DcgBackupController {
  using DcgBackupController::DcgBackupController;
  // The controller gets its activity through this factory method, so overriding it is enough to
  // put the hook into a real run.
  DcgActivityController* newActivity() override { return new Hooked(this); }
};

// A missing label gives a text that no expected value equals, so the check fails readably and does
// not crash.
std::string shownText(MotifComponent* c) { return c ? zqgui::shownText(c->widget) : "(none)"; }

class ProgressRun : public BackupFixture {
 protected:
  void SetUp() override {
    BackupFixture::SetUp();
    // Both intervals are static and shared with the other tests in the process, so the old values
    // are kept for TearDown to put back.
    savedInterval = DActivityWindow::updateIntervalMs;
    DActivityWindow::updateIntervalMs = 0;
    savedStatsInterval = DcgBackupStats::updateIntervalMicroseconds;
    DcgBackupStats::updateIntervalMicroseconds = 0;
    fs::create_directories(root + "/many");
    // These twelve files and the big one make 13; a full backup of the directory is expected to
    // send 14 objects, one more than the files.
    for (int i = 0; i < 12; ++i) apptest::writeFile(root + "/many/f" + std::to_string(i), std::string(1500, 'x'));
    // 6 << 20 is 6,291,456 bytes. With the small files, 12 times 1500 bytes, the total is
    // 6,309,456, which is why the amount shown must begin with "6.".
    apptest::writeFile(root + "/many/big.bin", std::string(6 << 20, 'b'));
  }
  void TearDown() override {
    // The steps capture locals of the test by reference, so none may be left behind once the test
    // body has ended.
    Hooked::step = nullptr;
    DActivityWindow::updateIntervalMs = savedInterval;
    DcgBackupStats::updateIntervalMicroseconds = savedStatsInterval;
    BackupFixture::TearDown();
  }
  void begin() {
    start();
    // start() leaves a plain controller; it is replaced by one that creates the hooked activity
    // before the backup window is shown.
    delete controller;
    controller = new WithHook(&parent, &app, nullptr, session);
    controller->cgListenToInforms(INF_BACKUP_SHOW, nullptr);
  }
  // Asks the controller each time, because switching between detailed and compact replaces the
  // window and an older pointer must not be used again.
  DActivityWindow* progress() const {
    DcgActivityController* a = controller->cgGetActivity();
    return a ? dynamic_cast<DActivityWindow*>(a->cgGetWindow()) : nullptr;
  }
  static void press(Widget w) {
    ASSERT_NE(w, nullptr);
    zqgui::click(w);
    // Waits until the X server has handled the click, so its events are there when the update goes
    // on. False keeps the queued events; True would throw them away.
    XSync(zqgui::app().display, False);
  }
  // Compares the end of each stored name. Callers put a space in front, so " f0" matches that
  // whole name and not a longer one that merely ends in f0. The size check keeps the subtraction
  // from wrapping around.
  bool storedFile(const std::string& name) {
    for (const std::string& o : inserted())
      if (o.size() >= name.size() && o.compare(o.size() - name.size(), name.size(), name) == 0) return true;
    return false;
  }
  int savedInterval = 0;
  double savedStatsInterval = 0;
};

// The detailed window is switched to the compact one and back in mid-run;
// each window answers from inside its own update. The window at the end is
// a new detailed one that shows the whole run.
TEST_F(ProgressRun, BothWindowsFollowARunAndTheSwitchKeepsItsState) {
  begin();
  void* many = find(space(), "/many");
  ASSERT_NE(many, nullptr);
  mark(many);
  // Updates are numbered from 1, so 0 can stand for "not yet".
  int switchedToCompactAt = 0, backAt = 0;
  std::string compactPath;
  Hooked::step = [&](Hooked& a, int n, const DcgBackupStatus& s) {
    // By update 4, with two objects inspected, the window has some state to carry over. The way
    // back waits at least three updates more, and its cast finds the compact window only once the
    // switch has happened; until then the next update tries again.
    if (!switchedToCompactAt && n >= 4 && s.objectsInspected >= 2) {
      if (auto* high = dynamic_cast<DActivityHigh*>(a.cgGetWindow())) {
        press(zqgui::named(high->widget, "*res20225"));
        switchedToCompactAt = n;
      }
    } else if (switchedToCompactAt && !backAt && n >= switchedToCompactAt + 3) {
      if (auto* low = dynamic_cast<DActivityLow*>(a.cgGetWindow())) {
        compactPath = shownText(low->pathText);
        press(zqgui::named(low->widget, "*res20224"));
        backAt = n;
      }
    }
  };
  EXPECT_EQ(backUp(), text(5014) + "\n");
  EXPECT_GT(switchedToCompactAt, 0);
  EXPECT_GT(backAt, 0);
  EXPECT_EQ(compactPath, root) << "the compact window names the file space";
  auto* high = dynamic_cast<DActivityHigh*>(progress());
  ASSERT_NE(high, nullptr) << "the more button brought the detailed window back";
  const DcgBackupStatus& s = controller->cgGetStats()->cgGetStatus();
  EXPECT_EQ(s.objectsSent, 14u);
  EXPECT_EQ(shownText(high->inspectedCount), std::to_string(s.objectsInspected));
  EXPECT_EQ(shownText(high->backedUpCount), "14");
  // rfind with position 0 can match only at the start, so this tests for the prefix "6.".
  EXPECT_EQ(shownText(high->bytesTransferred).rfind("6.", 0), 0u) << shownText(high->bytesTransferred);
  EXPECT_EQ(shownText(high->statusText), text(15185));
  EXPECT_EQ(high->ciGetState().complete, 1);
  EXPECT_EQ(shownText(high->stopButton), text(15021));
  closeProgress();
  EXPECT_TRUE(zqgui::pumpUntil([&] { return shown(window()); }, 2000));
}

TEST_F(ProgressRun, StopEndsTheRunStopped) {
  begin();
  void* many = find(space(), "/many");
  ASSERT_NE(many, nullptr);
  mark(many);
  bool pressed = false;
  Hooked::step = [&](Hooked& a, int n, const DcgBackupStatus& s) {
    auto* high = dynamic_cast<DActivityHigh*>(a.cgGetWindow());
    // Pressed early, once an object has been inspected, so that most of the 14 are still to come
    // and the count sent can be checked to be lower.
    if (!pressed && high && n >= 3 && s.objectsInspected >= 1) {
      press(high->stopButton->widget);
      pressed = true;
    }
  };
  std::string boxes = backUp();
  EXPECT_EQ(controller->cgGetLastResult(), RC_ABORT_BY_USER);
  EXPECT_EQ(boxes, text(5011) + "\n");
  EXPECT_LT(controller->cgGetStats()->cgGetStatus().objectsSent, 14u);
  auto* high = dynamic_cast<DActivityHigh*>(progress());
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(shownText(high->statusText), text(15186));
  closeProgress();
  EXPECT_TRUE(zqgui::pumpUntil([&] { return shown(window()); }, 2000));
}

// Skip is pressed while the big file is being sent; once with a switch to
// the compact window pressed just after it.
TEST_F(ProgressRun, SkipSkipsTheCurrentFileOnce) {
  // Both passes run in one test, so each makes its own controller with begin() and ends with
  // stop().
  for (bool switchAfter : {false, true}) {
    SCOPED_TRACE(switchAfter);
    begin();
    void* many = find(space(), "/many");
  ASSERT_NE(many, nullptr);
  mark(many);
    bool skipped = false, switched = false;
    Hooked::step = [&](Hooked& a, int, const DcgBackupStatus& s) {
      auto* high = dynamic_cast<DActivityHigh*>(a.cgGetWindow());
      // Skip acts on the current file, so the press waits until that is the big one, bytes have
      // gone out and the button is enabled.
      if (!skipped && high && std::string(s.currentName).find("big.bin") != std::string::npos &&
          I64toU64(s.bytesTransferred) > 0 && XtIsSensitive(high->skipButton->widget)) {
        // Calls the button's callback directly and not through the X server, so the pending flag
        // can be read on the next line. If the flag was not set, the next update tries again.
        XtCallCallbacks(high->skipButton->widget, XmNactivateCallback, nullptr);
        skipped = high->ciGetState().skipPending == 1;
        if (skipped && switchAfter) {
          press(zqgui::named(high->widget, "*res20225"));
          switched = true;
        }
      }
    };
    std::string boxes = backUp();
    EXPECT_TRUE(skipped);
    EXPECT_EQ(switched, switchAfter);
    // Asked by name; a skipped file counts as failed.
    EXPECT_NE(boxes.find("big.bin"), std::string::npos) << boxes;
    EXPECT_EQ(controller->cgGetLastResult(), RC_SOME_FAILED);
    EXPECT_EQ(controller->cgGetStats()->cgGetStatus().objectsFailed, 1u);
    EXPECT_FALSE(storedFile(" big.bin"));
    EXPECT_TRUE(storedFile(" f0"));
    EXPECT_TRUE(storedFile(" f11"));
    DActivityWindow* w = progress();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ciGetState().skipPending, 0) << "later objects ended the skip";
    if (switchAfter) {
      EXPECT_NE(dynamic_cast<DActivityLow*>(w), nullptr);
    }
    closeProgress();
    stop();
  }
}

TEST_F(ProgressRun, TheFailedListShowsAnUnreadableFileWithItsReason) {
  begin();
  std::string locked = root + "/otherdir/c.txt";
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  mark(find(space(), "/otherdir"));
  {
    // Mode 0 does not stop a process that may override file modes, so the failure depends on this
    // guard, which is held for the backup only.
    NoModeOverride noOverride;
    backUp();
  }
  EXPECT_EQ(controller->cgGetLastResult(), RC_SOME_FAILED);
  auto* high = dynamic_cast<DActivityHigh*>(progress());
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(shownText(high->failedCount), "1");
  EXPECT_EQ(high->progressScale->getPosition(), 100) << "a finished run";
  ASSERT_TRUE(XtIsSensitive(high->viewFailedButton->widget));
  // Counted before the press, so that the list can be told apart as the shell added since.
  int shells = app.shellCount;
  XtCallCallbacks(high->viewFailedButton->widget, XmNactivateCallback, nullptr);
  auto* list = dynamic_cast<DFailedListView*>(wintest::newestShell(shells));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->listBox->getNumberOfCells(), 1);
  auto* row = static_cast<FailedObjInfo*>(list->listBox->model.dataAt(0));
  // Both cell texts are made with this one buffer, so each is turned into a std::string before the
  // buffer is used again.
  char out[DReasonListBox::kTextRoom];
  EXPECT_NE(std::string(DReasonListBox::ciCellText(row, REASON_COL_NAME, out)).find("c.txt"), std::string::npos);
  std::string reason = DReasonListBox::ciCellText(row, REASON_COL_REASON, out);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(reason, text(5057));
  closeProgress();
  EXPECT_TRUE(zqgui::pumpUntil([&] { return shown(window()); }, 2000));
}

// Pictures for people, of a finished run with one failure: the detailed
// window, the failed list and the compact window, written when
// ZQV_SCREENSHOT_DIR names a directory; nothing compares them.
TEST_F(ProgressRun, Screenshots) {
  const char* out = std::getenv("ZQV_SCREENSHOT_DIR");
  if (!out) GTEST_SKIP() << "ZQV_SCREENSHOT_DIR not set";
  begin();
  ASSERT_EQ(chmod((root + "/otherdir/c.txt").c_str(), 0), 0);
  mark(find(space(), "/otherdir"));
  mark(find(space(), "/many"));
  {
    NoModeOverride noOverride;
    backUp();
  }
  // A failed ASSERT leaves only the lambda, so the remaining pictures are still tried.
  auto shoot = [&](DBaseWindow* w, const char* name) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(w->shellWidget()); }));
    zqgui::pumpFor(300);
    std::string cmd = "xwd -silent -display " + zqgui::displayName() + " -id " +
                      std::to_string(XtWindow(w->shellWidget())) + " -out '" + out + "/" + name + ".xwd'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  };
  shoot(progress(), "zqv-backup-progress-detailed");
  int shells = app.shellCount;
  controller->cgGetActivity()->cgListenToInforms(INF_FAILED_LIST, nullptr);
  auto* list = dynamic_cast<DFailedListView*>(wintest::newestShell(shells));
  shoot(list, "zqv-failed-list");
  // This replaces the detailed window by the compact one, so progress() has to be asked again for
  // the last picture.
  controller->cgGetActivity()->cgListenToInforms(INF_PROGRESS_LESS, nullptr);
  shoot(progress(), "zqv-backup-progress-compact");
  closeProgress();
}

}  // namespace
}  // namespace backuptest
