// Shared pieces of the message and prompt tests: the program's own message
// repository opened, and standard streams pointed at files for one check.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "heap.h"
#include "msgrepo.h"
#include "nls.h"
#include "optseam.h"

namespace clctest {

// Gives a standard stream a file for the life of the object: what was
// written to it (output), or what it reads (input).
class Capture {
 public:
  explicit Capture(FILE* stream, const std::string& input = "") : stream_(stream), fd_(fileno(stream)) {
    char tmpl[] = "/tmp/zqclcXXXXXX";
    int fd = mkstemp(tmpl);
    path_ = tmpl;
    if (!input.empty()) {
      ssize_t w = write(fd, input.data(), input.size());
      (void)w;
      lseek(fd, 0, SEEK_SET);
    }
    std::fflush(stream_);
    saved_ = dup(fd_);
    dup2(fd, fd_);
    close(fd);
    clearerr(stream_);
  }
  ~Capture() {
    restore();
    std::remove(path_.c_str());
  }

  // What the stream took so far (the capture ends).
  std::string text() {
    restore();
    std::ifstream f(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stream_);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    clearerr(stream_);
  }
  FILE* stream_;
  int fd_;
  int saved_ = -1;
  std::string path_;
};

// The core with the program's repository open and an error log in a
// temporary directory.
class RepoTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  std::string errLog;

  void SetUp() override {
    char tmpl[] = "/tmp/zqclcdirXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    errLog = (dir / "zqverror.log").string();
    ASSERT_EQ(zqCoreInit(), 0);
    // No option object: the message layer reads its defaults.
    optSeamSetReaders(nullptr);
    ASSERT_EQ(nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, errLog.c_str()), 0);
  }
  void TearDown() override {
    optSeamSetReaders(nullptr);
    nlterm();
    zqCoreCleanUp();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string errorLog() const {
    std::ifstream f(errLog);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

}  // namespace clctest
