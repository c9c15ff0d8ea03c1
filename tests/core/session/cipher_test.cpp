#include "cipher.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes fromHex(const std::string& h) {
  Bytes b;
  for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return b;
}

std::string toHex(const unsigned char* p, size_t n) {
  std::string s;
  char buf[3];
  for (size_t i = 0; i < n; i++) {
    std::snprintf(buf, sizeof buf, "%02x", p[i]);
    s += buf;
  }
  return s;
}

struct Obj {
  CryptObj* p = new_CryptObj();
  ~Obj() { delete_CryptObj(p); }
  Bytes run(int enc, const Bytes& key, const Bytes& iv, Bytes data) {
    EXPECT_EQ(0, p->desCipherData(p, enc, key.data(), iv.data(), data.data(), static_cast<int>(data.size())));
    return data;
  }
};

// The reference: OpenSSL's DES (legacy provider) on whole blocks.
Bytes openssl(const char* mode, const Bytes& key, const Bytes& iv, const Bytes& in, bool decipher = false) {
  char dir[] = "/tmp/zqcipherXXXXXX";
  if (!mkdtemp(dir)) return {};
  std::string inF = std::string(dir) + "/in", outF = std::string(dir) + "/out";
  std::ofstream(inF, std::ios::binary).write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size()));
  std::string cmd = std::string("openssl enc ") + mode + (decipher ? " -d" : "") +
                    " -nopad -provider legacy -provider default -K " + toHex(key.data(), 8) +
                    (iv.empty() ? "" : " -iv " + toHex(iv.data(), 8)) + " -in " + inF + " -out " + outF;
  int st = std::system(cmd.c_str());
  std::ifstream f(outF, std::ios::binary);
  Bytes out((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(inF.c_str());
  std::remove(outF.c_str());
  rmdir(dir);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << cmd;
  return out;
}

TEST(Cipher, PublishedVectors) {
  Obj o;
  // Single block (zero vector = one plain DES block).
  EXPECT_EQ("85e813540f0ab405",
            toHex(o.run(1, fromHex("133457799bbcdff1"), Bytes(8, 0), fromHex("0123456789abcdef")).data(), 8));
  // The CBC example of the modes-of-operation standard.
  Bytes key = fromHex("0123456789abcdef"), iv = fromHex("1234567890abcdef");
  const char* text = "Now is the time for all ";
  Bytes plain(text, text + 24);
  Bytes c = o.run(1, key, iv, plain);
  EXPECT_EQ("e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6", toHex(c.data(), c.size()));
  EXPECT_EQ(plain, o.run(0, key, iv, c));
  // A final partial block is masked with the encipherment of the last
  // ciphertext block, or of the vector when there is none (bytes worked out
  // with openssl: des-cbc for the whole blocks, des-ecb for the mask).
  struct Partial {
    const char* text;
    const char* cipher;
  };
  for (const Partial& p :
       {Partial{"Now is the time for all men", "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6850e17"},
        Partial{"Now i", "f3096249c7"}}) {
    Bytes in(p.text, p.text + std::strlen(p.text));
    Bytes out = o.run(1, key, iv, in);
    EXPECT_EQ(p.cipher, toHex(out.data(), out.size())) << p.text;
    EXPECT_EQ(in, o.run(0, key, iv, out)) << p.text;
  }
}

TEST(Cipher, AgreesWithOpenSSL) {
  if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl not installed";
  std::mt19937 rng(8);
  Obj o;  // one object for every key: the cached round keys must follow the key
  for (int len : {8, 16, 13, 40, 5, 67}) {
    Bytes key(8), iv(8), data(len);
    for (auto* v : {&key, &iv, &data})
      for (auto& b : *v) b = static_cast<unsigned char>(rng());
    int full = len - len % 8;
    Bytes mine = o.run(1, key, iv, data);
    // Whole blocks are plain DES-CBC.
    Bytes ref = full ? openssl("-des-cbc", key, iv, Bytes(data.begin(), data.begin() + full)) : Bytes{};
    ASSERT_EQ(ref, Bytes(mine.begin(), mine.begin() + full)) << "length " << len;
    // The tail is masked with the encipherment of the last ciphertext block
    // (the vector when there is none).
    if (len % 8) {
      Bytes last = full ? Bytes(mine.begin() + full - 8, mine.begin() + full) : iv;
      Bytes mask = openssl("-des-ecb", key, {}, last);
      ASSERT_EQ(8u, mask.size());
      for (int i = full; i < len; i++) EXPECT_EQ(data[i] ^ mask[i - full], mine[i]) << "length " << len << " byte " << i;
    }
    EXPECT_EQ(data, o.run(0, key, iv, mine)) << "length " << len;
    if (full) {
      EXPECT_EQ(Bytes(data.begin(), data.begin() + full),
                openssl("-des-cbc", key, iv, Bytes(mine.begin(), mine.begin() + full), true));
    }
  }
}

TEST(Cipher, ParityBitsAreIgnored) {
  Obj o;
  Bytes key = fromHex("0123456789abcdef"), flipped = key, iv(8, 7), data(16, 'x');
  for (auto& b : flipped) b ^= 1;
  EXPECT_EQ(o.run(1, key, iv, data), o.run(1, flipped, iv, data));
}

TEST(Cipher, EncKeyIsTheCbcMacOfThePaddedText) {
  Obj o;
  const unsigned char text[] = "ABCDEFGHI";  // 9 characters: two blocks
  unsigned char k1[8], k2[8];
  ASSERT_EQ(0, o.p->desUtEncKey(o.p, text, 9, k1));
  Bytes padded(16, 0);
  std::memcpy(padded.data(), text, 9);
  Bytes kdk(desKeyDerivationKey, desKeyDerivationKey + 8), iv(desInitVector, desInitVector + 8);
  Bytes c = o.run(1, kdk, iv, padded);
  EXPECT_EQ(toHex(c.data() + 8, 8), toHex(k1, 8));
  // Trailing zero bytes inside the padding change nothing.
  const unsigned char withZeros[11] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 0, 0};
  ASSERT_EQ(0, o.p->desUtEncKey(o.p, withZeros, 11, k2));
  EXPECT_EQ(0, std::memcmp(k1, k2, 8));
  // A different text gives a different key.
  ASSERT_EQ(0, o.p->desUtEncKey(o.p, text, 8, k2));
  EXPECT_NE(0, std::memcmp(k1, k2, 8));
  // An empty text is refused and the key left alone.
  std::memset(k2, 0x5A, 8);
  EXPECT_EQ(RC_BAD_ARG, o.p->desUtEncKey(o.p, text, 0, k2));
  EXPECT_EQ(std::string(8, 'Z'), std::string(reinterpret_cast<char*>(k2), 8));
}

TEST(Cipher, InitVectorIsTheBuildSetting) {
  EXPECT_EQ(0, std::memcmp(desInitVector, "KKKKKKKK", 8));
}

TEST(Cipher, RandomKeysDiffer) {
  Obj o;
  unsigned char a[8], b[8];
  o.p->desUtRandKey(o.p, a);
  o.p->desUtRandKey(o.p, b);
  EXPECT_NE(0, std::memcmp(a, b, 8));
  delete_CryptObj(nullptr);
}

}  // namespace
