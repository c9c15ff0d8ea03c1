// An incremental backup and a no-query restore interrupted at twenty
// points each: the client killed (SIGKILL to a process of its own, sent by
// the stand-in at the point), or its connection dropped with no
// reconnection. A new run then finishes the job: the store holds every
// object once, with what was committed before kept as it was; no file is
// left half-written, none reported restored that is not whole; a restore
// goes on from where the server had it and not from the start; and the
// private files a killed restore left are gone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "driverfixture.h"
#include "nqrestore.h"
#include "restfixture.h"

using namespace drivertest;

namespace {

enum class Job { Backup, Restore };
enum class How { Drop, Kill };

struct Point {
  const char* name;
  Job job;
  How how;
  bool sent;        // at a verb the stand-in sent, else one it received
  const char* verb;
  bool leftover = false;  // a file is half-written there: its private file stays
};

void PrintTo(const Point& p, std::ostream* os) { *os << p.name; }

constexpr int kGroup = 3;  // objects per server transaction

// The interrupted run's connection is the second: the first set things up.
const Point kPoints[] = {
    {"BackupDropAtTheFirstQuery", Job::Backup, How::Drop, false, "BackActiveQry:1"},
    {"BackupDropAtTheFirstGroup", Job::Backup, How::Drop, false, "BeginTxnEnhanced:1"},
    {"BackupDropAtTheFirstInsert", Job::Backup, How::Drop, false, "BackIns:1"},
    {"BackupDropAtAnInsertMidway", Job::Backup, How::Drop, false, "BackIns:8"},
    {"BackupDropAtTheLastInsert", Job::Backup, How::Drop, false, "BackIns:15"},
    {"BackupDropAtTheFirstData", Job::Backup, How::Drop, false, "Data:1"},
    {"BackupDropInALargeFilesData", Job::Backup, How::Drop, false, "Data:9"},
    {"BackupDropAtTheFirstEndTxn", Job::Backup, How::Drop, false, "EndTxn:1"},
    {"BackupDropAtALaterEndTxn", Job::Backup, How::Drop, false, "EndTxn:3"},
    {"BackupDropAfterACommitWentOut", Job::Backup, How::Drop, true, "EndTxn:4"},
    {"BackupKillAtTheFirstQuery", Job::Backup, How::Kill, false, "BackActiveQry:1"},
    {"BackupKillAtTheSecondGroup", Job::Backup, How::Kill, false, "BeginTxnEnhanced:2"},
    {"BackupKillAtTheSecondInsert", Job::Backup, How::Kill, false, "BackIns:2"},
    {"BackupKillAtAnInsertMidway", Job::Backup, How::Kill, false, "BackIns:7"},
    {"BackupKillAtTheLastInsert", Job::Backup, How::Kill, false, "BackIns:15"},
    {"BackupKillAtTheThirdData", Job::Backup, How::Kill, false, "Data:3"},
    {"BackupKillAtTheFirstEndTxn", Job::Backup, How::Kill, false, "EndTxn:1"},
    {"BackupKillAtALaterEndTxn", Job::Backup, How::Kill, false, "EndTxn:4"},
    {"BackupKillAfterACommitWentOut", Job::Backup, How::Kill, true, "EndTxn:5"},
    {"BackupKillAfterALaterCommitWentOut", Job::Backup, How::Kill, true, "EndTxn:7"},
    // The restore's drops with reconnection are the no-query restore's own
    // tests; here the run ends and a new one continues it.
    {"RestoreDropAtTheFirstGroupsAnswer", Job::Restore, How::Drop, false, "EndTxnResp:1"},
    {"RestoreDropAtAnObjectMidway", Job::Restore, How::Drop, true, "BackInsNorm:5"},
    {"RestoreKillAtTheFirstObject", Job::Restore, How::Kill, true, "BackInsNorm:1"},
    {"RestoreKillAtTheFirstData", Job::Restore, How::Kill, true, "Data:1"},
    {"RestoreKillInALargeFilesData", Job::Restore, How::Kill, true, "Data:6", true},
    {"RestoreKillAtAnObjectsEnd", Job::Restore, How::Kill, true, "EndObjData:2"},
    // The server's first EndTxn ends the policy query.
    {"RestoreKillAtTheFirstGroupsEnd", Job::Restore, How::Kill, true, "EndTxn:2"},
    {"RestoreKillAtTheSecondGroupsAnswer", Job::Restore, How::Kill, false, "EndTxnResp:2"},
    {"RestoreKillAtTheThirdGroup", Job::Restore, How::Kill, true, "BeginTxn:3"},
    {"RestoreKillAtAnObjectLater", Job::Restore, How::Kill, true, "BackInsNorm:8"},
    {"RestoreKillAtTheThirdGroupsAnswer", Job::Restore, How::Kill, false, "EndTxnResp:3"},
    {"RestoreKillInTheLastData", Job::Restore, How::Kill, true, "Data:25"},
    // Between the groups that hold the first names of hard-linked files
    // and those that hold their further names.
    {"RestoreDropAtAFurtherName", Job::Restore, How::Drop, true, "BackInsNorm:16"},
    {"RestoreKillAtTheFifthGroupsAnswer", Job::Restore, How::Kill, false, "EndTxnResp:5"},
    {"RestoreKillAtTheLastGroup", Job::Restore, How::Kill, true, "BeginTxn:7"},
};

class InterruptTest : public DriverTest, public ::testing::WithParamInterface<Point> {
 protected:
  void TearDown() override {
    dropRestore();
    DriverTest::TearDown();
  }

