// The incremental backup driver against the stand-in, on real trees in a
// temporary file space: what a first and a second run send, the decisions
// after a set of changes beside a reference computed from two snapshots,
// frequency and mode, excluded files, failures the caller must learn of.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "driverfixture.h"
#include "optinclexcl.h"

using namespace drivertest;

namespace {

using IncrTest = DriverTest;

TEST_F(IncrTest, AFirstRunStoresEverythingAndASecondSendsNothing) {
  for (uint8_t listMode : {LIST_MODE_ALL, LIST_MODE_PER_DIR}) {
    SCOPED_TRACE(static_cast<int>(listMode));
    fs::remove_all(root);
    fs::create_directories(root);
    tree();
    ASSERT_NE(begin(), nullptr);
    Snapshot now = snapshot();
    ASSERT_EQ(incremental(wholeFs(listMode)), 0);
    EXPECT_EQ(asSet(decisions(0)), expected({}, now));
    // Depth first: a directory's sub-directories go before its files.
    auto d = decisions(0);
    auto pos = [&](const std::string& n) { return std::find(d.begin(), d.end(), Decision{"backup", n}) - d.begin(); };
    EXPECT_LT(pos("/a/b"), pos("/a/one.txt"));
    EXPECT_LT(pos("/a/one.txt"), pos("/a/b/three.txt"));
    EXPECT_EQ(storedData("two.txt"), sent(std::string(5000, 'x')));
    EXPECT_EQ(storedData("four.txt"), sent("four"));
    EXPECT_EQ(rec.count(BACK_CB_FAILED), 0);

    size_t from = mark();
    ASSERT_EQ(incremental(wholeFs(listMode)), 0);
    EXPECT_EQ(changeVerbs(from), std::vector<std::string>{});
    EXPECT_EQ(rec.count(BACK_CB_EXAMINED), static_cast<int>(now.size()));
    baDeleteBackupObj(obj);
    obj = nullptr;
    reset();
  }
}

TEST_F(IncrTest, DecisionsAfterChangesMatchAReferenceFromTwoSnapshots) {
  for (uint8_t listMode : {LIST_MODE_ALL, LIST_MODE_PER_DIR}) {
    SCOPED_TRACE(static_cast<int>(listMode));
    fs::remove_all(root);
    fs::create_directories(root);
    tree();
    write("a/same-size.txt", "aaaa");
    write("a/touched.txt", "t");
    write("a/moved.txt", "m");
    write("a/owned.txt", "o");
    write("a/inode.txt", "i");
    write("a/secret.txt", "s");
    write("a/locked/inside.txt", "inside");
    fs::create_symlink("target-1", at("a/link"));
    timeval earlier[2] = {{1500000000, 0}, {1500000000, 0}};
    lutimes(at("a/link").c_str(), earlier);
    ASSERT_NE(begin(), nullptr);
    ASSERT_EQ(incremental(wholeFs(listMode)), 0);
    Snapshot before = snapshot();
    size_t from = mark();

    // Content of the same size and a later time; a larger size; the time
    // alone; mode and owner alone; a new inode with the old size and time;
    // a rename; a link re-pointed; a file and a directory with its contents deleted; a new
    // subtree; a changed file that cannot be read.
    write("a/same-size.txt", "bbbb");
    timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
    utimes(at("a/same-size.txt").c_str(), later);
    write("a/one.txt", "one and more");
    utimes(at("a/touched.txt").c_str(), later);
    chmod(at("a/two.txt").c_str(), 0600);
    ASSERT_EQ(chown(at("a/owned.txt").c_str(), 4242, 4343), 0);
    chmod(at("d/e").c_str(), 0700);
    fs::copy_file(at("a/inode.txt"), at("a/inode.new"));
    struct stat st {};
    lstat(at("a/inode.txt").c_str(), &st);
    timespec keep[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, at("a/inode.new").c_str(), keep, 0);
    fs::rename(at("a/inode.new"), at("a/inode.txt"));
    fs::rename(at("a/moved.txt"), at("a/renamed.txt"));
    // A link made again to another target of the same length.
    fs::remove(at("a/link"));
    fs::create_symlink("target-2", at("a/link"));
    fs::remove(at("top.txt"));
    fs::remove_all(at("a/b"));
    write("n/o/p.txt", "new");
    write("n/q.txt", "new too");
    write("a/secret.txt", "changed, and not for reading");
    chmod(at("a/secret.txt").c_str(), 0);
    write("a/locked/inside.txt", "changed inside, where no one may look");
    chmod(at("a/locked").c_str(), 0);
    Snapshot after = snapshot();

    int rc;
    {
      NoDacOverride lowered;
      ASSERT_TRUE(lowered.ok());
      rc = incremental(wholeFs(listMode));
    }
    // The unreadable file fails alone, its stored version kept; the
    // caller learns that something failed.
    EXPECT_EQ(rc, RC_SOME_FAILED);
    EXPECT_EQ(rec.failed().count("secret.txt"), 1u);
    // The directory that may not be read is passed over, its contents
    // kept as stored, and is a failure of its own.
    EXPECT_NE(errorLog().find("/a/locked"), std::string::npos);
    EXPECT_EQ(rec.failed().count("locked"), 1u);
    auto want = expected(before, after, {"/a/secret.txt", "/a/locked/inside.txt"});
    auto got = decisions(from);
    std::set<Decision> gotSet;
    for (auto& d : got)
      if (d != Decision{"backup", "/a/secret.txt"}) gotSet.insert(d);
    EXPECT_EQ(gotSet, want);
    EXPECT_EQ(store("SELECT count(*) FROM objects WHERE CAST(ll AS TEXT) = 'secret.txt' AND state = 1")[0][0], "1");
    // A deleted directory: everything below it first, then itself.
    auto pos = [&](const Decision& d) { return std::find(got.begin(), got.end(), d) - got.begin(); };
    EXPECT_LT(pos({"expire", "/a/b/c/four.txt"}), pos({"expire", "/a/b/c"}));
    EXPECT_LT(pos({"expire", "/a/b/c"}), pos({"expire", "/a/b"}));
    EXPECT_LT(pos({"expire", "/a/b/three.txt"}), pos({"expire", "/a/b"}));
    EXPECT_EQ(storedData("one.txt"), sent("one and more"));
    chmod(at("a/secret.txt").c_str(), 0600);
    chmod(at("a/locked").c_str(), 0700);
    baDeleteBackupObj(obj);
    obj = nullptr;
    reset();
  }
}

// A policy set whose default class has the given frequency and mode.
std::string policyWith(int frequency, const char* mode) {
  return std::string(
             "set node=NODE1 default=STANDARD\n  class name=STANDARD number=1\n    backup number=11 frequency=") +
         std::to_string(frequency) + " mode=" + mode + "\n  class name=OTHER number=2\n    backup number=21\n";
}

TEST_F(IncrTest, FrequencyAndModeDecideWhatIsSentAgain) {
  struct Case {
    const char* name;
    int frequency;
    const char* mode;
    const char* change;  // "size", "owner" or "none"
    const char* stored;  // when the version was stored; the server's clock is 2024-03-14T09:00:00
    std::vector<Decision> want;
  };
  const Decision backup{"backup", "/f.txt"}, update{"update", "/f.txt"};
  const std::vector<Case> cases = {
      {"size, frequency 0", 0, "modified", "size", "2024-03-14T08:00:00", {backup}},
      {"size, too soon", 3, "modified", "size", "2024-03-12T09:00:00", {}},
      {"size, due", 3, "modified", "size", "2024-03-11T09:00:00", {backup}},
      {"owner, too soon", 3, "modified", "owner", "2024-03-12T09:00:00", {}},
      {"owner, due", 3, "modified", "owner", "2024-03-11T09:00:00", {update}},
      {"owner, frequency 0", 0, "modified", "owner", "2024-03-14T08:00:00", {update}},
      {"unchanged, modified", 0, "modified", "none", "2024-03-01T09:00:00", {}},
      {"unchanged, absolute", 0, "absolute", "none", "2024-03-14T08:00:00", {backup}},
      {"unchanged, absolute, too soon", 3, "absolute", "none", "2024-03-12T09:00:00", {}},
      {"owner, absolute, due", 3, "absolute", "owner", "2024-03-09T09:00:00", {backup}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    fs::create_directories(root);
    write("f.txt", "first");
    std::string text = policyWith(c.frequency, c.mode);
    ASSERT_NE(begin({"--clock", "2024-03-14T09:00:00", "--server-date", "2024-03-14T09:00:00"}, text.c_str()), nullptr);
    ASSERT_EQ(incremental(wholeFs(LIST_MODE_ALL)), 0);
    zqtest::execute(srv->storeDir(), ("UPDATE objects SET inserted = '" + std::string(c.stored) + "'").c_str());
    if (std::string(c.change) == "size") write("f.txt", "second time");
    if (std::string(c.change) == "owner") {
      ASSERT_EQ(chown(at("f.txt").c_str(), 4242, 4242), 0);
    }
    size_t from = mark();
    ASSERT_EQ(incremental(wholeFs(LIST_MODE_ALL)), 0);
    std::vector<Decision> got;
    for (const Decision& d : decisions(from))
      if (d.second == "/f.txt") got.push_back(d);
    EXPECT_EQ(got, c.want);
    baDeleteBackupObj(obj);
    obj = nullptr;
    reset();
  }
}

TEST_F(IncrTest, ExcludedFilesAreExpiredAndAChangedClassIsRebound) {
  tree();
  write("x/keep.txt", "keep");
  write("x/scratch.tmp", "scratch");
  write("x/changed.txt", "old");
  auto policy2 = std::make_unique<zqtest::TempFile>(
      "set node=NODE1 default=OTHER\n  class name=STANDARD number=1\n    backup number=11\n"
      "  class name=OTHER number=2\n    backup number=21\n");
  ASSERT_NE(begin(), nullptr);
  ASSERT_EQ(incremental(wholeFs(LIST_MODE_PER_DIR)), 0);

  // Excluded since the last backup: expired, and nothing else changes.
  ASSERT_EQ(optAddIncludeExcludeEntry(optionObjectP, 1, (root + "/x/*.tmp").c_str(), OPT_IE_EXCLUDE, OPT_IE_ALL), 0);
  size_t from = mark();
  ASSERT_EQ(incremental(wholeFs(LIST_MODE_PER_DIR)), 0);
  EXPECT_EQ(decisions(from), (std::vector<Decision>{{"expire", "/x/scratch.tmp"}}));
  from = mark();
  ASSERT_EQ(incremental(wholeFs(LIST_MODE_PER_DIR)), 0);
  EXPECT_EQ(decisions(from), std::vector<Decision>{});

  // Another default class: the unchanged are rebound, the changed backed
  // up anew without a rebind of their own.
  ASSERT_TRUE(srv->restart({"--node", "NODE1=SECRET99", "--policy", policy2->path()}));
  ASSERT_NE(signOnAgain(), nullptr);
  write("x/changed.txt", "new and longer");
  from = mark();
  ASSERT_EQ(incremental(wholeFs(LIST_MODE_PER_DIR)), 0);
  auto got = asSet(decisions(from));
  EXPECT_EQ(got.count({"backup", "/x/changed.txt"}), 1u);
  EXPECT_EQ(got.count({"rebind", "/x/changed.txt"}), 0u);
  EXPECT_EQ(got.count({"rebind", "/x/keep.txt"}), 1u);
  EXPECT_EQ(got.count({"rebind", "/a/b/three.txt"}), 1u);
  auto classes = store("SELECT DISTINCT class FROM objects WHERE state = 1 AND type = 1");
  EXPECT_EQ(classes, (zqtest::Rows{{"2"}}));
}

TEST_F(IncrTest, WithAnOwnerTheVersionsAreAskedForByDirectoryAndOthersFilesLeftOut) {
  tree();
  write("a/theirs.txt", "theirs");
  ASSERT_EQ(chown(at("a/theirs.txt").c_str(), 4242, 4242), 0);
  ASSERT_NE(begin({}, kPolicy, nullptr), nullptr);  // signed on as the user root, not as the node
  ASSERT_STREQ(s->sessGetString(s, sfOwner), "root");
  BackupSpec b = wholeFs(LIST_MODE_ALL);
  ASSERT_EQ(baIncremental(obj, &b), 0);
  EXPECT_EQ(b.listMode, LIST_MODE_PER_DIR);
  auto got = asSet(decisions(0));
  EXPECT_EQ(got.count({"backup", "/a/one.txt"}), 1u);
  EXPECT_EQ(got.count({"backup", "/a/theirs.txt"}), 0u);
  // One query for the files of each directory, none for the whole file space.
  size_t wholeFsFiles = 0, fileQueries = 0;
  for (const auto& l : srv->log()) {
    if (l.is("in", "BackActiveQry") && l.get("type") == "1") wholeFsFiles++;
    if (l.is("in", "BackQry") && l.get("type") == "1") fileQueries++;
  }
  EXPECT_EQ(wholeFsFiles, 0u);
  EXPECT_EQ(fileQueries, 7u);  // the root, a, a/b, a/b/c, d, d/e and hollow
}

TEST_F(IncrTest, AnOperandWithAPatternTouchesOnlyWhatItNames) {
  tree();
  write("a/notes.md", "notes");
  ASSERT_NE(begin(), nullptr);
  ASSERT_EQ(incremental(wholeFs(LIST_MODE_ALL)), 0);
  write("a/one.txt", "changed");
  write("a/notes.md", "changed too");
  fs::remove(at("a/two.txt"));
  fs::remove(at("a/b/three.txt"));

  // "/a/*.txt" without sub-directories: the changed and the gone that
  // match, in /a alone.
  fileSpec_t* f = fmNewFileSpec(root.c_str(), "/a", "/*.txt");
  fmSetfsID(f, 1);
  specs.push_back(f);
  BackupSpec b = baInitDefaultSpec(f, BACK_TYPE_INCREMENTAL);
  b.wildcards = 1;
  b.filesOnly = 1;
  b.sparseTree = 1;
  size_t from = mark();
  ASSERT_EQ(incremental(b), 0);
  EXPECT_EQ(asSet(decisions(from)), (std::set<Decision>{{"backup", "/a/one.txt"}, {"expire", "/a/two.txt"}}));

  // "/a/*": the directory itself first; here with everything below.
  fileSpec_t* all = fmNewFileSpec(root.c_str(), "/a", "/*");
  fmSetfsID(all, 1);
  specs.push_back(all);
  BackupSpec c = baInitDefaultSpec(all, BACK_TYPE_INCREMENTAL);
  c.wildcards = c.baseDir = c.subdirs = 1;
  chmod(at("a").c_str(), 0700);
  from = mark();
  ASSERT_EQ(incremental(c), 0);
  auto got = decisions(from);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), (Decision{"backup", "/a"}));
  EXPECT_EQ(asSet(got),
            (std::set<Decision>{{"backup", "/a"}, {"backup", "/a/notes.md"}, {"expire", "/a/b/three.txt"}}));

