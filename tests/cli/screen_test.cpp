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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
    run({"tmux", "-L", sock_, "-f", "/dev/null", "new-session", "-d", "-x", std::to_string(cols), "-y",
         std::to_string(rows), ZQ_EDITDEMO});
  }
  ~Tmux() { run({"tmux", "-L", sock_, "kill-server"}); }

  void keys(const std::vector<std::string>& k) {
    std::vector<std::string> a = {"tmux", "-L", sock_, "send-keys"};
    a.insert(a.end(), k.begin(), k.end());
    run(a);
  }
  void text(const std::string& t) { keys({"-l", t}); }
  void repeat(const std::string& key, int n) { keys({"-N", std::to_string(n), key}); }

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
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      std::vector<std::string> s = screen();
      bool same = s.size() >= from + want.size();
      for (size_t i = 0; same && i < want.size(); ++i) same = s[from + i] == want[i];
      if (same && (where.empty() || cursor() == where)) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::string dump() {
    std::string d;
    for (const auto& r : screen()) d += "|" + r + "|\n";
    return d + "cursor " + cursor();
  }

 private:
  std::string sock_;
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
  t.keys({"IC"});  // insert mode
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
