// The line editor's screen as a real terminal emulator (tmux) draws it:
// lines that run on over several rows, moves back across a row's start,
// and the redraw after an insertion or a deletion.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ptyharness.h"

extern char** environ;

namespace {

// Runs a program (found on PATH, no shell) and gives its standard output;
// it is killed when it has not ended in 10 seconds.
std::string run(const std::vector<std::string>& args) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  std::string text;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (rc == 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int st;
  if (rc == 0) waitpid(pid, &st, 0);
  return text;
}

class Tmux {
 public:
  Tmux(int cols, int rows) : sock_("zqedit" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
    // exec: the pane's process is the program itself, whose reads idle() counts.
    run({"tmux", "-L", sock_, "-f", "/dev/null", "new-session", "-d", "-x", std::to_string(cols), "-y",
         std::to_string(rows), "exec '" ZQ_EDITDEMO "'"});
  }
  ~Tmux() { run({"tmux", "-L", sock_, "kill-server"}); }

  void keys(const std::vector<std::string>& k) {
    for (const auto& name : k) sent_ += keyBytes(name);
    send(k);
  }
  void text(const std::string& t) {
    sent_ += t.size();
    send({"-l", t});
  }
  void repeat(const std::string& key, int n) {
    sent_ += static_cast<unsigned long long>(n) * keyBytes(key);
    send({"-N", std::to_string(n), key});
  }

  // Waits until the program has read every byte sent to it and waits in
  // poll for more: what it does with a key is done by then. A key that
  // drops type-ahead (Insert, and others that show nothing) needs this
  // before the next keys are sent, or they may be dropped with it.
  // send-keys may return before tmux has written the bytes to the pane,
  // hence the count.
  bool idle() {
    return started() && waitUntil([&] { return zqpty::bytesRead(pid_) - base_ == sent_ && zqpty::sleepsInPoll(pid_); });
  }

  std::vector<std::string> screen() {
    std::istringstream in(run({"tmux", "-L", sock_, "capture-pane", "-p"}));
    std::vector<std::string> rows;
    for (std::string l; std::getline(in, l);) rows.push_back(l);
    return rows;
  }
  std::string cursor() {
    std::string c = run({"tmux", "-L", sock_, "display-message", "-p", "#{cursor_x},#{cursor_y}"});
    while (!c.empty() && c.back() == '\n') c.pop_back();
    return c;
  }
  // Waits until rows from `from` on begin with want (and the cursor is at
  // cursor, when given).
  bool waitFor(size_t from, const std::vector<std::string>& want, const std::string& where = "") {
    return waitUntil(
        [&] {
          std::vector<std::string> s = screen();
          bool same = s.size() >= from + want.size();
          for (size_t i = 0; same && i < want.size(); ++i) same = s[from + i] == want[i];
          return same && (where.empty() || cursor() == where);
        },
        20);
  }
  std::string dump() {
    std::string d;
    for (const auto& r : screen()) d += "|" + r + "|\n";
    d += "cursor " + cursor();
    if (pid_ > 0)
      d += ", bytes read " + std::to_string(zqpty::bytesRead(pid_) - base_) + " of " + std::to_string(sent_);
    return d;
  }

 private:
  template <typename Pred>
  static bool waitUntil(Pred pred, int stepMs = 2) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (pred()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
  }

  // What tmux writes for each key these tests press (cursor keys in their
  // normal mode).
  static unsigned long long keyBytes(const std::string& name) {
    static const std::map<std::string, unsigned long long> bytes = {
        {"Left", 3}, {"Right", 3}, {"IC", 4}, {"BSpace", 1}, {"Enter", 1}};
    auto it = bytes.find(name);
    EXPECT_NE(it, bytes.end()) << "no byte count for the key " << name;
    return it == bytes.end() ? 0 : it->second;
  }

  // Before the first key: the program's reads so far (its start) are not
  // keys; once it waits in poll, it waits for the first key.
  bool started() {
    if (pid_ > 0) return true;
    std::string p = run({"tmux", "-L", sock_, "display-message", "-p", "#{pane_pid}"});
    pid_t pid = static_cast<pid_t>(std::atoi(p.c_str()));
    if (pid <= 0 || !waitUntil([&] { return zqpty::sleepsInPoll(pid); })) return false;
    base_ = zqpty::bytesRead(pid);
    pid_ = pid;
    return true;
  }

  void send(const std::vector<std::string>& k) {
    EXPECT_TRUE(started()) << "the program in the pane never waited for a key";
    std::vector<std::string> a = {"tmux", "-L", sock_, "send-keys"};
    a.insert(a.end(), k.begin(), k.end());
    run(a);
  }

  std::string sock_;
  pid_t pid_ = -1;
  unsigned long long base_ = 0;  // the program's reads before the first key
  unsigned long long sent_ = 0;  // bytes of the keys sent since
  static inline int count_ = 0;
};

TEST(EditorScreen, RunsOnAcrossRowsAndMovesBack) {
  Tmux t(30, 10);  // 29 usable columns: 28 characters a row behind the prompt
  ASSERT_TRUE(t.waitFor(0, {">"})) << t.dump();
  const std::string text = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";  // 50
  t.text(text);
  ASSERT_TRUE(t.waitFor(0, {"> abcdefghijklmnopqrstuvwxyzAB", "  CDEFGHIJKLMNOPQRSTUVWX"}, "24,1")) << t.dump();
  // Back across the second row's start, then two characters overwritten.
  t.repeat("Left", 30);
  ASSERT_TRUE(t.waitFor(0, {"> abcdefghijklmnopqrstuvwxyzAB"}, "22,0")) << t.dump();
  t.text("XY");
  ASSERT_TRUE(t.waitFor(0, {"> abcdefghijklmnopqrstXYwxyzAB", "  CDEFGHIJKLMNOPQRSTUVWX"}, "24,0")) << t.dump();
  t.keys({"Enter"});
  std::string line = text;
  line.replace(20, 2, "XY");
  ASSERT_TRUE(t.waitFor(2, {"[" + line.substr(0, 29), line.substr(29) + "]", ">"})) << t.dump();
}

TEST(EditorScreen, InsertAndDeleteRedrawTheRest) {
  Tmux t(30, 10);
  ASSERT_TRUE(t.waitFor(0, {">"})) << t.dump();
  std::string text;
  for (int i = 0; i < 4; ++i) text += "0123456789";
  t.text(text);
  t.repeat("Left", 35);
  t.keys({"IC"});  // insert mode; it drops what was typed behind it
  ASSERT_TRUE(t.idle()) << t.dump();
  t.text("++");
  ASSERT_TRUE(t.waitFor(0, {"> 01234++567890123456789012345", "  67890123456789"}, "9,0")) << t.dump();
  t.repeat("Left", 2);
  // 7f deletes under the cursor in this table, and drops what was typed
  // behind it: one at a time.
  t.keys({"BSpace"});
  ASSERT_TRUE(t.waitFor(0, {"> 01234+5678901234567890123456", "  7890123456789"}, "7,0")) << t.dump();
  t.keys({"BSpace"});
  // The text is as before; what it no longer covers is blanked.
  ASSERT_TRUE(t.waitFor(0, {"> 0123456789012345678901234567", "  890123456789"}, "7,0")) << t.dump();
  ASSERT_EQ(t.screen().at(1), "  890123456789");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor(2, {"[" + text.substr(0, 29), text.substr(29) + "]"})) << t.dump();
}

}  // namespace
