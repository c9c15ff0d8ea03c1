// The activity controller.
#include "activitycontroller.h"

#include "backupstats.h"
#include "informcodes.h"
#include "windowmakers.h"

namespace {

enum : int { kCompact = 1, kDetailed = 2 };

}  // namespace

DcgActivityController::DcgActivityController(DcgBaseController* parent) : DcgBaseController(parent) {}

DcgActivityController::~DcgActivityController() { destroyAll(); }

int DcgActivityController::cgListenToInforms(unsigned short code, void* data) {
  switch (code) {
    case INF_PROGRESS_LESS: cgSwitchToLow(); return 0;
    case INF_PROGRESS_MORE: cgSwitchToHigh(); return 0;
    default: return parentController ? parentController->cgListenToInforms(code, data) : 0;
  }
}

int DcgActivityController::cgShowActivity() {
  if (window) window->ciShowActivity();
  return 0;
}

int DcgActivityController::cgHideActivity() {
  if (window) window->ciHideActivity();
  return 0;
}

// Gives null for ACTIVITY_NONE, and the callers take a null from here as having no window. It
// reads owner, supervisor and windowType, so these must be set first.
DActivityView* DcgActivityController::make(int level) {
  const bool detailed = level == kDetailed;
  switch (windowType) {
    case ACTIVITY_BACKUP:
      return detailed ? cgWinActivityHigh(owner, supervisor, this) : cgWinActivityLow(owner, supervisor, this);
    case ACTIVITY_RESTORE:
      return detailed ? cgWinRestActivityHigh(owner, supervisor, this)
                      : cgWinRestActivityLow(owner, supervisor, this);
    default: return nullptr;
  }
}

int DcgActivityController::cgCreateActivityWindow(cgActivityWindowType type, MotifComponent* o, MotifComponent* s) {
  owner = o;
  supervisor = s;
  // This resets windowType to ACTIVITY_NONE, so the new type is stored after it and before make,
  // which chooses the window by it.
  cgDestroyActivityWindow();
  windowType = type;
  window = make(kDetailed);
  detailLevel = kDetailed;
  return 0;
}

// Does not look at updating, unlike reapRetired, so it must not be reached from inside a window's
// own code.
void DcgActivityController::destroyAll() {
  for (DActivityView* w : retired) delete w;
  retired.clear();
  delete window;
  window = nullptr;
}

int DcgActivityController::cgDestroyActivityWindow() {
  destroyAll();
  windowType = ACTIVITY_NONE;
  detailLevel = 0;
  return 0;
}

void DcgActivityController::reapRetired() {
  // updating is a count because calls nest: a button pressed during an update (1) enters switchTo
  // (2), whose inform can bring another update (3). The hidden window is deleted only by a call
  // that finds the count back at 0.
  if (updating) return;
  for (DActivityView* w : retired) delete w;
  retired.clear();
}

int DcgActivityController::cgActionComplete() {
  reapRetired();
  if (window) window->ciActionComplete();
  return 0;
}

MotifComponent* DcgActivityController::cgGetWindowAsOwner() { return window ? window->ciComponent() : nullptr; }
MotifComponent* DcgActivityController::cgGetWindowAsSupervisor() { return cgGetWindowAsOwner(); }

int DcgActivityController::cgAdjustNLS(cliFuncState_t op) {
  // Kept even when there is no window, since switchTo passes it to each window it makes.
  operation = op;
  if (window) window->ciAdjustNLS(op);
  return 0;
}

template <class Update>
int DcgActivityController::updateWindow(cgActivityWindowType type, Update update) {
  // Comes before the type test, so even an update of the other kind, which answers 0, clears out
  // the hidden windows.
  reapRetired();
  if (windowType != type || !window) return 0;
  // The window may be replaced while its update dispatches events: the
  // update finishes on the window it began with, which is kept until then.
  DActivityView* current = window;
  ++updating;
  int answer = update(current);
  --updating;
  return answer;
}

int DcgActivityController::cgUpdateStatus(DcgBackupStatus status, unsigned int mask) {
  return updateWindow(ACTIVITY_BACKUP, [&](DActivityView* w) { return w->ciUpdateBackupStatus(status, mask); });
}

int DcgActivityController::cgUpdateStatus(const DcgRestoreStatus& status, unsigned int mask) {
  return updateWindow(ACTIVITY_RESTORE, [&](DActivityView* w) { return w->ciUpdateRestoreStatus(status, mask); });
}

void DcgActivityController::cgSwitchToLow() { switchTo(kCompact); }
void DcgActivityController::cgSwitchToHigh() { switchTo(kDetailed); }

void DcgActivityController::switchTo(int level) {
  // This must precede the increment below, which would otherwise make reapRetired return without
  // deleting anything.
  reapRetired();
  // The switching window's own callback may be running (from the event
  // loop once the run has ended): the redisplay that 3505 brings must not
  // delete it.
  ++updating;
  // Asking for the form already shown makes no window, but the parent is still informed below.
  if (level != detailLevel && windowType != ACTIVITY_NONE) {
    // The new window first: without it the old one stays.
    if (DActivityView* fresh = make(level)) {
      DActivityView* old = window;
      DActivStatusVariables state;
      // There is no old window when an earlier make gave null; the new one then keeps its own
      // initial state.
      if (old) {
        state = old->ciGetState();
        old->ciHideActivity();
        // The old window is kept here instead of deleted, as the button that led to this call may
        // belong to it.
        retired.push_back(old);
      }
      window = fresh;
      detailLevel = level;
      if (old) fresh->ciSetState(state);
      fresh->ciAdjustNLS(operation);
    }
  }
  // Sent after window and detailLevel have changed, so that the updates it causes reach the new
  // window, and before the decrement, so that they cannot delete the old one.
  if (parentController) parentController->cgListenToInforms(INF_PROGRESS_CHANGED, nullptr);
  --updating;
}

// A static routine that gets the controller back as an untyped pointer. A null controller, or one
// without a window, drops the feedback.
void DcgActivityController::cgSessionFeedBack(sessFeedbackState_t state, void* controller) {
  auto* c = static_cast<DcgActivityController*>(controller);
  if (c && c->window) c->window->ciSessionFeedBack(state);
}
