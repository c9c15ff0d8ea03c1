#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "namecase.h"

namespace {

struct Upper {
  std::string name;
  std::vector<unsigned char> mask;
  int length = -1;
};

Upper upper(const std::string& original) {
  Upper u;
  u.name = original;
  u.mask.assign(NC_MASK_SIZE(original.size()), 0xEE);
  UpperCase(u.name.data(), u.mask.data(), &u.length);
  return u;
}

// The mask travels to the peer, so its bytes are pinned: a lower-case
// letter sets its bit, from bit 2 of the first byte on.
TEST(NameCase, ModesAndLengths) {
  struct Case {
    const char* name;
    const char* upper;
    int mode;
    int length;
    std::vector<unsigned char> mask;
  } cases[] = {
      {"readme", "README", NC_MODE_ALL_LOWER, 1, {0x02}},
      {"README", "README", NC_MODE_ASIS, 1, {0x00}},
      {"1234.-_", "1234.-_", NC_MODE_BITS, 1, {0x01}},
      {"Read.Me", "READ.ME", NC_MODE_BITS, 2, {0xb9, 0x00}},  // six letters: bits 2-7, then a byte is begun
      {"Ab", "AB", NC_MODE_BITS, 1, {0x09}},
      {"", "", NC_MODE_BITS, 1, {0x01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Upper u = upper(c.name);
    EXPECT_EQ(u.name, c.upper);
    EXPECT_EQ(u.mask[0] & 3, c.mode);
    EXPECT_EQ(u.length, c.length);
    EXPECT_EQ(std::vector<unsigned char>(u.mask.begin(), u.mask.begin() + u.length), c.mask);
  }
  // No letter: no bit set.
  EXPECT_EQ(upper("1234.-_").mask[0], NC_MODE_BITS);
}

TEST(NameCase, MixCaseRestoresTheOriginal) {
  for (const char* name : {"Read.Me", "readme", "README", "aBcDeFgHiJkLmNoPqRsTuVwXyZ/x.Y", "no-letters-123",
                           "MiXeD CaSe WiTh MaNy LeTtErS AcRoSs BytEs"}) {
    SCOPED_TRACE(name);
    Upper u = upper(name);
    // The mask as a peer would send it: exactly the bytes used.
    std::vector<unsigned char> sent(u.mask.begin(), u.mask.begin() + u.length);
    MixCase(u.name.data(), sent.data(), static_cast<int>(sent.size()));
    EXPECT_EQ(u.name, name);
  }
}

TEST(NameCase, ShortMaskFromAPeerIsNotOverrun) {
  Upper u = upper("aBcDeFgHiJkL");
  ASSERT_GT(u.length, 1);
  std::vector<unsigned char> oneByte(u.mask.begin(), u.mask.begin() + 1);
  MixCase(u.name.data(), oneByte.data(), 1);
  // Letters covered by the first byte get their case back; the rest stay.
  EXPECT_EQ(u.name, "aBcDeFGHIJKL");
  MixCase(u.name.data(), oneByte.data(), 0);
  EXPECT_EQ(u.name, "aBcDeFGHIJKL");
}

}  // namespace
