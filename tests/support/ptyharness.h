// Runs a piece of the console in a process of its own on a new
// pseudo-terminal, as a job of a terminal session: a session leader holds
// the terminal and a worker in a process group of its own runs the body,
// in the foreground (or in the background when asked). The test writes keys
// to the terminal, reads what the worker shows, reads the worker's report
// lines from a pipe, checks the terminal's modes, sends signals and resizes
// the window. Every wait is bounded; the destructor kills what is left.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace zqpty {

// What /proc shows of a process: the bytes its reads have returned, and
// whether it sleeps in poll (waiting for input, done with what came before).
inline unsigned long long bytesRead(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  unsigned long long n = 0;
  while (f >> key >> n)
    if (key == "rchar:") return n;
  return 0;
}
inline char processState(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t p = all.rfind(')');
  return p != std::string::npos && p + 2 < all.size() ? all[p + 2] : '?';
}
inline bool sleepsInPoll(pid_t pid) {
  if (processState(pid) != 'S') return false;
  std::ifstream f("/proc/" + std::to_string(pid) + "/wchan");
  std::string wchan;
  f >> wchan;
  return wchan.find("poll") != std::string::npos;
}

// The worker's side: report lines to the test and wait for its go.
struct Worker {
  int reportFd = -1;
  int goFd = -1;

  void report(const std::string& line) const {
    std::string l = line + "\n";
    ssize_t w = ::write(reportFd, l.data(), l.size());
    (void)w;
  }
  // Waits (at most 10 s) for the test's go; false when none came.
  bool waitGo() const {
    pollfd p{goFd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    char c;
    return ::read(goFd, &c, 1) == 1;
  }
};

// Bytes shown as text: printable ones as they are, others as \xNN.
inline std::string visible(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      out += b;
    }
  }
  return out;
}

struct Options {
  bool foreground = true;
  unsigned short rows = 24, cols = 80;
  std::vector<std::pair<std::string, std::string>> env;  // set in the worker; empty value unsets
  bool isig = true;                                      // the terminal turns ^C, ^Z into signals

  Options& size(unsigned short r, unsigned short c) { rows = r; cols = c; return *this; }
  Options& set(const std::string& k, const std::string& v) { env.emplace_back(k, v); return *this; }
  Options& noSignals() { isig = false; return *this; }
  Options& background() { foreground = false; return *this; }
};

class PtyChild {
 public:
  using Body = std::function<int(const Worker&)>;

