/*
 * Checks how operand text is taken apart: paths made canonical and split into components, network
 * names split, a growing vector of word pointers, and a first scan of command text for a few
 * options. The path tests go through small helpers that turn in-place edits and repeated calls
 * into plain strings and vectors to compare. The scan tests share a fixture that starts the heap
 * before the message repository and takes them down in reverse, with the option values freed
 * first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "heap.h"
#include "mountns.h"
#include "msgrepo.h"
#include "operandtext.h"
#include "zqtypes.h"

namespace {

// Takes the path by value because DoCanon edits the characters in place.
std::string canon(std::string path) {
  DoCanon(path.data(), '/');
  // DoCanon shortens the text but not the string object, so going through c_str() cuts at the new
  // terminator: "/a/../" compares as "/", not as six characters.
  return path.c_str();
}

std::string run(const std::string& cmd) {
  std::string out = zqtest::shellOutput(cmd);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Only whole "." and ".." components are special, so ".hidden", "..x" and "..." pass as names. A
// ".." at the root is dropped, while in a relative path it can leave the empty string.
TEST(DoCanon, Cases) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {
           Case{"/a/./b/../c/", "/a/c/"},
           Case{"/../a", "/a"},
           Case{"//srv/x/..", "//srv"},
           Case{"/home/ann/docs/../notes/./x", "/home/ann/notes/x"},
           Case{"/", "/"},
           Case{"/a/../", "/"},        // the root keeps one delimiter
           Case{"/a//b///c", "/a/b/c"},
           Case{"///a", "/a"},         // more than two leading delimiters are one
           Case{"/a/b/../../..", "/"},
           Case{"a/../b/./c", "b/c"},  // relative names stay relative
           Case{"..", ""},
           Case{"/.hidden/..x/...", "/.hidden/..x/..."},
       })
    EXPECT_EQ(c.out, canon(c.in)) << c.in;
}

// Where the rules meet, the result is what realpath -sm gives: it drops a
// trailing delimiter, and takes a leading pair for one where ours keeps a
// network name.
TEST(DoCanon, AgreesWithRealpath) {
  // A missing command prints nothing once its stderr is dropped, so this probe fails and the test
  // is skipped.
  if (run("realpath -sm / 2>/dev/null") != "/") GTEST_SKIP() << "realpath not available";
  for (const char* p : {"/a/./b/../c/", "/../a", "/x/y/../../z/.", "/a//b/", "/q/../../r/s/..", "/a b/./c d/../e",
                        "///x/./y", "/..", "/tmp/./x/../y/z/../", "/.a/..b/.../."}) {
    std::string mine = canon(p);
    // The size check keeps the root: "/a/c/" becomes "/a/c", but "/" stays.
    if (mine.size() > 1 && mine.back() == '/') mine.pop_back();
    EXPECT_EQ(run(std::string("realpath -sm -- '") + p + "'"), mine) << p;
  }
}

// The first call with a path only loads the state and returns null. Each later call with null
// gives the next component with its leading delimiter, until null ends the walk.
std::vector<std::string> walk(const char* path) {
  parsePathState_t st;
  std::vector<std::string> out;
  EXPECT_EQ(nullptr, parsePath(&st, path));
  while (const char* c = parsePath(&st, nullptr)) out.push_back(c);
  return out;
}

TEST(ParsePath, Components) {
  EXPECT_EQ((std::vector<std::string>{"/a", "/b", "/c"}), walk("/a/b/c"));
  EXPECT_EQ((std::vector<std::string>{"/x", "/y"}), walk("//x//y/"));
  EXPECT_TRUE(walk("/").empty());
  std::string last(255, 'n');
  EXPECT_EQ((std::vector<std::string>{"/d", "/" + last}), walk(("/d/" + last).c_str()));

  // A path the state cannot hold gives no components instead of a cut one.
  std::string longPath = "/" + std::string(PARSE_PATH_SIZE, 'x');
  // Called directly instead of through walk, since the test must look at tooLong in the state.
  parsePathState_t st;
  parsePath(&st, longPath.c_str());
  EXPECT_TRUE(st.tooLong);
  EXPECT_EQ(nullptr, parsePath(&st, nullptr));
}

TEST(ParseUncName, SplitsAndLowerCases) {
  char server[16], share[16];
  const char* rest = nullptr;
  const char* text = "SrvA/Share1/Dir/x";
  ASSERT_EQ(0, parseUncName(text, server, sizeof server, share, sizeof share, &rest));
  EXPECT_STREQ("srva", server);
  EXPECT_STREQ("share1", share);
  // Only server and share are lower-cased; the rest keeps its case and its leading delimiter.
  EXPECT_STREQ("/Dir/x", rest);

  ASSERT_EQ(0, parseUncName("HOST", server, sizeof server, share, sizeof share, &rest));
  EXPECT_STREQ("host", server);
  EXPECT_STREQ("", share);
  EXPECT_STREQ("", rest);

  // A marker: the 23-character server name does not fit in 16 bytes, and the failed call must
  // leave the buffer as it was.
  std::strcpy(server, "keep");
  EXPECT_EQ(RC_PATH_TOO_LONG, parseUncName("averyveryverylongserver/s", server, sizeof server, share, sizeof share,
                                           nullptr));
  EXPECT_STREQ("keep", server);
}

TEST(GetParsingSpace, GrowsByTwentyNullSlots) {
  ASSERT_EQ(0, zqCoreInit());
  char** ops = nullptr;
  int used = 0, cap = 0;
  static char word[] = "op";
  for (int i = 0; i < 45; i++) {
    // Must come before every store, as it makes room for one more entry. 45 words take three steps
    // of 20, hence the 60 below.
    ASSERT_EQ(0, getParsingSpace(&ops, &used, &cap));
    ASSERT_LT(used, cap);
    ASSERT_EQ(nullptr, ops[used]);
    ops[used++] = word;
  }
  EXPECT_EQ(60, cap);
  for (int i = 45; i < cap; i++) EXPECT_EQ(nullptr, ops[i]);
  for (int i = 0; i < 45; i++) EXPECT_EQ(word, ops[i]);
  zqvFree(ops, __FILE__, __LINE__);
  zqCoreCleanUp();
}

class PreScan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, zqCoreInit());
    nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 10, nullptr);
  }
  void TearDown() override {
    release();
    nlterm();
    zqCoreCleanUp();
  }
  // Values belong to the heap and stay in the rows between scans. Clearing the pointers lets the
  // next case start with no values and makes a second call harmless.
  void release() {
    for (auto& r : rows) {
      if (r.value) zqvFree(r.value, __FILE__, __LINE__);
      r.value = nullptr;
    }
  }
  // Keeps an option that was not given, "(none)", apart from one given with an empty value.
  std::string value(int row) const { return rows[row].value ? rows[row].value : "(none)"; }
  // The number is the shortest abbreviation accepted: "tracef" has the 6 letters needed, "opt"
  // lacks one of 4. The row with a null name ends the table.
  preScanEntry_t rows[4] = {{"OPTFILE", nullptr, 4}, {"TRACEFILE", nullptr, 6}, {"NODENAME", nullptr, 4},
                            {nullptr, nullptr, 0}};
};

TEST_F(PreScan, TakesAbbreviatedOptionsAndTheirValues) {
  struct Case {
    const char* text;
    const char* optfile;
    const char* tracefile;
    const char* nodename;
  };
  // In the quoted case nothing matches: the first word is quoted as a whole, the second has no
  // dash, and the third runs past the full keyword.
  for (const Case& c : {
           Case{"incr -optf=/x/y.opt /home", "/x/y.opt", "(none)", "(none)"},
           Case{"-opt=1 -tracef=/t", "(none)", "/t", "(none)"},  // OPT is shorter than 4
           Case{"sel -OPTFILE=\"/a b/c.opt\" -nodename=n1", "/a b/c.opt", "(none)", "n1"},
           Case{"-optfile= -nodename", "", "(none)", ""},        // empty values
           Case{"-optf=a -optfile=b", "b", "(none)", "(none)"},  // the last one wins
           Case{"\"-optfile=quoted\" optfile=plain -optfileX=z", "(none)", "(none)", "(none)"},
           Case{"", "(none)", "(none)", "(none)"},
       }) {
    ASSERT_EQ(0, clPreScan(rows, c.text)) << c.text;
    EXPECT_EQ(c.optfile, value(0)) << c.text;
    EXPECT_EQ(c.tracefile, value(1)) << c.text;
    EXPECT_EQ(c.nodename, value(2)) << c.text;
    release();
  }
}

TEST_F(PreScan, AnUnclosedQuoteStopsWithMessage1125) {
  struct Case {
    const char* text;
    const char* word;
  };
  for (const Case& c : {Case{"-optf=/x \"never closed", "never closed"}, Case{"-nodename=\"open", "open"}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, clPreScan(rows, c.text)) << c.text;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("QRV1125")) << err;
    EXPECT_NE(std::string::npos, err.find(c.word)) << err;
    // An option ahead of the open quote may already have stored its value, so a failed scan is
    // released too.
    release();
  }
}

}  // namespace
