// The root controller's routing of informs.
#include "applicationcontroller.h"

#include <cstdio>
#include <cstring>

#include "aboutdialog.h"
#include "appstate.h"
#include "archivedeletecontroller.h"
#include "authorisationcontroller.h"
#include "archivecontroller.h"
#include "backupcontroller.h"
#include "basedataserver.h"
#include "basewindow.h"
#include "cursor.h"
#include "filespacedeletecontroller.h"
#include "help.h"
#include "hubcontroller.h"
#include "informcodes.h"
#include "login.h"
#include "logon.h"
#include "memalloc.h"
#include "messagebox.h"
#include "mgmtclasscontroller.h"
#include "rcmap.h"
#include "restorecontroller.h"
#include "retrievecontroller.h"
#include "sesscheck.h"
#include "soup.h"
#include "trace.h"
#include "zqvapplication.h"

// Turns each inform code sent to the root into an action. Closing codes release a child and, for
// all kinds but the management classes, bring the main window back; opening codes pass the busy
// test and, for some, a session check before a switch makes the child and sends it its own inform.
// Makers, windows, the session check and the getting-started help are reached through one table of
// function pointers, so each entry can be replaced. The busy flag is held across check and
// opening. A closed child leaves its slot at once but is normally deleted later, from a timeout.
static const char trSrcFile[] = "applicationcontroller.cpp";

