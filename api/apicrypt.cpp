// The crypt calls of the interface library. This is obfuscation kept for
// the data and programs that rely on it, not protection: single DES in CBC
// mode under a fixed vector, with no integrity check.
//
// Key derivation: acc := 1; for each character c of the text, as a signed
// byte, acc := (acc * c, wrapping in 32 bits) % kKeyModulus (the remainder
// keeping the product's sign); the key is the first 8 characters of
// printf("%8d", acc).
#include <cstdio>
#include <cstring>

#include "cipher.h"
#include "zqvapi.h"

namespace {

constexpr int32_t kKeyModulus = 99999989;
constexpr unsigned char kVector[8] = {'K', 'K', 'K', 'K', 'K', 'K', 'K', 'K'};
constexpr int kBlock = 64;

// Enciphers or deciphers the 64 bytes in place; false without a cipher object.
bool cipher(int encipher, const uint8_t* key, unsigned char* block) {
  CryptObj* c = new_CryptObj();
  if (!c) return false;
  c->desCipherData(c, encipher, key, kVector, block, kBlock);
  delete_CryptObj(c);
  return true;
}

}  // namespace

extern "C" {

void zqvCreateDesKeyEx(uint8_t key[8], char* text) {
  if (!key) return;
  int32_t acc = 1;
  for (const char* p = text ? text : ""; *p; ++p) {
    auto product = static_cast<int32_t>(static_cast<uint32_t>(acc) * static_cast<uint32_t>(static_cast<int32_t>(
                                                                         static_cast<signed char>(*p))));
    acc = product % kKeyModulus;
  }
  char formatted[16];
  std::snprintf(formatted, sizeof formatted, "%8d", acc);
  std::memcpy(key, formatted, 8);
}

void zqvEncryptEx(uint8_t* key, char* text, uint8_t out[64]) {
  if (!out) return;
  std::memset(out, 0, kBlock);
  if (!key || !text) return;
  size_t n = strnlen(text, kBlock + 1);
  // An empty text, or one that the block cannot hold whole, is refused.
  if (n == 0 || n > kBlock) return;
  unsigned char block[kBlock + 1] = {};
  std::memcpy(block, text, n);
  if (cipher(1, key, block)) std::memcpy(out, block, kBlock);
  explicit_bzero(block, sizeof block);
}

void zqvDecryptEx(uint8_t* key, uint8_t in[64], char* text) {
  if (!key || !in || !text) return;
  unsigned char block[kBlock + 1] = {};
  std::memcpy(block, in, kBlock);
  if (cipher(0, key, block)) std::memcpy(text, block, std::strlen(reinterpret_cast<char*>(block)) + 1);
  explicit_bzero(block, sizeof block);
}

}
