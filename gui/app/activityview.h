// What the activity controller asks of a progress window. The windows
// live in gui/windows and are made through the window makers; the
// controller reaches them only through this interface.
#pragma once

#include "basetree.h"
#include "session.h"

class DcgBaseController;
class MotifComponent;
struct DcgBackupStatus;
struct DcgRestoreStatus;

// The state a progress window hands to the one that replaces it.
struct DActivStatusVariables {
  int stopRequested = 0;
  int complete = 0;  // the run ended or a stop is under way: Stop closes
  int skipPending = 0;
};

class DActivityView {
 public:
  virtual ~DActivityView() = default;

  // The window as the owner and supervisor of what is opened over it.
  virtual MotifComponent* ciComponent() = 0;
  virtual void ciShowActivity() = 0;
  virtual void ciHideActivity() = 0;
  // Where the window sends its informs.
  virtual void ciSetController(DcgBaseController* controller) = 0;
  // Shows what the mask marks as changed and lets the queued events act:
  // 101 when the user asked to stop since the last update, else 140.
  virtual int ciUpdateBackupStatus(const DcgBackupStatus& status, unsigned int mask) = 0;
  // The same for a restore or retrieve; a window of the other kind
  // answers 0 and shows nothing.
  virtual int ciUpdateRestoreStatus(const DcgRestoreStatus& status, unsigned int mask) {
    (void)status;
    (void)mask;
    return 0;
  }
  virtual void ciActionComplete() = 0;
  virtual void ciAdjustNLS(cliFuncState_t operation) = 0;
  virtual void ciSessionFeedBack(sessFeedbackState_t state) = 0;
  virtual DActivStatusVariables ciGetState() = 0;
  virtual void ciSetState(DActivStatusVariables state) = 0;
};
