/*
 * Checks how text and object names are turned into the bytes of a verb and back. Most tests
 * compare the converted bytes with fixed values and then reverse the step, so an error made alike
 * in both directions still shows. Wildcards travel as the marker bytes 0x18 and 0x19, which the
 * character conversion has to leave alone. Names are written through a verb builder, which must be
 * ended before a view is opened on the result; the last test calls the name decoder directly with
 * lengths and buffers that it has to refuse.
 */
#include "verbstring.h"

#include <gtest/gtest.h>

#include <cstring>

#include "nlsinfo.h"
#include "sessiontest.h"
#include "zqtypes.h"

using namespace sesstest;

namespace {

TEST(VerbString, OnlyAnEbcdicServerChangesBytes) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  for (int cs : {CU_CS_ASCII, CU_CS_NONE, 99}) {
    Bytes b = all;
    EXPECT_EQ(Cvt2ServerCS(cs, b.data(), 256), 256);
    EXPECT_EQ(b, all) << cs;
    EXPECT_EQ(Cvt2ClientCS(cs, b.data(), 256), 256);
    EXPECT_EQ(b, all) << cs;
  }
  // Each byte starts out equal to its index, so b[i] afterwards is what i converts to.
  Bytes b = all;
  Cvt2ServerCS(CU_CS_EBCDIC, b.data(), 256);
  EXPECT_EQ(b['A'], 0xC1);
  EXPECT_EQ(b[' '], 0x40);
  EXPECT_EQ(b['['], 0xAD);
  // The two pattern markers map to themselves and so are left out of the table comparison below.
  EXPECT_EQ(b[0x18], 0x18);
  EXPECT_EQ(b[0x19], 0x19);
  for (int i = 0; i < 256; ++i)
    if (i != 0x18 && i != 0x19) {
      EXPECT_EQ(b[i], asciitoebcdic[i]);
    }
  Cvt2ClientCS(CU_CS_EBCDIC, b.data(), 256);
  EXPECT_EQ(b, all) << "the round trip gives every byte back";
  unsigned char c1 = 0xC1;
  Cvt2ClientCS(CU_CS_EBCDIC, &c1, 1);
  EXPECT_EQ(c1, 'A');
}

TEST(VerbString, PatternsCarryTheirMarkersThroughConversion) {
  unsigned char buf[16];
  verbBuilder_t b;
  uint32_t len;
  for (int cs : {CU_CS_ASCII, CU_CS_EBCDIC}) {
    ASSERT_EQ(cuBeginVerb(&b, buf, sizeof buf, VB_BackQry, 8), 0);
    cuAddText(&b, 4, "a*b?", -1, cs, CU_TEXT_PATTERN);
    ASSERT_EQ(cuEndVerb(&b, &len), 0);
    // The text begins at 8, right behind the fixed part. The letters differ by character set, 61
    // or 81 for "a", but "*" is 18 and "?" is 19 in both.
    EXPECT_EQ(hex(buf + 8, 4), cs == CU_CS_ASCII ? "61186219" : "81188219");
    // A rule reply gives the pattern back as it was typed.
    verbView_t view;
    ASSERT_EQ(cuOpenVerb(buf, len, 8, &view), 0);
    char out[8];
    ASSERT_EQ(cuGetText(&view, 4, cs, out, sizeof out, CU_TEXT_PATTERN), 0);
    EXPECT_STREQ(out, "a*b?");
  }
  char text[] = "x*?y";
  EncodePattern(text, 4);
  EXPECT_EQ(hex(reinterpret_cast<unsigned char*>(text), 4), "78181979");
  DecodePattern(text, 4);
  EXPECT_STREQ(text, "x*?y");
}

TEST(VerbString, SelectiveEncodingTakesOnlyALeadingStar) {
  struct {
    const char* text;
    int position;
    // One literal below is split before its "b" because a hex escape takes in all hex digits that
    // follow, and "b" is one.
    const char* expected;
  } cases[] = {
      {"*", 1, "\x18"},     {"/a/*", 4, "/a/\x18"}, {"a*", 2, "a*"},
      {"*x", 0, "*x"},      {"a/*b", 3, "a/\x18" "b"}, {"?", 1, "?"},
  };
  for (const auto& c : cases) {
    char buf[16];
    std::strcpy(buf, c.text);
    SelectiveEncodePattern(buf, c.position);
    EXPECT_STREQ(buf, c.expected) << c.text << " at " << c.position;
  }
}

TEST(VerbString, UcsByteOrderSwap) {
  unsigned char b[] = {'A', 0, 'B', 0};
  Cvt2NfUcs(b, 4);
  EXPECT_EQ(hex(b, 4), "00410042");
  Cvt2NfUcs(b, 0);
  EXPECT_EQ(hex(b, 4), "00410042");
#ifndef NDEBUG
  // The check is an assertion, which a build with NDEBUG leaves out, so the death is expected in
  // debug builds only.
  EXPECT_DEATH(Cvt2NfUcs(b, 3), "odd byte count");
#endif
}

TEST(VerbString, NodeNamesAreUpperCasedAndConverted) {
  unsigned char buf[16];
  verbBuilder_t b;
  uint32_t len;
  ASSERT_EQ(cuBeginVerb(&b, buf, sizeof buf, VB_SignOn, 8), 0);
  // Upper-casing comes before the conversion: "node1" becomes NODE1, then D5 D6 C4 C5 F1.
  cuAddText(&b, 4, "node1", -1, CU_CS_EBCDIC, CU_TEXT_UPPER);
  ASSERT_EQ(cuEndVerb(&b, &len), 0);
  EXPECT_EQ(hex(buf + 8, 5), "D5D6C4C5F1");
  EXPECT_EQ(cuNeedObjNameCharConvert(nullptr), 0);
}

