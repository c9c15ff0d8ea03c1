// The restore progress windows fed status records directly: what each
// mask bit shows, the buttons before the first object and while the
// volume is mounted, a stop that stands, skip, the end of a run, the
// state a switch carries over, and the retrieve wording.
#include "windowfixture.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basecontroller.h"
#include "guiutil.h"
#include "help.h"
#include "informcodes.h"
#include "motifbutton.h"
#include "motiffixedlabel.h"
#include "motiflabel.h"
#include "motifscrollbar.h"
#include "restactivitywindow.h"
#include "testshell.h"
#include "xtvalues.h"

namespace {

struct Controller : DcgBaseController {
  int cgListenToInforms(unsigned short code, void* data) override {
    codes.push_back(code);
    if (code == INF_SKIP) skipped.push_back(static_cast<const char*>(data));
    // The reply decides the skip: 159 accepts it and 0 refuses it.
    return code == INF_SKIP ? skipReply : 0;
  }
  std::vector<unsigned short> codes;
  std::vector<std::string> skipped;
  int skipReply = 159;
};

// The help object's redirection, read back.
struct Help : DUnxHelp {
  Help() : DUnxHelp("%s/none", "") {}
  std::string from() const { return redirectFrom; }
  std::string to() const { return redirectTo; }
};

std::string text(int msgNo) { return DGuiUtil::ciGetNLSMessage(msgNo); }
std::string shown(MotifComponent* c) { return zqgui::shownText(c->widget); }
// A fixed label's positions, without the blanks past its text.
std::string shown(MotifFixedLabel* l) {
  std::string s = l->shownText ? l->shownText : "";
  // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // string is erased.
  return s.erase(s.find_last_not_of(' ') + 1);
}
bool sensitive(MotifComponent* c) { return XtIsSensitive(c->widget); }
std::string title(DBaseWindow* w) {
  char* t = nullptr;
  XtVaGetValues(w->shellWidget(), XtNtitle, &t, nullptr);
  return t ? t : "";
}

class RestActivity : public wintest::WindowTest {
 protected:
  void SetUp() override {
    wintest::WindowTest::SetUp();
    record = std::make_unique<DcgRestoreStatus>();
    record->operation = cliRestore;
  }
  void TearDown() override {
    // Deleting null does nothing, so a test may create either window, both or none. They go before
    // the base class takes the application down.
    delete high;
    delete low;
    wintest::WindowTest::TearDown();
  }
  DRestActivityHigh* makeHigh() {
    high = DRestActivityHigh::ciCreateRestActivityHigh(nullptr, nullptr);
    EXPECT_NE(high, nullptr);
    // Set after creation, so the informs sent by the window's buttons end up in the recording
    // controller.
    high->controller = &controller;
    EXPECT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(high->shellWidget()); }));
    return high;
  }
  DRestActivityLow* makeLow() {
    low = DRestActivityLow::ciCreateRestActivityLow(nullptr, nullptr);
    EXPECT_NE(low, nullptr);
    low->controller = &controller;
    EXPECT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(low->shellWidget()); }));
    return low;
  }
  // An update shown at once, as the next paint would show it.
  int update(DRestActivityWindow* w, unsigned mask) {
    int rc = w->ciUpdateRestoreStatus(*record, mask);
    // The window may hold changes back, so the pending paint is forced here and a test can read
    // the labels at once. The returned code is the update's own.
    w->ciPaintPending();
    return rc;
  }
  // This fills the record only. The window shows nothing of it until an update passes the matching
  // mask bits.
  void object(const char* fs, const char* path, const char* name) {
    std::snprintf(record->fileSpace, sizeof record->fileSpace, "%s", fs);
    std::snprintf(record->path, sizeof record->path, "%s", path);
    std::snprintf(record->name, sizeof record->name, "%s", name);
  }
  // The record carries the status as text, so a message number reaches the window only as its
  // wording in the message repository.
  void status(int msgNo) { std::snprintf(record->status, sizeof record->status, "%s", text(msgNo).c_str()); }

  std::unique_ptr<DcgRestoreStatus> record;
  Controller controller;
  DRestActivityHigh* high = nullptr;
  DRestActivityLow* low = nullptr;
};

