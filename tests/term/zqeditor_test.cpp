// The line editor on a real pseudo-terminal: keys of each terminal type,
// editing, the history, and the terminal's modes across signals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "clutlunx.h"
#include "heap.h"
#include "ptyharness.h"
#include "termdesc.h"
#include "zqeditor.h"

namespace {

using zqpty::PtyChild;
using zqpty::visible;

constexpr char kPrompt[] = "> ";

// Edits lines with a buffer of bufSize bytes and reports each one.
PtyChild::Body editLines(int lines, int bufSize = 256) {
  return [=](const zqpty::Worker& w) {
    zqCoreInit();
    editorHandle_t* h = nullptr;
    if (StartEditor(&h, 0) != 0) return 2;
    std::vector<char> buf(static_cast<size_t>(bufSize));
    for (int i = 0; i < lines; ++i) {
      std::fputs(kPrompt, stdout);
      std::fflush(stdout);
      char* r = Edit(h, buf.data(), bufSize, 2);
      w.report(r ? "line " + visible(r) : "null");
    }
    EndEditor(h);
    zqCoreCleanUp();
    return 0;
  };
}

// Types the keys; a '|' waits until the worker has taken what came before
// (keys that drop type-ahead would otherwise drop the keys behind them).
std::string enter(PtyChild& c, const std::string& keys) {
  EXPECT_TRUE(c.waitIdle());  // the worker is in the editor's raw mode
  size_t from = 0;
  for (size_t bar; (bar = keys.find('|', from)) != std::string::npos; from = bar + 1) {
    c.type(keys.substr(from, bar - from));
    EXPECT_TRUE(c.waitIdle());
  }
  c.type(keys.substr(from));
  auto r = c.report();
  return r ? *r : "(no line)";
}

std::string line(const std::string& text) { return "line " + visible(text); }

int bells(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\a')); }

const std::string kUp = "\x1b[A";
const std::string kLeft = "\x1b[D";
const std::string kRight = "\x1b[C";
const std::string kHome = std::string("\x1b[\0", 3);

TEST(EditorOnTerminal, EditingKeys) {
  struct Case {
    const char* what;
    std::string keys;
    std::string result;
  };
  const Case cases[] = {
      {"typed text", "hello\r", "hello"},
      {"typed A is text", "A\r", "A"},
      {"backspace", "abc\b\r", "ab"},
      {"backspace inside", "abc" + kLeft + kLeft + "\b\r", "bc"},
      {"overwrite is the start mode", "abc" + kLeft + kLeft + "X\r", "aXc"},
      {"insert mode", "abc" + kLeft + kLeft + "\x1b[2~|X\r", "aXbc"},
      {"home", "abc" + kHome + "|X\r", "Xbc"},
      {"right arrow", "abc" + kHome + "|" + kRight + "X\r", "aXc"},
      {"delete under the cursor (7f)", "abc" + kLeft + kLeft + "\x7f|\r", "ac"},
      {"delete at the end does nothing", "ab\x7f|\r", "ab"},
      {"Ctrl-D deletes to the end", "abcdef" + kLeft + kLeft + kLeft + "\x04|\r", "abc"},
      {"word left", "abc def\x0c|X\r", "abc Xef"},
      {"word right", "abc def" + kHome + "|\x12|X\r", "abc Xef"},
      {"tab right by five", "abcdefgh" + kHome + "|\tX\r", "abcdeXgh"},
      {"left at the start stays", kLeft + "x\r", "x"},
      {"carriage return and line feed both end", "lf\n", "lf"},
  };
  PtyChild c(editLines(static_cast<int>(std::size(cases))));
  ASSERT_TRUE(c.ok());
  for (const Case& k : cases) EXPECT_EQ(enter(c, k.keys), line(k.result)) << k.what;
}

TEST(EditorOnTerminal, LongLinesWrapAndShortBuffersRing) {
  // 20 columns: the text runs on over several rows and moves back across them.
  PtyChild c(editLines(2, 8), zqpty::Options().size(24, 20));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(enter(c, "abcdefghij\r"), line("abcdefg"));  // 7 fit a buffer of 8
  EXPECT_EQ(bells(c.rest()), 3);
  PtyChild wide(editLines(1, 256), zqpty::Options().size(24, 20));
  ASSERT_TRUE(wide.ok());
  std::string text(45, 'x');
  std::string keys = text;
  for (int i = 0; i < 30; ++i) keys += kLeft;
  keys += "\x1b[2~|AB\x04|\r";
  std::string want = std::string(15, 'x') + "AB";
  EXPECT_EQ(enter(wide, keys), line(want));
}

TEST(EditorOnTerminal, HistoryKeepsEachLineOnceInOrder) {
  PtyChild c(editLines(6));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(enter(c, kUp + "\r"), line(""));  // nothing entered yet: the bell
  EXPECT_EQ(bells(c.rest()), 1);
  EXPECT_EQ(enter(c, "one\r"), line("one"));
  EXPECT_EQ(enter(c, "one\r"), line("one"));
  EXPECT_EQ(enter(c, "two\r"), line("two"));
  c.rest();
  // two, one, and then nothing older: "one" was kept once.
  EXPECT_EQ(enter(c, kUp + kUp + kUp + "\r"), line("one"));
  EXPECT_EQ(bells(c.rest()), 1);
  // Down from the oldest goes back to newer lines.
  EXPECT_EQ(enter(c, kUp + kUp + kUp + "\x1b[B\r"), line("two"));
}

TEST(EditorOnTerminal, HistoryHoldsTheLastTwentyLines) {
  PtyChild c(editLines(22));
  ASSERT_TRUE(c.ok());
  for (int i = 1; i <= 21; ++i) EXPECT_EQ(enter(c, "l" + std::to_string(i) + "\r"), line("l" + std::to_string(i)));
  c.rest();
  std::string ups;
  for (int i = 0; i < 21; ++i) ups += kUp;
  EXPECT_EQ(enter(c, ups + "\r"), line("l2"));
  EXPECT_EQ(bells(c.rest()), 1);
}

TEST(EditorOnTerminal, EscapeLinesAndPasswordsAreNotRemembered) {
  PtyChild c(editLines(6));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(enter(c, "\x1b"), line("\x1b"));  // a lone escape key
  EXPECT_EQ(enter(c, "\x1b[13~"), line("\x1b"));  // F3
  EXPECT_EQ(enter(c, "set password old new\r"), line("set password old new"));
  EXPECT_EQ(enter(c, "q fi -pass=secret\r"), line("q fi -pass=secret"));
  c.rest();
  EXPECT_EQ(enter(c, kUp + "\r"), line(""));
  EXPECT_EQ(bells(c.rest()), 1);
  EXPECT_EQ(enter(c, "kept\r"), line("kept"));
}

TEST(EditorOnTerminal, SplitAndUnknownSequences) {
  PtyChild c(editLines(3));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(enter(c, "prev\r"), line("prev"));
  // The rest of a sequence that has begun is waited for: the editor has
  // read the first part and waits for more before the rest is typed.
  ASSERT_TRUE(c.waitIdle());
  c.type("\x1b[");
  EXPECT_EQ(enter(c, "A\r"), line("prev"));
  c.rest();
  // An unknown sequence rings the bell and is dropped with what waits.
  ASSERT_TRUE(c.waitIdle());
  c.type("\x1b[Q");
  ASSERT_TRUE(c.expect("\a"));
  EXPECT_EQ(enter(c, "ok\r"), line("ok"));
}

TEST(EditorOnTerminal, TheTableFollowsTerm) {
  // vt100 has no row for 7f: it is text there.
  PtyChild vt(editLines(1), zqpty::Options().set("TERM", "vt100"));
  ASSERT_TRUE(vt.ok());
  EXPECT_EQ(enter(vt, "ab\x7f\r"), line("ab\x7f"));
  PtyChild none(editLines(1), zqpty::Options().set("TERM", ""));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(enter(none, "abc" + kLeft + "\x7f|\r"), line("ab"));
}

// Reports the code and flags of every key read through the terminal layer.
PtyChild::Body keyCodes() {
  return [](const zqpty::Worker& w) {
    zqCoreInit();
    psTerm_t t{0, -1, nullptr};
    if (psInitialize(&t) != 0) return 2;
    for (;;) {
      int key = psGetch(&t);
      if (key < 0) break;
      psKeyFlags_t f{};
      psPreDetermineControl(key, &f);
      key = psRemapControlChar(&t, key, &f);
      w.report("key " + std::to_string(key) + (f.mapped ? " mapped" : ""));
    }
    psCleanUp(&t);
    return 0;
  };
}

TEST(EditorOnTerminal, EveryRowOfEveryTableThroughTheTerminal) {
  size_t n = 0;
  const termType_t* types = termTypes(&n);
  for (size_t i = 0; i < n; ++i) {
    const termType_t& t = types[i];
    SCOPED_TRACE(t.term);
    PtyChild c(keyCodes(), zqpty::Options().set("TERM", t.term).noSignals());
    ASSERT_TRUE(c.ok());
    for (int r = 0; r < t.size; ++r) {
      const termDesc_t& row = t.table[r];
      if (row.len == 0 || row.code == K_CTRL_Z) continue;
      std::string bytes(reinterpret_cast<const char*>(row.seq), row.len);
      // The first row with these bytes wins; a lone escape byte is no row.
      int want = row.code;
      for (int e = 0; e < r; ++e)
        if (t.table[e].len == row.len && std::memcmp(t.table[e].seq, row.seq, row.len) == 0) {
          want = t.table[e].code;
          break;
        }
      if (want == K_ENTER_2) want = K_ENTER;
      std::string expect = bytes == "\x1b" ? "key 27" : "key " + std::to_string(want) + " mapped";
      ASSERT_TRUE(c.waitIdle());
      c.type(bytes);
      EXPECT_EQ(c.report(), expect) << row.name;
    }
    c.type("A");
    EXPECT_EQ(c.report(), "key 65");
  }
}

TEST(EditorOnTerminal, CtrlCWithoutSignalsEndsWithQuit) {
  PtyChild c(editLines(1), zqpty::Options().noSignals());
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(enter(c, "half\x03"), line("QUIT"));
}

// Signals during editing: the worker's clean-up handler reports the
// terminal's modes as it found them.
int reportFd = -1;
void cleanUpReporting(int sig) {
  termios t;
  tcgetattr(STDIN_FILENO, &t);
  char msg[64];
  int n = std::snprintf(msg, sizeof msg, "cleanup %d echo=%d icanon=%d\n", sig, (t.c_lflag & ECHO) ? 1 : 0,
                        (t.c_lflag & ICANON) ? 1 : 0);
  ssize_t w = write(reportFd, msg, static_cast<size_t>(n));
  (void)w;
  _exit(7);
}

PtyChild::Body editWithCleanUp() {
  auto inner = editLines(2);
  return [inner](const zqpty::Worker& w) {
    reportFd = w.reportFd;
    char* argv[] = {const_cast<char*>("zqvc"), nullptr};
    clUtPreInitialize(1, argv, cleanUpReporting);
    return inner(w);
  };
}

TEST(EditorOnTerminal, InterruptIsSwallowedWhileEditing) {
  PtyChild c(editWithCleanUp());
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.waitIdle());
  c.type("ab");
  ASSERT_TRUE(c.expect("ab"));
  c.type("\x03", false);  // the terminal turns it into the interrupt signal
  c.signal(SIGINT);
  EXPECT_EQ(enter(c, "c\r"), line("abc")) << visible(c.rest());
}

TEST(EditorOnTerminal, EndingSignalsFindTheModesRestored) {
  for (int sig : {SIGTERM, SIGQUIT, SIGHUP}) {
    SCOPED_TRACE(sig);
    PtyChild c(editWithCleanUp());
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.waitEcho(false));
    c.signal(sig);
    // SIGHUP has no clean-up handler: the default ends the worker.
    if (sig != SIGHUP) {
      EXPECT_EQ(c.report(), "cleanup " + std::to_string(sig) + " echo=1 icanon=1");
    }
    EXPECT_EQ(c.wait(), sig == SIGHUP ? 128 + SIGHUP : 7);
    EXPECT_TRUE(c.echoOn());
    EXPECT_TRUE(c.canonicalOn());
  }
}

