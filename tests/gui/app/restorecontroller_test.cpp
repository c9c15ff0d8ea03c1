// The restore controller against the storage-server stand-in, on a tree
// that zqvc backed up, changed and backed up again: versions marked in the
// controller's server tree are restored to their place and elsewhere, by
// the ordered road and the no-query road, inactive versions and a point in
// time, each replace option, a destination that is a symbolic link, and an
// interrupted restore offered for restart and completed. A stand-in window
// takes the window's part; the dialogs answer through the window makers.
#include "restorefixture.h"

#include "attrib.h"
#include "basewindow.h"
#include "datetime.h"
#include "linkedlist.h"
#include "rcmap.h"
#include "restoreobj.h"
#include "restoreselection.h"
#include "restorestats.h"
#include "treelinks.h"

namespace {

using namespace restoretest;

// The answers the dialogs give.
struct Answers {
  bool cancelDestination = false;
  DcgRestoreDestOptions destination{};
  int destinationCalls = 0;
  int fileExistsReply = RC_REPLACE;
  int fileExistsCalls = 0;
  int restartableReply = 0;
  unsigned restartIndex = 0;
  struct Offered {
    std::string owner, source;
    unsigned replaceMsg, pathMsg, subdirsMsg;
  };
  std::vector<Offered> offered;
} answers;

DcgRestoreSelection* makeWindow(MotifComponent*, MotifComponent*) { return new StandInWindow; }
int destinationDialog(DcgRestoreDestOptions* d, MotifComponent*, MotifComponent*) {
  answers.destinationCalls++;
  if (answers.cancelDestination) return RC_ABORT_BY_USER;
  *d = answers.destination;
  return 0;
}
int fileExists(const char*, const char*, const char*, const char*, const char*, const char*, const char*, zqBool_t,
               MotifComponent*, MotifComponent*) {
  answers.fileExistsCalls++;
  return answers.fileExistsReply;
}
int restartable(MotifComponent*, MotifComponent*, LinkedList_t* choices, unsigned* chosen) {
  answers.offered.clear();
  for (llNode_t* n = choices->getNextItem(choices, nullptr); n; n = choices->getNextItem(choices, n))
  {
    auto* item = static_cast<RestartChoiceItem*>(choices->getData(choices, n));
    answers.offered.push_back({item->owner, item->source, item->replaceMsg, item->pathMsg, item->subdirsMsg});
  }
  *chosen = answers.restartIndex;
  return answers.restartableReply;
}

class RestoreController : public RestoreFixture {
 protected:
  void SetUp() override {
    RestoreFixture::SetUp();
    answers = Answers{};
    cgWindowMakers_t m = saved;
    m.restoreByTree = makeWindow;
    m.restoreDestination = destinationDialog;
    m.fileExists = fileExists;
    m.restartable = restartable;
    // The runs here go without a progress window, whose end stands for its
    // close; the progress windows follow restores in tests of their own.
    m.restActivityHigh = nullptr;
    m.restActivityLow = nullptr;
    cgSetWindowMakers(&m);
  }
  void open() {
    signOn();
    controller = new DcgRestoreController(&parent, &app, &app, session);
    ASSERT_EQ(controller->cgListenToInforms(INF_SHOW, nullptr), 0);
    window = StandInWindow::alive;
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->tree, controller->cgGetTree());
  }
  void toPlace() {
    answers.destination = DcgRestoreDestOptions{};
    DRestoreUtil::cgDefaultDestination(&answers.destination, cliRestore);
  }
  void elsewhere(const fs::path& dir, int path = 1) {
    toPlace();
    answers.destination.originalLocation = 0;
    std::snprintf(answers.destination.directory, sizeof answers.destination.directory, "%s", dir.c_str());
    answers.destination.partialPath = path == 1;
    answers.destination.completePath = path == 2;
    answers.destination.noPath = path == 0;
    answers.destination.noBase = path == 3;
  }
  // The Restore button; the end box's text.
  std::string restore() {
    wintest::BoxSeen box;
    wintest::pressNextBox(box);
    controller->cgListenToInforms(INF_PERFORM, window);
    wintest::stopPressing(box);
    return box.text;
  }
  // The progress window closed.
  void progressClosed() {
    controller->cgListenToInforms(INF_STOPPED, nullptr);
    zqgui::settle();
  }