TEST_F(RestActivity, TheDetailedWindowShowsEachFieldOfItsBit) {
  DRestActivityHigh* w = makeHigh();
  EXPECT_EQ(shown(w->elapsedTime), " 0:00:07") << "the time shown before the first update";
  EXPECT_EQ(XtName(w->widget), std::string("res21400"));
  record->processed = 1234567;
  record->restored = 1000;
  record->failed = 0;
  record->elapsedTime.hour = 1;
  record->elapsedTime.min = 2;
  record->elapsedTime.sec = 3;
  record->objectSize = pkMake64(2048);
  record->bytes = pkMake64(10240);
  // The times are in microseconds: 10240 bytes in 1 second of transfer give 10.00 Kb/sec, and over
  // the 2 seconds elapsed 5.00 Kb/sec.
  record->transferTime = 1e6;
  record->elapsed = 2e6;
  record->percent = 40;
  std::snprintf(record->lastMessage, sizeof record->lastMessage, "%s", "it went wrong");
  object("/home", "/ann/", "//report.txt");
  status(15180);
  // 140 lets the run go on; 101 is the code that stops it.
  EXPECT_EQ(update(w, REST_MASK_ALL), 140);
  EXPECT_EQ(shown(w->inspectedCount), "1,234,567");
  EXPECT_EQ(shown(w->restoredCount), "1,000");
  EXPECT_EQ(shown(w->failedCount), "0");
  EXPECT_FALSE(sensitive(w->viewFailedButton));
  EXPECT_EQ(shown(w->elapsedTime), " 1:02:03");
  // File space and path are joined as they stand, "/home" and "/ann/", while the object name loses
  // its leading slashes.
  EXPECT_EQ(shown(w->pathText), "/home/ann/");
  EXPECT_EQ(shown(w->fileNameText), "report.txt");
  EXPECT_EQ(shown(w->sizeText), "2.00 KB");
  EXPECT_EQ(shown(w->bytesTransferred), "10.00 KB");
  EXPECT_EQ(shown(w->transferRate), "10.00 Kb/sec");
  EXPECT_EQ(shown(w->aggregateRate), "5.00 Kb/sec");
  EXPECT_EQ(shown(w->lastErrorText), "it went wrong");
  EXPECT_EQ(shown(w->statusText), text(15180));
  EXPECT_EQ(w->progressScale->getPosition(), 40);
  EXPECT_EQ(zqgui::xtUChar(w->progressScale->widget, XmNorientation), XmHORIZONTAL);

  // Only what the mask names changes; a new object puts the scale at 0.
  record->failed = 3;
  // Changed without its bit in the next mask, so the label must keep 1,000. The same goes for the
  // name "/x" set on the next line.
  record->restored = 5;
  object("", "", "/x");
  EXPECT_EQ(update(w, REST_MASK_FAILED | REST_MASK_PATH | REST_MASK_NEW_OBJECT), 140);
  EXPECT_EQ(shown(w->failedCount), "3");
  EXPECT_TRUE(sensitive(w->viewFailedButton));
  EXPECT_EQ(shown(w->restoredCount), "1,000");
  EXPECT_EQ(shown(w->pathText), "/") << "an empty path";
  EXPECT_EQ(shown(w->fileNameText), "report.txt");
  EXPECT_EQ(w->progressScale->getPosition(), 0);

  std::string longPath = "/data";
  while (longPath.size() < 200) longPath += "/level";
  // The loop adds 6 characters at a time to the first 5 and stops at 203, so the path has to be
  // shortened to fit 80.
  object("/fs", longPath.c_str(), "/y");
  update(w, REST_MASK_PATH);
  EXPECT_LE(shown(w->pathText).size(), 80u);
  EXPECT_EQ(shown(w->pathText).substr(0, 6), "/fs...");
  EXPECT_EQ(shown(w->pathText).substr(shown(w->pathText).size() - 6), "/level");

  // The scale goes to 100 without an update, whatever percentage the record holds.
  w->ciActionComplete();
  EXPECT_EQ(w->progressScale->getPosition(), 100);
}

TEST_F(RestActivity, ChangesHeldBackAreShownByTheTimer) {
  DRestActivityHigh* w = makeHigh();
  for (unsigned n = 1; n <= 50; n++) {
    record->restored = n;
    // Called directly and not through update(), which would force the paint and hide whether the
    // timer works. The last of the 50 values must appear with nothing but the event loop running.
    EXPECT_EQ(w->ciUpdateRestoreStatus(*record, REST_MASK_RESTORED), 140);
  }
  EXPECT_TRUE(zqgui::pumpUntil([&] { return shown(w->restoredCount) == "50"; }, 1000));
}

