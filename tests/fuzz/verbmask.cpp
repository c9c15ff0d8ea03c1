// The masking of secrets in a verb stream, as dumps and verb logs see it.
//
// Input: one parameter byte, then the stream.
//   byte 0: seeds the cuts of the second pass (pieces of 0 to 63 bytes,
//           some followed without an output buffer)
// Oracles:
// - fed in pieces, the masker gives what it gives fed whole;
// - a reference that follows the stream verb by verb by the frame rules:
//   every byte of a secret field (the data of SignOnAuth, the password of
//   SignOnAsAdmin, both passwords of VerUpd and that of OpenReg, where the
//   verb's reader would find them) comes out as '*'; bytes of verbs
//   without secrets come out as they went in; once the stream cannot be
//   followed, everything after the header that lost it is masked.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzzsupport.h"
#include "verbframe.h"
#include "verbmask.h"

namespace {

using Bytes = std::vector<unsigned char>;

uint32_t be16(const unsigned char* b) { return (uint32_t{b[0]} << 8) | b[1]; }
uint32_t be32(const unsigned char* b) { return (be16(b) << 16) | be16(b + 2); }

// The secret pairs of a verb and its fixed length, as its reader takes them.
struct Secret {
  uint32_t code;
  uint32_t fixedLen;
  uint32_t pairs[2];
  int nPairs;  // -1: the whole variable area
};
constexpr Secret kSecrets[] = {
    {VB_SignOnAuth, 8, {0, 0}, -1},
    {VB_SignOnAsAdmin, 20, {8, 0}, 1},
    {VB_VerUpd, 12, {4, 8}, 2},
    {VB_OpenReg, 12, {4, 0}, 1},
};

const Secret* secretOf(uint32_t code) {
  for (const Secret& s : kSecrets)
    if (s.code == code) return &s;
  return nullptr;
}

enum Must : unsigned char { kSame, kMasked, kAny };

// What each output byte must be.
std::vector<Must> reference(const Bytes& s) {
  std::vector<Must> must(s.size(), kSame);
  size_t at = 0;
  while (at < s.size()) {
    const size_t left = s.size() - at;
    const unsigned char* v = s.data() + at;
    if (left < 4) break;
    // A bad magic byte loses the stream after the four bytes that show it;
    // a length shorter than the header after the whole header.
    if (v[3] != 0xA5) {
      std::fill(must.begin() + static_cast<long>(at + 4), must.end(), kMasked);
      break;
    }
    const uint32_t headerLen = v[2] == 8 ? 12 : 4;
    if (left < headerLen) break;
    const uint32_t code = headerLen == 12 ? be32(v + 4) : v[2];
    const uint32_t length = headerLen == 12 ? be32(v + 8) : be16(v);
    if (length < headerLen) {
      std::fill(must.begin() + static_cast<long>(at + headerLen), must.end(), kMasked);
      break;
    }
    const size_t end = at + std::min<size_t>(length, left);
    if (const Secret* sec = secretOf(code)) {
      // The masker may hide more of a secret verb than its reader would
      // take as secret, never less.
      std::fill(must.begin() + static_cast<long>(at + headerLen), must.begin() + static_cast<long>(end), kAny);
      if (sec->fixedLen >= headerLen && length >= sec->fixedLen && left >= sec->fixedLen) {
        if (sec->nPairs < 0) {
          std::fill(must.begin() + static_cast<long>(at + sec->fixedLen), must.begin() + static_cast<long>(end),
                    kMasked);
        }
        for (int k = 0; k < sec->nPairs; ++k) {
          const uint32_t off = be16(v + sec->pairs[k]), len = be16(v + sec->pairs[k] + 2);
          if (uint64_t{sec->fixedLen} + off + len > length) continue;  // the reader refuses the field
          const size_t b = at + sec->fixedLen + off;
          for (size_t i = b; i < b + len && i < end; ++i) must[i] = kMasked;
        }
      }
    }
    at += length;
  }
  return must;
}

Bytes maskWhole(const Bytes& s) {
  Bytes out(s.size());
  cuMaskStream m;
  cuMaskReset(&m);
  cuMaskStreamBytes(&m, s.data(), out.data(), s.size());
  return out;
}

// Pieces of 0 to 63 bytes; some are followed without an output buffer and
// left out of the comparison.
Bytes maskInPieces(const Bytes& s, uint8_t seed, std::vector<char>* compared) {
  Bytes out(s.size());
  compared->assign(s.size(), 1);
  cuMaskStream m;
  cuMaskReset(&m);
  uint32_t r = seed * 2654435761u + 1;
  size_t at = 0;
  while (at < s.size()) {
    r = r * 1103515245u + 12345u;
    size_t n = std::min<size_t>((r >> 16) % 64, s.size() - at);
    bool blind = ((r >> 8) & 7) == 0;
    // Each piece in a buffer of its own size, so that a read or write past
    // it is seen.
    std::unique_ptr<unsigned char[]> piece(new unsigned char[n + 1]), o(new unsigned char[n + 1]);
    std::memcpy(piece.get(), s.data() + at, n);
    cuMaskStreamBytes(&m, piece.get(), blind ? nullptr : o.get(), n);
    if (blind)
      std::fill(compared->begin() + static_cast<long>(at), compared->begin() + static_cast<long>(at + n), 0);
    else
      std::memcpy(out.data() + at, o.get(), n);
    at += n;
  }
  return out;
}

}  // namespace

FUZZ_START_CORE_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params in(data, size);
  const uint8_t seed = in.byte();
  const Bytes stream(in.data(), in.data() + in.size());
  const Bytes whole = maskWhole(stream);
  std::vector<char> compared;
  const Bytes pieces = maskInPieces(stream, seed, &compared);
  for (size_t i = 0; i < stream.size(); ++i)
    if (compared[i]) FUZZ_CHECK(pieces[i] == whole[i], "byte %zu: in pieces %02X, whole %02X", i, pieces[i], whole[i]);
  const std::vector<Must> must = reference(stream);
  for (size_t i = 0; i < stream.size(); ++i) {
    if (must[i] == kMasked) FUZZ_CHECK(whole[i] == '*', "byte %zu of a secret survives", i);
    if (must[i] == kSame) FUZZ_CHECK(whole[i] == stream[i], "byte %zu changed: %02X for %02X", i, whole[i], stream[i]);
  }
  // A whole verb given alone is masked as the stream masks it.
  verbHeader_t h{};
  if (cuParseVerbHeader(stream.data(), static_cast<uint32_t>(stream.size()), static_cast<uint32_t>(stream.size()),
                        &h) == 0) {
    Bytes one(h.length);
    cuMaskVerb(stream.data(), h.length, one.data());
    FUZZ_CHECK(std::equal(one.begin(), one.end(), whole.begin()), "the first verb alone is masked otherwise");
  }
  return 0;
}
