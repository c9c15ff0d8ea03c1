// Test fixture for the storage-server stand-in (tests/server): starts it with
// the given arguments, waits for its ready line, reads its verb log back, and
// ends it by its pid. Header-only; any test program built with ZQ_BINARY_DIR
// can include it.
//
//   zqtest::StandIn srv({"--server-name", "ALPHA", "--drop-after-verbs", "3"});
//   ASSERT_TRUE(srv.ok()) << srv.error();
//   ... connect to 127.0.0.1:srv.port() ...
//   srv.waitFor([](const auto& log) { return zqtest::count(log, "in", "Ping") == 1; });
//
// Each instance has a temporary directory of its own (removed with it) that
// holds the store (unless it runs in memory), the verb log and the stand-in's
// standard error. The stand-in watches a pipe on its standard input that
// the fixture holds open, so that it ends when the test process dies.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "childproc.h"

#ifndef ZQ_STANDIN_PATH
#define ZQ_STANDIN_PATH ZQ_BINARY_DIR "/tests/server/zqstandin"
#endif

namespace zqtest {

// One line of the verb log:
//   <conn> in|out <name> <code> <length>[ key=value]...
//   <conn> ev <event>[ key=value]...
struct VerbLine {
  int conn = -1;
  std::string dir;            // "in", "out" or "ev"
  std::string name;           // the verb's name, or the event
  std::uint32_t code = 0;     // verbs only
  std::uint64_t length = 0;   // verbs only
  std::map<std::string, std::string> fields;  // values decoded from %XX
  std::string raw;

