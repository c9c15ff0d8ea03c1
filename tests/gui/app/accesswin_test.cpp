// The access rules window under Xvfb against the stand-in, opened by the
// authorisation controller: rules added, changed and deleted through the
// window reach the server once each on Close; a failed write keeps the
// window and what it has not sent; a failed read is shown; column widths
// live in the preferences store.
#include "windowfixture.h"

#include <array>
#include <memory>
#include <set>
#include <string>

#include "appstate.h"
#include "authorisationaccess.h"
#include "authorisationcontroller.h"
#include "authorisationwindow.h"
#include "basedataserver.h"
#include "columnheader.h"
#include "identity.h"
#include "informcodes.h"
#include "layoutwindow.h"
#include "logon.h"
#include "motifcelllist.h"
#include "motifdrawingarea.h"
#include "motifradiobox.h"
#include "motiftext.h"
#include "optobject.h"
#include "range.h"
#include "session.h"
#include "standin.h"

namespace {

using Entry = DcgAuthorisationAccessEntry;

class AccessWindow : public wintest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    gSoup[SOUP_APPLICATION] = &app;
    gSoup[SOUP_APP_STATE] = &state;
    // The program's own store: the window keeps its column widths there.
    MotifSetStoreOps(DcgBaseDataServer::toolkitOps());
    app.setBaseDataServer(&prefs);
  }
  // The stand-in with the run's own switches and a session signed on.
  void start(std::vector<std::string> more = {}) {
    optionObjectP = new_optionObject(ctGUIBackup, nullptr);
    ASSERT_NE(optionObjectP, nullptr);
    clientOptions* o = optGetOptionP(optionObjectP);
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
    std::snprintf(o->machineName, sizeof o->machineName, "node1");
    std::snprintf(o->curVerifier, sizeof o->curVerifier, "secret99");
    o->commMethod = 1;
    o->passwordAccess = 0;
    psSetpswdA();
    std::vector<std::string> args = {"--node", "NODE1=SECRET99"};
    args.insert(args.end(), more.begin(), more.end());
    srv = std::make_unique<zqtest::StandIn>(args, zqtest::StandIn::Store::Memory);
    ASSERT_TRUE(srv->ok()) << srv->error();
    o->tcpPortNum = srv->port();
    session = new_SessionObject(o);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(Logon(session), 0);
    state.cgSetCurrentSession(session);
    controller = std::make_unique<DcgAuthorisationController>(nullptr, &app, nullptr);
  }
  void TearDown() override {
    controller.reset();
    zqgui::settle();
    state.cgSetCurrentSession(nullptr);
    wintest::endSession(session);
    if (optionObjectP) delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    *psGetExtP() = psExtP_t{};
    gSoup[SOUP_APP_STATE] = nullptr;
    WindowTest::TearDown();
  }
  // Rules defined on the server before the window opens, on the session's
  // connection, which is then ended so that the window signs on afresh.
  void define(const std::vector<std::array<const char*, 2>>& rules) {
    DcgAuthorisationAccess a;
    ASSERT_EQ(a.cgReadEntries(), 0);
    for (const auto& r : rules) {
      auto* e = new Entry;
      e->cgSetNode(r[0]);
      e->cgSetUser(r[1]);
      e->cgSetPath("*");
      e->cgSetFileName("*");
      ASSERT_EQ(a.cgAddEntry(e, 0), 1);
    }
    ASSERT_EQ(a.cgWriteEntries(), 0);
    session->sessClose(session);
  }
  DAuthorisationAccessWindow* open() {
    controller->cgListenToInforms(INF_ACCESS_RULES_SHOW, nullptr);
    auto* w = dynamic_cast<DAuthorisationAccessWindow*>(controller->cgGetAccessWindow());
    EXPECT_NE(w, nullptr);
    if (w) {
      EXPECT_TRUE(zqgui::pumpUntil([w] { return zqgui::viewable(w->shellWidget()); }));
    }
    zqgui::settle();
    return w;
  }
  Widget named(DAuthorisationAccessWindow* w, const char* name) {
    return XtNameToWidget(w->shellWidget(), (std::string("*") + name).c_str());
  }
  void press(DAuthorisationAccessWindow* w, const char* name) {
    Widget b = named(w, name);
    ASSERT_NE(b, nullptr) << name;
    zqgui::click(b);
    zqgui::settle();
  }
  // A press, answering the box it brings; the box's text ("" for none).
  std::string pressAnswering(DAuthorisationAccessWindow* w, const char* name) {
    wintest::BoxSeen seen;
    wintest::pressNextBox(seen);
    press(w, name);
    zqgui::pumpUntil([&] { return seen.shown; }, 1500);
    wintest::stopPressing(seen);
    zqgui::settle();
    return seen.text;
  }
  void fill(DAuthorisationAccessWindow* w, int type, const char* node, const char* user, const char* path,
            const char* file) {
    zqgui::click(w->typeBox->buttons[type]->widget);
    w->nodeField->setText(node);
    w->userField->setText(user);
    w->pathField->setText(path);
    w->fileField->setText(file);
    zqgui::settle();
  }
  // A press on row i of the list through XTest.
  void clickRow(DAuthorisationAccessWindow* w, int i) {
    Range r;
    w->rows->getRangeForCellIndex(i, &r);
    Widget area = w->rows->cellArea->widget;
    Position x = 0, y = 0;
    zqgui::rootPosition(area, static_cast<Position>(r.x + 8), static_cast<Position>(r.y + r.height / 2), &x, &y);
    Display* d = XtDisplay(area);
    zqgui::movePointer(d, x, y);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    zqgui::settle();
  }
  bool closed() {
    return zqgui::pumpUntil([&] { return controller->cgGetAccessWindow() == nullptr; }) && (zqgui::settle(), true);
  }
  std::vector<std::string> nodes(DcgAuthorisationAccess& a) {
    std::vector<std::string> out;
    for (int i = 0; i < a.cgGetEntryCount(); ++i) out.push_back(a.cgGetEntry(i)->node);
    return out;
  }

  DcgAppState state;
  DcgBaseDataServer prefs{nullptr};
  std::unique_ptr<zqtest::StandIn> srv;
  Sess_o* session = nullptr;
  std::unique_ptr<DcgAuthorisationController> controller;
};

