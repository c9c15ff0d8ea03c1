// The point-in-time dialog of the restore window: whether the server's
// versions are shown as they stood at a date and time, and which.
#pragma once

#include "dialog.h"
#include "zqtypes.h"

class DcgDateTime;
class DSetDateDialog;
class MotifToggleButton;

class DPitRestore : public DDialog {
 public:
  enum { kOpen = 0, kOk = 1, kCancel = 2 };
  DPitRestore(MotifComponent* parent, MotifApplication* application);
  ~DPitRestore() override;

  // Shows date and the switch; on OK stores the date as the line reads it
  // and the switch, and returns 0; on Cancel 101 with both unchanged.
  static int ciDoPitRestore(DcgDateTime* date, zqBool_t& usePointInTime, MotifComponent* parent);
  void ciSetData(DcgDateTime* date, zqBool_t usePointInTime);
  void ciGetData(DcgDateTime* date, zqBool_t& usePointInTime);
  void ciMakeWindowNLS() {}

  MotifToggleButton* toggle = nullptr;
  DSetDateDialog* dateLine = nullptr;
  int endState = kOpen;

 private:
  static void ok_cb(Widget, void* self, void*);
  static void cancel_cb(Widget, void* self, void*);
};
