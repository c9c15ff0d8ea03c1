// Name patterns as the query and rule verbs carry them: byte 0x18 stands
// for any string of bytes, the directory delimiter included (so that a
// directory pattern ending in it takes everything below), and 0x19 for any
// one byte; every other byte, a plain "*" too, stands for itself.
#pragma once

#include <cstdint>
#include <span>

namespace zqs {

inline constexpr std::uint8_t kAnyString = 0x18, kAnyOne = 0x19;

bool matchPattern(std::span<const std::uint8_t> pattern, std::span<const std::uint8_t> text);

}  // namespace zqs
