// Where a restore or retrieve puts its objects: back where they came from,
// or into a directory with the paths rebuilt in one of four ways. Asked
// before every run; the record changes only on OK.
#pragma once

#include "basewindow.h"
#include "restoptions.h"

class MotifBorderLineForm;
class MotifFileWithSelectionButton;
class MotifLabelForm;
class MotifLineForm;
class MotifPushButton;
class MotifRadioBox;
class MotifToggleButton;

class DRestoreDestinationDialog : public DBaseWindow {
 public:
  enum { kOpen = 0, kOk = 1, kCancel = 2 };
  // Radio positions.
  enum { kOwnLocation = 0, kDirectory = 1 };
  enum { kCompletePath = 0, kPartialPath = 1, kNoBase = 2, kNoPath = 3 };

  DRestoreDestinationDialog(MotifComponent* parent, MotifApplication* application, const char* helpKey,
                            cliFuncState_t operation);
  ~DRestoreDestinationDialog() override = default;

  // Works on a copy of destination, written back only on OK: 0 for OK,
  // 101 for cancel. The components are not used.
  static int ciDoRestoreDestination(DcgRestoreDestOptions* destination, MotifComponent*, MotifComponent*);
  virtual void ciSetOptions(DcgRestoreDestOptions* destination);
  // Writes the choices into the record shown; false (the record unchanged)
  // while the directory shown was too long to hold.
  virtual bool ciGetOptions();

  DcgRestoreDestOptions* record = nullptr;
  MotifFileWithSelectionButton* directoryEntry = nullptr;
  MotifRadioBox* locationChoice = nullptr;
  MotifRadioBox* pathChoice = nullptr;
  MotifLineForm* directoryForm = nullptr;
  MotifBorderLineForm* frame = nullptr;
  MotifToggleButton* pathButtons[3] = {};
  MotifLabelForm* heading = nullptr;
  MotifPushButton* okButton = nullptr;
  int endState = kOpen;

  void HandleRestoreRadioButton();

 private:
  static void ok_cb(Widget, void* self, void*);
  static void cancel_cb(Widget, void* self, void*);
  static void restore_radio_cb(Widget, void* self, void*);
};
