// The verb frame as the stand-in reads and writes it, kept apart from the
// client's own codec so that a layout fault on either side shows.
//
//   plain header (4 bytes):     0 u16 total length, header included
//                               2 u8  verb code (not 8)
//                               3 u8  magic 0xA5
//   extended header (12 bytes): 0 u16 0 (not read)
//                               2 u8  8
//                               3 u8  magic 0xA5
//                               4 u32 verb code
//                               8 u32 total length, the 12 header bytes included
//
// Integers are big-endian and unaligned. The fixed part of each verb follows
// the header; its variable fields are (u16 offset, u16 length) pairs that
// count from the end of the fixed part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zqs {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kMagic = 0xA5;
inline constexpr std::uint8_t kExtendedCode = 8;
inline constexpr std::size_t kPlainHeaderLen = 4;
inline constexpr std::size_t kExtHeaderLen = 12;
inline constexpr std::size_t kMaxPlainLen = 0xFFFF;
// The client's large verb buffer: nothing a client sends may be longer.
inline constexpr std::size_t kMaxVerbLen = 1048584;

inline void SetTwo(std::uint8_t* b, unsigned v) {
  b[0] = static_cast<std::uint8_t>(v >> 8);
  b[1] = static_cast<std::uint8_t>(v);
}
inline unsigned GetTwo(const std::uint8_t* b) { return (unsigned{b[0]} << 8) | b[1]; }
inline void SetFour(std::uint8_t* b, std::uint32_t v) {
  b[0] = static_cast<std::uint8_t>(v >> 24);
  b[1] = static_cast<std::uint8_t>(v >> 16);
  b[2] = static_cast<std::uint8_t>(v >> 8);
  b[3] = static_cast<std::uint8_t>(v);
}
inline std::uint32_t GetFour(const std::uint8_t* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// Bit n of a function map (or of the event vector, counted from its first
// event) is mask 0x80 >> (n % 8) of byte n / 8.
inline bool mapBit(std::span<const std::uint8_t> map, unsigned n) {
  return n / 8 < map.size() && (map[n / 8] & (0x80u >> (n % 8)));
}

// What the first bytes of a frame say. The magic byte is judged on the first
// four bytes alone, so a bad frame is refused before anything more is read.
struct FrameHead {
  enum class Verdict { NeedMore, Ok, BadMagic, TooShort, TooLong };
  Verdict verdict = Verdict::NeedMore;
  std::uint32_t code = 0;
  std::size_t headerLen = 0;
  std::size_t total = 0;  // as announced, also when refused
};
FrameHead readHead(const std::uint8_t* p, std::size_t avail);

// One whole received verb.
struct Frame {
  std::uint32_t code;
  std::size_t headerLen;
  std::span<const std::uint8_t> bytes;  // header included
  std::size_t bodyLen() const { return bytes.size() - headerLen; }
};

// Builds one verb: a fixed part of fixedLen bytes (header included, offsets
// as the verb tables give them), then the variable fields in the order they
// are added. A code above 255 takes the extended header.
class VerbBuilder {
 public:
  VerbBuilder(std::uint32_t code, std::size_t fixedLen);
  void u8(std::size_t off, std::uint8_t v) { buf_.at(off) = v; }
  void u16(std::size_t off, unsigned v) { SetTwo(at(off, 2), v); }
  void u32(std::size_t off, std::uint32_t v) { SetFour(at(off, 4), v); }
  void put(std::size_t off, std::span<const std::uint8_t> data);
  // Appends a variable field and writes its (offset, length) pair at pairOff.
  void var(std::size_t pairOff, std::span<const std::uint8_t> data);
  // Appends bytes that no pair describes (a data verb's payload).
  void append(std::span<const std::uint8_t> data) { buf_.insert(buf_.end(), data.begin(), data.end()); }
  // Sets the header and hands the verb over.
  Bytes finish();

 private:
  std::uint8_t* at(std::size_t off, std::size_t n);
  std::uint32_t code_;
  std::size_t fixedLen_;
  Bytes buf_;
};

// A header-only verb (Ping, Identify, SignOff).
Bytes headerOnly(std::uint8_t code);

}  // namespace zqs
