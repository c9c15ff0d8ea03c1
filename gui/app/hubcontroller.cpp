/*
 * Makes each of the two main window views on its first request and afterwards only hides and shows
 * it, hiding the other view before the requested one appears.
 */
#include "hubcontroller.h"

#include "basewindow.h"
#include "informcodes.h"
#include "windowmakers.h"

DcgHubController::DcgHubController(DcgBaseController* parent) : DcgBaseController(parent) {}

int DcgHubController::cgListenToInforms(unsigned short code, void* data) {
  auto* application = static_cast<MotifComponent*>(data);
  switch (code) {
    case INF_HUB_NORMAL:
      if (smallView) smallView->ciHideWindow();
      if (normalView) {
        normalView->ciShowWindow();
      } else {
        normalView = cgWinHubNormalView(application, this);
      }
      // A maker that gives null leaves currentView as it was, and the next request for that view
      // calls the maker again.
      if (normalView) currentView = normalView;
      return 0;
    case INF_HUB_SMALL:
      if (normalView) normalView->ciHideWindow();
      if (smallView) {
        smallView->ciShowWindow();
      } else {
        smallView = cgWinHubSmallView(application, this);
      }
      if (smallView) currentView = smallView;
      return 0;
    default:
      if (parentController) parentController->cgListenToInforms(code, nullptr);
      return 0;
  }
}
