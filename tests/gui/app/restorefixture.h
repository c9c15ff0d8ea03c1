// What the tests of the restore controller and its selection window share:
// the stand-in with the node ALPHA, zqvc to back a tree up to it (the
// test's directory a file space of its own), a tree backed up, changed and
// backed up again, a signed-on session, and the nodes of the controller's
// server tree by their local paths.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basecontroller.h"
#include "basedataserver.h"
#include "basewindow.h"
#include "clientoptions.h"
#include "cursor.h"
#include "date.h"
#include "dialogscript.h"
#include "guiutil.h"
#include "informcodes.h"
#include "motifstore.h"
#include "optobject.h"
#include "motiflineform.h"
#include "motifsimpledialog.h"
#include "progclient.h"
#include "restactivitywindow.h"
#include "activitycontroller.h"
#include "restorecontroller.h"
#include "restoreselection.h"
#include "serverfilesystemtree.h"
#include "session.h"
#include "signon.h"
#include "soup.h"
#include "standin.h"
#include "treelisting.h"
#include "windowfixture.h"
#include "windowmakers.h"

namespace restoretest {

namespace fs = std::filesystem;

inline std::string read(const fs::path& p) { return zqtest::fileText(p); }
inline std::map<std::string, std::string> listing(const fs::path& root) { return zqtest::treeListing(root); }

// The application controller's part: it hears the closing inform.
class Parent : public DcgBaseController {
 public:
  int cgListenToInforms(unsigned short code, void*) override {
    codes.push_back(code);
    return 0;
  }
  std::vector<unsigned short> codes;
};

constexpr const char* kPolicy =
    "set node=ALPHA default=STANDARD\n"
    "class name=STANDARD number=1\n"
    "backup number=11\n"
    "archive number=12\n";

// The window's part: what the controller gives it, kept for the test.
class StandInWindow : public DcgRestoreSelection {
 public:
  StandInWindow() : base(new DBaseWindow(&zqgui::app(), &zqgui::app(), "res21000")) { alive = this; }
  ~StandInWindow() override {
    delete base;
    alive = nullptr;
  }
  DBaseWindow* ciGetBaseWindow() override { return base; }
  void ciSetController(DcgBaseController* c) override { controller = c; }
  void ciInitializeOptions(DcgRestOptions* o) override {
    options = o;
    calls.push_back("options");
  }
  DcgRestOptions* ciGetRestOptions() override { return options; }
  void ciInitializeWindowItems(DcgDateTime* d, zqBool_t* p, zqBool_t a) override {
    date = d, pit = p, allowed = a;
    calls.push_back("items");
  }
  void ciInitializeListboxes(DcgServerFileSystemTree* t, zqBool_t reload) override {
    tree = t;
    calls.push_back(reload ? "rebuild" : "setup");
    if (!reload) base->ciShowWindow();
  }
  void ciStatusMessage(char* text) override { status = text ? text : ""; }
  void ciUpdateFilterStatusButton(int) override {}
  void ciClearListboxes() override {
    tree = nullptr;
    calls.push_back("clear");
  }
  bool shown() const { return zqgui::viewable(base->shellWidget()); }