TEST(EditorOnTerminal, StopRestoresTheModesAndContinueEditsOn) {
  for (bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Ctrl-Z read as a key" : "SIGTSTP");
    PtyChild c(editLines(1), byKey ? zqpty::Options().noSignals() : zqpty::Options());
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.waitIdle());
    c.type("ab");
    ASSERT_TRUE(c.expect("ab"));
    if (byKey) {
      c.type("\x1a");
    } else {
      c.signal(SIGTSTP);
    }
    ASSERT_TRUE(c.waitStopped(true));
    EXPECT_TRUE(c.echoOn());
    EXPECT_TRUE(c.canonicalOn());
    c.signal(SIGCONT);
    ASSERT_TRUE(c.waitEcho(false));
    EXPECT_FALSE(c.canonicalOn());
    EXPECT_EQ(enter(c, "c\r"), line("abc"));
    EXPECT_TRUE(c.echoOn());
  }
}

TEST(EditorPlain, RedirectedInputIsReadAsPlainLines) {
  // Standard input a regular file: every call is a plain read, newline kept.
  char path[] = "/tmp/zqeditXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "first\nsecond\n", 13), 13);
  lseek(fd, 0, SEEK_SET);
  int savedIn = dup(STDIN_FILENO);
  dup2(fd, STDIN_FILENO);
  close(fd);
  unlink(path);
  ASSERT_EQ(zqCoreInit(), 0);
  editorHandle_t* h = nullptr;
  ASSERT_EQ(StartEditor(&h, 0), 0);
  char buf[64];
  std::vector<std::string> got;
  for (int i = 0; i < 3; ++i) {
    char* r = Edit(h, buf, sizeof buf, 2);
    got.push_back(r ? r : "(null)");
  }
  EXPECT_EQ(h->term.plainRead, 1);
  EndEditor(h);
  clearerr(stdin);
  dup2(savedIn, STDIN_FILENO);
  close(savedIn);
  zqCoreCleanUp();
  EXPECT_EQ(got, (std::vector<std::string>{"first\n", "second\n", "(null)"}));
}

TEST(EditorPlain, PasswordLines) {
  struct Case {
    const char* line;
    int carries;
  };
  const Case cases[] = {
      {"set password a b", 1}, {"SET PASS a b", 1}, {"  set   p", 1},         {"set access backup * x", 0},
      {"se password a", 0},    {"-password=x", 1},  {"q fi -PAS=x", 1},        {"q fi \"-password=a b\"", 1},
      {"-pa=x", 0},            {"-passwordaccess=generate", 0}, {"password", 0}, {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(edLineCarriesPassword(c.line), c.carries) << c.line;
}

TEST(EditorPlain, StartAndEnd) {
  ASSERT_EQ(zqCoreInit(), 0);
  editorHandle_t* h = nullptr;
  ASSERT_EQ(StartEditor(&h, 1), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->limit, 20);
  EXPECT_EQ(h->count, 0);
  EXPECT_EQ(h->current, nullptr);
  ASSERT_NE(h->head, nullptr);
  EXPECT_EQ(h->head->text, nullptr);
  EXPECT_EQ(h->head->next, nullptr);
  EXPECT_EQ(h->term.plainRead, 1);
  EndEditor(h);
  EndEditor(nullptr);
  zqCoreCleanUp();
}

}  // namespace
