/*
 * Checks the national-language object and the single-byte string routines behind its slots, along
 * with the tables between ASCII and EBCDIC. Tests built on NlsInfo get an initialized object from
 * the fixture and change its date, time and number settings through the slots or the plain
 * functions, which act on the same fields. The NlsStrings and NlsEbcdic tests use no fixture,
 * since the routines and tables they call need no object to be set up first.
 */
#include "nlsinfo.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "heap.h"
#include "nlsinfo_fixture.h"

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class NlsInfo : public NlsFixture {};

TEST_F(NlsInfo, ObjectIsTheProcessObject) {
  EXPECT_EQ(nls, info);
  EXPECT_EQ(nlsInfoOrDefault(), info);
  EXPECT_EQ(info->codeSetKind, 1);
  // Every slot is filled, in the order the callers index them.
  const char* first = reinterpret_cast<const char*>(&info->strLen);
  // The slots from strLen to toUpper are walked as one block of 36 pointers. A slot added, removed
  // or moved out of this range changes the count, so the number must be changed with the
  // structure. The memcpy reads each slot as raw bytes, which avoids naming 36 different function
  // types.
  const char* end = reinterpret_cast<const char*>(&info->toUpper) + sizeof info->toUpper;
  EXPECT_EQ(static_cast<size_t>(end - first), 36 * sizeof(void*));
  for (const char* p = first; p < end; p += sizeof(void*)) {
    void* slot;
    std::memcpy(&slot, p, sizeof slot);
    EXPECT_NE(slot, nullptr) << "slot " << (p - first) / sizeof(void*) + 1;
  }
  // Once the object is gone nls is null, but nlsInfoOrDefault still hands out a usable one. After
  // this line info points to a destroyed object and must not be used until it is set again.
  destroyNlsInfoObject(info);
  EXPECT_EQ(nls, nullptr);
  EXPECT_EQ(nlsTerm(), 0);
  // The fallback keeps the "not set" formats for routines called before start-up.
  EXPECT_STREQ(nlsInfoOrDefault()->dateFmtStr, "%m/%d/%Y");
  EXPECT_EQ(nlsInfoOrDefault()->thousandSep, ',');
  // TearDown destroys info once more, so it needs a live object to work on.
  info = newNlsInfoObject();
}

TEST_F(NlsInfo, SlotsRunTheSingleByteRoutines) {
  EXPECT_EQ(info->strLen("abc"), 3u);
  EXPECT_EQ(info->strCharLen("abc"), 3u);
  char buf[16] = "ab";
  info->strCat(buf, "cd");
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(info->strChr("", 'a'), nullptr);
  EXPECT_EQ(info->striCmp("abc", "ABC"), 0);
  // strTok cuts the text in place, so it needs a writable array and not a literal. The second call
  // passes null to go on where the first one stopped.
  char toks[] = "a,b";
  EXPECT_STREQ(info->strTok(toks, ","), "a");
  EXPECT_STREQ(info->strTok(nullptr, ","), "b");
  char* dup = info->strDup("copy");
  ASSERT_NE(dup, nullptr);
  EXPECT_STREQ(dup, "copy");
  // The copy comes from the core's own heap and so goes back through zqvFree, not free.
  zqvFree(dup, __FILE__, __LINE__);
  EXPECT_EQ(info->charSize(), 1);
  EXPECT_EQ(info->csSpace(), -1);
}

TEST_F(NlsInfo, DateFormats) {
  // Numbers 0 and 1 give the same pattern. The separator is kept apart from the pattern, so both
  // have to change together.
  struct { int value; const char* pattern; char sep; } cases[] = {
      {0, "%m/%d/%Y", '/'}, {1, "%m/%d/%Y", '/'}, {2, "%d-%m-%Y", '-'},
      {3, "%Y-%m-%d", '-'}, {4, "%d.%m.%Y", '.'}, {5, "%Y.%m.%d", '.'},
  };
  for (auto& c : cases) {
    info->setDateFmt(info, c.value);
    EXPECT_STREQ(info->dateFmtStr, c.pattern) << c.value;
    EXPECT_EQ(info->dateSep, c.sep) << c.value;
  }
  setDateFmt(info, 3);
  // Format 3 is set first because its pattern differs from the default; a fall back to the default
  // would otherwise go unnoticed.
  setDateFmt(info, 6);
  setDateFmt(info, -1);
  EXPECT_STREQ(info->dateFmtStr, "%Y-%m-%d") << "an unknown number keeps the pattern";
}

