/*
 * Checks a verb's size once in the constructor and each field again as it is read. The first
 * failure is kept in why_, and from then on the accessors return zeros or empty spans.
 */
#include "verbreader.h"

namespace zqs {

VerbReader::VerbReader(const Frame& verb, std::size_t fixedLen, Size size) : bytes_(verb.bytes), fixed_(fixedLen) {
  if (verb.headerLen != kPlainHeaderLen)
    why_ = "extended";
  else if (size == Size::Exact && bytes_.size() != fixedLen)
    why_ = "length";
  else if (bytes_.size() < fixedLen)
    why_ = "short";
}

void VerbReader::refuse(std::string why) {
  // Later failures often follow from the first, so they do not replace it.
  if (why_.empty()) why_ = std::move(why);
}

std::uint8_t VerbReader::u8(std::size_t off) const { return inFixed(off, 1) ? bytes_[off] : 0; }
unsigned VerbReader::u16(std::size_t off) const { return inFixed(off, 2) ? GetTwo(bytes_.data() + off) : 0; }
std::uint32_t VerbReader::u32(std::size_t off) const { return inFixed(off, 4) ? GetFour(bytes_.data() + off) : 0; }

std::span<const std::uint8_t> VerbReader::fixed(std::size_t off, std::size_t n) const {
  return inFixed(off, n) ? bytes_.subspan(off, n) : std::span<const std::uint8_t>();
}

std::span<const std::uint8_t> VerbReader::var(std::size_t pairOff) {
  if (!inFixed(pairOff, 4)) return {};
  std::size_t area = bytes_.size() - fixed_;
  std::size_t off = u16(pairOff), len = u16(pairOff + 2);
  // Testing off first keeps the unsigned area - off from wrapping. With an area of 8, offset 6 and
  // length 3 are refused, since only 2 bytes remain.
  if (off > area || len > area - off) {
    refuse("field@" + std::to_string(pairOff));
    return {};
  }
  return bytes_.subspan(fixed_ + off, len);
}

std::span<const std::uint8_t> VerbReader::area(std::size_t off, std::size_t n, std::string_view what) {
  if (!ok()) return {};
  if (off > areaSize() || n > areaSize() - off) {
    refuse(std::string(what));
    return {};
  }
  return bytes_.subspan(fixed_ + off, n);
}

void VerbReader::requireLayout(std::initializer_list<std::size_t> pairOffs) {
  std::size_t next = 0;
  for (std::size_t pair : pairOffs) {
    if (!inFixed(pair, 4)) return;
    // Each field must start where the one before it ended: lengths 4 and 3 need offsets 0 and 4
    // and an area of exactly 7.
    if (u16(pair) != next) return refuse("layout");
    next += u16(pair + 2);
  }
  if (ok() && next != bytes_.size() - fixed_) refuse("layout");
}

}  // namespace zqs
