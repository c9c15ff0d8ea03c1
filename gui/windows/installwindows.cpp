// The table of window makers: each slot that gui/app calls, filled by the
// window that answers it. A slot that no window here fills yet is null and
// keeps its default.

#include "installwindows.h"

#include "authorisationwindow.h"
#include "backupbytree.h"
#include "basecontroller.h"
#include "filespacedeletedialog.h"
#include "hubviews.h"
#include "logindialogs.h"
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
    .findDialog = nullptr,
    .findDialogStart = nullptr,
    .objInformation = nullptr,
    .objInformationSetData = nullptr,
    .filespaceDelete = DFilespaceDeleteDialog::ciDoFilespaceDelete,
};

}  // namespace

void ciInstallWindowMakers() { cgSetWindowMakers(&kMakers); }
