// The root controller's routing of informs, with small probe controllers in
// place of the operation controllers, and the application state it reads.
#include "zqvtestapp.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "applicationcontroller.h"
#include "appstate.h"
#include "heap.h"
#include "identity.h"
#include "informcodes.h"
#include "logindialogs.h"
#include "motifdialogboxactionarea.h"
#include "msgrepo.h"
#include "optobject.h"
#include "session.h"

namespace {

// Checks which controllers the root makes, informs and deletes for an inform code, and in what
// order it checks the session and shows or hides the main window. Probes stand in for the
// operation controllers and log each call in the current World, which also scripts their replies;
// a test sends a code to the root and compares the log with the expected list. The session and
// application state are real objects with a few answers replaced. The seams have to be installed
// before the root is started, since starting it already makes the hub.
const char* const kKindNames[CHILD_KINDS] = {"hub", "backup", "archive", "restore", "retrieve",
                                             "archdel", "auth", "classes", "fsdel"};

// The log together with the answers a test can script: checkRc for the session check, and for each
// kind the probe's reply and whether it can be made at all. onInform runs inside the probe's own
// call, so a test can call back into the root while that call is still open.
struct World {
  std::vector<std::string> events;
  int checkRc = 0;
  int reply[CHILD_KINDS] = {};
  bool makes[CHILD_KINDS] = {true, true, true, true, true, true, true, true, true};
  std::function<void(DcgBaseController*, int kind, unsigned short)> onInform;
};
// The seam functions take no fixture argument, so they reach the running test's World through this
// pointer.
World* world = nullptr;
// Only its address is used, as a non-null window pointer that the functions here never
// dereference.
int hubViewMark;

class Probe : public DcgBaseController {
 public:
  Probe(DcgBaseController* parent, int k) : DcgBaseController(parent), kind(k) {}
  ~Probe() override { world->events.push_back(std::string("delete ") + kKindNames[kind]); }
  int cgListenToInforms(unsigned short code, void*) override {
    world->events.push_back(std::string(kKindNames[kind]) + " " + std::to_string(code));
    if (world->onInform) world->onInform(this, kind, code);
    ++informs;  // after any closing code it sent: the object must still be alive
    return world->reply[kind];
  }
  int kind;
  int informs = 0;
};

// K indexes the names, replies and makes alike, so their order must follow the child kinds. A
// refused creation logs nothing, and a null session is noted in the log, which lets the tests see
// which controllers are made without one.
template <int K>
DcgBaseController* make(DcgApplicationController* root, DZqvApplication*, DBaseWindow*, Sess_o* s) {
  if (!world->makes[K]) return nullptr;
  world->events.push_back(std::string("make ") + kKindNames[K] + (s ? "" : " (no session)"));
  return new Probe(root, K);
}

DBaseWindow* hubView(DcgBaseController* hub) { return hub ? reinterpret_cast<DBaseWindow*>(&hubViewMark) : nullptr; }
void showMain(DBaseWindow*, zqBool_t show) { world->events.push_back(show ? "show" : "hide"); }
int check(Sess_o*, int) {
  world->events.push_back("check");
  return world->checkRc;
}

int signedOn(Sess_o*) { return 1; }

// The permissions come from the server's sign-on answer; here the test sets them.
uint8_t archivePermission = 1, backupPermission = 1;
uint8_t (*realGetUint8)(Sess_o*, sessFieldId_t) = nullptr;
uint8_t permissions(Sess_o* s, sessFieldId_t id) {
  if (id == sfArchDelete) return archivePermission;
  if (id == sfBackDelete) return backupPermission;
  return realGetUint8(s, id);
}

class Root : public ::testing::Test {
 protected:
  void SetUp() override {
    zqvtest::app();
    nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, nullptr);
    world = &w;
    optionObjectP = new_optionObject(ctGUIBackup, nullptr);
    ASSERT_NE(optionObjectP, nullptr);
    clientOptions* o = optGetOptionP(optionObjectP);
    std::snprintf(o->machineName, sizeof o->machineName, "ALPHA");
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
    session = new_SessionObject(o);
    ASSERT_NE(session, nullptr);
    session->sessIsSignedOn = signedOn;
    // The original function has to be saved before it is replaced, because permissions passes
    // every field other than the two delete permissions on to it. Saved afterwards, it would point
    // to permissions itself and recurse without end.
    realGetUint8 = session->sessGetUint8;
    session->sessGetUint8 = permissions;
    archivePermission = backupPermission = 1;
    session->sessSetString(session, sfNodeName, "ALPHA");
    session->sessSetString(session, sfOwner, "joe");
    state = new DcgAppState;
    gSoup[SOUP_APP_STATE] = state;
    state->cgSetCurrentSession(session);
    // The same node and owner as in the session, so each test starts out acting for itself; a test
    // that acts for another node changes only the state.
    state->cgSetFromNodeOwner("ALPHA", "joe");
    DcgRootSeams seams{};
    seams.make[CHILD_HUB] = make<CHILD_HUB>;
    seams.make[CHILD_BACKUP] = make<CHILD_BACKUP>;
    seams.make[CHILD_ARCHIVE] = make<CHILD_ARCHIVE>;
    seams.make[CHILD_RESTORE] = make<CHILD_RESTORE>;
    seams.make[CHILD_RETRIEVE] = make<CHILD_RETRIEVE>;
    seams.make[CHILD_ARCHIVE_DELETE] = make<CHILD_ARCHIVE_DELETE>;
    seams.make[CHILD_AUTHORISATION] = make<CHILD_AUTHORISATION>;
    seams.make[CHILD_MGMT_CLASS] = make<CHILD_MGMT_CLASS>;
    seams.make[CHILD_FILESPACE_DELETE] = make<CHILD_FILESPACE_DELETE>;
    seams.hubView = hubView;
    seams.showMainWindow = showMain;
    seams.checkSession = check;
    dcgInstallRootSeams(&seams);
    root = new DcgApplicationController(&zqvtest::app());
    // The main window exists from here on, as after start-up.
    root->cgListenToInforms(INF_START, &zqvtest::app());
    // Drops what the start logged, the making of the hub and its inform, so that a test sees only
    // its own events.
    w.events.clear();
  }
  void TearDown() override {
    // The root goes first, while world, the state and the session still exist: a probe destroyed
    // along with it writes to the log through world. The session is tested for null further down
    // because TearDown also runs after a failed assertion in SetUp.
    delete root;
    dcgInstallRootSeams(nullptr);
    gSoup[SOUP_APP_STATE] = nullptr;
    delete state;
    if (session) delete_SessionObject(session);
    delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    world = nullptr;
  }
  // Swapping empties the log, so each call returns only the events since the one before.
  std::vector<std::string> take() {
    std::vector<std::string> e;
    e.swap(w.events);
    return e;
  }
  std::string field(sessFieldId_t id) {
    const char* t = session->sessGetString(session, id);
    return t ? t : "";
  }

