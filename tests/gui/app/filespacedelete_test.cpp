// Deleting whole file spaces against the stand-in: the question for each
// (a No keeps that one and those after it), the server's refusals, the
// user who may not delete at all (told before anything goes to the
// server), and the dialog itself driven by XTest: the marks that make
// Delete available, file spaces that cannot be opened, Cancel, and a
// screenshot.
#include "backupfixture.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdlib>

#include "applicationcontroller.h"
#include "arrayview.h"
#include "corrstable.h"
#include "filespacedeletecontroller.h"
#include "filespacedeletedialog.h"
#include "filespaceverbs.h"
#include "listdrawingenginebase.h"
#include "motifbutton.h"
#include "motifdrawingarea.h"
#include "nls.h"
#include "rcmap.h"
#include "restoreverbs.h"
#include "serverfilesystemtree.h"
#include "windowmakers.h"

namespace {

using backuptest::Boxes;
using backuptest::Parent;

// What a box of msgNo says, with the name as its insert; the box breaks
// long lines, which the comparison joins again.
std::string boxText(unsigned msgNo, const char* name = nullptr) {
  char text[2048] = "";
  if (name) nlsnprintf(text, sizeof text, msgNo, name);
  else nlsnprintf(text, sizeof text, msgNo);
  return text;
}
std::vector<std::string> joined(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (std::string t : texts) {
    for (char& c : t)
      if (c == '\n') c = ' ';
    out.push_back(t);
  }
  return out;
}

class FilespaceDelete : public wintest::WindowTest {
 protected:
  void SetUp() override {
    wintest::WindowTest::SetUp();
    gSoup[SOUP_APP_STATE] = &state;
    gSoup[SOUP_CURSOR] = &cursor;
    cgGetWindowMakers(&installed);
    beforeDelete = nullptr;
  }
  void TearDown() override {
    cgSetWindowMakers(&installed);
    delete controller;
    controller = nullptr;
    state.cgSetCurrentSession(nullptr);
    wintest::endSession(session);
    session = nullptr;
    delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    *psGetExtP() = psExtP_t{};
    srv.reset();
    gSoup[SOUP_CURSOR] = nullptr;
    gSoup[SOUP_APP_STATE] = nullptr;
    wintest::WindowTest::TearDown();
  }
  // The stand-in with the node's file spaces, a session signed on to it
  // and the controller over it.
  void start(const std::vector<std::string>& spaces, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--node", "NODE1=SECRET99", "--policy", policy.path()};
    args.insert(args.end(), extra.begin(), extra.end());
    srv = std::make_unique<zqtest::StandIn>(args, zqtest::StandIn::Store::Memory);
    ASSERT_TRUE(srv->ok()) << srv->error();
    optionObjectP = new_optionObject(ctGUIBackup, nullptr);
    ASSERT_NE(optionObjectP, nullptr);
    clientOptions* o = optGetOptionP(optionObjectP);
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
    std::snprintf(o->machineName, sizeof o->machineName, "NODE1");
    std::snprintf(o->curVerifier, sizeof o->curVerifier, "secret99");
    o->commMethod = 1;
    o->passwordAccess = 0;
    o->tcpPortNum = srv->port();
    psSetpswdA();
    session = new_SessionObject(o);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(Logon(session), 0);
    ASSERT_EQ(CheckSession(session, 1), 0);
    unsigned char info[8] = {};
    for (const std::string& fs : spaces)
      ASSERT_EQ(cuFSAdd(session, fs.c_str(), "EXT4", info, 8, '/', 0, 0, 2048000, 0, 1536000), 0) << fs;
    state.cgSetCurrentSession(session);
    state.cgSetFromNodeOwner(session->sessGetString(session, sfNodeName), session->sessGetString(session, sfOwner));
    controller = new DcgFilespaceDeleteController(&parent, &app, nullptr, session);
  }
  // The node's file spaces as the server lists them now, by name.
  std::vector<std::string> onServer() {
    std::vector<std::string> names;
    corrSTable_t* t = new_CorrSTable(session, "NODE1");
    if (!t) return names;
    if (t->ctGetTable(t) == 0)
      for (_CorrSInfo* e = t->ctGetNextItem(t, nullptr); e; e = t->ctGetNextItem(t, e))
        names.push_back(t->ctGetFilespaceName(t, e));
    delete_CorrSTable(t);
    std::sort(names.begin(), names.end());
    return names;
  }
  // The numbers of the file spaces the client asked to delete, from line
  // from of the log on.
  std::vector<uint64_t> deleteVerbs(size_t from = 0) {
    std::vector<uint64_t> out;
    auto log = srv->log();
    for (size_t i = from; i < log.size(); ++i)
      if (log[i].is("in", "FSDel")) out.push_back(log[i].num("number"));
    return out;
  }
  // In place of the dialog: marks what marked names (the machine for
  // "NODE1"), notes the rows, runs beforeDelete and presses Delete.
  void markInsteadOfDialog() {
    cgWindowMakers_t m = installed;
    m.filespaceDelete = [](DcgBaseController* c, DcgServerFileSystemTree* tree, MotifComponent*,
                           MotifComponent*) -> int {
      void* root = tree->cgGetRoot();
      for (const std::string& name : marked) {
        if (name == tree->cgGetNodeName(root)) tree->cgSetSelectionState(root, zqSelSelected, 1);
        for (void* fs = tree->cgGetChild(root); fs; fs = tree->cgGetSibling(fs))
          if (name == tree->cgGetNodeName(fs)) tree->cgSetSelectionState(fs, zqSelSelected, 1);
      }
      rows.clear();
      for (void* fs = tree->cgGetChild(root); fs; fs = tree->cgGetSibling(fs)) rows.push_back(tree->cgGetNodeName(fs));
      if (beforeDelete) beforeDelete(tree);
      c->cgListenToInforms(INF_PERFORM, nullptr);
      return 0;
    };
    cgSetWindowMakers(&m);
  }

