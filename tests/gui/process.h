// Runs a program of the tests as its own process with a changed
// environment, in a directory of the caller's choice, and collects its
// exit status and output. Bounded: a program that does not end within the
// time is killed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "childproc.h"

namespace zqgui {

struct RunResult {
  int status = -1;  // wait status; -1 when it could not be started or was killed
  std::string out, err;
  bool exitedWith(int code) const { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

struct RunSpec {
  std::vector<std::string> argv;                             // argv[0] is the program's path
  std::map<std::string, std::optional<std::string>> env;     // nullopt: unset
  std::string dir;                                           // empty: the caller's
  int timeoutMs = 30000;
};

inline RunResult runProgram(const RunSpec& spec) {
  RunResult r;
  std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  std::string outPath = base + "/zqguirun.out.XXXXXX", errPath = base + "/zqguirun.err.XXXXXX";
  int outFd = mkstemp(outPath.data());
  int errFd = mkstemp(errPath.data());
  if (outFd < 0 || errFd < 0) return r;
  std::vector<std::string> args = spec.argv;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [k, v] : spec.env) {
      if (v)
        setenv(k.c_str(), v->c_str(), 1);
      else
        unsetenv(k.c_str());
    }
    if (!spec.dir.empty() && chdir(spec.dir.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(outFd);
  close(errFd);
  if (pid > 0) {
    r.status = zqtest::waitChild(pid, spec.timeoutMs);
    if (r.status == -1) zqtest::killChild(pid);
  }
  auto slurp = [](const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  r.out = slurp(outPath);
  r.err = slurp(errPath);
  std::error_code ec;
  std::filesystem::remove(outPath, ec);
  std::filesystem::remove(errPath, ec);
  return r;
}

}  // namespace zqgui
