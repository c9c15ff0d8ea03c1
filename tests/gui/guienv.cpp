// One Xvfb and one application object per graphical test program.

// GoogleTest comes before the X headers, whose macros (None, Bool) it would meet.
#include <gtest/gtest.h>

#include "guienv.h"

#include <cstdlib>
#include <memory>

#include "xvfb.h"

namespace {

std::unique_ptr<zqgui::Xvfb> server;
std::string displayText;
MotifApplication* application = nullptr;

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    server = std::make_unique<zqgui::Xvfb>(zqgui::depth());
    ASSERT_TRUE(server->ok()) << server->error();
    displayText = server->display();
    setenv("DISPLAY", displayText.c_str(), 1);
  }
  void TearDown() override {
    // The application goes first, while the X server it is connected to is still running.
    delete application;
    application = nullptr;
    server.reset();
  }
};

// Registered during static initialisation, before the tests run; GoogleTest takes ownership and
// deletes it.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

void timeUp(XtPointer flag, XtIntervalId*) { *static_cast<bool*>(flag) = true; }

}  // namespace

namespace zqgui {

int depth() {
  // atoi gives 0 for text without a leading number, so unset, "abc" and "-8" all yield 24, while
  // "16" yields 16.
  const char* d = std::getenv("ZQ_XVFB_DEPTH");
  int n = d ? std::atoi(d) : 0;
  return n > 0 ? n : 24;
}

const std::string& displayName() { return displayText; }

MotifApplication& app() {
  if (!application) {
    static char program[] = "zqvtest";
    static char* argv[] = {program, nullptr};
    static int argc = 1;
    application = new MotifApplication(&argc, argv, "zqvtest");
  }
  return *application;
}

bool pumpUntil(const std::function<bool()>& pred, int timeoutMs) {
  MotifApplication& a = app();
  bool expired = false;
  // XtAppProcessEvent blocks when nothing is pending, so this timer also wakes the loop at the
  // deadline.
  XtIntervalId timer = XtAppAddTimeOut(a.appContext, static_cast<unsigned long>(timeoutMs), timeUp, &expired);
  bool held = pred();
  while (!held && !expired) {
    XtAppProcessEvent(a.appContext, XtIMAll);
    held = pred();
  }
  // A timer left pending would later write to expired after this stack frame is gone; one that
  // fired is already removed by Xt.
  if (!expired) XtRemoveTimeOut(timer);
  return held;
}

void pumpFor(int ms) {
  pumpUntil([] { return false; }, ms);
}

void settle() {
  MotifApplication& a = app();
  XSync(a.display, False);
  // The cap ends the loop even if handlers keep producing new events.
  for (int n = 0; n < 10000 && XtAppPending(a.appContext); n++) XtAppProcessEvent(a.appContext, XtIMAll);
}

}  // namespace zqgui
