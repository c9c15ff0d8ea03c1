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
// To add a slot (the code that opens the window adds it):
//  1. a member below, after the last one, with one comment line saying
//     what it makes or does and what its default gives;
//  2. its call-through cgWin... below and in windowmakers.cpp, whose
//     null-slot branch is the slot's one default;
//  3. the window's function in the table of gui/windows/installwindows.cpp,
//     a designated initialiser in the members' order.
// A controller built before the window it opens does 1 and 2 only: its
// slot stays empty, the caller lives with the default, and the change that
// builds the window does 3. A test that needs a stand-in window copies the
// table with cgGetWindowMakers, replaces its slot and puts the copy back.
#pragma once

#include "zqtypes.h"

class DActivityView;
class DBackupSelectionBase;
class DBaseWindow;
class DcgArchiveCopySelection;
class DcgRetrieveSelection;
class DcgBaseController;
class DcgServerFileSystemTree;
class DcgFileSystemTree;
class DcgFilterEngine;
class DcgRestoreSelection;
class DcgHubController;
class DcgMgmtClassController;
class DcgTraceController;
class DFailedListView;
class DHierArrayView;
class DTraceWindow;
class MotifComponent;
struct DcgBaseNode;
struct FailedObjInfo;
struct LinkedList_t;
struct loginStruct_t;
struct DcgRestoreDestOptions;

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
  // The access rules window with the rules read from the server, shown, its
  // controller set (it sends INF_ACCESS_RULES_CLOSE with itself as data
  // when it is closed, and is deleted as a DBaseWindow); default none.
  DBaseWindow* (*accessRulesWindow)(MotifComponent* owner, DcgBaseController* controller);
  // The modal set user dialog: 0 for Set (node and owner, 64 bytes each,
  // then hold the fields), 140 for Myself, 101 for Cancel; default 101.
  int (*setUser)(char* node, char* owner, MotifComponent* first, MotifComponent* second);
  // The backup selection window on the application object, not yet
  // shown, its controller set; default none.
  DBackupSelectionBase* (*backupByTree)(MotifComponent* application, MotifComponent* mainView,
                                        DcgBaseController* controller);
  // The failed-objects window over the list of FailedObjInfo, shown, its
  // controller set; default none.
  DFailedListView* (*failedListView)(MotifComponent* supervisor, MotifComponent* owner,
                                     DcgBaseController* controller, LinkedList_t* failures);
  // Adds one failure to, raises, or destroys a window made above; default
  // nothing.
  void (*failedListInsert)(DFailedListView* view, FailedObjInfo* failure);
  void (*failedListToFront)(DFailedListView* view);
  void (*failedListDestroy)(DFailedListView* view);
  // The modal estimation of the tree's selection; 0 once closed; default
  // 0, nothing shown.
  int (*estimationDialog)(MotifComponent* parent, DcgFileSystemTree* tree);
  // The modal mount prompt of a media wait: the engine's reply (908 to
  // 912) or RC_ABORT_BY_USER; default RC_ABORT_BY_USER.
  int (*mountPrompt)(const char* line1, const char* line2, const char* line3, int allowThird, int allowFourth,
                     MotifComponent* parent);
  // The find dialog of a selection window, shown; default none.
  DBaseWindow* (*findDialog)(MotifComponent* parent, DBaseWindow* owner, DcgFilterEngine* filter);
  // Tells a find dialog made above its directory view and row and the
  // directory it starts at; default nothing.
  void (*findDialogStart)(DBaseWindow* dialog, DHierArrayView* view, unsigned row, void* start);
  // The object information window, shown; default none.
  DBaseWindow* (*objInformation)(MotifComponent* parent, DBaseWindow* owner, DcgFileSystemTree* tree);
  // Shows a node in a window made above (null node: empties it); default
  // nothing.
  void (*objInformationSetData)(DBaseWindow* window, DcgBaseNode* node, void* handle, DcgFileSystemTree* tree);
  // The modal file space delete dialog over the tree of the node's file
  // spaces; Delete sends 3601 to the controller before the dialog closes:
  // 0 then, 101 for cancel; default 101, nothing shown.
  int (*filespaceDelete)(DcgBaseController* controller, DcgServerFileSystemTree* tree, MotifComponent* first,
                         MotifComponent* second);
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
  // The choice among interrupted restores (a list of RestartChoiceItem): 0
  // restart and 923 delete, each with the row's index in *chosen; 101
  // cancel; default 101.
  int (*restartable)(MotifComponent* application, MotifComponent* mainView, LinkedList_t* choices,
                     unsigned int* chosen);
  // The detailed and the compact progress window of a backup, archive or
  // archive delete, shown, their controller set; deleted through the
  // view; default none.
  DActivityView* (*activityHigh)(MotifComponent* owner, MotifComponent* supervisor, DcgBaseController* controller);
  DActivityView* (*activityLow)(MotifComponent* owner, MotifComponent* supervisor, DcgBaseController* controller);
  // The same for a restore or retrieve; default none.
  DActivityView* (*restActivityHigh)(MotifComponent* owner, MotifComponent* supervisor,
                                     DcgBaseController* controller);
  DActivityView* (*restActivityLow)(MotifComponent* owner, MotifComponent* supervisor,
                                    DcgBaseController* controller);
  // The archive selection window on the application object, not yet shown,
  // its controller set; it is a DArchiveSelectionBase as well; default none.
  DBackupSelectionBase* (*archiveByTree)(MotifComponent* application, MotifComponent* mainView,
                                         DcgBaseController* controller);
  // The policy information window over the controller's texts, its
  // controller set, filled and shown; default none.
  DBaseWindow* (*policyInfo)(DcgMgmtClassController* controller);
  // The archive delete selection window on the application object, made
  // but not shown; default none.
  DcgArchiveCopySelection* (*archiveDeleteByTree)(MotifComponent* application, MotifComponent* mainView);
  // The retrieve selection window on the application object, made but not
  // shown; default none.
  DcgRetrieveSelection* (*retrieveByTree)(MotifComponent* application, MotifComponent* mainView);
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
DBaseWindow* cgWinAccessRulesWindow(MotifComponent* owner, DcgBaseController* controller);   // null
int cgWinSetUser(char* node, char* owner, MotifComponent* first, MotifComponent* second);    // RC_ABORT_BY_USER
DBackupSelectionBase* cgWinBackupByTree(MotifComponent* application, MotifComponent* mainView,
                                        DcgBaseController* controller);                      // null