  // One file by its name: changed, then gone.
  BackupSpec one = baInitDefaultSpec(operand("/a", "/one.txt"), BACK_TYPE_INCREMENTAL);
  write("a/one.txt", "changed once more");
  from = mark();
  ASSERT_EQ(incremental(one), 0);
  EXPECT_EQ(decisions(from), (std::vector<Decision>{{"backup", "/a/one.txt"}}));
  fs::remove(at("a/one.txt"));
  from = mark();
  ASSERT_EQ(incremental(one), 0);
  EXPECT_EQ(decisions(from), (std::vector<Decision>{{"expire", "/a/one.txt"}}));

  // An operand whose directory is a file ends with 105.
  fileSpec_t* notDir = fmNewFileSpec(root.c_str(), "/top.txt", "/*");
  fmSetfsID(notDir, 1);
  specs.push_back(notDir);
  BackupSpec d = baInitDefaultSpec(notDir, BACK_TYPE_INCREMENTAL);
  d.wildcards = d.baseDir = 1;
  EXPECT_EQ(incremental(d), RC_FIO_NO_DIR);
}

TEST_F(IncrTest, ByDateSendsWhatIsNewerAndNeverExpiresOrUpdates) {
  tree();
  ASSERT_NE(begin(), nullptr);
  ASSERT_EQ(incremental(wholeFs(LIST_MODE_ALL)), 0);
  timeval old[2] = {{1500000000, 0}, {1500000000, 0}};
  for (const char* n : {"a/one.txt", "a/two.txt", "d/five.txt"}) utimes(at(n).c_str(), old);
  timeval later[2] = {{1800000000, 0}, {1800000000, 0}};
  utimes(at("a/b/three.txt").c_str(), later);
  fs::remove(at("top.txt"));
  ASSERT_EQ(chown(at("d/five.txt").c_str(), 4242, 4242), 0);
  nfDate since{};
  {
    time_t t = 1700000000;
    struct tm tm {};
    localtime_r(&t, &tm);
    dateConvert(&tm, &since);
  }
  size_t from = mark();
  BackupSpec b = wholeFs(LIST_MODE_ALL);
  rec = Recorder{};
  ASSERT_EQ(baPartIncremental(obj, &b, &since), 0);
  auto got = asSet(decisions(from));
  EXPECT_EQ(got.count({"backup", "/a/b/three.txt"}), 1u);
  EXPECT_EQ(got.count({"backup", "/a/one.txt"}), 0u);
  for (const Decision& d : got) EXPECT_EQ(d.first, "backup") << d.second;
}