  World w;
  Sess_o* session = nullptr;
  DcgAppState* state = nullptr;
  DcgApplicationController* root = nullptr;
};

using Events = std::vector<std::string>;

TEST_F(Root, EachOpeningCodeMakesItsControllerAndRoutesItsInform) {
  // The place of "hide" matters: an ordinary opening hides the main window only after the child
  // has replied 0, while the domain backup and the restartable restore hide it before the child is
  // informed. Access rules and set user skip the session check, and the file space controller is
  // deleted as soon as its call is over.
  struct Case {
    unsigned short code;
    int childReply;
    Events expected;
  } cases[] = {
      {INF_OPEN_BACKUP, 0, {"check", "make backup", "backup 3200", "hide"}},
      {INF_OPEN_RESTORE, 0, {"check", "make restore", "restore 3600", "hide"}},
      {INF_OPEN_ARCHIVE, 0, {"check", "make archive", "archive 3400", "hide"}},
      // The archive window that did not show leaves the main window up.
      {INF_OPEN_ARCHIVE, 5, {"check", "make archive", "archive 3400"}},
      {INF_OPEN_RETRIEVE, 0, {"check", "make retrieve", "retrieve 3600", "hide"}},
      {INF_OPEN_ARCHIVE_DELETE, 0, {"check", "make archdel", "archdel 3600", "hide"}},
      {INF_OPEN_ACCESS_RULES, 0, {"make auth (no session)", "auth 3800"}},
      {INF_DELETE_FILESPACES, 0, {"check", "make fsdel", "fsdel 3600", "delete fsdel"}},
      {INF_OPEN_MGMT_CLASSES, 0, {"check", "make classes", "classes 3600"}},
      {INF_BACKUP_DOMAIN, 0, {"check", "make backup", "hide", "backup 3208"}},
      {INF_RESTARTABLE, 0, {"check", "make restore", "hide", "restore 4000"}},
      // Nothing to restart: the main window comes back.
      {INF_RESTARTABLE, -1, {"check", "make restore", "hide", "restore 4000", "show"}},
      {INF_SET_USER, 0, {"make auth (no session)", "auth 3802"}},
      {INF_HUB_NORMAL, 0, {}},  // not the root's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // A new root for each row, since a controller left from an earlier row would be reused and its
    // "make" event would be absent. The take below discards whatever the old root's end and the
    // new start logged.
    delete root;
    root = new DcgApplicationController(&zqvtest::app());
    root->cgListenToInforms(INF_START, &zqvtest::app());
    take();
    // Set only after the start, and reset at the end of the row, so that the hub's start inform is
    // always answered with 0.
    for (int& r : w.reply) r = c.childReply;
    EXPECT_EQ(root->cgListenToInforms(c.code, nullptr), c.childReply);
    EXPECT_EQ(take(), c.expected);
    EXPECT_FALSE(root->cgIsBusy());
    for (int& r : w.reply) r = 0;
  }
  delete root;
  root = new DcgApplicationController(&zqvtest::app());
  take();
  EXPECT_EQ(root->cgListenToInforms(INF_START, &zqvtest::app()), 0);
  EXPECT_EQ(take(), (Events{"make hub", "hub 3100"}));
}

