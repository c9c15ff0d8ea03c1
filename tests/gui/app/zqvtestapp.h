// The graphical client's own application object for the tests of this
// folder, built once (HOME in a temporary directory, so no user's
// preferences are read or written), with bounded event pumps over it, and
// a timer that answers the next message box with one of its buttons.
#pragma once

#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "guienv.h"
#include "motifdialogboxactionarea.h"
#include "motifsimpledialog.h"
#include "soup.h"
#include "xinput.h"
#include "zqvapplication.h"

namespace zqvtest {

inline DZqvApplication& app() {
  static DZqvApplication* a = [] {
    (void)zqgui::displayName();  // the test's X server
    static char home[] = "/tmp/zqvapphomeXXXXXX";
    if (mkdtemp(home)) setenv("HOME", home, 1);
    static int argc = 1;
    static char name[] = "zqvtest";
    static char* argv[] = {name, nullptr};
    auto* made = new DZqvApplication(&argc, argv);
    gSoup[SOUP_APPLICATION] = made;
    return made;
  }();
  return *a;
}

inline bool pumpUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
  DZqvApplication& a = app();
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (XtAppPending(a.appContext))
      XtAppProcessEvent(a.appContext, XtIMAll);
    else
      usleep(2000);
  }
  return true;
}

// Presses button (1-based) of the next simple dialog the application shows.
class BoxAnswer {
 public:
  explicit BoxAnswer(int button) : button_(button), shells_(app().shellCount) {
    timer_ = XtAppAddTimeOut(app().appContext, 30, press, this);
  }
  ~BoxAnswer() {
    if (timer_) XtRemoveTimeOut(timer_);
  }
  BoxAnswer(const BoxAnswer&) = delete;
  BoxAnswer& operator=(const BoxAnswer&) = delete;
  bool pressed() const { return pressed_; }

 private:
  static void press(XtPointer self, XtIntervalId*) {
    auto* me = static_cast<BoxAnswer*>(self);
    DZqvApplication& a = app();
    auto* box = a.shellCount > me->shells_ ? dynamic_cast<MotifSimpleDialog*>(a.shells[a.shellCount - 1]) : nullptr;
    if (!box || !zqgui::viewable(box->shellWidget())) {
      me->timer_ = XtAppAddTimeOut(a.appContext, 30, press, me);
      return;
    }
    me->timer_ = 0;
    me->pressed_ = true;
    zqgui::click(box->getActionArea()->buttons[me->button_ - 1]->widget);
  }
  int button_;
  int shells_;
  bool pressed_ = false;
  XtIntervalId timer_ = 0;
};

}  // namespace zqvtest
