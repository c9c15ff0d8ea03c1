// RESTORE, RETRIEVE and DELETE ARCHIVE as zqvc runs them against the
// stand-in: a tree is backed up (or archived) with zqvc itself, then
// brought back to its own place and elsewhere and compared with the
// original, with each answer of the replace question typed at a terminal,
// an inactive version and a point in time; a restore cut off part-way is
// resumed; archive copies are retrieved and deleted.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ptyharness.h"
#include "treelisting.h"
#include "zqvcclient.h"

namespace {

namespace fs = std::filesystem;
using zqvctest::Client;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::string read(const fs::path& p) { return zqtest::fileText(p); }
std::map<std::string, std::string> listing(const fs::path& root) { return zqtest::treeListing(root); }

class RestoreCmds : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqresttreeXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base = tmpl;
    root = base / "src";
    fs::create_directories(root);
    // BETA's set lets a session of ALPHA ask for BETA's objects.
    policy = std::make_unique<zqtest::TempFile>(std::string(zqvctest::kPolicy) +
                                                "set node=BETA default=STANDARD\nclass name=STANDARD number=1\n"
                                                "backup number=11\narchive number=12\n");
    srv = zqvctest::startStandIn(port, policy->path());
    ASSERT_TRUE(srv) << "no stand-in";
    client = std::make_unique<Client>(port);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  void file(const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  }
  int run(std::vector<std::string> args, const std::string& input = "") {
    args.push_back("-password=PW");
    return client->run(args, input);
  }
  std::string dir(const fs::path& p) const { return p.string() + "/"; }
  // zqvc with args (and the password) on a terminal of its own.
  std::unique_ptr<zqpty::PtyChild> onTerminal(std::vector<std::string> args, unsigned short rows = 24,
                                              unsigned short cols = 80) {
    zqpty::Options opt;
    opt.size(rows, cols);
    for (const auto& [k, v] : client->environment()) opt.set(k, v);
    args.insert(args.begin(), ZQVC);
    args.push_back("-password=PW");
    return std::make_unique<zqpty::PtyChild>(
        [args](const zqpty::Worker&) {
          std::vector<char*> argv;
          for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
          argv.push_back(nullptr);
          execv(argv[0], argv.data());
          return 127;
        },
        opt);
  }
  void makeTree() {
    file("a/one.txt", "one");
    file("a/b/two.txt", std::string(70000, 'x'));
    file("top.txt", "top");
    fs::create_symlink("a/one.txt", root / "link");
    chmod((root / "top.txt").c_str(), 0640);
    ASSERT_EQ(run({"incremental", dir(root), "-subdir=yes"}), 0) << client->output();
  }

  fs::path base, root;
  int port = 0;
  std::unique_ptr<zqtest::TempFile> policy;
  std::unique_ptr<zqtest::StandIn> srv;
  std::unique_ptr<Client> client;
};

TEST_F(RestoreCmds, ToAnotherPlaceAndBackInPlace) {
  makeTree();
  auto before = listing(root);
  fs::path other = base / "elsewhere";
  ASSERT_EQ(run({"restore", dir(root), dir(other), "-subdir=yes"}), 0) << client->output();
  std::string out = client->output();
  EXPECT_TRUE(has(out, "-->")) << out;
  EXPECT_TRUE(listing(other / "src") == before) << out;

  // In place, after a loss: what was lost comes back, the rest is left.
  fs::remove_all(root / "a");
  ASSERT_EQ(run({"restore", dir(root), "-subdir=yes", "-replace=no"}), 0) << client->output();
  EXPECT_TRUE(listing(root) == before) << client->output();
}

