// The console layer: the password read on a real pseudo-terminal (echo,
// cutting, signals), the screen size, and the redirection tests.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "clutlunx.h"
#include "heap.h"
#include "optobject.h"
#include "optseam.h"
#include "ptyharness.h"

namespace {

using zqpty::PtyChild;

// Signal handlers receive nothing but the signal number, so the descriptor to report on reaches
// the handler through this global; the worker sets it before it installs the handler.
int reportFd = -1;

// Reads the terminal's modes at the moment it is called, so echo=1 in its report means the echo
// was put back before the handler ran, not after.
void cleanUpReporting(int sig) {
  termios t;
  tcgetattr(STDIN_FILENO, &t);
  char msg[64];
  int n = std::snprintf(msg, sizeof msg, "cleanup %d echo=%d\n", sig, (t.c_lflag & ECHO) ? 1 : 0);
  ssize_t w = write(reportFd, msg, static_cast<size_t>(n));
  (void)w;
  // Leaves without flushing stdio or running exit handlers, neither of which belongs in a signal
  // handler. The 7 tells this ending from the body's normal return of 0.
  _exit(7);
}

// Reads passwords of a buffer of size bytes and reports each; after them,
// one plain line from standard input.
PtyChild::Body readPasswords(int count, int size, bool cleanUp = true) {
  // The captures are copies because the body runs after readPasswords has returned.
  return [=](const zqpty::Worker& w) {
    reportFd = w.reportFd;
    char* argv[] = {const_cast<char*>("zqvc"), nullptr};
    if (cleanUp) clUtPreInitialize(1, argv, cleanUpReporting);
    for (int i = 0; i < count; ++i) {
      std::fputs("Password: ", stdout);
      char buf[256];
      // With no zero byte in the buffer beforehand, a password stored without its terminator would
      // show trailing z's in the report.
      std::memset(buf, 'z', sizeof buf);
      int rc = clUtReadPassword(buf, size);
      w.report("rc=" + std::to_string(rc) + " pw=" + (rc == 0 ? std::string(buf) : ""));
    }
    char line[64];
    // Anything the password reads left of their lines would turn up here in place of the line
    // typed last.
    w.report(std::string("next=") + (std::fgets(line, sizeof line, stdin) ? line : "(end)"));
    return 0;
  };
}

TEST(PasswordRead, WithoutEchoUpperCasedAndCut) {
  PtyChild c(readPasswords(2, 8));
  ASSERT_TRUE(c.ok());
  // The terminal itself echoes what arrives while echo is on, so typing before this point would
  // show the password whatever the reader does.
  ASSERT_TRUE(c.waitEcho(false));
  c.type("secret\n");
  EXPECT_EQ(c.report(), "rc=0 pw=SECRET");
  EXPECT_EQ(c.rest().find("secret"), std::string::npos);  // never shown
  ASSERT_TRUE(c.waitEcho(false));
  // Seven characters fit a buffer of 8; the rest of the line is read too,
  // so that it does not become the next command.
  c.type("abcdefghijk\n");
  EXPECT_EQ(c.report(), "rc=0 pw=ABCDEFG");
  ASSERT_TRUE(c.waitEcho(true));
  c.type("next\n");
  EXPECT_EQ(c.report(), "next=next");
}

TEST(PasswordRead, EndOfInputBeforeAnythingIsNoAnswer) {
  PtyChild c(readPasswords(2, 65));
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.waitEcho(false));
  c.type("\x04");  // end of file at the start of a line
  EXPECT_EQ(c.report(), "rc=-1 pw=");
  // End of input on a terminal is not final: the second read has to wait for a line again.
  ASSERT_TRUE(c.waitEcho(false));
  c.type("\n");  // an empty line is an answer: an empty one
  EXPECT_EQ(c.report(), "rc=0 pw=");
}

