#pragma once
// Shared helpers of the file-layer tests: a scratch directory, file name
// records of real paths, and an unprivileged user made for the test and removed after.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "objectname.h"
#include "heap.h"

namespace fiotest {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::string& path, const std::string& data, mode_t mode = 0644) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, mode);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fd);
}

// A file name record of a full path, split as the engine splits it.
inline fileSpec_t* specOf(const std::string& full) {
  auto slash = full.rfind('/');
  std::string hl = full.substr(0, slash);
  return fmNewFileSpec("/", hl.c_str(), full.substr(slash).c_str());
}

class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zqCoreInit(), 0);
    unsetenv("ZQV_DIR");
    char tmpl[] = "/tmp/fioXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    chmod(dir.c_str(), 0755);
  }
  void TearDown() override {
    std::string cmd = "chmod -R u+rwx '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    if (!user.empty()) {
      std::string del = "userdel " + user + " >/dev/null 2>&1";
      for (int i = 0; i < 50 && std::system(del.c_str()) != 0; ++i) usleep(100000);
    }
    zqCoreCleanUp();
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  // Makes the unprivileged user once per test.
  uid_t plainUser() {
    if (user.empty()) {
      user = "zqvt" + std::to_string(getpid());
      std::string add = "useradd -M -N -r -s /usr/sbin/nologin " + user + " >/dev/null 2>&1";
      for (int i = 0; i < 50 && std::system(add.c_str()) != 0; ++i) usleep(100000);
    }
    struct passwd* pw = getpwnam(user.c_str());
    EXPECT_NE(pw, nullptr) << "useradd failed";
    if (!pw) return 65534;
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    return uid;
  }

  // Runs body as the plain user in a child; its result is the exit status.
  int asPlainUser(const std::function<int()>& body) {
    plainUser();
    pid_t pid = fork();
    if (pid == 0) {
      if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) _exit(200);
      _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  }

  std::string dir;
  std::string user;
  uid_t uid = 0;
  gid_t gid = 0;
};

}  // namespace fiotest
