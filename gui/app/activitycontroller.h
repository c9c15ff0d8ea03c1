// The controller of one running operation's progress window: it makes the
// window, passes the statistics' updates and the session's feedback on to
// it, and sends every inform it does not handle to the controller that
// owns the run.
#pragma once

#include "basecontroller.h"
#include "basetree.h"
#include "session.h"

class MotifComponent;
struct DcgRestoreStatus;

enum cgActivityWindowType { ACTIVITY_NONE = 0, ACTIVITY_BACKUP = 1, ACTIVITY_RESTORE = 2 };

class DcgActivityController : public DcgBaseController {
 public:
  explicit DcgActivityController(DcgBaseController* parent);
  ~DcgActivityController() override;

  int cgListenToInforms(unsigned short code, void* data) override;
  virtual int cgShowActivity();
  virtual int cgHideActivity();
  virtual int cgCreateActivityWindow(cgActivityWindowType type, MotifComponent* owner, MotifComponent* supervisor);
  virtual int cgDestroyActivityWindow();
  virtual int cgActionComplete();
  virtual MotifComponent* cgGetWindowAsOwner();
  virtual MotifComponent* cgGetWindowAsSupervisor();
  virtual int cgAdjustNLS(cliFuncState_t operation);
  // The restore window's answer: 140, 101 while the user's stop stands,
  // 0 without a restore window.
  virtual int cgUpdateStatus(const DcgRestoreStatus& status, unsigned int mask);

  static void cgSessionFeedBack(sessFeedbackState_t state, void* controller);

 protected:
  int level = 0;
  cgActivityWindowType type = ACTIVITY_NONE;
  MotifComponent* owner = nullptr;
  MotifComponent* supervisor = nullptr;
  cliFuncState_t operation = cliBackup;
};
