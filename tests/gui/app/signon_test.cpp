// The sign-on dialogs behind the login callback: sign-ons through the
// windows against the storage-server stand-in (typed node and password, a
// wrong password asked again, an expired password changed, an open
// registration), the checks of a new password, the notices' boxes, and
// the connection information dialog's rows.
#include "windowfixture.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/TextF.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appstate.h"
#include "connectioninfo.h"
#include "identity.h"
#include "logindialogs.h"
#include "logon.h"
#include "motiflabel.h"
#include "motiftext.h"
#include "optobject.h"
#include "session.h"
#include "standin.h"
#include "testshell.h"

namespace {

// Steps a timer plays on the windows the program shows, one per window:
// each waits for the newest shell of its kind to be up, then acts on it
// (fills fields, presses a button).
struct Step {
  // Tells whether the newest shell is the window this step waits for. While it returns false the
  // step stays pending and is tried again at the next tick.
  std::function<bool(MotifDialogShell*)> is;
  std::function<void(MotifDialogShell*)> act;
};

// Plays the steps from a timer of the application's event loop, since the call under test returns
// only once its windows have been answered. A Player is therefore built before that call and must
// live until it has returned. Steps are played strictly in order: a window that does not fit the
// current step is left alone, and done() then stays false.
struct Player {
  std::vector<Step> steps;
  // Index of the step still waiting for its window; equal to steps.size() once all have been
  // played.
  size_t next = 0;
  // Zero while no timeout is pending, so the destructor removes only one that is still registered.
  XtIntervalId timer = 0;
  std::vector<std::string> seen;  // the titles of the windows acted on

  explicit Player(std::vector<Step> s) : steps(std::move(s)) { timer = XtAppAddTimeOut(zqgui::app().appContext, 50, tick, this); }
  ~Player() {
    if (timer) XtRemoveTimeOut(timer);
  }
  // The pending timeout holds this object's address. A copy would carry the same timer id without
  // being the object the timer calls, and both destructors would try to remove it.
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  bool done() const { return next == steps.size(); }

