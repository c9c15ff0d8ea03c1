// Two-word 64-bit arithmetic and text conversions.
#include "int64.h"

#include <cinttypes>
#include <cstdio>

// Arithmetic and text conversion for 64-bit counts held as two 32-bit halves. Sums and differences
// work on the halves and pass the carry or borrow by hand, while products, quotients and text go
// through native and split to one number and back. The ratio functions are built on Div64. Nothing
// is kept between calls; sums, differences and products wrap modulo 2^64.
[[maybe_unused]] static const char trSrcFile[] = "int64.cpp";

namespace {

constexpr uint64_t native(zqUint64_t v) { return (uint64_t{v.hi} << 32) | v.lo; }
constexpr zqUint64_t split(uint64_t v) {
  return zqUint64_t{static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
}

}  // namespace

zqUint64_t pkMake64(uint32_t value) { return zqUint64_t{0, value}; }
zqUint64_t pkSet64(uint32_t hi, uint32_t lo) { return zqUint64_t{hi, lo}; }
uint32_t pkGet64Hi(zqUint64_t v) { return v.hi; }
uint32_t pkGet64Lo(zqUint64_t v) { return v.lo; }
zqUint64_t LLtoI64(int64_t v) { return split(static_cast<uint64_t>(v)); }
int64_t I64toLL(zqUint64_t v) { return static_cast<int64_t>(native(v)); }

zqUint160_t Set160(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
  return zqUint160_t{{w0, w1, w2, w3, w4}};
}
zqUint160_t Make160(uint32_t value) { return zqUint160_t{{0, 0, 0, 0, value}}; }

zqUint64_t Incr64(zqUint64_t v, uint32_t n) {
  uint32_t lo = v.lo + n;
  // Unsigned wrap shows the carry: 0xFFFFFFFF + 2 gives 1, less than the old low half, so hi goes
  // up by one.
  if (lo < v.lo) ++v.hi;
  v.lo = lo;
  return v;
}

zqUint64_t Decr64(zqUint64_t v, uint32_t n) {
  // The borrow must be taken before lo changes: with lo 1 and n 2, hi drops by one and lo becomes
  // 0xFFFFFFFF.
  if (v.lo < n) --v.hi;
  v.lo -= n;
  return v;
}

zqUint64_t Add64(zqUint64_t a, zqUint64_t b) {
  zqUint64_t r = Incr64(a, b.lo);
  r.hi += b.hi;
  return r;
}

zqUint64_t Sub64(zqUint64_t a, zqUint64_t b) {
  zqUint64_t r = Decr64(a, b.lo);
  r.hi -= b.hi;
  return r;
}

zqUint64_t Mul64(zqUint64_t a, zqUint64_t b, uint16_t* overflow) {
  // Shift and add, so the flag tells exactly what the callers were promised:
  // a multiplicand bit lost before a later multiplier bit was used.
  if (overflow) *overflow = 0;
  // A lost bit matters only if y has a later set bit: 2^63 times 1 leaves the flag 0, times 2 sets
  // it.
  bool bitsLost = false;
  uint64_t x = native(a), y = native(b), product = 0;
  while (y != 0) {
    if (y & 1) {
      if (bitsLost && overflow) *overflow = 1;
      product += x;
    }
    if (x >> 63) bitsLost = true;
    x <<= 1;
    y >>= 1;
  }
  return split(product);
}

zqUint64_t Div64(zqUint64_t a, zqUint64_t b, zqUint64_t* rem) {
  uint64_t x = native(a), y = native(b);
  uint64_t q = 0, r = 0;
  if (x != 0 && y != 0) {
    q = x / y;
    r = x % y;
  }
  if (rem) *rem = split(r);
  return split(q);
}

double Div64byU32(zqUint64_t a, uint32_t b) {
  if (native(a) == 0 || b == 0) return 0.0;
  zqUint64_t r;
  zqUint64_t q = Div64(a, pkMake64(b), &r);
  // A quotient of 2^31 or more is answered with 0.0, the same as a zero dividend or divisor.
  // Otherwise 7 by 2 gives 3 + 1/2 = 3.5.
  if (q.hi != 0 || (q.lo & 0x80000000u)) return 0.0;
  return static_cast<double>(q.lo) + static_cast<double>(r.lo) / static_cast<double>(b);
}

int Percent64(zqUint64_t part, zqUint64_t whole) {
  constexpr int kAll = 100;  // per cent; an empty whole counts as all done
  if (native(whole) == 0) return kAll;
  if (native(part) == 0) return 0;
  constexpr uint64_t kScaleAbove = 1u << 20;
  // Dropping ten bits from both keeps their ratio nearly unchanged and leaves room for the factor
  // 100: a part below 2^54 times 100 stays below 2^61. The final division truncates, so 3 of 8
  // gives 37.
  if (native(part) > kScaleAbove && native(whole) > kScaleAbove) {
    part = split(native(part) >> 10);
    whole = split(native(whole) >> 10);
  }
  uint16_t lost;
  zqUint64_t q = Div64(Mul64(part, pkMake64(kAll), &lost), whole, nullptr);
  return static_cast<int>(q.lo);
}

char* I64toCh(zqUint64_t v, char* out, uint16_t base) {
  if (!out) return nullptr;
  uint64_t n = native(v);
  switch (base) {
    case 10: std::snprintf(out, I64_TEXT_DEC, "%" PRIu64, n); return out;
    case 16: std::snprintf(out, I64_TEXT_HEX, "%" PRIX64, n); return out;
    case 8: std::snprintf(out, I64_TEXT_OCT, "%" PRIo64, n); return out;
    default: return nullptr;
  }
}

zqUint64_t ChtoI64(const char* text, uint16_t base) {
  if (!text) return zqUint64_t{0, 0};
  // sscanf: white space skipped, "0x" and both digit cases taken for base 16.
  uint64_t n = 0;
  int got = 0;
  switch (base) {
    case 10: got = std::sscanf(text, "%" SCNu64, &n); break;
    case 16: got = std::sscanf(text, "%" SCNx64, &n); break;
    case 8: got = std::sscanf(text, "%" SCNo64, &n); break;
    default: break;
  }
  // sscanf returns 0 for text without a number and EOF for empty text; both end as 0.
  if (got != 1) n = 0;
  return LLtoI64(static_cast<int64_t>(n));
}
