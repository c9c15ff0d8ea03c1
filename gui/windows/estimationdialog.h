// The estimate of a selection window: a modal dialog that counts the
// selected objects and bytes of the window's tree, showing the running
// count, then the time the transfer will take from the server's transfer
// history. OK closes it (and stops a count in progress); Reset forgets the
// history.
#pragma once

#include <X11/Intrinsic.h>

#include <ctime>

#include "basewindow.h"
#include "int64.h"

class DcgFileSystemTree;
class MotifLabel;
class MotifPushButton;

class DEstimationDialog : public DBaseWindow {
 public:
  DEstimationDialog(MotifComponent* parent, DcgFileSystemTree* tree);
  ~DEstimationDialog() override = default;

  // Runs the whole dialog over parent (the selection window, whose status
  // line it resets after the count); 0 once it is closed. The second
  // component is not used.
  static int ciDoEstimationDialog(MotifComponent* parent, MotifComponent*, DcgFileSystemTree* tree);
  // The count's progress routine: keeps the figures and shows them at most
  // once a second, on every tenth object, dispatching the queued events
  // there; 101 once OK was pressed, else 0.
  static int ciSelFilesCb(unsigned int count, zqUint64_t bytes, void* dialog);
  // One count and estimate; 101 when OK stopped it, else 0.
  int ciCalcEstimatedTime();
  void ciHandleResetButton();

  static void OkButtonCb(Widget, void* self, void*);
  static void ResetButtonCb(Widget, void* self, void*);

  DcgFileSystemTree* tree;
  int stop = 0;
  unsigned int count = 0;
  zqUint64_t bytes{};
  MotifComponent* parentWindow;
  MotifPushButton* okButton = nullptr;
  MotifPushButton* resetButton = nullptr;
  MotifLabel* countLabel = nullptr;
  MotifLabel* bytesLabel = nullptr;
  MotifLabel* timeLabel = nullptr;
  int result = 0;
  int noEstimate = 1;
  time_t lastRefresh = 0;

 private:
  void showFigures();
  // Flushes pending drawing and dispatches the queued events.
  void flushAndDispatch();
};