  static inline StandInWindow* alive = nullptr;
  DBaseWindow* base;
  DcgBaseController* controller = nullptr;
  DcgRestOptions* options = nullptr;
  DcgDateTime* date = nullptr;
  zqBool_t* pit = nullptr;
  zqBool_t allowed = 0;
  DcgServerFileSystemTree* tree = nullptr;
  std::vector<std::string> calls;
  std::string status;
};

class RestoreFixture : public wintest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The program's own store: the views keep texts there.
    MotifSetStoreOps(DcgBaseDataServer::toolkitOps());
    app.setBaseDataServer(&prefs);
    gSoup[SOUP_CURSOR] = &cursor;
    char tmpl[] = "/tmp/zqguirestXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base = tmpl;
    root = base / "src";
    fs::create_directories(root);
    policy = std::make_unique<zqtest::TempFile>(kPolicy);
    srv = zqtest::startOnOptionsPort(port, {"--node", "ALPHA=PW", "--policy", policy->path()});
    ASSERT_TRUE(srv) << "no stand-in";
    const std::string space = "VIRTUALMOUNTPOINT " + base.string();
    zqvc = std::make_unique<zqtest::ProgramClient>(
        ZQVC,
        "SERVERNAME standin\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " + std::to_string(port) + "\n  NODENAME ALPHA\n",
        "SERVERNAME standin\n" + space + "\n");
    optionObjectP = new_optionObject(ctGUIBackup, nullptr);
    ASSERT_NE(optionObjectP, nullptr);
    o = optGetOptionP(optionObjectP);
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
    std::snprintf(o->machineName, sizeof o->machineName, "ALPHA");
    o->tcpPortNum = port;
    o->commMethod = 1;
    o->passwordAccess = 0;
    o->guiTreeViewAfterBackup = 1;
    ASSERT_EQ(optValidateAnyOptionStr(optionObjectP, space.c_str(), 1, 1), 0);
    cgGetWindowMakers(&saved);
  }
  void TearDown() override {
    delete controller;
    controller = nullptr;
    zqgui::pumpFor(50);
    cgSetWindowMakers(&saved);
    wintest::endSession(session);
    delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    srv.reset();
    std::error_code ec;
    fs::remove_all(base, ec);
    gSoup[SOUP_CURSOR] = nullptr;
    app.setBaseDataServer(&store);
    MotifSetStoreOps(&zqgui::kMapOps);
    WindowTest::TearDown();
  }

  void file(const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  }
  // The stand-in started again on its store with its clock at start.
  bool clock(const std::string& start) {
    bool ok = srv->restart({"--port", std::to_string(port), "--node", "ALPHA=PW", "--policy", policy->path(), "--clock",
                            start},
                           true);
    EXPECT_TRUE(ok) << srv->error();
    return ok;
  }
  void backup() {
    ASSERT_EQ(zqvc->run({"incremental", root.string() + "/", "-subdir=yes", "-password=PW"}), 0) << zqvc->output();
  }
  // A tree backed up, changed and backed up again: old.txt has two
  // versions, gone.txt is inactive only.
  void makeTree() {
    file("a/one.txt", "one");
    file("a/b/two.txt", std::string(70000, 'x'));
    file("old.txt", "first version");
    file("gone.txt", "soon deleted");
    fs::create_symlink("a/one.txt", root / "link");
    chmod((root / "old.txt").c_str(), 0640);
    // The two versions of old.txt are told apart by their times, which a
    // quick backup would leave in one second.
    fs::last_write_time(root / "old.txt", fs::last_write_time(root / "old.txt") - std::chrono::hours(1));
    // The server's clock two hours apart for the two backups, so that a
    // point in time to the minute lies between them.
    ASSERT_TRUE(clock("2030-06-01T10:00:00"));
    backup();
    firstListing = listing(root);
    ASSERT_TRUE(clock("2030-06-01T12:00:00"));
    file("old.txt", "second version");
    fs::remove(root / "gone.txt");
    backup();
    secondListing = listing(root);
    betweenBackups = zqDate_t{2030, 6, 1, 11, 0, 0};
  }
  void signOn() {
    session = new_SessionObject(o);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(scFillStartUpFromOptions(session), 0);
    ASSERT_EQ(session->sessInit(session), 0);
    session->sessSetPassword(session, "PW");
    ASSERT_EQ(OpenSess(session), 0);
    session->sessSetString(session, sfQueryNode, "ALPHA");
    session->sessSetString(session, sfQueryOwner, "");
  }
  // The node of a local path in the controller's tree, loading the way.
  void* node(const fs::path& path) {
    DcgServerFileSystemTree* t = controller->cgGetTree();
    void* machine = t->cgGetRoot();
    std::string p = path.string();
    void* best = nullptr;
    size_t bestLen = 0;
    for (void* c = t->cgGetChild(machine); c; c = t->cgGetSibling(c)) {
      std::string name = t->cgGetNodeName(c);
      bool prefix = name == "/" || p == name || p.rfind(name + "/", 0) == 0;
      if (prefix && name.size() >= bestLen) best = c, bestLen = name.size();
    }
    if (!best) return nullptr;
    std::string fsName = t->cgGetNodeName(best);
    std::string rest = fsName == "/" ? p : p.substr(fsName.size());
    void* at = best;
    for (const auto& part : fs::path(rest)) {
      if (part == "/" || part.empty()) continue;
      if (t->cgLoadNode(at, bFalse, bFalse) != 0) return nullptr;
      std::string want = "/" + part.string();
      void* next = nullptr;
      for (void* c = t->cgGetChild(at); c && !next; c = t->cgGetSibling(c))
        if (want == t->cgGetNodeName(c)) next = c;
      for (void* c = t->cgGetPet(at); c && !next; c = t->cgGetSibling(c))
        if (want == t->cgGetNodeName(c)) next = c;
      if (!next) return nullptr;
      at = next;
    }
    return at;
  }
  // The file versions of name in directory dir of the tree.
  std::vector<void*> versions(const fs::path& dir, const std::string& name) {
    DcgServerFileSystemTree* t = controller->cgGetTree();
    void* d = node(dir);
    std::vector<void*> out;
    if (!d || t->cgLoadNode(d, bFalse, bFalse) != 0) return out;
    for (void* c = t->cgGetPet(d); c; c = t->cgGetSibling(c))
      if (("/" + name) == t->cgGetNodeName(c)) out.push_back(c);
    return out;
  }
  void mark(void* n) {
    ASSERT_NE(n, nullptr);
    controller->cgGetTree()->cgSetSelectionState(n, zqSelSelected, bTrue);
  }
  size_t countIn(const std::string& verb, size_t from = 0) const {
    auto log = srv->log();
    size_t n = 0;
    for (size_t i = from; i < log.size(); i++) n += log[i].is("in", verb);
    return n;
  }


  fs::path base, root;
  int port = 0;
  std::unique_ptr<zqtest::TempFile> policy;
  std::unique_ptr<zqtest::StandIn> srv;
  std::unique_ptr<zqtest::ProgramClient> zqvc;
  clientOptions* o = nullptr;
  cgWindowMakers_t saved{};
  DcgBaseDataServer prefs{nullptr};
  DCursor cursor;
  Sess_o* session = nullptr;
  Parent parent;
  DcgRestoreController* controller = nullptr;
  std::map<std::string, std::string> firstListing, secondListing;
  zqDate_t betweenBackups{};
};

