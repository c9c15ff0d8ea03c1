// The server's code set for the texts it sends and reads: ASCII as it
// stands, or EBCDIC through the protocol's own 256-byte table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "wire.h"

namespace zqs {

inline constexpr std::uint8_t kCodeSetAscii = 21;
inline constexpr std::uint8_t kCodeSetEbcdic = 22;

// The text's bytes in the given code set (any value but 22 leaves them as they are).
Bytes toServerCodeSet(std::uint8_t codeSet, std::string_view text);
// A received text back in ASCII.
std::string fromServerCodeSet(std::uint8_t codeSet, std::span<const std::uint8_t> bytes);

}  // namespace zqs
