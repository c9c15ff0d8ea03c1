// The backup controller against the stand-in: the nodes marked in its tree
// backed up once, the domain's incremental, forced options locked, a file
// the run cannot read counted as failed, and the run's end (result box,
// the window back or the controller closed, the summary in the server's
// event log). The selection window here is a stand-in that records what
// the controller asks of it.
#include "windowfixture.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "activitycontroller.h"
#include "appstate.h"
#include "backupcontroller.h"
#include "backupselectionbase.h"
#include "backupstats.h"
#include "clientfilesystemtree.h"
#include "cursor.h"
#include "identity.h"
#include "informcodes.h"
#include "logon.h"
#include "motifdialogboxactionarea.h"
#include "motiflineform.h"
#include "optobject.h"
#include "rcmap.h"
#include "sesscheck.h"
#include "session.h"
#include "standin.h"
#include "tempfiles.h"
#include "windowmakers.h"

namespace {

namespace fs = std::filesystem;

// The selection window as the controller sees it.
struct FakeWindow : DBackupSelectionBase {
  explicit FakeWindow(MotifApplication* a) : DBackupSelectionBase(a, a, "res20000") {}
  ~FakeWindow() override;
  int ciDestroyBackupByTree(DBackupSelectionBase* w) override {
    tree = nullptr;
    delete w;
    return 1;
  }
  void ciInitializeOptions(DcgBaOptions o) override { options = o; }
  DcgBaOptions ciGetOptions() override { return options; }
  void ciInitializeListboxes(DcgClientFileSystemTree* t) override { tree = t; }
  void ciInitializeWindowItems() override {}
  void ciStatusMessage(char* text) override { status = text; }
  void ciUpdateFilterStatusButton(int active) override { filter = active; }
  void ciHideWindow() override { calls += "hide "; }
  void ciShowWindow() override { calls += "show "; }
  void ciWindowToFront() override { calls += "front "; }
  DcgBaOptions options{};
  DcgClientFileSystemTree* tree = nullptr;
  std::string status, calls;
  int filter = -1;
};

FakeWindow* current = nullptr;
FakeWindow::~FakeWindow() {
  if (current == this) current = nullptr;
}

struct Parent : DcgBaseController {
  int cgListenToInforms(unsigned short code, void*) override {
    codes.push_back(code);
    return 0;
  }
  std::vector<unsigned short> codes;
};

// Presses the first button of every message box while it lives, and keeps
// their texts.
struct Boxes {
  std::vector<std::string> texts;
  XtIntervalId timer = 0;
  int shells;
  Boxes() : shells(zqgui::app().shellCount) { timer = XtAppAddTimeOut(zqgui::app().appContext, 30, tick, this); }
  ~Boxes() {
    if (timer) XtRemoveTimeOut(timer);
  }
  static void tick(XtPointer self, XtIntervalId*) {
    auto* b = static_cast<Boxes*>(self);
    MotifApplication& a = zqgui::app();
    if (auto* box = dynamic_cast<MotifSimpleDialog*>(wintest::newestShell(b->shells))) {
      b->texts.push_back(wintest::labelTexts(box->getForm()->widget));
      XmPushButtonCallbackStruct activate{};
      activate.reason = XmCR_ACTIVATE;
      XtCallCallbacks(box->getActionArea()->buttons[0]->widget, XmNactivateCallback, &activate);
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

class BackupRun : public wintest::WindowTest {
 protected:
  void SetUp() override {
    wintest::WindowTest::SetUp();
    gSoup[SOUP_APP_STATE] = &state;
    gSoup[SOUP_CURSOR] = &cursor;
    root = fs::canonical(dir).string() + "/space";
    fs::create_directories(root + "/dir/sub");
    fs::create_directories(root + "/otherdir");
    for (const char* f : {"dir/a.txt", "dir/sub/b.txt", "one.txt", "two.txt", "other.txt", "otherdir/c.txt"})
      apptest::writeFile(root + "/" + f, std::string("contents of ") + f);
    cgGetWindowMakers(&savedMakers);
    cgWindowMakers_t m = savedMakers;
    m.backupByTree = [](MotifComponent*, MotifComponent*, DcgBaseController*) -> DBackupSelectionBase* {
      current = new FakeWindow(&zqgui::app());
      return current;
    };
    cgSetWindowMakers(&m);
  }
  void TearDown() override {
    stop();
    cgSetWindowMakers(&savedMakers);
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
    std::vector<std::string> args = {"--node", "NODE1=SECRET99", "--policy", policy.path(), "--events", kEvents};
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
  void mark(void* node) { controller->cgGetTree()->cgSetSelectionState(node, zqSelSelected, 1); }
  // Runs the backup of what is marked, pressing every box it shows.
  std::string backUp() {
    Boxes boxes;
    controller->cgListenToInforms(INF_BACKUP_RUN, current);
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

  std::string root;
  zqtest::TempFile policy{kPolicy};
  std::unique_ptr<zqtest::StandIn> srv;
  DcgAppState state;
  DCursor cursor;
  Parent parent;
  Sess_o* session = nullptr;
  DcgBackupController* controller = nullptr;
  cgWindowMakers_t savedMakers{};
};

TEST_F(BackupRun, MarkedNodesAreBackedUpOnceAndTheWindowComesBack) {
  start();
  controller->cgListenToInforms(INF_BACKUP_SHOW, nullptr);
  ASSERT_NE(current, nullptr);
  ASSERT_EQ(current->tree, controller->cgGetTree());
  void* fsNode = space();
  ASSERT_NE(fsNode, nullptr) << "the virtual mount point is not in the tree";
  void* dirNode = find(fsNode, "/dir");
  void* one = find(fsNode, "/one.txt", true);
  void* two = find(fsNode, "/two.txt", true);
  ASSERT_TRUE(dirNode && one && two);
  for (void* n : {dirNode, one, two}) mark(n);

  std::string boxes = backUp();
  EXPECT_NE(boxes.find(text(5014)), std::string::npos) << boxes;
  EXPECT_EQ(current->calls, "hide show ");
  // The marked directory with everything in it and the two files, and
  // nothing else.
  EXPECT_EQ(inserted(), (std::set<std::string>{"2 / dir", "2 /dir/ sub", "1 /dir/ a.txt", "1 /dir/sub/ b.txt",
                                                "1 / one.txt", "1 / two.txt"}));
  for (void* n : {dirNode, one, two}) EXPECT_EQ(controller->cgGetTree()->cgGetSelectionState(n), zqSelNone);
  EXPECT_EQ(controller->cgGetLastResult(), 0);
  // The summary reached the server's event log.
  EXPECT_NE(event("14952"), "-");
  EXPECT_NE(event("14954").find(" 6"), std::string::npos) << event("14954");
  EXPECT_NE(event("14959").find(" 0"), std::string::npos) << event("14959");

  // The same marks again: nothing changed, nothing is sent.
  size_t before = srv->log().size();
  for (void* n : {dirNode, one, two}) mark(n);
  boxes = backUp();
  EXPECT_NE(boxes.find(text(5014)), std::string::npos) << boxes;
  EXPECT_TRUE(inserted(before).empty());
  EXPECT_TRUE(parent.codes.empty());

  // Closing goes through a timer, then tells the parent.
  controller->cgListenToInforms(INF_BACKUP_CLOSE, current);
  EXPECT_TRUE(parent.codes.empty());
  zqgui::pumpUntil([&] { return !parent.codes.empty(); }, 2000);
  EXPECT_EQ(parent.codes, std::vector<unsigned short>{INF_BACKUP_CLOSED});
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(controller->cgGetTree(), nullptr);
}

// The close that a failed start asks for waits until the window's own
// callback (here the test's call) has returned.
TEST_F(BackupRun, ASessionThatCannotBeRestoredClosesAfterTheCallback) {
  start();
  optGetOptionP(optionObjectP)->commRestartDuration = 0;
  controller->cgListenToInforms(INF_BACKUP_SHOW, nullptr);
  mark(find(space(), "/one.txt", true));
  // The session ends and the server is gone: signing on again fails.
  session->sessClose(session);
  srv->kill();
  std::string boxes = backUp();
  EXPECT_FALSE(boxes.empty());
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->calls, "");
  EXPECT_NE(controller->cgGetTree(), nullptr);
  EXPECT_TRUE(parent.codes.empty());
  EXPECT_TRUE(zqgui::pumpUntil([&] { return !parent.codes.empty(); }, 2000));
  EXPECT_EQ(current, nullptr);
}

// A whole file space marked: the incrementals record when they started
// and completed, the selective backup neither.
TEST_F(BackupRun, OnlyIncrementalsOfAFileSpaceRecordTheirDates) {
  struct Case {
    int typeIndex;
    size_t dates;
  } cases[] = {{0, 2}, {1, 2}, {2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeIndex);
    start();
    controller->cgListenToInforms(INF_BACKUP_SHOW, nullptr);
    current->options.backupTypeIndex = c.typeIndex;
    mark(space());
    std::string boxes = backUp();
    EXPECT_NE(boxes.find(text(5014)), std::string::npos) << boxes;
    size_t dates = 0;
    for (const auto& l : srv->log()) dates += l.is("in", "FSUpd") && l.get("selector") != "224";
    EXPECT_EQ(dates, c.dates);
    EXPECT_EQ(inserted().size(), 10u);
    stop();
  }
}

// With a progress window the run's end waits until the user closes it; the
// close is done after the window's own callback returned, and a close
// during the run waits for the run's end.
TEST_F(BackupRun, TheProgressWindowIsClosedAfterItsCallback) {
  for (bool duringRun : {false, true}) {
    SCOPED_TRACE(duringRun);
    start({}, {}, true);
    controller->cgListenToInforms(INF_BACKUP_SHOW, nullptr);
    mark(find(space(), "/one.txt", true));
    Progress::completed = false;
    Progress::closeWhileRunning = duringRun;
    backUp();
    EXPECT_TRUE(Progress::completed);
    if (!duringRun) {
      EXPECT_EQ(current->calls, "hide ");
      EXPECT_NE(controller->cgGetStats(), nullptr);
      ASSERT_NE(controller->cgGetActivity(), nullptr);
      controller->cgGetActivity()->cgListenToInforms(INF_STOPPED, nullptr);
      EXPECT_TRUE(Progress::alive);
    }
    EXPECT_TRUE(zqgui::pumpUntil([] { return !Progress::alive; }, 2000));
    EXPECT_EQ(controller->cgGetStats(), nullptr);
    EXPECT_EQ(current->calls, "hide show ");
    EXPECT_TRUE(parent.codes.empty());
    stop();
  }
}

TEST_F(BackupRun, AFileTheRunCannotReadIsCountedAsFailed) {
  start();
  controller->cgListenToInforms(INF_BACKUP_SHOW, nullptr);
  std::string locked = root + "/otherdir/c.txt";
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  void* otherdir = find(space(), "/otherdir");
  ASSERT_NE(otherdir, nullptr);
  mark(otherdir);
  std::string boxes;
  {
    NoModeOverride noOverride;
    boxes = backUp();
  }
  EXPECT_EQ(controller->cgGetLastResult(), RC_SOME_FAILED);
  EXPECT_NE(boxes.find("1 objects failed"), std::string::npos) << boxes;
  EXPECT_NE(event("14959").find(" 1"), std::string::npos) << event("14959");
  EXPECT_EQ(inserted(), std::set<std::string>{"2 / otherdir"});
  // The node stays marked for another try.
  EXPECT_NE(controller->cgGetTree()->cgGetSelectionState(otherdir), zqSelNone);
  EXPECT_NE(errorLog().find("c.txt"), std::string::npos) << errorLog();
}

TEST_F(BackupRun, TheDomainIsBackedUpWholeAndBadEntriesAreSkipped) {
  start({"--clock-step", "60"}, {"DOMAIN " + root + "/dir " + root});
  Boxes boxes;
  controller->cgListenToInforms(INF_BACKUP_DOMAIN_RUN, nullptr);
  // The directory is no file space: refused, and the next entry goes on.
  ASSERT_EQ(boxes.texts.size(), 2u) << boxes.all();
  EXPECT_NE(boxes.texts[0].find(root + "/dir"), std::string::npos) << boxes.texts[0];
  EXPECT_NE(boxes.texts[1].find(text(5014)), std::string::npos) << boxes.texts[1];
  std::set<std::string> all = inserted();
  EXPECT_EQ(all.size(), 10u);  // six files, three directories and the root
  EXPECT_TRUE(all.count("1 /otherdir/ c.txt"));
  // Start and completion of the incremental recorded on the server.
  size_t updates = 0;
  for (const auto& l : srv->log()) updates += l.is("in", "FSUpd") && l.get("selector") != "224";
  EXPECT_EQ(updates, 2u);
  // No window to go back to: the controller closes.
  EXPECT_TRUE(zqgui::pumpUntil([&] { return !parent.codes.empty(); }, 2000));
  EXPECT_EQ(parent.codes, std::vector<unsigned short>{INF_BACKUP_CLOSED});
  EXPECT_NE(event("14954"), "-");
}

TEST_F(BackupRun, AFileSpaceTheServerDoesNotRegisterIsNotBackedUp) {
  // The fourth transaction of the session is the file space's addition.
  start({"--vote-txn", "4=abort:11"}, {"DOMAIN " + root});
  Boxes boxes;
  controller->cgListenToInforms(INF_BACKUP_DOMAIN_RUN, nullptr);
  ASSERT_EQ(boxes.texts.size(), 2u) << boxes.all();
  EXPECT_EQ(boxes.texts[0], text(DpsRCMap::ciMap(11)));
  EXPECT_EQ(zqtest::count(srv->log(), "in", "BackIns"), 0u);
  EXPECT_EQ(zqtest::count(srv->log(), "in", "FSUpd"), 0u);
}

TEST_F(BackupRun, AnEmptyDomainIsSaidAndClosesTheController) {
  start();
  Boxes boxes;
  controller->cgListenToInforms(INF_BACKUP_DOMAIN_RUN, nullptr);
  EXPECT_EQ(boxes.all(), text(5073) + "\n");
  EXPECT_TRUE(zqgui::pumpUntil([&] { return !parent.codes.empty(); }, 2000));
  EXPECT_TRUE(inserted().empty());
}

TEST_F(BackupRun, ServerForcedOptionsAreLocked) {
  struct Case {
    std::vector<std::string> args;
    uint32_t lock;
  } cases[] = {
      {{}, 0},
      {{"--forced-option", "NODE1:149=NO"}, BA_LOCK_COMPRESSION},
      {{"--forced-option", "NODE1:264=YES", "--forced-option", "NODE1:148=YES"},
       BA_LOCK_MEMORY_EFFICIENT | BA_LOCK_COMPRESS_ALWAYS},
      {{"--compression", "yes"}, BA_LOCK_COMPRESSION},
  };
  for (const Case& c : cases) {
    start(c.args);
    EXPECT_EQ(controller->cgGetOptions().lockMask, c.lock) << (c.args.empty() ? "" : c.args[1]);
    if (c.lock & BA_LOCK_MEMORY_EFFICIENT) {
      EXPECT_EQ(controller->cgGetOptions().memoryEfficient, 1);
    }
    stop();
  }
}

}  // namespace