TEST(PasswordRead, EndingSignalsFindEchoRestored) {
  struct Case {
    int sig;
    std::string report;  // what the worker reports
    // The handler's exit code, or 128 plus the number of the signal that killed the worker: 129
    // for SIGHUP, which is 1.
    int status;
  };
  const Case cases[] = {
      {SIGINT, "cleanup 2 echo=1", 7},
      {SIGTERM, "cleanup 15 echo=1", 7},
      {SIGQUIT, "cleanup 3 echo=1", 7},
      // No clean-up handler for the hang-up: its default ends the worker.
      {SIGHUP, "", 128 + SIGHUP},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sig);
    PtyChild c(readPasswords(1, 65));
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.waitEcho(false));
    // Without a newline the line is incomplete, so the read is still waiting when the signal
    // comes.
    c.type("half");
    c.signal(k.sig);
    if (!k.report.empty()) {
      EXPECT_EQ(c.report(), k.report);
    }
    EXPECT_EQ(c.wait(), k.status);
    // The terminal outlives the worker, so its modes can still be checked here; for SIGHUP this is
    // the sole evidence that echo came back.
    EXPECT_TRUE(c.echoOn());
  }
}

TEST(PasswordRead, StopRestoresEchoAndContinueReadsOn) {
  PtyChild c(readPasswords(1, 65));
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.waitEcho(false));
  c.signal(SIGTSTP);
  // Looking at the echo before the worker has really stopped could catch the state from before the
  // signal was handled.
  ASSERT_TRUE(c.waitStopped(true));
  EXPECT_TRUE(c.echoOn());
  c.signal(SIGCONT);
  ASSERT_TRUE(c.waitEcho(false));
  c.type("pw\n");
  EXPECT_EQ(c.report(), "rc=0 pw=PW");
  EXPECT_TRUE(c.echoOn());
}

TEST(PasswordRead, IgnoredSignalsStayIgnored) {
  PtyChild c([](const zqpty::Worker& w) {
    clUtCleanUp();  // interrupt, quit and terminate ignored from now on
    char buf[65];
    int rc = clUtReadPassword(buf, sizeof buf);
    w.report("rc=" + std::to_string(rc) + " pw=" + buf);
    return 0;
  });
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.waitEcho(false));
  // Both arrive while the read is waiting; it must neither end the worker nor give up the line.
  c.signal(SIGTERM);
  c.signal(SIGINT);
  c.type("still\n");
  EXPECT_EQ(c.report(), "rc=0 pw=STILL");
}

TEST(ScreenSize, WindowSizeLessOneAndAfterAResize) {
  PtyChild c(
      [](const zqpty::Worker& w) {
        for (int i = 0; i < 2; ++i) {
          int rows = 0, cols = 0;
          clUtGetScreenSize(&rows, &cols);
          w.report(std::to_string(rows) + "x" + std::to_string(cols));
          // Holds the worker until the parent has resized the terminal; otherwise the second round
          // could measure the old size.
          if (!w.waitGo()) return 1;
        }
        return 0;
      },
      zqpty::Options().size(40, 100));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.report(), "39x99");
  c.resize(30, 120);
  c.go();
  EXPECT_EQ(c.report(), "29x119");
  c.go();
}

// Points a standard descriptor at another file for one test.
class Redirect {
 public:
  // Takes over fd and closes it once which refers to the same file. The flush comes before dup2 so
  // that text already buffered still goes to the old target.
  Redirect(int which, int fd) : which_(which), saved_(dup(which)) {
    std::fflush(nullptr);
    dup2(fd, which);
    close(fd);
  }
  ~Redirect() {
    // Text buffered during the redirection must leave before the old descriptor returns, or it
    // would land there.
    std::fflush(nullptr);
    dup2(saved_, which_);
    close(saved_);
  }

 private:
  int which_, saved_;
};

int tempFile() {
  char path[] = "/tmp/zqclutXXXXXX";
  int fd = mkstemp(path);
  // The nameless file lives until its last descriptor is closed, so no test has to remove it.
  unlink(path);
  return fd;
}

std::string sizeWith(int fd) {
  Redirect r(STDOUT_FILENO, fd);
  int rows = 0, cols = 0;
  clUtGetScreenSize(&rows, &cols);
  clUtGetScreenSize(nullptr, &cols);  // a null pointer changes nothing
  return std::to_string(rows) + "x" + std::to_string(cols);
}

