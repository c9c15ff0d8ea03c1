// The crypt calls: the key derivation, and the cipher checked against
// OpenSSL's command-line DES.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "apifixture.h"
#include "zqvapi.h"

namespace {

// Checks key derivation against hand-worked values and the cipher against the openssl command
// given the same key and the same 64-byte block. After that, texts of every length that fits the
// block are enciphered and deciphered with the right key and a wrong one, and unusable lengths
// must give a zeroed result.
std::string hex(const uint8_t* b, size_t n) {
  std::string s;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02X", b[i]);
    s += two;
  }
  return s;
}

// The text is copied first because the call is handed a writable pointer. The result is built with
// an explicit length of 8, so nothing depends on a terminator after the key bytes.
std::string key(const char* text) {
  uint8_t k[8];
  std::string t = text;
  zqvCreateDesKeyEx(k, t.data());
  return std::string(reinterpret_cast<char*>(k), 8);
}

TEST(ApiCrypt, KeysAreEightCharactersAndRepeat) {
  // The product wraps in 32 bits and the remainder keeps its sign; the
  // expected values are worked by hand from the rule.
  struct Case {
    const char* text;
    const char* key;
  } cases[] = {
      {"", "       1"},
      {"a", "      97"},
      {"ab", "    9506"},
      {"\xFF", "      -1"},
  };
  // For "ab" the product is 97 * 98 = 9506, set right-aligned in eight characters. The byte 0xFF
  // counts as -1, so characters are taken as signed.
  for (const Case& c : cases) EXPECT_EQ(key(c.text), c.key) << c.text;
  std::string k = key("a longer secret text");
  EXPECT_EQ(k.size(), 8u);
  EXPECT_EQ(k, key("a longer secret text"));
  EXPECT_NE(k, key("a longer secret texT"));
}

TEST(ApiCrypt, AgreesWithOpenSslAndComesBack) {
  char tmpl[] = "/tmp/zqcryptXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::filesystem::path dir = tmpl;
  uint8_t k[8];
  char keyText[] = "application key";
  zqvCreateDesKeyEx(k, keyText);
  char text[] = "a text to hide";
  uint8_t out[64];
  zqvEncryptEx(k, text, out);
  // With -nopad the command adds no padding of its own, so the block is zero-filled to 64 bytes
  // here to match what zqvEncryptEx enciphers.
  uint8_t block[64] = {};
  std::memcpy(block, text, std::strlen(text));
  apitest::spit(dir / "in", std::string(reinterpret_cast<char*>(block), sizeof block));
  // OpenSSL 3 keeps single DES in its legacy provider, so that one has to be loaded by name.
  std::string cmd = "openssl enc -des-cbc -nopad -provider legacy -provider default -K " + hex(k, 8) +
                    " -iv 4B4B4B4B4B4B4B4B -in " + (dir / "in").string() + " -out " + (dir / "out").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::string expected = apitest::slurp(dir / "out");
  std::filesystem::remove_all(dir);
  ASSERT_EQ(expected.size(), 64u);
  EXPECT_EQ(hex(out, 64), hex(reinterpret_cast<const uint8_t*>(expected.data()), 64));

  // Length 64 leaves no zero byte in the block, which is why back has a 65th byte for the
  // terminator.
  for (size_t n = 1; n <= 64; ++n) {
    std::string t(n, 'x');
    for (size_t i = 0; i < n; ++i) t[i] = static_cast<char>('!' + (i * 7 + n) % 90);
    zqvEncryptEx(k, t.data(), out);
    char back[65];
    zqvDecryptEx(k, out, back);
    EXPECT_EQ(std::string(back), t) << n;
    uint8_t other[8];
    char otherText[] = "another key";
    zqvCreateDesKeyEx(other, otherText);
    zqvDecryptEx(other, out, back);
    EXPECT_NE(std::string(back), t) << n;
  }
  // Nothing to encipher, or more than the block holds: all zero.
  std::string tooLong(65, 'x');
  char empty[] = "";
  for (char* t : {empty, tooLong.data()}) {
    // The 0xAA fill shows that the zeros come from the call and not from an earlier round.
    std::memset(out, 0xAA, sizeof out);
    zqvEncryptEx(k, t, out);
    EXPECT_EQ(hex(out, 64), std::string(128, '0'));
  }
}

}  // namespace