// A whole directory's contents without list options go by the no-query
// restore; with none remembered, RESTART RESTORE says so.
TEST_F(RestoreCmds, NoQueryRestoreAndNoRestartable) {
  makeTree();
  auto before = listing(root);
  fs::path other = base / "nqr";
  ASSERT_EQ(run({"restore", dir(root) + "*", dir(other), "-subdir=yes"}), 0) << client->output();
  std::string out = client->output();
  EXPECT_TRUE(has(out, "QRV1247I")) << out;
  auto after = listing(other);
  for (const auto& [name, line] : before) EXPECT_EQ(after["src/" + name], line) << name << "\n" << out;
  EXPECT_EQ(run({"restart", "restore"}), 121) << client->output();
  EXPECT_TRUE(has(client->output(), "QRV1046")) << client->output();
}

// Each answer of the replace question, typed at a terminal, decides what
// happens to two objects that exist; the tree is compared afterwards.
TEST_F(RestoreCmds, ReplaceAnswersTypedAtATerminal) {
  file("a/one.txt", "one");
  file("a/top.txt", "top");
  file("a/same.txt", "same");
  ASSERT_EQ(run({"selective", dir(root / "a")}), 0) << client->output();
  const auto saved = listing(root / "a");
  struct Case {
    std::vector<const char*> answers;  // one per question asked
    bool firstReplaced, secondReplaced;  // in the order they are asked about
    int status;
  } cases[] = {
      {{"1", "3"}, true, false, 0},  // replace this one, skip the next
      {{"2"}, true, true, 0},        // replace all: no second question
      {{"3", "1"}, false, true, 0},  // skip, then replace
      {{"4"}, false, false, 0},      // skip all
      {{"5"}, false, false, 101},    // stop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answers[0]) + (c.answers.size() > 1 ? std::string(",") + c.answers[1] : ""));
    file("a/one.txt", "changed");
    file("a/top.txt", "changed");
    std::error_code ec;
    fs::remove(root / "a/same.txt", ec);  // missing: restored without a question
    auto t = onTerminal({"restore", dir(root / "a") + "*", "-replace=prompt"});
    ASSERT_TRUE(t->ok());
    for (const char* a : c.answers) {
      ASSERT_TRUE(t->expect("Choose a number from 1 to 5: ", 20000)) << zqpty::visible(t->rest());
      t->type(std::string(a) + "\r");
    }
    EXPECT_EQ(t->wait(20000), c.status) << zqpty::visible(t->rest());
    const std::string out = t->shown();
    // One question per answer: "replace all" and "skip all" ask no more.
    size_t asked = 0;
    for (size_t at = out.find("QRV1502I"); at != std::string::npos; at = out.find("QRV1502I", at + 1)) ++asked;
    EXPECT_EQ(asked, c.answers.size()) << zqpty::visible(out);
    bool oneFirst = out.find("one.txt exists.") < out.find("top.txt exists.");
    auto expected = saved;
    auto keep = [&](const std::string& name, bool replaced) {
      if (!replaced) expected[name] = listing(root / "a")[name];
      EXPECT_EQ(read(root / "a" / name), replaced ? name.substr(0, 3) : "changed") << name;
    };
    keep(oneFirst ? "one.txt" : "top.txt", c.firstReplaced);
    keep(oneFirst ? "top.txt" : "one.txt", c.secondReplaced);
    if (c.status != 0) expected.erase("same.txt");  // the stop came first
    auto now = listing(root / "a");
    if (c.status != 0) now.erase("same.txt");
    EXPECT_TRUE(now == expected) << zqpty::visible(out);
  }
}

