// The table of window makers: each slot that gui/app calls, filled by the
// window that answers it. A slot that no window here fills yet is null and
// keeps its default.

#include "installwindows.h"

#include "authorisationwindow.h"
#include "backupbytree.h"
#include "basecontroller.h"
#include "finddialog.h"
#include "hubviews.h"
#include "logindialogs.h"
#include "objinformation.h"
#include "policyinfo.h"
#include "preferenceserror.h"
#include "setuser.h"
#include "tracewindow.h"
#include "windowmakers.h"

namespace {

DBaseWindow* makeHubNormalView(MotifComponent* application, DcgHubController* controller) {
  DHubNormalView* view = DHubNormalView::ciCreateHubNormalView(application);
  if (view) view->controller = controller;
  return view;
}

DBaseWindow* makeHubSmallView(MotifComponent* application, DcgHubController* controller) {
  DHubSmallView* view = DHubSmallView::ciCreateHubSmallView(application);
  if (view) view->controller = controller;
  return view;
}

DTraceWindow* makeTraceWindow(DcgTraceController* controller) {
  DTraceWindow* window = DTraceWindow::ciCreateTraceWindow();
  if (!window) return nullptr;
  window->controller = controller;
  window->ciInitializeConsole();
  return window;
}

DBaseWindow* makeAccessRulesWindow(MotifComponent* owner, DcgBaseController* controller) {
  DAuthorisationAccessWindow* w = DAuthorisationAccessWindow::ciCreateAuthorisationAccessWindow(owner, nullptr);
  if (w) w->controller = controller;
  return w;
}

DBackupSelectionBase* makeBackupByTree(MotifComponent* application, MotifComponent* mainView,
                                       DcgBaseController* controller) {
  DBackupByTree* window = DBackupByTree::ciCreateBackupByTree(application, mainView);
  if (window) window->controller = controller;
  return window;
}

void traceOutput(DTraceWindow* window, const char* text) {
  if (window) window->ciOutputString(text);
}

DBaseWindow* makeFindDialog(MotifComponent* parent, DBaseWindow* owner, DcgFilterEngine* filter) {
  return DFindDialog::ciCreateFindDialog(parent, owner, filter);
}

void findDialogStart(DBaseWindow* dialog, DHierArrayView* view, unsigned row, void* start) {
  auto* d = dynamic_cast<DFindDialog*>(dialog);
  if (!d) return;
  d->ciSetDirListbox(view, row);
  d->ciSetStartNode(start);
}

DBaseWindow* makeObjInformation(MotifComponent* parent, DBaseWindow* owner, DcgFileSystemTree* tree) {
  return DObjInformation::ciCreateObjInformation(parent, owner, tree);
}

void objInformationSetData(DBaseWindow* window, DcgBaseNode* node, void* handle, DcgFileSystemTree* tree) {
  if (auto* w = dynamic_cast<DObjInformation*>(window)) w->ciSetData(node, handle, tree);
}

DBaseWindow* makePolicyInfo(DcgMgmtClassController* controller) {
  DPolicyInfo* window = DPolicyInfo::ciCreatePolicyInfo();
  if (!window) return nullptr;
  window->controller = controller;
  window->ciInitializeWindowItems();
  return window;
}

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
    .failedListView = nullptr,
    .failedListInsert = nullptr,
    .failedListToFront = nullptr,
    .failedListDestroy = nullptr,
    .estimationDialog = nullptr,
    .mountPrompt = nullptr,
    .findDialog = makeFindDialog,
    .findDialogStart = findDialogStart,
    .objInformation = makeObjInformation,
    .objInformationSetData = objInformationSetData,
    .policyInfo = makePolicyInfo,
};

}  // namespace

void ciInstallWindowMakers() { cgSetWindowMakers(&kMakers); }
