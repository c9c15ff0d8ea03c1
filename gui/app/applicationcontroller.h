// The root controller: receives the main window's requests, checks the
// session, decides for which node the program acts, makes the controller
// of each operation on its opening inform and deletes it on its closing
// inform, and hides or shows the main window around them.
#pragma once

#include <X11/Intrinsic.h>

#include <vector>

#include "basecontroller.h"
#include "session.h"
#include "zqtypes.h"

class DBaseWindow;
class DZqvApplication;
class DcgApplicationController;

// The children the root makes, in the order it deletes them.
enum DcgChildKind : int {
  CHILD_HUB,
  CHILD_BACKUP,
  CHILD_ARCHIVE,
  CHILD_RESTORE,
  CHILD_RETRIEVE,
  CHILD_ARCHIVE_DELETE,
  CHILD_AUTHORISATION,
  CHILD_MGMT_CLASS,
  CHILD_KEPT,  // the children above are kept in the root's fields
  CHILD_FILESPACE_DELETE = CHILD_KEPT,  // lives for one inform
  CHILD_KINDS
};

// How the root reaches the controllers and windows that other components
// build: a maker per child (null when none can be made; the authorisation
// controller is given no session), the hub's current main-window view and
// its hiding and showing, the session check and the getting-started help.
struct DcgRootSeams {
  DcgBaseController* (*make[CHILD_KINDS])(DcgApplicationController* root, DZqvApplication* app,
                                          DBaseWindow* hubView, Sess_o* session);
  DBaseWindow* (*hubView)(DcgBaseController* hub);
  void (*showMainWindow)(DBaseWindow* view, zqBool_t show);
  int (*checkSession)(Sess_o* session, int sendOptions);
  void (*gettingStarted)(void);
};

// Installs the table (copied); null puts the defaults back.
void dcgInstallRootSeams(const DcgRootSeams* seams);
const DcgRootSeams& dcgRootSeams();

class DcgApplicationController : public DcgBaseController {
 public:
  explicit DcgApplicationController(DZqvApplication* application);
  ~DcgApplicationController() override;

  // The codes addressed to the root; any other code returns 0. An opening
  // code for which no controller can be made returns -1 and opens nothing.
  int cgListenToInforms(unsigned short code, void* data) override;
  // The node and owner an operation acts for: 0 to go on, -1 when the
  // user declines to return to the own node.
  int cgSetUpFromNodeOwner(zqBool_t forQueries);

  DcgBaseController* cgGetChild(DcgChildKind kind) const { return kind < CHILD_KEPT ? children[kind] : nullptr; }
  zqBool_t cgIsBusy() const { return busy; }
  // The event context in which closed children are deleted; the
  // application's by default. Without one they are deleted at once.
  void cgSetAppContext(XtAppContext context) { appContext = context; }

 private:
  int opening(unsigned short code, void* data);
  int closing(DcgChildKind kind, zqBool_t showMain);
  DcgBaseController* makeChild(DcgChildKind kind);
  int openOperation(DcgChildKind kind, zqBool_t forQueries, unsigned short informChild, bool hideFirst);
  void showMain(zqBool_t show);
  Sess_o* session() const;
  void retire(DcgBaseController* c);
  static void deleteRetired(XtPointer self, XtIntervalId* id);

  DZqvApplication* application;
  DcgBaseController* children[CHILD_KEPT] = {};
  zqBool_t busy = 0;
  // Closed children are deleted once the call that closed them has
  // returned: a closing code arrives from inside the child itself.
  std::vector<DcgBaseController*> retired;
  XtIntervalId retireTimer = 0;
  XtAppContext appContext = nullptr;
};
