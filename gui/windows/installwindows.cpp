// The table of window makers: each slot that gui/app calls, filled by the
// window that answers it. A slot that no window here fills yet is null and
// keeps its default.

#include "installwindows.h"

#include "activityhigh.h"
#include "activitylow.h"
#include "archivebytree.h"
#include "archivedeletebytree.h"
#include "authorisationwindow.h"
#include "backupbytree.h"
#include "basecontroller.h"
#include "estimationdialog.h"
#include "failedlistview.h"
#include "fileexistsdialog.h"
#include "filespacedeletedialog.h"
#include "finddialog.h"
#include "hubviews.h"
#include "logindialogs.h"
#include "mountpromptdialog.h"
#include "objinformation.h"
#include "policyinfo.h"
#include "preferenceserror.h"
#include "restactivitywindow.h"
#include "restartabledialog.h"
#include "restorebytree.h"
#include "restoredestination.h"
#include "retrievebytree.h"
#include "setuser.h"
#include "tracewindow.h"
#include "windowmakers.h"

namespace {

// Adapts the window classes' own creation functions to the signatures of the slots that gui/app
// calls. A maker that is given a controller creates the window first, hands the controller over
// second, and passes a null result through to the caller. The forwarding functions act on a window
// made earlier and do nothing when it is null. The table at the end gathers these functions
// together with static class functions whose signatures already fit, and the installer publishes
// its address.
DBaseWindow* makeHubNormalView(MotifComponent* application, DcgHubController* controller) {
  DHubNormalView* view = DHubNormalView::ciCreateHubNormalView(application);
  if (view) view->controller = controller;
  return view;
}

// Works like the normal view's maker: the controller field is null while the view is being built
// and is filled in only here.
DBaseWindow* makeHubSmallView(MotifComponent* application, DcgHubController* controller) {
  DHubSmallView* view = DHubSmallView::ciCreateHubSmallView(application);
  if (view) view->controller = controller;
  return view;
}

DTraceWindow* makeTraceWindow(DcgTraceController* controller) {
  DTraceWindow* window = DTraceWindow::ciCreateTraceWindow();
  // Returning early keeps the two steps below from touching a window that was not created.
  if (!window) return nullptr;
  window->controller = controller;
  // Runs after the controller is stored, so the console set-up already finds it in the window.
  window->ciInitializeConsole();
  return window;
}

// The slot has no value for the creation function's second argument, so it is fixed to null here.
DBaseWindow* makeAccessRulesWindow(MotifComponent* owner, DcgBaseController* controller) {
  DAuthorisationAccessWindow* w = DAuthorisationAccessWindow::ciCreateAuthorisationAccessWindow(owner, nullptr);
  if (w) w->controller = controller;
  return w;
}

// The concrete window type is needed to reach its controller field; the caller gets only the
// shared selection base.
DBackupSelectionBase* makeBackupByTree(MotifComponent* application, MotifComponent* mainView,
                                       DcgBaseController* controller) {
  DBackupByTree* window = DBackupByTree::ciCreateBackupByTree(application, mainView);
  if (window) window->controller = controller;
  return window;
}

// Passes the three lines, the two flags and the parent on unchanged and returns the dialog's own
// result; only the last argument, which the slot does not carry, is fixed to null.
int mountPrompt(const char* line1, const char* line2, const char* line3, int allowThird, int allowFourth,
                MotifComponent* parent) {
  return DMountPromptDialog::ciDoMountPrompt(line1, line2, line3, allowThird, allowFourth, parent, nullptr);
}

// No controller is passed in, so nothing is set after creation; the wrapper only converts the
// result to the base type the slot returns, and null stays null.
DcgRestoreSelection* makeRestoreByTree(MotifComponent* application, MotifComponent* mainView) {
  return DRestoreByTree::ciCreateRestoreByTree(application, mainView);
}

DFailedListView* makeFailedListView(MotifComponent* supervisor, MotifComponent* owner, DcgBaseController* controller,
                                    LinkedList_t* failures) {
  DFailedListView* w = DFailedListView::ciCreateListView(supervisor, owner);
  if (!w) return nullptr;
  w->controller = controller;
  // The list is filled last, when the controller is already in place. Failures that turn up later
  // are added one at a time through failedListInsert.
  w->ciInitListView(failures);
  return w;
}

// The null test lets a caller pass on the result of a failed creation without checking it first.
void failedListInsert(DFailedListView* view, FailedObjInfo* failure) {
  if (view) view->ciInsertItemToListView(failure);
}

void failedListToFront(DFailedListView* view) {
  if (view) view->ciWindowToFront();
}

// The owner destroys it: it need not be told.
void failedListDestroy(DFailedListView* view) {
  if (!view) return;
  // Has to come before the destroy call, which would otherwise run with the controller still set.
  view->controller = nullptr;
  view->ciDestroyListView();
}

// Hands back the dialog's own result; the middle argument is not part of the slot and is fixed to
// null.
int estimationDialog(MotifComponent* parent, DcgFileSystemTree* tree) {
  return DEstimationDialog::ciDoEstimationDialog(parent, nullptr, tree);
}

// Shared tail of the four activity makers. It is a template so that ciSetController is called on
// the concrete window type; the conversion to DActivityView happens on return, and a null window
// comes back as null.
template <class W>
DActivityView* controlled(W* window, DcgBaseController* controller) {
  if (window) window->ciSetController(controller);
  return window;
}

DActivityView* makeActivityHigh(MotifComponent* owner, MotifComponent* supervisor, DcgBaseController* controller) {
  return controlled(DActivityHigh::ciCreateActivityHigh(owner, supervisor), controller);
}

DActivityView* makeActivityLow(MotifComponent* owner, MotifComponent* supervisor, DcgBaseController* controller) {
  return controlled(DActivityLow::ciCreateActivityLow(owner, supervisor), controller);
}

DActivityView* makeRestActivityHigh(MotifComponent* owner, MotifComponent* supervisor, DcgBaseController* controller) {
  return controlled(DRestActivityHigh::ciCreateRestActivityHigh(owner, supervisor), controller);
}

DActivityView* makeRestActivityLow(MotifComponent* owner, MotifComponent* supervisor, DcgBaseController* controller) {
  return controlled(DRestActivityLow::ciCreateRestActivityLow(owner, supervisor), controller);
}

// Archive shares its return type with backup, so gui/app handles both windows through the same
// selection base.
DBackupSelectionBase* makeArchiveByTree(MotifComponent* application, MotifComponent* mainView,
                                        DcgBaseController* controller) {
  DArchiveByTree* window = DArchiveByTree::ciCreateArchiveByTree(application, mainView);
  if (window) window->controller = controller;
  return window;
}

DcgRetrieveSelection* makeRetrieveByTree(MotifComponent* application, MotifComponent* mainView) {
  return DRetrieveByTree::ciCreateRetrieveByTree(application, mainView);
}

DcgArchiveCopySelection* makeArchiveDeleteByTree(MotifComponent* application, MotifComponent* mainView) {
  return DArchiveDeleteByTree::ciCreateArchiveDeleteByTree(application, mainView);
}

// Output that arrives while there is no trace window is dropped.
void traceOutput(DTraceWindow* window, const char* text) {
  if (window) window->ciOutputString(text);
}

// The dialog is returned as a plain DBaseWindow; findDialogStart casts it back when the search
// position is to be set.
DBaseWindow* makeFindDialog(MotifComponent* parent, DBaseWindow* owner, DcgFilterEngine* filter) {
  return DFindDialog::ciCreateFindDialog(parent, owner, filter);
}

void findDialogStart(DBaseWindow* dialog, DHierArrayView* view, unsigned row, void* start) {
  // The cast gives null both for a null dialog and for a window of another type, so one test
  // covers the two cases.
  auto* d = dynamic_cast<DFindDialog*>(dialog);
  if (!d) return;
  // The list and its row are set before the start node, so the dialog knows its view when the node
  // arrives.
  d->ciSetDirListbox(view, row);
  d->ciSetStartNode(start);
}

DBaseWindow* makeObjInformation(MotifComponent* parent, DBaseWindow* owner, DcgFileSystemTree* tree) {
  return DObjInformation::ciCreateObjInformation(parent, owner, tree);
}

void objInformationSetData(DBaseWindow* window, DcgBaseNode* node, void* handle, DcgFileSystemTree* tree) {
  // Checked cast as in findDialogStart: a null window or one of another type is left alone.
  if (auto* w = dynamic_cast<DObjInformation*>(window)) w->ciSetData(node, handle, tree);
}

DBaseWindow* makePolicyInfo(DcgMgmtClassController* controller) {
  DPolicyInfo* window = DPolicyInfo::ciCreatePolicyInfo();
  if (!window) return nullptr;
  window->controller = controller;
  // The controller must be stored first, so that it is available while the window's items are
  // being set up.
  window->ciInitializeWindowItems();
  return window;
}

// Designated initializers must follow the order in which cgWindowMakers_t declares its members, so
// a new slot goes in at its declared place. A member that is not named here is null. Entries that
// name a class function directly need no wrapper, because their signature already matches the
// slot.
constexpr cgWindowMakers_t kMakers = {
    .hubNormalView = makeHubNormalView,
    .hubSmallView = makeHubSmallView,
    .traceWindow = makeTraceWindow,
    .traceOutput = traceOutput,
    .preferencesError = DPreferencesError::ciDoPreferencesError,
    .loginDialogs = ciLoginCallback,
    .accessRulesWindow = makeAccessRulesWindow,
    .setUser = DSetUser::ciDoSetUser,
    .backupByTree = makeBackupByTree,
    .failedListView = makeFailedListView,
    .failedListInsert = failedListInsert,
    .failedListToFront = failedListToFront,
    .failedListDestroy = failedListDestroy,
    .estimationDialog = estimationDialog,
    .mountPrompt = mountPrompt,
    .findDialog = makeFindDialog,
    .findDialogStart = findDialogStart,
    .objInformation = makeObjInformation,
    .objInformationSetData = objInformationSetData,
    .filespaceDelete = DFilespaceDeleteDialog::ciDoFilespaceDelete,
    .restoreByTree = makeRestoreByTree,
    .restoreDestination = DRestoreDestinationDialog::ciDoRestoreDestination,
    .fileExists = DFileExistsDialog::ciDoFileExists,
    .restartable = DRestartableDialog::ciDoRestartable,
    .activityHigh = makeActivityHigh,
    .activityLow = makeActivityLow,
    .restActivityHigh = makeRestActivityHigh,
    .restActivityLow = makeRestActivityLow,
    .archiveByTree = makeArchiveByTree,
    .policyInfo = makePolicyInfo,
    .archiveDeleteByTree = makeArchiveDeleteByTree,
    .retrieveByTree = makeRetrieveByTree,
};

}  // namespace

// Only the address is handed over; the table has static storage, so the pointer stays valid for
// the whole run.
void ciInstallWindowMakers() { cgSetWindowMakers(&kMakers); }
