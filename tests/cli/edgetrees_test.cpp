// zqvc against the stand-in on trees of edge cases, as an administrator
// runs it from a terminal or from cron: prompts at the end of the input, a
// path too long to walk, a file rewritten while it is read, restores that
// lose objects, a path through a link, hard links restored in place,
// files with holes, times before 1970, an unreadable directory, an empty
// operand and the names a hostile server sends. Restored trees are
// compared with their sources by content, a stat listing and link counts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "mountns.h"
#include "zqvcclient.h"

namespace {

namespace fs = std::filesystem;
using zqvctest::Client;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct stat statOf(const fs::path& p) {
  struct stat st {};
  lstat(p.c_str(), &st);
  return st;
}

// Every object below root by relative name: type and mode, owner, link
// count, size, modification time and content (a link's target).
std::map<std::string, std::string> listing(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st = statOf(it->path());
    std::string line = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
    if (!S_ISDIR(st.st_mode))
      line += " n" + std::to_string(st.st_nlink) + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtime);
    if (S_ISREG(st.st_mode)) line += " " + read(it->path());
    if (S_ISLNK(st.st_mode)) line += " -> " + fs::read_symlink(it->path()).string();
    out[fs::relative(it->path(), root).string()] = line;
  }
  return out;
}

class EdgeTrees : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqedgeXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base = tmpl;
    root = base / "src";
    fs::create_directories(root);
    startServer({});
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  // The stand-in (again, on its store and port) with a policy whose backup
  // copy group has the serialization given, and the switches given.
  void startServer(const std::vector<std::string>& extra, const std::string& serialization = "shrstatic") {
    policy = std::make_unique<zqtest::TempFile>("set node=ALPHA default=STANDARD\nclass name=STANDARD number=1\n"
                                                "backup number=11 serialization=" + serialization +
                                                "\narchive number=12\n");
    if (!srv) {
      srv = zqvctest::startStandIn(port, policy->path(), extra);
      ASSERT_TRUE(srv) << "no stand-in";
      client = std::make_unique<Client>(port);
      return;
    }
    std::vector<std::string> args = {"--port", std::to_string(port), "--node", "ALPHA=PW", "--policy", policy->path()};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(srv->restart(args, true)) << srv->error();
  }
  void file(const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << text;
  }
  int run(std::vector<std::string> args, const std::string& input = "") {
    args.push_back("-password=PW");
    return client->run(args, input);
  }
  std::string out() const { return client->output(); }
  std::string errorLog() const { return zqtest::slurp(client->file("zqverror.log")); }
  std::string dir(const fs::path& p) const { return p.string() + "/"; }
  void backup() { ASSERT_EQ(run({"incremental", dir(root), "-subdir=yes"}), 0) << out(); }
  // Which objects the server stores, by their names.
  size_t inserts(const std::string& name) const {
    size_t n = 0;
    for (const auto& l : srv->log())
      if (l.is("in", "BackIns") && l.get("ll") == name) ++n;  // without its delimiter, as the server keeps it
    return n;
  }

  fs::path base, root;
  int port = 0;
  std::unique_ptr<zqtest::TempFile> policy;
  std::unique_ptr<zqtest::StandIn> srv;
  std::unique_ptr<Client> client;
};

