// The owner of the main window's two views: it switches between them and
// passes every other request of the main window up to the root controller.
// Its current view is the main window that the root hides and shows around
// operations, and the owner of the operation controllers' windows.
#pragma once

#include "basecontroller.h"

class DBaseWindow;

class DcgHubController : public DcgBaseController {
 public:
  explicit DcgHubController(DcgBaseController* parent);
  // The views are left to the shells' owner: hiding has stored their place.
  ~DcgHubController() override = default;

  // 3100 and 3101 switch the views (data the application object); any
  // other code goes to the parent without its data. Always 0.
  int cgListenToInforms(unsigned short code, void* data) override;
  // Null before the first 3100 or 3101.
  DBaseWindow* cgGetCurrentHubView() const { return currentView; }
  // The views as the window makers made them; null before the first.
  DBaseWindow* cgGetNormalView() const { return normalView; }
  DBaseWindow* cgGetSmallView() const { return smallView; }

 private:
  DBaseWindow* currentView = nullptr;
  DBaseWindow* normalView = nullptr;
  DBaseWindow* smallView = nullptr;
};