TEST(ScreenSize, FilesPipesAndNoWindow) {
  EXPECT_EQ(sizeWith(tempFile()), "23x1024");
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_EQ(sizeWith(p[1]), "23x1024");
  // Redirect has already closed the write end, p[1].
  close(p[0]);
  // A character device with no window size.
  EXPECT_EQ(sizeWith(open("/dev/null", O_WRONLY)), "23x79");
}

class Redirection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zqCoreInit(), 0);
    saved_ = optionObjectP;
    obj_ = new_optionObject(0, nullptr);
    ASSERT_NE(obj_, nullptr);
    optionObjectP = obj_;
  }
  void TearDown() override {
    // The global is put back before the object is deleted, so it does not point at freed memory.
    optionObjectP = saved_;
    // TearDown also runs when an assertion stopped SetUp, and obj_ may then still be null.
    if (obj_) delete_optionObject(obj_);
    optSeamSetReaders(nullptr);
    zqCoreCleanUp();
  }
  void editor(bool on) { optGetOptionP(obj_)->editor = on ? 1 : 0; }

  optionObject* saved_ = nullptr;
  optionObject* obj_ = nullptr;
};

TEST_F(Redirection, StdinAndStdoutAndTheEditorChoice) {
  struct Case {
    const char* what;
    // A function rather than a descriptor, because Redirect closes what it is given and each case
    // needs one for stdin and another for stdout.
    int (*open)();
    int redirected;
    int fgetWithEditor;
  };
  const Case cases[] = {
      {"regular file", [] { return tempFile(); }, 1, 1},
      {"pipe",
       [] {
         int p[2];
         if (pipe(p) != 0) return -1;
         close(p[1]);
         return p[0];
       },
       1, 1},
      {"character device", [] { return open("/dev/null", O_RDWR); }, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    {
      Redirect in(STDIN_FILENO, k.open());
      EXPECT_EQ(clUtIsStdinRedirected(), k.redirected);
      editor(true);
      // With the editor chosen, plain reads are used just for redirected input; with it off, they
      // are used for the character device too.
      EXPECT_EQ(clUtUseFget(), k.fgetWithEditor);
      editor(false);
      EXPECT_EQ(clUtUseFget(), 1);
    }
    Redirect out(STDOUT_FILENO, k.open());
    EXPECT_EQ(clUtIsStdoutRedirected(), k.redirected);
  }
  // A descriptor whose status cannot be read counts as not redirected.
  int saved = dup(STDIN_FILENO);
  close(STDIN_FILENO);
  EXPECT_EQ(clUtIsStdinRedirected(), 0);
  dup2(saved, STDIN_FILENO);
  close(saved);
}

TEST(ConsoleSignals, PreInitializeAndCleanUp) {
  struct sigaction saved[6];
  const int sigs[] = {SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGXFSZ};
  // This test changes signal actions in the test process itself, not in a worker, so the old ones
  // are kept and put back below.
  for (int i = 0; i < 6; ++i) sigaction(sigs[i], nullptr, &saved[i]);
  auto handler = [](int) {};
  char* argv[] = {const_cast<char*>("zqvc"), nullptr};
  EXPECT_EQ(clUtPreInitialize(1, argv, handler), 0);
  auto actionOf = [](int sig) {
    struct sigaction sa;
    sigaction(sig, nullptr, &sa);
    return sa.sa_handler;
  };
  for (int sig : {SIGINT, SIGQUIT, SIGTERM}) EXPECT_EQ(actionOf(sig), static_cast<void (*)(int)>(handler));
  for (int sig : {SIGPIPE, SIGUSR1, SIGXFSZ}) EXPECT_EQ(actionOf(sig), SIG_IGN);
  clUtCleanUp();
  // The three signals move from the handler to being ignored, so a further interrupt during
  // clean-up has no effect.
  for (int sig : {SIGINT, SIGQUIT, SIGTERM}) EXPECT_EQ(actionOf(sig), SIG_IGN);
  for (int i = 0; i < 6; ++i) sigaction(sigs[i], &saved[i], nullptr);
  EXPECT_EQ(clUtCanPrintInCleanUp(), 1);
  EXPECT_EQ(clUtPostInitialize(), 0);
  EXPECT_EQ(clUtExitingNotification(), 0);
}

}  // namespace
