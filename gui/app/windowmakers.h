// The windows that gui/app opens, reached through one table of makers
// that gui/windows installs at start-up with one call (ciInstallWindowMakers
// in gui/windows/installwindows.h, from main and from the test programs).
// gui/app never includes a header of gui/windows: a slot takes and gives
// gui/app's own types (DBaseWindow, the controllers) or a window class that
// gui/app only names and hands back to another slot, never dereferences.
// Until the table is installed, and for a null slot, the defaults in
// windowmakers.cpp apply: no window is made (null), a dialog answers
// RC_ABORT_BY_USER as if cancelled, an action on a window does nothing.
//
// To add a slot (the Part that opens a window adds it):
//  1. a member below, after the last one, with one comment line saying
//     what it makes or does and what its default gives;
//  2. its call-through cgWin... below and in windowmakers.cpp, whose
//     null-slot branch is the slot's one default;
//  3. the window's function in the table of gui/windows/installwindows.cpp,
//     a designated initialiser in the members' order.
// A Part built before the window it opens does 1 and 2 only: its slot
// stays empty, the caller lives with the default, and the issue that
// builds the window does 3. A test that needs a stand-in window copies the
// table with cgGetWindowMakers, replaces its slot and puts the copy back.
#pragma once

class DBaseWindow;
class DcgHubController;
class DcgTraceController;
class DTraceWindow;
class MotifComponent;
struct loginStruct_t;

struct cgWindowMakers_t {
  // The main window's normal and small views on the application object,
  // shown, their controller set; default none.
  DBaseWindow* (*hubNormalView)(MotifComponent* application, DcgHubController* controller);
  DBaseWindow* (*hubSmallView)(MotifComponent* application, DcgHubController* controller);
  // The trace console window, shown with its console ready and its
  // controller set; default none.
  DTraceWindow* (*traceWindow)(DcgTraceController* controller);
  // Appends text to the end of a trace window made above; default nothing.
  void (*traceOutput)(DTraceWindow* window, const char* text);
  // The modal report of an option file value refused at start-up (texts
  // may be null); 0 after OK; default 0, nothing shown.
  int (*preferencesError)(const char* fileName, const char* token, const char* line, const char* message,
                          const char* lineNumber, MotifComponent* parent);
  // The sign-on dialogs and boxes: the body of gsLoginCallback, 0 when the
  // user went on, RC_ABORT_BY_USER when cancelled; default RC_ABORT_BY_USER.
  int (*loginDialogs)(unsigned type, loginStruct_t* record);
};

// Installs a copy of the table (null: every default again).
void cgSetWindowMakers(const cgWindowMakers_t* makers);
// Copies the table as installed.
void cgGetWindowMakers(cgWindowMakers_t* out);

// The slots, or their defaults.
DBaseWindow* cgWinHubNormalView(MotifComponent* application, DcgHubController* controller);  // null
DBaseWindow* cgWinHubSmallView(MotifComponent* application, DcgHubController* controller);   // null
DTraceWindow* cgWinTraceWindow(DcgTraceController* controller);                              // null
void cgWinTraceOutput(DTraceWindow* window, const char* text);                               // nothing
int cgWinPreferencesError(const char* fileName, const char* token, const char* line, const char* message,
                          const char* lineNumber, MotifComponent* parent);                   // 0
int cgWinLoginDialogs(unsigned type, loginStruct_t* record);                                 // RC_ABORT_BY_USER
