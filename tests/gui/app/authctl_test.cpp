// The authorisation controller: one access rules window at a time, closed
// from inside its own button and deleted afterwards; acting for another
// node and owner through the set user dialog, after which the queries of a
// restore's server tree carry them (the stand-in's verb log).
#include "windowfixture.h"

#include <cstring>
#include <memory>
#include <string>

#include "applicationcontroller.h"
#include "appstate.h"
#include "authorisationaccess.h"
#include "authorisationcontroller.h"
#include "basewindow.h"
#include "filespaceverbs.h"
#include "identity.h"
#include "informcodes.h"
#include "logon.h"
#include "motifdialogboxactionarea.h"
#include "motiftext.h"
#include "optobject.h"
#include "serverfilesystemtree.h"
#include "session.h"
#include "setuser.h"
#include "standin.h"
#include "windowmakers.h"

namespace {

// A window that tells when it is deleted.
struct ProbeWindow : DBaseWindow {
  ProbeWindow(MotifComponent* owner, int* deleted) : DBaseWindow(owner, "probe"), deleted(deleted) {}
  ~ProbeWindow() override { ++*deleted; }
  // Points at the caller's counter, which must outlive the window because the destructor writes
  // through it.
  int* deleted;
};

// The window maker is a plain function with no argument for test data, so what it records lives in
// these statics. SetUp resets them, which lets each test count from zero.
int made = 0, deleted = 0;
DcgBaseController* madeFor = nullptr;
// Takes the place of the program's access rules window maker. It ignores the owner it is given and
// hangs the window on the application. The window is managed at once, so that a later check for it
// being hidden means something.
DBaseWindow* probeWindow(MotifComponent*, DcgBaseController* controller) {
  ++made;
  madeFor = controller;
  auto* w = new ProbeWindow(&zqgui::app(), &deleted);
  w->manage();
  return w;
}

class Authorisation : public wintest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    gSoup[SOUP_APPLICATION] = &app;
    gSoup[SOUP_APP_STATE] = &state;
    // The whole table is copied, so a test can replace one maker in its own copy and leave the
    // rest as they were.
    cgGetWindowMakers(&saved);
    made = deleted = 0;
    madeFor = nullptr;
  }
  void TearDown() override {
    // The makers are shared by the whole process, so a replaced one would otherwise stay in force
    // for the next test.
    cgSetWindowMakers(&saved);
    state.cgSetCurrentSession(nullptr);
    gSoup[SOUP_APP_STATE] = nullptr;
    WindowTest::TearDown();
  }
  cgWindowMakers_t saved{};
  // The global table holds this member's address, so TearDown clears the slot before the fixture
  // goes away.
  DcgAppState state;
};

struct CloseFromInside {
  DcgAuthorisationController* controller;
  DBaseWindow* window;
  // Starts false, so the test also fails if the callback never ran.
  bool aliveAfter = false;
};

TEST_F(Authorisation, OneAccessRulesWindowAtATimeDeletedAfterItsOwnCallback) {
  cgWindowMakers_t m = saved;
  m.accessRulesWindow = probeWindow;
  cgSetWindowMakers(&m);
  DcgAuthorisationController c(nullptr, &app, nullptr);
  c.cgListenToInforms(INF_ACCESS_RULES_SHOW, nullptr);
  DBaseWindow* first = c.cgGetAccessWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(madeFor, &c);
  c.cgListenToInforms(INF_ACCESS_RULES_SHOW, nullptr);
  EXPECT_EQ(made, 1) << "a second request brings the same window to the front";
  EXPECT_EQ(c.cgGetAccessWindow(), first);

  // The window's close button sends the closing code from its own callback.
  CloseFromInside inside{&c, first};
  // The close has to come from inside an event loop callback, since the deletion is expected only
  // after such a callback returns. A zero delay runs it as soon as the loop is pumped.
  XtAppAddTimeOut(
      app.appContext, 0,
      [](XtPointer p, XtIntervalId*) {
        auto* in = static_cast<CloseFromInside*>(p);
        in->controller->cgListenToInforms(INF_ACCESS_RULES_CLOSE, in->window);
        // The count is tested first: if the window were already deleted, the check stops there and
        // does not touch the dangling pointer.
        in->aliveAfter = deleted == 0 && !zqgui::viewable(in->window->shellWidget());
      },
      &inside);
  ASSERT_TRUE(zqgui::pumpUntil([] { return deleted == 1; }));
  EXPECT_TRUE(inside.aliveAfter) << "hidden, and deleted only after the callback returned";
  // The controller has to forget the deleted window, or the next show request would bring a dead
  // one to the front.
  EXPECT_EQ(c.cgGetAccessWindow(), nullptr);

  c.cgListenToInforms(INF_ACCESS_RULES_SHOW, nullptr);
  EXPECT_EQ(made, 2) << "a new window after the old one closed";
  EXPECT_NE(c.cgGetAccessWindow(), nullptr);
}

