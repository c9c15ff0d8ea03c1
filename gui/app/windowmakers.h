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

#include "zqtypes.h"

class DBaseWindow;
class DFailedListView;
class DcgBaseController;
class DcgFileSystemTree;
class DcgRestoreSelection;
class DcgHubController;
class DcgTraceController;
class DTraceWindow;
class MotifComponent;
struct loginStruct_t;
struct DcgRestoreDestOptions;
struct FailedObjInfo;
struct LinkedList_t;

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
  // The restore selection window on the application object, made but not
  // shown; default none.
  DcgRestoreSelection* (*restoreByTree)(MotifComponent* application, MotifComponent* mainView);
  // The modal destination dialog of a restore or retrieve over the record
  // (written only on OK): 0 for OK, 101 for cancel; default 101.
  int (*restoreDestination)(DcgRestoreDestOptions* destination, MotifComponent* window, MotifComponent* owner);
  // The prompt about an object that exists (denied 0) or cannot be written
  // (denied 1), with the local object's name, directory, date and size and
  // the incoming object's name, date and size: 141 replace, 142 leave, 904
  // replace all, 905 leave all, 101 cancel; default 101.
  int (*fileExists)(const char* name, const char* directory, const char* existingDate, const char* existingSize,
                    const char* incomingName, const char* incomingDate, const char* incomingSize, zqBool_t denied,
                    MotifComponent* supervisor, MotifComponent* owner);
  // The prompt for a volume mount: 908 to 912, or 101; default 101.
  int (*mountPrompt)(const char* object, const char* volume, const char* device, zqBool_t restore,
                     zqBool_t mediaWait, MotifComponent* supervisor, MotifComponent* owner);
  // The choice among interrupted restores (a list of RestartChoiceItem): 0
  // restart and 923 delete, each with the row's index in *chosen; 101
  // cancel; default 101.
  int (*restartable)(MotifComponent* application, MotifComponent* mainView, LinkedList_t* choices,
                     unsigned int* chosen);
  // The failed-objects window of a run, shown, its controller set; default
  // none.
  DFailedListView* (*failedListCreate)(MotifComponent* supervisor, MotifComponent* owner,
                                       DcgBaseController* controller);
  // Shows a list of FailedObjInfo records; adds one record; closes and
  // deletes the window; each default nothing.
  void (*failedListInit)(DFailedListView* view, LinkedList_t* failures);
  void (*failedListInsert)(DFailedListView* view, FailedObjInfo* failure);
  void (*failedListDestroy)(DFailedListView* view);
  // The modal estimate of the time the tree's selection takes; default
  // nothing shown.
  void (*estimation)(DBaseWindow* window, DcgFileSystemTree* tree);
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
DcgRestoreSelection* cgWinRestoreByTree(MotifComponent* application, MotifComponent* mainView);  // null
int cgWinRestoreDestination(DcgRestoreDestOptions* destination, MotifComponent* window,
                            MotifComponent* owner);                                          // RC_ABORT_BY_USER
int cgWinFileExists(const char* name, const char* directory, const char* existingDate, const char* existingSize,
                    const char* incomingName, const char* incomingDate, const char* incomingSize, zqBool_t denied,
                    MotifComponent* supervisor, MotifComponent* owner);                      // RC_ABORT_BY_USER
int cgWinMountPrompt(const char* object, const char* volume, const char* device, zqBool_t restore,
                     zqBool_t mediaWait, MotifComponent* supervisor, MotifComponent* owner);  // RC_ABORT_BY_USER
int cgWinRestartable(MotifComponent* application, MotifComponent* mainView, LinkedList_t* choices,
                     unsigned int* chosen);                                                  // RC_ABORT_BY_USER
DFailedListView* cgWinFailedListCreate(MotifComponent* supervisor, MotifComponent* owner,
                                       DcgBaseController* controller);                       // null
void cgWinFailedListInit(DFailedListView* view, LinkedList_t* failures);                       // nothing
void cgWinFailedListInsert(DFailedListView* view, FailedObjInfo* failure);                     // nothing
void cgWinFailedListDestroy(DFailedListView* view);                                            // nothing
void cgWinEstimation(DBaseWindow* window, DcgFileSystemTree* tree);                            // nothing
