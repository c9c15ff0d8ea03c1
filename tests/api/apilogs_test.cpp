// What the library writes: every message into its error log (named by the
// set-up record over the environment), nothing on the display, and never
// a password, in the error log or in the trace.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "apifixture.h"

using apitest::ApiStandInTest;
using apitest::contains;
using apitest::slurp;
using apitest::spit;

namespace {

bool mentions(const std::string& text, const char* word) { return strcasestr(text.c_str(), word) != nullptr; }

// Standard output and standard error into a file while it lives.
class Display {
 public:
  // Flushing first keeps text buffered earlier out of the file. Descriptors 1 and 2 are redirected
  // themselves, so direct writes are caught as well as stdio output.
  explicit Display(const std::filesystem::path& file) {
    std::fflush(nullptr);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    savedOut = dup(1);
    savedErr = dup(2);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
  }
  // The flush must come before the descriptors are put back, or text still buffered would reach
  // the real output and be missing from the file.
  ~Display() {
    std::fflush(nullptr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
  }
  // A copy would restore and close the same saved descriptors a second time.
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

 private:
  int savedOut, savedErr;
};

class Logs : public ApiStandInTest {
 protected:
  void SetUp() override {
    ApiStandInTest::SetUp();
    // The base set-up has to run first, since start() writes zqv.sys into the directory made
    // there.
    start();
  }
};

TEST_F(Logs, AnOptionStringErrorIsLoggedWithItsPasswordMaskedAndNothingShown) {
  uint32_t h = 0;
  {
    Display display(dir / "display");
    EXPECT_EQ(init(h, "secret99", "-FROMNODE=x -PASSWORD=hidden77 -BOGUS=1"), OPT_RC_INVALID);
    // Written apart from its keyword, the value is the token that fails.
    EXPECT_EQ(init(h, "secret99", "-PASSWORD hidden88"), OPT_RC_INVALID);
  }
  EXPECT_EQ(slurp(dir / "display"), "");
  std::string log = errorLog();
  EXPECT_TRUE(contains(log, "OPTIONS STRING")) << log;
  EXPECT_TRUE(contains(log, "line 1")) << log;
  EXPECT_TRUE(contains(log, "-FROMNODE=x -PASSWORD=******** -BOGUS=1")) << log;
  EXPECT_TRUE(contains(log, "-PASSWORD ********")) << log;
  // The first letter is left out of the search, so a copy that has lost it is still found.
  EXPECT_FALSE(mentions(log, "idden77")) << log;
  EXPECT_FALSE(mentions(log, "idden88")) << log;
}

TEST_F(Logs, AnOptionsFileLineThatSetsThePasswordIsLoggedWithoutIt) {
  // The 70 equal letters let the search for "qqqq" find even a small piece of the value.
  spit(dir / "user.opt", "PASSWORD " + std::string(70, 'q') + "\n");
  setenv("ZQVI_CONFIG", (dir / "user.opt").c_str(), 1);
  uint32_t h = 0;
  EXPECT_NE(init(h), 0);
  std::string log = errorLog();
  EXPECT_TRUE(contains(log, "PASSWORD ********")) << log;
  EXPECT_FALSE(contains(log, "qqqq")) << log;
}

TEST_F(Logs, TheTraceNeverShowsThePassword) {
  std::string trace = (dir / "trace.txt").string();
  // The password travels twice, as an argument of zqvInit and inside the option string, so the
  // trace is checked for both.
  std::string options = "-TRACEFLAGS=API -TRACEFILE=" + trace + " -PASSWORD=secret99";
  uint32_t h = 0;
  ASSERT_EQ(init(h, "secret99", options.c_str()), 0);
  EXPECT_EQ(zqvTerminate(h), 0);
  std::string text = slurp(trace);
  EXPECT_TRUE(contains(text, "zqvInit ENTRY")) << text;
  EXPECT_TRUE(contains(text, "-PASSWORD=********")) << text;
  EXPECT_TRUE(contains(text, "zqvInit EXIT: ZQV_RC_OK = >0<.")) << text;
  EXPECT_FALSE(mentions(text, "secret99")) << text;
}

TEST_F(Logs, AMissingSystemOptionsFileIsASystemOptionsError) {
  std::filesystem::remove(dir / "zqv.sys");
  uint32_t h = 0;
  EXPECT_EQ(init(h), ZQV_RC_SYSTEM_OPTIONS_ERROR);
  std::string log = errorLog();
  EXPECT_TRUE(contains(log, "QRV1035E")) << log;
  EXPECT_TRUE(contains(log, (dir / "zqv.sys").string())) << log;
  EXPECT_TRUE(contains(log, "QRV0263E")) << log;
}

TEST_F(Logs, TheSetUpRecordWinsOverTheEnvironment) {
  // Neither path exists, so the calls below can work only if the directories come from the record.
  setenv("ZQVI_DIR", "/nonexistent/zqapi", 1);
  setenv("ZQVI_LOG", "/nonexistent/zqapi", 1);
  std::filesystem::create_directory(dir / "logs");
  ApiSetUpBlock setup;
  std::memset(&setup, 0, sizeof setup);
  setup.version = 2;
  std::snprintf(setup.zqviDir, sizeof setup.zqviDir, "%s", dir.c_str());
  std::snprintf(setup.zqviLog, sizeof setup.zqviLog, "%s", (dir / "logs").c_str());
  std::snprintf(setup.logName, sizeof setup.logName, "mine.log");
  ASSERT_EQ(zqvSetUp(0, &setup), 0);
  ApiOptionReport report;
  ASSERT_EQ(zqvQueryCliOptions(&report), 0);
  EXPECT_EQ(report.dir, dir.string());
  uint32_t h = 0;
  EXPECT_EQ(init(h, "secret99", "-BOGUS=1"), OPT_RC_INVALID);
  EXPECT_TRUE(contains(slurp(dir / "logs" / "mine.log"), "BOGUS"));
  // The default log name in the main directory must stay unused, which shows that both the
  // record's log directory and its log name were followed.
  EXPECT_FALSE(std::filesystem::exists(dir / "zqierror.log"));
  EXPECT_EQ(zqvCleanUp(0), 0);

  // Version 1 has no log name: the library's own is used.
  setup.version = 1;
  // The record still holds "mine.log" in logName. Only the version has changed, so the message
  // landing in zqierror.log shows that the field is ignored for version 1.
  ASSERT_EQ(zqvSetUp(0, &setup), 0);
  EXPECT_EQ(init(h, "secret99", "-BOGUS=2"), OPT_RC_INVALID);
  EXPECT_TRUE(contains(slurp(dir / "logs" / "zqierror.log"), "BOGUS"));
  EXPECT_EQ(zqvCleanUp(0), 0);
}

}  // namespace
