// The table of window makers: each slot that gui/app calls, filled by the
// window that answers it. A slot that no window here fills yet is left out
// and keeps its default.

#include "installwindows.h"

#include "authorisationwindow.h"
#include "estimationdialog.h"
#include "failedlistview.h"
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

DFailedListView* makeFailedListView(DcgBaseController* controller, LinkedList_t* failures) {
  DFailedListView* w = DFailedListView::ciCreateListView(nullptr, nullptr);
  if (!w) return nullptr;
  w->controller = controller;
  w->ciInitListView(failures);
  return w;
}

void failedListAdd(DFailedListView* window, FailedObjInfo* failure) {
  if (window) window->ciInsertItemToListView(failure);
}

void failedListDestroy(DFailedListView* window) {
  if (window) window->ciDestroyListView();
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
    .estimationDialog = DEstimationDialog::ciDoEstimationDialog,
    .failedListView = makeFailedListView,
    .failedListAdd = failedListAdd,
    .failedListDestroy = failedListDestroy,
};

}  // namespace

void ciInstallWindowMakers() { cgSetWindowMakers(&kMakers); }
