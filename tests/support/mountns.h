// Tests that mount file systems do it in a child with a private mount
// namespace, so that nothing they mount outlives them or reaches the
// machine; and the output of a shell command for the checks against
// outside tools. Header-only.
//
//   std::string said;
//   int rc = zqtest::inMountNamespace(said, [&](std::string& out) { ...; return 0; });
//   if (rc == zqtest::kNoNamespace) GTEST_SKIP();
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace zqtest {

// Exit codes of the child beside fn's own.
constexpr int kNoNamespace = 77;   // no private mount namespace
constexpr int kNoMount = 78;       // fn says a mount it needs failed
constexpr int kNoPipe = 79;

// Runs fn(text) in a child with a private mount namespace (and cwd as its
// current directory, when given); returns the child's exit code, fn's
// result or one of the codes above, and what fn put in text in said.
template <class F>
int inMountNamespace(std::string& said, F fn, const std::string& cwd = "") {
  int p[2];
  if (pipe(p) != 0) return kNoPipe;
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(kNoNamespace);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(kNoNamespace);
    std::string text;
    int rc = fn(text);
    for (size_t done = 0; done < text.size();) {
      ssize_t n = write(p[1], text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(kNoPipe);
      done += static_cast<size_t>(n);
    }
    _exit(rc);
  }
  close(p[1]);
  char buf[4096];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    said.append(buf, static_cast<size_t>(n));
  }
  close(p[0]);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : 200;
}

// The same for fn() without a text.
template <class F>
int inMountNamespace(F fn) {
  std::string unused;
  return inMountNamespace(unused, [&](std::string&) { return fn(); });
}

// What the shell command writes to its standard output.
inline std::string shellOutput(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace zqtest
