// The installed table of window makers and every slot's default.

#include "windowmakers.h"

#include "zqtypes.h"

// Zero-initialised before any code runs, so a call made ahead of the installation finds null slots
// and gets the defaults.
static cgWindowMakers_t makers;

// Replaces the whole table and merges nothing: a slot that is null in the new table goes back to
// its default even if it was filled before. Later changes to the caller's struct have no effect
// here.
void cgSetWindowMakers(const cgWindowMakers_t* m) { makers = m ? *m : cgWindowMakers_t{}; }
void cgGetWindowMakers(cgWindowMakers_t* out) {
  if (out) *out = makers;
}

// The slot is looked up at each call, so a newly installed table counts from the next call on.
// Windows already made are not affected.
DBaseWindow* cgWinHubNormalView(MotifComponent* application, DcgHubController* controller) {
  return makers.hubNormalView ? makers.hubNormalView(application, controller) : nullptr;
}
DBaseWindow* cgWinHubSmallView(MotifComponent* application, DcgHubController* controller) {
  return makers.hubSmallView ? makers.hubSmallView(application, controller) : nullptr;
}
// The trace controller turns a null from here into RC_NO_MEMORY and leaves its console marked as
// not opened.
DTraceWindow* cgWinTraceWindow(DcgTraceController* controller) {
  return makers.traceWindow ? makers.traceWindow(controller) : nullptr;
}
// With an empty slot the text is not shown, but the trace controller still stores it for saving
// after this returns.
void cgWinTraceOutput(DTraceWindow* window, const char* text) {
  if (makers.traceOutput) makers.traceOutput(window, text);
}
// The default equals the answer after OK, so the caller cannot tell from the result whether the
// report was shown.
int cgWinPreferencesError(const char* fileName, const char* token, const char* line, const char* message,
                          const char* lineNumber, MotifComponent* parent) {
  return makers.preferencesError ? makers.preferencesError(fileName, token, line, message, lineNumber, parent) : 0;
}
// Without a dialog the sign-on counts as cancelled, so the caller does not go on with a record
// that nobody filled in.
int cgWinLoginDialogs(unsigned type, loginStruct_t* record) {
  return makers.loginDialogs ? makers.loginDialogs(type, record) : RC_ABORT_BY_USER;
}
DBaseWindow* cgWinAccessRulesWindow(MotifComponent* owner, DcgBaseController* controller) {
  return makers.accessRulesWindow ? makers.accessRulesWindow(owner, controller) : nullptr;
}
// The default leaves both buffers untouched; their contents are an answer only when the result is
// 0.
int cgWinSetUser(char* node, char* owner, MotifComponent* first, MotifComponent* second) {
  return makers.setUser ? makers.setUser(node, owner, first, second) : RC_ABORT_BY_USER;
}
DBackupSelectionBase* cgWinBackupByTree(MotifComponent* application, MotifComponent* mainView,
                                        DcgBaseController* controller) {
  return makers.backupByTree ? makers.backupByTree(application, mainView, controller) : nullptr;
}
// The default ignores the list of failures and neither empties nor frees it.
DFailedListView* cgWinFailedListView(MotifComponent* supervisor, MotifComponent* owner, DcgBaseController* controller,
                                     LinkedList_t* failures) {
  return makers.failedListView ? makers.failedListView(supervisor, owner, controller, failures) : nullptr;
}
// Only the slot is tested, not the view: a null view from cgWinFailedListView is passed on once
// this slot is filled. The same holds for the next two calls.
void cgWinFailedListInsert(DFailedListView* view, FailedObjInfo* failure) {
  if (makers.failedListInsert) makers.failedListInsert(view, failure);
}
void cgWinFailedListToFront(DFailedListView* view) {
  if (makers.failedListToFront) makers.failedListToFront(view);
}
void cgWinFailedListDestroy(DFailedListView* view) {
  if (makers.failedListDestroy) makers.failedListDestroy(view);
}
// As with the preferences report, 0 means either closed or not shown.
int cgWinEstimationDialog(MotifComponent* parent, DcgFileSystemTree* tree) {
  return makers.estimationDialog ? makers.estimationDialog(parent, tree) : 0;
}
// The default lies outside the engine's replies 908 to 912, so callers have to handle it as a
// separate case.
int cgWinMountPrompt(const char* line1, const char* line2, const char* line3, int allowThird, int allowFourth,
                     MotifComponent* parent) {
  return makers.mountPrompt ? makers.mountPrompt(line1, line2, line3, allowThird, allowFourth, parent)
                            : RC_ABORT_BY_USER;
}
DBaseWindow* cgWinFindDialog(MotifComponent* parent, DBaseWindow* owner, DcgFilterEngine* filter) {
  return makers.findDialog ? makers.findDialog(parent, owner, filter) : nullptr;
}
// The dialog comes from cgWinFindDialog; this is a second step because the view, row and starting
// directory are not among that call's arguments.
void cgWinFindDialogStart(DBaseWindow* dialog, DHierArrayView* view, unsigned row, void* start) {
  if (makers.findDialogStart) makers.findDialogStart(dialog, view, row, start);
}
DBaseWindow* cgWinObjInformation(MotifComponent* parent, DBaseWindow* owner, DcgFileSystemTree* tree) {
  return makers.objInformation ? makers.objInformation(parent, owner, tree) : nullptr;
}
// A null node is a valid request and is passed on, not filtered out here.
void cgWinObjInformationSetData(DBaseWindow* window, DcgBaseNode* node, void* handle, DcgFileSystemTree* tree) {
  if (makers.objInformationSetData) makers.objInformationSetData(window, node, handle, tree);
}
// On the default path no 3601 reaches the controller, so the cancel result agrees with what was
// sent.
int cgWinFilespaceDelete(DcgBaseController* controller, DcgServerFileSystemTree* tree, MotifComponent* first,
                         MotifComponent* second) {
  return makers.filespaceDelete ? makers.filespaceDelete(controller, tree, first, second) : RC_ABORT_BY_USER;
}
DcgRestoreSelection* cgWinRestoreByTree(MotifComponent* application, MotifComponent* mainView) {
  return makers.restoreByTree ? makers.restoreByTree(application, mainView) : nullptr;
}
// The default does not write the destination record, which matches a cancelled dialog.
int cgWinRestoreDestination(DcgRestoreDestOptions* destination, MotifComponent* window, MotifComponent* owner) {
  return makers.restoreDestination ? makers.restoreDestination(destination, window, owner) : RC_ABORT_BY_USER;
}
// The default is neither replace (141) nor leave (142) but cancel, so a missing prompt never
// counts as consent to overwrite.
int cgWinFileExists(const char* name, const char* directory, const char* existingDate, const char* existingSize,
                    const char* incomingName, const char* incomingDate, const char* incomingSize, zqBool_t denied,
                    MotifComponent* supervisor, MotifComponent* owner) {
  return makers.fileExists ? makers.fileExists(name, directory, existingDate, existingSize, incomingName, incomingDate,
                                               incomingSize, denied, supervisor, owner)
                           : RC_ABORT_BY_USER;
}
// The default does not set *chosen, so read the index only after 0 or 923.
int cgWinRestartable(MotifComponent* application, MotifComponent* mainView, LinkedList_t* choices,
                     unsigned int* chosen) {
  return makers.restartable ? makers.restartable(application, mainView, choices, chosen) : RC_ABORT_BY_USER;
}
// The detailed and compact views have separate slots: one can be installed while the other still
// gives null, so check each result.
DActivityView* cgWinActivityHigh(MotifComponent* owner, MotifComponent* supervisor, DcgBaseController* controller) {
  return makers.activityHigh ? makers.activityHigh(owner, supervisor, controller) : nullptr;
}
DActivityView* cgWinActivityLow(MotifComponent* owner, MotifComponent* supervisor, DcgBaseController* controller) {
  return makers.activityLow ? makers.activityLow(owner, supervisor, controller) : nullptr;
}
// Restore and retrieve do not fall back on the two backup slots above; if their own slot is empty
// the result is null.
DActivityView* cgWinRestActivityHigh(MotifComponent* owner, MotifComponent* supervisor,
                                     DcgBaseController* controller) {
  return makers.restActivityHigh ? makers.restActivityHigh(owner, supervisor, controller) : nullptr;
}
DActivityView* cgWinRestActivityLow(MotifComponent* owner, MotifComponent* supervisor,
                                    DcgBaseController* controller) {
  return makers.restActivityLow ? makers.restActivityLow(owner, supervisor, controller) : nullptr;
}
// Returns the same base type as cgWinBackupByTree but has its own slot, so replacing one maker
// leaves the other as it was.
DBackupSelectionBase* cgWinArchiveByTree(MotifComponent* application, MotifComponent* mainView,
                                         DcgBaseController* controller) {
  return makers.archiveByTree ? makers.archiveByTree(application, mainView, controller) : nullptr;
}
// The only argument is the controller; no owner window is passed, so the maker has to find any
// parent it needs by itself.
DBaseWindow* cgWinPolicyInfo(DcgMgmtClassController* controller) {
  return makers.policyInfo ? makers.policyInfo(controller) : nullptr;
}
DcgArchiveCopySelection* cgWinArchiveDeleteByTree(MotifComponent* application, MotifComponent* mainView) {
  return makers.archiveDeleteByTree ? makers.archiveDeleteByTree(application, mainView) : nullptr;
}
// Like the other selection windows it comes back not yet shown, so the caller tests for null
// before showing it.
DcgRetrieveSelection* cgWinRetrieveByTree(MotifComponent* application, MotifComponent* mainView) {
  return makers.retrieveByTree ? makers.retrieveByTree(application, mainView) : nullptr;
}
