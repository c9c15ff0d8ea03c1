/*
 * Compiles patterns into byte programs with mxCompile, runs them against names with mxMatch or
 * renders them with mxDisplayPattern, and compares verdicts, return codes and header fields with
 * the expected ones. Tables pin single rules; two randomized tests instead ask a second matcher,
 * fnmatch(3) over expanded patterns or refmatch over tokens. The special characters used for
 * compiling also go to matching, which Compiled arranges for Unix names. Both generators have
 * fixed seeds, so a failure comes back on the next run. Match and clmAnyWildCards are tested apart
 * from the programs and take explicit lengths.
 */
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "match.h"
#include "refmatch.h"

namespace {

// Checks with EXPECT because gtest's ASSERT macros return without a value, which does not compile
// in a function that returns a struct.
mxSpecialChars unixChars() {
  mxSpecialChars sc{};
  EXPECT_EQ(mxSetSpecialChars(MX_NAMESPACE_UNIX, &sc), 0);
  return sc;
}

// One pattern compiled for Unix names. The constructor checks nothing itself: prog starts out
// uninitialised and rc tells whether compiling succeeded, so a test looks for rc == 0 before it
// calls matches().
struct Compiled {
  unsigned char prog[2048];
  int len = 0;
  // Has to stay below prog and len. Members are initialised in declaration order and the
  // initialiser of rc passes both to mxCompile; if len came later, its own "= 0" would wipe out
  // the stored length.
  int rc;
  // size may be smaller than prog, to provoke MX_RC_NO_ROOM, but must not exceed 2048: it is the
  // only bound mxCompile gets.
  explicit Compiled(const std::string& pattern, int size = 2048)
      : rc(mxCompile(pattern.c_str(), prog, size, &len, unixChars(), MX_NAMESPACE_UNIX)) {}
  bool matches(const std::string& name) const { return mxMatch(prog, name.c_str(), unixChars()) == 1; }
};

TEST(MxSpecialChars, Table) {
  mxSpecialChars sc{};
  ASSERT_EQ(mxSetSpecialChars(12, &sc), 0);
  EXPECT_EQ(sc.singleWild, '?');
  EXPECT_EQ(sc.multiWild, '*');
  EXPECT_EQ(sc.dirSep, '/');
  EXPECT_EQ(sc.driveSep, 0);
  EXPECT_EQ(sc.classOpen, '[');
  EXPECT_EQ(sc.dirWildChar, '.');
  EXPECT_EQ(sc.anyDepth, 1);
  // A marker that differs from the 1 set above, so that an untouched field can be told from one
  // written again.
  sc.anyDepth = 77;
  ASSERT_EQ(mxSetSpecialChars(11, &sc), 0);
  EXPECT_EQ(sc.singleWild, '%');
  EXPECT_EQ(sc.anyDepth, 77);  // left as it was
  ASSERT_EQ(mxSetSpecialChars(13, &sc), 0);
  EXPECT_EQ(sc.dirSep, '\\');
  EXPECT_EQ(sc.driveSep, ':');
  // The bytewise comparison covers all fields at once: a refused namespace number must not leave
  // the table half changed.
  mxSpecialChars before = sc;
  EXPECT_EQ(mxSetSpecialChars(99, &sc), RC_BAD_ARG);
  EXPECT_EQ(std::memcmp(&before, &sc, sizeof sc), 0);
}

TEST(MxMatch, PartTable) {
  // "..." spans any number of levels, none included, so "/home/.../core" matches "/home/core",
  // while '*' stays within one level. A pattern without a leading '/' applies at any depth. A ']'
  // directly after '[' is a member of the class, and a backslash inside a class makes the next
  // character literal: "[a\-z]" holds 'a', '-' and 'z', but not 'm'. A separator is not matched by
  // a class even when listed there.
  struct { const char* pattern; const char* name; bool want; } cases[] = {
      {"/home/*/core", "/home/ann/core", true},
      {"/home/*/core", "/home/ann/x/core", false},
      {"/home/.../core", "/home/core", true},
      {"/home/.../core", "/home/ann/core", true},
      {"/home/.../core", "/home/ann/x/core", true},
      {"/home/.../core", "/home/ann/x/cores", false},
      {"*.o", "/src/a.o", true},
      {"*.o", "/a.o", true},
      {"*.o", "/src/a.c", false},
      {"/*.o", "/a.o", true},
      {"/*.o", "/src/a.o", false},
      {"/tmp/?", "/tmp/a", true},
      {"/tmp/?", "/tmp/", false},
      {"/tmp/?", "/tmp/ab", false},
      {"/tmp/*?", "/tmp/ab", true},
      {"/tmp/*?", "/tmp/a", true},
      {"/tmp/*?", "/tmp/a/b", false},
      {"/x/*[0-9]", "/x/file7", true},
      {"/x/*[0-9]", "/x/a/7", false},
      {"/x/[]a]", "/x/]", true},
      {"/x/[]a]", "/x/a", true},
      {"/x/[]a]", "/x/b", false},
      {"/x/[/]", "/x//", false},
      {"/x/[/]", "/x/a", false},
      {"/x/[\\]]", "/x/]", true},
      {"/x/[a\\-z]", "/x/-", true},
      {"/x/[a\\-z]", "/x/m", false},
      {"/.../a", "/a", true},
      {"/.../a", "/b/c/a", true},
      {"core", "/core", true},
      {"core", "/x/y/core", true},
      {"core", "/x/y/xcore", false},
      {"", "", true},
      {"/a\\b", "/a\\b", true},  // no escape outside classes
  };
  for (const auto& c : cases) {
    Compiled p(c.pattern);
    ASSERT_EQ(p.rc, 0) << c.pattern;
    EXPECT_EQ(p.matches(c.name), c.want) << c.pattern << " vs " << c.name;
  }
}

TEST(MxCompile, Errors) {
  // "..." needs a separator on both sides. With the pattern ending right behind it the result is
  // CUT_OFF, with another character there NO_SEP_AFTER, and with a character in front
  // NO_SEP_BEFORE. Two dots are plain text, so "a..b" compiles.
  struct { const char* pattern; int rc; } cases[] = {
      {"/x/[a-", MX_RC_CUT_OFF}, {"/x/[ab", MX_RC_CUT_OFF}, {"/x/[a\\", MX_RC_CUT_OFF},
      {"/x/...", MX_RC_CUT_OFF}, {"/x/...y", MX_RC_NO_SEP_AFTER}, {"/x/a.../y", MX_RC_NO_SEP_BEFORE},
      {"/x/[", MX_RC_CUT_OFF},   {"/x/a..b", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Compiled(c.pattern).rc, c.rc) << c.pattern;
  // A program that needs 200 bytes in a 100-byte buffer.
  std::string longPattern = std::string("/").append(195, 'a');
  unsigned char prog[100];
  int len = 0;
  EXPECT_EQ(mxCompile(longPattern.c_str(), prog, sizeof prog, &len, unixChars(), 12), MX_RC_NO_ROOM);
  // Header, the literal "/", three classes: the end byte does not fit.
  EXPECT_EQ(Compiled("/[a][b][c]", 4 + 4 + 33 * 3).rc, MX_RC_NO_ROOM);
  // 4 + 4 + 99 makes 107 bytes, and the end byte brings it to 108. The pair of sizes pins the
  // exact limit: one byte less is refused, this one is enough.
  EXPECT_EQ(Compiled("/[a][b][c]", 4 + 4 + 33 * 3 + 1).rc, 0);
}

TEST(MxCompile, HeaderCounts) {
  Compiled p("/home/.../core");
  ASSERT_EQ(p.rc, 0);
  int16_t minLen, count;
  // The header is copied out with memcpy because prog is a plain byte array, with no promise of
  // alignment for an int16_t.
  std::memcpy(&minLen, p.prog, 2);
  std::memcpy(&count, p.prog + 2, 2);
  EXPECT_EQ(minLen, 10);  // "/home/" and "/core", less one for the directory wildcard
  EXPECT_EQ(count, 1);
  Compiled rel("*.o");  // compiled as /.../*.o
  std::memcpy(&minLen, rel.prog, 2);
  std::memcpy(&count, rel.prog + 2, 2);
  EXPECT_EQ(minLen, 3);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(rel.matches("/o"));  // shorter than the minimum
}

TEST(MxDisplayPattern, RendersPrograms) {
  // Classes are shown as their resulting members, not as written: "[b-da]" comes back sorted and
  // without the range as "[abcd]". "[/]" comes back empty, since the separator is dropped from the
  // class during compiling.
  struct { const char* pattern; const char* shown; } cases[] = {
      {"/home/.../core", "/home/.../core"}, {"*.o", "/.../*.o"},
      {"/x/[b-da]?", "/x/[abcd]?"},        {"/x/[/]", "/x/[]"},
  };
  for (const auto& c : cases) {
    Compiled p(c.pattern);
    char text[64];
    ASSERT_EQ(mxDisplayPattern(p.prog, text, sizeof text), 0);
    EXPECT_STREQ(text, c.shown);
  }
  Compiled p("/home/.../core");
  char text[14];
  EXPECT_EQ(mxDisplayPattern(p.prog, text, 14), MX_RC_NO_ROOM);  // 14 characters need 15 bytes
  char exact[15];
  EXPECT_EQ(mxDisplayPattern(p.prog, exact, 15), 0);
  // Four header bytes, then 99 where an opcode is expected: an unknown opcode has to end in an
  // error, not in partial output reported as success.
  unsigned char bogus[] = {0, 0, 0, 0, 99, 0};
  EXPECT_EQ(mxDisplayPattern(bogus, exact, 15), RC_BAD_ARG);
  unsigned char prefix[] = {0, 0, 1, 0, MX_OP_PREFIX, MX_OP_MULTI, 0};
  EXPECT_EQ(mxDisplayPattern(prefix, exact, 15), 0);
  EXPECT_STREQ(exact, "#*");
}

// Expands each "/.../" into "/" followed by 0 to depth "*/" levels.
void expandDirWild(const std::string& p, int depth, std::vector<std::string>& out) {
  // Stops the recursion: once no directory wildcard is left, the string is a finished alternative
  // for fnmatch.
  size_t at = p.find("/.../");
  if (at == std::string::npos) {
    out.push_back(p);
    return;
  }
  std::string levels;
  for (int k = 0; k <= depth; k++) {
    expandDirWild(p.substr(0, at) + "/" + levels + p.substr(at + 5), depth, out);
    levels += "*/";
  }
}

// Gives the verdict of fnmatch for the pattern language under test. A relative pattern gets
// "/.../" in front, as mxCompile treats it. FNM_PATHNAME keeps wildcards and classes off '/',
// FNM_NOESCAPE makes a backslash ordinary, and without FNM_PERIOD a leading dot needs no literal
// dot.
bool reference(const std::string& pattern, const std::string& name) {
  std::string abs = pattern.empty() || pattern[0] != '/' ? "/.../" + pattern : pattern;
  std::vector<std::string> alts;
  // A directory wildcard never spans more levels than the name has.
  expandDirWild(abs, static_cast<int>(std::count(name.begin(), name.end(), '/')), alts);
  for (const auto& a : alts)
    if (fnmatch(a.c_str(), name.c_str(), FNM_PATHNAME | FNM_NOESCAPE) == 0) return true;
  return false;
}

// Generated patterns in the part of the language that fnmatch(3) shares:
// '*', '?', classes without '/', '!' or '\', and directory wildcards.
TEST(MxMatch, DriveNameSpaces) {
  // Compiled is tied to Unix names, so this test calls mxCompile and mxMatch directly with the
  // table of namespace 13.
  mxSpecialChars sc{};
  ASSERT_EQ(mxSetSpecialChars(13, &sc), 0);
  unsigned char prog[512];
  int len = 0;
  // A pattern without a drive matches on any drive but still starts at its root, so "d:\y\x\b.c"
  // fails. "c:foo" fixes the drive and leaves the depth open.
  struct { const char* pattern; const char* name; bool want; } cases[] = {
      {"\\x\\*.c", "c:\\x\\a.c", true},  {"\\x\\*.c", "d:\\x\\b.c", true},
      {"\\x\\*.c", "d:\\y\\x\\b.c", false}, {"c:foo", "c:\\a\\b\\foo", true},
      {"c:foo", "c:\\foo", true},              {"c:foo", "d:\\foo", false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(mxCompile(c.pattern, prog, sizeof prog, &len, sc, 13), 0) << c.pattern;
    EXPECT_EQ(mxMatch(prog, c.name, sc), c.want ? 1 : 0) << c.pattern << " vs " << c.name;
  }
}

TEST(MxMatch, AgreesWithFnmatch) {
  std::mt19937 rng(12);
  const char* pieces[] = {"a", "b", ".", "*", "?", "/", "[ab]", "[a-c]", "[]a]", "ab", "/.../", "**"};
  const char nameChars[] = "ab./c";
  int matched = 0, total = 0;
  for (int round = 0; round < 4000; round++) {
    // About one pattern in four starts without the '/', to reach the relative form too.
    std::string pat = rng() % 4 ? "/" : "";
    int n = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < n; k++) pat += pieces[rng() % 12];
    Compiled p(pat);
    if (p.rc != 0) continue;  // e.g. "..." in the wrong place
    for (int m = 0; m < 40; m++) {
      std::string name = "/";
      int len = static_cast<int>(rng() % 9);
      for (int k = 0; k < len; k++) name += nameChars[rng() % 5];
      bool want = reference(pat, name);
      ASSERT_EQ(p.matches(name), want) << "pattern " << pat << " name " << name;
      matched += want;
      total++;
    }
  }
  // Also fails when no pattern compiled at all, since 0 is not greater than 0.
  EXPECT_GT(matched, total / 50);  // the cases are not all misses
}

TEST(MxMatch, ManyStarsStayFast) {
  std::string pat = "/";
  for (int i = 0; i < 30; i++) pat += "*a";
  pat += "*b";
  Compiled p(pat);
  ASSERT_EQ(p.rc, 0);
  // Trying every split of 300 bytes among 31 run wildcards would never end;
  // the matcher answers these at once.
  std::string name = std::string("/").append(300, 'a');
  // Without a 'b' in the name, the last literal fails wherever the stars are placed. An added "b"
  // succeeds, while "/b" fails because no '*' crosses the separator.
  EXPECT_FALSE(p.matches(name));
  EXPECT_TRUE(p.matches(name + "b"));
  EXPECT_FALSE(p.matches(name + "/b"));
}

// Programs with more wildcards than the matcher keeps on its own stack:
// a successful match holds one entry per wildcard at once.
TEST(MxMatch, MoreWildcardsThanTheSmallStackHolds) {
  std::string stars = "/", dirs;
  for (int i = 0; i < 24; i++) stars += "*a";
  for (int i = 0; i < 20; i++) dirs += "/.../x";
  auto times = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
  };
  // Both limits are tried. 24 'a's leave each '*' empty and 23 are too few; 20 "/x" leave each
  // "..." empty, "/q/x" makes each take one level, and 19 are too few.
  struct { std::string pattern, name; bool want; } cases[] = {
      {stars, std::string("/").append(24, 'a'), true},
      {stars, std::string("/").append(30, 'a'), true},
      {stars, std::string("/").append(23, 'a') + "b", false},
      {dirs, times("/x", 20), true},
      {dirs, times("/q/x", 20), true},
      {dirs, times("/x", 19) + "/y", false},
      {dirs, times("/x", 19), false},
  };
  for (const auto& c : cases) {
    Compiled p(c.pattern);
    ASSERT_EQ(p.rc, 0) << c.pattern;
    int16_t count;
    std::memcpy(&count, p.prog + 2, 2);
    EXPECT_GE(count, 20);
    EXPECT_EQ(p.matches(c.name), c.want) << c.pattern << " vs " << c.name;
  }
}

// Patterns of many directory wildcards between short components, against
// deep names: half of the names are made from the pattern itself, so that
// both verdicts are common.
TEST(MxMatch, ManyDirectoryWildcardsAgreeWithAReference) {
  using refmatch::Token;
  std::mt19937 rng(7);
  // One fragment in two spellings, text for mxCompile and toks for the reference. They must mean
  // the same, or the test reports a difference that is not in the matcher.
  struct Piece {
    const char* text;
    std::vector<Token> toks;
  };
  const Piece pieces[] = {
      {"a", {{Token::kLit, "a"}}},
      {"b", {{Token::kLit, "b"}}},
      {"*", {{Token::kStar, ""}}},
      {"?", {{Token::kOne, ""}}},
      {"[ab]", {{Token::kClass, "ab"}}},
      {"a*", {{Token::kLit, "a"}, {Token::kStar, ""}}},
      {"*b", {{Token::kStar, ""}, {Token::kLit, "b"}}},
  };
  const char* components[] = {"a", "b", "ab", "ba", "c", "aab"};
  int matched = 0, total = 0;
  for (int round = 0; round < 1500; round++) {
    std::string pat;
    std::vector<Token> toks;
    std::string example;  // a name the pattern matches
    const int elements = 3 + static_cast<int>(rng() % 12);
    for (int k = 0; k < elements; k++) {
      if (rng() % 2) {
        // Added without its closing '/', which comes from the element appended right after it;
        // "..." at the end of a pattern would not compile.
        pat += "/...";
        toks.push_back({Token::kDirWild, ""});
        for (int d = static_cast<int>(rng() % 4); d > 0; d--) example += std::string("/") + components[rng() % 6];
      }
      const Piece& p = pieces[rng() % 7];
      pat += std::string("/") + p.text;
      toks.push_back({Token::kLit, "/"});
      toks.insert(toks.end(), p.toks.begin(), p.toks.end());
      std::string level;
      for (const char* c = p.text; *c; c++) {
        if (*c == '*') {
          for (int r = static_cast<int>(rng() % 3); r > 0; r--) level += "abc"[rng() % 3];
        } else if (*c == '?' || *c == '[') {
          level += "ab"[rng() % 2];
          // Together with the loop's own increment this steps over all four characters of "[ab]",
          // the only class among the pieces.
          if (*c == '[') c += 3;
        } else {
          level += *c;
        }
      }
      example += "/" + level;
    }
    Compiled prog(pat);
    ASSERT_EQ(prog.rc, 0) << pat;
    for (int m = 0; m < 12; m++) {
      std::string name;
      if (m % 2 == 0) {
        name = example;
        // Now and then one byte changed, so that a near miss is tried.
        if (m % 4 == 2) name[rng() % name.size()] = "abc/"[rng() % 4];
      } else {
        for (int d = 1 + static_cast<int>(rng() % 30); d > 0; d--) name += std::string("/") + components[rng() % 6];
      }
      bool want = refmatch::matches(toks, name);
      ASSERT_EQ(prog.matches(name), want) << "pattern " << pat << " name " << name;
      matched += want;
      total++;
    }
  }
  // With 1500 patterns and 12 names each, total is 18000, so more than 3600 and fewer than 14400
  // names must match.
  EXPECT_GT(matched, total / 5);
  EXPECT_LT(matched, total - total / 5);
}

// A pattern from a server's exclude list must not stall a backup: each of
// these took minutes when every directory wildcard was extended against
// every other. Here their answers; their speed is measured in
// bench/match.cpp.
TEST(MxMatch, ManyDirectoryWildcardsEndInTime) {
  auto repeat = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
  };
  const std::string deep = repeat("/a", 40);
  // Ten "/.../a" can be laid over 40 levels of "/a" in about 848 million ways, and a miss at the
  // end would invite trying them all. That is why most rows fail in their last component.
  struct { std::string pattern, name; bool want; } cases[] = {
      {repeat("/.../a", 10) + "/.../b", deep + "/c", false},
      {repeat("/.../a", 10) + "/.../b", deep + "/b", true},
      {repeat("/.../a", 10) + "/.../b/c", deep + "/b", false},
      {repeat("/.../*", 10) + "/.../b", deep + "/c", false},
      {repeat("/.../a*", 10) + "/.../*b", deep + "/ac", false},
      {repeat("/.../?", 10) + "/.../b*", deep + "/c/b", true},
  };
  for (const auto& c : cases) {
    Compiled p(c.pattern);
    ASSERT_EQ(p.rc, 0) << c.pattern;
    EXPECT_EQ(p.matches(c.name), c.want) << c.pattern << " vs " << c.name;
  }
}

