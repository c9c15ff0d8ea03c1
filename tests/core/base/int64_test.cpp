/*
 * Checks 64-bit arithmetic on a pair of 32-bit halves by running it beside the compiler's own
 * integers. N and Z translate between the two forms, so a sweep can compute each answer natively
 * and compare. The sweeps draw on one repeatable set of operands, and a small model predicts the
 * multiply flag. Tables of fixed cases cover what native arithmetic cannot answer, such as a zero
 * divisor, and the limits of the percentage, 160-bit and text helpers.
 */
#include "int64.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
uint64_t N(zqUint64_t v) { return (uint64_t{v.hi} << 32) | v.lo; }
zqUint64_t Z(uint64_t v) { return pkSet64(static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)); }

// Operands spread over every magnitude, with the halves' edges well represented.
std::vector<uint64_t> operands() {
  // The fixed seed gives the same operands on each run, so a failing pair can be reproduced.
  std::mt19937_64 rng(20261221);
  std::vector<uint64_t> v = {0, 1, 2, 3, 0xFFFFFFFFu, 0x100000000ull, 0x7FFFFFFFFFFFFFFFull,
                             0x8000000000000000ull, ~0ull, ~0ull - 1};
  for (int i = 0; i < 400; ++i) {
    uint64_t r = rng();
    // A shift of 0 to 63 varies the bit length; unshifted, nearly all random values would exceed
    // 32 bits.
    v.push_back(r >> (rng() % 64));
  }
  return v;
}

// Mul64's flag: some set bit j of b for which a * 2^j no longer fits.
bool lostBits(uint64_t a, uint64_t b) {
  // Bit 0 of b shifts nothing and so loses nothing; starting at 1 also avoids an undefined shift
  // of a by 64.
  for (int j = 1; j < 64; ++j)
    if (((b >> j) & 1) && (a >> (64 - j)) != 0) return true;
  return false;
}

TEST(Int64, ArithmeticMatchesNative) {
  auto ops = operands();
  for (uint64_t a : ops) {
    // Every seventh operand serves as b, starting with 0, so the zero divisor is always among
    // them.
    for (size_t k = 0; k < ops.size(); k += 7) {
      uint64_t b = ops[k];
      ASSERT_EQ(N(Add64(Z(a), Z(b))), a + b);
      ASSERT_EQ(N(Sub64(Z(a), Z(b))), a - b);
      ASSERT_EQ(N(Incr64(Z(a), static_cast<uint32_t>(b))), a + static_cast<uint32_t>(b));
      ASSERT_EQ(N(Decr64(Z(a), static_cast<uint32_t>(b))), a - static_cast<uint32_t>(b));
      // Mul64 must write 0 or 1 over this 7, so a flag left untouched fails the check.
      uint16_t flag = 7;
      ASSERT_EQ(N(Mul64(Z(a), Z(b), &flag)), a * b) << a << " * " << b;
      ASSERT_EQ(flag, lostBits(a, b) ? 1 : 0) << a << " * " << b;
      zqUint64_t r{1, 1};
      zqUint64_t q = Div64(Z(a), Z(b), &r);
      // Native division by zero is undefined, so this case has its own answer: quotient and
      // remainder are both 0, even when a is not.
      if (a == 0 || b == 0) {
        ASSERT_EQ(N(q), 0u);
        ASSERT_EQ(N(r), 0u);
      } else {
        ASSERT_EQ(N(q), a / b) << a << " / " << b;
        ASSERT_EQ(N(r), a % b) << a << " % " << b;
      }
    }
  }
}

TEST(Int64, MulFlagReportsLostBitsNotCarries) {
  // The product is the wrapped 128-bit product; the flag is narrower than "overflowed".
  auto ops = operands();
  int flaggedWithoutOverflow = 0;
  for (uint64_t a : ops)
    for (uint64_t b : ops) {
      unsigned __int128 full = static_cast<unsigned __int128>(a) * b;
      uint16_t flag = 0;
      ASSERT_EQ(N(Mul64(Z(a), Z(b), &flag)), static_cast<uint64_t>(full));
      if (flag) {
        // If a * 2^j no longer fits for a set bit j of b, the product is at least that large,
        // since b is at least 2^j.
        ASSERT_GT(full >> 64, 0u) << "a lost bit always means a product past 64 bits";
      }
      if (!flag && (full >> 64) != 0) ++flaggedWithoutOverflow;
    }
  EXPECT_GT(flaggedWithoutOverflow, 0) << "carries out of the sum are not reported";
}

TEST(Int64, DocumentedCases) {
  const uint64_t p32 = 1ull << 32;
  // The low halves wrap to 0 and the carry makes the high half 1; the next line borrows the other
  // way.
  EXPECT_EQ(Add64(Z(p32 - 1), Z(1)), pkSet64(1, 0));
  EXPECT_EQ(Sub64(Z(p32), Z(1)), pkSet64(0, 0xFFFFFFFFu));
  EXPECT_EQ(Sub64(Z(0), Z(1)), pkSet64(0xFFFFFFFFu, 0xFFFFFFFFu));

  uint16_t flag = 0;
  EXPECT_EQ(N(Mul64(Z(p32), Z(p32), &flag)), 0u);
  EXPECT_EQ(flag, 1);
  // The partial products 3 * 2^61 and 3 * 2^62 both fit, but their sum is 2^64 + 2^61. It wraps to
  // 2^61 with the flag at 0, which also shows the 1 from the previous call being cleared.
  EXPECT_EQ(N(Mul64(Z(3ull << 61), Z(3), &flag)), 1ull << 61);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(N(Mul64(Z(5), Z(6), nullptr)), 30u);

  struct { uint64_t a, b, q, r; } div[] = {
      {7, 0, 0, 0}, {5, 7, 0, 5}, {3ull << 62, 1ull << 63, 1, 1ull << 62}, {~0ull, 1, ~0ull, 0},
      {~0ull, ~0ull, 1, 0}, {~0ull - 1, ~0ull, 0, ~0ull - 1}, {0, 5, 0, 0},
  };
  for (auto& c : div) {
    zqUint64_t r;
    EXPECT_EQ(N(Div64(Z(c.a), Z(c.b), &r)), c.q) << c.a << "/" << c.b;
    EXPECT_EQ(N(r), c.r) << c.a << "%" << c.b;
  }
  EXPECT_EQ(N(Div64(Z(10), Z(3), nullptr)), 3u);
}

