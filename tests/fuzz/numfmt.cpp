// Numbers laid out with the national separators.
//
// Input: NUMBERFORMAT (byte 0, modulo 6, + 1), the field width (byte 1),
// the decimals (byte 2, modulo 8), eight bytes of a value, then a digit
// text as a caller passes it on (for numStrFormat).
// Oracles: every result stays inside its buffer; a laid-out number read
// back by its layout rules (decimals after the decimal separator, groups of
// three between thousands separators, blanks in front) gives the digits or
// the value it was made from.
#include <cinttypes>
#include <cstring>
#include <memory>
#include <string>

#include "fuzzsupport.h"
#include "nlsinfo.h"
#include "numfmt.h"

namespace {

// Reads a laid-out number back: the digits, without separators, or false
// where the text does not follow the layout.
bool readBack(std::string_view t, unsigned decimals, std::string* digits, bool* negative) {
  const char thousand = nls->thousandSep, decimal = nls->decimalSep;
  size_t i = t.size();
  std::string rev;
  auto digit = [&](size_t k) { return t[k] >= '0' && t[k] <= '9'; };
  for (unsigned d = 0; d < decimals; ++d) {
    if (i == 0 || !digit(i - 1)) return false;
    rev.push_back(t[--i]);
  }
  if (decimals > 0) {
    if (i == 0 || t[i - 1] != decimal) return false;
    --i;
  }
  for (int group = 0;; ++group) {
    int n = 0;
    while (n < 3 && i > 0 && digit(i - 1)) {
      rev.push_back(t[--i]);
      ++n;
    }
    if (n == 0) return false;
    if (n < 3 || i == 0 || t[i - 1] != thousand || i < 2 || !digit(i - 2)) break;
    --i;
  }
  *negative = i > 0 && t[i - 1] == '-';
  if (*negative) --i;
  for (size_t k = 0; k < i; ++k)
    if (t[k] != ' ') return false;
  digits->assign(rev.rbegin(), rev.rend());
  return true;
}

// A block of exactly n bytes, so that a write past it is seen.
std::unique_ptr<char[]> block(size_t n) {
  std::unique_ptr<char[]> b(new char[n]);
  std::memset(b.get(), 'Z', n);
  return b;
}

void checkInside(const char* result, const char* out, size_t size, const char* what) {
  if (!result) return;
  FUZZ_CHECK(result >= out && result < out + size, "%s: result outside its buffer", what);
  FUZZ_CHECK(strnlen(result, static_cast<size_t>(out + size - result)) < static_cast<size_t>(out + size - result),
             "%s: not terminated inside its buffer", what);
}

// The digits a value of these decimals shows: at least one before the point.
std::string shownDigits(std::string d, unsigned decimals) {
  while (decimals > 0 && d.size() <= decimals) d.insert(d.begin(), '0');
  return d;
}

void checkValue(uint64_t value, const char* text, unsigned decimals, const char* what) {
  std::string digits;
  bool negative = false;
  FUZZ_CHECK(readBack(text, decimals, &digits, &negative) && !negative, "%s: '%s' does not read back", what,
             text);
  char want[32];
  std::snprintf(want, sizeof want, "%" PRIu64, value);
  FUZZ_CHECK(digits == shownDigits(want, decimals), "%s: '%s' reads back as %s, not %s", what, text,
             digits.c_str(), want);
}

}  // namespace

FUZZ_START_CORE_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params in(data, size);
  setNumberFmt(nls, in.byte() % 6 + 1);
  const uint8_t width = in.byte();
  const uint8_t decimals = in.byte() % 8;
  const uint64_t value = in.u32() | (uint64_t{in.u32()} << 32);
  std::string text(in.rest());
  text.resize(std::strlen(text.c_str()));

  {
    auto out = block(width);
    char* r = numStrFormat(text.c_str(), out.get(), width, decimals);
    checkInside(r, out.get(), width, "numStrFormat");
    bool plain = !text.empty() && text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0) == std::string::npos &&
                 text != "-";
    if (r && plain) {
      std::string digits;
      bool negative = false;
      FUZZ_CHECK(readBack(r, decimals, &digits, &negative), "numStrFormat: '%s' does not read back", r);
      std::string want = text[0] == '-' ? text.substr(1) : text;
      FUZZ_CHECK(negative == (text[0] == '-') && digits == shownDigits(want, decimals),
                 "numStrFormat: '%s' reads back as %s%s", r, negative ? "-" : "", digits.c_str());
      FUZZ_CHECK(std::strlen(out.get()) == size_t{width} - 1, "numStrFormat: the field is not %u wide", width - 1);
    }
  }
  {
    auto out = block(size_t{width} + 1);
    char* r = itoca(static_cast<uint32_t>(value), out.get(), width, decimals);
    checkInside(r, out.get(), size_t{width} + 1, "itoca");
    if (r) checkValue(static_cast<uint32_t>(value), r, decimals, "itoca");
    r = i64toca(pkSet64(static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value)), out.get(), width,
                decimals);
    checkInside(r, out.get(), size_t{width} + 1, "i64toca");
    if (r) checkValue(value, r, decimals, "i64toca");
  }
  {
    auto out = block(width);
    char* r = itoca64(pkSet64(static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value)), out.get(), width);
    checkInside(r, out.get(), width, "itoca64");
    if (r) checkValue(value, r, 0, "itoca64");
  }
  {
    const size_t n = static_cast<size_t>(numMegKBBufSize(width));
    auto out = block(n);
    numFormatUint32ToMegKB(static_cast<uint32_t>(value), out.get(), width);
    checkInside(out.get(), out.get(), n, "numFormatUint32ToMegKB");
    char* r = numFormatUint64ToMegKB(pkSet64(static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value)),
                                     out.get(), width);
    checkInside(r, out.get(), n, "numFormatUint64ToMegKB");
  }
  {
    auto out = block(NUM_RATE_SIZE);
    numCalcXferRate(pkSet64(static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value)),
                    static_cast<double>(width) * decimals, out.get());
    checkInside(out.get(), out.get(), NUM_RATE_SIZE, "numCalcXferRate");
  }
  return 0;
}
