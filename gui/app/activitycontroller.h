// The progress window of one running operation and which of its two forms
// is shown, the detailed or the compact one. The statistics objects send
// every update through it, the session's feedback routine reaches the
// window through it, and every inform of the window that it does not
// handle itself goes to the operation controller that made it.
//
// Every operation starts with the detailed window. The windows' less and
// more buttons (3202, 3204) switch forms with the window's state (stop
// requested, complete, skip pending) carried over; the parent then gets
// 3505 and redisplays its statistics, so the new window shows every field
// at once.
//
// Those buttons act inside the old window's own code (its status update
// dispatches the queued events, or its callback runs from the event loop),
// so the old window is only hidden at the switch. It is deleted once no
// window's code is running: at the next update, switch, destruction of
// the windows or of this controller that comes from outside a window.
//
// The windows are made through the window makers (activityHigh and
// activityLow; restActivityHigh and restActivityLow for a restore or
// retrieve). An update of the other kind than the window answers 0.
#pragma once

#include <vector>

#include "activityview.h"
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
  // Deletes every window it still has.
  ~DcgActivityController() override;

  // 3202 and 3204 switch the form; every other code goes to the parent,
  // whose answer is returned.
  int cgListenToInforms(unsigned short code, void* data) override;
  virtual int cgShowActivity();
  virtual int cgHideActivity();
  // Destroys any window and makes the detailed window of the type.
  virtual int cgCreateActivityWindow(cgActivityWindowType type, MotifComponent* owner, MotifComponent* supervisor);
  virtual int cgDestroyActivityWindow();
  virtual int cgActionComplete();
  // The current window, or null when there is none.
  virtual MotifComponent* cgGetWindowAsOwner();
  virtual MotifComponent* cgGetWindowAsSupervisor();
  virtual int cgAdjustNLS(cliFuncState_t operation);
  // The window's answer to the update: 140, 101 after Stop; 0 without a
  // backup window.
  virtual int cgUpdateStatus(DcgBackupStatus status, unsigned int mask);
  // The same for a restore or retrieve with its window; the record is
  // read, not kept.
  virtual int cgUpdateStatus(const DcgRestoreStatus& status, unsigned int mask);

  void cgSwitchToLow();
  void cgSwitchToHigh();

  // The session's feedback routine; controller is the activity controller.
  static void cgSessionFeedBack(sessFeedbackState_t state, void* controller);

  int cgGetDetailLevel() const { return detailLevel; }
  cgActivityWindowType cgGetWindowType() const { return windowType; }
  DActivityView* cgGetWindow() const { return window; }

 protected:
  int detailLevel = 0;  // 1 compact, 2 detailed, 0 before the first window
  cgActivityWindowType windowType = ACTIVITY_NONE;
  MotifComponent* owner = nullptr;
  MotifComponent* supervisor = nullptr;
  cliFuncState_t operation = cliBackup;

 private:
  // Switches to the compact (1) or detailed (2) form.
  void switchTo(int level);
  DActivityView* make(int level);
  // Deletes the windows hidden by earlier switches, unless a window's
  // status update or a switch is running.
  void reapRetired();
  // The current window's answer to update when it is of type, else 0.
  template <class Update>
  int updateWindow(cgActivityWindowType type, Update update);
  void destroyAll();

  DActivityView* window = nullptr;
  std::vector<DActivityView*> retired;
  int updating = 0;  // window status updates and switches in progress
};