// An inactive version and a point in time bring back the older content.
TEST_F(RestoreCmds, InactiveVersionAndPointInTime) {
  // The server's dates are to the second: its clock moves a minute with
  // each commit, so that the two backups' versions differ in date.
  srv = zqvctest::startStandIn(port, policy->path(), {"--clock", "2024-03-01T10:00:00", "--clock-step", "60"});
  ASSERT_TRUE(srv) << "no stand-in";
  client = std::make_unique<Client>(port);
  makeTree();
  file("top.txt", "second");
  ASSERT_EQ(run({"incremental", dir(root), "-subdir=yes"}), 0) << client->output();
  fs::path out1 = base / "latest", out2 = base / "older";
  // -LATEST picks the newest of the versions listed with -INACTIVE.
  ASSERT_EQ(run({"restore", (root / "top.txt").string(), dir(out1), "-inactive", "-latest"}), 0) << client->output();
  EXPECT_EQ(read(out1 / "top.txt"), "second") << client->output();
  // The point in time before the second backup gives the first version.
  ASSERT_EQ(run({"query", "backup", (root / "top.txt").string(), "-inactive"}), 0);
  std::string q = client->output();
  // Both versions listed; the older one's date is the earliest on the list
  // (the session's own dates, of the real clock, are not the versions').
  std::vector<std::pair<std::string, std::string>> dates;
  const std::regex dateRe("(\\d\\d/\\d\\d/\\d{4}) (\\d\\d:\\d\\d:\\d\\d)");
  std::istringstream lines(q);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("top.txt") == std::string::npos) continue;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), dateRe); it != std::sregex_iterator(); ++it)
      dates.emplace_back((*it)[1], (*it)[2]);
  }
  ASSERT_GE(dates.size(), 2u) << q;
  std::sort(dates.begin(), dates.end(), [](auto& a, auto& b) { return a.second < b.second; });
  ASSERT_EQ(run({"restore", (root / "top.txt").string(), dir(out2), "-pitdate=" + dates.front().first,
                 "-pittime=" + dates.front().second}),
            0)
      << client->output();
  EXPECT_EQ(read(out2 / "top.txt"), "top") << client->output();
}

// Archive copies come back with RETRIEVE, with and without a description,
// and DELETE ARCHIVE removes them once confirmed.
TEST_F(RestoreCmds, RetrieveAndDeleteArchive) {
  file("arch/one.txt", "archived");
  ASSERT_EQ(run({"archive", (root / "arch/one.txt").string(), "-description=first"}), 0) << client->output();
  fs::path out = base / "got";
  ASSERT_EQ(run({"retrieve", (root / "arch/one.txt").string(), dir(out)}), 0) << client->output();
  EXPECT_EQ(read(out / "one.txt"), "archived") << client->output();
  ASSERT_EQ(run({"retrieve", (root / "arch/one.txt").string(), dir(base / "none"), "-description=other"}), 0);
  EXPECT_TRUE(has(client->output(), "QRV1092E")) << client->output();
  EXPECT_FALSE(fs::exists(base / "none" / "one.txt"));

  // Declined: nothing deleted.
  ASSERT_EQ(run({"delete", "archive", (root / "arch/one.txt").string()}, "n\n"), 0) << client->output();
  EXPECT_TRUE(has(client->output(), "QRV1074I")) << client->output();
  ASSERT_EQ(run({"retrieve", (root / "arch/one.txt").string(), dir(base / "again"), "-replace=yes"}), 0);
  EXPECT_EQ(read(base / "again" / "one.txt"), "archived");
  // Without a prompt: gone.
  ASSERT_EQ(run({"delete", "archive", (root / "arch/one.txt").string(), "-noprompt"}), 0) << client->output();
  EXPECT_TRUE(has(client->output(), "Archive delete processing finished")) << client->output();
  ASSERT_EQ(run({"retrieve", (root / "arch/one.txt").string(), dir(base / "third")}), 0);
  EXPECT_TRUE(has(client->output(), "QRV1092E")) << client->output();
}

