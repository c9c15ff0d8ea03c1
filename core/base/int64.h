// Explicit two-word 64-bit counts and five-word identifiers. Records and
// interfaces carry counts in this form so that the halves stay visible to
// the code that puts them on the wire; every operation is a pure function.
#pragma once

#include <compare>
#include <cstdint>

struct zqUint64_t {
  uint32_t hi;  // high half first
  uint32_t lo;
  friend constexpr bool operator==(const zqUint64_t&, const zqUint64_t&) = default;
  friend constexpr auto operator<=>(const zqUint64_t&, const zqUint64_t&) = default;
};
static_assert(sizeof(zqUint64_t) == 8);

// Restore-order and object identifiers: most significant word first, so the
// defaulted ordering is the numeric one.
struct zqUint160_t {
  uint32_t word[5];
  friend constexpr bool operator==(const zqUint160_t&, const zqUint160_t&) = default;
  friend constexpr auto operator<=>(const zqUint160_t&, const zqUint160_t&) = default;
};
static_assert(sizeof(zqUint160_t) == 20);

// The count as one native number and back, for the arithmetic that the
// two-word form would only make longer.
constexpr uint64_t I64toU64(zqUint64_t v) { return (uint64_t{v.hi} << 32) | v.lo; }
constexpr zqUint64_t U64toI64(uint64_t v) {
  return zqUint64_t{static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
}

// Text sizes that I64toCh needs, terminator included.
enum { I64_TEXT_DEC = 21, I64_TEXT_HEX = 17, I64_TEXT_OCT = 23 };

extern "C" {

zqUint64_t pkMake64(uint32_t value);
zqUint64_t pkSet64(uint32_t hi, uint32_t lo);
uint32_t pkGet64Hi(zqUint64_t v);
uint32_t pkGet64Lo(zqUint64_t v);
zqUint64_t LLtoI64(int64_t v);
int64_t I64toLL(zqUint64_t v);
zqUint160_t Set160(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4);
zqUint160_t Make160(uint32_t value);

zqUint64_t Incr64(zqUint64_t v, uint32_t n);
zqUint64_t Decr64(zqUint64_t v, uint32_t n);
zqUint64_t Add64(zqUint64_t a, zqUint64_t b);
zqUint64_t Sub64(zqUint64_t a, zqUint64_t b);
// overflow (may be NULL) is set when a set bit of a was shifted out of the
// 64 bits before a later set bit of b; a carry out of the sum is not seen.
zqUint64_t Mul64(zqUint64_t a, zqUint64_t b, uint16_t* overflow);
// A zero dividend or divisor gives quotient and remainder 0. rem may be NULL.
zqUint64_t Div64(zqUint64_t a, zqUint64_t b, zqUint64_t* rem);
double Div64byU32(zqUint64_t a, uint32_t b);
int Percent64(zqUint64_t part, zqUint64_t whole);

// base 10, 16 (upper case, no prefix) or 8; any other base gives NULL and
// leaves out untouched. out holds at least I64_TEXT_DEC/HEX/OCT bytes.
char* I64toCh(zqUint64_t v, char* out, uint16_t base);
// Text that holds no number in the base, or NULL, reads as 0.
zqUint64_t ChtoI64(const char* text, uint16_t base);

}
