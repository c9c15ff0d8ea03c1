// Files for the tests of the stores that rewrite a user's file: a private
// directory removed afterwards, whole-file reads and writes, and a file size
// limit under which a rewrite fails part way.
#pragma once

#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace apptest {

struct TempDir {
  std::string path;
  TempDir() {
    char name[] = "/tmp/zqvapp.XXXXXX";
    path = mkdtemp(name) ? name : "";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline size_t entriesIn(const std::string& dir) {
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(dir); it != std::filesystem::directory_iterator(); ++it) ++n;
  return n;
}

// While it lives, no write may take a file past bytes: a longer rewrite
// fails with EFBIG (the signal that would end the process is ignored).
struct FileSizeLimit {
  rlimit saved{};
  void (*savedHandler)(int);
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = saved;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
  }
};

// Sets an environment variable while it lives (the option files' names).
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (had_) setenv(name_, saved_.c_str(), 1);
    else unsetenv(name_);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::string saved_;
  bool had_ = false;
};

// While it lives the process meets files as nobody does (its real and
// saved user stay root, so it comes back): CI runs as root, whom no mode
// keeps out.
struct AsNobody {
  AsNobody() {
    passwd* pw = getpwnam("nobody");
    ok = pw && setresuid(static_cast<uid_t>(-1), pw->pw_uid, static_cast<uid_t>(-1)) == 0;
  }
  ~AsNobody() {
    if (ok) (void)setresuid(static_cast<uid_t>(-1), 0, static_cast<uid_t>(-1));
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;
  bool ok = false;
};

inline uid_t nobodyUid() {
  passwd* pw = getpwnam("nobody");
  return pw ? pw->pw_uid : 0;
}

}  // namespace apptest
