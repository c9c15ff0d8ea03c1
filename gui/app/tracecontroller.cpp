/*
 * Turns the core's console callbacks into a trace window plus a stored copy of its text. The
 * static entry recovers the controller from the user data and dispatches on the operation: open
 * makes the window and empties the store, text goes to both. Text that arrives before a successful
 * open is dropped, and saving writes the store, not the window's contents.
 */
#include "tracecontroller.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "basedataserver.h"
#include "trace.h"
#include "windowmakers.h"

DcgTraceController::DcgTraceController(DcgBaseController* parent) : DcgBaseController(parent) {
  lines = new ("DcgTraceController", "TextStoreClass", "trace lines") TextStoreClass;
  if (lines) lines->addLine("");
}

DcgTraceController::~DcgTraceController() { delete lines; }

int DcgTraceController::cgTraceCallbackInterface(int op, const char* text, void* userData) {
  auto* controller = static_cast<DcgTraceController*>(userData);
  return controller ? controller->cgTraceCallbackRoutine(op, text) : 0;
}

int DcgTraceController::cgTraceCallbackRoutine(int op, const char* text) {
  switch (op) {
    case TR_CONSOLE_OPEN:
      return cgMsgInit(op, text);
    case TR_CONSOLE_TEXT:
      return cgMsgString(op, text);
    default:
      return 0;
  }
}

int DcgTraceController::cgMsgInit(int, const char*) {
  // The flag is set only once a window exists, so a failed open can be tried again.
  if (consoleOpened) return 0;
  window = cgWinTraceWindow(this);
  if (!window) return RC_NO_MEMORY;
  if (lines) {
    lines->deleteAllLines();
    lines->addLine("");
  }
  consoleOpened = 1;
  return 0;
}

int DcgTraceController::cgMsgString(int, const char* text) {
  if (!window) return 0;
  if (!text) text = "";
  cgWinTraceOutput(window, text);
  if (!lines) return 0;
  int last = lines->getNumberOfLines() - 1;
  if (last < 0) {
    lines->addLine("");
    last = 0;
  }
  // A stored line is one line of the saved file: its line feeds are blanks.
  std::string line = lines->getLine(last);
  // The last stored line stays open for more text: after "ab", the text "c\nd" makes it "abc d"
  // and starts a new empty line.
  line += text;
  std::replace(line.begin(), line.end(), '\n', ' ');
  lines->changeLine(last, line.c_str());
  if (std::strchr(text, '\n')) lines->addLine("");
  return 0;
}

void DcgTraceController::cgStartStopTracing() {
  if (tracingOn) {
    tracingOn = 0;
    trStopTracing();
  } else {
    tracingOn = 1;
    trStartTracing();
  }
}

int DcgTraceController::cgSaveTraceMessages(const char* path) {
  if (!window) return 0;
  if (!lines) return RC_NO_MEMORY;
  return lines->saveToPrivateFile(path);
}
