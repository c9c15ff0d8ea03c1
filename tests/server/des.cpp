/*
 * Turns texts into DES keys and enciphers or deciphers buffers in place, with the CBC chaining
 * built by hand on libcrypto's single-block call. The key-derivation key and the vector are parsed
 * from build settings at compile time. Key derivation runs through the same CBC routine, so a
 * change to the chaining changes the derived keys too.
 */
#include "des.h"

#include <openssl/crypto.h>
#include <openssl/des.h>

#include <cstring>
#include <string_view>
#include <vector>

#ifndef ZQ_DES_KDK
#error "ZQ_DES_KDK must come from the build (core/session's cache variable)"
#endif
#ifndef ZQ_DES_IV
#error "ZQ_DES_IV must come from the build (core/session's cache variable)"
#endif

namespace zqs {
namespace {

constexpr unsigned hexDigit(char c) {
  return c >= '0' && c <= '9' ? unsigned(c - '0') : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10) : unsigned(c - 'A' + 10);
}

constexpr DesBlock fromHex(std::string_view h) {
  DesBlock b{};
  for (std::size_t i = 0; i < b.size(); i++) b[i] = static_cast<std::uint8_t>(hexDigit(h[2 * i]) << 4 | hexDigit(h[2 * i + 1]));
  return b;
}

// fromHex reads just the first 16 characters, so without this check a longer setting would
// silently lose its tail.
static_assert(std::string_view(ZQ_DES_KDK).size() == 16 && std::string_view(ZQ_DES_IV).size() == 16,
              "the DES settings are 16 hex digits each");
constexpr DesBlock kKdk = fromHex(ZQ_DES_KDK);
constexpr DesBlock kIv = fromHex(ZQ_DES_IV);

// One DES block operation under a prepared schedule.
void block(const DES_key_schedule& ks, const std::uint8_t* in, std::uint8_t* out, bool encipher) {
  DES_cblock i, o;
  std::memcpy(i, in, 8);
  DES_ecb_encrypt(&i, &o, const_cast<DES_key_schedule*>(&ks), encipher ? DES_ENCRYPT : DES_DECRYPT);
  std::memcpy(out, o, 8);
}

}  // namespace

const DesBlock& desKeyDerivationKey() { return kKdk; }
const DesBlock& desVector() { return kIv; }

void desCbc(bool encipher, const DesBlock& key, std::span<std::uint8_t> data) {
  DES_cblock k;
  std::memcpy(k, key.data(), 8);
  DES_key_schedule ks;
  // The unchecked call takes keys of any parity, which derived keys need: their bytes are raw
  // cipher output.
  DES_set_key_unchecked(&k, &ks);
  // The chain block: the vector, then each ciphertext block in turn.
  DesBlock chain = kIv;
  std::size_t whole = data.size() - data.size() % 8;
  for (std::size_t at = 0; at < whole; at += 8) {
    std::uint8_t* p = data.data() + at;
    if (encipher) {
      for (int i = 0; i < 8; i++) p[i] ^= chain[i];
      block(ks, p, p, true);
      std::memcpy(chain.data(), p, 8);
    } else {
      // Deciphering overwrites p, so the ciphertext is saved first for the next block's chaining.
      DesBlock cipher;
      std::memcpy(cipher.data(), p, 8);
      block(ks, p, p, false);
      for (int i = 0; i < 8; i++) p[i] ^= chain[i];
      chain = cipher;
    }
  }
  // For 13 bytes, whole is 8 and the first five mask bytes cover bytes 8 to 12; the length stays
  // the same.
  if (whole < data.size()) {
    DesBlock mask;
    block(ks, chain.data(), mask.data(), true);
    for (std::size_t i = whole; i < data.size(); i++) data[i] ^= mask[i - whole];
    // The mask XORed with the ciphertext tail gives the plaintext tail, so it is wiped.
    desForget(mask);
  }
  OPENSSL_cleanse(&ks, sizeof ks);
  OPENSSL_cleanse(k, sizeof k);
}

DesBlock desKeyFromText(std::span<const std::uint8_t> text) {
  // Rounds up to whole blocks: 11 bytes become 16, and the key is then bytes 8 to 15, which
  // chaining makes depend on the whole text.
  std::vector<std::uint8_t> padded((text.size() + 7) / 8 * 8, 0);
  std::memcpy(padded.data(), text.data(), text.size());
  desCbc(true, kKdk, padded);
  DesBlock key;
  std::memcpy(key.data(), padded.data() + padded.size() - 8, 8);
  // The last block here is the key itself, so it is wiped before the vector frees its memory.
  desForget(padded);
  return key;
}

bool desSelfCheck() {
  // Key 0123456789ABCDEF enciphers "Now is t" to 3FA40E8A984D4815.
  DES_cblock key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const_DES_cblock in = {'N', 'o', 'w', ' ', 'i', 's', ' ', 't'};
  const DES_cblock want = {0x3F, 0xA4, 0x0E, 0x8A, 0x98, 0x4D, 0x48, 0x15};
  DES_key_schedule ks;
  DES_set_key_unchecked(&key, &ks);
  DES_cblock out;
  DES_ecb_encrypt(&in, &out, &ks, DES_ENCRYPT);
  return std::memcmp(out, want, sizeof out) == 0;
}

void desForget(std::span<std::uint8_t> secret) { OPENSSL_cleanse(secret.data(), secret.size()); }

}  // namespace zqs
