// The common part of the progress windows of a backup, archive or archive
// delete (the compact DActivityLow and the detailed DActivityHigh): the
// stop and skip buttons, the state that a switch between the two carries
// over, and the end of every status update, which brings the display up to
// date and lets the queued events act (the only point where the window's
// buttons act during a run).
//
// Flags: stop requested (until the next update answers 101), complete (the
// run ended or a stop is under way; the stop button then closes the window
// through 3500), skip pending (from an accepted skip until the next
// object starts).
//
// The display is brought up to date and the events dispatched at most once
// in updateIntervalMs: an update arrives for every object of a run, and a
// round trip to the X server per object would cost more than the object.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdint>
#include <string>

#include "activityview.h"
#include "basewindow.h"

class DcgBaseController;
class MotifButton;
class MotifLabel;

class DActivityWindow : public DBaseWindow, public DActivityView {
 public:
  DActivityWindow(MotifComponent* parent, MotifApplication* application);
  // Unmaps the window (its position is kept under its key) first.
  ~DActivityWindow() override;

  MotifComponent* ciComponent() override { return this; }
  void ciShowActivity() override { ciShowWindow(); }
  void ciHideActivity() override { ciHideWindow(); }
  void ciSetController(DcgBaseController* c) override { controller = c; }
  // The base shows nothing: it lets the events act and answers.
  int ciUpdateBackupStatus(const DcgBackupStatus& status, unsigned int mask) override;
  void ciActionComplete() override;
  void ciAdjustNLS(cliFuncState_t) override {}
  void ciSessionFeedBack(sessFeedbackState_t) override {}
  DActivStatusVariables ciGetState() override { return state; }
  void ciSetState(DActivStatusVariables s) override;
  static void ciDestroyActivityView(DActivityWindow* window) { delete window; }

  // Asks the controller to skip the current object (3502 with an empty
  // name); its answer.
  virtual int HandleSkipButton();
  void HandleStopButton();
  static void stop_cb(Widget, void* self, void*);
  static void skip_cb(Widget, void* self, void*);

  // 0 lets every update repaint and dispatch (the tests' setting).
  static int updateIntervalMs;

  DcgBaseController* controller = nullptr;
  DActivStatusVariables state;
  MotifButton* stopButton = nullptr;
  MotifButton* skipButton = nullptr;
  MotifApplication* app;

 protected:
  // The display, the events and the answer: 101 once after a stop, else 140.
  int finishUpdate();
  // The record names its object (bit 8): a pending skip ends when that is
  // another object than the one being skipped. A whole redisplay names
  // the same object again and leaves the skip pending.
  void objectNamed(const DcgBackupStatus& status);
  // What the skip is for: the object named last.
  void skipAccepted();
  // The buttons of a finished run: Stop becomes Close.
  void showComplete();
  // The buttons while a skip is under way.
  void showSkipping();
  // Sets a label's text only when it changes: each change is a repaint.
  static void show(MotifLabel* label, const char* text);
  // A count with thousands separators.
  static void showCount(MotifLabel* label, uint32_t count);
  // The title and the help section of the operation kind; false (nothing
  // changed) for a kind that is none of backup, archive, archive delete.
  bool adjustTitleAndHelp(cliFuncState_t kind);
  // Asks the controller for the failed objects window.
  void askFailedList();
  void spin(int on);

 private:
  void endPendingSkip();

  long lastFlushMs = -1;
  std::string currentObject;
  std::string skipObject;  // empty: not known yet (a skip taken over from another window)
};
