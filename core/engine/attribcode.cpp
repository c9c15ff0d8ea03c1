// The directory tree's compact form of an attribute block.
#include "attribcode.h"

#include <array>
#include <type_traits>
#include <utility>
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

template <size_t Size>
uint64_t load(const uint8_t* at) {
  if constexpr (Size == 1) {
    return *at;
  } else {
    std::conditional_t<Size == 2, uint16_t, std::conditional_t<Size == 4, uint32_t, uint64_t>> v;
    static_assert(sizeof v == Size);
    std::memcpy(&v, at, Size);
    return v;
  }
}

template <size_t Size>
void store(uint8_t* at, uint64_t v) {
  if constexpr (Size == 1) {
    *at = static_cast<uint8_t>(v);
  } else {
    std::conditional_t<Size == 2, uint16_t, std::conditional_t<Size == 4, uint32_t, uint64_t>> w;
    static_assert(sizeof w == Size);
    w = static_cast<decltype(w)>(v);
    std::memcpy(at, &w, Size);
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

// One field each; the table is walked at compile time, so that every
// field's offset and width are constants.
template <size_t I>
uint8_t* encodeField(const uint8_t* base, uint8_t* p) {
  constexpr Field f = kFields[I];
  if constexpr (f.bytes) {
    size_t n = used(base + f.offset, f.size);
    *p++ = static_cast<uint8_t>(n);
    std::memcpy(p, base + f.offset, n);
    return p + n;
  } else {
    uint64_t v = load<f.size>(base + f.offset);
    while (v >= 0x80) {
      *p++ = static_cast<uint8_t>(v | 0x80);
      v >>= 7;
    }
    *p++ = static_cast<uint8_t>(v);
    return p;
  }
}

template <size_t I>
const uint8_t* decodeField(const uint8_t* p, uint8_t* base) {
  constexpr Field f = kFields[I];
  if constexpr (f.bytes) {
    size_t n = *p++;
    std::memcpy(base + f.offset, p, n);
    return p + n;
  } else {
    uint64_t v = 0;
    for (unsigned shift = 0; shift < 7 * kMaxNumber; shift += 7) {
      uint8_t b = *p++;
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    store<f.size>(base + f.offset, v);
    return p;
  }
}

template <size_t... I>
uint8_t* encodeAll(const uint8_t* base, uint8_t* p, std::index_sequence<I...>) {
  ((p = encodeField<I>(base, p)), ...);
  return p;
}

template <size_t... I>
const uint8_t* decodeAll(const uint8_t* p, uint8_t* base, std::index_sequence<I...>) {
  ((p = decodeField<I>(p, base)), ...);
  return p;
}

size_t sizeOf(const uint8_t* base, const Field& f) {
  if (f.bytes) return 1 + used(base + f.offset, f.size);
  const uint8_t* at = base + f.offset;
  switch (f.size) {
    case 1: return numberSize(load<1>(at));
    case 2: return numberSize(load<2>(at));
    case 4: return numberSize(load<4>(at));
    default: return numberSize(load<8>(at));
  }
}

}  // namespace

const size_t acMaxSize = maxSize();

size_t acEncodedSize(const Attrib* attrib) {
  const auto* base = reinterpret_cast<const uint8_t*>(attrib);
  size_t n = 0;
  for (const Field& f : kFields) n += sizeOf(base, f);
  return n;
}

size_t acEncode(const Attrib* attrib, uint8_t* out) {
  const auto* base = reinterpret_cast<const uint8_t*>(attrib);
  return static_cast<size_t>(encodeAll(base, out, std::make_index_sequence<kFields.size()>()) - out);
}

size_t acDecode(const uint8_t* in, Attrib* attrib) {
  std::memset(static_cast<void*>(attrib), 0, sizeof *attrib);
  auto* base = reinterpret_cast<uint8_t*>(attrib);
  return static_cast<size_t>(decodeAll(in, base, std::make_index_sequence<kFields.size()>()) - in);
}