// Object names on the wire: the delimiter moves into the high-level field
// for files, directories and "any type", and comes back on reading.
TEST(VerbString, DelimiterShiftBothWays) {
  struct {
    const char* what;
    int type;
    const char* hl;
    const char* ll;
    unsigned flags;
    std::string wireHl, wireLl;
    const char* backHl;
    const char* backLl;
  } cases[] = {
      {"file", CU_OBJ_FILE, "/home/u", "/f.txt", 0, "/home/u/", "f.txt", "/home/u", "/f.txt"},
      {"directory", CU_OBJ_DIR, "/home", "/u", 0, "/home/", "u", "/home", "/u"},
      {"query of all files", CU_OBJ_FILE, "/home/u", "*", CU_TEXT_PATTERN, "/home/u/", "\x18", "/home/u", "/\x18"},
      {"query of any type", CU_OBJ_ANY, "/home", "*", CU_TEXT_PATTERN, "/home/", "\x18", "/home", "/\x18"},
      {"pattern that begins with the delimiter", CU_OBJ_ANY, "/h?me", "/*.c", CU_TEXT_PATTERN, "/h\x19me/",
       "\x18.c", "/h\x19me", "/\x18.c"},
      {"root directory", CU_OBJ_DIR, "", "/", 0, "/", "", "", "/"},
      {"other types as held", 3, "/home/u", "/f.txt", 0, "/home/u", "/f.txt", "/home/u", "/f.txt"},
  };
  for (const auto& c : cases) {
    // The filler keeps bytes that were never written from passing as zeros.
    Bytes buf(128, 0xEE);
    verbBuilder_t b;
    uint32_t len;
    ASSERT_EQ(cuBeginVerb(&b, buf.data(), 128, VB_BackDel, 12), 0);
    ASSERT_EQ(cuAddObjName(&b, 4, 8, c.type, c.hl, c.ll, '/', c.flags), 0) << c.what;
    ASSERT_EQ(cuEndVerb(&b, &len), 0);
    // Each descriptor is a two-byte offset, counted from the end of the 12 fixed bytes, and a
    // two-byte length. For "/home/u" and "/f.txt" they are 0 and 8, then 8 and 5, the delimiter
    // having moved to the first field.
    uint32_t hlOff = GetTwo(&buf[4]), hlLen = GetTwo(&buf[6]);
    uint32_t llOff = GetTwo(&buf[8]), llLen = GetTwo(&buf[10]);
    EXPECT_EQ(std::string(buf.begin() + 12 + hlOff, buf.begin() + 12 + hlOff + hlLen), c.wireHl) << c.what;
    EXPECT_EQ(std::string(buf.begin() + 12 + llOff, buf.begin() + 12 + llOff + llLen), c.wireLl) << c.what;
    EXPECT_EQ(llOff, hlOff + hlLen) << c.what;

    ExactBytes exact(Bytes(buf.begin(), buf.begin() + len));
    verbView_t view;
    ASSERT_EQ(cuOpenVerb(exact.p.get(), len, 12, &view), 0);
    char hl[64], ll[64];
    // No pattern flag is given here, so wildcards come back as markers and not as typed.
    ASSERT_EQ(cuGetObjName(&view, 4, 8, c.type, hl, sizeof hl, ll, sizeof ll), 0) << c.what;
    EXPECT_STREQ(hl, c.backHl) << c.what;
    EXPECT_STREQ(ll, c.backLl) << c.what;
  }
}

TEST(VerbString, NameDecoderRefusesWhatItCannotUndo) {
  char hl[8], ll[8];
  const unsigned char* a = reinterpret_cast<const unsigned char*>("/home/");
  const unsigned char* f = reinterpret_cast<const unsigned char*>("f\0x");
  EXPECT_EQ(cuDecodeObjName(a, 1, f, 1, CU_OBJ_FILE, hl, sizeof hl, ll, sizeof ll), 0);
  EXPECT_STREQ(hl, "") << "a one-byte high-level field is the bare delimiter";
  EXPECT_STREQ(ll, "/f");
  // "/f" needs three bytes with its terminator, so a buffer of 2 is refused. Type 3 moves no
  // delimiter, and its six bytes of "/home/" do not fit a buffer of 6 with the terminator.
  struct {
    const char* what;
    uint32_t hlLen, llLen;
    int type;
    size_t llSize;
  } bad[] = {
      {"no delimiter to move back", 0, 1, CU_OBJ_FILE, sizeof ll},
      {"zero byte in the name", 6, 3, CU_OBJ_FILE, sizeof ll},
      {"longer than the caller's buffer", 6, 1, CU_OBJ_FILE, 2},
      {"high-level name too long", 6, 0, 3, sizeof ll},
  };
  for (const auto& c : bad) {
    size_t hlSize = c.type == 3 ? 6 : sizeof hl;
    EXPECT_EQ(cuDecodeObjName(a, c.hlLen, f, c.llLen, c.type, hl, hlSize, ll, c.llSize), RC_PROTOCOL_ERROR)
        << c.what;
  }
}

}  // namespace