TEST_F(IncrTest, TheCallbackStopsTheWalkAndALongPathEndsIt) {
  tree();
  ASSERT_NE(begin(), nullptr);
  int examined = 0;
  rec.answer = [&](int code, TxnBlock*) {
    return code == BACK_CB_EXAMINED && ++examined == 5 ? RC_ABORT_BY_USER : RC_CONTINUE;
  };
  BackupSpec b = wholeFs(LIST_MODE_ALL);
  ASSERT_EQ(baIncremental(obj, &b), RC_ABORT_BY_USER);
  EXPECT_EQ(examined, 5);
  EXPECT_EQ(lines("in", "BackIns").size(), 0u);

  // A directory whose path reaches 1024 bytes.
  std::string deep;
  while (deep.size() < 1100) deep += "/" + std::string(200, 'd');
  fs::create_directories(root + deep);
  EXPECT_EQ(incremental(wholeFs(LIST_MODE_ALL)), RC_PATH_TOO_LONG);
}

TEST_F(IncrTest, ALongWalkThatSendsNothingPingsTheServer) {
  for (int i = 0; i < 1100; i++) write("many/f" + std::to_string(i), "");
  ASSERT_NE(begin(), nullptr);
  ASSERT_EQ(incremental(wholeFs(LIST_MODE_ALL)), 0);
  size_t from = mark();
  ASSERT_EQ(incremental(wholeFs(LIST_MODE_ALL)), 0);
  EXPECT_EQ(changeVerbs(from), std::vector<std::string>{});
  // 1,102 objects examined (the files, their directory, the root): the
  // 501st and the 1,002nd ping.
  auto log = srv->log();
  size_t pings = 0;
  for (size_t i = from; i < log.size(); i++)
    if (log[i].is("in", "Ping")) pings++;
  EXPECT_EQ(rec.count(BACK_CB_EXAMINED), 1102);
  EXPECT_EQ(pings, 2u);
}

