/*
 * Checks the timer, sleep and time-of-day routines, letting time pass by moving a timer's start
 * field back instead of waiting. zqvSleep hands its timer to a callback, and sleepCallback uses
 * this to advance the clock while it logs the op codes in order. The time-of-day test takes fixed
 * records for exact differences and live readings for plausible ranges.
 */
#include "timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Timer, PopsOncePerPeriod) {
  zqTimer_t* t = zqCreateTimer();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->active, 0);
  EXPECT_EQ(zqHasTimerPopped(t), 0) << "inactive";
  time_t start = zqStartTimer(t, 60);
  EXPECT_EQ(start, t->start);
  EXPECT_EQ(zqHasTimerPopped(t), 0);
  EXPECT_NEAR(zqTimeRemaining(t), 60.0, 1.0);
  // Moving the start back stands in for waiting; polled every "second".
  int pops = 0;
  // With a period of 60 the pops fall at seconds 60, 120 and 180. A pop must therefore begin a new
  // period, or the polls after 60 would keep counting.
  for (int second = 1; second <= 180; ++second) {
    t->start -= 1;
    pops += zqHasTimerPopped(t);
    if (second == 59) {
      EXPECT_EQ(pops, 0);
    }
    if (second == 60) {
      EXPECT_EQ(pops, 1);
    }
  }
  EXPECT_EQ(pops, 3);
  EXPECT_EQ(t->active, 1) << "a fired timer keeps running";
  t->start -= 100;
  EXPECT_EQ(zqTimeRemaining(t), 0.0) << "never below 0";
  EXPECT_GE(zqElapsedTime(t), 100.0);
  EXPECT_EQ(zqStopTimer(t), t);
  EXPECT_EQ(zqHasTimerPopped(t), 0);
  EXPECT_EQ(zqTimeRemaining(t), 0.0);
  zqDestroyTimer(t);
}

TEST(Timer, ZeroSecondsNeverPops) {
  zqTimer_t* t = zqCreateTimer();
  zqStartTimer(t, 0);
  t->start -= 1000;
  EXPECT_EQ(zqHasTimerPopped(t), 0);
  zqDestroyTimer(t);
}

TEST(Timer, NullIsAnInactiveTimer) {
  EXPECT_EQ(zqStartTimer(nullptr, 5), 0);
  EXPECT_EQ(zqStopTimer(nullptr), nullptr);
  EXPECT_EQ(zqHasTimerPopped(nullptr), 0);
  EXPECT_EQ(zqElapsedTime(nullptr), 0.0);
  EXPECT_EQ(zqTimeRemaining(nullptr), 0.0);
  zqDestroyTimer(nullptr);
}

TEST(Timer, FormatTime) {
  struct { double s; int h, m, sec; } cases[] = {
      {0, 0, 0, 0}, {59.9, 0, 0, 59}, {3725, 1, 2, 5}, {86399, 23, 59, 59}, {360000, 100, 0, 0},
      {-5, 0, 0, 0},
  };
  for (auto& c : cases) {
    int h = -1, m = -1, s = -1;
    zqFormatTime(c.s, &h, &m, &s);
    EXPECT_EQ(h, c.h) << c.s;
    EXPECT_EQ(m, c.m) << c.s;
    EXPECT_EQ(s, c.sec) << c.s;
  }
}

struct SleepLog {
  std::vector<int> ops;
  int pollsBeforeEnd = 0;  // 0: never end; the op 5 "wait" then moves time on
  int polls = 0;
};

int sleepCallback(int op, zqTimer_t* timer, void* user) {
  auto* log = static_cast<SleepLog*>(user);
  log->ops.push_back(op);
  if (op == 1 && log->pollsBeforeEnd && ++log->polls == log->pollsBeforeEnd) return RC_ABORT_BY_USER;
  if (op == 5 && timer) timer->start -= 1;  // one second per wait
  return RC_CONTINUE;
}

TEST(Timer, SleepRunsOutOrEndsByTheCallback) {
  SleepLog ranOut;
  EXPECT_EQ(zqvSleep(2, sleepCallback, &ranOut), 1);
  // Two seconds need two rounds of 1, 2, 5, each wait taking one second off. The next check finds
  // no time left and ends with op 4, while an abort from op 1 ends with op 3 and result 0.
  EXPECT_EQ(ranOut.ops, (std::vector<int>{0, 1, 2, 5, 1, 2, 5, 2, 4}));

  SleepLog ended;
  ended.pollsBeforeEnd = 2;
  EXPECT_EQ(zqvSleep(100, sleepCallback, &ended), 0);
  EXPECT_EQ(ended.ops, (std::vector<int>{0, 1, 2, 5, 1, 3}));
}

TEST(Tod, SubTodAndMidnight) {
  struct timeval later{10, 250000}, earlier{8, 750000};
  EXPECT_DOUBLE_EQ(SubTod(&later, &earlier), 1500000.0);
  struct timeval afterMidnight{5, 0}, beforeMidnight{86395, 0};
  // An earlier time of day counts as the next day: 5 + 86400 - 86395 is 10 seconds, given in
  // microseconds.
  EXPECT_DOUBLE_EQ(SubTod(&afterMidnight, &beforeMidnight), 10000000.0);
  EXPECT_EQ(afterMidnight.tv_sec, 86405) << "the caller's record carries the day";

  struct timeval a, b;
  GetTod(&a);
  GetTod(&b);
  EXPECT_GE(SubTod(&b, &a), 0.0);
  EXPECT_GE(a.tv_usec, 0);
  EXPECT_LT(a.tv_usec, 1000000);
  EXPECT_EQ(timerSleep(0), 1);
}

}  // namespace
