// Drives a modal dialog from a timer inside its nested loop: once the
// newest shell is a viewable D, one step runs per tick (so each click is
// dispatched before the next step looks). When the steps do not end the
// loop within about five seconds, giveUp runs on the dialog to end it, and
// the test fails on the steps left over.
#pragma once

#include "windowfixture.h"

#include <cstring>
#include <functional>
#include <vector>

#include "motifdialogboxactionarea.h"

namespace wintest {

template <class D>
struct DialogScript {
  using Step = std::function<void(D*)>;
  std::vector<Step> steps;
  std::function<void(D*)> giveUp;
  size_t next = 0;
  int shells = 0;
  int ticksLeft = 100;
  XtIntervalId timer = 0;
  D* seen = nullptr;  // the dialog the steps ran on

  DialogScript(std::vector<Step> s, std::function<void(D*)> end)
      : steps(std::move(s)), giveUp(std::move(end)), shells(zqgui::app().shellCount) {
    timer = XtAppAddTimeOut(zqgui::app().appContext, 50, tick, this);
  }
  ~DialogScript() {
    if (timer) XtRemoveTimeOut(timer);
  }
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  bool done() const { return next == steps.size(); }

  static void tick(XtPointer data, XtIntervalId*) {
    auto* s = static_cast<DialogScript*>(data);
    s->timer = 0;
    auto* d = dynamic_cast<D*>(newestShell(s->shells));
    if (d && s->next < s->steps.size()) {
      s->seen = d;
      s->steps[s->next++](d);
    }
    if (s->next >= s->steps.size()) return;
    if (--s->ticksLeft > 0)
      s->timer = XtAppAddTimeOut(zqgui::app().appContext, 50, tick, s);
    else if (d && s->giveUp)
      s->giveUp(d);
  }
};

// The push button of the action area with that widget name, or null.
inline Widget actionButton(MotifDialogShell* d, const char* name) {
  MotifDialogBoxActionArea* area = d->getActionArea();
  for (int i = 0; i < area->getButtonCount(); i++)
    if (std::strcmp(XtName(area->buttons[i]->widget), name) == 0) return area->buttons[i]->widget;
  return nullptr;
}

}  // namespace wintest