  PtyChild(Body body, Options opt = {}) {
    winsize ws{};
    ws.ws_row = opt.rows;
    ws.ws_col = opt.cols;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    if (!opt.isig) {
      termios t;
      tcgetattr(slave_, &t);
      t.c_lflag &= ~static_cast<tcflag_t>(ISIG);
      tcsetattr(slave_, TCSANOW, &t);
    }
    // Nothing the test process has buffered may reach the worker's terminal.
    std::fflush(nullptr);
    int rep[2], go[2], pid[2];
    if (pipe2(rep, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0 || pipe2(pid, O_CLOEXEC) != 0) return;
    leader_ = fork();
    if (leader_ == 0) {
      close(master_);
      close(rep[0]);
      close(go[1]);
      close(pid[0]);
      runLeader(body, opt, Worker{rep[1], go[0]}, pid[1]);
    }
    close(rep[1]);
    close(go[0]);
    close(pid[1]);
    reportFd_ = rep[0];
    goFd_ = go[1];
    pid_t w = -1;
    pollfd p{pid[0], POLLIN, 0};
    if (poll(&p, 1, 10000) > 0 && ::read(pid[0], &w, sizeof w) == static_cast<ssize_t>(sizeof w)) worker_ = w;
    close(pid[0]);
  }

  ~PtyChild() {
    if (worker_ > 0) kill(worker_, SIGKILL);
    if (leader_ > 0) {
      kill(leader_, SIGKILL);
      int st;
      while (waitpid(leader_, &st, 0) < 0 && errno == EINTR) {
      }
    }
    for (int fd : {master_, slave_, reportFd_, goFd_})
      if (fd >= 0) close(fd);
  }

  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  bool ok() const { return worker_ > 0; }
  pid_t worker() const { return worker_; }

  // Keys typed at the terminal; reaches false for keys the terminal turns
  // into signals (they are never read).
  void type(std::string_view keys, bool reaches = true) {
    while (!keys.empty()) {
      ssize_t w = ::write(master_, keys.data(), keys.size());
      if (w <= 0) return;
      if (reaches) typed_ += static_cast<unsigned long long>(w);
      keys.remove_prefix(static_cast<size_t>(w));
    }
  }
  // Waits until the worker has read every typed byte and waits in poll
  // for more: what it does with a key is done by then. Typed bytes may
  // still be on their way to the terminal's input queue, so the worker's
  // count of bytes read must have reached what was typed. (For workers
  // that read nothing but the terminal.)
  bool waitIdle(int timeoutMs = 5000) const {
    return waitUntil(
        [&] {
          int queued = 0;
          if (ioctl(slave_, FIONREAD, &queued) != 0 || queued != 0) return false;
          return bytesRead(worker_) >= typed_ && sleepsInPoll(worker_);
        },
        timeoutMs);
  }
  void go() {
    char c = 'g';
    ssize_t w = ::write(goFd_, &c, 1);
    (void)w;
  }

  // Reads the terminal's output until text has appeared after what earlier
  // calls consumed; false when the time ran out.
  bool expect(std::string_view text, int timeoutMs = 5000) {
    auto end = deadline(timeoutMs);
    for (;;) {
      size_t at = shown_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (!readSome(master_, shown_, end)) return false;
    }
  }
  const std::string& shown() const { return shown_; }
  // Everything shown so far that expect has not consumed, after a short
  // wait for more.
  std::string rest(int waitMs = 100) {
    auto end = deadline(waitMs);
    while (readSome(master_, shown_, end)) {
    }
    std::string r = shown_.substr(seen_);
    seen_ = shown_.size();
    return r;
  }

  // The worker's next report line.
  std::optional<std::string> report(int timeoutMs = 5000) {
    auto end = deadline(timeoutMs);
    for (;;) {
      size_t nl = reports_.find('\n');
      if (nl != std::string::npos) {
        std::string line = reports_.substr(0, nl);
        reports_.erase(0, nl + 1);
        return line;
      }
      if (!readSome(reportFd_, reports_, end)) return std::nullopt;
    }
  }

  termios modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  bool echoOn() const { return (modes().c_lflag & ECHO) != 0; }
  bool canonicalOn() const { return (modes().c_lflag & ICANON) != 0; }
  // Waits until the terminal's echo is as asked.
  bool waitEcho(bool on, int timeoutMs = 5000) const {
    return waitUntil([&] { return echoOn() == on; }, timeoutMs);
  }

  void signal(int sig) const { kill(worker_, sig); }
  // Waits until the worker is stopped (true) or running again (false).
  bool waitStopped(bool stopped, int timeoutMs = 5000) const {
    return waitUntil([&] { return (state() == 'T') == stopped; }, timeoutMs);
  }
  // The worker's exit status as its leader passed it on, or -1.
  int wait(int timeoutMs = 5000) {
    auto end = deadline(timeoutMs);
    for (;;) {
      int st;
      pid_t r = waitpid(leader_, &st, WNOHANG);
      if (r == leader_) {
        leader_ = -1;
        worker_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      if (std::chrono::steady_clock::now() >= end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  void resize(unsigned short rows, unsigned short cols) const {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = cols;
    ioctl(master_, TIOCSWINSZ, &ws);
  }

 private:
  using Clock = std::chrono::steady_clock;
  static Clock::time_point deadline(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

  template <typename Pred>
  static bool waitUntil(Pred pred, int timeoutMs) {
    auto end = deadline(timeoutMs);
    for (;;) {
      if (pred()) return true;
      if (Clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  static bool readSome(int fd, std::string& into, Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r <= 0) return r < 0 && errno == EINTR;
    char buf[512];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    into.append(buf, static_cast<size_t>(n));
    return true;
  }

  char state() const { return processState(worker_); }

  [[noreturn]] void runLeader(const Body& body, const Options& opt, Worker w, int pidFd) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    int ready[2];
    if (pipe(ready) != 0) _exit(120);
    pid_t worker = fork();
    if (worker == 0) {
      close(ready[0]);
      setpgid(0, 0);
      if (opt.foreground) {
        // Taking the terminal from the background is itself a terminal
        // write; SIGTTOU must not stop it.
        ::signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(slave_, getpgrp());
        ::signal(SIGTTOU, SIG_DFL);
      }
      close(ready[1]);
      for (int fd = 0; fd <= 2; ++fd) dup2(slave_, fd);
      close(slave_);
      // As in a program started on a terminal.
      std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
      for (const auto& [k, v] : opt.env) {
        if (v.empty()) unsetenv(k.c_str());
        else setenv(k.c_str(), v.c_str(), 1);
      }
      int rc = body(w);
      std::fflush(nullptr);
      _exit(rc);
    }
    close(ready[1]);
    char c;
    while (::read(ready[0], &c, 1) < 0 && errno == EINTR) {
    }
    ssize_t wr = ::write(pidFd, &worker, sizeof worker);
    (void)wr;
    int st = 0;
    while (waitpid(worker, &st, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
  }

  int master_ = -1, slave_ = -1;
  int reportFd_ = -1, goFd_ = -1;
  pid_t leader_ = -1, worker_ = -1;
  std::string shown_, reports_;
  size_t seen_ = 0;
  unsigned long long typed_ = 0;
};

}  // namespace zqpty
