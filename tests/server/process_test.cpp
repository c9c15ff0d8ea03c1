#include <gtest/gtest.h>

#include "standin.h"

TEST(StandInProcess, Placeholder) {
  zqtest::StandIn s;
  ASSERT_TRUE(s.ok()) << s.error();
}
