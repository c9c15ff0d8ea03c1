// The progress windows of a restore or retrieve: the detailed window
// (counts, rates, elapsed time, the current object with a progress scale,
// the last error, send and receive lights) and the compact one (path,
// failed count, status line). The activity controller makes them, hands
// them every status update with the mask of the fields that changed, and
// switches between them; their informs go to it.
//
// A Stop, once asked for, stands: every update after it answers 101 until
// the window goes. The window is application modal for its lifetime.
//
// An update always takes its effect on the run (the answer, the end of a
// pending skip, the buttons), but the texts it changes are shown at most
// once in kPaintEveryMs: a restore of many small objects updates several
// times per object, and each showing waits on the X server. Changes held
// back are shown by a timer, by the next update that is due, or when the
// run ends.
#pragma once

#include "activityview.h"
#include "basewindow.h"
#include "basetree.h"
#include "restorestats.h"
#include "session.h"

class DcgBaseController;
class MotifButton;
class MotifDialogBoxActionArea;
class MotifLabel;
class MotifLineForm;
class MotifMultiIcon;
class MotifScale;
class MotifTimeDisplay;

// Stop requested, complete, skip pending: what a switch carries over.
using DRestActivStatusVariables = DActivStatusVariables;

class DRestActivityWindow : public DBaseWindow, public DActivityView {
 public:
  enum { kPaintEveryMs = 40 };

  DRestActivityWindow(MotifComponent* parent, MotifApplication* application);
  ~DRestActivityWindow() override;

  MotifComponent* ciComponent() override { return this; }
  void ciShowActivity() override { ciShowWindow(); }
  void ciHideActivity() override { ciHideWindow(); }
  void ciSetController(DcgBaseController* c) override { controller = c; }
  // Not its kind of run: 0, nothing shown.
  int ciUpdateBackupStatus(const DcgBackupStatus&, unsigned int) override { return 0; }
  // Shows what the mask marks as changed; 101 while a Stop stands, else
  // 140. The base shows nothing.
  int ciUpdateRestoreStatus(const DcgRestoreStatus& status, unsigned int mask) override;
  // The run ended: Stop becomes the close button.
  void ciActionComplete() override;
  // Deletes window when it is not null; 1. Never called from inside the
  // window's own callbacks.
  virtual int ciDestroyActivityView(DRestActivityWindow* window);
  // Title and captions for a restore (5) or a retrieve (6).
  void ciAdjustNLS(cliFuncState_t operation) override { (void)operation; }
  void ciSessionFeedBack(sessFeedbackState_t state) override { (void)state; }
  DRestActivStatusVariables ciGetState() override { return state; }
  // Takes over another window's flags with its buttons as they were.
  void ciSetState(DRestActivStatusVariables flags) override;
  virtual void HandleStopButton();
  // Asks the controller to skip the current object (inform 3502); its
  // reply, 159 when accepted.
  virtual int HandleSkipButton();

  // Shows the changes held back now.
  void ciPaintPending();

  DcgBaseController* controller = nullptr;
  DRestActivStatusVariables state{};
  MotifButton* stopButton = nullptr;
  MotifButton* skipButton = nullptr;
  MotifDialogBoxActionArea* actionArea = nullptr;
  MotifApplication* application = nullptr;
  MotifLineForm* workForm = nullptr;

 protected:
  // Held back by update: the last record and the fields changed since
  // they were last shown.
  int takeUpdate(const DcgRestoreStatus& status, unsigned int mask);
  // Shows the fields of mask from record.
  virtual void paint(const DcgRestoreStatus& record, unsigned int mask) {
    (void)record;
    (void)mask;
  }
  // The end of a skip the user confirmed, at the next object.
  void endPendingSkip();
  void setSkipSensitive(bool on);
  void setStopText(int msgNo, bool sensitive);
  static void spinCursor(bool on);
  // The failed count and its button.
  static void showFailed(MotifLabel* count, MotifButton* view, unsigned int failed);
  static void setText(MotifLabel* label, const char* text);

  static void stop_cb(Widget, void* self, void*);
  static void skip_cb(Widget, void* self, void*);
  static void view_failed_cb(Widget, void* self, void*);

  DcgRestoreStatus* pending = nullptr;  // heap: the record is 6 KB
  unsigned int pendingMask = 0;
  long lastPaintMs = 0;
  XtIntervalId paintTimer = 0;

 private:
  static void paint_timer_cb(XtPointer self, XtIntervalId*);
};

class DRestActivityLow : public DRestActivityWindow {
 public:
  DRestActivityLow(MotifComponent* parent, MotifApplication* application);
  ~DRestActivityLow() override;

  int ciUpdateRestoreStatus(const DcgRestoreStatus& status, unsigned int mask) override;
  void ciAdjustNLS(cliFuncState_t operation) override;

  // Made on the application object and shown where the last one was left;
  // the two components are ignored.
  static DRestActivityLow* ciCreateRestActivityLow(MotifComponent*, MotifComponent*);

  MotifButton* viewFailedButton = nullptr;
  MotifLabel* failedCount = nullptr;
  MotifLabel* failedCaption = nullptr;
  MotifLabel* statusText = nullptr;
  MotifLabel* statusCaption = nullptr;
  MotifLabel* pathText = nullptr;
  MotifLabel* pathCaption = nullptr;

 protected:
  void paint(const DcgRestoreStatus& record, unsigned int mask) override;

 private:
  static void more_cb(Widget, void* self, void*);
};

class DRestActivityHigh : public DRestActivityWindow {
 public:
  DRestActivityHigh(MotifComponent* parent, MotifApplication* application);
  ~DRestActivityHigh() override;

  int ciUpdateRestoreStatus(const DcgRestoreStatus& status, unsigned int mask) override;
  void ciActionComplete() override;
  void ciAdjustNLS(cliFuncState_t operation) override;
  void ciSessionFeedBack(sessFeedbackState_t state) override;
  int HandleSkipButton() override;

  static DRestActivityHigh* ciCreateRestActivityHigh(MotifComponent*, MotifComponent*);

  MotifLabel* inspectedCount = nullptr;
  MotifLabel* restoredCount = nullptr;
  MotifLabel* failedCount = nullptr;
  MotifTimeDisplay* elapsedTime = nullptr;
  MotifLabel* sizeText = nullptr;
  MotifScale* progressScale = nullptr;
  MotifLabel* fileNameText = nullptr;
  MotifLabel* pathText = nullptr;
  MotifLabel* transferRate = nullptr;
  MotifLabel* bytesTransferred = nullptr;
  MotifLabel* lastErrorText = nullptr;
  MotifLabel* statusText = nullptr;
  MotifLabel* aggregateRate = nullptr;
  // Elapsed, status, rate, aggregate rate, bytes, inspected, restored,
  // failed, last error, path, file.
  enum { kCaptions = 11, kRestoredCaption = 6 };
  MotifLabel* captions[kCaptions] = {};
  MotifButton* viewFailedButton = nullptr;
  MotifMultiIcon* lightIcon = nullptr;
  int buttonsEnabled = 0;

 protected:
  void paint(const DcgRestoreStatus& record, unsigned int mask) override;

 private:
  static void less_cb(Widget, void* self, void*);
};
