// Confirm intervals and when the transaction timer pops, on a clock the
// test moves.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "confirm.h"
#include "enginetest.h"
#include "trace.h"

namespace {

time_t fakeNow = 0;
time_t fakeClock() { return fakeNow; }

class ConfirmTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fakeNow = 1000;
    before = zqSetConfirmClock(fakeClock);
  }
  void TearDown() override {
    zqSetConfirmClock(before);
    for (auto& t : trTestVec) t = trTestEntry{};
    EngineTest::TearDown();
  }
  // The seconds, counted from the start, at which a sender that polls once
  // a second for `seconds` saw the timer pop; each pop is answered as a
  // sender does: counted, and the timer started again.
  std::vector<int> pops(ConfirmSettings* s, int seconds) {
    std::vector<int> at;
    const time_t start = fakeNow;
    zqInitNumberOfConfirmsDone(s);
    zqStartTxnConfirmTimer(s);
    for (int i = 1; i <= seconds; ++i) {
      fakeNow = start + i;
      if (zqHasTxnConfirmTimerPopped(s)) {
        at.push_back(i);
        zqIncrNumberOfConfirmsDone(s);
        zqStartTxnConfirmTimer(s);
      }
    }
    return at;
  }
  zqConfirmClock_t before = nullptr;
};

TEST_F(ConfirmTest, IntervalsFromTheServersTimeOut) {
  struct Case {
    uint32_t commTimeout;
    std::optional<uint32_t> confirmInit, confirmTxnTime;  // test flags
    uint32_t initial, regular;
  };
  const std::vector<Case> cases = {
      {0, {}, {}, 10, 45},    // the server gives none
      {600, {}, {}, 10, 45},  // long ones keep the default
      {55, {}, {}, 10, 45},
      {54, {}, {}, 10, 44},
      {30, {}, {}, 10, 20},
      {11, {}, {}, 10, 1},
      {10, {}, {}, 10, 0},  // too short: no confirms at all
      {1, {}, {}, 10, 0},
      {30, 3, {}, 3, 20},
      {5, {}, 7, 10, 7},
      {30, {}, 0, 10, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commTimeout);
    trTestVec[TT_CONFIRMINIT] = c.confirmInit ? trTestEntry{1, *c.confirmInit} : trTestEntry{};
    trTestVec[TT_CONFIRMTXNTIME] = c.confirmTxnTime ? trTestEntry{1, *c.confirmTxnTime} : trTestEntry{};
    ConfirmSettings* s = zqCreateConfirmSettings(1, c.commTimeout, 0);
    ASSERT_NE(s, nullptr);
    zqSetupConfirmThresholds(s);
    EXPECT_EQ(s->initialInterval, c.initial);
    EXPECT_EQ(s->regularInterval, c.regular);
    EXPECT_EQ(s->txnTimerRunning, 1);
    zqDestroyConfirmSettings(s);
  }
}

TEST_F(ConfirmTest, WhenConfirmsAreExchanged) {
  struct Case {
    uint32_t commTimeout;
    int seconds;
    std::vector<int> pops;
  };
  const std::vector<Case> cases = {
      {0, 150, {10, 55, 100, 145}},
      {30, 75, {10, 30, 50, 70}},
      {55, 60, {10, 55}},
      {10, 300, {}},
      {0, 9, {}},  // a transaction shorter than the initial interval
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commTimeout);
    ConfirmSettings* s = zqCreateConfirmSettings(0, c.commTimeout, 1);
    zqSetupConfirmThresholds(s);
    EXPECT_EQ(pops(s, c.seconds), c.pops);
    EXPECT_EQ(zqGetNumberOfConfirmsDone(s), c.pops.size());
    zqDestroyConfirmSettings(s);
  }
}

TEST_F(ConfirmTest, TheRegularIntervalHoldsInLaterTransactions) {
  ConfirmSettings* s = zqCreateConfirmSettings(0, 30, 0);
  zqSetupConfirmThresholds(s);
  EXPECT_EQ(pops(s, 5), std::vector<int>{});       // first transaction: too short
  EXPECT_EQ(pops(s, 25), (std::vector<int>{10}));  // the first confirm of the settings
  EXPECT_EQ(pops(s, 45), (std::vector<int>{20, 40}));
  EXPECT_EQ(pops(s, 15), std::vector<int>{});
  EXPECT_EQ(zqGetNumberOfConfirmsDone(s), 0u);
  EXPECT_EQ(zqGetTotalConfirmsDone(s), 3u);
  zqDestroyConfirmSettings(s);
}

TEST_F(ConfirmTest, AStoppedOrNeverStartedTimerDoesNotPop) {
  ConfirmSettings* s = zqCreateConfirmSettings(0, 0, 0);
  fakeNow += 100;
  EXPECT_EQ(zqHasTxnConfirmTimerPopped(s), 0);  // no thresholds, no timer
  zqSetupConfirmThresholds(s);
  fakeNow += 100;
  EXPECT_EQ(zqHasTxnConfirmTimerPopped(s), 0);  // made, never started
  // The object timer is never made.
  zqStartObjConfirmTimer(s);
  fakeNow += 1000;
  EXPECT_EQ(zqHasObjConfirmTimerPopped(s), 0);
  zqDestroyConfirmSettings(s);
}

TEST_F(ConfirmTest, ANullRecordIsIgnored) {
  ConfirmSettings* none = nullptr;
  zqSetupConfirmThresholds(none);
  zqStartTxnConfirmTimer(none);
  zqIncrNumberOfConfirmsDone(none);
  zqInitNumberOfConfirmsDone(none);
  zqStartObjConfirmTimer(none);
  EXPECT_EQ(zqHasTxnConfirmTimerPopped(none), 0);
  EXPECT_EQ(zqHasObjConfirmTimerPopped(none), 0);
  EXPECT_EQ(zqGetNumberOfConfirmsDone(none), 0u);
  EXPECT_EQ(zqGetTotalConfirmsDone(none), 0u);
  EXPECT_EQ(zqSessionCommTimeout(nullptr), 0u);
  zqDestroyConfirmSettings(none);
}

}  // namespace
