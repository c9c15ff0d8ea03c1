// Access rules and acting for another node.
#include "authorisationcontroller.h"

#include <cstdio>

#include "appstate.h"
#include "basewindow.h"
#include "informcodes.h"
#include "motifapplication.h"
#include "session.h"
#include "soup.h"
#include "windowmakers.h"

namespace {

// The dialog codes after which cgDoSetUser stores a node and owner; with another code the
// application state stays as it was.
constexpr int kRcSet = 0, kRcMyself = 140;

const char* text(const char* s) { return s ? s : ""; }

}  // namespace

DcgAuthorisationController::DcgAuthorisationController(DcgBaseController* parent, MotifComponent* f,
                                                       MotifComponent* s)
    : DcgBaseController(parent), first(f), second(s) {}

// The timer goes first because its callback gets this controller as its argument and must not run
// once it is gone.
DcgAuthorisationController::~DcgAuthorisationController() {
  if (closedTimer) XtRemoveTimeOut(closedTimer);
  for (DBaseWindow* w : closed) delete w;
  delete accessWindow;
}

int DcgAuthorisationController::cgListenToInforms(unsigned short code, void* data) {
  switch (code) {
    case INF_ACCESS_RULES_SHOW:
      if (accessWindow)
        accessWindow->ciWindowToFront();
      else
        accessWindow = cgWinAccessRulesWindow(first, this);
      break;
    case INF_ACCESS_RULES_CLOSE:
      closeAccessWindow(static_cast<DBaseWindow*>(data) ? static_cast<DBaseWindow*>(data) : accessWindow);
      break;
    case INF_SET_USER: cgDoSetUser(); break;
    default: break;
  }
  return 0;
}

// Clearing accessWindow before the window is hidden makes a second close of the same window fall
// out at the first test, and a new show inform builds a fresh window while the old one waits for
// deletion. Without an application context no timer can be set, so the window is deleted at once.
void DcgAuthorisationController::closeAccessWindow(DBaseWindow* window) {
  if (!window || window != accessWindow) return;
  accessWindow = nullptr;
  window->ciHideWindow();
  MotifApplication* app = ciSoupApplication();
  if (!app || !app->appContext) {
    delete window;
    return;
  }
  closed.push_back(window);
  if (!closedTimer) closedTimer = XtAppAddTimeOut(app->appContext, 0, deleteClosed, this);
}

// Xt has already dropped the timeout that fired, so its id is zeroed. The swap empties the member
// list first: a window closed during the deletions gets a new timer and does not disturb the loop.
void DcgAuthorisationController::deleteClosed(XtPointer self, XtIntervalId*) {
  auto* c = static_cast<DcgAuthorisationController*>(self);
  c->closedTimer = 0;
  std::vector<DBaseWindow*> gone;
  gone.swap(c->closed);
  for (DBaseWindow* w : gone) delete w;
}

int DcgAuthorisationController::cgDoSetUser() {
  DcgAppState* state = soupAppState();
  if (!state) return RC_ABORT_BY_USER;
  // The dialog's buffers need at least 64 bytes; these hold a whole name.
  char node[DcgAppState::kNameBuffer] = "", owner[DcgAppState::kNameBuffer] = "";
  // The same two buffers carry the present choice into the dialog and the typed one out of it.
  state->cgGetFromNodeOwner(node, owner);
  int rc = cgWinSetUser(node, owner, first, second);
  if (rc == kRcSet) {
    state->cgSetFromNodeOwner(node, owner);
  } else if (rc == kRcMyself) {
    if (Sess_o* s = state->cgGetCurrentSession()) {
      // Copies: the session's texts may move when the state is set.
      std::snprintf(node, sizeof node, "%s", text(s->sessGetString(s, sfNodeName)));
      std::snprintf(owner, sizeof owner, "%s", text(s->sessGetString(s, sfOwner)));
      state->cgSetFromNodeOwner(node, owner);
    }
  }
  return rc;
}
