// The progress window of one running operation and which of its two forms
// is shown, the detailed or the compact one. The statistics objects send
// every update through it, the session's feedback routine reaches the
// window through it, and every inform of the window that it does not
// handle itself goes to the operation controller that made it.
//
// The progress windows come with their own component: until they are
// there the controller has no window, cgUpdateStatus answers 0 (which the
// statistics take as "go on"), and the controller that runs an operation
// sees from cgGetWindowAsOwner that no window will tell it when the user
// closed the progress.
#pragma once

#include "basecontroller.h"
#include "basetree.h"
#include "session.h"

class MotifComponent;
struct DcgBackupStatus;
struct DcgRestoreStatus;

enum cgActivityWindowType { ACTIVITY_NONE = 0, ACTIVITY_BACKUP = 1, ACTIVITY_RESTORE = 2 };

class DcgActivityController : public DcgBaseController {
 public:
  explicit DcgActivityController(DcgBaseController* parent);
  ~DcgActivityController() override;

  // 3202 and 3204 switch the form; every other code goes to the parent,
  // whose answer is returned.
  int cgListenToInforms(unsigned short code, void* data) override;
  virtual int cgShowActivity();
  virtual int cgHideActivity();
  virtual int cgCreateActivityWindow(cgActivityWindowType type, MotifComponent* owner, MotifComponent* supervisor);
  virtual int cgDestroyActivityWindow();
  virtual int cgActionComplete();
  // The current window, or null when there is none.
  virtual MotifComponent* cgGetWindowAsOwner();
  virtual MotifComponent* cgGetWindowAsSupervisor();
  virtual int cgAdjustNLS(cliFuncState_t operation);
  // The window's answer to the update: 140, 101 after Stop; 0 without a window.
  virtual int cgUpdateStatus(DcgBackupStatus status, unsigned int mask);
  // The same for a restore or retrieve; the record is read, not kept.
  virtual int cgUpdateStatus(const DcgRestoreStatus& status, unsigned int mask);

  // The session's feedback routine; controller is the activity controller.
  static void cgSessionFeedBack(sessFeedbackState_t state, void* controller);

 protected:
  int detailLevel = 0;  // 1 compact, 2 detailed, 0 before the first window
  cgActivityWindowType windowType = ACTIVITY_NONE;
  MotifComponent* owner = nullptr;
  MotifComponent* supervisor = nullptr;
  cliFuncState_t operation = cliBackup;
};