  StandInWindow* window = nullptr;
};

TEST_F(RestoreController, OpeningFillsTheWindowOnceAndRebuildsKeepItsOptions) {
  makeTree();
  open();
  EXPECT_EQ(window->calls, (std::vector<std::string>{"options", "items", "setup"}));
  EXPECT_EQ(window->options, controller->cgGetOptions());
  EXPECT_EQ(window->allowed, 1) << "the stand-in offers no-query restores";
  EXPECT_TRUE(window->shown());
  // Inactive versions: the tree is read again, the window refilled only.
  window->calls.clear();
  EXPECT_EQ(controller->cgListenToInforms(INF_ACTIVE_INACTIVE, window), 0);
  EXPECT_EQ(controller->cgGetShowInactive(), 1);
  EXPECT_EQ(window->calls, (std::vector<std::string>{"clear", "clear", "rebuild"}));
  EXPECT_NE(window->tree, nullptr);
  EXPECT_EQ(versions(root, "old.txt").size(), 2u);
  EXPECT_EQ(versions(root, "gone.txt").size(), 1u);
  controller->cgListenToInforms(INF_ACTIVE_INACTIVE, window);
  EXPECT_EQ(versions(root, "old.txt").size(), 1u);
  EXPECT_TRUE(versions(root, "gone.txt").empty());
  // The status bar's text reaches the window.
  char text[] = "reading";
  controller->cgListenToInforms(INF_STATUS_TEXT, text);
  EXPECT_EQ(window->status, "reading");
}

TEST_F(RestoreController, ADirectoryToAnotherPlaceAndToItsOwn) {
  makeTree();
  open();
  // Two nodes marked: the ordered road, with partial paths.
  mark(node(root / "a"));
  mark(versions(root, "old.txt").at(0));
  fs::path other = base / "elsewhere";
  elsewhere(other);
  size_t before = srv->log().size();
  std::string box = restore();
  EXPECT_NE(box.find("complete"), std::string::npos) << box;
  EXPECT_EQ(countIn("NoQueryRestore", before), 0u);
  EXPECT_FALSE(window->shown()) << "hidden while the progress window stays";
  auto got = listing(other);
  for (const char* name : {"a", "a/one.txt", "a/b", "a/b/two.txt"})
    EXPECT_EQ(got[name], secondListing[name]) << name;
  EXPECT_EQ(got["old.txt"], secondListing["old.txt"]);
  const DcgRestoreStatus& s = controller->cgGetStatistics()->cgGetStatus();
  EXPECT_EQ(s.failed, 0u);
  EXPECT_GE(s.restored, 3u);
  // No progress window tells when it closes: the run's end stands for it,
  // once the run's call has returned.
  zqgui::pumpFor(50);
  EXPECT_TRUE(window->shown()) << "GUITREEVIEWAFTERBACKUP brings it back";
  EXPECT_EQ(controller->cgGetStatistics(), nullptr);
  EXPECT_EQ(controller->cgGetActivity(), nullptr);
  progressClosed();
  EXPECT_TRUE(parent.codes.empty()) << "a second close of the progress changes nothing";

  // Lost at home, brought back in place: the whole tree as it was.
  fs::remove_all(root / "a");
  fs::remove(root / "old.txt");
  controller->cgListenToInforms(INF_ACTIVE_INACTIVE, window);
  controller->cgListenToInforms(INF_ACTIVE_INACTIVE, window);
  mark(node(root));
  toPlace();
  box = restore();
  EXPECT_NE(box.find("complete"), std::string::npos) << box;
  EXPECT_EQ(listing(root), secondListing);
}