TEST_F(Root, AnOpeningWhileOneIsHandledIsIgnoredAndALaterOneReusesTheController) {
  int nested = -1;
  w.onInform = [&](DcgBaseController* c, int, unsigned short code) {
    // The code is the one the root sends while it handles the first opening, so both nested calls
    // arrive while it is busy. Starting from -1 shows that the hook ran and limits it to one
    // attempt; the sum is 0 when both calls are ignored.
    if (code == INF_BACKUP_SHOW && nested == -1)
      nested = c->cgGetParent()->cgListenToInforms(INF_OPEN_BACKUP, nullptr) +
               c->cgGetParent()->cgListenToInforms(INF_OPEN_RESTORE, nullptr);
  };
  root->cgListenToInforms(INF_OPEN_BACKUP, nullptr);
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(take(), (Events{"check", "make backup", "backup 3200", "hide"}));
  root->cgListenToInforms(INF_OPEN_BACKUP, nullptr);
  EXPECT_EQ(take(), (Events{"check", "backup 3200", "hide"}));
}

// The backup controller reports its window closed from inside its own
// handling: it is forgotten at once and deleted once that call is over.
TEST_F(Root, AClosingCodeDeletesTheChildAfterItsCallReturns) {
  w.onInform = [](DcgBaseController* c, int, unsigned short code) {
    if (code == INF_BACKUP_CLOSE) c->cgGetParent()->cgListenToInforms(INF_BACKUP_CLOSED, nullptr);
  };
  root->cgListenToInforms(INF_OPEN_BACKUP, nullptr);
  DcgBaseController* backup = root->cgGetChild(CHILD_BACKUP);
  ASSERT_NE(backup, nullptr);
  take();
  // Sent straight to the probe, whose hook then reports the closing to the root from within this
  // call. The slot is empty and the main window shown on return, but no deletion is logged until
  // the event loop runs, which is why the test pumps for it.
  backup->cgListenToInforms(INF_BACKUP_CLOSE, nullptr);
  EXPECT_EQ(root->cgGetChild(CHILD_BACKUP), nullptr);
  EXPECT_EQ(take(), (Events{"backup 3205", "show"}));
  ASSERT_TRUE(zqvtest::pumpUntil([&] { return !w.events.empty(); }, 2000));
  EXPECT_EQ(take(), (Events{"delete backup"}));
  root->cgListenToInforms(INF_OPEN_BACKUP, nullptr);
  EXPECT_EQ(take(), (Events{"check", "make backup", "backup 3200", "hide"}));
  // Closing codes count in any state; the class window leaves the main window as it is.
  root->cgListenToInforms(INF_OPEN_MGMT_CLASSES, nullptr);
  take();
  // The log stays empty although the child is forgotten: its deletion waits for the event loop,
  // which has not run yet.
  root->cgListenToInforms(INF_MGMT_CLASSES_CLOSED, nullptr);
  EXPECT_EQ(take(), Events{});
  EXPECT_EQ(root->cgGetChild(CHILD_MGMT_CLASS), nullptr);
}

