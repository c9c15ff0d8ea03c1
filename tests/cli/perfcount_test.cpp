// The performance counters of the progress handlers.
#include <gtest/gtest.h>

#include <cstring>

#include "perfcount.h"

namespace {

TEST(PerformanceCounters, NeverActiveOnThisPlatform) {
  perfCounters_t r;
  // Filling the record with 0xAB first makes sure that the zeros checked below were written by the
  // call and were not there by chance.
  std::memset(&r, 0xAB, sizeof r);
  EXPECT_EQ(initPerformanceCounterData(&r), 0);
  EXPECT_EQ(r.active, 0);
  EXPECT_EQ(r.timer, nullptr);
  EXPECT_EQ(r.objects, 0u);
  reportPerformanceCounterData(&r);
  cleanupPerformanceCounterData(&r);
  EXPECT_EQ(r.sentRate, 0.0);
}

}  // namespace
