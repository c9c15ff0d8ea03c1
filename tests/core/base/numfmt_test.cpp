/*
 * Checks how numbers, byte counts, transfer rates and elapsed times become text. Most routines set
 * the text to the right in the caller's buffer and return a pointer to its first character, past
 * the blanks; others start at the buffer itself, so the tests compare pointers as well as text.
 * Separators come from the national-language object that the fixture makes, and a format set in a
 * test stays in force until the next one is set. Buffers are often filled with 'x' first, so that
 * a write past the end, or an unwanted write, shows.
 */
#include "numfmt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nlsinfo_fixture.h"
#include "timer.h"

namespace {

// Builds the core's 64-bit type from its high and low halves, in that order.
zqUint64_t Z(uint64_t v) { return pkSet64(static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)); }

class NumFmt : public NlsFixture {};

TEST_F(NumFmt, StrFormatLayout) {
  // The digits are a whole number and dec says how many of them stand after the point: "1234567"
  // with 2 becomes 12,345.67. Short input is filled with zeros behind the sign, so "-5" gives
  // -0.05. The length includes the terminator: "1,234" needs exactly 6. Empty input gives empty
  // text and not an error.
  struct { const char* digits; int len, dec, numfmt; const char* want; } cases[] = {
      {"1234567", 20, 2, 1, "12,345.67"}, {"-1234", 20, 0, 1, "-1,234"}, {"5", 20, 2, 1, "0.05"},
      {"0", 20, 2, 1, "0.00"}, {"-5", 20, 2, 1, "-0.05"}, {"123", 20, 0, 1, "123"},
      {"-123", 20, 0, 1, "-123"}, {"1234", 6, 0, 1, "1,234"}, {"1234567", 20, 0, 3, "1 234 567"},
      {"123456789", 20, 2, 5, "1.234.567,89"}, {"123456789", 20, 2, 6, "1'234'567,89"},
      {"123456789", 20, 2, 2, "1,234,567,89"}, {"123456789", 20, 2, 4, "1 234 567.89"},
      {"12", 20, 3, 1, "0.012"}, {"1234", 20, 4, 1, "0.1234"}, {"12345", 20, 4, 1, "1.2345"},
      {"", 20, 0, 1, ""},
  };
  for (auto& c : cases) {
    // Set anew for each case, because the format of the case before would otherwise still apply.
    setNumberFmt(info, c.numfmt);
    char out[64];
    std::memset(out, 'x', sizeof out);
    char* r = numStrFormat(c.digits, out, static_cast<uint8_t>(c.len), static_cast<uint8_t>(c.dec));
    ASSERT_NE(r, nullptr) << c.digits;
    EXPECT_STREQ(r, c.want) << c.digits;
    // Right-aligned: blanks in front, the terminator in the last byte, nothing past it.
    EXPECT_EQ(r + std::strlen(r), out + c.len - 1);
    for (char* p = out; p < r; ++p) EXPECT_EQ(*p, ' ');
    EXPECT_EQ(out[c.len], 'x');
  }
}

TEST_F(NumFmt, StrFormatErrors) {
  std::string longText(35, '1');
  // On failure the result is null and the first byte of the output holds a code. The codes add up:
  // a null input is 1, too many digits 2 and a length below 2 is 4, so a null input with length 1
  // gives 5. Code 16 means that the edited text does not fit: "1234" becomes five characters and a
  // terminator, one more than the length 5.
  struct { const char* digits; int len; int err; } cases[] = {
      {"1234", 3, 16}, {nullptr, 10, 1}, {longText.c_str(), 40, 2}, {"1", 1, 4},
      {nullptr, 1, 5}, {longText.c_str(), 0, 6}, {"1234", 5, 16}, {"-1234", 6, 16},
  };
  for (auto& c : cases) {
    char out[64];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(numStrFormat(c.digits, out, static_cast<uint8_t>(c.len), 0), nullptr) << c.len;
    // With length 0 there is no byte for the code. The check below then looks at out[0] and proves
    // that nothing was written at all.
    if (c.len > 0) {
      EXPECT_EQ(out[0], c.err) << c.len;
    }
    EXPECT_EQ(out[c.len], 'x') << "nothing past the output";
  }
  // The limit lies between 34 and 35 digits. The length 60 leaves room for the separators too, so
  // only the digit count matters here.
  std::string fits(34, '1');
  char out[64];
  EXPECT_NE(numStrFormat(fits.c_str(), out, 60, 0), nullptr);
  EXPECT_EQ(numStrFormat("1", nullptr, 10, 0), nullptr);
}