TEST(Match, SimpleComponents) {
  // In these patterns \x18 stands for any run of bytes and \x19 for exactly one; '/' is ordinary,
  // so "a\x18" matches "a/b". For "\x18" "ab\x19" and "abcabd" the first "ab" leaves bytes over
  // and the second must be tried. The literals are split because a hex escape would swallow a
  // following 'a', 'b' or 'c'.
  struct { std::string name; std::string pattern; int want; } cases[] = {
      {"ab", "a\x18" "b", 1},  {"axxb", "a\x18" "b", 1}, {"axx", "a\x18" "b", 0},
      {"", "", 1},             {"a", "", 0},              {"", "\x18", 1},
      {"abc", "\x19\x19\x19", 1}, {"ab", "\x19\x19\x19", 0}, {"a/b", "a\x18", 1},
      {"abcabd", "\x18" "ab\x19", 1}, {"abcabd", "\x18\x18" "c\x18" "d", 1}, {"abab", "\x18" "bb", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Match(c.name.data(), static_cast<int>(c.name.size()), c.pattern.data(),
                    static_cast<int>(c.pattern.size())),
              c.want)
        << c.name;
  // Sixty run wildcards in all, and a final 'b' that 2000 'a's cannot supply.
  std::string many(40, '\x18');
  for (int i = 0; i < 20; i++) many += "a\x18";
  many += "b";
  std::string as(2000, 'a');
  EXPECT_EQ(Match(as.data(), 2000, many.data(), static_cast<int>(many.size())), 0);
}

TEST(ClmAnyWildCards, CountsOnlyTheGivenLength) {
  // The '*' sits at index 3, just outside a length of 3, so the string's terminator cannot be what
  // ends the scan.
  EXPECT_EQ(clmAnyWildCards("abc*", 3), 0);
  EXPECT_EQ(clmAnyWildCards("abc*", 4), 1);
  EXPECT_EQ(clmAnyWildCards("a?c", 3), 1);
  EXPECT_EQ(clmAnyWildCards("", 0), 0);
}

}  // namespace