  // Files of several sizes in a few directories, one of them large, and a
  // symbolic link.
  void makeTree() {
    write("a/one", "one");
    write("a/two", std::string(5000, 't'));
    file("a/big", randomBytes(600000, 7));
    write("a/b/three", "three");
    write("a/b/four", std::string(40000, 'f'));
    write("a/b/c/five", "five");
    write("d/six", "six");
    file("d/seven", randomBytes(70000, 8));
    write("d/e/eight", "");
    fs::create_symlink("../a/one", at("d/link"));
    // Hard links whose first names fall in the first groups and further
    // names in later ones, so that many points lie between the two.
    ASSERT_EQ(link(at("a/two").c_str(), at("d/e/two-again").c_str()), 0);
    ASSERT_EQ(link(at("a/b/three").c_str(), at("d/three-again").c_str()), 0);
    ASSERT_EQ(link(at("a/b/three").c_str(), at("d/e/three-thrice").c_str()), 0);
    // An access time ahead keeps the backup's reads from changing it, so
    // that every name of a file is stored with the same record.
    timespec ahead[2] = {{time(nullptr) + 86400, 0}, {0, UTIME_OMIT}};
    for (const char* f : {"a/two", "a/b/three"}) ASSERT_EQ(utimensat(AT_FDCWD, at(f).c_str(), ahead, 0), 0);
  }
  // Every path of the tree that the backup stores, as the store names it.
  std::set<std::string> treeNames() const {
    std::set<std::string> out = {"/"};
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
      out.insert(it->path().string().substr(root.size()));
    return out;
  }

  // A new session signed on as the client signs on, its policy set fetched.
  Sess_o* newSession() {
    Sess_o* n = makeInit(srv->port());
    if (!n) return nullptr;
    n->sessSetPassword(n, "secret99");
    if (OpenSess(n) != 0) return nullptr;
    n->sessSetString(n, sfOwner, "");
    PolicyObject* po = n->sessGetPolicy(n);
    if (po->psqSendQuery(po, n, n->sessGetString(n, sfQueryNode)) != 0) return nullptr;
    return n;
  }

  int backup(Sess_o* on) {
    baDeleteBackupObj(obj);
    obj = baNewBackupObj(on, Recorder::callback, &rec, nullptr);
    if (!obj) return -999;
    return incremental(wholeFs(LIST_MODE_ALL));
  }

  void dropRestore() {
    rmDestroyRestSpec(&rs);
    delete_RestoreObj(ro);
    ro = nullptr;
    rrec = resttest::RestRecorder{};
  }
  // The no-query restore of the whole tree into the destination,
  // continuing the server's remembered one when restartable is set.
  int restore(Sess_o* on, bool restartable) {
    dropRestore();
    rrec.answer = answer;
    ro = new_RestoreObj(on, REST_TYPE_BACKUP, resttest::RestRecorder::callback, &rrec);
    if (!ro) return -999;
    fileSpec_t* src = fmNewFileSpec(root.c_str(), "", "/*");
    fmSetfsID(src, 1);
    fileSpec_t* dst = fmNewFileSpec("/", dest.c_str(), "/");
    int rc = rmInitDefaultSpec(ro, &rs, src, dst, REST_FUNC_RESTORE);
    fmDeleteFileSpec(src);
    fmDeleteFileSpec(dst);
    if (rc != 0) return rc;
    rs.wildcards = rs.subdirs = 1;
    rs.preservePath = PRESERVE_SUBTREE;
    rs.replace = REPLACE_YES;
    rs.owner[0] = 0;
    rs.restartable = restartable ? 1 : 0;
    rcSetOverWrite(&rs);
    if ((rc = rmInitFinalSpec(ro, &rs)) != 0) return rc;
    return nqrNoQryRestore(ro, &rs);
  }

