// The trace console of the graphical client: installed as the core's
// console callback at start-up, it opens the trace window when the core
// opens the console, shows every trace text there and keeps the same text
// as lines for saving, and switches trace output off and on for the
// window's start/stop button. It lives in gSoup[SOUP_TRACE].
#pragma once

#include "basecontroller.h"
#include "zqtypes.h"

class DTraceWindow;
class TextStoreClass;

// What the core asks of its console callback.
enum trConsoleMsg_t : int { TR_CONSOLE_OPEN = 0, TR_CONSOLE_TEXT = 1, TR_CONSOLE_CLOSE = 2 };

class DcgTraceController : public DcgBaseController {
 public:
  explicit DcgTraceController(DcgBaseController* parent);
  // Deletes the trace lines; the window is the application's.
  ~DcgTraceController() override;

  // The function given to trInstallConsoleCallback with the controller as
  // user data.
  static int cgTraceCallbackInterface(int op, const char* text, void* userData);

  // Open runs cgMsgInit, text runs cgMsgString; anything else gives 0.
  virtual int cgTraceCallbackRoutine(int op, const char* text);
  // Opens the window on the first call: 0, or RC_NO_MEMORY when the window
  // cannot be made (the core then leaves the console off).
  virtual int cgMsgInit(int op, const char* text);
  // Appends text to the window and to the stored lines; 0.
  virtual int cgMsgString(int op, const char* text);
  // Trace output off when it is on, on when it is off.
  virtual void cgStartStopTracing();
  // Writes the stored lines, each followed by a line feed, as a private
  // file in place of path. 0 (also when no window exists, writing nothing),
  // or the errno of the failed write; the old file is then as it was.
  virtual int cgSaveTraceMessages(const char* path);

  zqBool_t cgIsTracing() const { return tracingOn; }
  DTraceWindow* cgGetWindow() const { return window; }
  TextStoreClass* cgGetLines() const { return lines; }

 private:
  TextStoreClass* lines = nullptr;
  DTraceWindow* window = nullptr;
  zqBool_t consoleOpened = 0;
  zqBool_t tracingOn = 1;
};
