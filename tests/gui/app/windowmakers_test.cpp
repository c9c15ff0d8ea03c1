// The window makers' defaults: with no table installed gui/app makes no
// window and a dialog answers as if cancelled; a table copied out and put
// back is the one installed.
#include <gtest/gtest.h>

#include "windowmakers.h"
#include "zqtypes.h"

namespace {

class WindowMakers : public ::testing::Test {
 protected:
  void SetUp() override { cgGetWindowMakers(&installed); }
  void TearDown() override { cgSetWindowMakers(&installed); }
  cgWindowMakers_t installed{};
};

TEST_F(WindowMakers, WithoutATableEverySlotGivesItsDefault) {
  cgSetWindowMakers(nullptr);
  EXPECT_EQ(cgWinHubNormalView(nullptr, nullptr), nullptr);
  EXPECT_EQ(cgWinHubSmallView(nullptr, nullptr), nullptr);
  EXPECT_EQ(cgWinTraceWindow(nullptr), nullptr);
  cgWinTraceOutput(nullptr, "text");
  EXPECT_EQ(cgWinPreferencesError("f", "t", "l", "m", "1", nullptr), 0);
  EXPECT_EQ(cgWinLoginDialogs(1, nullptr), RC_ABORT_BY_USER);
}

TEST_F(WindowMakers, TheProgramsTableFillsEverySlotAndOneSlotCanBeReplaced) {
  EXPECT_NE(installed.hubNormalView, nullptr);
  EXPECT_NE(installed.hubSmallView, nullptr);
  EXPECT_NE(installed.traceWindow, nullptr);
  EXPECT_NE(installed.traceOutput, nullptr);
  EXPECT_NE(installed.preferencesError, nullptr);
  EXPECT_NE(installed.loginDialogs, nullptr);
  cgWindowMakers_t t = installed;
  t.loginDialogs = [](unsigned type, loginStruct_t*) { return static_cast<int>(type) + 40; };
  cgSetWindowMakers(&t);
  EXPECT_EQ(cgWinLoginDialogs(2, nullptr), 42);
  cgWindowMakers_t back{};
  cgGetWindowMakers(&back);
  EXPECT_EQ(back.loginDialogs, t.loginDialogs);
  EXPECT_EQ(back.hubNormalView, installed.hubNormalView);
}

}  // namespace