  int job(Sess_o* on, bool restartable = false) {
    return GetParam().job == Job::Backup ? backup(on) : restore(on, restartable);
  }

  // Runs the job on a second connection until the stand-in interrupts it:
  // in a child process that it kills, or here with no reconnection.
  void interrupted() {
    const Point& p = GetParam();
    const std::string reportFile = dir + "/restored.txt";
    int out = open(reportFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    // Each report goes straight to the file: a kill loses none.
    answer = [out](int msg, int, rCallBackData* d) {
      if (msg == REST_CB_RESTORED && d && d->destHl && d->destLl) {
        std::string line = std::string(d->destHl) + d->destLl + "\n";
        if (::write(out, line.data(), line.size()) < 0) return int{RC_ABORT_BY_USER};
      }
      return int{RC_CONTINUE};
    };
    if (p.how == How::Drop) {
      options()->commRestartDuration = 0;
      Sess_o* n = newSession();
      ASSERT_NE(n, nullptr);
      EXPECT_NE(job(n), 0);
    } else {
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        FILE* f = std::fopen(pidFile.c_str(), "w");
        if (!f) _exit(2);
        std::fprintf(f, "%ld\n", static_cast<long>(getpid()));
        std::fclose(f);
        Sess_o* n = newSession();
        _exit(n && job(n) == 0 ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the client ended with status " << status;
    }
    close(out);
    answer = nullptr;
    std::ifstream in(reportFile);
    for (std::string line; std::getline(in, line);) reported.insert(line);
  }

  // Every regular file below the destination other than private ones is
  // whole, and so is every one reported restored.
  void nothingHalfWritten() {
    if (!fs::exists(dest)) fs::create_directories(dest);
    for (auto it = fs::recursive_directory_iterator(dest); it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_regular_file() || it->is_symlink()) continue;
      std::string rel = it->path().string().substr(dest.size());
      std::string name = it->path().filename().string();
      if (name.rfind(".zqv", 0) == 0) continue;
      EXPECT_EQ(resttest::readFile(it->path().string()), resttest::readFile(root + rel)) << rel;
    }
    for (const auto& path : reported) {
      ASSERT_EQ(path.rfind(dest, 0), 0u) << path;
      std::string rel = path.substr(dest.size());
      if (!fs::is_regular_file(fs::symlink_status(root + rel))) continue;
      EXPECT_EQ(resttest::readFile(path), resttest::readFile(root + rel)) << rel << " was reported restored";
    }
  }
  // The names of each file with more than one, and its link count, by
  // path below base.
  static std::map<std::set<std::string>, nlink_t> linkGroups(const std::string& base) {
    std::map<std::pair<dev_t, ino_t>, std::pair<std::set<std::string>, nlink_t>> byInode;
    for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
      struct stat st {};
      if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) continue;
      auto& g = byInode[{st.st_dev, st.st_ino}];
      g.first.insert(it->path().string().substr(base.size()));
      g.second = st.st_nlink;
    }
    std::map<std::set<std::string>, nlink_t> out;
    for (auto& [key, g] : byInode) out[g.first] = g.second;
    return out;
  }
  std::string privateFiles() const {
    return zqtest::shellOutput("find '" + dest + "' -name '.zqv*' | sort");
  }

  std::string pidFile;
  std::string dest;
  std::set<std::string> reported;
  std::function<int(int, int, rCallBackData*)> answer;  // the restore's answers
  RestoreObj_t* ro = nullptr;
  RestSpec rs{};
  resttest::RestRecorder rrec;
};