// Restores through the controller with the program's own progress window
// and prompts; a stand-in takes the selection window's part, and the
// destination dialog answers "where they came from".
class PromptedRestore : public RestoreFixture {
 protected:
  void SetUp() override {
    RestoreFixture::SetUp();
    cgWindowMakers_t m = saved;
    m.restoreByTree = [](MotifComponent*, MotifComponent*) -> DcgRestoreSelection* { return new StandInWindow; };
    m.restoreDestination = [](DcgRestoreDestOptions* d, MotifComponent*, MotifComponent*) {
      DRestoreUtil::cgDefaultDestination(d, cliRestore);
      return 0;
    };
    cgSetWindowMakers(&m);
  }
  void open() {
    if (!session) signOn();
    controller = new DcgRestoreController(&parent, &app, &app, session);
    ASSERT_EQ(controller->cgListenToInforms(INF_SHOW, nullptr), 0);
    window = StandInWindow::alive;
    ASSERT_NE(window, nullptr);
  }
  // The controller, its window and the session gone, as before open.
  void close() {
    delete controller;
    controller = nullptr;
    zqgui::pumpFor(50);
    wintest::endSession(session);
    session = nullptr;
  }
  // Sends code to the controller and answers the box that ends the run;
  // its text.
  std::string run(unsigned short code, int* rc = nullptr) {
    std::string text;
    wintest::Responder<MotifSimpleDialog> box([&](MotifSimpleDialog* b, int) {
      text += wintest::labelTexts(b->getForm()->widget);
      XmPushButtonCallbackStruct activate{};
      activate.reason = XmCR_ACTIVATE;
      XtCallCallbacks(b->getActionArea()->buttons[0]->widget, XmNactivateCallback, &activate);
      return true;
    });
    int got = controller->cgListenToInforms(code, code == INF_PERFORM ? static_cast<void*>(window) : nullptr);
    if (rc) *rc = got;
    return text;
  }
  static std::string text(int msgNo) { return DGuiUtil::ciGetNLSMessage(msgNo); }
  // The detailed progress window of the run, or null.
  DRestActivityHigh* progress() const {
    DcgActivityController* a = controller ? controller->cgGetActivity() : nullptr;
    return a ? dynamic_cast<DRestActivityHigh*>(a->cgGetWindow()) : nullptr;
  }
  // Its Close button pressed; true once the controller let it go.
  bool closeProgress() {
    DRestActivityHigh* p = progress();
    if (!p) return false;
    zqgui::click(p->stopButton->widget);
    return zqgui::pumpUntil([&] { return controller->cgGetActivity() == nullptr; }, 3000);
  }

  StandInWindow* window = nullptr;
};

}  // namespace restoretest