TEST_F(NumFmt, FromValues) {
  char out[40];
  // Unlike numStrFormat, itoca takes a length without the terminator: 12 means three blanks, nine
  // characters and a zero byte in out[12]. The buffer must be one byte larger than the length.
  EXPECT_STREQ(itoca(1234567, out, 12, 0), "1,234,567");
  EXPECT_EQ(std::string(out), "   1,234,567");
  std::memset(out, 'x', sizeof out);
  itoca(1234567, out, 12, 0);
  EXPECT_EQ(out[12], '\0');
  EXPECT_EQ(out[13], 'x') << "length characters and the terminator, no more";
  EXPECT_STREQ(itoca(0, out, 12, 2), "0.00");
  EXPECT_STREQ(itoca(0, out, 12, 0), "0");
  EXPECT_STREQ(itoca(4294967295u, out, 39, 0), "4,294,967,295");
  EXPECT_STREQ(itoca(1234, out, 5, 0), "1,234");
  EXPECT_EQ(itoca(1234, out, 4, 0), nullptr);
  // Length 1 is refused even for a single digit.
  EXPECT_EQ(itoca(1, out, 1, 0), nullptr);
  EXPECT_STREQ(i64toca(Z(~0ull), out, 39, 2), "184,467,440,737,095,516.15");
  EXPECT_STREQ(i64toca(Z(7), out, 10, 3), "0.007");
  // The lowest int is written as a subtraction because 2147483648 is not an int. Its positive
  // value does not fit in an int either, so the routine cannot simply negate it.
  EXPECT_STREQ(numFormatInt32ToString(-2147483647 - 1, out, 40, 0), "-2,147,483,648");
  EXPECT_STREQ(numFormatUint32ToString(123456, out, 40, 2), "1,234.56");
  EXPECT_EQ(numFormatInt32ToString(5, nullptr, 40, 0), nullptr);
  EXPECT_EQ(numFormatUint32ToString(5, out, 1, 0), nullptr);
  EXPECT_STREQ(ul2a(out, 18446744073709551615ul), "18446744073709551615");

  char buf[32];
  std::memset(buf, 'x', sizeof buf);
  // itoca64 starts the text at the buffer and adds no blanks. Its size includes the terminator:
  // the 17 characters of 2 to the power 40 need 18 bytes, and 17 are refused without even an error
  // code.
  EXPECT_EQ(itoca64(Z(1ull << 40), buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "1,099,511,627,776");
  EXPECT_EQ(numFormatUint64ToString(Z(1ull << 40), buf, 18), buf) << "text and terminator fit";
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(itoca64(Z(1ull << 40), buf, 17), nullptr);
  EXPECT_EQ(buf[0], 'x') << "nothing written when it does not fit";
  setNumberFmt(info, 5);
  EXPECT_STREQ(itoca64(Z(1234567), buf, sizeof buf), "1.234.567");
}

TEST_F(NumFmt, MegKB64) {
  // Decimals are cut, not rounded: one byte below a megabyte is 1023.999 KB and shows as 1,023.99.
  // PB is the largest unit, so bigger counts grow past 1,024. Below 1024 there are neither
  // decimals nor a unit.
  struct { uint64_t count; const char* want; } cases[] = {
      {0, "0"}, {1023, "1023"}, {1024, "1.00 KB"}, {1536, "1.50 KB"}, {(1u << 20) - 1, "1,023.99 KB"},
      {1u << 20, "1.00 MB"}, {(3ull << 30) + (1ull << 29), "3.50 GB"},
      {(3ull << 40) + (1ull << 39), "3.50 TB"}, {1ull << 50, "1.00 PB"}, {1ull << 60, "1,024.00 PB"},
      {~0ull, "16,383.99 PB"},
  };
  for (auto& c : cases) {
    char buf[numMegKBBufSize(8)];
    std::memset(buf, 'x', sizeof buf);
    char* r = numFormatUint64ToMegKB(Z(c.count), buf, 8);
    EXPECT_STREQ(r, c.want) << c.count;
    EXPECT_GE(std::strlen(buf), 8u) << "right-aligned in the width";
  }
  char wide[numMegKBBufSize(30)];
  EXPECT_STREQ(numFormatUint64ToMegKB(Z(1536), wide, 30), "1.50 KB");
  // The width covers only the number, and the blank and unit come after it: 30 + 3. Buffers should
  // be sized with numMegKBBufSize, not with the width.
  EXPECT_EQ(std::strlen(wide), 33u);
}

TEST_F(NumFmt, MegKB32) {
  // This form rounds to one decimal, so one byte below a gigabyte shows as 1024.0M. The unit is
  // one character after the width, a blank for plain bytes, and the returned length includes the
  // padding.
  struct { uint32_t count; int width; const char* want; } cases[] = {
      {2048, 6, "   2.0K"}, {1023, 0, "1023 "}, {1023, 6, "  1023 "}, {1u << 20, 0, "1.0M"},
      {(1u << 30) - 1, 0, "1024.0M"}, {1u << 30, 0, "1.0G"}, {4294967295u, 0, "4.0G"},
  };
  for (auto& c : cases) {
    char buf[numMegKBBufSize(6)];
    int n = numFormatUint32ToMegKB(c.count, buf, static_cast<uint8_t>(c.width));
    EXPECT_STREQ(buf, c.want) << c.count;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.want)));
  }
}

