/*
 * Tests the message repository through files written for each case: nlinit opens one, GetMsg finds
 * a message by number, checks its text against the arguments the program passes and caches it, and
 * the formatting calls build on that. Open file, cache and format options hang on one global
 * object, so the order of calls within a test matters. Failures show up as a null message or a
 * return code, and mostly also as a reported error text that the tests search for its identifier.
 */
#include "nls_fixture.h"

#include "msgfmt.h"

#include <cstring>

#include <unistd.h>

using namespace testnls;

namespace {

class Repo : public NlsTest {
 protected:
  // Returns the cached numbers from the most to the least recently used, and checks the back link
  // of each entry on the way.
  std::vector<unsigned> cached() {
    std::vector<unsigned> out;
    NlsInstanceData* d = getNlsGlobalObjectHandle()->instData;
    if (nlsMsg* h = d->cacheHead) {
      nlsMsg* e = h;
      // The list is a ring, so the walk ends on reaching the head again; testing after the step
      // lets a single entry be counted once.
      do {
        out.push_back(e->number);
        EXPECT_EQ(e->next->prev, e);
        e = e->next;
      } while (e != h);
    }
    return out;
  }
  std::string text(unsigned n, ...) {
    char buf[kNlsMsgBufSize];
    va_list ap;
    va_start(ap, n);
    int r = nlvsnprintf(buf, sizeof buf, n, ap);
    va_end(ap);
    // Both conditions are needed: the returned length leaves out an identifier at the front, so a
    // message with an identifier and empty text also returns 0, yet has bytes in buf.
    return r == 0 && buf[0] == '\0' ? "<none>" : std::string(buf);
  }
};

TEST_F(Repo, FirstIndexEntryFollowsTheControlRecord) {
  // Hand-made file: message 1's index entry at offset 64 names record 3.
  std::string f(64 * 2, '\0');
  f.replace(0, 4, "1R3V");
  // Bytes 20 and 21 are the default date and time formats, as
  // DefaultFormatsComeFromTheControlRecord shows.
  f[20] = f[21] = f[22] = 1;
  // Records are 64 bytes and count from 1, so record 3 starts at (3 - 1) * 64 = 128, exactly where
  // the next statement appends the message.
  f[64] = 3;
  // The explicit length 2 keeps the NUL byte, at which the string constructor would otherwise
  // stop.
  f += std::string("\x05\x00", 2) + "hello";
  repoPath = (dir / "hand.txt").string();
  writeFile(repoPath, f);
  ASSERT_EQ(nlinit(repoPath.c_str(), 10, nullptr), 0);
  EXPECT_EQ(text(1), "hello");
}

TEST_F(Repo, IdentifierBySeverity) {
  // Severities 0 to 2 get no identifier; from 3 on it is put in front, with a letter for the
  // severity. It has room for four digits: 12345 shows as 2345 and 13 as 0013.
  struct Case { int sev; unsigned number; const char* want; } cases[] = {
      {0, 7, "plain"}, {1, 8, "plain"}, {2, 9, "plain"}, {3, 10, "QRV0010K plain"},
      {4, 11, "QRV0011I plain"}, {5, 12345, "QRV2345W plain"}, {6, 13, "QRV0013E plain"},
      {7, 14, "QRV0014S plain"}};
  std::map<unsigned, std::vector<Segment>> m;
  for (const Case& c : cases) m[c.number] = one(c.sev, "plain");
  ASSERT_EQ(open(m), 0);
  for (const Case& c : cases) EXPECT_EQ(text(c.number), c.want) << c.number;
}

TEST_F(Repo, CacheEvictsTheLeastRecentlyUsed) {
  std::map<unsigned, std::vector<Segment>> m;
  for (unsigned n = 1; n <= 11; ++n) m[n] = one(0, std::string(1, 'm').append(std::to_string(n)));
  ASSERT_EQ(open(m, 10), 0);
  for (int n = 1; n <= 11; ++n) ASSERT_NE(GetMsg(n), nullptr);
  // Eleven messages went through a cache of ten, so message 1, the oldest, is gone.
  EXPECT_EQ(cached(), (std::vector<unsigned>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));

  FlushNLSCache();
  for (int n = 1; n <= 10; ++n) ASSERT_NE(GetMsg(n), nullptr);
  ASSERT_NE(GetMsg(1), nullptr);  // moves to the front
  // The cache is full again, and after the move of 1 the oldest entry is 2, which is the one
  // dropped here.
  ASSERT_NE(GetMsg(11), nullptr);
  EXPECT_EQ(cached(), (std::vector<unsigned>{11, 1, 10, 9, 8, 7, 6, 5, 4, 3}));

  // A cached message is served without the file.
  writeFile(repoPath, "");
  EXPECT_EQ(text(3), "m3");
}

TEST_F(Repo, SegmentsJoinAndTheLastCarrierWins) {
  std::map<unsigned, std::vector<Segment>> m;
  // Severity and response are taken from the last segment that carries them: 5 from the third,
  // "ab" still from the first, as the later responses are empty. The identifier was placed with
  // the first segment and keeps its letter I.
  m[9] = {Segment{4, "ab", "one "}, Segment{4, "", "two "}, Segment{5, "", "three"}};
  m[10] = {Segment{0, "", "x"}, Segment{2, "yn", "y"}};
  ASSERT_EQ(open(m), 0);
  nlsMsg* e = GetMsg(9);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->severity, 5);
  EXPECT_STREQ(e->response, "ab");
  EXPECT_STREQ(e->text, "QRV0009I one two three");
  char resp[8];
  ASSERT_EQ(nlresponse(10, resp), 0);
  EXPECT_STREQ(resp, "yn");
  EXPECT_EQ(nlresponse(99, resp), -1);
}