TEST_F(AccessWindow, RulesAddedChangedAndDeletedReachTheServerOncePerChange) {
  start();
  DAuthorisationAccessWindow* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->rows->getNumberOfCells(), 0);
  fill(w, 0, "OTHER", "joe", "*", "*");
  press(w, "res2307");
  fill(w, 1, "THIRD", "ann", "*", "*");
  press(w, "res2307");
  ASSERT_EQ(w->rows->getNumberOfCells(), 2);
  EXPECT_NE(pressAnswering(w, "res2307").find("already"), std::string::npos) << "the same rule twice";
  EXPECT_EQ(w->rows->getNumberOfCells(), 2);
  press(w, "res2309");  // nothing highlighted: nothing deleted
  EXPECT_EQ(w->rows->getNumberOfCells(), 2);
  EXPECT_EQ(zqtest::count(srv->log(), "in", "AuthDef"), 0u) << "nothing is sent before Close";
  press(w, "res1032");
  ASSERT_TRUE(closed());
  EXPECT_EQ(zqtest::count(srv->log(), "in", "AuthDef"), 2u);

  // A new window reads them afresh.
  w = open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->rows->getNumberOfCells(), 2);
  clickRow(w, 0);
  EXPECT_EQ(w->highlightedRow(), 0);
  char shown[100] = "";
  w->nodeField->getText(shown, sizeof shown);
  EXPECT_STREQ(shown, "OTHER");
  clickRow(w, 0);  // the highlighted row again: nothing changes
  EXPECT_EQ(w->highlightedRow(), 0);
  w->nodeField->setText("NEWNODE");
  press(w, "res2308");
  EXPECT_EQ(w->access->cgGetEntry(0)->node, "NEWNODE");
  clickRow(w, 1);
  EXPECT_EQ(w->highlightedRow(), 1) << "the highlight moves";
  w->userField->getText(shown, sizeof shown);
  EXPECT_STREQ(shown, "ann");
  EXPECT_TRUE(w->typeBox->buttons[1]->getState()) << "an archive rule";
  press(w, "res2309");
  EXPECT_EQ(w->rows->getNumberOfCells(), 1);
  fill(w, 0, "FOURTH", "bob", "*", "*");
  press(w, "res2307");
  EXPECT_EQ(w->rows->getNumberOfCells(), 2);
  press(w, "res1032");
  ASSERT_TRUE(closed());

  auto log = srv->log();
  EXPECT_EQ(zqtest::count(log, "in", "AuthDef"), 4u) << "the changed rule and the new one";
  EXPECT_EQ(zqtest::count(log, "in", "AuthDel"), 2u) << "the old form of the changed rule and the deleted one";
  std::set<std::string> deletedRules;
  for (const auto& l : log)
    if (l.is("in", "AuthDel")) deletedRules.insert(l.get("rule"));
  EXPECT_EQ(deletedRules, (std::set<std::string>{"1", "2"}));
  DcgAuthorisationAccess after;
  ASSERT_EQ(after.cgReadEntries(), 0);
  EXPECT_EQ(nodes(after), (std::vector<std::string>{"NEWNODE", "FOURTH"}));
}