TEST_F(NumFmt, TransferRates) {
  char out[NUM_RATE_SIZE];
  EXPECT_STREQ(numCalcXferRate(Z(123456), 0.0, out), "0.00");
  // The time is in microseconds and the rate in units of 1024 bytes per second: 1048576 bytes in
  // one second give 1,024.00. A time of zero or less gives 0.00 and no division.
  EXPECT_STREQ(numCalcXferRate(Z(1u << 20), 1000000.0, out), "1,024.00");
  EXPECT_STREQ(numCalcXferRate(Z(1536), 2000000.0, out), "0.75");
  // The uncapped rate, in hundredths, is far above what 64 bits hold, so the largest 64-bit value
  // is shown with two decimals.
  EXPECT_STREQ(numCalcXferRate(Z(~0ull), 1.0, out), "184,467,440,737,095,516.15") << "capped, not undefined";
  EXPECT_STREQ(numCalcXferRate(Z(1024), -5.0, out), "0.00");
  EXPECT_DOUBLE_EQ(numCalcOnlyXferRate(Z(1u << 20), 2000000.0), 512.0);
  EXPECT_EQ(numCalcOnlyXferRate(Z(1u << 20), 0.0), 0.0);
}

TEST_F(NumFmt, ElapsedAndTimeText) {
  struct timeval start, now;
  GetTod(&start);
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The return value is the time in whole
  // minutes, 62, while the structure gets the separate parts.
  start.tv_sec -= 3725;
  nfDate elapsed{};
  // now is not set beforehand: the routine puts the current time in it.
  EXPECT_EQ(numCalcElapsedTime(&elapsed, &now, &start), 62);
  EXPECT_EQ(elapsed.hour, 1);
  EXPECT_EQ(elapsed.min, 2);
  EXPECT_EQ(elapsed.sec, 5);
  char text[NUM_TIME_SIZE];
  EXPECT_STREQ(numFormatNfTimeToString(&elapsed, text), "01:02:05");
  setTimeFmt(info, 3);
  EXPECT_STREQ(numFormatNfTimeToString(&elapsed, text), "01.02.05");
  // Hours are padded to two digits but not cut to two, so NUM_TIME_SIZE has to allow for three.
  elapsed.hour = 255;
  EXPECT_STREQ(numFormatNfTimeToString(&elapsed, text), "255.02.05");
}

}  // namespace
