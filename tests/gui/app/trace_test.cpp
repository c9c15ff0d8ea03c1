// The trace console: the core's trace output reaching the trace window and
// its stored lines, the window's start/stop button, and saving the trace to
// a file the user picks, safely and with a clear message when it fails.

#include "windowfixture.h"

#include <Xm/Text.h>
#include <sys/stat.h>

#include <optional>

#include "basedataserver.h"
#include "motiftext.h"
#include "tempfiles.h"
#include "testshell.h"
#include "trace.h"
#include "tracecontroller.h"
#include "tracewindow.h"

namespace {

// Runs the core's trace output through a real controller and window, on top of the window fixture.
// Set-up creates the trace object, publishes the controller in the shared slot and installs it as
// the console callback, so text printed by the core arrives at the controller, which feeds both
// the window and its stored lines. Tests must call open() before they use the window, and they
// inject text either through trPrintf or straight into cgMsgString.
class TraceConsole : public wintest::WindowTest {
 protected:
  DcgTraceController* controller = nullptr;

  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_EQ(new_TraceObject(), 0);
    controller = new DcgTraceController(nullptr);
    gSoup[SOUP_TRACE] = controller;
    trInstallConsoleCallback(DcgTraceController::cgTraceCallbackInterface, controller);
  }
  void TearDown() override {
    // The trace object goes first, while the controller registered as its callback still exists.
    // The window is fetched through the controller, so it must be deleted before the controller
    // is.
    delete_TraceObject();
    gSoup[SOUP_TRACE] = nullptr;
    if (DTraceWindow* w = controller->cgGetWindow()) {
      w->unmanage();
      delete w;
    }
    delete controller;
    WindowTest::TearDown();
  }

  // Starting the trace on "CONSOLE" is what creates the window, by way of the callback. A failure
  // here does not stop the test and the result may be null, so callers assert on it before use.
  DTraceWindow* open() {
    EXPECT_EQ(trBegin("CONSOLE"), 0);
    DTraceWindow* w = controller->cgGetWindow();
    if (w) {
      EXPECT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(w->shellWidget()); }));
    }
    return w;
  }
  // XmTextGetString hands over an allocated string, which is copied before XtFree releases it.
  static std::string shown(DTraceWindow* w) {
    char* t = XmTextGetString(w->text->getTextWidget());
    std::string s = t ? t : "";
    XtFree(t);
    return s;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    TextStoreClass* l = controller->cgGetLines();
    for (int i = 0; i < l->getNumberOfLines(); ++i) out.push_back(l->getLine(i));
    return out;
  }
};

TEST_F(TraceConsole, CoreTraceReachesTheWindowAndTheStoredLines) {
  store["TraceConsole.Width"] = 500;
  store["TraceConsole.Height"] = 400;
  DTraceWindow* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->windowKey, "TraceConsole");
  int width = 0;
  w->getPosition(nullptr, nullptr, &width, nullptr);
  // The stored width is in thousandths of the screen, so 500 asks for about half of it. The stored
  // height is not checked.
  EXPECT_EQ(width, ciPerMilleToPixels(500, WidthOfScreen(app.screen), 1));
  // Opening again keeps the one window.
  EXPECT_EQ(controller->cgMsgInit(TR_CONSOLE_OPEN, ""), 0);
  EXPECT_EQ(controller->cgGetWindow(), w);

  const std::string before = shown(w);
  trPrintf("trace_test.cpp", 1, "first line %d\n", 42);
  EXPECT_NE(shown(w).find("first line 42\n"), std::string::npos);
  EXPECT_GT(shown(w).size(), before.size());

  // Pieces that end a line end a stored line; a line feed inside is a blank.
  controller->cgGetLines()->deleteAllLines();
  // Gives the first piece an empty line to join: "a" and "b\n" become "ab ", the line feed opens a
  // new line, and "c" lands there.
  controller->cgGetLines()->addLine("");
  for (const char* piece : {"a", "b\n", "c"}) controller->cgMsgString(TR_CONSOLE_TEXT, piece);
  EXPECT_EQ(lines(), (std::vector<std::string>{"ab ", "c"}));
  EXPECT_NE(shown(w).find("ab\nc"), std::string::npos);
  // Joins the open line "c": the inner line feed becomes a blank, and only the last one ends the
  // line, leaving an empty line open.
  controller->cgMsgString(TR_CONSOLE_TEXT, "x\ny\n");
  EXPECT_EQ(lines(), (std::vector<std::string>{"ab ", "cx y ", ""}));
}