  static void tick(XtPointer self, XtIntervalId*) {
    auto* p = static_cast<Player*>(self);
    MotifApplication& a = zqgui::app();
    // An Xt timeout fires once, so its id is spent by now. It is cleared before anything else so
    // that no later path can remove it a second time.
    p->timer = 0;
    if (p->done()) return;
    // Only the last entry of the shell list is looked at: when a message box lies over a login
    // window, the box is the one that gets answered.
    auto* top = a.shellCount ? static_cast<MotifDialogShell*>(a.shells[a.shellCount - 1]) : nullptr;
    // A shell may be listed before it is on the screen; until it is viewable the tick does nothing
    // but start the timer again.
    if (top && zqgui::viewable(top->shellWidget()) && p->steps[p->next].is(top)) {
      char* title = nullptr;
      XtVaGetValues(top->shellWidget(), XtNtitle, &title, nullptr);
      // The title is copied before the action runs, since pressing a button may close the window
      // it belongs to.
      p->seen.push_back(title ? title : "");
      // The index moves on before the action is entered, so a step is never played twice.
      p->steps[p->next++].act(top);
    }
    // Started again only after the action has returned. An action that runs the event loop itself,
    // as the one typing keys does, is thus not interrupted by the next step.
    if (!p->done()) p->timer = XtAppAddTimeOut(a.appContext, 50, tick, p);
  }
};

// Instantiated as a plain function, isA<W> can serve directly as the test of a Step. The cast also
// accepts classes derived from W.
template <typename W>
bool isA(MotifDialogShell* s) {
  return dynamic_cast<W*>(s) != nullptr;
}

// Finds the button by its widget name, not its label, and calls its activate callbacks directly,
// so neither pointer nor focus matters. An unknown name is recorded as a failure and nothing is
// pressed.
void press(MotifDialogShell* s, const char* name) {
  MotifDialogBoxActionArea* buttons = s->getActionArea();
  for (int i = 0; i < buttons->getButtonCount(); i++)
    if (std::strcmp(XtName(buttons->buttons[i]->widget), name) == 0) {
      XtCallCallbacks(buttons->buttons[i]->widget, XmNactivateCallback, nullptr);
      return;
    }
  // This failure does not end the test: the event loop goes on and the window is still waiting for
  // an answer.
  ADD_FAILURE() << "no button " << name;
}

// A message box: the text it shows is kept, its first button pressed.
Step box(std::vector<std::string>* texts = nullptr) {
  // The texts are read before the button is pressed, while the labels surely exist. The vector is
  // held by pointer and must outlive the step.
  return {isA<MotifSimpleDialog>, [texts](MotifDialogShell* s) {
            if (texts) texts->push_back(wintest::labelTexts(s->getForm()->widget));
            XtCallCallbacks(s->getActionArea()->buttons[0]->widget, XmNactivateCallback, nullptr);
          }};
}

// Captures by value because the step runs long after this function and its string arguments are
// gone. The default button confirms; the tests pass "res1033" to cancel.
Step login(std::string node, std::string password, const char* button = "res2003") {
  return {isA<DLoginWindow>, [=](MotifDialogShell* s) {
            auto* w = static_cast<DLoginWindow*>(s);
            w->nodeField->setText(node.c_str());
            w->passwordField->setText(password.c_str());
            press(w, button);
          }};
}

// The window that asks for the password alone, which follows a refused password; there is no node
// field to fill here.
Step prompt(std::string password, const char* button = "res2003") {
  return {isA<DPassword>, [=](MotifDialogShell* s) {
            static_cast<DPassword*>(s)->passwordField->setText(password.c_str());
            press(s, button);
          }};
}

// Fills all three fields before pressing, even with empty strings, so nothing left from an earlier
// try can take part in the check.
Step change(std::string old, std::string fresh, std::string confirm, const char* button = "res2205") {
  return {isA<DChangePassword>, [=](MotifDialogShell* s) {
            auto* w = static_cast<DChangePassword*>(s);
            w->oldField->setText(old.c_str());
            w->newField->setText(fresh.c_str());
            w->confirmField->setText(confirm.c_str());
            press(w, button);
          }};
}

Step registration(std::string contact, std::string first, std::string second, const char* button = "res2803") {
  return {isA<DOpenRegistration>, [=](MotifDialogShell* s) {
            auto* w = static_cast<DOpenRegistration*>(s);
            w->contactField->setText(contact.c_str());
            w->firstField->setText(first.c_str());
            w->secondField->setText(second.c_str());
            press(w, button);
          }};
}

class SignOn : public wintest::WindowTest {
 protected:
  void SetUp() override {
    wintest::WindowTest::SetUp();
    optionObjectP = new_optionObject(ctGUIBackup, nullptr);
    ASSERT_NE(optionObjectP, nullptr);
    clientOptions* o = optGetOptionP(optionObjectP);
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
    o->commMethod = 1;
    o->passwordAccess = 0;  // prompt
    psSetpswdA();           // may change and register
  }
  void TearDown() override {
    wintest::endSession(session);
    delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    *psGetExtP() = psExtP_t{};
    wintest::WindowTest::TearDown();
  }
  // Logon towards a stand-in started with args, the options' node as given.
  int logon(const std::vector<std::string>& args, const char* node) {
    srv = std::make_unique<zqtest::StandIn>(args, zqtest::StandIn::Store::Memory);
    if (!srv->ok()) {
      ADD_FAILURE() << srv->error();
      return -1;
    }
    clientOptions* o = optGetOptionP(optionObjectP);
    o->tcpPortNum = srv->port();
    // An empty node leaves the login window to ask for it; a given one is known before the window
    // opens.
    std::snprintf(o->machineName, sizeof o->machineName, "%s", node);
    session = new_SessionObject(o);
    return session ? Logon(session) : -1;
  }
  std::string field(int conn, const char* dir, const char* name, const char* key) {
    srv->waitFor([&](const auto& log) { return zqtest::count(log, dir, name, conn) > 0; }, 3000);
    auto l = zqtest::find(srv->log(), dir, name, conn);
    return l ? l->get(key) : "(no line)";
  }
  std::unique_ptr<zqtest::StandIn> srv;
  Sess_o* session = nullptr;
};

const std::vector<std::string> kNode = {"--node", "NODE1=SECRET99"};

TEST_F(SignOn, TheLoginWindowTakesTheNodeAndPasswordAndAWrongPasswordIsAskedAgain) {
  // A refused password is said in a box before it is asked again.
  std::vector<std::string> refused;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int rc;
  } cases[] = {
      {"typed in the login window", {login("node1", "secret99")}, 0},
      {"wrong, then right at the prompt", {login("node1", "wrong1"), box(&refused), prompt("secret99")}, 0},
      {"wrong, then the prompt cancelled",
       {login("node1", "wrong1"), box(&refused), prompt("", "res1033")},
       RC_ABORT_BY_USER},
      {"the login window cancelled", {login("node1", "secret99", "res1033")}, RC_ABORT_BY_USER},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Player player(c.steps);
    EXPECT_EQ(logon(kNode, ""), c.rc);
    // A result code alone could be right although a window never came up; this proves that each
    // expected window was shown and answered.
    EXPECT_TRUE(player.done());
    EXPECT_EQ(session->sessIsSignedOn(session), c.rc == 0);
    if (c.rc == 0) {
      EXPECT_STREQ(session->sessGetString(session, sfNodeName), "node1");  // as typed
    }
    // Deleted here because the next round's logon() overwrites the pointer; the null keeps
    // TearDown from ending a freed session after the last round.
    delete_SessionObject(session);
    session = nullptr;
    zqgui::settle();
  }
  // Two of the four cases type a wrong password, and both add their box's text to the same vector.
  ASSERT_EQ(refused.size(), 2u);
  for (const std::string& text : refused)
    EXPECT_NE(text.find("The password was not accepted"), std::string::npos) << text;
}

