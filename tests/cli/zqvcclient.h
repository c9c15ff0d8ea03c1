// Runs zqvc as its own process: a directory of its own holds the message
// repository and the options files, whose server stanza names the
// stand-in's port; standard input comes from a text or a FIFO the test
// holds, output goes to a file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "standin.h"

namespace zqvctest {

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void spit(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The stand-in on a port an options file can name (1000 to 32767), with
// the node ALPHA (password PW) and a policy set for it.
inline std::unique_ptr<zqtest::StandIn> startStandIn(int& port, const std::string& policyFile,
                                                     std::vector<std::string> extra = {}) {
  std::mt19937 pick(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
  for (int attempt = 0; attempt < 20; attempt++) {
    port = 20000 + static_cast<int>(pick() % 12000);
    std::vector<std::string> args = {"--port", std::to_string(port), "--node", "ALPHA=PW", "--policy", policyFile};
    args.insert(args.end(), extra.begin(), extra.end());
    auto s = std::make_unique<zqtest::StandIn>(args);
    if (s->ok()) return s;
  }
  return nullptr;
}

inline const char* kPolicy =
    "set node=ALPHA default=STANDARD\n"
    "class name=STANDARD number=1\n"
    "backup number=11\n"
    "archive number=12\n";

class Client {
 public:
  explicit Client(int port = 1500) {
    char tmpl[] = "/tmp/zqvcXXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::copy_file(ZQ_BINARY_DIR "/zqcameng.txt", dir / "zqcameng.txt");
    spit(dir / "zqv.sys", "SERVERNAME standin\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " + std::to_string(port) +
                              "\n  NODENAME ALPHA\n");
    spit(dir / "zqv.opt", "SERVERNAME standin\n");
  }
  ~Client() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // The environment the program runs in, for a caller that starts it itself.
  std::vector<std::pair<std::string, std::string>> environment() const {
    return {{"ZQV_DIR", dir.string()}, {"ZQV_CONFIG", (dir / "zqv.opt").string()}, {"LANG", "C"}, {"LC_ALL", "C"}};
  }

  // Runs the program with args and standard input from input; waits at
  // most 30 s. The exit status, or -1.
  int run(const std::vector<std::string>& args, const std::string& input = "") {
    spit(dir / "stdin", input);
    return finish(start(args, (dir / "stdin").string()));
  }

  pid_t start(const std::vector<std::string>& args, const std::string& stdinPath) {
    std::vector<std::string> all = {ZQVC};
    all.insert(all.end(), args.begin(), args.end());
    auto env = environment();
    pid_t pid = fork();
    if (pid == 0) {
      int in = open(stdinPath.c_str(), O_RDONLY);
      int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      // No terminal: the program must not prompt on the test's.
      setsid();
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  static int finish(pid_t pid, int seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      int st;
      if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::string output() const { return slurp(dir / "out"); }
  std::filesystem::path file(const std::string& name) const { return dir / name; }

  std::filesystem::path dir;
};

}  // namespace zqvctest
