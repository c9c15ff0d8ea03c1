// The engine's unit tests without a server: the core started, and an error
// log in a temporary directory of the test's own, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "heap.h"
#include "msgrepo.h"
#include "nls.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zqCoreInit(), 0);
    char templ[] = "/tmp/enginetestXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
    nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, nullptr);
    nlResetErrorLogName((dir + "/error.log").c_str());
  }
  void TearDown() override {
    nlterm();
    zqCoreCleanUp();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};