TEST_F(RestActivity, StopAndSkipWaitForTheFirstObject) {
  DRestActivityHigh* w = makeHigh();
  EXPECT_FALSE(sensitive(w->stopButton));
  EXPECT_FALSE(sensitive(w->skipButton));
  status(15183);
  update(w, REST_MASK_STATUS);
  // The mask includes the name bit, but name and path in the record are still empty, so this does
  // not count as an object.
  update(w, REST_MASK_ALL);  // the first redisplay carries no object
  EXPECT_FALSE(sensitive(w->stopButton));
  EXPECT_FALSE(sensitive(w->skipButton));
  object("/home", "/ann/", "/a.txt");
  update(w, REST_MASK_NAME | REST_MASK_PATH);
  EXPECT_TRUE(sensitive(w->stopButton));
  EXPECT_TRUE(sensitive(w->skipButton));
  // While the volume is being mounted there is nothing to skip.
  status(15181);
  // The name bit comes along on purpose: a named object must not enable the skip button while the
  // mount status stands.
  update(w, REST_MASK_STATUS | REST_MASK_NAME);
  EXPECT_FALSE(sensitive(w->skipButton));
  status(15180);
  update(w, REST_MASK_STATUS);
  EXPECT_TRUE(sensitive(w->skipButton));
}

TEST_F(RestActivity, AStopStandsUntilTheWindowGoes) {
  for (bool detailed : {true, false}) {
    SCOPED_TRACE(detailed);
    // The two window types are siblings, so one branch is cast to the common base and the other
    // converts to it.
    DRestActivityWindow* w = detailed ? static_cast<DRestActivityWindow*>(makeHigh()) : makeLow();
    object("/home", "/", "/a");
    // Without a named object the Stop button would still be insensitive and the click below would
    // do nothing.
    update(w, REST_MASK_NAME);
    ASSERT_TRUE(sensitive(w->stopButton));
    zqgui::click(w->stopButton->widget);
    zqgui::settle();
    EXPECT_EQ(shown(w->stopButton), text(15023));
    EXPECT_FALSE(sensitive(w->stopButton));
    // Unlike the backup windows, which answer a stop once, these return 101 on every later update,
    // whatever the mask.
    EXPECT_EQ(update(w, 0), 101);
    EXPECT_EQ(update(w, REST_MASK_RESTORED), 101);
    EXPECT_EQ(update(w, 0), 101);
    w->ciActionComplete();
    EXPECT_EQ(shown(w->stopButton), text(15021));
    EXPECT_TRUE(sensitive(w->stopButton));
    // Cleared so that the comparison below sees only what the press on Close sends.
    controller.codes.clear();
    zqgui::click(w->stopButton->widget);
    zqgui::settle();
    EXPECT_EQ(controller.codes, std::vector<unsigned short>{INF_STOPPED});
    delete high;
    delete low;
    // Reset because the next round and TearDown delete both pointers again.
    high = nullptr;
    low = nullptr;
  }
}

TEST_F(RestActivity, ASkipSendsTheNameAndLastsUntilTheNextObject) {
  DRestActivityHigh* w = makeHigh();
  object("/home", "/ann/", "/big.iso");
  update(w, REST_MASK_NAME);
  // Refused: nothing changes.
  controller.skipReply = 0;
  zqgui::click(w->skipButton->widget);
  zqgui::settle();
  // The name is sent without its leading slash, and the controller receives it even when it then
  // refuses the skip.
  EXPECT_EQ(controller.skipped, std::vector<std::string>{"big.iso"});
  EXPECT_EQ(w->ciGetState().skipPending, 0);
  EXPECT_TRUE(sensitive(w->skipButton));
  // Accepted: both buttons wait for the next object.
  controller.skipReply = 159;
  zqgui::click(w->skipButton->widget);
  zqgui::settle();
  EXPECT_EQ(w->ciGetState().skipPending, 1);
  EXPECT_EQ(shown(w->skipButton), text(15025));
  EXPECT_FALSE(sensitive(w->skipButton));
  EXPECT_FALSE(sensitive(w->stopButton));
  // A pending skip does not change the return code, and an update without the name bit does not
  // end it.
  EXPECT_EQ(update(w, REST_MASK_RESTORED), 140);
  EXPECT_EQ(w->ciGetState().skipPending, 1);
  object("/home", "/ann/", "/next");
  update(w, REST_MASK_NAME);
  EXPECT_EQ(w->ciGetState().skipPending, 0);
  // Both buttons get their first wording back, not just their sensitivity.
  EXPECT_EQ(shown(w->skipButton), text(15553));
  EXPECT_EQ(shown(w->stopButton), text(15552));
  EXPECT_TRUE(sensitive(w->skipButton));
  EXPECT_TRUE(sensitive(w->stopButton));
}