TEST_F(Root, ALostSessionOrADeniedRequestOpensNothing) {
  w.checkRc = 164;
  {
    zqvtest::BoxAnswer ok(1);  // the sign-on failure's message, when it has one
    EXPECT_EQ(root->cgListenToInforms(INF_OPEN_RESTORE, nullptr), 164);
  }
  EXPECT_EQ(take(), (Events{"check"}));
  w.checkRc = 0;
  // With 2 in place of 1 the request is refused after the session check: a box appears, the call
  // returns 0 and no controller is made.
  archivePermission = 2;
  {
    zqvtest::BoxAnswer ok(1);
    EXPECT_EQ(root->cgListenToInforms(INF_OPEN_ARCHIVE_DELETE, nullptr), 0);
    EXPECT_TRUE(ok.pressed());
  }
  EXPECT_EQ(take(), (Events{"check"}));
  // A controller that cannot be made: -1, and the main window stays.
  w.makes[CHILD_RETRIEVE] = false;
  EXPECT_EQ(root->cgListenToInforms(INF_OPEN_RETRIEVE, nullptr), -1);
  EXPECT_EQ(take(), (Events{"check"}));
  EXPECT_FALSE(root->cgIsBusy());
}

// Cancel in the change-password window stops the change: no box says
// that the operation was stopped, since the user stopped it.
TEST_F(Root, ACancelledPasswordChangeShowsNoBox) {
  // The inform does not return until the password window has closed, so the click has to come from
  // a timer set beforehand. An Xt timeout fires once, so tick sets itself again every 30 ms until
  // the newest shell is that window and is viewable.
  struct CancelChange {
    bool pressed = false;
    XtIntervalId timer = 0;
    static void tick(XtPointer self, XtIntervalId*) {
      auto* me = static_cast<CancelChange*>(self);
      DZqvApplication& a = zqvtest::app();
      auto* w = a.shellCount ? dynamic_cast<DChangePassword*>(a.shells[a.shellCount - 1]) : nullptr;
      if (!w || !zqgui::viewable(w->shellWidget())) {
        me->timer = XtAppAddTimeOut(a.appContext, 30, tick, me);
        return;
      }
      me->timer = 0;
      MotifDialogBoxActionArea* buttons = w->getActionArea();
      for (int i = 0; i < buttons->getButtonCount(); i++)
        if (std::strcmp(XtName(buttons->buttons[i]->widget), "res1033") == 0) {
          me->pressed = true;
          zqgui::click(buttons->buttons[i]->widget);
        }
    }
  } cancel;
  psSetpswdA();  // the process may change the password
  cancel.timer = XtAppAddTimeOut(zqvtest::app().appContext, 30, CancelChange::tick, &cancel);
  zqvtest::BoxAnswer box(1);
  EXPECT_EQ(root->cgListenToInforms(INF_CHANGE_PASSWORD, nullptr), RC_ABORT_BY_USER);
  // If the window never appeared, a timeout is still pending with a pointer to this local object,
  // and it must not outlive it. A timer of 0 means that none is pending.
  if (cancel.timer) XtRemoveTimeOut(cancel.timer);
  EXPECT_TRUE(cancel.pressed);
  // Gives a late box time to appear, since the check below is that nothing happened.
  zqgui::pumpFor(200);
  EXPECT_FALSE(box.pressed()) << "a box followed the cancelled change";
  *psGetExtP() = psExtP_t{};
}

