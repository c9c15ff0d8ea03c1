// The activity controller without its progress windows.
#include "activitycontroller.h"

#include "backupstats.h"
#include "informcodes.h"

DcgActivityController::DcgActivityController(DcgBaseController* parent) : DcgBaseController(parent) {}

DcgActivityController::~DcgActivityController() = default;

int DcgActivityController::cgListenToInforms(unsigned short code, void* data) {
  if (code == INF_PROGRESS_LESS || code == INF_PROGRESS_MORE) return 0;
  return parentController ? parentController->cgListenToInforms(code, data) : 0;
}

int DcgActivityController::cgShowActivity() { return 0; }
int DcgActivityController::cgHideActivity() { return 0; }

int DcgActivityController::cgCreateActivityWindow(cgActivityWindowType type, MotifComponent* o, MotifComponent* s) {
  owner = o;
  supervisor = s;
  windowType = type;
  return 0;
}

int DcgActivityController::cgDestroyActivityWindow() {
  windowType = ACTIVITY_NONE;
  detailLevel = 0;
  return 0;
}

int DcgActivityController::cgActionComplete() { return 0; }
MotifComponent* DcgActivityController::cgGetWindowAsOwner() { return nullptr; }
MotifComponent* DcgActivityController::cgGetWindowAsSupervisor() { return nullptr; }

int DcgActivityController::cgAdjustNLS(cliFuncState_t op) {
  operation = op;
  return 0;
}

int DcgActivityController::cgUpdateStatus(DcgBackupStatus, unsigned int) { return 0; }
int DcgActivityController::cgUpdateStatus(const DcgRestoreStatus&, unsigned int) { return 0; }

void DcgActivityController::cgSessionFeedBack(sessFeedbackState_t, void*) {}
