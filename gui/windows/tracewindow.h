// The trace console window: a resizable window whose scrolled text receives
// the core's trace output while tracing goes to the console, with a button
// that stops and restarts trace output and one that saves the collected
// trace into a file the user picks. Its size and position are kept under
// "TraceConsole".
#pragma once

#include "basewindow.h"

class DcgTraceController;
class MotifOptionMenu;
class MotifPushButton;
class MotifText;

class DTraceWindow : public DBaseWindow {
 public:
  DTraceWindow(MotifComponent* parent, MotifApplication* application);
  ~DTraceWindow() override = default;

  // Makes the window on the application object and shows it where it was
  // last hidden; null when it cannot be made.
  static DTraceWindow* ciCreateTraceWindow();

  virtual void ciInitializeConsole() {}
  // Appends text to the end of the shown trace.
  virtual void ciOutputString(const char* text);

  // The buttons' work: start/stop flips tracing and relabels the button;
  // save asks for a file and writes the trace there, a failure shown in a
  // warning box.
  void HandleStartStop();
  void HandleSave();
  // Writes the trace to path through the controller: 0, or the failure
  // after its warning box.
  int ciSaveTo(const char* path);

  static void StartStopCb(Widget w, void* clientData, void* callData);
  static void save_cb(Widget w, void* clientData, void* callData);

  DcgTraceController* controller = nullptr;
  MotifApplication* app = nullptr;
  MotifOptionMenu* optionMenu = nullptr;
  MotifPushButton* startStopButton = nullptr;
  MotifPushButton* saveButton = nullptr;
  MotifText* text = nullptr;

 private:
  void useFixedFont();
};
