// What the controllers of a run begun from a server-tree selection window
// (restore, retrieve, archive delete) share: the end of a run, the close of
// its progress window and the close of the controller itself, each from a
// zero-delay timer so that nothing is deleted inside the callback that
// asked for it.
//
// A controller C using these steps has the members running, closeAfterRun,
// closeTimer, progressTimer, showWindowAfterRun, activity, statistics,
// failedView, window and parentController, a cgCancelPrimaryView that
// deletes its window and tree, and the static timer callbacks closeNow and
// progressClosed that call the steps below; it names RunWindowSteps<C> its
// friend.
#pragma once

#include <X11/Intrinsic.h>

#include "activitycontroller.h"
#include "basecontroller.h"
#include "basewindow.h"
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

template <class C>
struct RunWindowSteps {
  // fn from a zero-delay timer (once while timer is set), or at once
  // without an event loop.
  static void later(C* me, XtIntervalId& timer, XtTimerCallbackProc fn) {
    XtAppContext context = runlife::appContext();
    if (!context) fn(me, nullptr);
    else if (!timer) timer = XtAppAddTimeOut(context, 0, fn, me);
  }
  // The close: deferred to the run's end inside a run (a nested loop of one
  // of its prompts); else the window and tree go and the parent is told
  // with closedInform, after which nothing of the controller is touched (the
  // parent may delete it).
  static void closeNow(C* me, unsigned short closedInform) {
    me->closeTimer = 0;
    if (me->running) {
      me->closeAfterRun = 1;
      return;
    }
    me->cgCancelPrimaryView();
    if (DcgBaseController* parent = me->parentController) parent->cgListenToInforms(closedInform, nullptr);
  }
  // The progress window closed: the run's parts go, and the selection
  // window comes back or the controller closes.
  static void progressClosed(C* me) {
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
      later(me, me->closeTimer, C::closeNow);
    }
  }
  // The run is over. Without a progress window no one tells when it
  // closes: the run's end stands for it.
  static void runEnded(C* me) {
    me->running = 0;
    if (!me->activity || !me->activity->cgGetWindowAsOwner()) later(me, me->progressTimer, C::progressClosed);
    if (me->closeAfterRun) {
      me->closeAfterRun = 0;
      later(me, me->closeTimer, C::closeNow);
    }
  }
};