namespace {

enum : unsigned short {
  kMsgLeaveOtherNode = 5146,     // question: back to the own node and owner?
  kMsgNoArchiveDelete = 5139,    // the server denies archive deletion
};

constexpr int kStyleWarning = 1, kStyleQuestion = 4;
// The sfArchDelete value that refuses archive deletion; any other value lets the opening go on.
constexpr uint8_t kPermissionNo = 2;

// An operation controller that is not in the program yet: its maker says
// so by making nothing, and the opening inform opens nothing.
DcgBaseController* makeNothing(DcgApplicationController*, DZqvApplication*, DBaseWindow*, Sess_o*) {
  return nullptr;
}
DcgBaseController* makeRestore(DcgApplicationController* root, DZqvApplication* app, DBaseWindow* hubView,
                               Sess_o* session) {
  return new ("DcgApplicationController", "DcgRestoreController", "restore")
      DcgRestoreController(root, app, hubView, session);
}
DcgBaseController* makeHub(DcgApplicationController* root, DZqvApplication*, DBaseWindow*, Sess_o*) {
  return new ("DcgApplicationController", "DcgHubController", "hub") DcgHubController(root);
}
DcgBaseController* makeMgmtClass(DcgApplicationController* root, DZqvApplication* app, DBaseWindow* hubView,
                                 Sess_o* s) {
  return new ("DcgApplicationController", "DcgMgmtClassController", "classes")
      DcgMgmtClassController(root, app, hubView, s);
}
// Without a session: it takes the current one from the application state
// whenever it needs one.
DcgBaseController* makeAuthorisation(DcgApplicationController* root, DZqvApplication* app, DBaseWindow* hubView,
                                     Sess_o*) {
  return new ("DcgApplicationController", "DcgAuthorisationController", "authorisation")
      DcgAuthorisationController(root, app, hubView);
}
DcgBaseController* makeBackup(DcgApplicationController* root, DZqvApplication* app, DBaseWindow* hubView,
                              Sess_o* session) {
  return new ("DcgApplicationController", "DcgBackupController", "backup")
      DcgBackupController(root, app, hubView, session);
}
DcgBaseController* makeFilespaceDelete(DcgApplicationController* root, DZqvApplication* app, DBaseWindow* hubView,
                                       Sess_o* session) {
  return new ("DcgApplicationController", "DcgFilespaceDeleteController", "file space delete")
      DcgFilespaceDeleteController(root, app, hubView, session);
}
DcgBaseController* makeArchive(DcgApplicationController* root, DZqvApplication* app, DBaseWindow* hubView,
                               Sess_o* session) {
  return new ("DcgApplicationController", "DcgArchiveController", "archive")
      DcgArchiveController(root, app, hubView, session);
}
DcgBaseController* makeRetrieve(DcgApplicationController* root, DZqvApplication* app, DBaseWindow* hubView,
                                Sess_o* session) {
  return new ("DcgApplicationController", "DcgRetrieveController", "retrieve")
      DcgRetrieveController(root, app, hubView, session);
}
DcgBaseController* makeArchiveDelete(DcgApplicationController* root, DZqvApplication* app, DBaseWindow* hubView,
                                     Sess_o* session) {
  return new ("DcgApplicationController", "DcgArchiveDeleteController", "archive delete")
      DcgArchiveDeleteController(root, app, hubView, session);
}
// Null for a missing hub and also for a controller of another type, which a replaced maker may
// return; showMain then does nothing.
DBaseWindow* currentHubView(DcgBaseController* hub) {
  auto* h = dynamic_cast<DcgHubController*>(hub);
  return h ? h->cgGetCurrentHubView() : nullptr;
}
void showOrHide(DBaseWindow* view, zqBool_t show) {
  if (show) view->ciShowWindow();
  else view->ciHideWindow();
}
void gettingStartedHelp(void) {
  if (DcgHelp* h = soupHelp()) h->cgDisplayGettingStarted();
}

DcgRootSeams defaults() {
  DcgRootSeams s{};
  // Fills every entry before the named ones overwrite it, so a kind added to DcgChildKind without
  // a maker below still has something callable and is traced as not makeable, where a null pointer
  // would crash makeChild.
  for (auto& m : s.make) m = makeNothing;
  s.make[CHILD_HUB] = makeHub;
  s.make[CHILD_AUTHORISATION] = makeAuthorisation;
  s.make[CHILD_BACKUP] = makeBackup;
  s.make[CHILD_FILESPACE_DELETE] = makeFilespaceDelete;
  s.make[CHILD_RESTORE] = makeRestore;
  s.make[CHILD_ARCHIVE] = makeArchive;
  s.make[CHILD_MGMT_CLASS] = makeMgmtClass;
  s.make[CHILD_ARCHIVE_DELETE] = makeArchiveDelete;
  s.make[CHILD_RETRIEVE] = makeRetrieve;
  s.hubView = currentHubView;
  s.showMainWindow = showOrHide;
  s.checkSession = CheckSession;
  s.gettingStarted = gettingStartedHelp;
  return s;
}

DcgRootSeams seams = defaults();

const char* text(const char* s) { return s ? s : ""; }

// Codes before which the session is checked (and signed on again).
bool checksSession(unsigned short code) {
  // A code listed here must also have a case in opening. The other opening codes run with the
  // session as it stands: INF_CHANGE_PASSWORD, for one, is not preceded by a check.
  switch (code) {
    case INF_OPEN_BACKUP: case INF_OPEN_RESTORE: case INF_OPEN_ARCHIVE: case INF_OPEN_RETRIEVE:
    case INF_OPEN_ARCHIVE_DELETE: case INF_DELETE_FILESPACES: case INF_OPEN_MGMT_CLASSES:
    case INF_BACKUP_DOMAIN: case INF_RESTARTABLE:
      return true;
    default:
      return false;
  }
}

// Decides which codes the busy flag holds back. Codes that need the session check are found
// through checksSession, so they are listed there only; those named here open without it.
bool isOpening(unsigned short code) {
  switch (code) {
    case INF_START: case INF_OPEN_ACCESS_RULES: case INF_CONNECTION_INFO: case INF_CHANGE_PASSWORD:
    case INF_SET_USER:
      return true;
    default:
      return checksSession(code);
  }
}

}  // namespace

void dcgInstallRootSeams(const DcgRootSeams* s) {
  // Starts from fresh defaults and not from the table in force: if one call replaces checkSession
  // and the next sets only hubView, checkSession is the default again. Null entries keep the
  // default.
  DcgRootSeams d = defaults();
  if (s) {
    for (int i = 0; i < CHILD_KINDS; ++i) if (s->make[i]) d.make[i] = s->make[i];
    if (s->hubView) d.hubView = s->hubView;
    if (s->showMainWindow) d.showMainWindow = s->showMainWindow;
    if (s->checkSession) d.checkSession = s->checkSession;
    if (s->gettingStarted) d.gettingStarted = s->gettingStarted;
  }
  seams = d;
}