TEST_F(IncrTest, ALoadOfTheServersVersionsSurvivesALostConnection) {
  struct Case {
    const char* name;
    uint8_t listMode;
    const char* later;  // the drop in a second run, counted on the connection
    const char* first;  // the same drop in a first run
  };
  const std::vector<Case> cases = {
      {"the directories", LIST_MODE_ALL, "BackActiveQry:3", "BackActiveQry:1"},
      {"the files at once", LIST_MODE_ALL, "BackActiveQry:4", "BackActiveQry:2"},
      {"one directory's files", LIST_MODE_PER_DIR, "BackQry:10", "BackQry:3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    fs::create_directories(root);
    tree();
    // Stored by a first run; the second loses its connection while it
    // reads what the server holds, reconnects, and finds nothing to send.
    ASSERT_NE(begin({"--close-form", "rst", "--conn", "1", "--drop-on", c.later}), nullptr);
    options()->commRestartDuration = 1;
    options()->commRestartInterval = 0;
    ASSERT_EQ(incremental(wholeFs(c.listMode)), 0);
    size_t from = mark();
    ASSERT_EQ(incremental(wholeFs(c.listMode)), 0);
    EXPECT_EQ(zqtest::count(srv->log(), "ev", "drop"), 1u);
    EXPECT_EQ(rec.count(BACK_CB_REOPENED), 1);
    EXPECT_EQ(decisions(from), std::vector<Decision>{});
    EXPECT_EQ(lines("in", "BackIns").size(), 16u);  // each object once, by the first run

    // Without reconnection the run ends with the session's code.
    options()->commRestartDuration = 0;
    ASSERT_TRUE(srv->restart({"--node", "NODE1=SECRET99", "--policy", policy->path(), "--close-form", "rst", "--conn",
                              "1", "--drop-on", c.first}));
    ASSERT_NE(signOnAgain(), nullptr);
    EXPECT_LT(incremental(wholeFs(c.listMode)), 0);
    baDeleteBackupObj(obj);
    obj = nullptr;
    reset();
  }
}

}  // namespace
