// The options of a restore or retrieve: which kinds of objects, and
// whether and how existing objects are replaced.
#pragma once

#include "basewindow.h"
#include "restoptions.h"

class MotifBorderLineForm;
class MotifLabelForm;
class MotifLineForm;
class MotifRadioBox;
class MotifToggleButton;

class DRestoreOptionsDialog : public DBaseWindow {
 public:
  enum { kOpen = 0, kOk = 1, kCancel = 2 };
  enum { kBoth = 0, kFilesOnly = 1, kDirectoriesOnly = 2 };
  enum { kPrompt = 0, kNoReplace = 1, kReplace = 2 };

  DRestoreOptionsDialog(MotifComponent* parent, MotifApplication* application);
  ~DRestoreOptionsDialog() override = default;

  // Shows options; OK writes the choices into it and returns 0, Cancel
  // leaves it and returns 101.
  static int ciDoRestoreOptions(DcgRestOptions* options, MotifComponent* parent);
  virtual void ciSetOptions(DcgRestOptions* options);
  DcgRestOptions* ciGetOptions() { return record; }

  DcgRestOptions* record = nullptr;
  int endState = kOpen;
  MotifBorderLineForm* typesFrame = nullptr;
  MotifToggleButton* replaceAllToggle = nullptr;
  MotifToggleButton* ifNewerToggle = nullptr;
  MotifLabelForm* heading = nullptr;
  MotifLineForm* replaceAllRow = nullptr;
  MotifRadioBox* typesChoice = nullptr;
  MotifRadioBox* replaceChoice = nullptr;

  void handleReplaceButton();
  void OkCB();

 private:
  static void ok_cb(Widget, void* self, void*);
  static void cancel_cb(Widget, void* self, void*);
  static void replace_cb(Widget, void* self, void*);
};