const DcgRootSeams& dcgRootSeams() { return seams; }

DcgApplicationController::DcgApplicationController(DZqvApplication* app)
    : DcgBaseController(nullptr), application(app), appContext(app ? app->appContext : nullptr) {}

DcgApplicationController::~DcgApplicationController() {
  for (auto*& c : children) {
    delete c;
    c = nullptr;
  }
  // The pending timeout carries this object's address, so it has to be removed before the object
  // goes. The controllers it would have deleted are deleted here instead.
  if (retireTimer) XtRemoveTimeOut(retireTimer);
  retireTimer = 0;
  for (auto* c : retired) delete c;
  retired.clear();
}

// Looked up on each call and not kept, so a session replaced in the application state is seen at
// the next use. Null when there is no state or no session.
Sess_o* DcgApplicationController::session() const {
  DcgAppState* state = soupAppState();
  return state ? state->cgGetCurrentSession() : nullptr;
}

DcgBaseController* DcgApplicationController::makeChild(DcgChildKind kind) {
  // A kept kind that is already open is returned as it is: a second opening inform reaches the
  // existing controller.
  if (kind < CHILD_KEPT && children[kind]) return children[kind];
  DBaseWindow* view = kind == CHILD_HUB ? nullptr : seams.hubView(children[CHILD_HUB]);
  Sess_o* s = kind == CHILD_AUTHORISATION ? nullptr : session();
  DcgBaseController* c = seams.make[kind](this, application, view, s);
  if (!c && Trace[TR_GENERAL])
    trPrintf(trSrcFile, __LINE__, "No controller of kind %d can be made.\n", static_cast<int>(kind));
  // A failed make stores null, so the next opening inform tries again. CHILD_FILESPACE_DELETE
  // equals CHILD_KEPT, the size of the array, so storing it would write past the end; the caller
  // owns that controller.
  if (kind < CHILD_KEPT) children[kind] = c;
  return c;
}

void DcgApplicationController::showMain(zqBool_t show) {
  DBaseWindow* view = seams.hubView(children[CHILD_HUB]);
  if (view) seams.showMainWindow(view, show);
}

void DcgApplicationController::retire(DcgBaseController* c) {
  if (!c) return;
  if (!appContext) {
    delete c;
    return;
  }
  retired.push_back(c);
  // One timeout serves the whole list: two children closed before the event loop runs give two
  // entries and one timer.
  if (!retireTimer) retireTimer = XtAppAddTimeOut(appContext, 0, deleteRetired, this);
}

void DcgApplicationController::deleteRetired(XtPointer self, XtIntervalId*) {
  auto* root = static_cast<DcgApplicationController*>(self);
  // Xt drops a timeout once it has fired, so the id is cleared first and a later retire can
  // register a new one. The list is swapped out before the deletes, so a controller retired by one
  // of these destructors joins a fresh list and does not disturb the loop.
  root->retireTimer = 0;
  std::vector<DcgBaseController*> gone;
  gone.swap(root->retired);
  for (auto* c : gone) delete c;
}

int DcgApplicationController::closing(DcgChildKind kind, zqBool_t showMainWindow) {
  DcgBaseController* c = children[kind];
  // The slot is emptied before the deletion, so an opening inform that comes in between makes a
  // new controller and does not get the one about to go. With an empty slot nothing is deleted,
  // but the main window is still shown if asked for.
  children[kind] = nullptr;
  retire(c);
  if (showMainWindow) showMain(1);
  return 0;
}

int DcgApplicationController::openOperation(DcgChildKind kind, zqBool_t forQueries, unsigned short informChild,
                                            bool hideFirst) {
  // Declining to return to the own node is the user's choice and not an error, hence 0; -1 below
  // means that no controller could be made.
  if (cgSetUpFromNodeOwner(forQueries) != 0) return 0;
  DcgBaseController* c = makeChild(kind);
  if (!c) return -1;
  // Hiding first matters for a child that may close before its inform returns: its closing code
  // shows the main window again, and nothing afterwards hides it.
  if (hideFirst) showMain(0);
  int rc = c->cgListenToInforms(informChild, nullptr);
  if (!hideFirst) showMain(0);
  return rc;
}

