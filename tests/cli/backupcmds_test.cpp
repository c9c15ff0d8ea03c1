// INCREMENTAL, SELECTIVE and ARCHIVE as zqvc runs them against the
// stand-in, checked against what the stand-in's store holds afterwards:
// an incremental of a real tree and the one after a change, selective
// with and without sub-directories, archive with a description and with
// DELETEFILES (also of a file that changes while it is read), the
// refusals, a whole file space with a failed object and the incremental by
// date after it, and the stop key on a terminal in the middle of a run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../server/storequery.h"
#include "ptyharness.h"
#include "zqvcclient.h"

namespace {

namespace fs = std::filesystem;
using zqvctest::Client;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The count a summary line shows; -1 without the line.
long summary(const std::string& out, const std::string& what) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("Total number of objects " + what + ": +([0-9,]+)"))) return -1;
  std::string digits;
  for (char c : m[1].str())
    if (c != ',') digits += c;
  return std::stol(digits);
}

// A date as the stand-in writes it, in local time; -1 for anything else.
time_t localTime(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
  if (!end || *end) return -1;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

std::string clockText(time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%S", &tm);
  return b;
}

const char* kDynamicPolicy =
    "set node=ALPHA default=STANDARD\n"
    "class name=STANDARD number=1\n"
    "backup number=11\n"
    "archive number=12 serialization=dynamic\n";

class BackupCmds : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqbacktreeXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void start(const char* policyText = zqvctest::kPolicy, std::vector<std::string> extra = {}) {
    policy = std::make_unique<zqtest::TempFile>(policyText);
    srv = zqvctest::startStandIn(port, policy->path(), extra);
    ASSERT_TRUE(srv) << "no stand-in";
    client = std::make_unique<Client>(port);
  }
  void file(const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  }
  // Runs zqvc with the password; its status.
  int run(std::vector<std::string> args) {
    args.push_back("-password=PW");
    return client->run(args);
  }
  std::string dirOperand(const std::string& rel = "") const { return (root / rel).string() + "/"; }

  // The names (high- and low-level) of the node's objects of kind whose
  // where clause holds, from the stand-in's store.
  std::multiset<std::string> stored(const std::string& kind, const std::string& where = "1") {
    std::string sql = "SELECT CAST(hl AS TEXT) || CAST(ll AS TEXT) FROM objects WHERE node='ALPHA' AND kind='" + kind +
                      "' AND (" + where + ")";
    std::multiset<std::string> out;
    // The stand-in holds its store locked while it runs: it stands down
    // for the look and comes back on the same port and store.
    srv->stop();
    for (const auto& row : zqtest::query(srv->storeDir(), sql.c_str())) out.insert(row.at(0));
    EXPECT_TRUE(srv->restart()) << srv->error();
    return out;
  }
  // Of those, the ones below the tree.
  std::multiset<std::string> storedBelow(const std::string& kind, const std::string& where = "1") {
    std::multiset<std::string> out;
    for (const std::string& n : stored(kind, where))
      if (n == root.string() || n.rfind(root.string() + "/", 0) == 0) out.insert(n.substr(root.string().size()));
    return out;
  }

  fs::path root;
  int port = 0;
  std::unique_ptr<zqtest::TempFile> policy;
  std::unique_ptr<zqtest::StandIn> srv;
  std::unique_ptr<Client> client;
};