TEST_P(InterruptTest, ANewRunFinishesTheJobWithNothingLostDuplicatedOrHalfWritten) {
  const Point& p = GetParam();
  pidFile = dir + "/client.pid";
  dest = dir + "/dest";
  std::vector<std::string> args = {"--max-objects", std::to_string(kGroup), "--close-form", "rst", "--conn", "2"};
  if (p.how == How::Drop) {
    args.insert(args.end(), {p.sent ? "--drop-on-sent" : "--drop-on", p.verb});
  } else {
    args.insert(args.end(), {p.sent ? "--kill-on-sent" : "--kill-on", p.verb, "--kill-pid-file", pidFile,
                             "--kill-delay-ms", "300"});
  }
  makeTree();
  if (HasFatalFailure()) return;
  ASSERT_NE(begin(args), nullptr);  // the first connection
  if (p.job == Job::Restore) {
    ASSERT_EQ(backup(s), 0);
  }
  const std::string storedBefore = store("SELECT count(*) FROM objects")[0][0];

  interrupted();
  if (HasFatalFailure()) return;
  // The stand-in is done with the connection once it has closed it.
  ASSERT_TRUE(srv->waitFor([](const auto& l) { return zqtest::count(l, "ev", "close", 2) == 1; }, 10000));
  auto log = srv->log();
  ASSERT_EQ(zqtest::count(log, "ev", p.how == How::Kill ? "kill" : "drop", 2), 1u) << "the point never came";
  if (p.how == How::Kill) {
    EXPECT_EQ(zqtest::find(log, "ev", "kill", 2)->get("killed"), "1");
  }

  // What the store held once the client was gone.
  std::map<std::string, std::string> committed;  // id -> name
  for (auto& row : store("SELECT id, CAST(hl AS TEXT) || CAST(ll AS TEXT) FROM objects WHERE state = 1"))
    committed[row[0]] = row[1];
  if (p.job == Job::Restore) {
    nothingHalfWritten();
    if (p.leftover) {
      EXPECT_NE(privateFiles(), "") << "no file was half-written at the kill";
    }
  }

  // The new run, on the third connection.
  options()->commRestartDuration = 0;
  Sess_o* n = newSession();
  ASSERT_NE(n, nullptr);
  bool restart = false;
  if (p.job == Job::Restore) {
    RestartList_t* list = new_RestartList();
    ASSERT_NE(list, nullptr);
    int rc = rmGetRestartList(n, "NODE1", "", list);
    EXPECT_TRUE(rc == 0 || rc == 2) << rc;  // 2: the server remembers none
    restart = rc == 0 && list->GetNumEntries(list) == 1;
    delete_RestartList(list);
  }
  ASSERT_EQ(job(n, restart), 0);

  // Everything committed is there as it was, and every object once.
  std::map<std::string, int> versions;
  for (auto& row : store("SELECT CAST(hl AS TEXT) || CAST(ll AS TEXT), state FROM objects")) {
    std::string name = row[0];
    if (name.size() > 1 && name.back() == '/') name.pop_back();
    versions[name]++;
    EXPECT_EQ(row[1], "1") << name << " has an inactive version";
  }
  for (auto& [id, name] : committed)
    EXPECT_EQ(store("SELECT state FROM objects WHERE id = " + id), (zqtest::Rows{{"1"}})) << name;
  std::set<std::string> names;
  for (auto& [name, count] : versions) {
    names.insert(name);
    EXPECT_EQ(count, 1) << name;
  }
  EXPECT_EQ(names, treeNames());
  for (auto& row : store("SELECT CAST(hl AS TEXT) || CAST(ll AS TEXT), bytes FROM objects WHERE type = 1")) {
    std::string path = root + row[0];
    if (fs::is_symlink(path) || fs::file_size(path) == 0) continue;
    EXPECT_EQ(std::stoul(row[1]), fs::file_size(path) + 11) << row[0];
  }

  if (p.job == Job::Restore) {
    EXPECT_EQ(store("SELECT count(*) FROM objects")[0][0], storedBefore);
    EXPECT_EQ(zqtest::shellOutput("diff -r --no-dereference '" + root + "' '" + dest + "'"), "");
    EXPECT_EQ(linkGroups(dest), linkGroups(root));
    EXPECT_EQ(privateFiles(), "");
    auto req = lines("in", "NoQueryRestore");
    ASSERT_EQ(req.size(), 2u);
    ASSERT_EQ(req[1].conn, 3);
    // Unless it had ended, the server still had the restore to go on with.
    EXPECT_EQ(restart, zqtest::count(log, "out", "EndNoQueryRestore", 2) == 0);
    if (restart) {
      // The server resumes at the last object of the last group the client
      // committed; the new run is sent only what follows.
      int groups = 0;
      for (const auto& l : lines("in", "EndTxnResp")) groups += l.conn == 2 && l.get("vote") == "1";
      const uint64_t resume = groups ? static_cast<uint64_t>(groups * kGroup - 1) : 0;
      EXPECT_EQ(req[1].get("restart"), "1");
      EXPECT_EQ(req[1].num("resume"), resume);
      uint64_t sent = 0;
      for (const auto& l : lines("out", "BackInsNorm")) sent += l.conn == 3;
      EXPECT_EQ(sent, req[0].num("matches") - resume);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(At, InterruptTest, ::testing::ValuesIn(kPoints),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