TEST_F(RestoreController, OneDirectoryTakesTheNoQueryRoadAndNoBase) {
  makeTree();
  open();
  mark(node(root / "a"));
  fs::path other = base / "nobase";
  elsewhere(other, 3);
  size_t before = srv->log().size();
  restore();
  EXPECT_EQ(countIn("NoQueryRestore", before), 1u);
  // No base: what was inside "a" lies directly in the destination.
  auto got = listing(other);
  EXPECT_EQ(got["one.txt"], secondListing["a/one.txt"]);
  EXPECT_EQ(got["b/two.txt"], secondListing["a/b/two.txt"]);
  EXPECT_EQ(got.count("a"), 0u);
  progressClosed();

  // Two marked nodes: no base falls back to partial paths, and the
  // ordered road is taken.
  controller->cgListenToInforms(INF_POINT_IN_TIME, nullptr);
  mark(node(root / "a"));
  mark(versions(root, "old.txt").at(0));
  fs::path two = base / "two";
  elsewhere(two, 3);
  before = srv->log().size();
  restore();
  EXPECT_EQ(countIn("NoQueryRestore", before), 0u);
  EXPECT_EQ(listing(two)["a/one.txt"], secondListing["a/one.txt"]);
  EXPECT_EQ(listing(two)["old.txt"], secondListing["old.txt"]);
  progressClosed();
  // A whole file space is no single directory either.
  EXPECT_EQ(controller->cgCanUseNoBase(controller->cgGetTree(), session), bFalse);
  void* machine = controller->cgGetTree()->cgGetRoot();
  mark(controller->cgGetTree()->cgGetChild(machine));
  EXPECT_EQ(controller->cgCanUseNoBase(controller->cgGetTree(), session), bFalse);
  EXPECT_EQ(controller->cgCanUseNoQuery(controller->cgGetTree(), session, bFalse), bTrue);
  EXPECT_EQ(controller->cgCanUseNoQuery(controller->cgGetTree(), session, bTrue), bFalse);
}

TEST_F(RestoreController, InactiveVersionAndPointInTime) {
  makeTree();
  open();
  // The older version of old.txt, marked with inactive versions shown.
  controller->cgListenToInforms(INF_ACTIVE_INACTIVE, window);
  std::vector<void*> both = versions(root, "old.txt");
  ASSERT_EQ(both.size(), 2u);
  DcgServerFileSystemTree* t = controller->cgGetTree();
  auto when = [&](void* n) { return t->cgGetDataItem(n)->attrib->dep.mtime; };
  void* older = when(both[0]) < when(both[1]) ? both[0] : both[1];
  mark(older);
  fs::path out1 = base / "inactive";
  elsewhere(out1, 0);
  restore();
  EXPECT_EQ(read(out1 / "old.txt"), "first version");
  progressClosed();
  controller->cgListenToInforms(INF_ACTIVE_INACTIVE, window);

  // A point in time between the two backups, chosen in the dialog (its
  // values through the window's pointers): the tree shows the first
  // backup, and its restore gives it back.
  ASSERT_NE(window->pit, nullptr);
  window->date->cgSetDateTime(betweenBackups);
  *window->pit = 1;
  controller->cgListenToInforms(INF_POINT_IN_TIME, nullptr);
  EXPECT_EQ(versions(root, "old.txt").size(), 1u);
  EXPECT_EQ(versions(root, "gone.txt").size(), 1u) << "deleted since, there then";
  mark(node(root));
  fs::path out2 = base / "pit";
  elsewhere(out2, 0);
  size_t before = srv->log().size();
  restore();
  EXPECT_EQ(countIn("NoQueryRestore", before), 1u);
  EXPECT_EQ(read(out2 / "old.txt"), "first version");
  EXPECT_EQ(read(out2 / "gone.txt"), "soon deleted");
  progressClosed();
  // And by the ordered road, a file alone.
  controller->cgListenToInforms(INF_POINT_IN_TIME, nullptr);
  mark(versions(root, "old.txt").at(0));
  fs::path out3 = base / "pitfile";
  elsewhere(out3, 0);
  restore();
  EXPECT_EQ(read(out3 / "old.txt"), "first version");
}