DFailedListView* cgWinFailedListView(MotifComponent* supervisor, MotifComponent* owner, DcgBaseController* controller,
                                     LinkedList_t* failures);                                // null
void cgWinFailedListInsert(DFailedListView* view, FailedObjInfo* failure);                   // nothing
void cgWinFailedListToFront(DFailedListView* view);                                          // nothing
void cgWinFailedListDestroy(DFailedListView* view);                                          // nothing
int cgWinEstimationDialog(MotifComponent* parent, DcgFileSystemTree* tree);                  // 0
int cgWinMountPrompt(const char* line1, const char* line2, const char* line3, int allowThird, int allowFourth,
                     MotifComponent* parent);                                                // RC_ABORT_BY_USER
DBaseWindow* cgWinFindDialog(MotifComponent* parent, DBaseWindow* owner, DcgFilterEngine* filter);  // null
void cgWinFindDialogStart(DBaseWindow* dialog, DHierArrayView* view, unsigned row, void* start);  // nothing
DBaseWindow* cgWinObjInformation(MotifComponent* parent, DBaseWindow* owner, DcgFileSystemTree* tree);  // null
void cgWinObjInformationSetData(DBaseWindow* window, DcgBaseNode* node, void* handle,
                                DcgFileSystemTree* tree);                                    // nothing
int cgWinFilespaceDelete(DcgBaseController* controller, DcgServerFileSystemTree* tree, MotifComponent* first,
                         MotifComponent* second);                                            // RC_ABORT_BY_USER
DcgRestoreSelection* cgWinRestoreByTree(MotifComponent* application, MotifComponent* mainView);  // null
int cgWinRestoreDestination(DcgRestoreDestOptions* destination, MotifComponent* window,
                            MotifComponent* owner);                                          // RC_ABORT_BY_USER
int cgWinFileExists(const char* name, const char* directory, const char* existingDate, const char* existingSize,
                    const char* incomingName, const char* incomingDate, const char* incomingSize, zqBool_t denied,
                    MotifComponent* supervisor, MotifComponent* owner);                      // RC_ABORT_BY_USER
int cgWinRestartable(MotifComponent* application, MotifComponent* mainView, LinkedList_t* choices,
                     unsigned int* chosen);                                                  // RC_ABORT_BY_USER
DActivityView* cgWinActivityHigh(MotifComponent* owner, MotifComponent* supervisor,
                                 DcgBaseController* controller);                              // null
DActivityView* cgWinActivityLow(MotifComponent* owner, MotifComponent* supervisor,
                                DcgBaseController* controller);                               // null
DActivityView* cgWinRestActivityHigh(MotifComponent* owner, MotifComponent* supervisor,
                                     DcgBaseController* controller);                          // null
DActivityView* cgWinRestActivityLow(MotifComponent* owner, MotifComponent* supervisor,
                                    DcgBaseController* controller);                           // null
DBackupSelectionBase* cgWinArchiveByTree(MotifComponent* application, MotifComponent* mainView,
                                         DcgBaseController* controller);                     // null
DBaseWindow* cgWinPolicyInfo(DcgMgmtClassController* controller);                            // null
DcgArchiveCopySelection* cgWinArchiveDeleteByTree(MotifComponent* application,
                                                  MotifComponent* mainView);                 // null
DcgRetrieveSelection* cgWinRetrieveByTree(MotifComponent* application, MotifComponent* mainView);  // null
