#include <gtest/gtest.h>

#include "heap.h"

TEST(Heap, AllocatesAndFrees) {
  ASSERT_EQ(zqCoreInit(), 0);
  void* p = zqvMalloc(10, "t", 1);
  ASSERT_NE(p, nullptr);
  zqvFree(p, "t", 2);
  EXPECT_EQ(zqCoreCleanUp(), 0);
}
