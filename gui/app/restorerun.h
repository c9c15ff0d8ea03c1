// What the restore and the retrieve controllers share of a run begun from
// their windows: the parts one run makes, and its start (the session
// checked, the destination asked, the window hidden, the progress window
// and the statistics made).
#pragma once

#include "activitycontroller.h"
#include "basewindow.h"
#include "memalloc.h"
#include "objectname.h"
#include "restoreobj.h"
#include "restorestats.h"
#include "runwindowlife.h"
#include "sesscheck.h"
#include "windowmakers.h"

// What one run makes and gives back on every road out.
struct DcgRestoreRunParts {
  RestoreObj_t* obj = nullptr;
  RestSpec spec{};
  volSpec_t* volume = nullptr;
  fileSpec_t* source = nullptr;
  fileSpec_t* dest = nullptr;
  DcgRestoreRunParts() = default;
  DcgRestoreRunParts(const DcgRestoreRunParts&) = delete;
  DcgRestoreRunParts& operator=(const DcgRestoreRunParts&) = delete;
  ~DcgRestoreRunParts() {
    rmDestroyRestSpec(&spec);
    delete_RestoreObj(obj);
    fmDeleteFileSpec(source);
    fmDeleteFileSpec(dest);
    fmDeleteVolSpec(volume);
  }
};

// The start of a run of the operation (cliRestore or cliRetrieve) over
// objects of restType. False when it does not go ahead: the session could
// not be used (told, and the controller closes), the user cancelled the
// destination, or memory ran out (told, and the controller closes). True
// with the run marked running, its window hidden and run's parts made.
template <class C>
bool cgBeginRestoreRun(C* me, DcgRestoreRunParts& run, cliFuncState_t operation, int restType) {
  me->showWindowAfterRun = runlife::treeViewAfterRun();
  runlife::spin(1);
  const int rc = CheckSession(me->session, 0);
  runlife::spin(0);
  if (rc != 0) {
    runlife::alertRc(rc);
    me->postClose();
    return false;
  }
  DBaseWindow* base = me->window->ciGetBaseWindow();
  // Where the objects go is asked before every run.
  if (cgWinRestoreDestination(me->destination, base, base) == RC_ABORT_BY_USER) return false;

  runlife::spin(1);
  base->ciHideWindow();
  me->running = 1;
  run.volume = fmNewVolSpec(nullptr);
  run.dest = fmNewFileSpec("", "", "");
  run.source = fmNewFileSpec("", "", "");
  if (!me->activity)
    me->activity = new ("cgBeginRestoreRun", "DcgActivityController", "activity") DcgActivityController(me);
  if (me->activity) me->activity->cgCreateActivityWindow(ACTIVITY_RESTORE, base, base);
  if (!me->statistics)
    me->statistics = new ("cgBeginRestoreRun", "DcgRestoreStats", "statistics")
        DcgRestoreStats(me, me->session, operation, bTrue, me->tree->cgGetCorrTable());
  if (me->statistics)
    run.obj = new_RestoreObj(me->session, restType, DcgRestoreStats::cgRestStatusCallbackInterface, me->statistics);
  if (!run.volume || !run.dest || !run.source || !me->activity || !me->statistics || !run.obj) {
    me->running = 0;
    runlife::spin(0);
    runlife::alertRc(RC_NO_MEMORY);
    me->postClose();
    return false;
  }
  return true;
}
