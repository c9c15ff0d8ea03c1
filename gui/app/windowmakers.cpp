// The installed table of window makers and every slot's default.

#include "windowmakers.h"

#include "zqtypes.h"

static cgWindowMakers_t makers;

void cgSetWindowMakers(const cgWindowMakers_t* m) { makers = m ? *m : cgWindowMakers_t{}; }
void cgGetWindowMakers(cgWindowMakers_t* out) {
  if (out) *out = makers;
}

DBaseWindow* cgWinHubNormalView(MotifComponent* application, DcgHubController* controller) {
  return makers.hubNormalView ? makers.hubNormalView(application, controller) : nullptr;
}
DBaseWindow* cgWinHubSmallView(MotifComponent* application, DcgHubController* controller) {
  return makers.hubSmallView ? makers.hubSmallView(application, controller) : nullptr;
}
DTraceWindow* cgWinTraceWindow(DcgTraceController* controller) {
  return makers.traceWindow ? makers.traceWindow(controller) : nullptr;
}
void cgWinTraceOutput(DTraceWindow* window, const char* text) {
  if (makers.traceOutput) makers.traceOutput(window, text);
}
int cgWinPreferencesError(const char* fileName, const char* token, const char* line, const char* message,
                          const char* lineNumber, MotifComponent* parent) {
  return makers.preferencesError ? makers.preferencesError(fileName, token, line, message, lineNumber, parent) : 0;
}
int cgWinLoginDialogs(unsigned type, loginStruct_t* record) {
  return makers.loginDialogs ? makers.loginDialogs(type, record) : RC_ABORT_BY_USER;
}
DcgRestoreSelection* cgWinRestoreByTree(MotifComponent* application, MotifComponent* mainView) {
  return makers.restoreByTree ? makers.restoreByTree(application, mainView) : nullptr;
}
int cgWinRestoreDestination(DcgRestoreDestOptions* destination, MotifComponent* window, MotifComponent* owner) {
  return makers.restoreDestination ? makers.restoreDestination(destination, window, owner) : RC_ABORT_BY_USER;
}
int cgWinFileExists(const char* name, const char* directory, const char* existingDate, const char* existingSize,
                    const char* incomingName, const char* incomingDate, const char* incomingSize, zqBool_t denied,
                    MotifComponent* supervisor, MotifComponent* owner) {
  return makers.fileExists ? makers.fileExists(name, directory, existingDate, existingSize, incomingName, incomingDate,
                                               incomingSize, denied, supervisor, owner)
                           : RC_ABORT_BY_USER;
}
int cgWinMountPrompt(const char* object, const char* volume, const char* device, zqBool_t restore,
                     zqBool_t mediaWait, MotifComponent* supervisor, MotifComponent* owner) {
  return makers.mountPrompt ? makers.mountPrompt(object, volume, device, restore, mediaWait, supervisor, owner)
                            : RC_ABORT_BY_USER;
}
int cgWinRestartable(MotifComponent* application, MotifComponent* mainView, LinkedList_t* choices,
                     unsigned int* chosen) {
  return makers.restartable ? makers.restartable(application, mainView, choices, chosen) : RC_ABORT_BY_USER;
}
DFailedListView* cgWinFailedListCreate(MotifComponent* supervisor, MotifComponent* owner,
                                       DcgBaseController* controller) {
  return makers.failedListCreate ? makers.failedListCreate(supervisor, owner, controller) : nullptr;
}
void cgWinFailedListInit(DFailedListView* view, LinkedList_t* failures) {
  if (makers.failedListInit) makers.failedListInit(view, failures);
}
void cgWinFailedListInsert(DFailedListView* view, FailedObjInfo* failure) {
  if (makers.failedListInsert) makers.failedListInsert(view, failure);
}
void cgWinFailedListDestroy(DFailedListView* view) {
  if (makers.failedListDestroy) makers.failedListDestroy(view);
}
void cgWinEstimation(DBaseWindow* window, DcgFileSystemTree* tree) {
  if (makers.estimation) makers.estimation(window, tree);
}