TEST_F(NlsInfo, TimeFormats) {
  // Only format 4 uses a 12-hour clock and has AM and PM words. For the others the words must be
  // empty strings, not null.
  struct { int value; const char* pattern; char sep; const char* am; const char* pm; } cases[] = {
      {0, "%H:%M:%S", ':', "", ""}, {1, "%H:%M:%S", ':', "", ""}, {2, "%H,%M,%S", ',', "", ""},
      {3, "%H.%M.%S", '.', "", ""}, {4, "%I:%M:%S%p", ':', "AM", "PM"},
  };
  for (auto& c : cases) {
    info->setTimeFmt(info, c.value);
    EXPECT_STREQ(info->timeFmtStr, c.pattern) << c.value;
    EXPECT_EQ(info->timeSep, c.sep) << c.value;
    EXPECT_STREQ(info->amStr, c.am) << c.value;
    EXPECT_STREQ(info->pmStr, c.pm) << c.value;
  }
  // An unknown number keeps the 12-hour pattern, and with it its AM and PM words.
  setTimeFmt(info, 4);
  setTimeFmt(info, 9);
  EXPECT_STREQ(info->timeFmtStr, "%I:%M:%S%p");
  EXPECT_STREQ(info->amStr, "AM");
}

TEST_F(NlsInfo, NumberFormats) {
  // Format 2 uses a comma for both separators, so its output cannot be read back without knowing
  // the number of decimals. decimalSep2 follows decimalSep in each format.
  struct { int value; char thousands, decimal; } cases[] = {
      {1, ',', '.'}, {2, ',', ','}, {3, ' ', ','}, {4, ' ', '.'}, {5, '.', ','}, {6, '\'', ','},
  };
  for (auto& c : cases) {
    EXPECT_EQ(setNumberFmt(info, c.value), 0);
    EXPECT_EQ(info->thousandSep, c.thousands) << c.value;
    EXPECT_EQ(info->decimalSep, c.decimal) << c.value;
    EXPECT_EQ(info->decimalSep2, c.decimal) << c.value;
  }
  // Zero is refused here, although the date and time formats accept it. The last format set was 6,
  // which is why the apostrophe must still be there afterwards.
  EXPECT_EQ(setNumberFmt(info, 0), -1);
  EXPECT_EQ(setNumberFmt(info, 7), -1);
  EXPECT_EQ(info->thousandSep, '\'') << "a refused number changes nothing";
}

TEST(NlsStrings, StriCmp) {
  struct { const char* a; const char* b; int sign; } cases[] = {
      {"abc", "ABC", 0}, {nullptr, nullptr, 0}, {nullptr, "x", -1}, {"x", nullptr, 1},
      {"abc", "abd", -1}, {"ABD", "abc", 1}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"", "", 0},
      {"a[", "A{", -1},  // compared as upper case: '[' is below '{'
  };
  for (auto& c : cases) {
    int r = psSBCSStriCmp(c.a, c.b);
    // Reduces the result to -1, 0 or 1, as most cases fix only its sign. A null sorts before any
    // string and equals another null.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "NULL") << " / " << (c.b ? c.b : "NULL");
  }
  EXPECT_EQ(psSBCSStriCmp(nullptr, "x"), -1);
  // The result is the difference of the upper-case letters, here 1; without folding, 'b' - 'A'
  // would give 33.
  EXPECT_EQ(psSBCSStriCmp("b", "A"), 'B' - 'A');
}