int DcgApplicationController::cgListenToInforms(unsigned short code, void* data) {
  // Closing codes are handled before the busy test because a child may close while the call that
  // opened it still runs. Dropping such a code would leave the child in its slot and the main
  // window hidden.
  switch (code) {
    case INF_BACKUP_CLOSED: return closing(CHILD_BACKUP, 1);
    case INF_RESTORE_CLOSED: return closing(CHILD_RESTORE, 1);
    case INF_ARCHIVE_CLOSED: return closing(CHILD_ARCHIVE, 1);
    case INF_RETRIEVE_CLOSED: return closing(CHILD_RETRIEVE, 1);
    case INF_ARCHIVE_DELETE_CLOSED: return closing(CHILD_ARCHIVE_DELETE, 1);
    case INF_MGMT_CLASSES_CLOSED: return closing(CHILD_MGMT_CLASS, 0);
    case INF_GETTING_STARTED: seams.gettingStarted(); return 0;
    default: break;
  }
  // Unknown codes and opening codes that arrive during another opening both end here, so 0 does
  // not prove that something was opened.
  if (!isOpening(code) || busy) return 0;
  if (checksSession(code)) {
    // Held during the check as well, so an opening inform that arrives while it runs is dropped
    // and cannot start a second check.
    busy = 1;
    int rc = seams.checkSession(session(), 1);
    busy = 0;
    if (rc != 0) {
      // The box shows the mapped message number, while the caller gets the unmapped code.
      msgAlertBoxNLS(static_cast<unsigned short>(DpsRCMap::ciMap(rc)), kStyleWarning, nullptr);
      return rc;
    }
  }
  busy = 1;
  int rc = opening(code, data);
  busy = 0;
  return rc;
}