  bool is(const std::string& d, const std::string& n) const { return dir == d && name == n; }
  bool has(const std::string& key) const { return fields.count(key) != 0; }
  std::string get(const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  }
  // The field as a number; 0 when absent or not a number.
  std::uint64_t num(const std::string& key) const {
    std::string v = get(key);
    char* end = nullptr;
    unsigned long long n = std::strtoull(v.c_str(), &end, 10);
    return !v.empty() && end && *end == 0 ? n : 0;
  }
};

inline std::optional<VerbLine> parseVerbLine(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> tok;
  for (std::string t; in >> t;) tok.push_back(t);
  VerbLine v;
  v.raw = line;
  bool verb = tok.size() >= 5 && (tok[1] == "in" || tok[1] == "out");
  if (!verb && !(tok.size() >= 3 && tok[1] == "ev")) return std::nullopt;
  v.conn = std::atoi(tok[0].c_str());
  v.dir = tok[1];
  v.name = tok[2];
  std::size_t next = 3;
  if (verb) {
    v.code = static_cast<std::uint32_t>(std::strtoul(tok[3].c_str(), nullptr, 10));
    v.length = std::strtoull(tok[4].c_str(), nullptr, 10);
    next = 5;
  }
  for (; next < tok.size(); next++) {
    std::size_t eq = tok[next].find('=');
    if (eq == std::string::npos) return std::nullopt;
    std::string value;
    const std::string& t = tok[next];
    for (std::size_t i = eq + 1; i < t.size(); i++) {
      if (t[i] == '%' && i + 2 < t.size() && std::isxdigit(static_cast<unsigned char>(t[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(t[i + 2]))) {
        value += static_cast<char>(std::stoi(t.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        value += t[i];
      }
    }
    v.fields[t.substr(0, eq)] = value;
  }
  return v;
}

// How many lines of the log are dir/name (of one connection, when conn >= 0).
inline std::size_t count(const std::vector<VerbLine>& log, const std::string& dir, const std::string& name,
                         int conn = -1) {
  std::size_t n = 0;
  for (const auto& l : log)
    if (l.is(dir, name) && (conn < 0 || l.conn == conn)) n++;
  return n;
}

// The first line that is dir/name, if any.
inline std::optional<VerbLine> find(const std::vector<VerbLine>& log, const std::string& dir, const std::string& name,
                                    int conn = -1) {
  for (const auto& l : log)
    if (l.is(dir, name) && (conn < 0 || l.conn == conn)) return l;
  return std::nullopt;
}

// A file that holds the given text while the object lives, for switches
// that read a file (--policy).
class TempFile {
 public:
  explicit TempFile(const std::string& text) {
    std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    path_ = base + "/zqstandin-file.XXXXXX";
    int fd = mkstemp(path_.data());
    if (fd < 0) {
      path_.clear();
      return;
    }
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  }
  ~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The last line of dir that carries key: the verb a refusal names.
inline std::optional<VerbLine> lastWith(const std::vector<VerbLine>& log, const std::string& dir, const std::string& key) {
  std::optional<VerbLine> found;
  for (const auto& l : log)
    if (l.dir == dir && l.has(key)) found = l;
  return found;
}

// A wait status (see StandIn::stop) of a process that exited with code.
inline bool exitedWith(int status, int code) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

class StandIn {
 public:
  enum class Store { Directory, Memory };

  explicit StandIn(std::vector<std::string> args = {}, Store store = Store::Directory) : args_(std::move(args)) {
    std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string templ = base + "/zqstandin.XXXXXX";
    if (!mkdtemp(templ.data())) {
      error_ = "cannot make a temporary directory under " + base;
      return;
    }
    dir_ = templ;
    if (store == Store::Directory) storeDir_ = dir_ + "/store";
    logPath_ = dir_ + "/verbs.log";
    start(0);
  }

  ~StandIn() {
    // A run that did not end cleanly (a sanitizer report, say) is told on
    // standard error before its directory goes.
    int status = stop();
    if (status != -1 && !exitedWith(status, 0))
      std::fprintf(stderr, "zqstandin (%s) ended with wait status %d:\n%s\n", dir_.c_str(), status,
                   slurp(errPath_).c_str());
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // Started and ready.
  bool ok() const { return pid_ > 0 && port_ != 0; }
  // Why the last start failed, with the stand-in's standard error.
  const std::string& error() const { return error_; }
  std::uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& storeDir() const { return storeDir_; }  // empty: in memory
  const std::string& dir() const { return dir_; }
  const std::string& logPath() const { return logPath_; }
  // The wait status of the last run that ended (see waitpid), or -1.
  int lastStatus() const { return lastStatus_; }

  // The log lines of the current run (or of the last one, once it ended).
  std::vector<VerbLine> log() const { return readLog(runOffset_); }
  // The log lines of every run of this instance.
  std::vector<VerbLine> fullLog() const { return readLog(0); }

  // Polls the current run's log until pred holds or the time is up.
  bool waitFor(const std::function<bool(const std::vector<VerbLine>&)>& pred, int timeoutMs = 10000) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (pred(log())) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Ends the stand-in: SIGTERM, then SIGKILL when it has not ended within
  // graceMs. Returns its wait status, or -1 when none was running.
  int stop(int graceMs = 10000) {
    if (pid_ <= 0) return -1;
    return ended(endChild(pid_, graceMs));
  }

  // Ends every stall of the running stand-in now (--stall-ms,
  // --kill-delay-ms): a test stalls it for longer than it would ever wait,
  // and ends the stall once it has seen what it waited for.
  bool endStalls() const { return pid_ > 0 && ::kill(pid_, SIGUSR1) == 0; }

  // Ends it at once with SIGKILL, as a crash would. Returns its wait status.
  int kill() {
    if (pid_ <= 0) return -1;
    return ended(killChild(pid_));
  }

  // Starts it again on the same store, with the same arguments or new ones;
  // samePort asks for the port of the last run (the bind may then fail, when
  // another socket took that port in between).
  bool restart(bool samePort = false) { return restart(args_, samePort); }
  bool restart(std::vector<std::string> args, bool samePort = false) {
    stop();
    args_ = std::move(args);
    return start(samePort ? lastPort_ : 0);
  }

 private:
  int ended(int status) {
    if (stdinFd_ >= 0) close(stdinFd_);
    stdinFd_ = -1;
    pid_ = -1;
    port_ = 0;
    lastStatus_ = status;
    return status;
  }

  std::vector<VerbLine> readLog(std::streamoff from) const {
    std::vector<VerbLine> lines;
    std::ifstream f(logPath_, std::ios::binary);
    if (!f) return lines;
    f.seekg(from);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A line not yet ended by its newline is still being written.
    std::size_t pos = 0;
    for (std::size_t nl; (nl = all.find('\n', pos)) != std::string::npos; pos = nl + 1)
      if (auto v = parseVerbLine(all.substr(pos, nl - pos))) lines.push_back(std::move(*v));
    return lines;
  }

  static std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }

  bool start(std::uint16_t port) {
    error_.clear();
    if (dir_.empty()) return false;
    std::error_code ec;
    runOffset_ = std::filesystem::exists(logPath_, ec) ? static_cast<std::streamoff>(std::filesystem::file_size(logPath_, ec)) : 0;
    errPath_ = dir_ + "/stderr." + std::to_string(++runs_);
    const std::string& errPath = errPath_;
    std::vector<std::string> argv = {ZQ_STANDIN_PATH, "--verb-log", logPath_, "--lifetime", "900", "--watch-stdin"};
    if (!storeDir_.empty()) argv.insert(argv.end(), {"--store", storeDir_});
    if (port) argv.insert(argv.end(), {"--port", std::to_string(port)});
    argv.insert(argv.end(), args_.begin(), args_.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0) return failStart("pipe", errPath);
    if (pipe2(in, O_CLOEXEC) != 0) {
      close(out[0]);
      close(out[1]);
      return failStart("pipe", errPath);
    }
    int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      if (errFd >= 0) dup2(errFd, STDERR_FILENO);
      execv(cargv[0], cargv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (errFd >= 0) close(errFd);
    if (pid < 0) {
      close(in[1]);
      close(out[0]);
      return failStart("fork", errPath);
    }
    pid_ = pid;
    stdinFd_ = in[1];
    bool ready = readReady(out[0]);
    close(out[0]);
    if (!ready) {
      kill();
      return failStart("no ready line", errPath);
    }
    lastPort_ = port_;
    return true;
  }

  // Reads standard output until the ready line, within a bound (a sanitizer
  // build starts slowly on a busy machine).
  bool readReady(int fd) {
    static constexpr const char* kReady = "zqstandin ready port=";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string text;
    for (;;) {
      std::size_t at = text.find(kReady);
      std::size_t nl = at == std::string::npos ? at : text.find('\n', at);
      if (nl != std::string::npos) {
        port_ = static_cast<std::uint16_t>(std::atoi(text.c_str() + at + std::strlen(kReady)));
        return port_ != 0;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
      if (p.revents == 0) continue;
      char buf[256];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      text.append(buf, static_cast<std::size_t>(n));
    }
  }

  bool failStart(const std::string& what, const std::string& errPath) {
    error_ = "zqstandin did not start (" + what + "): " + slurp(errPath);
    return false;
  }

  std::vector<std::string> args_;
  std::string dir_, storeDir_, logPath_, errPath_, error_;
  pid_t pid_ = -1;
  int stdinFd_ = -1;  // the write end of the stand-in's standard input
  std::uint16_t port_ = 0, lastPort_ = 0;
  int lastStatus_ = -1;
  int runs_ = 0;
  std::streamoff runOffset_ = 0;
};

// A stand-in on a port that an options file can name (TCPPORT takes 1000
// to 32767): a few random ports are tried; none when all were taken.
// A port of 127.0.0.1 that the options can name and nothing listens at
// (bound for a moment and let go); 0 when none was found.
inline int unusedPort() {
  std::mt19937 pick(static_cast<unsigned>(getpid()) * 2654435761u ^ static_cast<unsigned>(time(nullptr)));
  for (int attempt = 0; attempt < 50; attempt++) {
    int port = 20000 + static_cast<int>(pick() % 12000);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (free) return port;
  }
  return 0;
}

inline std::unique_ptr<StandIn> startOnOptionsPort(int& port, const std::vector<std::string>& args) {
  std::mt19937 pick(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
  for (int attempt = 0; attempt < 20; attempt++) {
    port = 20000 + static_cast<int>(pick() % 12000);
    std::vector<std::string> all = {"--port", std::to_string(port)};
    all.insert(all.end(), args.begin(), args.end());
    auto s = std::make_unique<StandIn>(all);
    if (s->ok()) return s;
  }
  return nullptr;
}

}  // namespace zqtest
