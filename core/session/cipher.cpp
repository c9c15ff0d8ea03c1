// DES (the published Data Encryption Standard) in CBC mode, with this
// system's rule for a final partial block, keys from a text and random keys.
#include "cipher.h"

#include "heap.h"
#include "psseams.h"
#include "randombytes.h"
#include "trace.h"

#include <array>
#include <cstring>

// Enciphers and deciphers buffers in place with DES, and derives eight-byte keys from text or
// random bytes. Its lookup tables are built at compile time from the standard's bit lists. Callers
// work through a CryptObj, which carries function pointers and the round keys of the last key
// used; the platform hooks wrap the same object. Because a cipher call may rewrite those round
// keys, calls on one object must not overlap. Both key derivations are CBC runs under the build's
// key and vector that keep only the last block.
static const char trSrcFile[] = "cipher.cpp";

#ifndef ZQ_DES_KDK
#error "ZQ_DES_KDK (16 hex digits) must be set by the build"
#endif
#ifndef ZQ_DES_IV
#error "ZQ_DES_IV (16 hex digits) must be set by the build"
#endif

namespace {

// Used in constant evaluation, where reaching the throw is a compile error, so a bad digit stops
// the build instead of failing at run time.
constexpr unsigned char hexNibble(char c) {
  return static_cast<unsigned char>(c >= '0' && c <= '9'   ? c - '0'
                                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                           : throw "bad hex digit in a DES build setting");
}

// The array type demands 16 characters plus the terminator, so a setting of another length does
// not compile. Two digits make a byte, high one first: "1F" gives 1 << 4 | 15 = 31.
constexpr std::array<unsigned char, 8> hexKey(const char (&s)[17]) {
  std::array<unsigned char, 8> k{};
  for (int i = 0; i < 8; i++) k[i] = static_cast<unsigned char>(hexNibble(s[2 * i]) << 4 | hexNibble(s[2 * i + 1]));
  return k;
}

// Feeds both key derivations. A build with a different value derives different keys from the same
// text.
constexpr auto kdk = hexKey(ZQ_DES_KDK);
constexpr auto iv0 = hexKey(ZQ_DES_IV);

// Tables of the standard, bits numbered from 1 at the most significant end.
constexpr unsigned char IP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                  62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                  57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                  61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// The inverse of IP: IP moves input bit 58 to position 1, and entry 58 here is 1, which moves it
// back.
constexpr unsigned char FP[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                  38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                  36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                  34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
constexpr unsigned char P[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Picks 56 of the 64 key bits; 8, 16 and so on up to 64 never appear, so the lowest bit of each
// key byte has no effect. The first 28 entries form C, the rest D.
constexpr unsigned char PC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                   10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                   63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                   14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// The first 24 entries are at most 28 and so come from C; the other 24 come from D.
constexpr unsigned char PC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                                   23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                                   41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                                   44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, so C and D have turned full circle after the last round.
constexpr unsigned char SHIFTS[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// Each box is four rows of 16 laid end to end, read as row * 16 + column.
constexpr unsigned char S[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3, 4,  9,  7,  2,  13, 12, 0,  5,  10, 3,  13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6, 9,  11, 5,  0,  14, 7,  11, 10, 4,  13, 1,  5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5, 1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7, 1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2,  8,  5,  11, 12, 4,  15, 13, 8,  11, 5, 6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9,  10, 6,  9,  0,  12, 11, 7,  13, 15, 1, 3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1,  13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7, 8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3, 4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9, 14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0, 11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7, 14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8, 4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5, 6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8, 2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// A permutation of 64 bits as eight byte-indexed lookup tables, so that
// applying it costs eight loads instead of sixty-four bit moves.
using PermTable = std::array<std::array<uint64_t, 256>, 8>;

// Entry [byte][v] holds the output bits that value v contributes when it stands at that byte
// position. For IP the first output bit comes from input bit 58, which is the 0x40 bit of byte 7,
// so the entries of byte 7 with 0x40 set have the top output bit set.
constexpr PermTable makePerm(const unsigned char (&t)[64]) {
  PermTable out{};
  for (int byte = 0; byte < 8; byte++)
    for (int v = 0; v < 256; v++) {
      uint64_t r = 0;
      for (int j = 0; j < 64; j++) {
        int src = t[j] - 1;  // 0-based input bit, from the top
        if (src / 8 == byte && (v >> (7 - src % 8) & 1)) r |= uint64_t{1} << (63 - j);
      }
      out[byte][v] = r;
    }
  return out;
}

// The S-boxes combined with P: one 32-bit word per box and 6-bit input.
constexpr std::array<std::array<uint32_t, 64>, 8> makeSP() {
  std::array<std::array<uint32_t, 64>, 8> sp{};
  for (int box = 0; box < 8; box++)
    for (int in = 0; in < 64; in++) {
      // The outer two input bits select the row and the middle four the column. Input 45 (101101)
      // gives row 3, column 6, which in the first box is 1.
      int row = (in >> 4 & 2) | (in & 1);
      int col = in >> 1 & 0xF;
      // Places the four-bit result where the box's output belongs before P: box 0 in the top four
      // bits, box 7 in the lowest.
      uint32_t s = static_cast<uint32_t>(S[box][row * 16 + col]) << (28 - 4 * box);
      uint32_t r = 0;
      for (int j = 0; j < 32; j++)
        if (s >> (32 - P[j]) & 1) r |= uint32_t{1} << (31 - j);
      sp[box][in] = r;
    }
  return sp;
}

constexpr PermTable ipTab = makePerm(IP);
constexpr PermTable fpTab = makePerm(FP);
constexpr auto spTab = makeSP();

// The OR is enough to combine the eight lookups, because each input bit lands on its own output
// bit and no two tables overlap.
uint64_t permute(const PermTable& t, uint64_t x) {
  uint64_t r = 0;
  for (int b = 0; b < 8; b++) r |= t[b][(x >> (56 - 8 * b)) & 0xFF];
  return r;
}

// Reads the first byte as the most significant, matching the tables' numbering and giving the same
// result on any host byte order.
uint64_t load64(const unsigned char* p) {
  uint64_t x = 0;
  for (int i = 0; i < 8; i++) x = x << 8 | p[i];
  return x;
}

void store64(unsigned char* p, uint64_t x) {
  for (int i = 7; i >= 0; i--, x >>= 8) p[i] = static_cast<unsigned char>(x);
}

void makeRoundKeys(const unsigned char* key, unsigned char rk[16][8]) {
  uint64_t k = load64(key);
  uint32_t c = 0, d = 0;  // 28 bits each, right-aligned
  // Entry n of the table counts from the top, so the bit is reached by shifting right 64 - n.
  for (int j = 0; j < 28; j++) c = c << 1 | (k >> (64 - PC1[j]) & 1);
  for (int j = 28; j < 56; j++) d = d << 1 | (k >> (64 - PC1[j]) & 1);
  for (int round = 0; round < 16; round++) {
    for (int s = 0; s < SHIFTS[round]; s++) {
      // A rotation within 28 bits: the bit leaving the top returns at the bottom, and the mask
      // drops what spilled into bit 28.
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    uint64_t cd = static_cast<uint64_t>(c) << 28 | d;  // 56 bits
    uint64_t sub = 0;
    for (int j = 0; j < 48; j++) sub = sub << 1 | (cd >> (56 - PC2[j]) & 1);
    // Stores the 48-bit round key as eight six-bit groups, one for each S-box, so feistel can XOR
    // them in without unpacking.
    for (int g = 0; g < 8; g++) rk[round][g] = static_cast<unsigned char>(sub >> (42 - 6 * g) & 0x3F);
  }
}

uint32_t feistel(uint32_t r, const unsigned char* k) {
  // Expansion E: group g takes bits 4g .. 4g+5 of R (1-based, cyclic).
  uint64_t x = static_cast<uint64_t>(r) << 32 | r;
  uint32_t out = 0;
  for (int g = 0; g < 8; g++) {
    // R is doubled so that the wrap-around needs no special case; start is a 0-based position in
    // that 64-bit word. Group 0 starts at 31 and reads bit 32, then bits 1 to 5. Group 7 starts at
    // 27 and runs into the second copy for its last bit.
    int start = g == 0 ? 31 : 4 * g - 1;
    unsigned in = static_cast<unsigned>(x >> (58 - start)) & 0x3F;
    out |= spTab[g][in ^ k[g]];
  }
  return out;
}

uint64_t desCrypt(const unsigned char rk[16][8], bool encipher, uint64_t block) {
  uint64_t x = permute(ipTab, block);
  uint32_t l = static_cast<uint32_t>(x >> 32), r = static_cast<uint32_t>(x);
  for (int i = 0; i < 16; i++) {
    uint32_t t = r;
    // Deciphering is the same sixteen rounds with the keys taken in reverse, so one loop serves
    // both directions.
    r = l ^ feistel(r, rk[encipher ? i : 15 - i]);
    l = t;
  }
  // The halves go in swapped, right half first. Without this the reversed key order would not undo
  // an encipherment.
  return permute(fpTab, static_cast<uint64_t>(r) << 32 | l);
}

int desCipherDataImpl(CryptObj* obj, int encipher, const unsigned char* key, const unsigned char* iv,
                      unsigned char* buffer, int length) {
  // The round keys are rebuilt only when the key changes. haveKey marks a new object, whose
  // lastKey does not yet stand for a real key.
  if (!obj->haveKey || std::memcmp(obj->lastKey, key, 8) != 0) {
    makeRoundKeys(key, obj->roundKeys);
    std::memcpy(obj->lastKey, key, 8);
    obj->haveKey = 1;
  }
  if (length < 0) length = 0;
  int full = length - length % 8;
  // The chain restarts from iv on every call, so a message ciphered in two calls differs from one
  // call unless the second is given the last ciphertext block as its vector.
  uint64_t chain = load64(iv);
  for (int off = 0; off < full; off += 8) {
    uint64_t in = load64(buffer + off);
    uint64_t out;
    if (encipher) {
      out = desCrypt(obj->roundKeys, true, in ^ chain);
      chain = out;
    } else {
      out = desCrypt(obj->roundKeys, false, in) ^ chain;
      // The next block needs this block's ciphertext. It was copied to in before store64
      // overwrites it in the buffer.
      chain = in;
    }
    store64(buffer + off, out);
  }
  // The tail is masked with the encipherment of the last ciphertext block in
  // both directions, so the same step restores it.
  if (int r = length % 8) {
    unsigned char mask[8];
    // Always enciphers, even when deciphering. With 20 bytes, 16 go through CBC and 4 are masked,
    // so the length never grows. Below 8 bytes no block has run and the mask comes from iv itself.
    store64(mask, desCrypt(obj->roundKeys, true, chain));
    for (int i = 0; i < r; i++) buffer[full + i] ^= mask[i];
  }
  return 0;
}

int desUtEncKeyImpl(CryptObj* obj, const unsigned char* text, int length, unsigned char* key) {
  if (length <= 0) return RC_BAD_ARG;
  // Rounds up to whole blocks: 8 stays 8, 9 becomes 16. calloc supplies the zero padding, and
  // whole blocks keep the masked tail out of the derivation.
  int padded = (length + 7) / 8 * 8;
  auto* buf = static_cast<unsigned char*>(ZQV_CALLOC(1, padded));
  if (!buf) return RC_NO_MEMORY;
  std::memcpy(buf, text, length);
  obj->desCipherData(obj, 1, kdk.data(), iv0.data(), buf, padded);
  // Through chaining, the last ciphertext block depends on all the text before it. The key is
  // written only on success; both error returns leave it untouched.
  std::memcpy(key, buf + padded - 8, 8);
  // The buffer now holds ciphertext whose end is the key, so it is cleared before the heap gets it
  // back.
  explicit_bzero(buf, padded);
  ZQV_FREE(buf);
  return 0;
}

void desUtRandKeyImpl(CryptObj* obj, unsigned char* key) {
  unsigned char buf[24];
  sessRandomBytes(buf, sizeof buf);
  // Three blocks are enciphered and the third, at offset 16, becomes the key, so all 24 random
  // bytes influence it.
  obj->desCipherData(obj, 1, kdk.data(), iv0.data(), buf, sizeof buf);
  std::memcpy(key, buf + 16, 8);
  explicit_bzero(buf, sizeof buf);
}

// The platform layer's view: an opaque object and CBC under the fixed vector.
void* newCipherHook() { return new_CryptObj(); }
void deleteCipherHook(void* c) { delete_CryptObj(static_cast<CryptObj*>(c)); }
// Supplies the fixed vector, so each hook call starts a new chain and the platform layer passes
// only a key and data.
void cipherDataHook(void* c, int encipher, const unsigned char* key, unsigned char* data, int length) {
  auto* obj = static_cast<CryptObj*>(c);
  obj->desCipherData(obj, encipher, key, iv0.data(), data, length);
}

}  // namespace

extern "C" {

// Sets three members and leaves the rest of the structure as the caller had it.
void desFillPlatformHooks(psSessionHooks_t* hooks) {
  hooks->newCipher = newCipherHook;
  hooks->deleteCipher = deleteCipherHook;
  hooks->cipherData = cipherDataHook;
}

// Copied element by element because a plain array cannot be initialised from a std::array.
const unsigned char desKeyDerivationKey[8] = {kdk[0], kdk[1], kdk[2], kdk[3], kdk[4], kdk[5], kdk[6], kdk[7]};
const unsigned char desInitVector[8] = {iv0[0], iv0[1], iv0[2], iv0[3], iv0[4], iv0[5], iv0[6], iv0[7]};

// Zeroed memory leaves haveKey at 0, so the first cipher call builds the round keys. The methods
// are reached through the pointers set here, so an object made any other way lacks them. Returns
// null when memory runs out.
CryptObj* new_CryptObj(void) {
  auto* obj = static_cast<CryptObj*>(ZQV_CALLOC(1, sizeof(CryptObj)));
  if (!obj) return nullptr;
  obj->desCipherData = desCipherDataImpl;
  obj->desUtEncKey = desUtEncKeyImpl;
  obj->desUtRandKey = desUtRandKeyImpl;
  return obj;
}

// Accepts null, so the result of a failed new_CryptObj can be passed without a test.
void delete_CryptObj(CryptObj* obj) {
  if (!obj) return;
  // The round keys are as secret as the key itself.
  explicit_bzero(obj, sizeof *obj);
  ZQV_FREE(obj);
}

}
