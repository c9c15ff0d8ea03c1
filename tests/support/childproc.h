// Waiting for and ending a test's child process by its pid, within bounds.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace zqtest {

// Waits up to ms for pid to end. Its wait status; -1 while it still runs;
// 0 when it cannot be waited for.
inline int waitChild(pid_t pid, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return 0;
    if (std::chrono::steady_clock::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// SIGKILL, then its wait status.
inline int killChild(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// SIGTERM, then SIGKILL when it has not ended within graceMs; its wait status.
inline int endChild(pid_t pid, int graceMs) {
  ::kill(pid, SIGTERM);
  int status = waitChild(pid, graceMs);
  return status == -1 ? killChild(pid) : status;
}

}  // namespace zqtest
