// Builders of the server's policy-set records and option-set items, for
// the tests that feed them to the client (and the seeds of the fuzz
// targets). Every field is written big-endian by hand, apart from the
// client's own codec.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace polrec {

using Bytes = std::vector<unsigned char>;

inline void put16(unsigned char* at, unsigned v) {
  at[0] = static_cast<unsigned char>(v >> 8);
  at[1] = static_cast<unsigned char>(v);
}

// One item: u16 length (head included), u16 code, the value.
inline Bytes item(unsigned code, const Bytes& value) {
  Bytes b(value.size() + 4);
  put16(b.data(), static_cast<unsigned>(b.size()));
  put16(b.data() + 2, code);
  std::copy(value.begin(), value.end(), b.begin() + 4);
  return b;
}
inline Bytes str(unsigned code, const std::string& s) { return item(code, Bytes(s.begin(), s.end())); }
inline Bytes u8(unsigned code, unsigned v) { return item(code, Bytes(1, static_cast<unsigned char>(v))); }
inline Bytes u16(unsigned code, unsigned v) {
  Bytes b(2);
  put16(b.data(), v);
  return item(code, b);
}
inline Bytes u32(unsigned code, uint32_t v) {
  Bytes b(4);
  put16(b.data(), v >> 16);
  put16(b.data() + 2, v & 0xFFFF);
  return item(code, b);
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes nest(unsigned code, std::initializer_list<Bytes> parts) { return item(code, cat(parts)); }

// A backup copy group: frequency (4030), the value that chooses directory
// classes (4070) and the mode (1 modified, 2 absolute).
inline Bytes backupCG(const std::string& name, uint32_t number, unsigned frequency, unsigned v4070,
                      unsigned mode = 1, const std::string& destination = "BACKUPPOOL") {
  return nest(4000, {str(4010, name), u32(4020, number), u16(4030, frequency), u16(4040, 2), u16(4050, 1),
                     u16(4060, 10000), u16(4070, v4070), u8(4090, 1), u8(4100, mode),
                     str(4110, destination)});
}
inline Bytes archiveCG(const std::string& name, uint32_t number, unsigned v4080,
                       const std::string& destination = "ARCHIVEPOOL") {
  return nest(4001, {str(4010, name), u32(4020, number), u16(4030, 0), u16(4080, v4080), u8(4090, 2),
                     u8(4100, 2), str(4110, destination)});
}
inline Bytes mgmtClass(const std::string& name, uint32_t number, std::initializer_list<Bytes> groups) {
  Bytes b = cat({str(3010, name), u32(3020, number), str(3030, name + " class"), u8(3040, 3),
                 u16(3050, 7), u8(3060, 1), str(3070, "x")});
  for (const Bytes& g : groups) b.insert(b.end(), g.begin(), g.end());
  return item(3000, b);
}
// The set's own items; the classes follow.
inline Bytes header(const std::string& defaultName, uint32_t defaultNumber, uint32_t graceNumber) {
  return cat({str(2010, "STANDARD"), str(2020, "ACTIVE"),
              item(2030, {0x07, 0xE8, 3, 14, 9, 26, 53}), str(2040, defaultName), u32(2050, defaultNumber),
              u32(2060, graceNumber), u16(2070, 1), u16(2080, 2)});
}

// An option-set item: u16 length (5 + text), u16 id, u8 force, the text.
inline Bytes option(unsigned id, bool force, const std::string& text) {
  Bytes b(text.size() + 5);
  put16(b.data(), static_cast<unsigned>(b.size()));
  put16(b.data() + 2, id);
  b[4] = force ? 1 : 0;
  std::copy(text.begin(), text.end(), b.begin() + 5);
  return b;
}

}  // namespace polrec