// The identifier goes before the first text of a severity above 2: behind
// an earlier segment's text it is part of the text that is checked and
// formatted, and only one at the front is set apart.
TEST_F(Repo, IdentifierBehindAnEarlierSegmentIsPartOfTheText) {
  // idLen is nonzero just where the identifier is set apart. In the third row the first segment
  // has no text, so its identifier still leads. In the fourth it leads too, but the last severity
  // is 1 and idLen is 0.
  struct Case {
    unsigned number;
    std::vector<Segment> segs;
    const char* want;  // nullptr: refused
    uint8_t idLen;
  } cases[] = {
      {24, {Segment{1, "", "ab "}, Segment{5, "", "cd"}}, "ab QRV0024W cd", 0},
      {1823, {Segment{0, "", "%s "}, Segment{5, "", "x"}}, "v QRV1823W x", 0},
      {1823, {Segment{5, "", ""}, Segment{6, "", "%s"}}, "QRV1823W v", kNlsIdLen},
      {24, {Segment{5, "", "x"}, Segment{1, "", "y"}}, "QRV0024W xy", 0},
      // A NUL in the first text ends a plain text early: refused wherever
      // the identifier sits.
      {24, {Segment{0, "", std::string("ab\0cd", 5)}, Segment{5, "", ""}}, nullptr, 0},
      {24, {Segment{5, "", std::string("ab\0cd", 5)}}, nullptr, 0},
  };
  for (const Case& c : cases) {
    // Drops what earlier cases reported, so that the error searched for below can come from this
    // case alone.
    shown(NLS_SEV_E).clear();
    ASSERT_EQ(open({{c.number, c.segs}}), 0);
    nlsMsg* e = GetMsg(static_cast<int>(c.number));
    ASSERT_EQ(e != nullptr, c.want != nullptr) << c.number << ": " << errors();
    if (!e) {
      EXPECT_NE(errors().find("QRV0120E"), std::string::npos);
      continue;
    }
    EXPECT_EQ(e->idLen, c.idLen) << c.want;
    char buf[64];
    // "v" is passed even where the text takes no insert; printf-style formatting evaluates and
    // ignores surplus arguments.
    int len = nlsnprintf(buf, sizeof buf, c.number, "v");
    EXPECT_STREQ(buf, c.want);
    // An identifier that is set apart is written to buf but not counted: "QRV1823W v" has 10
    // characters, 9 of them identifier, and returns 1.
    EXPECT_EQ(static_cast<size_t>(len), std::strlen(c.want) - c.idLen) << c.want;
  }
}