  zqtest::TempFile policy{backuptest::kPolicy};
  static inline std::vector<std::string> marked;
  static inline std::function<void(DcgServerFileSystemTree*)> beforeDelete;
  // The file spaces in the tree's order, as the dialog shows them.
  static inline std::vector<std::string> rows;
  cgWindowMakers_t installed{};
  std::unique_ptr<zqtest::StandIn> srv;
  DcgAppState state;
  DCursor cursor;
  Parent parent;
  Sess_o* session = nullptr;
  DcgFilespaceDeleteController* controller = nullptr;
};

// Rows are named by their place in the dialog (0 the first file space);
// -1 marks the machine.
TEST_F(FilespaceDelete, EachMarkedFileSpaceIsAskedForAndANoStopsThere) {
  struct Box {
    unsigned msgNo;
    int row;  // the insert's row, -1 none
  };
  struct Case {
    const char* what;
    std::vector<int> marks;
    std::vector<int> answers;  // 1 yes, 2 no; the boxes in between have one button
    std::vector<Box> boxes;
    std::vector<int> left;
  } cases[] = {
      {"the machine marks them all; No for the second keeps it and the third",
       {-1},
       {1, 1, 2},
       {{5142, 0}, {5133, 0}, {5142, 1}, {5132, -1}},
       {1, 2}},
      {"the first and the third, both answered yes",
       {0, 2},
       {1, 1, 1, 1},
       {{5142, 0}, {5133, 0}, {5142, 2}, {5133, 2}},
       {1}},
      {"No at once deletes nothing", {1}, {2}, {{5142, 1}, {5132, -1}}, {0, 1, 2}},
      {"nothing marked", {}, {}, {{5130, -1}}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start({"/fsa", "/fsb", "/fsc"});
    if (HasFatalFailure()) return;
    // Which row is which is known once the tree is read.
    beforeDelete = [&](DcgServerFileSystemTree* tree) {
      void* root = tree->cgGetRoot();
      for (int m : c.marks) {
        void* node = root;
        if (m >= 0)
          for (void* fs = tree->cgGetChild(root); fs; fs = tree->cgGetSibling(fs))
            if (rows[static_cast<size_t>(m)] == tree->cgGetNodeName(fs)) node = fs;
        tree->cgSetSelectionState(node, zqSelSelected, 1);
      }
    };
    marked.clear();
    markInsteadOfDialog();
    std::vector<std::string> seen;
    {
      Boxes boxes;
      boxes.buttons = c.answers;
      controller->cgListenToInforms(INF_SHOW, nullptr);
      seen = joined(boxes.texts);
    }
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> expected, left;
    for (const Box& b : c.boxes) expected.push_back(boxText(b.msgNo, b.row < 0 ? nullptr : rows[b.row].c_str()));
    for (int r : c.left) left.push_back(rows[static_cast<size_t>(r)]);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(onServer(), left);
    EXPECT_EQ(deleteVerbs().size(), 3 - c.left.size());
    TearDown();
    SetUp();
  }
}

TEST_F(FilespaceDelete, OnlyTheNodeItselfOrAConfiguredNodeNameMayDelete) {
  struct Case {
    bool passwordFile;
    int configuredNode;
    bool deletes;
  } cases[] = {{false, 0, false}, {false, 1, true}, {true, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.passwordFile) + " " + std::to_string(c.configuredNode));
    start({"/fsa"});
    if (HasFatalFailure()) return;
    marked = {"/fsa"};
    // The tree is read first; the refusal comes at Delete.
    size_t before = 0;
    beforeDelete = [&](DcgServerFileSystemTree*) {
      if (!c.passwordFile) psGetExtP()->pswdAuthorized = 0;
      optGetOptionP(optionObjectP)->virtualMachine = c.configuredNode;
      before = srv->log().size();
    };
    markInsteadOfDialog();
    Boxes boxes;
    boxes.buttons = {1, 1};
    controller->cgListenToInforms(INF_SHOW, nullptr);
    if (c.deletes) {
      EXPECT_EQ(joined(boxes.texts), (std::vector<std::string>{boxText(5142, "/fsa"), boxText(5133, "/fsa")}));
      EXPECT_TRUE(onServer().empty());
    } else {
      EXPECT_EQ(joined(boxes.texts), std::vector<std::string>{boxText(5157)});
      // Nothing went to the server after Delete.
      auto log = srv->log();
      for (size_t i = before; i < log.size(); ++i) EXPECT_NE(log[i].dir, "in") << log[i].raw;
      psSetpswdA();
      EXPECT_EQ(onServer(), std::vector<std::string>{"/fsa"});
    }
    TearDown();
    SetUp();
  }
}

// A file space gone from the server before Delete: the refusal has the
// node's own message when the server says reason 27 and the mapped one
// otherwise, and the next marked file space is still deleted.
TEST_F(FilespaceDelete, AServerRefusalIsToldAndTheNextOneGoesOn) {
  for (int reason : {27, 2}) {
    SCOPED_TRACE(reason);
    start({"/fsa", "/fsb"}, {"--missing-reason", std::to_string(reason)});
    if (HasFatalFailure()) return;
    marked = {"NODE1"};
    // The first row goes before the controller deletes it.
    beforeDelete = [&](DcgServerFileSystemTree* tree) {
      corrSTable_t* t = tree->cgGetCorrTable();
      void* first = tree->cgGetChild(tree->cgGetRoot());
      auto* entry = static_cast<_CorrSInfo*>(static_cast<DcgFileSpaceNode*>(tree->cgGetDataItem(first))->entry);
      EXPECT_EQ(cuFSDel(session, t->ctGetfsID(t, entry), CU_COPY_ALL), 0);
    };
    markInsteadOfDialog();
    Boxes boxes;
    boxes.buttons = {1, 1, 1, 1};
    controller->cgListenToInforms(INF_SHOW, nullptr);
    ASSERT_EQ(rows.size(), 2u);
    std::string refusal = reason == 27 ? boxText(5134) : boxText(DpsRCMap::ciMap(reason));
    EXPECT_EQ(joined(boxes.texts), (std::vector<std::string>{boxText(5142, rows[0].c_str()), refusal,
                                                              boxText(5142, rows[1].c_str()),
                                                              boxText(5133, rows[1].c_str())}));
    EXPECT_TRUE(onServer().empty());
    TearDown();
    SetUp();
  }
}

// The dialog under XTest: its rows, the marks, and its two ways out.
class FilespaceDialog : public FilespaceDelete {
 protected:
  // Runs steps one after the other from a timer while the dialog's loop
  // runs; a step returns false while what it waits for has not come.
  struct Script {
    std::vector<std::function<bool(DFilespaceDeleteDialog*)>> steps;
    size_t at = 0;
    int shells = 0;
    XtIntervalId timer = 0;
    explicit Script(std::vector<std::function<bool(DFilespaceDeleteDialog*)>> s) : steps(std::move(s)) {
      shells = zqgui::app().shellCount;
      timer = XtAppAddTimeOut(zqgui::app().appContext, 30, tick, this);
    }
    ~Script() {
      if (timer) XtRemoveTimeOut(timer);
    }
    static void tick(XtPointer self, XtIntervalId*) {
      auto* s = static_cast<Script*>(self);
      s->timer = 0;
      MotifApplication& a = zqgui::app();
      DFilespaceDeleteDialog* d = nullptr;
      for (int i = a.shellCount - 1; i >= s->shells && !d; --i) d = dynamic_cast<DFilespaceDeleteDialog*>(a.shells[i]);
      bool up = d && zqgui::viewable(d->shellWidget()) && d->treeView->cellArea->window;
      if (up && s->at < s->steps.size() && s->steps[s->at](d)) ++s->at;
      if (s->at < s->steps.size()) s->timer = XtAppAddTimeOut(a.appContext, 30, tick, s);
    }
    bool done() const { return at == steps.size(); }
  };
  // Presses the row at x through XTest.
  static void press(DFilespaceDeleteDialog* d, int row, int x) {
    DHierArrayView* v = d->treeView;
    int H = v->cellHeight;
    Position rx = 0, ry = 0;
    zqgui::rootPosition(v->cellArea->widget, static_cast<Position>(x), static_cast<Position>(row * H + H / 2), &rx,
                        &ry);
    zqgui::movePointer(zqgui::app().display, rx, ry);
    XTestFakeButtonEvent(zqgui::app().display, 1, True, CurrentTime);
    XTestFakeButtonEvent(zqgui::app().display, 1, False, CurrentTime);
    XFlush(zqgui::app().display);
  }
  static bool sensitive(MotifComponent* c) { return XtIsSensitive(c->widget); }
  static std::vector<std::string> rows(DFilespaceDeleteDialog* d) {
    std::vector<std::string> out;
    for (int i = 0; i < d->treeView->getNumberOfCells(); ++i)
      out.push_back(d->tree->cgGetNodeName(d->treeView->model.dataAt(i)));
    return out;
  }
  // The root controller's file space deletion, run to its end.
  int throughTheRoot() {
    DcgRootSeams seams{};
    seams.checkSession = [](Sess_o*, int) { return 0; };
    dcgInstallRootSeams(&seams);
    DcgApplicationController root(nullptr);
    root.cgSetAppContext(app.appContext);
    int rc = root.cgListenToInforms(INF_DELETE_FILESPACES, nullptr);
    dcgInstallRootSeams(nullptr);
    return rc;
  }
};

// The Done-when road: the root opens the dialog, the machine's symbol
// marks both file spaces, Delete asks for each: yes deletes the first, no
// keeps the second.
TEST_F(FilespaceDialog, MarkedByTheMachineAndDeletedAfterTheQuestion) {
  start({"/fsa", "/fsb"});
  if (HasFatalFailure()) return;
  bool insensitiveFirst = false, sensitiveAfter = false;
  std::vector<std::string> shownRows;
  Script script({
      [&](DFilespaceDeleteDialog* d) {
        shownRows = rows(d);
        insensitiveFirst = !sensitive(d->deleteButton);
        press(d, 0, d->treeView->cellHeight / 2);
        return true;
      },
      [&](DFilespaceDeleteDialog* d) {
        if (!sensitive(d->deleteButton)) return false;
        sensitiveAfter = d->tree->cgGetSelectionState(d->tree->cgGetChild(d->tree->cgGetRoot())) == zqSelSelected;
        zqgui::click(d->deleteButton->widget);
        return true;
      },
  });
  Boxes boxes;
  boxes.buttons = {1, 1, 2, 1};
  EXPECT_EQ(throughTheRoot(), 0);
  EXPECT_TRUE(script.done());
  ASSERT_EQ(shownRows.size(), 3u);
  EXPECT_EQ(shownRows[0], "NODE1");
  const std::string first = shownRows[1], second = shownRows[2];
  EXPECT_EQ(std::set<std::string>({first, second}), std::set<std::string>({"/fsa", "/fsb"}));
  EXPECT_TRUE(insensitiveFirst);
  EXPECT_TRUE(sensitiveAfter);
  EXPECT_EQ(joined(boxes.texts), (std::vector<std::string>{boxText(5142, first.c_str()), boxText(5133, first.c_str()),
                                                            boxText(5142, second.c_str()), boxText(5132)}));
  EXPECT_EQ(onServer(), std::vector<std::string>{second});
  EXPECT_EQ(deleteVerbs(), std::vector<uint64_t>{first == "/fsa" ? 1u : 2u});
  // The dialog is gone with the call.
  for (int i = 0; i < app.shellCount; ++i) EXPECT_EQ(dynamic_cast<DFilespaceDeleteDialog*>(app.shells[i]), nullptr);
}

// A file space row has no expander: a press where one would be opens
// nothing and asks the server nothing. Cancel sends no inform.
TEST_F(FilespaceDialog, FileSpacesDoNotOpenAndCancelSendsNothing) {
  start({"/fsa"});
  if (HasFatalFailure()) return;
  DcgServerFileSystemTree tree(session, cliFilespaceDelete);
  void* root = tree.cgInsSibling(nullptr, tree.cgCreateMachineNode(const_cast<char*>("NODE1"), zqSelNone));
  ASSERT_EQ(tree.cgLoadNode(root, 0, 0), 0);
  tree.cgSetExpand(root, 1);
  size_t before = 0;
  Script script({
      [&](DFilespaceDeleteDialog* d) {
        before = srv->log().size();
        int H = d->treeView->cellHeight, F = DListDrawingEngineBase::fontHeight(d->treeView->drawingContext);
        press(d, 1, H + F + H / 2);  // where a file space's expander would be
        return true;
      },
      [&](DFilespaceDeleteDialog* d) {
        zqgui::settle();
        EXPECT_EQ(rows(d), (std::vector<std::string>{"NODE1", "/fsa"}));
        EXPECT_FALSE(d->tree->cgIsCollapsable(d->tree->cgGetChild(d->tree->cgGetRoot())));
        EXPECT_FALSE(sensitive(d->deleteButton));
        XmPushButtonCallbackStruct activate{};
        activate.reason = XmCR_ACTIVATE;
        XtCallCallbacks(d->getActionArea()->buttons[1]->widget, XmNactivateCallback, &activate);
        return true;
      },
  });
  EXPECT_EQ(DFilespaceDeleteDialog::ciDoFilespaceDelete(&parent, &tree, nullptr, nullptr), 101);
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(parent.codes.empty());
  auto log = srv->log();
  for (size_t i = before; i < log.size(); ++i) EXPECT_NE(log[i].dir, "in") << log[i].raw;
}

// A node without file spaces shows its machine alone; Delete sends 3601
// once, and the dialog closes with 0.
TEST_F(FilespaceDialog, DeleteSendsOneInformAndCloses) {
  start({});
  if (HasFatalFailure()) return;
  DcgServerFileSystemTree tree(session, cliFilespaceDelete);
  void* root = tree.cgInsSibling(nullptr, tree.cgCreateMachineNode(const_cast<char*>("NODE1"), zqSelNone));
  ASSERT_EQ(tree.cgLoadNode(root, 0, 0), 0);
  Script script({
      [&](DFilespaceDeleteDialog* d) {
        EXPECT_EQ(rows(d), std::vector<std::string>{"NODE1"});
        EXPECT_FALSE(sensitive(d->deleteButton));
        d->tree->cgSetSelectionState(root, zqSelSelected, 1);
        d->SetButtonSensitivity();
        zqgui::click(d->deleteButton->widget);
        return true;
      },
  });
  EXPECT_EQ(DFilespaceDeleteDialog::ciDoFilespaceDelete(&parent, &tree, nullptr, nullptr), 0);
  EXPECT_EQ(parent.codes, std::vector<unsigned short>{INF_PERFORM});
}

TEST_F(FilespaceDialog, Screenshot) {
  const char* out = std::getenv("ZQV_SCREENSHOT");
  if (!out) GTEST_SKIP() << "ZQV_SCREENSHOT not set";
  start({"/", "/home", "/srv/data", "/var"});
  if (HasFatalFailure()) return;
  DcgServerFileSystemTree tree(session, cliFilespaceDelete);
  void* root = tree.cgInsSibling(nullptr, tree.cgCreateMachineNode(const_cast<char*>("NODE1"), zqSelNone));
  ASSERT_EQ(tree.cgLoadNode(root, 0, 0), 0);
  tree.cgSetExpand(root, 1);
  int shot = -1;
  Script script({
      [&](DFilespaceDeleteDialog* d) {
        press(d, 2, d->treeView->cellHeight / 2);
        return true;
      },
      [&](DFilespaceDeleteDialog* d) {
        press(d, 3, d->treeView->cellHeight / 2);
        return true;
      },
      [&](DFilespaceDeleteDialog* d) {
        zqgui::settle();
        zqgui::pumpFor(300);
        std::string cmd = "xwd -silent -display " + zqgui::displayName() + " -id " +
                          std::to_string(XtWindow(d->shellWidget())) + " -out '" + out + "'";
        shot = std::system(cmd.c_str());
        XmPushButtonCallbackStruct activate{};
        activate.reason = XmCR_ACTIVATE;
        XtCallCallbacks(d->getActionArea()->buttons[1]->widget, XmNactivateCallback, &activate);
        return true;
      },
  });
  EXPECT_EQ(DFilespaceDeleteDialog::ciDoFilespaceDelete(&parent, &tree, nullptr, nullptr), 101);
  EXPECT_EQ(shot, 0);
}

}  // namespace