// Asking for the password at each sign-on with the node known: the window
// opens with the node filled in and the password field taking the keys;
// what is typed (through the X server) does not show.
TEST_F(SignOn, AKnownNodesPasswordIsTypedUnseen) {
  struct Seen {
    std::string node, shown;
    bool active = false;
  } seen;
  Player player({{isA<DLoginWindow>, [&](MotifDialogShell* s) {
                    auto* w = static_cast<DLoginWindow*>(s);
                    char node[65] = "";
                    w->getUsername(node, sizeof node);
                    seen.node = node;
                    seen.active = XtIsSensitive(w->passwordField->widget);
                    zqgui::click(w->passwordField->widget);
                    Display* d = XtDisplay(w->widget);
                    for (const char* k = "secret99"; *k; k++) {
                      // For these letters and digits the keysym equals the character code, and
                      // none needs Shift, so one press and release per character is enough.
                      KeyCode code = XKeysymToKeycode(d, static_cast<KeySym>(*k));
                      XTestFakeKeyEvent(d, code, True, CurrentTime);
                      XTestFakeKeyEvent(d, code, False, CurrentTime);
                    }
                    // Sends the faked keys to the server and waits until it has handled them; they
                    // come back as ordinary events, which the loop below must then deliver.
                    XSync(d, False);
                    zqgui::pumpUntil([&] { return w->passwordField->length() == 8; }, 3000);
                    // Returns a copy that the caller must free with XtFree. It is read from the
                    // widget, so it is what the screen shows and not the password typed.
                    char* value = XmTextFieldGetString(w->passwordField->widget);
                    seen.shown = value ? value : "";
                    XtFree(value);
                    press(w, "res2003");
                  }}});
  EXPECT_EQ(logon(kNode, "node1"), 0);
  EXPECT_TRUE(player.done());
  EXPECT_EQ(seen.node, "node1");
  EXPECT_TRUE(seen.active);
  EXPECT_EQ(seen.shown, "********");
  EXPECT_TRUE(session->sessIsSignedOn(session));
}

TEST_F(SignOn, AnExpiredPasswordIsChangedInItsWindow) {
  std::vector<std::string> notice;
  // The confirmation in other letters matches; the server gets it upper-cased.
  Player player({login("node1", "secret99"), change("secret99", "Changed1", "CHANGED1"), box(&notice)});
  ASSERT_EQ(logon({"--node", "NODE1=SECRET99", "--expired", "NODE1"}, ""), 0);
  EXPECT_TRUE(player.done());
  // Window 0 was the login window, so entry 1 is the title of the change window.
  EXPECT_EQ(player.seen[1], dUnxTextGet(15302));
  ASSERT_EQ(notice.size(), 1u);
  EXPECT_NE(notice[0].find("password was changed"), std::string::npos) << notice[0];
  EXPECT_STREQ(session->sessGetPasswordAddr(session), "CHANGED1");
  EXPECT_EQ(field(3, "out", "AuthResult", "check"), "ok");
}