TEST_F(Repo, OrderedInserts) {
  std::map<unsigned, std::vector<Segment>> m;
  // 11289 takes two strings; 21335 four integers and a string.
  m[11289] = one(0, ordered({1, 0}, {{0, 0, "%s"}, {0, 0, "%s"}}, {"p0", "p1", "p2"}));
  // The first list gives the text position of each insert in argument order, while the inserts
  // themselves are listed in text order. The first goes to position 2, where "%*d" takes 3 as
  // width and 1 as value and prints "  1"; 0 goes to position 0, 8 to position 3 and the string to
  // position 1.
  m[21335] = one(0, ordered({2, 0, 3, 1}, {{0, 1, "%d"}, {0, 0, "[%s]"}, {1, 1, "%*d"}, {0, 1, "%d"}},
                            {"a", "b", "c", "d", "e"}));
  ASSERT_EQ(open(m), 0);
  EXPECT_EQ(text(11289, "x", "y"), "p0yp1xp2");
  EXPECT_EQ(text(21335, 3, 1, 0, 8, " "), "a0b[ ]c  1d8e");
}

TEST_F(Repo, RefusesTextsThatDoNotFitTheInserts) {
  // In the ordered form the positions must name each insert once, so {0, 0} is refused. The
  // declared class must fit the conversion, an insert holds one conversion, and two inserts need
  // three pieces of text around them.
  struct Case { unsigned number; std::string text; bool ok; } cases[] = {
      {1823, "flag '%s'\n", true},
      {500, "100%% done", true},
      {1823, "flag %n", false},
      {1823, "flag %d", false},        // the program passes a string
      {1823, "flag %s %s", false},     // and only one
      {1823, "flag %ls", false},
      {1823, "flag %1$s", false},
      {1823, "flag %", false},
      {500, "name %s", false},         // a number the program does not know takes nothing
      {11289, ordered({0, 0}, {{0, 0, "%s"}, {0, 0, "%s"}}, {"", "", ""}), false},
      {11289, ordered({1, 0}, {{0, 3, "%s"}, {0, 0, "%s"}}, {"", "", ""}), false},
      {11289, ordered({1, 0}, {{0, 0, "%s%s"}, {0, 0, "%s"}}, {"", "", ""}), false},
      {11289, ordered({1, 0}, {{0, 0, "%s"}, {0, 0, "%s"}}, {"", ""}), false},  // a piece short
      // 20279 passes two doubles: printf would read a long double for these.
      {20279, "%9.3f %lf", true},
      {20279, "%9.3llf %f", false},
      {20279, "%qf %f", false},
      {20279, "%f %jg", false},
      {20279, ordered({1, 0}, {{0, 3, "%lf"}, {0, 3, "%.1f"}}, {"", "", ""}), true},
      {20279, ordered({1, 0}, {{0, 3, "%llf"}, {0, 3, "%f"}}, {"", "", ""}), false},
      {20279, ordered({1, 0}, {{0, 3, "%f"}, {0, 3, "%zf"}}, {"", "", ""}), false},
  };
  for (const Case& c : cases) {
    shown(NLS_SEV_E).clear();
    ASSERT_EQ(open({{c.number, one(0, c.text)}}), 0);
    EXPECT_EQ(GetMsg(static_cast<int>(c.number)) != nullptr, c.ok) << c.text;
    // A refusal and its report must go together: no silent null, and no error for an accepted
    // text.
    EXPECT_EQ(errors().find("QRV0120E") != std::string::npos, !c.ok) << c.text;
  }
}