TEST_F(BackupCmds, IncrementalOfARealTreeThenOnlyWhatChanged) {
  start();
  file("a/one.txt", "one");
  file("a/b/two.txt", std::string(70000, 'x'));  // more than one data verb
  file("gone.txt", "soon gone");
  fs::create_symlink("a/one.txt", root / "link");
  ASSERT_EQ(run({"incremental", dirOperand(), "-subdir=yes"}), 0) << client->output();
  std::string out = client->output();
  EXPECT_TRUE(has(out, "Normal File-->")) << out;
  EXPECT_TRUE(has(out, "QRV1145I Successful incremental backup of")) << out;
  EXPECT_EQ(summary(out, "backed up"), static_cast<long>(stored("backup", "state=1").size())) << out;
  EXPECT_EQ(storedBelow("backup", "state=1"),
            (std::multiset<std::string>{"", "/a", "/a/b", "/a/one.txt", "/a/b/two.txt", "/gone.txt", "/link"}));
  EXPECT_EQ(summary(out, "failed"), 0);

  // The second run finds the first and sends only what changed.
  file("a/one.txt", "one, changed");
  file("new.txt", "new");
  fs::remove(root / "gone.txt");
  ASSERT_EQ(run({"incremental", dirOperand(), "-subdir=yes"}), 0) << client->output();
  out = client->output();
  EXPECT_EQ(summary(out, "backed up"), 2) << out;
  EXPECT_EQ(summary(out, "expired"), 1) << out;
  EXPECT_EQ(storedBelow("backup", "state=2"), (std::multiset<std::string>{"/a/one.txt", "/gone.txt"}));
  EXPECT_EQ(storedBelow("backup", "state=1").count("/new.txt"), 1u);

  // Quiet: no object lines, the same counts.
  ASSERT_EQ(run({"incremental", dirOperand(), "-subdir=yes", "-quiet"}), 0);
  EXPECT_FALSE(has(client->output(), "Normal File-->")) << client->output();
}

TEST_F(BackupCmds, SelectiveWithAndWithoutSubdirectories) {
  start();
  file("top.txt", "t");
  file("sub/inner.txt", "i");
  ASSERT_EQ(run({"selective", dirOperand(), "-subdir=no"}), 0) << client->output();
  EXPECT_EQ(storedBelow("backup", "type=1"), (std::multiset<std::string>{"/top.txt"}));
  EXPECT_TRUE(has(client->output(), "QRV1331I Successful selective backup of")) << client->output();
  ASSERT_EQ(run({"selective", dirOperand(), "-subdir=yes"}), 0) << client->output();
  EXPECT_EQ(storedBelow("backup", "type=1 AND state=1"), (std::multiset<std::string>{"/top.txt", "/sub/inner.txt"}));
  // The second run sends the file it had left out, and its directory anew.
  EXPECT_EQ(summary(client->output(), "backed up"), static_cast<long>(stored("backup").size()) - 4)
      << client->output();
}

TEST_F(BackupCmds, ArchiveWithADescriptionAndWithDeleteFiles) {
  start();
  file("keep/a.txt", "a");
  file("drop/b.txt", "b");
  file("drop/c.txt", "c");
  ASSERT_EQ(run({"archive", dirOperand("keep"), "-description=monthly set"}), 0) << client->output();
  EXPECT_EQ(storedBelow("archive", "type=1 AND CAST(description AS TEXT)='monthly set'"),
            (std::multiset<std::string>{"/keep/a.txt"}));
  EXPECT_TRUE(fs::exists(root / "keep/a.txt"));

  ASSERT_EQ(run({"archive", dirOperand("drop"), "-deletefiles"}), 0) << client->output();
  std::string out = client->output();
  // No description: the default one, of today's date.
  EXPECT_EQ(storedBelow("archive", "type=1 AND CAST(description AS TEXT) LIKE 'Archive Date: %'"),
            (std::multiset<std::string>{"/drop/b.txt", "/drop/c.txt"}));
  EXPECT_FALSE(fs::exists(root / "drop/b.txt"));
  EXPECT_FALSE(fs::exists(root / "drop/c.txt"));
  EXPECT_TRUE(has(out, "Successful deletion of " + (root / "drop/b.txt").string())) << out;
  EXPECT_EQ(summary(out, "archived"), static_cast<long>(stored("archive").size()) - 4) << out;
}

