// What the agent's tests share: the unprivileged users they run clients
// as, a process run as one of them with pipes to it, and an installation
// of the agent in a directory of the test's own (the program set-user-id
// to the super-user, its options, messages and password file).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "password.h"
#include "pswdfile.h"

namespace tcatest {

struct User {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
};

// Made once for all test programs; they run side by side, so the user
// table is changed under a lock.
inline bool ensureUser(const char* name, User* u) {
  if (!getpwnam(name)) {
    int lock = open("/tmp/zqtca-useradd.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0) flock(lock, LOCK_EX);
    if (!getpwnam(name)) {
      std::string cmd = std::string("useradd -M -N -r -s /usr/sbin/nologin ") + name + " >/dev/null 2>&1";
      (void)std::system(cmd.c_str());
    }
    if (lock >= 0) close(lock);
  }
  passwd* p = getpwnam(name);
  if (!p) return false;
  *u = {p->pw_uid, p->pw_gid, name};
  return true;
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream t;
  t << in.rdbuf();
  return t.str();
}

inline void writeFile(const std::string& path, const std::string& text, mode_t mode, uid_t uid = 0, gid_t gid = 0) {
  std::ofstream(path, std::ios::binary) << text;
  chown(path.c_str(), uid, gid);
  chmod(path.c_str(), mode);
}

// A program run as a user: standard input and output through pipes,
// standard error into a file; ended by its pid.
class Proc {
 public:
  Proc(const std::string& prog, const std::vector<std::string>& args, const User& u,
       const std::vector<std::string>& env, const std::string& cwd, const std::string& errPath)
      : errPath_(errPath) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> argStore = {prog};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argStore) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore = env;
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LANG", "LC_ALL"})
      if (const char* v = std::getenv(keep)) envStore.push_back(std::string(keep) + "=" + v);
    envStore.push_back("PATH=/usr/bin:/bin");
    for (auto& e : envStore) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (err >= 0) dup2(err, STDERR_FILENO);
      if (setgroups(0, nullptr) != 0 || setresgid(u.gid, u.gid, u.gid) != 0 || setresuid(u.uid, u.uid, u.uid) != 0)
        _exit(90);
      if (chdir(cwd.c_str()) != 0) _exit(91);
      execve(prog.c_str(), argv.data(), envp.data());
      _exit(92);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Proc() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      wait(1000);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }
  Proc(const Proc&) = delete;
  Proc& operator=(const Proc&) = delete;

  pid_t pid() const { return pid_; }
  std::string err() const { return slurp(errPath_); }
  const std::string& output() const { return text_; }

  // Reads output until a line starts with key (or the time is up); that
  // line's value.
  std::string until(const std::string& key, int timeoutMs = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      std::istringstream lines(text_);
      for (std::string l; std::getline(lines, l);)
        if (l.rfind(key + " ", 0) == 0 || l == key) return l.size() > key.size() ? l.substr(key.size() + 1) : "";
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || out_ < 0) return "(none)";
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) {
        close(out_);
        out_ = -1;
        continue;
      }
      text_.append(buf, static_cast<size_t>(n));
    }
  }
  // Every "key value" line of the output once it ends.
  std::map<std::string, std::string> report(int timeoutMs = 30000) {
    until("\x01never", timeoutMs);
    std::map<std::string, std::string> r;
    std::istringstream lines(text_);
    for (std::string l; std::getline(lines, l);) {
      size_t sp = l.find(' ');
      r[l.substr(0, sp)] = sp == std::string::npos ? "" : l.substr(sp + 1);
    }
    return r;
  }
  void say(const std::string& line) {
    std::string l = line + "\n";
    (void)!write(in_, l.data(), l.size());
  }
  // The wait status, or -1 when it did not end in time (it is killed).
  int wait(int timeoutMs = 30000) {
    if (pid_ <= 0) return status_;
    for (int waited = 0;; waited += 5) {
      int st = 0;
      pid_t r = waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        status_ = st;
        return st;
      }
      if (waited >= timeoutMs) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &st, 0);
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  void killHard() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  int status_ = -1;
  std::string text_;
  std::string errPath_;
};

// A port TCPPORT can name (1000 to 32767, below the ephemeral ones), tried
// until start(port) succeeds.
template <typename Start>
bool onOptionPort(Start&& start) {
  static unsigned seed = static_cast<unsigned>(getpid()) * 7919u;
  for (int attempt = 0; attempt < 40; ++attempt) {
    seed = seed * 1103515245u + 12345u;
    int port = 20000 + static_cast<int>((seed >> 8) % 12000);
    if (start(port)) return true;
  }
  return false;
}

// The agent installed in a fresh directory: top/inst holds the program
// (the super-user's, set-user-id), the message repository, zqv.sys and the
// test client; top/pw the password files; top/home is the user's.
class Install {
 public:
  Install(const std::string& agentBinary, const User& user) {
    char tmpl[] = "/tmp/zqtcaXXXXXX";
    if (!mkdtemp(tmpl)) return;
    top = tmpl;
    chmod(top.c_str(), 0755);
    struct statvfs vfs;
    if (statvfs(top.c_str(), &vfs) == 0 && (vfs.f_flag & ST_NOSUID)) {
      error = "/tmp is mounted nosuid";
      return;
    }
    inst = top + "/inst";
    pw = top + "/pw";
    home = top + "/home";
    mkdir(inst.c_str(), 0755);
    mkdir(pw.c_str(), 0700);
    mkdir(home.c_str(), 0700);
    chown(home.c_str(), user.uid, user.gid);
    copy(agentBinary, agent(), 04755);
    copy(ZQ_BINARY_DIR "/zqcameng.txt", inst + "/zqcameng.txt", 0644);
    copy(ZQ_TCA_CLIENT, client(), 0755);
    copy(ZQ_TCA_PROBE, probe(), 0755);
  }
  ~Install() {
    if (!top.empty()) std::filesystem::remove_all(top);
  }
  Install(const Install&) = delete;
  Install& operator=(const Install&) = delete;

  bool ok() const { return !top.empty() && error.empty(); }
  std::string agent() const { return inst + "/zqvtca"; }
  std::string client() const { return inst + "/zq_tcaclient"; }
  std::string probe() const { return inst + "/zq_tcaprobe"; }

  // The system options file of the installation, with one stanza.
  void systemOptions(const std::string& server, int port, const std::string& passwordDir,
                     const std::string& extra = "") {
    writeFile(inst + "/zqv.sys",
              "SERVERNAME " + server + "\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " + std::to_string(port) +
                  "\n  PASSWORDDIR " + passwordDir + "\n  NODENAME NODE1\n  PASSWORDACCESS GENERATE\n" + extra,
              0644);
  }

  // A stored password as the installation keeps it (the super-user's, 0600).
  static bool storePassword(const std::string& path, const char* password, uid_t owner = 0) {
    sessInstallPlatformHooks();  // the file's records are enciphered through them
    psPswdFileInfo_t fi{};
    fi.path = path.c_str();
    if (psSetUpDesKey(fi.key, nullptr) != 0) return false;
    if (owner != 0) {
      fi.setFileUID = 1;
      fi.savedFileuid = owner;
      fi.savedFilegid = 0;
    }
    return psWritePswdFileFI(&fi, password) == 0;
  }

  std::string top, inst, pw, home, error;

 private:
  void copy(const std::string& from, const std::string& to, mode_t mode) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    chown(to.c_str(), 0, 0);
    chmod(to.c_str(), mode);  // after the owner: a change of owner clears the set-user-id bit
  }
};

}  // namespace tcatest
