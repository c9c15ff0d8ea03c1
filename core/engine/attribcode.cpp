// The directory tree's compact form of an attribute block.
#include "attribcode.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

// One field of the block: where it lies, how wide it is, and whether it is
// a number (1, 2, 4 or 8 bytes) or a byte array.
struct Field {
  size_t offset;
  size_t size;
  bool bytes;
};

constexpr size_t dep(size_t offset) { return offsetof(Attrib, dep) + offset; }

#define NUM(member) Field{offsetof(Attrib, member), sizeof(Attrib::member), false}
#define WORD(member, half) Field{offsetof(Attrib, member) + offsetof(zqUint64_t, half), 4, false}
#define DNUM(member) Field{dep(offsetof(AttribDep, member)), sizeof(AttribDep::member), false}
#define DWORD(member, half) Field{dep(offsetof(AttribDep, member)) + offsetof(zqUint64_t, half), 4, false}
#define DBYTES(member) Field{dep(offsetof(AttribDep, member)), sizeof(AttribDep::member), true}

// Every field, in the order of the block.
constexpr std::array kFields = {
    NUM(platform),      NUM(fsKind),        NUM(layout),        NUM(reserved),      WORD(size, hi),
    WORD(size, lo),     NUM(typeFlags),     NUM(boundClass),    NUM(classNumber),   NUM(cgNumber),
    Field{offsetof(Attrib, serverDate), sizeof(nfDate), true},   NUM(flags),         NUM(extFlags),
    DNUM(version),      DBYTES(reserved0),  DNUM(inode),        DNUM(mode),         DNUM(uid),
    DNUM(gid),          DNUM(mtime),        DNUM(ctime),        DNUM(aclSize),      DNUM(reserved1),
    DNUM(atime),        DWORD(sizeKB, hi),  DWORD(sizeKB, lo),  DBYTES(opaque),     DNUM(aclChecksum),
    DNUM(devMajor),     DNUM(devMinor),     DNUM(fullWidth),
};

#undef NUM
#undef WORD
#undef DNUM
#undef DWORD
#undef DBYTES

constexpr size_t kMaxNumber = 10;  // base-128 digits of a 64-bit number

constexpr size_t maxSize() {
  size_t n = 0;
  for (const Field& f : kFields) n += f.bytes ? 1 + f.size : (f.size * 8 + 6) / 7;
  return n;
}

// The fields follow each other without overlapping, and together with the
// padding (2 bytes after typeFlags, 4 after extFlags; in the platform part
// 4 after reserved0, 4 after gid and 7 after fullWidth) they fill the block.
constexpr size_t kPadding = 2 + 4 + 4 + 4 + 7;
constexpr bool fieldsTile() {
  size_t covered = 0;
  for (size_t i = 0; i < kFields.size(); ++i) {
    covered += kFields[i].size;
    if (i > 0 && kFields[i].offset < kFields[i - 1].offset + kFields[i - 1].size) return false;
  }
  return covered + kPadding == sizeof(Attrib);
}
static_assert(sizeof(Attrib) == 168 && sizeof(AttribDep) == 120, "the field table follows the block's layout");
static_assert(fieldsTile(), "every field of the block is in the table, once");
static_assert(maxSize() < 256, "a form fits a small buffer");

uint64_t load(const uint8_t* at, size_t size) {
  switch (size) {
    case 1: return *at;
    case 2: { uint16_t v; std::memcpy(&v, at, 2); return v; }
    case 4: { uint32_t v; std::memcpy(&v, at, 4); return v; }
    default: { uint64_t v; std::memcpy(&v, at, 8); return v; }
  }
}

void store(uint8_t* at, size_t size, uint64_t v) {
  switch (size) {
    case 1: *at = static_cast<uint8_t>(v); break;
    case 2: { auto w = static_cast<uint16_t>(v); std::memcpy(at, &w, 2); break; }
    case 4: { auto w = static_cast<uint32_t>(v); std::memcpy(at, &w, 4); break; }
    default: std::memcpy(at, &v, 8); break;
  }
}

// Bytes of a byte array up to its last non-zero one.
size_t used(const uint8_t* at, size_t size) {
  while (size > 0 && at[size - 1] == 0) --size;
  return size;
}

size_t numberSize(uint64_t v) {
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

}  // namespace

const size_t acMaxSize = maxSize();

size_t acEncodedSize(const Attrib* attrib) {
  const auto* base = reinterpret_cast<const uint8_t*>(attrib);
  size_t n = 0;
  for (const Field& f : kFields)
    n += f.bytes ? 1 + used(base + f.offset, f.size) : numberSize(load(base + f.offset, f.size));
  return n;
}

size_t acEncode(const Attrib* attrib, uint8_t* out) {
  const auto* base = reinterpret_cast<const uint8_t*>(attrib);
  uint8_t* p = out;
  for (const Field& f : kFields) {
    if (f.bytes) {
      size_t n = used(base + f.offset, f.size);
      *p++ = static_cast<uint8_t>(n);
      std::memcpy(p, base + f.offset, n);
      p += n;
      continue;
    }
    uint64_t v = load(base + f.offset, f.size);
    while (v >= 0x80) {
      *p++ = static_cast<uint8_t>(v | 0x80);
      v >>= 7;
    }
    *p++ = static_cast<uint8_t>(v);
  }
  return static_cast<size_t>(p - out);
}

size_t acDecode(const uint8_t* in, Attrib* attrib) {
  std::memset(static_cast<void*>(attrib), 0, sizeof *attrib);
  auto* base = reinterpret_cast<uint8_t*>(attrib);
  const uint8_t* p = in;
  for (const Field& f : kFields) {
    if (f.bytes) {
      size_t n = *p++;
      std::memcpy(base + f.offset, p, n);
      p += n;
      continue;
    }
    uint64_t v = 0;
    for (unsigned shift = 0; shift < 7 * kMaxNumber; shift += 7) {
      uint8_t b = *p++;
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    store(base + f.offset, f.size, v);
  }
  return static_cast<size_t>(p - in);
}