// A file that changes while it is read is stored as it was read under a
// dynamic serialization; DELETEFILES must then keep it.
TEST_F(BackupCmds, DeleteFilesKeepsAFileThatChangedWhileItWasRead) {
  // Larger than what the sockets buffer, so that the client is still
  // reading the file while the server stands still.
  const std::string big(48 << 20, 'z');
  file("big.dat", big);
  // A run without a stall shows which verb is the file's second data verb.
  start(kDynamicPolicy);
  ASSERT_EQ(run({"archive", (root / "big.dat").string(), "-deletefiles"}), 0) << client->output();
  ASSERT_FALSE(fs::exists(root / "big.dat")) << "an unchanged file is deleted";
  int number = 0, data = 0, stallAt = 0;
  for (const auto& l : srv->log()) {
    if (l.conn != 1 || l.dir != "in") continue;
    ++number;
    if (l.name == "Data" && ++data == 2) stallAt = number;
  }
  ASSERT_GT(stallAt, 0);

  file("big.dat", big);
  start(kDynamicPolicy, {"--stall-ms", "3000", "--stall-at", std::to_string(stallAt)});
  pid_t pid = client->start({"archive", (root / "big.dat").string(), "-deletefiles", "-password=PW"},
                            "/dev/null");
  ASSERT_TRUE(srv->waitFor([](const auto& log) { return zqtest::count(log, "ev", "stall") == 1; }, 20000));
  std::ofstream(root / "big.dat", std::ios::app) << "appended while it was read";
  EXPECT_EQ(zqtest::ProgramClient::finish(pid, 60), 0) << client->output();
  EXPECT_TRUE(fs::exists(root / "big.dat")) << client->output();
  EXPECT_TRUE(has(client->output(), "QRV1229W")) << client->output();
  EXPECT_EQ(storedBelow("archive", "type=1").count("/big.dat"), 1u);
}

TEST_F(BackupCmds, Refusals) {
  start();
  file("x/f.txt", "f");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* shown;
  } cases[] = {
      {{"selective"}, 255, "QRV1079E"},
      {{"archive"}, 255, "QRV1079E"},
      {{"incremental", dirOperand("missing")}, 4, "QRV1087E"},
      // A failed operand does not stop the next one.
      {{"selective", dirOperand("missing"), dirOperand("x")}, 4, "QRV1331I Successful selective backup of"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), c.status) << c.args[0] << "\n" << client->output();
    EXPECT_TRUE(has(client->output(), c.shown)) << client->output();
  }
  EXPECT_EQ(storedBelow("backup", "type=1"), (std::multiset<std::string>{"/x/f.txt"}));

  start("set node=ALPHA default=STANDARD\nclass name=STANDARD number=1\nbackup number=11\n");
  EXPECT_EQ(run({"archive", dirOperand("x")}), 255) << client->output();
  EXPECT_TRUE(has(client->output(), "QRV1264E")) << client->output();
}

