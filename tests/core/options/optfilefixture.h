// An option object over real option files in a temporary installation
// directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "optfiles.h"
#include "optfixture.h"
#include "optinclexcl.h"

class OptFileTest : public OptionTest {
 protected:
  void SetUp() override {
    for (const char* v : {"ZQV_DIR", "ZQV_CONFIG", "ZQV_LOG"}) unsetenv(v);
    char tmpl[] = "/tmp/zqoptXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("ZQV_DIR", dir.c_str(), 1);
    OptionTest::SetUp();
    ASSERT_EQ(obj->envVarInit(obj), 0);
    error = new_optError();
    ASSERT_NE(error, nullptr);
  }
  void TearDown() override {
    delete_optError(error);
    OptionTest::TearDown();
    std::filesystem::remove_all(dir);
    for (const char* v : {"ZQV_DIR", "ZQV_CONFIG", "ZQV_LOG"}) unsetenv(v);
  }

  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  // Reads the client options file (the named one, or the default).
  int user(const std::string& path = "") {
    copy(path);
    return obj->processOptions(obj, OPT_FILE_USER, buf, SRC_FILE, error);
  }
  // Reads dir/zqv.sys.
  int sys() {
    buf[0] = '\0';
    return obj->processOptions(obj, OPT_FILE_SYSTEM, buf, SRC_FILE, error);
  }
  int sysText(const std::string& text) {
    write("zqv.sys", text);
    return sys();
  }
  // Patterns of the file list, head first, with their mode.
  std::string fileList() {
    std::string s;
    for (OptInclExcl* e = b->fileInExList; e; e = e->nextP)
      s += std::string(e->mode == 1 ? "+" : "-") + e->rawForm + " ";
    return s;
  }
  void copy(const std::string& path) {
    snprintf(buf, sizeof(buf), "%s", path.c_str());
  }

  std::string dir;
  optError* error = nullptr;
  char buf[optPathSize] = {0};
};
