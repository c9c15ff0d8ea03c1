// Reads the fields of one verb a client sent. Every field is checked against
// the bytes that came before it is read: a verb whose fixed part is short,
// whose (offset, length) pairs reach past its variable area, or whose
// variable fields are not laid out one after another from offset 0 in the
// order of their pairs, is malformed, and the reader says why. A malformed
// reader reads every further field as zeros and every variable field as
// empty, so a handler may read on and judge once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "wire.h"

namespace zqs {

class VerbReader {
 public:
  enum class Size { AtLeast, Exact };
  // fixedLen counts the 4-byte header, as the verb tables do. These verbs
  // have no extended form: one under the 12-byte header is malformed.
  VerbReader(const Frame& verb, std::size_t fixedLen, Size size = Size::AtLeast);

  bool ok() const { return why_.empty(); }
  // "extended", "short", "length", "field@<pair offset>", "layout", or what
  // the handler gave to refuse().
  const std::string& why() const { return why_; }
  // Marks the verb malformed (the first reason is kept).
  void refuse(std::string why);

  std::uint8_t u8(std::size_t off) const;
  unsigned u16(std::size_t off) const;
  std::uint32_t u32(std::size_t off) const;
  std::span<const std::uint8_t> fixed(std::size_t off, std::size_t n) const;
  // The variable field whose pair sits at pairOff.
  std::span<const std::uint8_t> var(std::size_t pairOff);
  // n bytes of the variable area from offset off, for a field that no pair
  // describes; one that reaches past the area refuses the verb with what.
  std::span<const std::uint8_t> area(std::size_t off, std::size_t n, std::string_view what);
  std::size_t areaSize() const { return ok() ? bytes_.size() - fixed_ : 0; }
  // The variable fields of these pairs, in this order, fill the whole area.
  void requireLayout(std::initializer_list<std::size_t> pairOffs);

 private:
  bool inFixed(std::size_t off, std::size_t n) const { return ok() && off + n <= fixed_; }
  std::span<const std::uint8_t> bytes_;
  std::size_t fixed_;
  std::string why_;
};

}  // namespace zqs
