// Number formats with the national separators.
#include "numfmt.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "nlsinfo.h"
#include "timer.h"
#include "trace.h"

// Turns counts, sizes, rates and times into text. numStrFormat checks digit strings and
// layoutValue prints binary values; both hand over to layout, which fills the buffer from the
// right, so the number begins at the returned pointer and not at the start of the buffer.
// Fractions travel as whole hundredths until layout places the decimal separator. ul2a and
// numFormatUint32ToMegKB bypass this path and use plain printf formats.
static const char trSrcFile[] = "numfmt.cpp";

namespace {

constexpr size_t kMaxDigitText = 35;  // numStrFormat refuses this and longer

uint64_t native(zqUint64_t v) { return (uint64_t{v.hi} << 32) | v.lo; }
zqUint64_t split(uint64_t v) {
  return zqUint64_t{static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
}

// Lays out nDigits digits (right to left) with the decimal separator after
// the fraction and the thousands separator between groups of three integer
// digits, right-aligned in out[0 .. width-1] with the terminator at
// out[width]. A number with no more digits than decimals gets leading
// zeros, so an integer digit always shows. Returns the first character, or
// NULL when the room ran out.
char* layout(const char* digits, size_t nDigits, bool negative, char* out, unsigned width,
             unsigned decimals) {
  const NlsInfoObject* info = nlsInfoOrDefault();
  std::memset(out, ' ', width);
  out[width] = '\0';
  // Filling starts at the last digit and moves left; pos below zero means the room is used up.
  long pos = static_cast<long>(width) - 1;
  auto put = [&](char c) {
    if (pos < 0) return false;
    out[pos--] = c;
    return true;
  };
  size_t total = nDigits;
  // Digit "5" with two decimals gives total 3, and the missing places are filled with '0' to make
  // 0.05.
  if (decimals > 0 && nDigits <= decimals) total = decimals + 1;
  for (size_t i = 0; i < total; ++i) {
    // Counts integer digits from the decimal point, negative inside the fraction. Separators go in
    // before the digit to their left: 1234567 with two decimals becomes 12,345.67 when the
    // separators are comma and point.
    long intIndex = static_cast<long>(i) - static_cast<long>(decimals);
    if (decimals > 0 && intIndex == 0 && !put(info->decimalSep)) return nullptr;
    if (intIndex > 0 && intIndex % 3 == 0 && !put(info->thousandSep)) return nullptr;
    if (!put(i < nDigits ? digits[nDigits - 1 - i] : '0')) return nullptr;
  }
  if (negative && !put('-')) return nullptr;
  return out + pos + 1;
}

char* layoutValue(uint64_t value, char* out, unsigned width, unsigned decimals) {
  // width leaves out the terminator, so out needs width + 1 bytes.
  if (!out || width < 2) return nullptr;
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%" PRIu64, value);
  return layout(digits, static_cast<size_t>(n), false, out, width, decimals);
}

// The hundredths of count / 2^shift, truncated, without overflowing 64 bits.
uint64_t hundredths(uint64_t count, unsigned shift) {
  // Whole units and remainder are scaled apart, since count * 100 could overflow. For 1536 and
  // shift 10, whole is 1 and part 512, giving 100 + 50 = 150.
  uint64_t whole = count >> shift, part = count & ((uint64_t{1} << shift) - 1);
  return whole * 100 + ((part * 100) >> shift);
}

}  // namespace

char* numStrFormat(const char* digits, char* out, uint8_t outLen, uint8_t decimals) {
  if (!out) return nullptr;
  int err = 0;
  if (!digits) err |= NUM_ERR_NULL_TEXT;
  else if (std::strlen(digits) >= kMaxDigitText) err |= NUM_ERR_TEXT_TOO_LONG;
  if (outLen < 2) err |= NUM_ERR_OUT_TOO_SHORT;
  if (err) {
    // The error byte is a sum of flags, not text, and no terminator is written after it.
    if (outLen >= 1) out[0] = static_cast<char>(err);
    return nullptr;
  }
  bool negative = digits[0] == '-';
  if (negative) ++digits;
  // outLen includes the terminator here, while layout takes the width without it.
  char* first = layout(digits, std::strlen(digits), negative, out, outLen - 1u, decimals);
  if (!first) out[0] = NUM_ERR_NO_ROOM;
  return first;
}

char* numFormatInt32ToString(int32_t value, char* out, uint8_t outLen, uint8_t decimals) {
  if (!out || outLen < 2) return nullptr;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%" PRId32, value);
  return numStrFormat(digits, out, outLen, decimals);
}

char* numFormatUint32ToString(uint32_t value, char* out, uint8_t outLen, uint8_t decimals) {
  if (!out || outLen < 2) return nullptr;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%" PRIu32, value);
  return numStrFormat(digits, out, outLen, decimals);
}

char* itoca(uint32_t value, char* out, uint8_t outLen, uint8_t decimals) {
  return layoutValue(value, out, outLen, decimals);
}

char* i64toca(zqUint64_t value, char* out, uint8_t outLen, uint8_t decimals) {
  return layoutValue(native(value), out, outLen, decimals);
}

char* itoca64(zqUint64_t value, char* out, unsigned outLen) {
  if (!out) return nullptr;
  char field[32];
  // The longest value has 20 digits and 6 separators, which fit in 31 characters, so text is not
  // null and strlen can take it.
  const char* text = layoutValue(native(value), field, sizeof field - 1, 0);
  size_t n = std::strlen(text);
  if (n + 1 > outLen) return nullptr;
  std::memcpy(out, text, n + 1);
  return out;
}

char* numFormatUint64ToString(zqUint64_t value, char* out, unsigned outLen) {
  return itoca64(value, out, outLen);
}

char* ul2a(char* out, unsigned long value) {
  // A 64-bit value has at most 20 digits, which with the terminator fill NUM_ULONG_SIZE.
  if (out) std::snprintf(out, NUM_ULONG_SIZE, "%lu", value);
  return out;
}

int numFormatUint32ToMegKB(uint32_t count, char* buf, uint8_t width) {
  if (!buf) return 0;
  size_t size = static_cast<size_t>(numMegKBBufSize(width));
  int w = width;
  int n;
  // Plain counts end in a blank where the larger ones carry a unit letter, which keeps columns
  // aligned. 1536 prints as 1.5K.
  if (count < 1024u)
    n = std::snprintf(buf, size, "%*" PRIu32 " ", w, count);
  else if (count < 1048576u)
    n = std::snprintf(buf, size, "%*.1fK", w, count / 1024.0);
  else if (count >= 1073741824u)
    n = std::snprintf(buf, size, "%*.1fG", w, count / 1073741824.0);
  else
    n = std::snprintf(buf, size, "%*.1fM", w, count / 1048576.0);
  return n < 0 ? 0 : n;
}

char* numFormatUint64ToMegKB(zqUint64_t count, char* buf, uint8_t width) {
  if (!buf) return nullptr;
  uint64_t c = native(count);
  uint64_t shown;
  unsigned decimals = 2;
  const char* unit;
  // Each range scales to hundredths of its unit, so 1536 gives 150 and shows as 1.50 KB with a
  // point as separator.
  if (c < (uint64_t{1} << 10)) {
    shown = c;
    decimals = 0;
    unit = "";
  } else if (c < (uint64_t{1} << 20)) {
    shown = hundredths(c, 10);
    unit = " KB";
  } else if (c < (uint64_t{1} << 30)) {
    shown = hundredths(c, 20);
    unit = " MB";
  } else if (c < (uint64_t{1} << 40)) {
    double gb = Div64byU32(count, 1u << 30);
    if (Trace[TR_TXN]) trPrintf(trSrcFile, __LINE__, "total number of bytes after Div64byU32() = %8.2f\n", gb);
    shown = static_cast<uint64_t>(gb * 100.0);
    unit = " GB";
  } else if (c < (uint64_t{1} << 50)) {
    shown = hundredths(c, 40);
    unit = " TB";
  } else {
    shown = hundredths(c, 50);
    unit = " PB";
  }
  // Bytes show as the plain count; scaled sizes get the national separators.
  char field[18];
  const char* text = field;
  if (decimals == 0) std::snprintf(field, sizeof field, "%" PRIu64, shown);
  else text = layoutValue(shown, field, sizeof field - 1, decimals);
  // The width covers the number alone and the unit comes on top. At width 17 or more that makes
  // width + 3 characters and a terminator, exactly the buffer size.
  std::snprintf(buf, static_cast<size_t>(numMegKBBufSize(width)), "%*s%s", static_cast<int>(width),
                text ? text : "", unit);
  // The result points past the padding, inside buf.
  char* first = buf;
  while (*first == ' ') ++first;
  return first;
}

double numCalcOnlyXferRate(zqUint64_t bytes, double microseconds) {
  double seconds = microseconds / 1000000.0;
  // Written as a negation so that NaN also yields 0, along with zero and negative times.
  if (!(seconds > 0.0)) return 0.0;
  return (static_cast<double>(native(bytes)) / 1024.0) / seconds;
}

char* numCalcXferRate(zqUint64_t bytes, double microseconds, char* out) {
  if (!out) return out;
  double kilobytes = static_cast<double>(native(bytes)) / 1024.0;
  double seconds = microseconds / 1000000.0;
  if (Trace[TR_TXN])
    trPrintf(trSrcFile, __LINE__, "xferTime/1000000 = %8.2f, Kbytes = %8.2f\n", seconds, kilobytes);
  // The factor 100 keeps two decimals in an integer: 2048 bytes in 1000000 microseconds give 200,
  // laid out as 2.00.
  double rate = seconds > 0.0 ? kilobytes / seconds * 100.0 : 0.0;
  if (Trace[TR_TXN]) trPrintf(trSrcFile, __LINE__, "kilobytes / xferTime * 100 = %8.2f\n", rate);
  // A rate beyond 64 bits (a clock step of a microsecond) shows as the largest.
  uint64_t hundredthsKB = 0;
  // Converting a double too large for the integer type is undefined. The constant rounds to 2^64
  // as a double, so the test catches every rate that would not fit.
  if (rate >= 18446744073709551615.0) hundredthsKB = UINT64_MAX;
  else if (rate > 0.0) hundredthsKB = static_cast<uint64_t>(rate);
  char field[80];
  const char* text = i64toca(split(hundredthsKB), field, sizeof field - 1, 2);
  // Even the largest value takes 26 characters with its separators, so it is not cut.
  std::snprintf(out, NUM_RATE_SIZE, "%s", text ? text : "");
  return out;
}

int numCalcElapsedTime(nfDate* elapsed, struct timeval* now, const struct timeval* start) {
  if (!now || !start) return 0;
  GetTod(now);
  double us = SubTod(now, start);
  // A clock that went backwards counts as no time elapsed.
  long long s = us > 0.0 ? static_cast<long long>(us / 1000000.0) : 0;
  if (elapsed) {
    // 3725 seconds are stored as 1, 2 and 5, and the function returns 62. The returned minutes
    // come from s itself, so the wrap of the hour byte does not affect them.
    elapsed->hour = static_cast<unsigned char>(s / 3600);
    elapsed->min = static_cast<unsigned char>((s % 3600) / 60);
    elapsed->sec = static_cast<unsigned char>(s % 60);
  }
  return static_cast<int>(s / 60);
}

char* numFormatNfTimeToString(const nfDate* d, char* out) {
  if (!out) return out;
  if (!d) {
    out[0] = '\0';
    return out;
  }
  char sep = nlsInfoOrDefault()->timeSep;
  // An hour byte above 99 prints three digits, which still fits: 9 characters and the terminator.
  std::snprintf(out, NUM_TIME_SIZE, "%.2d%c%.2d%c%.2d", d->hour, sep, d->min, sep, d->sec);
  return out;
}
