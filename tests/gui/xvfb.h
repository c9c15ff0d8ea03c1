// A private X server for graphical tests: Xvfb on a display number that the
// server picks itself (-displayfd), no TCP listener, ended by its pid. The
// server also ends when the test process dies, since it is started with a
// parent-death signal.
//
//   zqgui::Xvfb x(24);
//   ASSERT_TRUE(x.ok()) << x.error();
//   setenv("DISPLAY", x.display().c_str(), 1);
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "childproc.h"

namespace zqgui {

class Xvfb {
 public:
  explicit Xvfb(int depth, int width = 1280, int height = 1024) { start(depth, width, height); }
  ~Xvfb() { stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return pid_ > 0 && !display_.empty(); }
  const std::string& error() const { return error_; }
  // ":N", for DISPLAY.
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

  // SIGTERM, then SIGKILL when it has not ended within graceMs.
  void stop(int graceMs = 5000) {
    if (pid_ <= 0) return;
    zqtest::endChild(pid_, graceMs);
    pid_ = -1;
    display_.clear();
    std::error_code ec;
    if (!logPath_.empty()) std::filesystem::remove(logPath_, ec);
  }

 private:
  static constexpr int kDisplayFd = 3;

  void start(int depth, int width, int height) {
    std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    logPath_ = base + "/zqxvfb.XXXXXX";
    int logFd = mkstemp(logPath_.data());
    if (logFd < 0) {
      error_ = "cannot make a log file under " + base;
      logPath_.clear();
      return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      close(logFd);
      error_ = "pipe failed";
      return;
    }
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-nolisten", "tcp",
                                     "-noreset", "-screen", "0", screen};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      dup2(logFd, STDOUT_FILENO);
      dup2(logFd, STDERR_FILENO);
      if (fds[1] == kDisplayFd)
        fcntl(kDisplayFd, F_SETFD, 0);
      else
        dup2(fds[1], kDisplayFd);  // the copy is without close-on-exec
      int devnull = open("/dev/null", O_RDONLY);
      if (devnull >= 0) dup2(devnull, STDIN_FILENO);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    close(logFd);
    if (pid < 0) {
      close(fds[0]);
      error_ = "fork failed";
      return;
    }
    pid_ = pid;
    std::string number = readNumber(fds[0]);
    close(fds[0]);
    if (number.empty()) {
      error_ = "Xvfb did not report a display: " + slurp(logPath_);
      stop();
      return;
    }
    display_ = ":" + number;
  }

  // The display number line that Xvfb writes once it accepts connections;
  // empty when it ends or stays silent for 30 s.
  static std::string readNumber(int fd) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string text;
    for (;;) {
      std::size_t nl = text.find('\n');
      if (nl != std::string::npos) return text.substr(0, nl);
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return {};
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return {};
      if (p.revents == 0) continue;
      char buf[32];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return {};
      text.append(buf, static_cast<std::size_t>(n));
    }
  }

  static std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }

  pid_t pid_ = -1;
  std::string display_, error_, logPath_;
};

}  // namespace zqgui