TEST_F(RestoreController, EachReplaceOption) {
  makeTree();
  open();
  // A read-only file that Yes may not replace is asked about with the
  // prompt's other wording; All replaces it unasked.
  struct Case {
    const char* name;
    zqBool_t replace, prompt, replaceAll;
    int promptReply;
    bool readOnly;
    std::string want;
    bool asked;
  } cases[] = {
      {"prompt, replace", 1, 1, 0, RC_REPLACE, false, "second version", true},
      {"prompt, leave", 1, 1, 0, RC_SKIP, false, "changed here", true},
      {"yes", 1, 0, 0, 0, false, "second version", false},
      {"no", 0, 0, 0, 0, false, "changed here", false},
      {"yes, read-only file, left", 1, 0, 0, RC_SKIP, true, "changed here", true},
      {"yes, read-only file, overwritten", 1, 0, 0, RC_REPLACE, true, "second version", true},
      {"all, read-only file", 1, 0, 1, 0, true, "second version", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path target = root / "old.txt";
    chmod(target.c_str(), 0640);
    std::ofstream(target) << "changed here";
    if (c.readOnly) chmod(target.c_str(), 0440);
    DcgRestOptions* r = window->options;
    r->replace = c.replace, r->prompt = c.prompt, r->replaceAll = c.replaceAll;
    answers.fileExistsReply = c.promptReply;
    answers.fileExistsCalls = 0;
    controller->cgListenToInforms(INF_POINT_IN_TIME, nullptr);
    mark(versions(root, "old.txt").at(0));
    toPlace();
    restore();
    EXPECT_EQ(read(target), c.want);
    EXPECT_EQ(answers.fileExistsCalls > 0, c.asked);
    progressClosed();
  }
  chmod((root / "old.txt").c_str(), 0640);
}

TEST_F(RestoreController, CancelledDestinationAndADestinationThatIsALink) {
  makeTree();
  open();
  mark(node(root / "a"));
  answers.cancelDestination = true;
  controller->cgListenToInforms(INF_PERFORM, window);
  EXPECT_EQ(answers.destinationCalls, 1);
  EXPECT_TRUE(window->shown()) << "left as it was";
  EXPECT_EQ(controller->cgGetStatistics(), nullptr);
  EXPECT_EQ(controller->cgGetTree()->cgGetSelectionState(node(root / "a")), zqSelSelected);

  // FOLLOWSYMBOLIC No: a destination that is a link is refused with 126.
  answers.cancelDestination = false;
  fs::create_directories(base / "real");
  fs::create_symlink(base / "real", base / "link");
  elsewhere(base / "link");
  ASSERT_EQ(o->followsym, 2);
  std::string box = restore();
  EXPECT_NE(box.find("QRV" + std::to_string(DpsRCMap::ciMap(126))), std::string::npos) << box;
  EXPECT_TRUE(window->shown());
  EXPECT_TRUE(fs::is_empty(base / "real"));
  // With FOLLOWSYMBOLIC Yes it goes through the link.
  o->followsym = 1;
  restore();
  EXPECT_EQ(read(base / "real" / "a" / "one.txt"), "one");
}

TEST_F(RestoreController, CloseWaitsForTheCallerAndTellsTheParent) {
  makeTree();
  open();
  controller->cgListenToInforms(INF_CLOSE, window);
  EXPECT_NE(StandInWindow::alive, nullptr) << "not deleted inside the window's own call";
  EXPECT_FALSE(window->shown());
  EXPECT_TRUE(parent.codes.empty());
  zqgui::pumpFor(50);
  EXPECT_EQ(StandInWindow::alive, nullptr);
  EXPECT_EQ(controller->cgGetTree(), nullptr);
  EXPECT_EQ(parent.codes, std::vector<unsigned short>{INF_RESTORE_CLOSED});
}

TEST_F(RestoreController, InterruptedRestoreOfferedForRestartAndCompleted) {
  for (int i = 0; i < 6; ++i) file("r/f" + std::to_string(i), std::string(150000 + i, static_cast<char>('a' + i)));
  file("r/sub/g.txt", "below");
  backup();
  const auto before = listing(root / "r");
  // zqvc's no-query restore is cut off by the server dropping the
  // connection; the server keeps it as restartable.
  ASSERT_TRUE(srv->restart({"--port", std::to_string(port), "--node", "ALPHA=PW", "--policy", policy->path(),
                            "--max-objects", "2", "--conn", "1", "--drop-on", "EndTxnResp:2", "--close-form", "rst"},
                           true))
      << srv->error();
  fs::path out = base / "back";
  zqtest::spit(zqvc->file("zqv.sys"), zqtest::slurp(zqvc->file("zqv.sys")) + "  COMMRESTARTDURATION 0\n");
  EXPECT_NE(zqvc->run({"restore", (root / "r").string() + "/*", out.string() + "/", "-subdir=yes", "-replace=yes",
                       "-password=PW"}),
            0)
      << zqvc->output();
  ASSERT_FALSE(listing(out / "r") == before) << "the first run was to stop part-way";

  signOn();
  controller = new DcgRestoreController(&parent, &app, &app, session);
  // Cancel: nothing happens, the main window comes back (-1).
  answers.restartableReply = RC_ABORT_BY_USER;
  EXPECT_EQ(controller->cgListenToInforms(INF_RESTARTABLE, nullptr), -1);
  ASSERT_EQ(answers.offered.size(), 1u);
  EXPECT_NE(answers.offered[0].source.find("/r/"), std::string::npos) << answers.offered[0].source;
  EXPECT_EQ(answers.offered[0].replaceMsg, 15031u);
  EXPECT_EQ(answers.offered[0].subdirsMsg, 15037u);
  // Restart: the rest arrives and the tree is whole.
  answers.restartableReply = 0;
  wintest::BoxSeen box;
  wintest::pressNextBox(box);
  EXPECT_EQ(controller->cgListenToInforms(INF_RESTARTABLE, nullptr), 0);
  wintest::stopPressing(box);
  EXPECT_NE(box.text.find("complete"), std::string::npos) << box.text;
  EXPECT_TRUE(listing(out / "r") == before);
  auto log = srv->log();
  std::vector<zqtest::VerbLine> req;
  for (const auto& l : log)
    if (l.is("in", "NoQueryRestore")) req.push_back(l);
  ASSERT_EQ(req.size(), 2u);
  EXPECT_EQ(req[1].get("restart"), "1");
  progressClosed();
  zqgui::pumpFor(50);
  EXPECT_EQ(parent.codes, std::vector<unsigned short>{INF_RESTORE_CLOSED});
  // Nothing left to restart: the message says so, and nothing ran.
  delete controller;
  controller = new DcgRestoreController(&parent, &app, &app, session);
  wintest::BoxSeen none;
  wintest::pressNextBox(none);
  EXPECT_EQ(controller->cgListenToInforms(INF_RESTARTABLE, nullptr), -1);
  wintest::stopPressing(none);
  EXPECT_NE(none.text.find("no interrupted restore"), std::string::npos) << none.text;
}

}  // namespace