// With nothing more to read, every prompt of a restore is the stop answer:
// the object is not written, the run stops at once, and its status says so.
// In place over a read-only file (both restore roads), into a read-only
// file system and onto a full one.
TEST_F(EdgeTrees, PromptsAtTheEndOfInputStopTheRestore) {
  file("a/ro.txt", "stored");
  file("a/big.bin", std::string(300000, 'b'));
  backup();
  std::ofstream(root / "a/ro.txt") << "local";
  chmod((root / "a/ro.txt").c_str(), 0444);
  for (const char* road : {"", "-latest"}) {
    SCOPED_TRACE(*road ? road : "no-query road");
    std::vector<std::string> args = {"restore", dir(root / "a") + "*", "-replace=yes"};
    if (*road) args.push_back(road);
    EXPECT_EQ(run(args), 101) << out();
    // It stopped at the first question: asked once, never again.
    EXPECT_EQ(occurrences(out(), "Choose a number"), 1u) << out();
    EXPECT_TRUE(has(out(), "QRV1074I")) << out();
    EXPECT_EQ(read(root / "a/ro.txt"), "local");
    EXPECT_EQ(statOf(root / "a/ro.txt").st_mode & 07777, 0444u);
  }

  // Elsewhere, onto file systems that cannot take the files; the mounts
  // live in a namespace of the child alone.
  struct Case {
    const char* name;
    const char* question;  // the one asked
  } cases[] = {{"full", "QRV1501I"}, {"read-only", "QRV1500I"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path target = base / c.name;
    fs::create_directories(target);
    std::string said;
    int rc = zqtest::inMountNamespace(said, [&](std::string& text) {
      bool mounted = std::string(c.name) == "full"
                         ? mount("tmpfs", target.c_str(), "tmpfs", 0, "size=64k") == 0
                         : mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                               mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
      if (!mounted) return zqtest::kNoMount;
      const int status = run({"restore", dir(root / "a") + "*", dir(target)});
      text = std::to_string(status) + "\n" + out();
      bool partial = fs::exists(target / "a/big.bin");
      return partial ? 1 : 0;
    });
    if (rc == zqtest::kNoNamespace || rc == zqtest::kNoMount) GTEST_SKIP() << "no private mounts here";
    EXPECT_EQ(rc, 0) << "a partial file was left\n" << said;
    EXPECT_EQ(said.substr(0, said.find('\n')), "101") << said;
    EXPECT_TRUE(has(said, c.question)) << said;
    EXPECT_EQ(occurrences(said, "Choose a number"), 1u) << said;
    EXPECT_FALSE(has(said, "QRV1249")) << "asked on about an interrupted restore\n" << said;
  }
}

// SIGTERM ends a run that waits at a prompt.
TEST_F(EdgeTrees, TerminationEndsARunWaitingAtAPrompt) {
  file("ro.txt", "stored");
  backup();
  chmod((root / "ro.txt").c_str(), 0444);
  std::string fifo = client->file("answers").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int hold = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // never answers, never ends
  ASSERT_GE(hold, 0);
  pid_t pid = client->start({"restore", dir(root) + "*", "-replace=yes", "-password=PW"}, fifo);
  bool asked = false;
  for (int i = 0; i < 2000 && !asked; ++i) {
    asked = has(out(), "Choose a number");
    if (!asked) usleep(10000);
  }
  ASSERT_TRUE(asked) << out();
  kill(pid, SIGTERM);
  EXPECT_EQ(Client::finish(pid, 10), 255) << out();
  close(hold);
  EXPECT_EQ(read(root / "ro.txt"), "stored");
}

// A path of 1024 bytes or more fails alone, named, and counted; its
// siblings are stored all the same.
TEST_F(EdgeTrees, ALongPathFailsAloneAndTheWalkGoesOn) {
  file("a/one.txt", "one");
  file("z/two.txt", "two");
  std::string deep = "long";
  while (root.string().size() + deep.size() < 1100) deep += "/" + std::string(100, 'd');
  file(deep + "/deep.txt", "deep");
  EXPECT_EQ(run({"incremental", dir(root), "-subdir=yes"}), 4) << out();
  const std::string o = out();
  // The directory named is one of the deep path's, below "long".
  const std::string head = "QRV4031E The path of ", tail = " is too long.";
  size_t at = o.find(head), end = o.find(tail, at);
  ASSERT_NE(end, std::string::npos) << o;
  const std::string named = o.substr(at + head.size(), end - at - head.size());
  size_t below = named.find(root.string() + "/long/");
  ASSERT_NE(below, std::string::npos) << named;
  const std::string tooLong = named.substr(below + root.string().size() + 1);
  EXPECT_TRUE(has(o, "failed:                   1")) << o;
  EXPECT_EQ(inserts("two.txt"), 1u);
  EXPECT_EQ(inserts("one.txt"), 1u);

  // Everything but that directory and what is in it comes back.
  fs::path other = base / "back";
  ASSERT_EQ(run({"restore", dir(root) + "*", dir(other), "-subdir=yes"}), 0) << out();
  auto want = listing(root);
  for (auto it = want.begin(); it != want.end();)
    it = it->first.compare(0, tooLong.size(), tooLong) == 0 ? want.erase(it) : std::next(it);
  EXPECT_EQ(listing(other / "src"), want);
}

// A file rewritten while it is read (the size kept, within one second) is
// seen: static and shared static (its retries used up) fail it; dynamic and
// shared dynamic store it as read and say so.
TEST_F(EdgeTrees, AFileChangingWhileItIsReadIsNeverAPlainSuccess) {
  const size_t size = 4 << 20;
  struct Case {
    const char* serialization;
    int status;
    const char* says;
  } cases[] = {
      {"static", 4, "QRV4037E"},
      {"shrstatic", 4, "QRV4037E"},
      {"shrdynamic", 0, "QRV4062W"},
      {"dynamic", 0, "QRV4062W"},
  };
  zqtest::spit(client->file("zqv.sys"), zqtest::slurp(client->file("zqv.sys")) + "  CHANGINGRETRIES 0\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serialization);
    startServer({}, c.serialization);
    // A file of its own for each case: new to the server, so always sent.
    const std::string name = std::string("busy-") + c.serialization + ".bin";
    file(name, std::string(size, 'a'));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      int fd = open((root / name).c_str(), O_WRONLY | O_CLOEXEC);
      std::string block(64 << 10, 'x');
      for (char g = 'b'; !stop; g = g == 'y' ? 'b' : static_cast<char>(g + 1)) {
        std::fill(block.begin(), block.end(), g);
        for (size_t at = 0; at < size && !stop; at += block.size())
          if (pwrite(fd, block.data(), block.size(), static_cast<off_t>(at)) < 0) break;
      }
      close(fd);
    });
    int status = run({"incremental", dir(root)});
    stop = true;
    writer.join();
    EXPECT_EQ(status, c.status) << out();
    EXPECT_TRUE(has(out(), c.says)) << out();
    EXPECT_FALSE(has(out(), name + " [Sent]")) << out();
  }
}