// The pick list on a terminal: a range chosen on the first page, the
// window made smaller (the page follows its new size), then too small.
TEST_F(RestoreCmds, PickListOnATerminal) {
  for (int i = 0; i < 30; ++i) file("p/f" + std::to_string(100 + i) + ".txt", "data " + std::to_string(i));
  ASSERT_EQ(run({"selective", dir(root / "p")}), 0) << client->output();
  fs::path out = base / "picked";
  auto start = [&](unsigned short rows, unsigned short cols) {
    return onTerminal({"restore", dir(root / "p") + "*", dir(out), "-pick"}, rows, cols);
  };
  auto c = start(30, 100);
  ASSERT_TRUE(c->ok());
  ASSERT_TRUE(c->expect("Answer: ", 20000)) << zqpty::visible(c->rest());
  c->type("3:5+ 7\r");
  ASSERT_TRUE(c->expect("x    7. | ", 10000)) << zqpty::visible(c->rest());
  c->resize(14, 60);
  c->type("D\r");
  // The next page starts below the 21 lines the larger window showed, and
  // has the 5 lines the smaller one has room for (13 rows less 8).
  ASSERT_TRUE(c->expect("    22. | ", 10000)) << zqpty::visible(c->rest());
  ASSERT_TRUE(c->expect("    26. | ", 10000)) << zqpty::visible(c->rest());
  ASSERT_TRUE(c->expect("Answer: ", 10000));
  EXPECT_FALSE(has(c->rest(), "    27. | "));
  c->type("O\r");
  EXPECT_EQ(c->wait(20000), 0) << zqpty::visible(c->rest());
  std::set<std::string> got;
  for (const auto& e : fs::recursive_directory_iterator(out))
    if (e.is_regular_file()) got.insert(e.path().filename().string());
  // Entry 1 is the directory p itself, entry 2 its first file.
  EXPECT_EQ(got, (std::set<std::string>{"f101.txt", "f102.txt", "f103.txt", "f105.txt"}));

  auto small = start(30, 20);  // 19 columns to write in
  ASSERT_TRUE(small->ok());
  EXPECT_TRUE(small->expect("QRV1828E", 20000)) << zqpty::visible(small->rest());
  EXPECT_EQ(small->wait(20000), 0);
}