TEST(NlsStrings, NullAndEdgeSafeRoutines) {
  const char s[] = "a/b/c";
  EXPECT_EQ(psSBCSStrChr(nullptr, '/'), nullptr);
  EXPECT_EQ(psSBCSStrChr("", '/'), nullptr);
  EXPECT_EQ(psSBCSStrChr(s, '/'), s + 1);
  EXPECT_EQ(psSBCSStrrChr(s, '/'), s + 3);
  EXPECT_EQ(psSBCSStrrChr("", '/'), nullptr);
  // A null string gives a null copy, and the test below counts it as empty, just like "". A single
  // blank is not empty.
  EXPECT_EQ(psSBCSStrDup(nullptr), nullptr);
  EXPECT_TRUE(psSBCSStrIsEmpty(nullptr));
  EXPECT_TRUE(psSBCSStrIsEmpty(""));
  EXPECT_FALSE(psSBCSStrIsEmpty(" "));

  EXPECT_EQ(psSBCSCharAdv(nullptr), nullptr);
  EXPECT_EQ(psSBCSCharAdv(s), s + 1);
  EXPECT_EQ(psSBCSCharAdv(s + 5), s + 5) << "stays on the terminator";
  EXPECT_EQ(psSBCSCharBack(nullptr, s), nullptr);
  EXPECT_EQ(psSBCSCharBack(s, nullptr), nullptr);
  // The first argument is the start of the string and the second the current position. Stepping
  // back from the start stays there, so a backward loop must test for the start itself.
  EXPECT_EQ(psSBCSCharBack(s, s), s);
  EXPECT_EQ(psSBCSCharBack(s, s + 3), s + 2);

  EXPECT_EQ(psSBCSIsSpace(nullptr), 0);
  EXPECT_EQ(psSBCSIsSpace("\t"), 1);
  EXPECT_EQ(psSBCSIsSpace("x"), 0);

  char mixed[] = "aZ9\xE9-q";
  EXPECT_EQ(psSBCSStrUpper(nullptr), nullptr);
  // Both routines change the array in place and return it, so the lower-case call works on the
  // result of the upper-case one. The byte 0xE9 passes through both unchanged.
  EXPECT_STREQ(psSBCSStrUpper(mixed), "AZ9\xE9-Q");
  EXPECT_STREQ(psSBCSStrLower(mixed), "az9\xE9-q");
  // Bytes above 0x7F arrive as negative chars and must not upset the classes.
  EXPECT_EQ(psSBCSIsAlpha(static_cast<char>(0xE9)), 0);
  EXPECT_EQ(psSBCSToUpper('a'), 'A');
  EXPECT_EQ(psSBCSToLower('A'), 'a');
  // The sum is 3 when each routine answers exactly 1; the C library's own class functions promise
  // only a nonzero value.
  EXPECT_EQ(psSBCSIsLower('a') + psSBCSIsUpper('A') + psSBCSIsAlpha('z'), 3);
}

TEST(NlsEbcdic, TablesAreInverse) {
  for (int b = 0; b < 256; ++b) {
    // The round trip is made in both directions for all 256 values, so no two bytes may share a
    // code. Changing one entry means changing its partner in the other table.
    EXPECT_EQ(ebcdictoascii[asciitoebcdic[b]], b);
    EXPECT_EQ(asciitoebcdic[ebcdictoascii[b]], b);
  }
  EXPECT_EQ(asciitoebcdic['A'], 0xC1);
  EXPECT_EQ(asciitoebcdic[' '], 0x40);
  EXPECT_EQ(asciitoebcdic['0'], 0xF0);
}

TEST(NlsEbcdic, SevenBitHalfMatchesCodePage1047ButTwo) {
  iconv_t cd = iconv_open("IBM1047", "ISO-8859-1");
  // Not each system has this converter, and without it there is nothing to compare with, so the
  // test is skipped and does not fail.
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM1047 converter";
  char in[128], out[128];
  for (int i = 0; i < 128; ++i) in[i] = static_cast<char>(i);
  // iconv moves the pointers and counts it is given, so it gets copies and the arrays stay
  // reachable. The check that ol is 0 proves that 128 bytes came out for 128 bytes in.
  char* ip = in;
  char* op = out;
  size_t il = sizeof in, ol = sizeof out;
  ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
  iconv_close(cd);
  ASSERT_EQ(ol, 0u);
  std::string differ;
  for (int i = 0; i < 128; ++i)
    if (static_cast<unsigned char>(out[i]) != asciitoebcdic[i]) differ += std::to_string(i) + " ";
  // The core's own table keeps its values at 0x1C and 0x1E.
  EXPECT_EQ(differ, "28 30 ");
  EXPECT_EQ(asciitoebcdic[0x1C], 0x22);
  EXPECT_EQ(asciitoebcdic[0x1E], 0x35);
}

}  // namespace