TEST_F(RestActivity, TheCompactWindowTakesOverAPendingSkip) {
  DRestActivityLow* w = makeLow();
  EXPECT_EQ(shown(w->pathCaption), text(15157));
  // The last of the three values is the pending skip, as handed over by the window being replaced.
  // It disables Stop at once, before any update.
  w->ciSetState({0, 0, 1});
  EXPECT_FALSE(sensitive(w->stopButton));
  record->failed = 2;
  object("/home", "/ann/", "/a");
  status(15180);
  // The record already holds the name "/a", but its bit is left out, so the skip must go on
  // waiting.
  update(w, REST_MASK_FAILED | REST_MASK_FILE_SPACE | REST_MASK_STATUS);
  EXPECT_EQ(shown(w->failedCount), "2");
  EXPECT_TRUE(sensitive(w->viewFailedButton));
  EXPECT_EQ(shown(w->pathText), "/home");
  EXPECT_EQ(shown(w->statusText), text(15180));
  EXPECT_FALSE(sensitive(w->stopButton)) << "the skip still waits";
  // This window has not been shown a name before, so the first one counts as the next object and
  // ends the skip.
  update(w, REST_MASK_NAME);
  EXPECT_TRUE(sensitive(w->stopButton));
  EXPECT_EQ(w->ciGetState().skipPending, 0);
  // Its buttons ask for more detail and the failed objects.
  controller.codes.clear();
  zqgui::click(w->viewFailedButton->widget);
  zqgui::settle();
  // The button is looked up by its resource name below the action area, and its callback is run
  // directly without a click.
  XtCallCallbacks(XtNameToWidget(w->getActionArea()->widget, "*res20224"), XmNactivateCallback, nullptr);
  EXPECT_EQ(controller.codes, (std::vector<unsigned short>{INF_FAILED_LIST, INF_PROGRESS_MORE}));
}

TEST_F(RestActivity, ARetrieveHasItsOwnTitleCaptionAndHelp) {
  Help help;
  // The window reaches the help object through this global slot. The object is local to the test,
  // so the slot is emptied again before it goes out of scope.
  gSoup[SOUP_HELP] = &help;
  DRestActivityHigh* w = makeHigh();
  w->ciAdjustNLS(cliRetrieve);
  EXPECT_EQ(title(w), text(15571));
  EXPECT_EQ(shown(w->captions[DRestActivityHigh::kRestoredCaption]), text(15570));
  // For a retrieve, help asked for under the window's own name, res21400, is sent to res23300.
  // Going back to restore clears the redirection.
  EXPECT_EQ(help.from(), "res21400");
  EXPECT_EQ(help.to(), "res23300");
  w->ciAdjustNLS(cliRestore);
  EXPECT_EQ(title(w), text(15564));
  EXPECT_EQ(shown(w->captions[DRestActivityHigh::kRestoredCaption]), text(15562));
  EXPECT_EQ(help.from(), "");
  w->ciAdjustNLS(cliBackup);  // not a restore kind: nothing changes
  EXPECT_EQ(title(w), text(15564));
  gSoup[SOUP_HELP] = nullptr;
}

// For the README: ZQV_SCREENSHOT_DIR=dir writes dir/zqv-restore-progress.xwd.
TEST_F(RestActivity, Screenshot) {
  const char* dirName = std::getenv("ZQV_SCREENSHOT_DIR");
  if (!dirName) GTEST_SKIP() << "ZQV_SCREENSHOT_DIR not set";
  DRestActivityHigh* w = makeHigh();
  w->manageAt(40, 40, -1, -1);
  record->processed = 1342;
  record->restored = 1339;
  record->failed = 3;
  record->elapsedTime.min = 4;
  record->elapsedTime.sec = 17;
  record->objectSize = pkMake64(48u << 20);
  record->bytes = pkMake64(612u << 20);
  record->transferTime = 180e6;
  // 257 seconds, matching the 4 minutes 17 set above. With 612 MB in 180 seconds of transfer, the
  // two rates come to about 3.4 and 2.4 MB per second.
  record->elapsed = 257e6;
  record->percent = 62;
  std::snprintf(record->lastMessage, sizeof record->lastMessage, "%s",
                "Access to /home/ann/projects/archive/2024/index.db is denied.");
  object("/home", "/ann/projects/archive/2024/", "/scans.tar");
  status(15180);
  update(w, REST_MASK_ALL);
  w->ciSessionFeedBack(SESS_FB_RECEIVING);
  // xwd copies what the server has on screen, so the window must have drawn itself first. While
  // std::system waits, this program handles no events and repaints nothing.
  zqgui::pumpFor(300);
  std::string cmd = "xwd -silent -display " + zqgui::displayName() + " -id " +
                    std::to_string(XtWindow(w->shellWidget())) + " -out '" + dirName + "/zqv-restore-progress.xwd'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