// The quotient keeps its fraction but must stay below 2^31: 2^31 - 1 comes through, while 2^31
// gives 0.0, the same answer as a zero divisor.
TEST(Int64, Div64byU32) {
  struct { uint64_t a; uint32_t b; double want; } cases[] = {
      {1ull << 40, 1, 0.0},          // quotient of 2^31 or more
      {10, 4, 2.5},
      {0, 4, 0.0},
      {10, 0, 0.0},
      {(1ull << 31) - 1, 1, 2147483647.0},
      {1ull << 31, 1, 0.0},
      {(3ull << 30) + (1ull << 29), 1u << 30, 3.5},
  };
  for (auto& c : cases) EXPECT_DOUBLE_EQ(Div64byU32(Z(c.a), c.b), c.want) << c.a << "/" << c.b;
}

TEST(Int64, Percent64) {
  // An empty whole counts as 100 percent, results are cut rather than rounded (1 of 3 is 33), and
  // a part larger than the whole goes past 100.
  struct { uint64_t part, whole; int want; } cases[] = {
      {0, 0, 100}, {5, 0, 100}, {0, 9, 0}, {3, 4, 75}, {1ull << 40, 1ull << 41, 50},
      {5, 4, 125}, {1, 3, 33}, {(1ull << 20) + 1, 1ull << 30, 0}, {1ull << 62, 1ull << 62, 100},
  };
  for (auto& c : cases) EXPECT_EQ(Percent64(Z(c.part), Z(c.whole)), c.want) << c.part << "/" << c.whole;
}

TEST(Int64, BuildAndAccess) {
  EXPECT_EQ(pkMake64(9), pkSet64(0, 9));
  EXPECT_EQ(pkGet64Hi(pkSet64(3, 4)), 3u);
  EXPECT_EQ(pkGet64Lo(pkSet64(3, 4)), 4u);
  EXPECT_EQ(LLtoI64(-1), pkSet64(0xFFFFFFFFu, 0xFFFFFFFFu));
  EXPECT_EQ(LLtoI64(INT64_MIN), pkSet64(0x80000000u, 0));
  for (int64_t v : {int64_t{0}, int64_t{-2}, INT64_MAX, INT64_MIN, int64_t{1} << 40})
    EXPECT_EQ(I64toLL(LLtoI64(v)), v);
  zqUint160_t s = Set160(1, 2, 3, 4, 5);
  EXPECT_EQ(s.word[0], 1u);
  EXPECT_EQ(s.word[4], 5u);
  EXPECT_EQ(Make160(7), Set160(0, 0, 0, 0, 7));
  // word[0] is the most significant, so a 1 in word[2] outranks a 1 in word[3].
  EXPECT_LT(Set160(0, 0, 0, 1, 0), Set160(0, 0, 1, 0, 0));
  EXPECT_LT(pkSet64(0, 0xFFFFFFFFu), pkSet64(1, 0));
}

TEST(Int64, TextRoundTrip) {
  for (uint64_t v : operands()) {
    // Octal needs the most room of the three bases: 64 bits take 22 digits, plus the terminator.
    char out[I64_TEXT_OCT], want[32];
    for (uint16_t base : {10, 16, 8}) {
      if (base == 10) std::snprintf(want, sizeof want, "%" PRIu64, v);
      if (base == 16) std::snprintf(want, sizeof want, "%" PRIX64, v);
      if (base == 8) std::snprintf(want, sizeof want, "%" PRIo64, v);
      ASSERT_EQ(I64toCh(Z(v), out, base), out);
      ASSERT_STREQ(out, want);
      ASSERT_EQ(N(ChtoI64(out, base)), v) << out;
    }
  }
}

TEST(Int64, TextEdgeCases) {
  char buf[32];
  // The filler shows that an unsupported base returns null without touching the start of the
  // buffer.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(I64toCh(Z(5), buf, 2), nullptr);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_STREQ(I64toCh(Z(255), buf, 16), "FF");
  EXPECT_STREQ(I64toCh(Z(~0ull), buf, 10), "18446744073709551615");
  EXPECT_EQ(std::strlen(I64toCh(Z(~0ull), buf, 8)), static_cast<size_t>(I64_TEXT_OCT - 1));

  // Parsing skips leading blanks, takes an optional 0x in base 16 and stops at the first character
  // that is no digit of the base. So "12abc" gives 12, "9" in octal gives 0, and the unsupported
  // base 2 gives 0 too.
  struct { const char* text; uint16_t base; uint64_t want; } in[] = {
      {"  42", 10, 42}, {"0xff", 16, 255}, {"0XfF", 16, 255}, {"ff", 16, 255}, {"777", 8, 511},
      {"12abc", 10, 12}, {"abc", 10, 0}, {"", 10, 0}, {"9", 8, 0}, {"10", 2, 0},
      {"18446744073709551615", 10, ~0ull},
  };
  for (auto& c : in) EXPECT_EQ(N(ChtoI64(c.text, c.base)), c.want) << c.text;
  EXPECT_EQ(N(ChtoI64(nullptr, 10)), 0u);
}

}  // namespace