TEST_F(Root, ActingForAnotherNode) {
  state->cgSetFromNodeOwner("BETA", "ann");
  // Queries act for the other node without asking.
  root->cgListenToInforms(INF_OPEN_RESTORE, nullptr);
  EXPECT_EQ(field(sfQueryNode), "BETA");
  EXPECT_EQ(field(sfQueryOwner), "ann");
  take();
  char node[DcgAppState::kNameBuffer], owner[DcgAppState::kNameBuffer];
  {
    // Unlike a query, a backup asks first. Answering no returns 0, opens nothing and leaves BETA
    // in the state; answering yes below puts the session's own node and owner back before the
    // controller is made.
    zqvtest::BoxAnswer no(2);
    EXPECT_EQ(root->cgListenToInforms(INF_OPEN_BACKUP, nullptr), 0);
    EXPECT_TRUE(no.pressed());
  }
  EXPECT_EQ(take(), (Events{"check"}));
  state->cgGetFromNodeOwner(node, owner);
  EXPECT_STREQ(node, "BETA");
  {
    zqvtest::BoxAnswer yes(1);
    root->cgListenToInforms(INF_OPEN_BACKUP, nullptr);
    EXPECT_TRUE(yes.pressed());
  }
  EXPECT_EQ(take(), (Events{"check", "make backup", "backup 3200", "hide"}));
  state->cgGetFromNodeOwner(node, owner);
  EXPECT_STREQ(node, "ALPHA");
  EXPECT_STREQ(owner, "joe");
  EXPECT_EQ(field(sfQueryNode), "ALPHA");
}

TEST_F(Root, TheStateGivesDeletionOnlyForTheOwnSignedOnNode) {
  DcgAppState fresh;
  // Filled with "x" so that the empty strings expected below prove that the call wrote both
  // buffers.
  char node[DcgAppState::kNameBuffer] = "x", owner[DcgAppState::kNameBuffer] = "x";
  fresh.cgGetFromNodeOwner(node, owner);
  EXPECT_STREQ(node, "");
  EXPECT_STREQ(owner, "");
  fresh.cgSetFromNodeOwner("GAMMA", nullptr);
  fresh.cgGetFromNodeOwner(node, owner);
  EXPECT_STREQ(node, "GAMMA");
  EXPECT_STREQ(owner, "");
  EXPECT_EQ(fresh.cgGetDeleteState(DELETE_EITHER), 0) << "no session";

  // Deletion needs the node and the owner to match the session's, and then the permission of that
  // kind to be 1. With archive 2 and backup 1 the results are 0, 1 and, for either, 1. A null
  // owner does not match "joe".
  struct Case {
    const char* node;
    const char* owner;
    uint8_t archive, backup;
    zqBool_t archiveKind, backupKind, either;
  } cases[] = {
      {"ALPHA", "joe", 1, 1, 1, 1, 1},
      {"ALPHA", "joe", 2, 1, 0, 1, 1},
      {"ALPHA", "joe", 1, 2, 1, 0, 1},
      {"ALPHA", "joe", 2, 2, 0, 0, 0},
      {"BETA", "joe", 1, 1, 0, 0, 0},
      {"ALPHA", "ann", 1, 1, 0, 0, 0},
      {"ALPHA", nullptr, 1, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.node) + "/" + (c.owner ? c.owner : "(null)"));
    state->cgSetFromNodeOwner(c.node, c.owner);
    archivePermission = c.archive;
    backupPermission = c.backup;
    EXPECT_EQ(state->cgGetDeleteState(DELETE_ARCHIVE), c.archiveKind);
    EXPECT_EQ(state->cgGetDeleteState(DELETE_BACKUP), c.backupKind);
    EXPECT_EQ(state->cgGetDeleteState(DELETE_EITHER), c.either);
    // A value outside the known kinds gives no permission, even in the rows where both are
    // granted.
    EXPECT_EQ(state->cgGetDeleteState(static_cast<deleteState_t>(7)), 0);
  }
  // The super-user signs on with an empty owner and acts for itself.
  session->sessSetString(session, sfOwner, "");
  // An empty owner matches an empty session owner. Both permissions are still 1 from the last row,
  // so the result depends on that match alone.
  state->cgSetFromNodeOwner("ALPHA", "");
  EXPECT_EQ(state->cgGetDeleteState(DELETE_EITHER), 1);
  session->sessIsSignedOn = [](Sess_o*) { return 0; };
  EXPECT_EQ(state->cgGetDeleteState(DELETE_EITHER), 0);
}

}  // namespace
