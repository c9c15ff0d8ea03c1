// The core with the program's message repository open, for the tests of the
// administrative client's parts.
#pragma once

#include <gtest/gtest.h>

#include "heap.h"
#include "msgrepo.h"
#include "nls.h"
#include "optseam.h"

namespace admtest {

class RepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zqCoreInit(), 0);
    optSeamSetReaders(nullptr);
    ASSERT_EQ(nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, "/dev/null"), 0);
  }
  void TearDown() override {
    nlterm();
    zqCoreCleanUp();
  }
};

}  // namespace admtest
