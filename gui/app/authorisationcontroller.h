// The controller of two functions of the main window: the access rules
// window (INF_ACCESS_RULES_SHOW opens it or brings it to the front, the
// window's INF_ACCESS_RULES_CLOSE ends it) and acting for another node
// and owner (INF_SET_USER), whose choice goes to the application state;
// the root then applies it to the session's queries.
#pragma once

#include <X11/Intrinsic.h>

#include <vector>

#include "basecontroller.h"

class DBaseWindow;
class MotifComponent;

class DcgAuthorisationController : public DcgBaseController {
 public:
  // first is the access rules window's owner; both go to the set user
  // dialog (the root passes the application object and the main window).
  DcgAuthorisationController(DcgBaseController* parent, MotifComponent* first, MotifComponent* second);
  ~DcgAuthorisationController() override;

  // 0 always; other codes are ignored.
  int cgListenToInforms(unsigned short code, void* data) override;
  // Asks for the node and owner to act for: Set stores the fields, Myself
  // the session's own node and owner, Cancel changes nothing. The dialog's
  // code (0, 140 or 101).
  virtual int cgDoSetUser();

  DBaseWindow* cgGetAccessWindow() const { return accessWindow; }

 private:
  void closeAccessWindow(DBaseWindow* window);
  static void deleteClosed(XtPointer self, XtIntervalId*);

  MotifComponent* first;
  MotifComponent* second;
  DBaseWindow* accessWindow = nullptr;
  // A closed window is deleted once the call that closed it has returned:
  // the closing inform comes from inside the window's own button.
  std::vector<DBaseWindow*> closed;
  XtIntervalId closedTimer = 0;
};
