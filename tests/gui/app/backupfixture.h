// What the tests of the backup controller and its selection window share:
// a stand-in with a node, its policy set and the summary events, a
// signed-on session whose options make a small test tree a file space of
// its own, the controller over the program's own windows, the nodes of its
// tree, a timer that presses every message box, and what the stand-in
// stored.
#pragma once

#include "windowfixture.h"

#include <linux/capability.h>
#include <sys/syscall.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "activitycontroller.h"
#include "activitywindow.h"
#include "appstate.h"
#include "backupbytree.h"
#include "backupcontroller.h"
#include "backupstats.h"
#include "basedataserver.h"
#include "clientfilesystemtree.h"
#include "cursor.h"
#include "guiutil.h"
#include "identity.h"
#include "informcodes.h"
#include "logon.h"
#include "motifdialogboxactionarea.h"
#include "motiflineform.h"
#include "motifstore.h"
#include "optobject.h"
#include "sesscheck.h"
#include "session.h"
#include "standin.h"
#include "tempfiles.h"

namespace backuptest {

namespace fs = std::filesystem;

struct Parent : DcgBaseController {
  int cgListenToInforms(unsigned short code, void*) override {
    codes.push_back(code);
    return 0;
  }
  std::vector<unsigned short> codes;
};

// Presses the first button of every message box while it lives (or the
// 1-based button that buttons gives for the box of that turn), and keeps
// their texts.
struct Boxes {
  std::vector<std::string> texts;
  std::vector<int> buttons;
  XtIntervalId timer = 0;
  int shells;
  // Called as each box shows, before it is pressed.
  std::function<void()> onBox;
  Boxes() : shells(zqgui::app().shellCount) { timer = XtAppAddTimeOut(zqgui::app().appContext, 30, tick, this); }
  ~Boxes() {
    if (timer) XtRemoveTimeOut(timer);
  }
  static void tick(XtPointer self, XtIntervalId*) {
    auto* b = static_cast<Boxes*>(self);
    MotifApplication& a = zqgui::app();
    if (auto* box = dynamic_cast<MotifSimpleDialog*>(wintest::newestShell(b->shells))) {
      b->texts.push_back(wintest::labelTexts(box->getForm()->widget));
      if (b->onBox) b->onBox();
      XmPushButtonCallbackStruct activate{};
      activate.reason = XmCR_ACTIVATE;
      size_t turn = b->texts.size() - 1;
      int button = turn < b->buttons.size() ? b->buttons[turn] - 1 : 0;
      XtCallCallbacks(box->getActionArea()->buttons[button]->widget, XmNactivateCallback, &activate);
    }
    b->timer = XtAppAddTimeOut(a.appContext, 30, tick, b);
  }
  std::string all() const {
    std::string s;
    for (const auto& t : texts) s += t + "\n";
    return s;
  }
};

// While it lives the process has no right to pass over file modes.
struct NoModeOverride {
  __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved[2]{};
  bool dropped = false;
  NoModeOverride() {
    if (syscall(SYS_capget, &hdr, saved) != 0) return;
    __user_cap_data_struct less[2] = {saved[0], saved[1]};
    less[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped = syscall(SYS_capset, &hdr, less) == 0;
  }
  ~NoModeOverride() {
    if (dropped) syscall(SYS_capset, &hdr, saved);
  }
};

// A progress window that is there: the run waits for it to be closed.
struct Progress : DcgActivityController {
  explicit Progress(DcgBaseController* parent) : DcgActivityController(parent) { alive = true; }
  ~Progress() override { alive = false; }
  MotifComponent* cgGetWindowAsOwner() override { return &zqgui::app(); }
  int cgActionComplete() override {
    completed = true;
    return 0;
  }
  int cgUpdateStatus(DcgBackupStatus, unsigned) override {
    // Closed by the user while the run goes on: the close comes from inside
    // the engine's callback.
    if (closeWhileRunning && ++updates == 3) cgListenToInforms(INF_STOPPED, nullptr);
    return RC_CONTINUE;
  }
  int updates = 0;
  static inline bool alive = false, completed = false, closeWhileRunning = false;
};

struct WithProgress : DcgBackupController {
  using DcgBackupController::DcgBackupController;
  DcgActivityController* newActivity() override { return new Progress(this); }
};

constexpr const char* kPolicy =
    "set node=NODE1 default=STANDARD\n"
    "class name=STANDARD number=1\n"
    "backup number=11\n";
constexpr const char* kEvents = "14952,14953,14954,14957,14958,14959,14960,14961,14963,14964,14966,14967,14968";

class BackupFixture : public wintest::WindowTest {
 protected:
  void SetUp() override {
    wintest::WindowTest::SetUp();
    // The program's own store: the views keep texts there.
    MotifSetStoreOps(DcgBaseDataServer::toolkitOps());
    app.setBaseDataServer(&prefs);
    gSoup[SOUP_APP_STATE] = &state;
    gSoup[SOUP_CURSOR] = &cursor;
    root = fs::canonical(dir).string() + "/space";
    fs::create_directories(root + "/dir/sub");
    fs::create_directories(root + "/otherdir");
    for (const char* f : {"dir/a.txt", "dir/sub/b.txt", "one.txt", "two.txt", "other.txt", "otherdir/c.txt"})
      apptest::writeFile(root + "/" + f, std::string("contents of ") + f);
  }
  void TearDown() override {
    stop();
    app.setBaseDataServer(&store);
    MotifSetStoreOps(&zqgui::kMapOps);
    gSoup[SOUP_CURSOR] = nullptr;
    gSoup[SOUP_APP_STATE] = nullptr;
    wintest::WindowTest::TearDown();
  }
  // The controller, the session and the stand-in, gone.
  void stop() {
    delete controller;
    controller = nullptr;
    zqgui::pumpFor(50);
    state.cgSetCurrentSession(nullptr);
    wintest::endSession(session);
    session = nullptr;
    delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    *psGetExtP() = psExtP_t{};
    srv.reset();
  }
  // The stand-in with the run's switches, and a signed-on session whose
  // options make the test's directory a file space of its own.
  void start(const std::vector<std::string>& extra = {}, const std::vector<std::string>& options = {},
             bool progressWindow = false) {
    std::vector<std::string> args = {"--node", "NODE1=SECRET99", "--policy", policyPath.empty() ? policy.path() : policyPath,
                                     "--events", kEvents};
    args.insert(args.end(), extra.begin(), extra.end());
    srv = std::make_unique<zqtest::StandIn>(args, zqtest::StandIn::Store::Memory);
    ASSERT_TRUE(srv->ok()) << srv->error();
    optionObjectP = new_optionObject(ctGUIBackup, nullptr);
    ASSERT_NE(optionObjectP, nullptr);
    clientOptions* o = optGetOptionP(optionObjectP);
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
    std::snprintf(o->machineName, sizeof o->machineName, "node1");
    std::snprintf(o->curVerifier, sizeof o->curVerifier, "secret99");
    o->commMethod = 1;
    o->passwordAccess = 0;
    o->tcpPortNum = srv->port();
    o->guiTreeViewAfterBackup = 1;
    psSetpswdA();
    ASSERT_EQ(optValidateAnyOptionStr(optionObjectP, ("VIRTUALMOUNTPOINT " + root).c_str(), 1, 1), 0);
    for (const std::string& line : options) ASSERT_EQ(optValidateAnyOptionStr(optionObjectP, line.c_str(), 1, 1), 0) << line;
    session = new_SessionObject(o);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(Logon(session), 0);
    ASSERT_EQ(CheckSession(session, 1), 0);
    state.cgSetCurrentSession(session);
    controller = progressWindow ? new WithProgress(&parent, &app, nullptr, session)
                                : new DcgBackupController(&parent, &app, nullptr, session);
  }
  // The node of name below parent (children, or with pets the files),
  // loaded first.
  void* find(void* parentNode, const std::string& name, bool pets = false) {
    DcgClientFileSystemTree* t = controller->cgGetTree();
    if (!t->cgIsNodeLoaded(parentNode)) {
      EXPECT_EQ(t->cgLoadNode(parentNode, 0, 0), 0);
    }
    for (void* n = pets ? t->cgGetPet(parentNode) : t->cgGetChild(parentNode); n; n = t->cgGetSibling(n))
      if (name == t->cgGetNodeName(n)) return n;
    return nullptr;
  }
  // The file space of the test's directory in the controller's tree.
  void* space() {
    DcgClientFileSystemTree* t = controller->cgGetTree();
    void* local = nullptr;
    for (void* g = t->cgGetChild(t->cgGetRoot()); g; g = t->cgGetSibling(g))
      if (t->cgGetNodeType(g) == NODE_LOCAL_GROUP) local = g;
    if (!local) return nullptr;
    t->cgLoadNode(local, 0, 0);
    for (void* f = t->cgGetChild(local); f; f = t->cgGetSibling(f)) {
      char name[CG_FS_ROOM] = "";
      t->cgAppendVol(f, name, nullptr);
      if (root == name) return f;
    }
    return nullptr;
  }
  // The selection window, null while there is none.
  DBackupByTree* window() const { return controller ? dynamic_cast<DBackupByTree*>(controller->cgGetWindow()) : nullptr; }
  static bool shown(DBaseWindow* w) { return w && zqgui::viewable(w->shellWidget()); }
  void mark(void* node) {
    controller->cgGetTree()->cgSetSelectionState(node, zqSelSelected, 1);
    if (DBackupByTree* w = window()) w->SetButtonSensitivity();
  }
  // Runs the backup of what is marked, pressing every box it shows.
  std::string backUp() {
    Boxes boxes;
    controller->cgListenToInforms(INF_BACKUP_RUN, window());
    return boxes.all();
  }
  // The objects the log shows stored (inserted in a transaction the
  // server committed), as "type hl ll" in the names' wire form, from line
  // from on.
  std::set<std::string> inserted(size_t from = 0) const {
    std::map<std::string, std::vector<std::string>> byTxn;
    std::set<std::string> out;
    auto log = srv->log();
    for (size_t i = from; i < log.size(); ++i) {
      const zqtest::VerbLine& l = log[i];
      if (l.is("in", "BackIns")) byTxn[l.get("txn")].push_back(l.get("type") + " " + l.get("hl") + " " + l.get("ll"));
      if (l.is("out", "EndTxn") && l.get("vote") == "1")
        for (const std::string& o : byTxn[l.get("txn")]) out.insert(o);
    }
    return out;
  }
  // The text of the event the server got for msg, or "-" for none.
  std::string event(const std::string& msg) const {
    std::string text = "-";
    for (const auto& l : srv->log())
      if (l.is("in", "EventLog") && l.get("msg") == msg) text = l.get("text");
    return text;
  }
  static std::string text(int msgNo) { return DGuiUtil::ciGetNLSMessage(msgNo); }
  // The last run's progress window as the user closes it: by its Stop
  // button, which reads Close once the run has ended.
  void closeProgress() {
    DcgActivityController* a = controller ? controller->cgGetActivity() : nullptr;
    auto* w = a ? dynamic_cast<DActivityWindow*>(a->cgGetWindow()) : nullptr;
    ASSERT_NE(w, nullptr) << "no progress window";
    EXPECT_EQ(w->ciGetState().complete, 1);
    XtCallCallbacks(w->stopButton->widget, XmNactivateCallback, nullptr);
  }

  DcgBaseDataServer prefs{nullptr};
  std::string root;
  zqtest::TempFile policy{kPolicy};
  std::string policyPath;  // another policy file for the next start
  std::unique_ptr<zqtest::StandIn> srv;
  DcgAppState state;
  DCursor cursor;
  Parent parent;
  Sess_o* session = nullptr;
  DcgBackupController* controller = nullptr;
};


}  // namespace backuptest