// A whole file space whose walk loses an object ends with 4, and its
// completion date stays where the last complete walk put it: the next
// incremental by date, which sends what changed since that date, must
// still find the object. The server's clock moves a day a commit, so that
// the dates of the runs lie days apart.
TEST_F(BackupCmds, AFailedObjectEndsWithFourAndLeavesTheCompletionDate) {
  const std::vector<std::string> clock = {"--clock-step", "86400", "--clock"};
  start(zqvctest::kPolicy, {clock[0], clock[1], clock[2], "2021-06-01T12:00:00"});
  zqvctest::spit(client->file("zqv.sys"), "SERVERNAME standin\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " +
                                              std::to_string(port) + "\n  NODENAME ALPHA\n  VIRTUALMOUNTPOINT " +
                                              root.string() + "\n");
  auto setMtime = [&](const std::string& rel, time_t t) {
    timespec ts[2] = {{t, 0}, {t, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, (root / rel).c_str(), ts, 0), 0);
  };
  // The file space's start and completion dates in the store. The stand-in
  // comes back with its clock a week past them, never behind.
  auto dates = [&] {
    srv->stop();
    std::string sql = "SELECT backup_start, backup_complete FROM filespaces WHERE name='" + root.string() + "'";
    auto rows = zqtest::query(srv->storeDir(), sql.c_str());
    std::pair<std::string, std::string> out;
    if (rows.size() == 1) out = {rows[0].at(0), rows[0].at(1)};
    time_t later = std::max(localTime(out.first), localTime(out.second)) + 7 * 86400;
    EXPECT_TRUE(srv->restart({"--port", std::to_string(port), "--node", "ALPHA=PW", "--policy", policy->path(),
                              clock[0], clock[1], clock[2], clockText(later)}))
        << srv->error();
    return out;
  };
  auto versions = [&](const std::string& name) { return stored("backup", "CAST(ll AS TEXT)='" + name + "'").size(); };
  file("old.txt", "old");
  setMtime("old.txt", localTime("2020-01-01T12:00:00"));
  ASSERT_EQ(run({"incremental", root.string()}), 0) << client->output();
  const auto [began, completed] = dates();
  ASSERT_GT(localTime(completed), 0) << completed;

  // Changed a day after that walk, and unreadable to the next one.
  file("late.txt", "late");
  setMtime("late.txt", localTime(completed) + 86400);
  fs::permissions(root / "late.txt", fs::perms::none);
  client->withoutModeOverride();
  EXPECT_EQ(run({"incremental", root.string()}), 4) << client->output();
  EXPECT_TRUE(has(client->output(), "QRV1802E")) << client->output();
  const auto [began2, completed2] = dates();
  EXPECT_GT(localTime(began2), localTime(completed));
  EXPECT_EQ(completed2, completed);

  fs::permissions(root / "late.txt", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(run({"incremental", root.string(), "-incrbydate"}), 0) << client->output();
  EXPECT_EQ(versions("late.txt"), 1u) << client->output();
  EXPECT_EQ(versions("old.txt"), 1u) << "older than the date: not sent again";
  EXPECT_GT(localTime(dates().second), localTime(completed)) << "this walk was complete";
}

// Q typed twice on the terminal stops the command at once: what was
// committed stays, and SELECTIVE runs no further operand.
TEST_F(BackupCmds, TheStopKeyStopsAtOnce) {
  for (int i = 0; i < 40; ++i) file("a/f" + std::to_string(100 + i), "data");
  file("b/never.txt", "b");
  // One object a transaction; the server stands still in the middle.
  start(zqvctest::kPolicy, {"--max-objects", "1", "--stall-ms", "4000", "--stall-at", "60"});
  zqpty::Options opt;
  for (const auto& [k, v] : client->environment()) opt.set(k, v);
  std::string prog = ZQVC, a = dirOperand("a"), b = dirOperand("b");
  zqpty::PtyChild c(
      [prog, a, b](const zqpty::Worker&) {
        execl(prog.c_str(), prog.c_str(), "selective", a.c_str(), b.c_str(), "-password=PW",
              static_cast<char*>(nullptr));
        return 127;
      },
      opt);
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(srv->waitFor([](const auto& log) { return zqtest::count(log, "ev", "stall") == 1; }, 20000))
      << zqpty::visible(c.rest());
  c.type("Q");
  ASSERT_TRUE(c.expect("Type Q again to stop", 10000)) << zqpty::visible(c.rest());
  c.type("q");
  EXPECT_EQ(c.wait(10000), 4) << zqpty::visible(c.rest());
  EXPECT_TRUE(has(c.shown(), "Normal File-->")) << "the object lines on the terminal";
  auto files = storedBelow("backup", "type=1");
  EXPECT_GT(files.size(), 0u) << "what was committed before the stop stays";
  EXPECT_LT(files.size(), 40u);
  EXPECT_EQ(files.count("/b/never.txt"), 0u) << "the next operand did not run";
}

}  // namespace