int DcgApplicationController::opening(unsigned short code, void* data) {
  // Read after the check, so a session exchanged by it is the one used here.
  Sess_o* s = session();
  switch (code) {
    case INF_START: {
      DcgBaseController* hub = makeChild(CHILD_HUB);
      // The hub's own result is dropped: once a hub exists, the start counts as done.
      return hub ? (hub->cgListenToInforms(INF_HUB_NORMAL, data), 0) : -1;
    }
    case INF_OPEN_BACKUP: return openOperation(CHILD_BACKUP, 0, INF_BACKUP_SHOW, false);
    case INF_OPEN_RESTORE: return openOperation(CHILD_RESTORE, 1, INF_SHOW, false);
    case INF_OPEN_RETRIEVE: return openOperation(CHILD_RETRIEVE, 1, INF_SHOW, false);
    case INF_OPEN_ARCHIVE: {
      if (cgSetUpFromNodeOwner(0) != 0) return 0;
      DcgBaseController* c = makeChild(CHILD_ARCHIVE);
      if (!c) return -1;
      int rc = c->cgListenToInforms(INF_ARCHIVE_SHOW, nullptr);
      // The main window goes only when the archive controller reports 0; on any other result it
      // stays on the screen.
      if (rc == 0) showMain(0);
      return rc;
    }
    case INF_OPEN_ARCHIVE_DELETE: {
      if (cgSetUpFromNodeOwner(1) != 0) return 0;
      // Tested before a controller is made, so a refusal leaves no child behind and the main
      // window in view. Without a session the test is passed over.
      if (s && s->sessGetUint8(s, sfArchDelete) == kPermissionNo) {
        msgAlertBoxNLS(kMsgNoArchiveDelete, kStyleWarning, nullptr);
        return 0;
      }
      DcgBaseController* c = makeChild(CHILD_ARCHIVE_DELETE);
      if (!c) return -1;
      int rc = c->cgListenToInforms(INF_SHOW, nullptr);
      showMain(0);
      return rc;
    }
    case INF_OPEN_ACCESS_RULES: {
      DcgBaseController* c = makeChild(CHILD_AUTHORISATION);
      return c ? c->cgListenToInforms(INF_ACCESS_RULES_SHOW, nullptr) : -1;
    }
    case INF_DELETE_FILESPACES: {
      if (cgSetUpFromNodeOwner(0) != 0) return 0;
      DcgBaseController* c = makeChild(CHILD_FILESPACE_DELETE);
      if (!c) return -1;
      int rc = c->cgListenToInforms(INF_SHOW, nullptr);
      // No slot points to this controller and its inform has returned, so it is deleted directly,
      // with no closing inform or timeout.
      delete c;
      return rc;
    }
    case INF_OPEN_MGMT_CLASSES: {
      DcgBaseController* c = makeChild(CHILD_MGMT_CLASS);
      return c ? c->cgListenToInforms(INF_SHOW, nullptr) : -1;
    }
    case INF_CONNECTION_INFO: return s ? ConnectionInfo(s) : 0;
    case INF_CHANGE_PASSWORD: {
      if (!s) return 0;
      // Room for 64 characters and the terminator. A session without a password passes on an empty
      // text.
      char current[65] = "";
      if (const char* p = s->sessGetPasswordAddr(s)) std::snprintf(current, sizeof current, "%s", p);
      int rc = NewPassword(s, current, nullptr);
      std::memset(current, 0, sizeof current);
      // A change the user cancelled needs no box.
      if (rc != 0 && rc != RC_ABORT_BY_USER)
        msgAlertBoxNLS(static_cast<unsigned short>(DpsRCMap::ciMap(rc)), kStyleWarning, nullptr);
      return rc;
    }
    case INF_BACKUP_DOMAIN: return openOperation(CHILD_BACKUP, 0, INF_BACKUP_DOMAIN_RUN, true);
    case INF_SET_USER: {
      DcgBaseController* c = makeChild(CHILD_AUTHORISATION);
      if (!c) return -1;
      // The result is not used: the query fields are set from the application state whether or not
      // the user changed anything.
      c->cgListenToInforms(INF_SET_USER, nullptr);
      return cgSetUpFromNodeOwner(1);
    }
    case INF_RESTARTABLE: {
      if (cgSetUpFromNodeOwner(0) != 0) return 0;
      DcgBaseController* c = makeChild(CHILD_RESTORE);
      if (!c) return -1;
      showMain(0);
      int rc = c->cgListenToInforms(INF_RESTARTABLE, nullptr);
      // Only -1 brings the main window back here; after other results that is left to
      // INF_RESTORE_CLOSED.
      if (rc == -1) showMain(1);
      return rc;
    }
    default: return 0;
  }
}

int DcgApplicationController::cgSetUpFromNodeOwner(zqBool_t forQueries) {
  char node[DcgAppState::kNameBuffer] = "", owner[DcgAppState::kNameBuffer] = "";
  DcgAppState* state = soupAppState();
  if (state) state->cgGetFromNodeOwner(node, owner);
  Sess_o* s = session();
  if (!s) return 0;
  // Queries may act for another node, so the chosen names go to the session without a question.
  // Other operations go on only under the own names: with "ALPHA" signed on, a chosen "ALPHA" and
  // equal owners pass silently, while "BETA" brings the question, and answer 1 puts "ALPHA" back
  // in session and state.
  if (forQueries) {
    s->sessSetString(s, sfQueryNode, node);
    s->sessSetString(s, sfQueryOwner, owner);
    return 0;
  }
  const char* ownNode = text(s->sessGetString(s, sfNodeName));
  const char* ownOwner = text(s->sessGetString(s, sfOwner));
  if (std::strcmp(node, ownNode) == 0 && std::strcmp(owner, ownOwner) == 0) return 0;
  if (msgAlertBoxNLS(kMsgLeaveOtherNode, kStyleQuestion, nullptr) != 1) return -1;
  // Copies first: the session's own texts may move when the fields are set.
  char myNode[DcgAppState::kNameBuffer], myOwner[DcgAppState::kNameBuffer];
  std::snprintf(myNode, sizeof myNode, "%s", ownNode);
  std::snprintf(myOwner, sizeof myOwner, "%s", ownOwner);
  s->sessSetString(s, sfQueryNode, myNode);
  s->sessSetString(s, sfQueryOwner, myOwner);
  if (state) state->cgSetFromNodeOwner(myNode, myOwner);
  return 0;
}