// Each conversion's argument class, or refused ("-"): a conversion that
// makes printf read something else than the caller passes is refused.
TEST(MsgFormat, ConversionSpecs) {
  // One letter per argument taken, in order. A '*' adds an int of its own, so "%-*.*x" gives
  // "iii", and "%%" takes nothing. Short types stay "i" because they are promoted to int in a
  // variadic call; "%lf" equals "%f" for the same reason.
  struct Case { const char* text; const char* sig; } cases[] = {
      {"%d", "i"},     {"%hd", "i"},    {"%hhu", "i"},   {"%c", "i"},     {"%*d", "ii"},   {"%-*.*x", "iii"},
      {"%ld", "l"},    {"%lld", "l"},   {"%qd", "l"},    {"%jd", "l"},    {"%zu", "l"},    {"%tx", "l"},
      {"%s", "s"},     {"%.20s", "s"},  {"%p", "p"},     {"%%", ""},
      {"%f", "d"},     {"%9.3f", "d"},  {"%lf", "d"},    {"%le", "d"},    {"%lg", "d"},    {"%a", "d"},
      {"%Lf", "-"},    {"%llf", "-"},   {"%qf", "-"},    {"%jf", "-"},    {"%zf", "-"},    {"%tf", "-"},
      {"%lle", "-"},   {"%qg", "-"},    {"%jE", "-"},    {"%zG", "-"},    {"%tA", "-"},    {"%hf", "-"},
      {"%hhf", "-"},   {"%n", "-"},     {"%ln", "-"},    {"%1$d", "-"},   {"%ls", "-"},    {"%lc", "-"},
      {"%lp", "-"},    {"%99999d", "-"}, {"%", "-"},     {"%y", "-"},
  };
  for (const Case& c : cases) {
    std::string sig;
    bool ok = msgfmt::plainSignature(c.text, sig);
    // On refusal sig is ignored, as it may hold letters from before the failing conversion.
    EXPECT_EQ(ok ? sig : std::string("-"), c.sig) << c.text;
  }
}

TEST_F(Repo, MissingMessageIsReportedEveryTime) {
  ASSERT_EQ(open({{5, one(0, "five")}}), 0);
  EXPECT_EQ(GetMsg(4), nullptr);
  EXPECT_EQ(GetMsg(4), nullptr);
  // Two calls, two reports: a failed lookup is not remembered.
  EXPECT_EQ(shown(NLS_SEV_E).size(), 2u);
  EXPECT_NE(errors().find("QRV0106E ReadIndex: Message index not found for message 4."), std::string::npos);
  EXPECT_EQ(GetMsg(9999), nullptr);  // past the end of the index
  EXPECT_NE(errors().find("QRV0105E"), std::string::npos);
}

TEST_F(Repo, DamagedFileIsReportedClearly) {
  struct Case { size_t cut; const char* code; } cases[] = {
      {0, "QRV0107E"},   // the message's header is gone
      {3, "QRV0119E"},   // its response string is short
      {7, "QRV0108E"},   // its text is short
  };
  for (const Case& c : cases) {
    shown(NLS_SEV_E).clear();
    std::string bytes = buildRepository({{1, one(0, "some text", "yn")}});
    size_t start = bytes.size() - 64;  // message 1 is the only record after the index
    bytes.resize(start + c.cut);
    repoPath = (dir / "cut.txt").string();
    writeFile(repoPath, bytes);
    // Opening still succeeds, since the control record and index are whole; the damage appears
    // when the message itself is read.
    ASSERT_EQ(nlinit(repoPath.c_str(), 10, nullptr), 0);
    EXPECT_EQ(GetMsg(1), nullptr);
    EXPECT_NE(errors().find(c.code), std::string::npos) << c.code << ": " << errors();
    EXPECT_NE(errors().find("cut.txt"), std::string::npos);
  }
}

TEST_F(Repo, OpeningFailures) {
  EXPECT_EQ(nlinit((dir / "none").c_str(), 10, nullptr), RC_NLS_OPEN);
  EXPECT_NE(errors().find("QRV0101E"), std::string::npos);

  repoPath = (dir / "short").string();
  // Four bytes have the right tag but are far short of the 64-byte control record.
  writeFile(repoPath, "1R3V");
  EXPECT_EQ(nlinit(repoPath.c_str(), 10, nullptr), RC_NLS_READ_HEADER);

  writeFile(repoPath, buildRepository({{1, one(0, "x")}}, "1R3X"));
  EXPECT_EQ(nlinit(repoPath.c_str(), 10, nullptr), RC_NLS_BAD_CONTROL);
  EXPECT_GE(getNlsGlobalObjectHandle()->instData->repoFd, 0);  // left open

  writeFile(repoPath, buildRepository({{1, one(0, "x")}}, "1R3V", 9));
  EXPECT_EQ(nlinit(repoPath.c_str(), 10, nullptr), RC_NLS_BAD_NUMFORMAT);
  getNlsGlobalObjectHandle()->numberFormatSet = 1;  // the option was given: the default is not read
  EXPECT_EQ(nlinit(repoPath.c_str(), 10, nullptr), 0);
}