// Fills the set user dialog and presses one of its buttons.
struct SetUserPress {
  // The shell count is taken before the dialog opens and lets the timer look for a newer shell.
  // The button is given by widget name.
  std::string node, owner;
  const char* button;
  int shells;
  bool done = false;
};

// Polls until the set user dialog is up, then answers it. The data pointer is passed on at each
// retry, so the struct must stay alive until the dialog has been answered.
void pressSetUser(XtPointer data, XtIntervalId*) {
  auto* p = static_cast<SetUserPress*>(data);
  MotifApplication& a = zqgui::app();
  // The cast gives null both when there is no new shell and when the newest one is some other
  // window; both cases mean trying again.
  auto* d = dynamic_cast<DSetUser*>(wintest::newestShell(p->shells));
  if (!d) {
    // An Xt timeout fires once, so waiting longer needs a new one.
    XtAppAddTimeOut(a.appContext, 30, pressSetUser, p);
    return;
  }
  d->nodeField->setText(p->node.c_str());
  d->ownerField->setText(p->owner.c_str());
  MotifDialogBoxActionArea* area = d->getActionArea();
  for (int i = 0; i < area->getButtonCount(); i++)
    if (std::strcmp(XtName(area->buttons[i]->widget), p->button) == 0) zqgui::click(area->buttons[i]->widget);
  p->done = true;
}

// Writes name, password and port into the options it is given, so a second call on the same
// options replaces the first caller's values. The caller must end a session it gets back; after a
// failed logon the session is already ended and the result is null.
Sess_o* signOn(optionObject* options, const char* node, const char* password, int port) {
  clientOptions* o = optGetOptionP(options);
  std::snprintf(o->machineName, sizeof o->machineName, "%s", node);
  std::snprintf(o->curVerifier, sizeof o->curVerifier, "%s", password);
  o->tcpPortNum = port;
  Sess_o* s = new_SessionObject(o);
  if (s && Logon(s) != 0) {
    wintest::endSession(s);
    return nullptr;
  }
  return s;
}

class ActingForAnotherNode : public Authorisation {
 protected:
  void SetUp() override {
    Authorisation::SetUp();
    optionObjectP = new_optionObject(ctGUIBackup, nullptr);
    ASSERT_NE(optionObjectP, nullptr);
    clientOptions* o = optGetOptionP(optionObjectP);
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
    o->commMethod = 1;
    o->passwordAccess = 0;
    psSetpswdA();
    srv = std::make_unique<zqtest::StandIn>(std::vector<std::string>{"--node", "NODE1=SECRET99", "--node",
                                                                     "OTHER=SECRET77"},
                                            zqtest::StandIn::Store::Memory);
    ASSERT_TRUE(srv->ok()) << srv->error();
    // OTHER has a file space and lets NODE1 see its backups.
    Sess_o* other = signOn(optionObjectP, "OTHER", "secret77", srv->port());
    ASSERT_NE(other, nullptr);
    unsigned char info[8] = {};
    ASSERT_EQ(cuFSAdd(other, "/home", "EXT4", info, 8, '/', 0, 0, 2048000, 0, 1536000), 0);
    // The access rules object is given no session, so OTHER's is made the current one while its
    // rules are read and written.
    state.cgSetCurrentSession(other);
    {
      DcgAuthorisationAccess rules;
      ASSERT_EQ(rules.cgReadEntries(), 0);
      auto* e = new DcgAuthorisationAccessEntry;
      e->cgSetNode("NODE1");
      e->cgSetUser("*");
      e->cgSetPath("/home");
      e->cgSetFileName("*");
      ASSERT_EQ(rules.cgAddEntry(e, 0), 1);
      ASSERT_EQ(rules.cgWriteEntries(), 0);
    }
    // The state lets go of the session before it is ended, so it holds no pointer to a dead one.
    state.cgSetCurrentSession(nullptr);
    wintest::endSession(other);
    // NODE1 signs on last, through the same options, which leave OTHER's name and password
    // overwritten. This is the session the tests act with.
    session = signOn(optionObjectP, "NODE1", "secret99", srv->port());
    ASSERT_NE(session, nullptr);
    state.cgSetCurrentSession(session);
    dcgInstallRootSeams(nullptr);
  }
  void TearDown() override {
    // The order matters: the state drops the session, the session ends, and only then do the
    // options it was built from go.
    state.cgSetCurrentSession(nullptr);
    wintest::endSession(session);
    delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    *psGetExtP() = psExtP_t{};
    Authorisation::TearDown();
  }
  // Asks the root to act for another node with the dialog answered so.
  void setUser(DcgApplicationController& root, const char* node, const char* owner, const char* button) {
    // The struct can live on the stack because the inform below returns only once the dialog is
    // answered. For the same reason the timer is set before the inform is sent.
    SetUserPress p{node, owner, button, app.shellCount};
    XtAppAddTimeOut(app.appContext, 30, pressSetUser, &p);
    root.cgListenToInforms(INF_SET_USER, nullptr);
    EXPECT_TRUE(p.done);
    zqgui::settle();
  }
  // A null field reads as an empty string, since a std::string must not be built from null.
  std::string field(sessFieldId_t id) {
    const char* t = session->sessGetString(session, id);
    return t ? t : "";
  }
  std::unique_ptr<zqtest::StandIn> srv;
  Sess_o* session = nullptr;
};

