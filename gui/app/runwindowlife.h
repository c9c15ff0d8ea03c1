// What the controllers of a run begun from a server-tree selection window
// (restore, retrieve, archive delete) share: the end of a run, the close of
// its progress window and the close of the controller itself, each from a
// zero-delay timer so that nothing is deleted inside the callback that
// asked for it.
//
// A controller C using these steps has the members running, closeAfterRun,
// closeTimer, progressTimer, showWindowAfterRun, activity, statistics,
// failedView, window, tree and parentController.
#pragma once

#include <X11/Intrinsic.h>

#include "activitycontroller.h"
#include "basecontroller.h"
#include "basewindow.h"
#include "informcodes.h"
#include "windowmakers.h"
#include "zqtypes.h"

namespace runlife {

// The application's event loop, or null without one.
XtAppContext appContext();
// 1 when the options ask for the selection window back after a run.
int treeViewAfterRun();
// The busy cursor on or off.
void spin(zqBool_t on);
// rc as a warning through the return-code map.
void alertRc(int rc);

}  // namespace runlife

// The steps, as a base of the controller C (which names it its friend and
// gives kClosedInform, the inform its parent is told on closing).
template <class C>
class RunWindowSteps {
 protected:
  // fn from a zero-delay timer (once while timer is set), or at once
  // without an event loop.
  void later(XtIntervalId& timer, XtTimerCallbackProc fn) {
    C* me = self();
    XtAppContext context = runlife::appContext();
    if (!context) fn(me, nullptr);
    else if (!timer) timer = XtAppAddTimeOut(context, 0, fn, me);
  }
  // Closing runs once the callback that asked for it has returned: the
  // window and this controller may be deleted by it.
  void postClose() { later(self()->closeTimer, closeNow); }
  // The close: deferred to the run's end inside a run (a nested loop of one
  // of its prompts); else the window and tree go and the parent is told,
  // after which nothing of the controller is touched (the parent may delete
  // it).
  static void closeNow(XtPointer p, XtIntervalId*) {
    C* me = static_cast<C*>(p);
    me->closeTimer = 0;
    if (me->running) {
      me->closeAfterRun = 1;
      return;
    }
    me->cgCancelPrimaryView();
    if (DcgBaseController* parent = me->parentController) parent->cgListenToInforms(C::kClosedInform, nullptr);
  }
  // The window and its tree deleted; a controller with more to drop gives
  // its own.
  int cgCancelPrimaryView() {
    C* me = self();
    if (me->window) {
      delete me->window;
      me->window = nullptr;
      delete me->tree;
      me->tree = nullptr;
    }
    return 0;
  }
  // The progress window closed (3500), from a timer once its own callback
  // has returned: the run's parts go, and the selection window comes back
  // or the controller closes.
  static void progressClosed(XtPointer p, XtIntervalId*) {
    C* me = static_cast<C*>(p);
    me->progressTimer = 0;
    if (me->running || (!me->activity && !me->statistics)) return;
    if (me->failedView) cgWinFailedListDestroy(me->failedView);
    me->failedView = nullptr;
    if (me->statistics) me->statistics->cgDestroyActivityView();
    delete me->activity;
    delete me->statistics;
    me->activity = nullptr;
    me->statistics = nullptr;
    if (me->showWindowAfterRun == 1 && me->window) {
      me->showWindowAfterRun = runlife::treeViewAfterRun();
      me->window->ciGetBaseWindow()->ciShowWindow();
    } else {
      me->postClose();
    }
  }
  // The informs of a run's progress and failed-objects windows and of the
  // filter indicator, which every such controller answers alike: true with
  // *result set when code is one of them.
  bool runInform(unsigned short code, void* data, int* result) {
    C* me = self();
    *result = 0;
    switch (code) {
      case INF_STOPPED:
        // The progress window's own callback is still running.
        later(me->progressTimer, progressClosed);
        return true;
      case INF_FAILED_LIST:
        if (me->failedView) {
          cgWinFailedListToFront(me->failedView);
          return true;
        }
        if (!me->activity || !me->statistics) return true;
        me->failedView = cgWinFailedListView(me->activity->cgGetWindowAsSupervisor(),
                                             me->activity->cgGetWindowAsOwner(), me, me->statistics->cgGetFailedList());
        me->statistics->cgSetFailedListView(me->failedView);
        return true;
      case INF_PROGRESS_CHANGED:
        if (me->statistics) me->statistics->cgRedisplayStats();
        return true;
      case INF_FAILED_LIST_GONE:
        me->failedView = nullptr;
        if (me->statistics) me->statistics->cgSetFailedListView(nullptr);
        return true;
      case INF_FILTER_BUTTON:
        if (me->window && data) me->window->ciUpdateFilterStatusButton(*static_cast<int*>(data));
        return true;
      default: return false;
    }
  }
  // The run is over. Without a progress window no one tells when it
  // closes: the run's end stands for it.
  void runEnded() {
    C* me = self();
    me->running = 0;
    if (!me->activity || !me->activity->cgGetWindowAsOwner()) later(me->progressTimer, progressClosed);
    if (me->closeAfterRun) {
      me->closeAfterRun = 0;
      me->postClose();
    }
  }

 private:
  C* self() { return static_cast<C*>(this); }
};