TEST_F(SignOn, AnUnknownNodeRegistersThroughTheRegistrationWindow) {
  std::vector<std::string> differ;
  Player player({login("node1", "regpw1"), registration("ops desk", "regpw1", "other"), box(&differ),
                 registration("ops desk", "regpw1", "REGPW1")});
  ASSERT_EQ(logon({"--registration", "open"}, ""), 0);
  EXPECT_TRUE(player.done());
  ASSERT_EQ(differ.size(), 1u);
  EXPECT_NE(differ[0].find("do not match"), std::string::npos) << differ[0];
  EXPECT_EQ(field(2, "in", "OpenReg", "contact"), "ops desk");
  // The log gives only the length: "regpw1" has six characters.
  EXPECT_EQ(field(2, "in", "OpenReg", "password-len"), "6");
  EXPECT_TRUE(session->sessIsSignedOn(session));
}

// The change window alone: what OK gives back, what it refuses, and that
// a refused try then cancelled leaves the caller's buffers alone.
TEST_F(SignOn, ANewPasswordMustMatchItsConfirmationAndNotBeEmpty) {
  std::vector<std::string> texts;
  // old and fresh are what the caller's buffers must hold afterwards, and boxes holds one fragment
  // for each message box, in order. In the first case "old1" and "New1" come back as "OLD1" and
  // "NEW1"; in the cancelled one "current" and the empty string stay.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int rc;
    const char* old;
    const char* fresh;
    std::vector<const char*> boxes;
  } cases[] = {
      {"case does not matter", {change("old1", "New1", "nEW1")}, 0, "OLD1", "NEW1", {}},
      {"empty twice: empty, not different", {change("old1", "", ""), box(&texts), change("old1", "x", "x")}, 0,
       "OLD1", "X", {"is empty"}},
      {"different, then cancelled", {change("typed", "a", "b"), box(&texts), change("", "", "", "res1033")},
       RC_ABORT_BY_USER, "current", "", {"do not match"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    texts.clear();
    Player player(c.steps);
    // One byte more than the limit of 64 passed below, for the terminating NUL.
    char old[65] = "current", fresh[65] = "";
    EXPECT_EQ(DoNewPassword("NODE1", old, fresh, 64), c.rc);
    EXPECT_TRUE(player.done());
    EXPECT_STREQ(old, c.old);
    EXPECT_STREQ(fresh, c.fresh);
    // Must stop the test on a mismatch, because the loop below uses the index of texts for boxes
    // too.
    ASSERT_EQ(texts.size(), c.boxes.size());
    for (size_t i = 0; i < texts.size(); i++) EXPECT_NE(texts[i].find(c.boxes[i]), std::string::npos) << texts[i];
    zqgui::settle();
  }
}

TEST_F(SignOn, TheCallbackAsksNothingWhereTheOptionsAnswer) {
  // No Player runs in this test; the count of shells before and after shows whether a window was
  // opened.
  int before = app.shellCount;
  char node[65] = "NODE1", password[65] = "";
  loginStruct_t rec{};
  rec.login = {node, 64, password, 64, 0, nullptr};  // the stored password will do
  EXPECT_EQ(gsLoginCallback(LOGIN_TYPE_LOGIN, &rec), 0);
  std::snprintf(password, sizeof password, "given");
  rec.login.mayAskPassword = 1;  // asked for, but the command line gave one
  EXPECT_EQ(gsLoginCallback(LOGIN_TYPE_LOGIN, &rec), 0);
  loginStruct_t success{};
  EXPECT_EQ(gsLoginCallback(LOGIN_TYPE_SUCCESS, &success), 0);
  EXPECT_EQ(gsLoginCallback(99, &success), 0);
  zqgui::settle();
  EXPECT_EQ(app.shellCount, before);
  EXPECT_STREQ(password, "given");
}

TEST_F(SignOn, NoticesShowTheirBoxOrNothing) {
  struct Case {
    uint16_t reason;
    int msg;  // 0: no box
  } cases[] = {{LOGIN_REASON_NO_REGISTRATION, 5001}, {LOGIN_REASON_CHANGE_FAILED, 5000},
               {LOGIN_REASON_CHANGED, 5143},         {LOGIN_REASON_MAY_NOT_CHANGE, 5157},
               {LOGIN_REASON_FILE_NOT_WRITTEN, 1834}, {3, 0},
               {LOGIN_REASON_REJECTED, 1025}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    wintest::BoxSeen seen;
    // Set up before the callback, which may not return until its box is answered. A case without a
    // box leaves it waiting, so it is stopped again after the call.
    wintest::pressNextBox(seen);
    loginStruct_t rec{};
    rec.reason.reason = c.reason;
    rec.reason.path = "/etc/zq/NODE1";
    EXPECT_EQ(gsLoginCallback(LOGIN_TYPE_REASON, &rec), 0);
    wintest::stopPressing(seen);
    EXPECT_EQ(seen.shown, c.msg != 0);
    if (c.msg == 1834) {
      EXPECT_NE(seen.text.find("/etc/zq/NODE1"), std::string::npos) << seen.text;
    }
    zqgui::settle();
  }
}

// Adds the program's state object, from which the dialog takes the node and owner acted for. It is
// published through a global slot for the length of one test.
class ConnectionDialog : public SignOn {
 protected:
  void SetUp() override {
    SignOn::SetUp();
    gSoup[SOUP_APP_STATE] = &state;
  }
  void TearDown() override {
    // The slot points into this fixture, so it is cleared before the fixture goes, and before the
    // session is ended.
    gSoup[SOUP_APP_STATE] = nullptr;
    SignOn::TearDown();
  }
  // The ten values the dialog shows, read before OK is pressed.
  std::vector<std::string> shown(const std::function<int()>& run, std::string* title = nullptr) {
    std::vector<std::string> values;
    Player player({{isA<DConnectionInfo>, [&](MotifDialogShell* s) {
                      // A missing label still adds an entry, so the later values keep their
                      // positions in the comparison.
                      for (MotifLabel* l : static_cast<DConnectionInfo*>(s)->values)
                        values.push_back(l ? zqgui::shownText(l->widget) : "(none)");
                      press(s, "ok-button");
                    }}});
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(player.done());
    if (title && !player.seen.empty()) *title = player.seen[0];
    return values;
  }
  DcgAppState state;
};

TEST_F(ConnectionDialog, RowsFollowTheRecordWithRootForAnEmptyOwner) {
  // The record's order is not that of the rows: "when" is its fourth field but the sixth row. The
  // eighth field, the owner, is empty here and is shown as "root".
  loginConnectionInfo_t r{"SRV", "Linux", "5.1.2.3", "when", "back yes", "arch no", "ALPHA", "", "QNODE", "QOWNER"};
  // With no names set in the state, row 9 falls back to the record's "QNODE", while row 10 shows
  // "root" and not "QOWNER". With BETA and joe set, both rows take those names.
  struct Case {
    const char* actsForNode;
    const char* actsForOwner;
    const char* row9;
    const char* row10;
  } cases[] = {
      {nullptr, nullptr, "QNODE", "root"},
      {"BETA", "joe", "BETA", "joe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row9);
    state.cgSetFromNodeOwner(c.actsForNode, c.actsForOwner);
    std::string title;
    auto values = shown([&] { return DoConnectionInfo(&r); }, &title);
    EXPECT_EQ(values, (std::vector<std::string>{"SRV", "Linux", "5.1.2.3", "back yes", "arch no", "when", "ALPHA",
                                                "root", c.row9, c.row10}));
    EXPECT_EQ(title, dUnxTextGet(15121));
  }
}

// After a sign-on the program's state holds its own node and owner, so
// the last rows show them.
TEST_F(ConnectionDialog, ShowsTheSignedOnSessionsFacts) {
  // Filled in before logon(), which then has the password at hand. No Player is running here, so a
  // login window would find nobody to answer it.
  std::snprintf(optGetOptionP(optionObjectP)->curVerifier, sizeof optGetOptionP(optionObjectP)->curVerifier,
                "secret99");
  ASSERT_EQ(logon(kNode, "node1"), 0);  // no window: node and password are given
  state.cgSetCurrentSession(session);
  state.cgSetFromNodeOwner("node1", session->sessGetString(session, sfOwner));
  auto values = shown([&] { return ::ConnectionInfo(session); });
  // Stops the test if rows are missing, since the lines below index up to 9.
  ASSERT_EQ(values.size(), 10u);
  EXPECT_EQ(values[0], session->sessGetString(session, sfServerName));
  EXPECT_FALSE(values[2].empty());  // the level
  EXPECT_EQ(values[6], "node1");
  EXPECT_EQ(values[8], "node1");
  // The session's owner may be null or empty; in both cases the row must read "root".
  const char* owner = session->sessGetString(session, sfOwner);
  EXPECT_EQ(values[9], owner && owner[0] ? owner : "root");
}

}  // namespace
