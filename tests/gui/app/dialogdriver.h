// Acts on a modal dialog from a timer while the code under test runs its
// loop: once the newest shell is a shown D, act(dialog) runs once (it
// sets fields and presses a button). Past the deadline, giveUp(dialog)
// ends whatever D is up, so a dialog that never shows or never closes
// cannot hold the test program.
#pragma once

#include <X11/Intrinsic.h>

#include <functional>

#include "guienv.h"
#include "windowfixture.h"

namespace wintest {

template <class D>
class OnDialog {
 public:
  OnDialog(std::function<void(D*)> act, std::function<void(D*)> giveUp, int ticks = 150)
      : act_(std::move(act)), giveUp_(std::move(giveUp)), ticks_(ticks), shells_(zqgui::app().shellCount) {
    timer_ = XtAppAddTimeOut(zqgui::app().appContext, 30, tick, this);
  }
  ~OnDialog() {
    if (timer_) XtRemoveTimeOut(timer_);
  }
  OnDialog(const OnDialog&) = delete;
  OnDialog& operator=(const OnDialog&) = delete;
  bool ran() const { return ran_; }

 private:
  static void tick(XtPointer self, XtIntervalId*) {
    auto* me = static_cast<OnDialog*>(self);
    me->timer_ = 0;
    MotifApplication& a = zqgui::app();
    auto* d = dynamic_cast<D*>(newestShell(me->shells_));
    if (d && !me->ran_) {
      me->ran_ = true;
      me->act_(d);
      return;
    }
    if (--me->ticks_ > 0) {
      me->timer_ = XtAppAddTimeOut(a.appContext, 30, tick, me);
      return;
    }
    for (int i = a.shellCount - 1; i >= me->shells_; i--)
      if (auto* late = dynamic_cast<D*>(a.shells[i])) {
        me->giveUp_(late);
        break;
      }
  }
  std::function<void(D*)> act_, giveUp_;
  int ticks_;
  int shells_;
  bool ran_ = false;
  XtIntervalId timer_ = 0;
};

}  // namespace wintest
