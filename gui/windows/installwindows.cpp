// The table of window makers: each slot that gui/app calls, filled by the
// window that answers it. A slot that no window here fills yet is left out
// and keeps its default.

#include "installwindows.h"

#include "hubviews.h"
#include "logindialogs.h"
#include "preferenceserror.h"
#include "restoredestination.h"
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
    .restoreByTree = nullptr,
    .restoreDestination = DRestoreDestinationDialog::ciDoRestoreDestination,
    .fileExists = nullptr,
    .mountPrompt = nullptr,
    .restartable = nullptr,
    .failedListCreate = nullptr,
    .failedListInit = nullptr,
    .failedListInsert = nullptr,
    .failedListDestroy = nullptr,
    .estimation = nullptr,
};

}  // namespace

void ciInstallWindowMakers() { cgSetWindowMakers(&kMakers); }