// Objects that fail make a restore or retrieve exit 4 on both roads: a
// read-only file answered "skip".
TEST_F(EdgeTrees, ARestoreThatLostObjectsExits4) {
  file("d/ro.txt", "stored");
  file("d/ok.txt", "ok");
  backup();
  ASSERT_EQ(run({"archive", (root / "d/ro.txt").string()}), 0) << out();
  std::ofstream(root / "d/ro.txt") << "local";
  chmod((root / "d/ro.txt").c_str(), 0444);
  fs::remove(root / "d/ok.txt");
  std::vector<std::vector<std::string>> commands = {
      {"restore", dir(root / "d") + "*", "-replace=yes"},
      {"restore", dir(root / "d") + "*", "-replace=yes", "-latest"},
      {"retrieve", (root / "d/ro.txt").string(), "-replace=yes"},
  };
  for (const auto& cmd : commands) {
    SCOPED_TRACE(cmd.back());
    EXPECT_EQ(run(cmd, "3\n"), 4) << out();
    EXPECT_TRUE(has(out(), "failed:                   1")) << out();
    EXPECT_EQ(read(root / "d/ro.txt"), "local");
  }
  EXPECT_EQ(read(root / "d/ok.txt"), "ok");
}

// A stored path that leads through a link fails that object alone; the
// no-query restore goes on with the rest and exits 4, and nothing is made
// where the link points.
TEST_F(EdgeTrees, ANoQueryRestoreGoesOnPastAPathThroughALink) {
  file("a/one.txt", "one");
  file("a/two.txt", "two");
  backup();
  fs::path elsewhere = base / "elsewhere";
  fs::create_directories(elsewhere);
  startServer({"--hostile", "link-parent", "--link-target", elsewhere.string()});
  fs::path other = base / "back";
  EXPECT_EQ(run({"restore", dir(root) + "*", dir(other), "-subdir=yes"}), 4) << out();
  EXPECT_EQ(read(other / "src/a/one.txt"), "one") << out();
  EXPECT_EQ(read(other / "src/a/two.txt"), "two") << out();
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Both names of a hard-linked file restored in place end as one file,
// also when the server holds them as two files (the link was made after
// the first name was stored).
TEST_F(EdgeTrees, HardLinkedNamesRestoredInPlaceStayOneFile) {
  file("h/a", "first");
  file("h/c", "plain");
  backup();
  ASSERT_EQ(link((root / "h/a").c_str(), (root / "h/b").c_str()), 0);
  backup();
  const auto before = listing(root);
  for (const char* road : {"", "-latest"}) {
    SCOPED_TRACE(*road ? road : "no-query road");
    std::ofstream(root / "h/a") << "later";  // both names see it
    std::vector<std::string> args = {"restore", dir(root) + "*", "-subdir=yes", "-replace=all"};
    if (*road) args.push_back(road);
    ASSERT_EQ(run(args), 0) << out();
    EXPECT_EQ(statOf(root / "h/a").st_ino, statOf(root / "h/b").st_ino);
    EXPECT_EQ(statOf(root / "h/a").st_nlink, 2u);
    EXPECT_EQ(read(root / "h/b"), "first");
    EXPECT_EQ(listing(root), before);
    EXPECT_FALSE(has(errorLog(), "QRV4052W")) << errorLog();
  }
  // One name alone restored over the file: the other keeps what it had,
  // and the warning says so once the run is over.
  std::ofstream(root / "h/a") << "other";
  ASSERT_EQ(run({"restore", (root / "h/a").string(), "-replace=all"}), 0) << out();
  EXPECT_EQ(read(root / "h/a"), "first");
  EXPECT_EQ(read(root / "h/b"), "other");
  EXPECT_TRUE(has(errorLog(), "QRV4052W")) << errorLog();
}

// A file with holes comes back with them; a file of zeros without holes
// and the rest come back as they were.
TEST_F(EdgeTrees, AFileWithHolesKeepsThemWhenRestored) {
  const off_t size = 8 << 20;
  int fd = open((root / "sparse.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  for (auto [at, text] : {std::pair<off_t, const char*>{0, "start"}, {3000000, "middle"}, {size - 3, "end"}})
    ASSERT_EQ(pwrite(fd, text, std::strlen(text), at), static_cast<ssize_t>(std::strlen(text)));
  close(fd);
  file("zeros.bin", std::string(300000, '\0'));
  file("text.txt", "text");
  if (statOf(root / "sparse.bin").st_blocks * 512 >= size) GTEST_SKIP() << "this file system makes no holes";
  backup();
  fs::path other = base / "back";
  ASSERT_EQ(run({"restore", dir(root) + "*", dir(other)}), 0) << out();
  auto got = listing(other / "src");
  auto want = listing(root);
  EXPECT_EQ(got, want);
  struct stat sparse = statOf(other / "src/sparse.bin"), zeros = statOf(other / "src/zeros.bin");
  EXPECT_LE(sparse.st_blocks, statOf(root / "sparse.bin").st_blocks + 8) << "holes filled in";
  EXPECT_GE(zeros.st_blocks * 512, zeros.st_size) << "a file without holes was given some";
}

// A time before 1970 is kept as 1970, said so, and never taken for a
// change afterwards; it does not wrap to a time decades ahead.
TEST_F(EdgeTrees, ATimeBefore1970IsClampedNotWrapped) {
  file("old.txt", "old");
  struct utimbuf t {-315619200, -315619200};  // 1960
  ASSERT_EQ(utime((root / "old.txt").c_str(), &t), 0);
  EXPECT_EQ(run({"incremental", dir(root)}), 0) << out();
  EXPECT_TRUE(has(out(), "QRV4061W")) << out();
  EXPECT_TRUE(has(out(), "old.txt lies outside")) << out();
  EXPECT_EQ(run({"incremental", dir(root)}), 0) << out();
  EXPECT_EQ(inserts("old.txt"), 1u) << "sent again as if changed";
  fs::path other = base / "back";
  ASSERT_EQ(run({"restore", (root / "old.txt").string(), dir(other)}), 0) << out();
  EXPECT_EQ(statOf(other / "old.txt").st_mtime, 0);
  EXPECT_EQ(read(other / "old.txt"), "old");
}

// A directory that may not be read is reported and counted as failed, as
// an unreadable file is; its siblings are stored.
TEST_F(EdgeTrees, AnUnreadableDirectoryIsReportedAndCounted) {
  file("open/a.txt", "a");
  file("closed/b.txt", "b");
  file("unreadable.txt", "c");
  fs::permissions(root / "closed", fs::perms::none);
  fs::permissions(root / "unreadable.txt", fs::perms::none);
  client->withoutModeOverride();
  EXPECT_EQ(run({"incremental", dir(root), "-subdir=yes"}), 4) << out();
  const std::string o = out();
  EXPECT_TRUE(has(o, (root / "closed").string() + " is denied")) << o;
  EXPECT_TRUE(has(o, "unreadable.txt")) << o;
  EXPECT_TRUE(has(o, "failed:                   2")) << o;
  EXPECT_EQ(inserts("a.txt"), 1u);
  fs::permissions(root / "closed", fs::perms::owner_all);
}

// An operand given as an empty text (a script's unset variable) is
// refused; it is neither the current directory nor "no operand", which
// would back up the whole machine.
TEST_F(EdgeTrees, AnEmptyOperandIsRefused) {
  for (const char* command : {"incremental", "selective"}) {
    SCOPED_TRACE(command);
    EXPECT_NE(run({command, ""}), 0) << out();
    EXPECT_TRUE(has(out(), "QRV1071E") || has(out(), "QRV1081E")) << out();
    EXPECT_EQ(zqtest::count(srv->log(), "in", "BackIns"), 0u) << out();
  }
}

// Names a hostile server sends that the restore refuses are shown with
// the name and the reason and counted failed, on both roads; the objects
// that are sound are restored.
TEST_F(EdgeTrees, RefusedNamesAreShownWithTheirReason) {
  file("a/one.txt", "one");
  backup();
  startServer({"--hostile", "names"});
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"restore", dir(root / "a") + "*", dir(base / "nq")}},
      {{"restore", (root / "a/one.txt").string(), dir(base / "q")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(run(c.args), 4) << out();
    const std::string o = out();
    EXPECT_TRUE(has(o, "QRV4050E The server sent the object")) << o;
    EXPECT_TRUE(has(o, "escape-dotdot, which is not restored: empty, \".\" or \"..\" component")) << o;
    EXPECT_TRUE(has(o, "escape-outside, which is not restored: outside what was asked")) << o;
    EXPECT_FALSE(has(o, "QRV1026E")) << o;
    EXPECT_FALSE(has(o, "failed:                   0")) << o;
  }
  EXPECT_EQ(read(base / "nq/a/one.txt"), "one");
  EXPECT_EQ(read(base / "q/one.txt"), "one");
  EXPECT_FALSE(fs::exists("/outside"));
}

}  // namespace