TEST_F(TraceConsole, StartStopSwitchesCoreTracingAndTheButtonLabel) {
  DTraceWindow* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(controller->cgIsTracing());
  EXPECT_EQ(zqgui::shownText(w->startStopButton->widget), "Stop");

  zqgui::click(w->startStopButton->widget);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return !controller->cgIsTracing(); }));
  EXPECT_EQ(trGetTraceState(), 0);
  EXPECT_EQ(zqgui::shownText(w->startStopButton->widget), "Start");
  // Taken after the stop, so any text the stop itself produced is already included.
  const std::string stopped = shown(w);
  trPrintf("trace_test.cpp", 1, "while stopped\n");
  EXPECT_EQ(shown(w), stopped);

  // Called directly rather than clicked, so the new state is expected at once, without pumping
  // events.
  w->HandleStartStop();
  EXPECT_TRUE(controller->cgIsTracing());
  EXPECT_EQ(trGetTraceState(), 1);
  EXPECT_EQ(zqgui::shownText(w->startStopButton->widget), "Stop");
  trPrintf("trace_test.cpp", 1, "after restart\n");
  EXPECT_NE(shown(w).find("after restart"), std::string::npos);
  // Output printed while stopped is dropped, not held back until the restart.
  EXPECT_EQ(shown(w).find("while stopped"), std::string::npos);
}

TEST_F(TraceConsole, SavingWritesEveryLineAsAPrivateFileAndReplacesAPlantedLink) {
  apptest::TempDir tmp;
  const std::string target = tmp.file("trace.log");
  // Before the console opens there is nothing to save.
  EXPECT_EQ(controller->cgSaveTraceMessages(target.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(target));

  DTraceWindow* w = open();
  ASSERT_NE(w, nullptr);
  controller->cgGetLines()->deleteAllLines();  // the core's opening lines
  controller->cgGetLines()->addLine("");
  for (const char* piece : {"a", "b\n", "c"}) controller->cgMsgString(TR_CONSOLE_TEXT, piece);
  const std::string victim = tmp.file("victim");
  apptest::writeFile(victim, "keep me\n");
  // Writing through this link would overwrite the victim, so the save has to replace the link
  // itself.
  ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);

  EXPECT_EQ(w->ciSaveTo(target.c_str()), 0);
  EXPECT_EQ(apptest::readFile(target), "ab \nc\n");
  EXPECT_EQ(apptest::readFile(victim), "keep me\n");
  struct stat st;
  // lstat looks at the name itself; stat would follow a link and report a regular file either way.
  ASSERT_EQ(lstat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(apptest::entriesIn(tmp.path), 2u);  // no temporary file left
}

TEST_F(TraceConsole, AFailedSaveShowsWhyAndLeavesTheOldFile) {
  apptest::TempDir tmp;
  DTraceWindow* w = open();
  ASSERT_NE(w, nullptr);
  // Makes the trace longer than the 100-byte limit of the last case.
  controller->cgMsgString(TR_CONSOLE_TEXT, std::string(4096, 't').c_str());
  const std::string old = tmp.file("old.log");
  apptest::writeFile(old, "the old trace\n");

  struct Case {
    std::string path;
    const char* reason;
    rlim_t limit;  // 0: none
  } cases[] = {
      {tmp.file("missing/trace.log"), "No such file or directory", 0},
      {tmp.path, "Is a directory", 0},
      {old, "File too large", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    wintest::BoxSeen seen;
    // Armed before the save, because the message box appears during that call.
    wintest::pressNextBox(seen);
    int rc;
    {
      // The limit covers the whole process, so it lasts just for the save and is lifted before the
      // checks.
      std::optional<apptest::FileSizeLimit> limit;
      if (c.limit) limit.emplace(c.limit);
      rc = w->ciSaveTo(c.path.c_str());
    }
    wintest::stopPressing(seen);
    EXPECT_NE(rc, 0);
    ASSERT_TRUE(seen.shown);
    EXPECT_NE(seen.text.find("could not be saved in " + c.path), std::string::npos) << seen.text;
    EXPECT_NE(seen.text.find(c.reason), std::string::npos) << seen.text;
    EXPECT_TRUE(zqgui::viewable(w->shellWidget()));
  }
  // The old file is intact and the sole entry, so the write that broke off left no partial file
  // behind.
  EXPECT_EQ(apptest::readFile(old), "the old trace\n");
  EXPECT_EQ(apptest::entriesIn(tmp.path), 1u);
}

}  // namespace