namespace {

// The list of interrupted restores cannot be read: the user hears why,
// through the return-code map, and nothing runs.
TEST_F(RestoreController, AFailedReadOfTheRestartListIsShown) {
  ASSERT_TRUE(srv->restart({"--port", std::to_string(port), "--node", "ALPHA=PW", "--policy", policy->path(),
                            "--drop-on", "VB_RestoreQry:1", "--close-form", "rst"},
                           true))
      << srv->error();
  o->commRestartDuration = 0;  // the lost session is not tried again
  signOn();
  controller = new DcgRestoreController(&parent, &app, &app, session);
  wintest::BoxSeen box;
  wintest::pressNextBox(box);
  EXPECT_EQ(controller->cgListenToInforms(INF_RESTARTABLE, nullptr), -1);
  wintest::stopPressing(box);
  ASSERT_TRUE(box.shown);
  EXPECT_EQ(box.text.find("no interrupted restore"), std::string::npos) << box.text;
  EXPECT_NE(box.text.find("QRV"), std::string::npos) << box.text;
  EXPECT_EQ(answers.offered.size(), 0u);
  zqgui::pumpFor(50);
  EXPECT_TRUE(parent.codes.empty()) << "the controller stays until the root closes it";
}

}  // namespace

namespace {

// The session is lost before a restart: the user is told, the main window
// comes back (-1), and the close reaches the parent only after the
// inform's call has returned, with nothing of the controller touched.
TEST_F(RestoreController, ALostSessionClosesAfterTheRestartInformReturned) {
  o->commRestartDuration = 0;
  signOn();
  controller = new DcgRestoreController(&parent, &app, &app, session);
  srv.reset();
  wintest::BoxSeen box;
  wintest::pressNextBox(box);
  EXPECT_EQ(controller->cgListenToInforms(INF_RESTARTABLE, nullptr), -1);
  wintest::stopPressing(box);
  EXPECT_TRUE(box.shown);
  EXPECT_TRUE(parent.codes.empty());
  zqgui::pumpFor(50);
  EXPECT_EQ(parent.codes, std::vector<unsigned short>{INF_RESTORE_CLOSED});
}

}  // namespace
