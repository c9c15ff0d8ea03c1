/*
 * Checks the string, checksum, dump and file-copy helpers against fixed tables and independent
 * calculations. In a typical test a literal or table row goes in, and the word, return code,
 * cursor or buffer that comes out is compared. The checksum tests take zlib and bitwiseCrc as
 * references, and dump turns the stream output of PrintStr into a string. The copy and signal
 * tests change state outside their own variables, so they put it back at the end.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "strutil.h"

namespace {

struct TokenCase {
  const char* text;
  const char* word;
  int rc;
  const char* rest;  // what the cursor points at afterwards
};

TEST(GetQuotedToken, Cases) {
  // A quote that starts a word protects the blanks in it, but one met inside a word does not: ab"c
  // d gives abc with UT_RC_QUOTE and stops at the blank before d. An open quote still delivers the
  // text collected so far.
  const TokenCase cases[] = {
      {"'a b' c", "a b", 0, " c"},
      {"  \"x 'y\" z", "x 'y", 0, " z"},
      {"ab\"c d", "abc", UT_RC_QUOTE, " d"},
      {"\"abc", "abc", UT_RC_QUOTE, ""},
      {"", "", 0, ""},
      {"   ", "", 0, ""},
      {"word\tnext", "word", 0, "\tnext"},
      {"'q'tail", "q", 0, "tail"},  // the closing quote ends the word at once
  };
  for (const auto& c : cases) {
    const char* cur = c.text;
    char out[64];
    EXPECT_EQ(GetQuotedToken(&cur, out, sizeof out), c.rc) << c.text;
    EXPECT_STREQ(out, c.word) << c.text;
    EXPECT_STREQ(cur, c.rest) << c.text;
  }
}

TEST(GetToken, WordsAndQuotesUntreated) {
  char line[] = "  alpha 'b c'\n";
  char* cur = line;
  char out[16];
  EXPECT_EQ(GetToken(&cur, out, sizeof out), 0);
  EXPECT_STREQ(out, "alpha");
  EXPECT_EQ(GetToken(&cur, out, sizeof out), 0);
  EXPECT_STREQ(out, "'b");
  EXPECT_EQ(GetToken(&cur, out, sizeof out), 0);
  EXPECT_STREQ(out, "c'");
  // The newline is skipped like a blank, so the end of the line shows as an empty word and not in
  // the return code.
  EXPECT_EQ(GetToken(&cur, out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_STREQ(cur, "");
}

// A word longer than the buffer is cut within it, and the cursor still
// passes the whole word so that a caller's loop makes progress.
TEST(Tokens, NeverWritePastCapacity) {
  using Scanner = int (*)(const char**, char*, size_t);
  for (Scanner fn : {Scanner(&::GetToken), Scanner(&::GetQuotedToken)}) {
    for (const char* text : {"abcdefghij rest", fn == Scanner(&::GetQuotedToken) ? "'abcdefghij' rest" : "abcdefghij rest"}) {
      char buf[8];
      // The scanner is told of 5 bytes while buf has 8. Four letters and the terminator fill
      // buf[0] to buf[4], so a changed 'Z' in buf[5] would reveal a write past the stated
      // capacity.
      std::memset(buf, 'Z', sizeof buf);
      const char* cur = text;
      EXPECT_EQ(fn(&cur, buf, 5), UT_RC_TOO_LONG) << text;
      EXPECT_STREQ(buf, "abcd");
      EXPECT_EQ(buf[5], 'Z');
      EXPECT_STREQ(cur, " rest");
    }
  }
  const char* cur = "abc";
  char one[1];
  EXPECT_EQ(GetToken(&cur, one, 1), UT_RC_TOO_LONG);
  EXPECT_EQ(one[0], '\0');
  cur = "abc";
  EXPECT_EQ(GetToken(&cur, one, 0), UT_RC_TOO_LONG);  // nothing written at all
}

TEST(Abbrev, Cases) {
  // The word must be a case-sensitive prefix of the name with at least min letters. A min above
  // the name's length still accepts the full name (20 against 11 letters), but not one letter
  // less, and an empty word fails even with min 0.
  struct { const char* word; const char* name; unsigned min; int want; } cases[] = {
      {"INC", "INCREMENTAL", 3, 1},   {"INC", "INCREMENTAL", 4, 0},
      {"INCREMENTAL", "INCREMENTAL", 20, 1}, {"", "INCREMENTAL", 0, 0},
      {"INCREMENTALS", "INCREMENTAL", 3, 0}, {"inc", "INCREMENTAL", 3, 0},
      {"INX", "INCREMENTAL", 3, 0},   {"E2AOBJNAM", "E2AOBJNAME", 11, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Abbrev(c.word, c.name, c.min), c.want) << c.word << " " << c.min;
}

TEST(Toggle, YesNoUnknown) {
  char on[] = "on", maybe[] = "maybe", nein[] = "Nein", of[] = "of", ten4[] = "10-4";
  EXPECT_EQ(utilParseToggle(on, 1, 0), 1);
  EXPECT_STREQ(on, "ON");
  EXPECT_EQ(utilParseToggle(maybe, 1, 0), UT_TOGGLE_UNKNOWN);
  // 7 and 8 show that the caller's own yes and no values come back, not a built-in 1 and 0.
  EXPECT_EQ(utilParseToggle(nein, 7, 8), 8);
  EXPECT_EQ(utilParseToggle(of, 7, 8), 8);
  EXPECT_EQ(utilParseToggle(ten4, 7, 8), 7);
}

TEST(Compare, SmallRoutines) {
  EXPECT_EQ(stricmp("abc", "ABC"), 0);
  EXPECT_LT(stricmp("abc", "ABD"), 0);
  EXPECT_EQ(stricmp(nullptr, "a"), -1);
  EXPECT_EQ(clmMemCmpN("ab", 2, "ab", 2), 0);
  EXPECT_EQ(clmMemCmpN("ab", 2, "abc", 3), 1);
  // The result tells only equal from different: "ab" sorts before "ac", yet the answer is 1, not
  // -1.
  EXPECT_EQ(clmMemCmpN("ab", 2, "ac", 2), 1);
  EXPECT_EQ(HexCmp("0aF", "0Af", 3), 0);
  EXPECT_EQ(HexCmp("09", "0a", 2), -1);
  EXPECT_EQ(HexCmp("b0", "a9", 2), 1);
  EXPECT_EQ(Hex2Int("1aF"), 0x1AF);
  EXPECT_EQ(Hex2Int(""), -1);
  EXPECT_EQ(Hex2Int("12g"), -1);
  EXPECT_EQ(strStrnCmpFS("/home/ann", "/home", 5), 0);
  EXPECT_NE(strStrnCmpFS("/home/ann", "/home", 6), 0);
  EXPECT_EQ(utIsEmptyString(nullptr), 1);
  EXPECT_EQ(utIsEmptyString(""), 1);
  EXPECT_EQ(utIsEmptyString(" "), 0);
}

TEST(Convert, CaseCountedAndRoot) {
  char t[] = "abC-\xe9z";
  StrUpper(t);
  EXPECT_STREQ(t, "ABC-\xe9Z");
  char m[] = {'a', '\0', 'b'};
  MemUpper(m, 3);
  EXPECT_EQ(std::string(m, 3), std::string("A\0B", 3));

  unsigned char counted[256];
  std::string long300(300, 'x');
  EXPECT_EQ(utCopyCtoPstr(counted, sizeof counted, long300.c_str()), 255);
  EXPECT_EQ(counted[0], 255);
  unsigned char small[4];
  EXPECT_EQ(utCopyCtoPstr(small, sizeof small, "abcdef"), 3);
  // The literal is split after \x03 because a, b and c are hex digits and would otherwise be read
  // into the escape.
  EXPECT_EQ(std::memcmp(small, "\x03" "abc", 4), 0);
  char text[3];
  EXPECT_EQ(utCopyPtoCstr(text, sizeof text, counted), UT_RC_TOO_LONG);
  EXPECT_STREQ(text, "xx");
  char big[300];
  EXPECT_EQ(utCopyPtoCstr(big, sizeof big, small), 0);
  EXPECT_STREQ(big, "abc");

  char sp[] = "abc \t\n";
  strStripTrailingSpaces(sp);
  EXPECT_STREQ(sp, "abc");
  EXPECT_STREQ(strCheckRoot("/", "/etc"), "");
  EXPECT_STREQ(strCheckRoot("/", ""), "");
  EXPECT_STREQ(strCheckRoot("/home", "/x"), "/home");

  unsigned char ucs[6];
  int bytes = 0;
  EXPECT_EQ(strLocalToUcs("abcd", 0, ucs, sizeof ucs, &bytes), 3);
  EXPECT_EQ(bytes, 6);
  EXPECT_EQ(std::memcmp(ucs, "\0a\0b\0c", 6), 0);
  char back[3];
  int chars = 0;
  EXPECT_EQ(strUcsToLocal(ucs, 6, back, 0, &chars, sizeof back), UT_RC_TOO_LONG);
  EXPECT_STREQ(back, "ab");
  EXPECT_EQ(chars, 2);
}

TEST(CompressPathName, Cases) {
  // At max 20 the form /usr.../doc/file.txt, exactly 20 characters, is not taken and the
  // 16-character one is, while an unshortened path of 29 is kept at max 29. The maximum is no hard
  // limit: the last name stays whole even when it alone exceeds it.
  struct { const char* path; unsigned short max; const char* want; } cases[] = {
      {"/usr/local/share/doc/file.txt", 20, "/usr.../file.txt"},
      {"/usr/local/share/doc/file.txt", 25, "/usr.../doc/file.txt"},
      {"/usr/local/share/doc/file.txt", 29, "/usr/local/share/doc/file.txt"},
      {"/usr/local/share/doc/averyveryverylongname", 10, "/usr.../averyveryverylongname"},
      {"/nodelimiterafterthefirst", 5, "/nodelimiterafterthefirst"},
      {"/a/bcdefghijkl", 5, "/a/bcdefghijkl"},   // the tail starts at the head's end
      {"/a/b/cdefghijkl", 5, "/a/b/cdefghijkl"}, // shortening would lengthen it
      {"usr/local/share/x", 12, "usr.../x"},
  };
  for (const auto& c : cases) {
    std::string buf(c.path);
    strCompressPathName(buf.data(), c.max);
    EXPECT_STREQ(buf.c_str(), c.want) << c.path << " " << c.max;
  }
}

TEST(Crc, CheckSumBuffAgreesWithZlib) {
  uint32_t sum = 0;
  EXPECT_EQ(CheckSumBuff("abc", 3, &sum), 0);
  EXPECT_EQ(sum, 0xCA6598D0u);
  const z_crc_t* zt = get_crc_table();
  for (int i = 0; i < 256; i++) ASSERT_EQ(checksum_table[i], zt[i]) << i;
  // Start value 0 and no final complement: the complement of zlib's CRC
  // begun from all ones.
  std::mt19937 rng(5);
  // sum still holds the value for "abc", so length 0 also proves that each call starts afresh. The
  // fixed generator seed makes a failure repeatable.
  for (int len : {0, 1, 7, 64, 1000}) {
    std::string data(len, '\0');
    for (auto& ch : data) ch = static_cast<char>(rng());
    CheckSumBuff(data.data(), len, &sum);
    // zlib inverts the value on entry and on exit. Starting from all ones therefore gives an inner
    // register of 0, and ~z undoes the final inversion.
    uint32_t z = crc32(0xFFFFFFFFu, reinterpret_cast<const Bytef*>(data.data()), len);
    EXPECT_EQ(sum, ~z) << len;
  }
}

// The MSB-first CRC-32 (polynomial 0x04C11DB7) computed bit by bit.
uint32_t bitwiseCrc(uint32_t crc, unsigned char byte) {
  crc ^= static_cast<uint32_t>(byte) << 24;
  // Each 1 bit shifted out at the top folds the polynomial in. From crc 0 and byte 1, seven shifts
  // move the bit to 0x80000000, and the eighth leaves 0x04C11DB7.
  for (int k = 0; k < 8; k++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  return crc;
}

TEST(Crc, StepAndHashedName) {
  // Where the step's index byte is below 0x80 it is the plain MSB-first CRC.
  for (uint32_t start : {0u, 0x12345678u, 0x7F000000u}) {
    for (int b = 0; b < 256; b++) {
      uint32_t c = start;
      utGenerateCRC(&c, static_cast<unsigned char>(b));
      if (((start >> 24) ^ b) < 0x80) {
        ASSERT_EQ(c, bitwiseCrc(start, b)) << b;
      }
    }
  }
  char name[9];
  EXPECT_EQ(utGenerateHashedName("abc", name, sizeof name), 0);
  EXPECT_STREQ(name, "39226566");
  for (const char* t : {"", "SERVER1", "x"}) {
    ASSERT_EQ(utGenerateHashedName(t, name, sizeof name), 0);
    EXPECT_EQ(std::strlen(name), 8u);
    EXPECT_EQ(std::strspn(name, "0123456789"), 8u);
  }
  char small[8] = "keep";
  EXPECT_EQ(utGenerateHashedName("abc", small, sizeof small), UT_RC_TOO_LONG);
  // A name of 64 bytes or more is hashed on its first 64 bytes.
  std::string n64(64, 'q'), n80(80, 'q');
  char a[9], b[9];
  utGenerateHashedName(n64.c_str(), a, sizeof a);
  utGenerateHashedName(n80.c_str(), b, sizeof b);
  EXPECT_STREQ(a, b);
}

TEST(RandInt, ParkMillerSteps) {
  int seed = 1;
  EXPECT_EQ(RandInt(&seed), 16807);
  EXPECT_EQ(RandInt(&seed), 282475249);
  // The product is kept to 32 signed bits before the remainder, so the
  // third step leaves the exact Park-Miller sequence (1622650073).
  EXPECT_EQ(RandInt(&seed), 1622647863);
  seed = 2147483646;
  int64_t p = static_cast<int64_t>(2147483646) * 16807;
  int want = static_cast<int32_t>(static_cast<uint32_t>(p)) % 2147483647;
  EXPECT_EQ(RandInt(&seed), want);
}

std::string dump(const void* buf, int len, int mode) {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  PrintStr(f, buf, len, mode);
  // text and size are dependable only once the stream is flushed or closed, so the close must come
  // before the copy. The buffer then belongs to the caller, who frees it.
  std::fclose(f);
  std::string s(text, size);
  std::free(text);
  return s;
}

TEST(PrintStr, Modes) {
  const unsigned char b[] = {'A', 0x01, 'z', 0xFF};
  EXPECT_EQ(dump(b, 4, 1), "A.z.");
  EXPECT_EQ(dump(b, 4, 4), "A.z.");
  EXPECT_EQ(dump(b, 4, 2), "41017AFF");
  unsigned char seq[33];
  for (int i = 0; i < 33; i++) seq[i] = static_cast<unsigned char>(i);
  std::string g = dump(seq, 33, 3);
  // Separators are counted on len - 1, here 32: 66 digits, 8 blanks and 1 newline make 75. Four
  // bytes give 3 / 4 = 0, so the short dump below ends without a blank.
  EXPECT_EQ(g.size(), 66u + 32 / 4 + 32 / 32);  // the trace's own size rule
  EXPECT_EQ(g.substr(0, 18), "00010203 04050607 ");
  EXPECT_EQ(g.substr(g.size() - 3), "\n20");
  EXPECT_EQ(dump(seq, 4, 3), "00010203");
  const unsigned char ebcdic[] = {0xC1, 0x81, 0x40, 0xF9, 0x25};  // "Aa 9" and a line feed
  EXPECT_EQ(dump(ebcdic, 5, 0), "Aa 9.");
}

TEST(CopyFile, LinesLongLinesAndFailures) {
  std::string dir = ::testing::TempDir() + "strutil_copy_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::string src = dir + "/src", dst = dir + "/dst";
  std::string content = "short\n" + std::string(1500, 'L') + "\nlast line without newline";
  { std::ofstream(src) << content; }
  { std::ofstream(dst) << "old content that is longer than nothing"; }
  // Here 1 means success and 0 failure, the reverse of the 0 for success in the token routines.
  ASSERT_EQ(pkCopyFile(src.c_str(), dst.c_str()), 1);
  std::ifstream in(dst);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), content);
  struct stat st {};
  ASSERT_EQ(stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  EXPECT_EQ(pkCopyFile((dir + "/missing").c_str(), dst.c_str()), 0);
  EXPECT_EQ(pkCopyFile(src.c_str(), (dir + "/no/such/dir/x").c_str()), 0);
  // Nothing but the destination is left behind.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) { (void)e; entries++; }
  // The two entries are src and dst, so the failed copies above neither removed dst nor left a
  // partial file.
  EXPECT_EQ(entries, 2);
  std::filesystem::remove_all(dir);
}

TEST(SigHandler, InstallsWithNoCldStop) {
  // A lambda must capture nothing to serve as a signal handler, so the flag is static, and
  // volatile sig_atomic_t is the type a handler may set.
  static volatile sig_atomic_t got = 0;
  ASSERT_EQ(install_sig_handler(SIGUSR1, [](int) { got = 1; }), 0);
  struct sigaction sa {};
  sigaction(SIGUSR1, nullptr, &sa);
  EXPECT_TRUE(sa.sa_flags & SA_NOCLDSTOP);
  raise(SIGUSR1);
  EXPECT_EQ(got, 1);
  signal(SIGUSR1, SIG_DFL);
}

}  // namespace