TEST_F(Repo, DefaultFormatsComeFromTheControlRecord) {
  std::string bytes = buildRepository({{1, one(0, "x")}}, "1R3V", 5);
  bytes[20] = 3;
  bytes[21] = 2;
  repoPath = (dir / "fmt").string();
  writeFile(repoPath, bytes);
  // Marks the time format as given by option, so the 2 in byte 21 must not replace the 4 set next.
  getNlsGlobalObjectHandle()->timeFormatSet = 1;
  optSeamSetTimeFormat(4);
  ASSERT_EQ(nlinit(repoPath.c_str(), 10, nullptr), 0);
  EXPECT_EQ(optSeamDateFormat(), 3);
  EXPECT_EQ(optSeamTimeFormat(), 4);
  EXPECT_EQ(optSeamNumberFormat(), 5);
}

TEST_F(Repo, LongTextsAreCutToTheBuffer) {
  std::vector<Segment> segs;
  // 8 * 511 bytes of text and a 9-byte identifier make 4097, more than the buffer holds.
  for (int i = 0; i < 8; ++i) segs.push_back(Segment{6, "", std::string(511, 'a')});
  ASSERT_EQ(open({{2, segs}}), 0);
  nlsMsg* e = GetMsg(2);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->textLen, kNlsMsgBufSize - 1);
  char small[12];
  // Twelve bytes hold the identifier, two letters and the NUL. Unlike snprintf, the result counts
  // the text that was stored, not what a larger buffer would have taken.
  EXPECT_EQ(nlsnprintf(small, sizeof small, 2), 2);
  EXPECT_STREQ(small, "QRV0002E aa");
}

// The message compiler holds our own texts to the reader's rules.
TEST_F(Repo, TheCompilerRefusesWhatTheReaderRefuses) {
  // Positional conversions such as "%2$f" are accepted in message source, though the reader
  // refuses them in a plain text. The length modifiers are held to the same rules in both forms.
  struct Case { const char* line; bool ok; } cases[] = {
      {"20279 Z Time: %9.3f sec  Diff: %9.1lf msec\\n", true},
      {"20279 Z Time: %9.3llf sec  Diff: %9.1f msec\\n", false},
      {"20279 Z Time: %qf sec  Diff: %f msec\\n", false},
      {"20279 Z Diff: %2$f msec, time: %1$Lf sec\\n", false},
      {"20279 Z Diff: %2$f msec, time: %1$llf sec\\n", false},
      {"20279 Z Diff: %2$f msec, time: %1$lf sec\\n", true},
  };
  const std::string msgc = std::string(ZQ_BINARY_DIR) + "/tools/msgc";
  for (const Case& c : cases) {
    writeFile(dir / "m.txt", std::string(c.line) + "\n");
    std::string cmd = msgc + " " + (dir / "m.txt").string() + " " + (dir / "r.txt").string() + " " +
                      (dir / "sig.cpp").string() + " 2>/dev/null";
    // Any nonzero status counts as a refusal; the rows expected to pass show that the tool itself
    // runs.
    EXPECT_EQ(std::system(cmd.c_str()) == 0, c.ok) << c.line;
  }
}

TEST_F(Repo, TheBuiltRepositoryServesOurTexts) {
  std::string built = std::string(ZQ_BINARY_DIR) + "/zqcameng.txt";
  std::string bytes = readFile(built);
  ASSERT_GE(bytes.size(), 64u);
  EXPECT_EQ(bytes.substr(0, 4), "1R3V");
  ASSERT_EQ(nlinit(built.c_str(), 50, nullptr), 0);
  EXPECT_EQ(text(1823, "BOGUS"), "QRV1823E Trace flag 'BOGUS' is not a known trace flag or group.\n");
  // The 3 that served as a field width in OrderedInserts is a level number here: a text may use
  // the arguments differently as long as their types fit.
  EXPECT_EQ(text(21335, 3, 1, 0, 8, " "), "Client level 3.1.0.8 \n");
}

}  // namespace
