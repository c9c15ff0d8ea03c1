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

// Answers every D that comes up while it lives, for dialogs opened inside
// a run: step(d, stage) runs once a tick on the newest shell while it is a
// viewable D, stage counting from 0 for each new dialog (told apart by its
// X window, as one may take the place of another in memory); it returns
// true once it ended the dialog's loop.
template <class D>
struct Responder {
  std::function<bool(D*, int)> step;
  int dialogs = 0;  // how many came up
  Window current = 0;
  int stage = 0;
  int ticksLeft = 2400;
  XtIntervalId timer = 0;

  explicit Responder(std::function<bool(D*, int)> s) : step(std::move(s)) { arm(); }
  ~Responder() {
    if (timer) XtRemoveTimeOut(timer);
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void arm() { timer = XtAppAddTimeOut(zqgui::app().appContext, 50, tick, this); }
  static void tick(XtPointer data, XtIntervalId*) {
    auto* r = static_cast<Responder*>(data);
    r->timer = 0;
    MotifApplication& a = zqgui::app();
    D* d = a.shellCount ? dynamic_cast<D*>(a.shells[a.shellCount - 1]) : nullptr;
    if (d && zqgui::viewable(d->shellWidget())) {
      Window w = XtWindow(d->shellWidget());
      if (w != r->current) {
        r->current = w;
        r->stage = 0;
        r->dialogs++;
      }
      if (r->stage >= 0 && r->step(d, r->stage++)) r->stage = -1;
    }
    if (--r->ticksLeft > 0) r->arm();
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