TEST_F(ActingForAnotherNode, TheChosenNodeAndOwnerReachTheRestoreQueries) {
  DcgApplicationController root(nullptr);
  // This button accepts the fields, so OTHER and bob become the node and owner of the session's
  // queries.
  setUser(root, "OTHER", "bob", "res2403");
  EXPECT_EQ(field(sfQueryNode), "OTHER");
  EXPECT_EQ(field(sfQueryOwner), "bob");
  ASSERT_NE(root.cgGetChild(CHILD_AUTHORISATION), nullptr);

  // What a restore window shows: the server tree of the node acted for.
  size_t before = srv->log().size();
  {
    DcgServerFileSystemTree tree(session, cliRestore);
    // The machine node is made by hand under the name OTHER, and loading it fetches the file
    // spaces, here the /home that SetUp added.
    void* machine = tree.cgInsSibling(nullptr, tree.cgCreateMachineNode(const_cast<char*>("OTHER"), zqSelNone));
    ASSERT_EQ(tree.cgLoadNode(machine, bFalse, bFalse), 0);
    void* fs = tree.cgGetChild(machine);
    ASSERT_NE(fs, nullptr);
    EXPECT_STREQ(tree.cgGetNodeName(fs), "/home");
    // Loading the file space sends the backup queries examined below. Nothing was backed up, and
    // the load still returns 0.
    EXPECT_EQ(tree.cgLoadNode(fs, bFalse, bFalse), 0);
  }
  auto log = srv->log();
  size_t fsQueries = 0, backQueries = 0;
  // Starts at the log's length from before the tree was built, so the verbs of SetUp and of the
  // dialog are not counted.
  for (size_t i = before; i < log.size(); i++) {
    if (log[i].is("in", "FSQry")) {
      ++fsQueries;
      EXPECT_EQ(log[i].get("node"), "OTHER");
    }
    if (log[i].is("in", "BackQry")) {
      ++backQueries;
      EXPECT_EQ(log[i].get("node"), "OTHER");
      EXPECT_EQ(log[i].get("owner"), "bob");
    }
  }
  // Without a minimum count the checks in the loop would pass on a log that held no queries.
  EXPECT_GE(fsQueries, 1u);
  EXPECT_GE(backQueries, 1u);

  // Cancel leaves the choice in force; Myself goes back to the own node
  // and owner whatever the fields hold.
  setUser(root, "THIRD", "ann", "res1033");
  EXPECT_EQ(field(sfQueryNode), "OTHER");
  EXPECT_EQ(field(sfQueryOwner), "bob");
  setUser(root, "THIRD", "ann", "res2404");
  // The expected values are read from the session itself, so neither OTHER nor THIRD may remain.
  EXPECT_EQ(field(sfQueryNode), field(sfNodeName));
  EXPECT_EQ(field(sfQueryOwner), field(sfOwner));
  char node[DcgAppState::kNameBuffer], owner[DcgAppState::kNameBuffer];
  // The application state must agree with the session after going back to the own node.
  state.cgGetFromNodeOwner(node, owner);
  EXPECT_EQ(std::string(node), field(sfNodeName));
}

}  // namespace