// Cancel sends nothing.
TEST_F(AccessWindow, CancelDropsTheChanges) {
  start();
  DAuthorisationAccessWindow* w = open();
  ASSERT_NE(w, nullptr);
  fill(w, 0, "OTHER", "joe", "*", "*");
  press(w, "res2307");
  press(w, "res1033");
  ASSERT_TRUE(closed());
  EXPECT_EQ(zqtest::count(srv->log(), "in", "AuthDef"), 0u);
}

// The connection drops on the window's first definition: the window stays
// with its message, and the next Close sends what was queued.
TEST_F(AccessWindow, AFailedWriteKeepsTheWindowAndTheQueue) {
  start({"--conn", "2", "--drop-on", "AuthDef"});
  define({{"OLD", "joe"}});
  DAuthorisationAccessWindow* w = open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->rows->getNumberOfCells(), 1);
  clickRow(w, 0);
  press(w, "res2309");
  fill(w, 0, "NEW", "joe", "*", "*");
  press(w, "res2307");
  std::string said = pressAnswering(w, "res1032");
  EXPECT_NE(said, "") << "the failure is shown";
  EXPECT_TRUE(zqgui::viewable(w->shellWidget())) << "the window stays";
  EXPECT_EQ(controller->cgGetAccessWindow(), w);
  EXPECT_EQ(w->access->cgGetDeletedCount(), 1);
  ASSERT_EQ(w->access->cgGetEntryCount(), 1);
  EXPECT_EQ(w->access->cgGetEntry(0)->onServer, 0);

  press(w, "res1032");
  ASSERT_TRUE(closed());
  DcgAuthorisationAccess after;
  ASSERT_EQ(after.cgReadEntries(), 0);
  EXPECT_EQ(nodes(after), std::vector<std::string>{"NEW"});
  EXPECT_EQ(zqtest::count(srv->log(), "in", "AuthDel"), 1u);
}

// The connection drops after the first rule of the answer: that rule is
// listed and the failure shown.
TEST_F(AccessWindow, AFailedReadIsShown) {
  start({"--conn", "2", "--drop-on-sent", "AuthQryResp:1"});
  define({{"ONE", "joe"}, {"TWO", "joe"}});
  wintest::BoxSeen seen;
  wintest::pressNextBox(seen);
  DAuthorisationAccessWindow* w = open();
  zqgui::pumpUntil([&] { return seen.shown; }, 1500);
  wintest::stopPressing(seen);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(w->rows->getNumberOfCells(), 1);
  press(w, "res1033");
  EXPECT_TRUE(closed());
}

// Widths set in the layout dialog are kept in characters when the window
// goes and used by the next one.
TEST_F(AccessWindow, ColumnWidthsLiveInThePreferencesStore) {
  start();
  DAuthorisationAccessWindow* w = open();
  ASSERT_NE(w, nullptr);
  const int charWidth = app.getAverageCharWidth();
  ASSERT_GT(charWidth, 0);
  EXPECT_EQ(w->columns->cgGetColumnWidth(1), 25u * static_cast<unsigned>(charWidth)) << "the node's default";
  press(w, "res2310");
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(w->layout->shellWidget()); }));
  const auto& frames = w->layout->ciGetFrames();
  ASSERT_EQ(frames.size(), 1u);
  for (const auto& row : frames[0].rows)
    if (row.item->itemType == 1) row.width->setInt(30);
  DLayoutWindow::ok_cb(nullptr, w->layout, nullptr);
  EXPECT_EQ(w->columns->cgGetColumnWidth(1), 30u * static_cast<unsigned>(charWidth));
  press(w, "res1033");
  ASSERT_TRUE(closed());
  int stored = 0;
  EXPECT_EQ(prefs.getInt("AuthorisationWindow.Node.Width", &stored), 1);
  EXPECT_EQ(stored, 30);
  w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->columns->cgGetColumnWidth(1), 30u * static_cast<unsigned>(charWidth));
}

// The picture for the README, written only when ZQV_SCREENSHOT_DIR names a
// directory; nothing compares it.
TEST_F(AccessWindow, ScreenshotOfTheWindow) {
  const char* out = std::getenv("ZQV_SCREENSHOT_DIR");
  if (!out) GTEST_SKIP() << "ZQV_SCREENSHOT_DIR not set";
  start();
  define({{"OFFICE", "ann"}, {"LAPTOP", "*"}});
  DAuthorisationAccessWindow* w = open();
  ASSERT_NE(w, nullptr);
  clickRow(w, 1);
  zqgui::pumpFor(300);
  std::string cmd = "xwd -silent -display " + zqgui::displayName() + " -id " +
                    std::to_string(XtWindow(w->shellWidget())) + " -out '" + out + "/zqv-access-rules.xwd'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  press(w, "res1033");
  EXPECT_TRUE(closed());
}

}  // namespace
