// A handle of its own on a core of its own, whatever a test leaves.
#pragma once

#include <gtest/gtest.h>

#include "anchor.h"
#include "heap.h"

class AnchorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zqCoreInit(), 0);
    ASSERT_EQ(anCreateAnchor(&a), 0);
  }
  void TearDown() override {
    while (globalAnchor) anDeleteAnchor(globalAnchor->handle);
    zqCoreCleanUp();
  }
  void put(uint16_t state) {
    a->info->state = state;
    a->info->pending = API_ST_NONE;
  }
  ApiAnchor* a = nullptr;
};
