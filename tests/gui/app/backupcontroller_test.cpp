// The backup controller against the stand-in: what the type of a backup
// records, the progress window's close, a file the run cannot read counted
// as failed, the domain's incremental with entries skipped, a file space
// the server does not register, forced options locked, and a close that
// waits for its callback.
#include "backupfixture.h"

#include <sys/stat.h>

#include "applicationcontroller.h"
#include "archivecontroller.h"
#include "rcmap.h"

namespace {

using namespace backuptest;

class BackupRun : public BackupFixture {};

// The root makes the backup controller for the backup window and deletes it
// once its window was closed, after the close's own call returned.
TEST_F(BackupRun, TheRootOpensAndClosesTheBackupAndArchiveWindows) {
  start();
  DcgRootSeams seams{};
  seams.checkSession = [](Sess_o*, int) { return 0; };
  dcgInstallRootSeams(&seams);
  // Acting for the own node: the root asks nothing.
  state.cgSetFromNodeOwner(session->sessGetString(session, sfNodeName), session->sessGetString(session, sfOwner));
  struct Case {
    unsigned short open;
    DcgChildKind kind;
  } cases[] = {{INF_OPEN_BACKUP, CHILD_BACKUP}, {INF_OPEN_ARCHIVE, CHILD_ARCHIVE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    DcgApplicationController rootController(nullptr);
    rootController.cgSetAppContext(app.appContext);
    EXPECT_EQ(rootController.cgListenToInforms(c.open, nullptr), 0);
    auto* child = dynamic_cast<DcgBackupController*>(rootController.cgGetChild(c.kind));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(c.kind == CHILD_ARCHIVE, dynamic_cast<DcgArchiveController*>(child) != nullptr);
    auto* w = dynamic_cast<DBackupByTree*>(child->cgGetWindow());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(zqgui::pumpUntil([&] { return shown(w); }));
    w->HandleCancelButton();
    EXPECT_EQ(rootController.cgGetChild(c.kind), child);
    EXPECT_TRUE(zqgui::pumpUntil([&] { return rootController.cgGetChild(c.kind) == nullptr; }, 2000));
    zqgui::pumpFor(50);
  }
  dcgInstallRootSeams(nullptr);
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
  // Nothing was hidden, nothing gone yet.
  ASSERT_NE(window(), nullptr);
  EXPECT_TRUE(shown(window()));
  EXPECT_NE(controller->cgGetTree(), nullptr);
  EXPECT_TRUE(parent.codes.empty());
  EXPECT_TRUE(zqgui::pumpUntil([&] { return !parent.codes.empty(); }, 2000));
  EXPECT_EQ(window(), nullptr);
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
    window()->options.backupTypeIndex = c.typeIndex;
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
    bool shownDuringRun = true;
    Boxes boxes;
    boxes.onBox = [&] { shownDuringRun = shown(window()); };
    controller->cgListenToInforms(INF_BACKUP_RUN, window());
    EXPECT_FALSE(shownDuringRun);
    EXPECT_TRUE(Progress::completed);
    if (!duringRun) {
      EXPECT_TRUE(zqgui::pumpUntil([&] { return !shown(window()); }, 1000));
      EXPECT_NE(controller->cgGetStats(), nullptr);
      ASSERT_NE(controller->cgGetActivity(), nullptr);
      controller->cgGetActivity()->cgListenToInforms(INF_STOPPED, nullptr);
      EXPECT_TRUE(Progress::alive);
    }
    EXPECT_TRUE(zqgui::pumpUntil([] { return !Progress::alive; }, 2000));
    EXPECT_EQ(controller->cgGetStats(), nullptr);
    EXPECT_TRUE(zqgui::pumpUntil([&] { return shown(window()); }, 2000));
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
  // No window to go back to: the controller closes with its progress.
  closeProgress();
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
  closeProgress();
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
