// The access rules through the stand-in (read, added, deleted, refused)
// and the set user dialog driven by a timer.
#include "windowfixture.h"

#include <cstring>
#include <memory>
#include <string>

#include "appstate.h"
#include "authorisationaccess.h"
#include "identity.h"
#include "logon.h"
#include "motifdialogboxactionarea.h"
#include "motiftext.h"
#include "optobject.h"
#include "session.h"
#include "setuser.h"
#include "standin.h"

namespace {

using Entry = DcgAuthorisationAccessEntry;

// The rule is made on the heap and handed straight to cgAddEntry; the tests keep no pointer to it.
Entry* rule(int type, const char* node, const char* user, const char* path, const char* file) {
  auto* e = new Entry;
  e->type = type;
  e->cgSetNode(node);
  e->cgSetUser(user);
  e->cgSetPath(path);
  e->cgSetFileName(file);
  return e;
}

TEST(AccessPattern, PathAndFileNameMakeThePattern) {
  struct Case {
    const char *path, *file, *want;
  } cases[] = {
      {"/home/u", "", "/home/u/*"}, {"/home/u", "/x.c", "/home/u/x.c"}, {"/home/u", "x.c", "/home/u/x.c"},
      {"", "*", "*"},               {"*", "*", "*"},                     {"", "", "*"},
  };
  for (const Case& c : cases) {
    Entry e;
    e.path = c.path;
    e.fileName = c.file;
    EXPECT_EQ(DcgAuthorisationAccess::MakeFileString(&e), c.want) << c.path << " " << c.file;
  }
}

class AccessRules : public wintest::WindowTest {
 protected:
  void SetUp() override {
    wintest::WindowTest::SetUp();
    // Boxes go to the fixture's application, whose timers press them.
    gSoup[SOUP_APPLICATION] = &app;
    gSoup[SOUP_APP_STATE] = &state;
    optionObjectP = new_optionObject(ctGUIBackup, nullptr);
    ASSERT_NE(optionObjectP, nullptr);
    clientOptions* o = optGetOptionP(optionObjectP);
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
    std::snprintf(o->machineName, sizeof o->machineName, "node1");
    std::snprintf(o->curVerifier, sizeof o->curVerifier, "secret99");
    o->commMethod = 1;
    o->passwordAccess = 0;
    psSetpswdA();
    srv = std::make_unique<zqtest::StandIn>(std::vector<std::string>{"--node", "NODE1=SECRET99"},
                                            zqtest::StandIn::Store::Memory);
    ASSERT_TRUE(srv->ok()) << srv->error();
    o->tcpPortNum = srv->port();
    session = new_SessionObject(o);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(Logon(session), 0);
    // DcgAuthorisationAccess is built without a session argument; the current one is offered
    // through the state placed in gSoup.
    state.cgSetCurrentSession(session);
  }
  void TearDown() override {
    // Taken down in reverse: the state lets go of the session before it ends, and the options it
    // was made from are deleted after it.
    state.cgSetCurrentSession(nullptr);
    wintest::endSession(session);
    delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    *psGetExtP() = psExtP_t{};
    gSoup[SOUP_APP_STATE] = nullptr;
    wintest::WindowTest::TearDown();
  }
  // The text of the box that cgAddEntry showed, pressed away; empty for none.
  std::string refusal(DcgAuthorisationAccess& a, Entry* e, int* added) {
    wintest::BoxSeen seen;
    // The presser is armed first because the box would otherwise hold cgAddEntry with nobody to
    // answer it. If no box comes, stopPressing ends the wait and the text stays empty.
    wintest::pressNextBox(seen);
    *added = a.cgAddEntry(e, 1);
    wintest::stopPressing(seen);
    return seen.text;
  }
  DcgAppState state;
  std::unique_ptr<zqtest::StandIn> srv;
  Sess_o* session = nullptr;
};

TEST_F(AccessRules, AddedRulesAreDefinedReadBackAndDeleted) {
  {
    // This list lives only in the inner block, so what b reads later has come back from the
    // server.
    DcgAuthorisationAccess a;
    ASSERT_EQ(a.cgReadEntries(), 0);
    EXPECT_EQ(a.cgGetEntryCount(), 0);
    ASSERT_EQ(a.cgAddEntry(rule(Entry::kBackup, "other", "", "*", "*"), 0), 1);
    ASSERT_EQ(a.cgAddEntry(rule(Entry::kArchive, "other", "joe", "*", "*"), 0), 1);
    // Deleting a rule made only here sends nothing.
    ASSERT_EQ(a.cgAddEntry(rule(Entry::kArchive, "third", "joe", "*", "*"), 0), 1);
    // Index 2 is the third rule, which was never written, so it leaves the list without being
    // counted as a deletion.
    a.cgDeleteEntry(2);
    EXPECT_EQ(a.cgGetDeletedCount(), 0);
    ASSERT_EQ(a.cgWriteEntries(), 0);
  }
  // Three rules were added and one dropped before the write, hence two definitions.
  EXPECT_EQ(zqtest::count(srv->log(), "in", "AuthDef", 1), 2u);

  DcgAuthorisationAccess b;
  ASSERT_EQ(b.cgReadEntries(), 0);
  ASSERT_EQ(b.cgGetEntryCount(), 2);
  Entry* first = b.cgGetEntry(0);
  EXPECT_EQ(first->type, Entry::kBackup);
  // The node was given as "other" and comes back in upper case, while the user "joe" further down
  // keeps its case.
  EXPECT_EQ(first->node, "OTHER");
  EXPECT_EQ(first->user, "root");  // the server's empty user
  EXPECT_EQ(first->path, "*");
  EXPECT_EQ(first->fileName, "*");
  EXPECT_EQ(first->onServer, 1);
  EXPECT_EQ(b.cgGetEntry(1)->type, Entry::kArchive);
  EXPECT_EQ(b.cgGetEntry(1)->user, "joe");
  EXPECT_EQ(b.cgGetEntry(2), nullptr);

  // The same rule again is refused with its message, the list unchanged.
  int added = -1;
  // The duplicate is given as the server returned it, "OTHER" and "root", not as it was first
  // entered with "other" and an empty user.
  EXPECT_NE(refusal(b, rule(Entry::kBackup, "OTHER", "root", "*", "*"), &added).find("already"), std::string::npos);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(b.cgGetEntryCount(), 2);

  // Deleting a rule that is on the server only notes it; cgWriteEntries sends the deletion and
  // brings the count back to 0.
  b.cgDeleteEntry(0);
  EXPECT_EQ(b.cgGetDeletedCount(), 1);
  ASSERT_EQ(b.cgWriteEntries(), 0);
  EXPECT_EQ(b.cgGetDeletedCount(), 0);
  // The log runs on from the first write, so a total still at 2 means that the remaining rule was
  // not sent again.
  EXPECT_EQ(zqtest::count(srv->log(), "in", "AuthDef", 1), 2u);  // nothing defined again
  EXPECT_TRUE(srv->waitFor([](const auto& log) { return zqtest::count(log, "in", "AuthDel", 1) == 1; }, 3000));
  DcgAuthorisationAccess c;
  ASSERT_EQ(c.cgReadEntries(), 0);
  ASSERT_EQ(c.cgGetEntryCount(), 1);
  EXPECT_EQ(c.cgGetEntry(0)->user, "joe");
}

// What the user left out is not made a wildcard: such a rule never
// reaches the list.
TEST_F(AccessRules, IncompleteRulesAreRefusedWithTheirMessage) {
  // The first three cases each leave out one part; the last is complete, but its path lies in no
  // file space. The field says is a piece of the message that must appear.
  DcgAuthorisationAccess a;
  ASSERT_EQ(a.cgReadEntries(), 0);
  struct Case {
    const char *node, *path, *file, *says;
  } cases[] = {
      {"", "/home", "*", "node"},
      {"other", "/home", "", "file name"},
      {"other", "", "x.c", "path"},
      {"other", "/nofs/x", "*", "file space"},
  };
  for (const Case& c : cases) {
    int added = -1;
    std::string text = refusal(a, rule(Entry::kBackup, c.node, "joe", c.path, c.file), &added);
    EXPECT_EQ(added, 0) << c.says;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
  EXPECT_EQ(a.cgGetEntryCount(), 0);
  EXPECT_EQ(zqtest::count(srv->log(), "in", "AuthDef", 1), 0u);
}

// Fills the dialog's fields and presses one of its buttons once it is up;
// past its deadline it cancels whatever set user dialog there is, so a
// dialog that never shows cannot hold the test program.
struct SetUserPress {
  std::string node, owner;
  const char* button;
  // The shell count from before the dialog opens, by which the callback tells the new dialog from
  // older shells.
  int shells;
  int ticksLeft = 100;  // 3 seconds
  bool done = false;
};

// An Xt timer fires once, so each call that finds no dialog sets the next one, 30 ms later, until
// ticksLeft runs out.
void pressSetUser(XtPointer data, XtIntervalId*) {
  auto* p = static_cast<SetUserPress*>(data);
  MotifApplication& a = zqgui::app();
  auto* d = dynamic_cast<DSetUser*>(wintest::newestShell(p->shells));
  if (!d) {
    if (--p->ticksLeft > 0) {
      XtAppAddTimeOut(a.appContext, 30, pressSetUser, p);
    } else if (a.shellCount > p->shells) {
      if (auto* late = dynamic_cast<DSetUser*>(a.shells[a.shellCount - 1])) late->result = DSetUser::kCancel;
    }
    return;
  }
  d->nodeField->setText(p->node.c_str());
  d->ownerField->setText(p->owner.c_str());
  MotifDialogBoxActionArea* area = d->getActionArea();
  // Buttons are matched by widget name, and the activate callbacks are called directly, without a
  // pointer event.
  for (int i = 0; i < area->getButtonCount(); i++)
    if (std::strcmp(XtName(area->buttons[i]->widget), p->button) == 0)
      XtCallCallbacks(area->buttons[i]->widget, XmNactivateCallback, nullptr);
  // Tells the test that the dialog was found and the button search made, rather than the deadline
  // reached.
  p->done = true;
}

class SetUser : public wintest::WindowTest {};

// Set returns 0 and overwrites both buffers, even with empty fields; a node of 70 characters comes
// back as 63. The other two buttons return 101 and 140 and must leave the old values alone.
TEST_F(SetUser, OnlySetGivesTheFieldsBack) {
  struct Case {
    std::string node, owner;
    const char* button;
    int rc;
    std::string wantNode, wantOwner;
  } cases[] = {
      {"", "", "res2403", 0, "", ""},
      {std::string(70, 'N'), "bob", "res2403", 0, std::string(63, 'N'), "bob"},
      {"changed", "changed", "res1033", 101, "OLDNODE", "oldowner"},
      {"changed", "changed", "res2404", 140, "OLDNODE", "oldowner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Filled beforehand, so that an untouched buffer can be told from one that was set to empty.
    char node[DSetUser::kFieldSize] = "OLDNODE", owner[DSetUser::kFieldSize] = "oldowner";
    // The shell count is taken and the timer set before ciDoSetUser, which does not return until
    // the dialog is answered.
    SetUserPress p{c.node, c.owner, c.button, app.shellCount};
    XtAppAddTimeOut(app.appContext, 30, pressSetUser, &p);
    EXPECT_EQ(DSetUser::ciDoSetUser(node, owner, nullptr, nullptr), c.rc);
    ASSERT_TRUE(p.done);
    EXPECT_EQ(std::string(node), c.wantNode);
    EXPECT_EQ(std::string(owner), c.wantOwner);
    // Lets the closed dialog finish going away before the next case takes its shell count.
    zqgui::settle();
  }
}

}  // namespace
