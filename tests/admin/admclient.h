// Runs zqvadmc as its own process against the storage-server stand-in: a
// directory of its own with the options files naming the stand-in's port
// and the message repository, its output in a file, its exit status.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "childwait.h"
#include "standin.h"

namespace admtest {

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void spit(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// The stand-in on a port the options can name (1000 to 32767), with an
// administrator ADMIN (password SECRET) and a node ALPHA.
inline std::unique_ptr<zqtest::StandIn> startStandIn(int& port, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--admin", "ADMIN=SECRET", "--node", "ALPHA=PW"};
  args.insert(args.end(), extra.begin(), extra.end());
  return zqtest::startOnOptionsPort(port, args);
}

class Client {
 public:
  explicit Client(int port) {
    char tmpl[] = "/tmp/zqadmXXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::copy_file(ZQ_BINARY_DIR "/zqcameng.txt", dir / "zqcameng.txt");
    spit(dir / "zqv.sys",
         "SERVERNAME standin\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " + std::to_string(port) + "\n");
    spit(dir / "zqv.opt", "SERVERNAME standin\n");
  }
  ~Client() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Runs the program with args and standard input from a file holding
  // input; waits at most 30 s. The exit status, or -1.
  int run(const std::vector<std::string>& args, const std::string& input = "") {
    spit(dir / "stdin", input);
    pid_t pid = start(args, (dir / "stdin").string());
    return finish(pid);
  }

  pid_t start(const std::vector<std::string>& args, const std::string& stdinPath) {
    std::vector<std::string> all = {ZQVADMC};
    all.insert(all.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
      int in = open(stdinPath.c_str(), O_RDONLY);
      int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      setenv("ZQV_DIR", dir.c_str(), 1);
      setenv("ZQV_CONFIG", (dir / "zqv.opt").c_str(), 1);
      setenv("LANG", "C", 1);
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

  static int finish(pid_t pid, int seconds = 30) { return zqtest::finishWithin(pid, seconds); }

  std::string output() const { return slurp(dir / "out"); }
  std::filesystem::path file(const std::string& name) const { return dir / name; }

  std::filesystem::path dir;
};

// How often text occurs in s.
inline size_t occurrences(const std::string& s, const std::string& text) {
  size_t n = 0;
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) n++;
  return n;
}

}  // namespace admtest
