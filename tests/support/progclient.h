// Runs one of the programs as its own process against the storage-server
// stand-in: a directory of its own holds the message repository and the
// options files (the system file's stanza names the stand-in's port), its
// standard input comes from a file or a FIFO the test holds, its output
// goes to a file, and the test reads its exit status. Header-only, for
// test programs built with ZQ_BINARY_DIR.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "childwait.h"
#include "reachable.h"
#include "standin.h"

namespace zqtest {

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void spit(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

class ProgramClient {
 public:
  // systemOptions: the text of zqv.sys; userOptions: that of zqv.opt.
  ProgramClient(std::string program, const std::string& systemOptions, const std::string& userOptions)
      : program_(std::move(program)) {
    char tmpl[] = "/tmp/zqprogXXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::copy_file(ZQ_BINARY_DIR "/zqcameng.txt", dir / "zqcameng.txt");
    spit(dir / "zqv.sys", systemOptions);
    spit(dir / "zqv.opt", userOptions);
  }
  ~ProgramClient() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  ProgramClient(const ProgramClient&) = delete;
  ProgramClient& operator=(const ProgramClient&) = delete;

  // The environment the program runs in, for a caller that starts it itself.
  // A variable the test sets in env replaces the one of the same name.
  std::vector<std::pair<std::string, std::string>> environment() const {
    std::vector<std::pair<std::string, std::string>> all = {
        {"ZQV_DIR", dir.string()}, {"ZQV_CONFIG", (dir / "zqv.opt").string()}, {"LANG", "C"}, {"LC_ALL", "C"}};
    for (const auto& [k, v] : env) {
      bool replaced = false;
      for (auto& e : all)
        if (e.first == k) e.second = v, replaced = true;
      if (!replaced) all.emplace_back(k, v);
    }
    return all;
  }
  std::vector<std::pair<std::string, std::string>> env;

  // Later runs run as this user and group (a test that made them): the
  // directory becomes theirs to write the error log in, its files readable,
  // and the program runs from a copy in it, which the user can reach
  // wherever the build lies. False when the copy cannot be made.
  bool runAs(uid_t uid, gid_t gid) {
    uid_ = uid;
    gid_ = gid;
    namespace fs = std::filesystem;
    fs::permissions(dir, fs::perms::all);
    std::string copy = copyInto(program_, dir.string());
    if (copy.empty()) return false;
    program_ = copy;
    for (const auto& e : fs::directory_iterator(dir))
      fs::permissions(e.path(), fs::perms::others_read | fs::perms::group_read, fs::perm_options::add);
    return true;
  }

  // Later runs lack the super-user's right to pass over file modes, so
  // that a file of mode 0 cannot be read by them either.
  void withoutModeOverride() { noModeOverride_ = true; }

  // Runs the program with args and standard input from a file holding
  // input; waits at most 30 s. The exit status, or -1.
  int run(const std::vector<std::string>& args, const std::string& input = "") {
    spit(dir / "stdin", input);
    pid_t pid = start(args, (dir / "stdin").string());
    return finish(pid);
  }

  pid_t start(const std::vector<std::string>& args, const std::string& stdinPath) {
    std::vector<std::string> all = {program_};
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
      if (uid_ != 0 && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0)) _exit(126);
      if (noModeOverride_ && geteuid() == 0 && !dropModeOverride()) _exit(125);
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

  static int finish(pid_t pid, int seconds = 30) { return finishWithin(pid, seconds); }

  std::string output() const { return slurp(dir / "out"); }
  std::filesystem::path file(const std::string& name) const { return dir / name; }

  std::filesystem::path dir;

 private:
  // Out of the bounding set, so that the program does not get them back
  // when it is started, and out of the sets it could inherit them from.
  static bool dropModeOverride() {
    const int caps[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    for (int c : caps)
      if (prctl(PR_CAPBSET_DROP, c, 0, 0, 0) != 0) return false;
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &hdr, data) != 0) return false;
    for (int c : caps) data[0].inheritable &= ~(1u << c);
    return syscall(SYS_capset, &hdr, data) == 0;
  }

  std::string program_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool noModeOverride_ = false;
};

}  // namespace zqtest