// A no-query restore cut off part-way, by a client killed while it waits
// at a mount prompt or by the server dropping the connection (the client
// may not reconnect), stays on the server's list; RESTART RESTORE takes it
// up where the server last heard the client commit, and the tree comes
// out whole.
TEST_F(RestoreCmds, InterruptedRestoreResumedByRestartRestore) {
  for (int i = 0; i < 6; ++i) file("r/f" + std::to_string(i), std::string(150000 + i, static_cast<char>('a' + i)));
  file("r/sub/g.txt", "below");
  ASSERT_EQ(run({"incremental", dir(root / "r"), "-subdir=yes"}), 0) << client->output();
  const auto before = listing(root / "r");
  const std::string sysOptions = zqtest::slurp(client->file("zqv.sys"));
  const std::string userOptions = zqtest::slurp(client->file("zqv.opt"));
  struct Case {
    const char* name;
    std::vector<std::string> faults;  // for the restore's connection, the first of the run
    const char* sysLines;
    const char* userLines;
    bool killAtPrompt;
  } cases[] = {
      {"killed at a mount prompt", {"--mount-at", "5"}, "", "TAPEPROMPT YES\n", true},
      {"connection dropped", {"--drop-on", "EndTxnResp:2", "--close-form", "rst"}, "  COMMRESTARTDURATION 0\n", "", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path out = base / ("back" + std::to_string(n++));
    std::vector<std::string> args = {"--port", std::to_string(port), "--node", "ALPHA=PW", "--policy",
                                     policy->path(), "--max-objects", "2", "--conn", "1"};
    args.insert(args.end(), c.faults.begin(), c.faults.end());
    ASSERT_TRUE(srv->restart(args, true)) << srv->error();
    zqtest::spit(client->file("zqv.sys"), sysOptions + c.sysLines);
    zqtest::spit(client->file("zqv.opt"), userOptions + c.userLines);
    std::vector<std::string> restore = {"restore", dir(root / "r") + "*", dir(out), "-subdir=yes", "-replace=yes",
                                        "-password=PW"};
    if (c.killAtPrompt) {
      // Standard input a FIFO that never answers: the prompt waits.
      std::string fifo = client->file("answers").string();
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      int hold = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
      pid_t pid = client->start(restore, fifo);
      bool asked = false;
      for (int i = 0; i < 2000 && !asked; ++i) {
        asked = has(client->output(), "A volume must be mounted");
        if (!asked) usleep(10000);
      }
      kill(pid, SIGKILL);
      int status = 0;
      waitpid(pid, &status, 0);
      close(hold);
      unlink(fifo.c_str());
      ASSERT_TRUE(asked) << client->output();
    } else {
      EXPECT_NE(client->run(restore), 0) << client->output();
    }
    EXPECT_FALSE(listing(out / "r") == before) << "the first run was to stop part-way";

    zqtest::spit(client->file("zqv.sys"), sysOptions);
    zqtest::spit(client->file("zqv.opt"), userOptions);
    // 2 is no entry of the list: asked again.
    ASSERT_EQ(run({"restart", "restore"}, "2\n1\n"), 0) << client->output();
    EXPECT_TRUE(has(client->output(), "QRV1511E")) << client->output();
    EXPECT_TRUE(listing(out / "r") == before) << client->output();

    // The second request asks for a restart, and the server sends from
    // its restart point on: not every object again.
    auto log = srv->log();
    std::vector<zqtest::VerbLine> req;
    for (const auto& l : log)
      if (l.is("in", "NoQueryRestore")) req.push_back(l);
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[0].get("restart"), "0");
    EXPECT_EQ(req[1].get("restart"), "1");
    EXPECT_GT(req[1].num("resume"), 0u) << req[1].raw;
    size_t resent = 0;
    for (const auto& l : log) resent += l.is("out", "BackInsNorm") && l.conn == req[1].conn;
    EXPECT_EQ(resent, req[1].num("matches") - req[1].num("resume")) << req[1].raw;
    EXPECT_LT(resent, req[1].num("matches"));
    EXPECT_EQ(run({"query", "restore"}), 121) << "the restore is finished and forgotten";
  }
}

// What the restore queued for the server's event log is sent when the
// command ends, before its own report: a no-query restore that the server
// ends with its data unavailable leaves nothing in the session's cache.
TEST_F(RestoreCmds, QueuedEventsSentAtTheCommandsEnd) {
  file("e/one.txt", "one");
  ASSERT_EQ(run({"incremental", dir(root / "e")}), 0) << client->output();
  ASSERT_TRUE(srv->restart({"--port", std::to_string(port), "--node", "ALPHA=PW", "--policy", policy->path(),
                            "--restore-end", "14", "--events", "14035"},
                           true))
      << srv->error();
  Client counting(port, ZQVC_EVENTS);
  EXPECT_EQ(counting.run({"restore", dir(root / "e") + "*", dir(base / "ev"), "-password=PW"}), 14);
  std::string out = counting.output();
  EXPECT_TRUE(has(out, "QRV4035E")) << out;
  EXPECT_TRUE(has(out, "[events left cached: 0]")) << out;
  size_t sent = 0;
  for (const auto& l : srv->log()) sent += l.is("in", "EventLog") && l.get("msg") == "14035";
  EXPECT_EQ(sent, 1u);
}

// Operands the commands refuse, with their messages.
TEST_F(RestoreCmds, RefusedOperands) {
  makeTree();
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"restore"}, "QRV1079E"},
      {{"retrieve"}, "QRV1079E"},
      {{"restore", dir(root) + "*", (base / "file.txt").string()}, "QRV1082E"},
      {{"restore", dir(root) + "*", "-fromnode=BETA"}, "QRV1906E"},
      {{"delete", "archive"}, "QRV1079E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    EXPECT_NE(run(c.args), 0) << client->output();
    EXPECT_TRUE(has(client->output(), c.message)) << client->output();
  }
}

}  // namespace
