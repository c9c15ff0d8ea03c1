// Console prompts: answers against a prompt's letters, the answer lines,
// the number parser, the tape-mount menu, screen clearing and back-spacing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "clcfixture.h"
#include "clcprompt.h"
#include "zqtypes.h"

namespace {

// The expected result is the 1-based place of the matched letter in the prompt, with case ignored.
// A newline among the letters accepts an empty answer and counts as a place too, so "YN\n" gives 3
// for "". '#' accepts a number and returns it negated, 12 as -12, which keeps it apart from the
// places; '*' accepts a character not listed as 256 plus its code.
TEST(AnswerMatch, AgainstTheLettersOfAPrompt) {
  struct Case {
    const char* letters;
    const char* answer;
    bool accepted;
    int result;
  };
  const Case cases[] = {
      {"YN", "y", true, 1},         {"YN", "Yes", true, 1},      {"YN", "n", true, 2},
      {"YN", "", false, 0},         {"YN", "x", false, 0},       {"\nYN", "", true, 1},
      {"YN\n", "", true, 3},        {"YN\n", "n", true, 2},      {"YN*", "q", true, 256 + 'q'},
      {"#Q", "12", true, -12},      {"#Q", "0", true, 0},        {"#Q", "q", true, 2},
      {"#Q", "1x", false, 0},       {"#Q", "99999999999", false, 0}, {"123456", "3", true, 3},
      {"123456", "7", false, 0},
  };
  for (const Case& c : cases) {
    int r = 0;
    EXPECT_EQ(clcMatchAnswer(c.letters, c.answer, &r), c.accepted) << c.letters << " / " << c.answer;
    // Rows that refuse an answer hold 0 only as a filler; what is left in r is not checked for
    // them.
    if (c.accepted) {
      EXPECT_EQ(r, c.result) << c.letters << " / " << c.answer;
    }
  }
}

TEST(Num2Int, StrictDecimalNumbers) {
  struct Case {
    const char* text;
    int rc;
    int value;
  };
  const Case cases[] = {
      {"12", 0, 12},         {"0", 0, 0},  {"2147483647", 0, 2147483647},
      {"-3", 1, 0},          {"12a", 1, 0}, {"", 1, 0},
      {"12345678901234567890", 1, 0},  // beyond every integer
      {"2147483648", 1, 0},            // fits a long, not an int
      {"1e3", 1, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no accepted row expects, so that a call that reports success without
    // storing a number fails, even for "0".
    int v = -1;
    EXPECT_EQ(Num2Int(c.text, &v), c.rc) << c.text;
    if (c.rc == 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  int v;
  EXPECT_EQ(Num2Int(nullptr, &v), 1);
}

using Prompts = clctest::RepoTest;

// Answers from standard input: the result and how often 11165 complained.
struct Asked {
  int result;
  int complaints;
  std::string out;
};
template <typename F>
Asked ask(const std::string& input, F prompt) {
  Asked a{};
  clctest::Capture in(stdin, input.empty() ? std::string() : input);
  clctest::Capture out(stdout);
  a.result = prompt();
  a.out = out.text();
  // Stepping one past each hit lets the search move on to the next complaint instead of finding
  // the same one forever.
  for (size_t at = 0; (at = a.out.find("not a valid answer", at)) != std::string::npos; ++at) ++a.complaints;
  return a;
}

TEST_F(Prompts, YesNo) {
  struct Case {
    std::string input;
    int yes;
    int complaints;
  };
  // Had the over-long line been cut at 79 characters and its rest kept, "qqqqqqy" would be read as
  // a second answer and the complaints would be 2, not 1.
  const Case cases[] = {
      {" y\n", 1, 0},
      {"n\n", 0, 0},
      {"maybe\n\nY\n", 1, 2},
      {"", 0, 0},  // the input has ended: no, and no endless asking
      {"x\n", 0, 1},
      // An over-long line is one answer: its rest is dropped, not taken as
      // the next answer.
      {std::string(85, 'q') + "y\nn\n", 0, 1},
      {"yes" + std::string(100, ' ') + "\n", 1, 0},
  };
  for (const Case& c : cases) {
    Asked a = ask(c.input, PromptYN);
    EXPECT_EQ(a.result, c.yes) << c.input;
    EXPECT_EQ(a.complaints, c.complaints) << c.input << a.out;
  }
  // At the end of input CheckResp reports an abort, where PromptYN above turns the same case into
  // a plain no.
  Asked eof = ask("", [] { return CheckResp(11166); });
  EXPECT_EQ(eof.result, RC_ABORT_BY_USER);
  // A message without answer letters cannot be answered.
  EXPECT_EQ(ask("y\n", [] { return CheckResp(11165); }).result, RC_ABORT_BY_USER);
}

TEST_F(Prompts, AnswerLines) {
  char buf[200];
  // All four reads share this one input, so their order matters and each must use up its whole
  // line. The first drops "def" beyond its limit of 3; the second stops at 79 although it may take
  // 150, and the other 21 z's must not reach the third.
  clctest::Capture in(stdin, "   abcdef\n" + std::string(100, 'z') + "\nnext\n");
  EXPECT_STREQ(ReadAnswer(buf, 3), "abc");
  EXPECT_EQ(std::string(ReadAnswer(buf, 150)), std::string(79, 'z'));
  EXPECT_STREQ(ReadAnswer(buf, 150), "next");
  EXPECT_STREQ(ReadAnswer(buf, 150), "");  // end of input
}

TEST_F(Prompts, MountMenu) {
  struct Case {
    std::string input;
    int third, fourth;
    int result;
  };
  // Choices 1 to 5 return 907 plus the choice. In the row of refusals 3, 4 and 9 are each passed
  // over before 2 gives 909.
  const Case cases[] = {
      {"1\n", 0, 0, 908}, {"2\n", 0, 0, 909}, {"3\n", 1, 0, 910}, {"4\n", 0, 1, 911},
      {"5\n", 0, 0, 912}, {"6\n", 0, 0, RC_ABORT_BY_USER},
      // Choices 3 and 4 are refused while their flags are off.
      {"3\n4\n9\n2\n", 0, 0, 909},
      {"", 0, 0, RC_ABORT_BY_USER},
  };
  for (const Case& c : cases) {
    Asked a = ask(c.input, [&] { return ciDoMountPrompt("/fs/obj", "VOL001", "TAPE1", c.third, c.fourth); });
    EXPECT_EQ(a.result, c.result) << c.input;
    EXPECT_NE(a.out.find("Volume:  VOL001"), std::string::npos);
    EXPECT_NE(a.out.find(c.third ? "3. Skip every object on this volume." : "3. (not available now)"), std::string::npos);
    EXPECT_NE(a.out.find(c.fourth ? "4. Wait for the volume" : "4. (not available now)"), std::string::npos);
  }
}

// Takes a plain function pointer, so only lambdas without captures fit; a test that also needs a
// return value has to capture the output itself.
std::string stdoutOf(void (*f)()) {
  clctest::Capture out(stdout);
  f();
  return out.text();
}

// Counts wrap at 256: 257 back-spaces write one, and putString writes all 300 characters but
// returns 44. A nonzero second argument blanks each character as it steps back.
TEST(ConsoleOutput, BackSpacesAndStrings) {
  EXPECT_EQ(stdoutOf([] { doBackSpace(3, 0); }), "\b\b\b");
  EXPECT_EQ(stdoutOf([] { doBackSpace(2, 1); }), "\b \b\b \b");
  EXPECT_EQ(stdoutOf([] { doBackSpace(256 + 1, 0); }), "\b");
  int n = 0;
  std::string out;
  {
    clctest::Capture o(stdout);
    n = putString(std::string(300, 'w').c_str());
    out = o.text();
  }
  EXPECT_EQ(n, 300 % 256);
  EXPECT_EQ(out, std::string(300, 'w'));
}

TEST(ConsoleOutput, ClearUsesTheTerminalsOwnSequence) {
  const char* saved = std::getenv("TERM");
  // The value is copied because setenv may invalidate the pointer from getenv; afterwards saved
  // only tells whether TERM was set at all.
  std::string keep = saved ? saved : "";
  struct Case {
    const char* term;
    int rc;
    std::string out;
  };
  // xterm's clear from its terminfo entry; a dumb terminal has none.
  const Case cases[] = {{"xterm", 0, "\x1b[H\x1b[2J"}, {"dumb", 1, ""}, {"no-such-terminal", 1, ""}};
  for (const Case& c : cases) {
    setenv("TERM", c.term, 1);
    int rc = -1;
    std::string out;
    {
      clctest::Capture o(stdout);
      rc = ClearScrn();
      out = o.text();
    }
    EXPECT_EQ(rc, c.rc) << c.term;
    EXPECT_EQ(out, c.out) << c.term;
  }
  // The checks above are EXPECT, not ASSERT, so a failed row still gets here and later tests see
  // the TERM they started with. A variable that was unset is removed again, not left empty.
  if (saved) {
    setenv("TERM", keep.c_str(), 1);
  } else {
    unsetenv("TERM");
  }
}

}  // namespace
