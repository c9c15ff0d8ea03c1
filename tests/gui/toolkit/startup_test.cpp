// The start-up paths that end the process or depend on the program's
// arguments and environment, run in a program of their own (zq_appprobe).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "guienv.h"
#include "helpers/freecells.h"
#include "process.h"

namespace {

// The probe's "key=value" lines.
std::map<std::string, std::string> facts(const std::string& out) {
  // Splits at the first '=' of a line, so "a=b=c" gives key "a" and value "b=c". Lines without '='
  // are skipped, a repeated key keeps its last value, and text after the final newline is ignored.
  std::map<std::string, std::string> m;
  std::size_t pos = 0;
  for (std::size_t nl; (nl = out.find('\n', pos)) != std::string::npos; pos = nl + 1) {
    std::string line = out.substr(pos, nl - pos);
    std::size_t eq = line.find('=');
    if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return m;
}

// Gives each test a fresh directory in which the probe runs, so a layout file found there can only
// come from that test's own runs.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it must be writable and not a string
    // literal.
    char tmpl[] = "/tmp/zqappprobe.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the teardown.
    std::filesystem::remove_all(dir, ec);
  }
  // Runs the probe with the given arguments in the test's directory. The caller's environment
  // entries are applied after the defaults and so replace them; an entry without a value stands
  // for an unset variable. LC_ALL is one of these by default, because it would otherwise outrank
  // LANG.
  zqgui::RunResult probe(std::vector<std::string> args,
                         std::map<std::string, std::optional<std::string>> env = {}) {
    zqgui::RunSpec spec;
    spec.argv = {ZQ_APPPROBE};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = {{"DISPLAY", zqgui::displayName()}, {"LANG", "C"}, {"LC_ALL", std::nullopt}};
    for (auto& [k, v] : env) spec.env[k] = v;
    spec.dir = dir;
    return zqgui::runProgram(spec);
  }
  std::string infoFile() {
    std::ifstream f(dir + "/tavo.info");
    // A missing file reads as "(none)", which keeps it apart from an empty one.
    return f ? std::string(std::istreambuf_iterator<char>(f), {}) : std::string("(none)");
  }
  std::string dir;
};

// A display number with no server behind it.
std::string unusedDisplay() {
  // The process id spreads the starting points, so programs running side by side rarely try the
  // same number: id 12345 starts at 47345. Both the socket and the lock file must be absent, as
  // either may belong to a server.
  for (int n = 47000 + getpid() % 1000;; n++) {
    struct stat st;
    std::string sock = "/tmp/.X11-unix/X" + std::to_string(n), lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (stat(sock.c_str(), &st) != 0 && stat(lock.c_str(), &st) != 0) return ":" + std::to_string(n);
  }
}

TEST_F(Startup, WithoutADisplayTheBoxAndStatusOne) {
  const std::string box =
      "+-----------------------------+\n"
      "| TAVO: Can't open display !! |\n"
      "+-----------------------------+\n";
  struct Case {
    std::optional<std::string> display;
    std::vector<std::string> args;
  };
  // The third case has a working DISPLAY but names a dead one on the command line, which must win.
  const Case cases[] = {{std::nullopt, {}}, {unusedDisplay(), {}}, {zqgui::displayName(), {"-display", unusedDisplay()}}};
  for (const auto& c : cases) {
    zqgui::RunResult r = probe(c.args, {{"DISPLAY", c.display}});
    EXPECT_TRUE(r.exitedWith(1)) << "DISPLAY=" << c.display.value_or("(unset)") << " " << c.args.size()
                                 << " arguments: status " << r.status << "\n"
                                 << r.err;
    EXPECT_EQ(r.out, box);
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << "nothing from Xt itself: " << r.err;
    EXPECT_EQ(infoFile(), "(none)");
  }
}

TEST_F(Startup, PoffWritesTheLayoutFile) {
  zqgui::RunResult plain = probe({});
  ASSERT_TRUE(plain.exitedWith(0)) << plain.err;
  EXPECT_EQ(infoFile(), "(none)");
  zqgui::RunResult poff = probe({"poff"});
  ASSERT_TRUE(poff.exitedWith(0)) << poff.err;
  EXPECT_EQ(infoFile(), "Cell Height = 17\n");
  // An option of the X toolkit ahead of "poff" must not hide it. The file still holds the line
  // from the run before, hence two lines.
  ASSERT_TRUE(probe({"-iconic", "poff"}).exitedWith(0));
  EXPECT_EQ(infoFile(), "Cell Height = 17\nCell Height = 17\n") << "appended";

  // A link in its place is not followed.
  std::filesystem::remove(dir + "/tavo.info");
  // The link's target does not exist. Since exists() follows links, it would turn true if the
  // probe had written through the link.
  std::filesystem::create_symlink(dir + "/elsewhere", dir + "/tavo.info");
  ASSERT_TRUE(probe({"poff"}).exitedWith(0));
  EXPECT_FALSE(std::filesystem::exists(dir + "/elsewhere"));
}

TEST_F(Startup, DefaultFontAlwaysHasAWidth) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string width;  // empty: any width above 0
  };
  const Case cases[] = {
      {"default render table", {}, ""},
      // "fixed" is the 6x13 cell font.
      {"core font", {"-xrm", "*fontList: fixed"}, "6"},
      {"font set", {"-xrm", "*fontList: -misc-fixed-medium-r-normal--13-*-*-*-*-*-*-*:"}, ""},
      // An Xft rendition has no core font: "fixed" stands in.
      {"xft", {"-xrm", "*renderTable: rt", "-xrm", "*rt.fontType: FONT_IS_XFT", "-xrm", "*rt.fontName: Monospace",
               "-xrm", "*rt.fontSize: 12"}, "6"},
  };
  for (const auto& c : cases) {
    zqgui::RunResult r = probe(c.args);
    ASSERT_TRUE(r.exitedWith(0)) << c.what << ": " << r.err;
    auto f = facts(r.out);
    EXPECT_EQ(f["font"], "1") << c.what;
    // A key the probe did not print reads as an empty string, which atoi turns into 0, so a
    // missing width fails here too.
    EXPECT_GT(std::atoi(f["width"].c_str()), 0) << c.what;
    if (c.width.empty()) continue;
    EXPECT_EQ(f["width"], c.width) << c.what;
  }
  // These two pick the font set and core font cases by position, so reordering the table means
  // changing the indexes.
  EXPECT_EQ(facts(probe(cases[2].args).out)["fontset"], "1");
  EXPECT_EQ(facts(probe(cases[1].args).out)["fontset"], "0");
}

TEST_F(Startup, TextStaysSingleByteUnderAUtf8Locale) {
  for (const char* lang : {"C.UTF-8", "C"}) {
    zqgui::RunResult r = probe({}, {{"LANG", lang}});
    ASSERT_TRUE(r.exitedWith(0)) << lang << ": " << r.err;
    auto f = facts(r.out);
    // One byte is the longest character even when LANG asks for UTF-8, so text lengths can be
    // counted in bytes.
    EXPECT_EQ(f["mbmax"], "1") << lang;
    EXPECT_EQ(f["ctype"], "C") << lang;
    EXPECT_EQ(f["numeric"], "C") << lang;
  }
}

TEST_F(Startup, ColourCellsAreGivenBack) {
  MotifApplication& a = zqgui::app();
  // A true-colour map is read-only and has no private cells to allocate or give back.
  if (a.trueColor) GTEST_SKIP() << "true-colour screen";
  // The probe counts after its application object is gone; this program's
  // own object holds its cells meanwhile, so both see the same free cells
  // only when the probe's twenty came back.
  int here = freeColorCells(a.display, a.colormap);
  ASSERT_GE(here, 20);
  zqgui::RunResult r = probe({});
  ASSERT_TRUE(r.exitedWith(0)) << r.err;
  // With 100 cells free here, a probe that kept its twenty would report 80.
  EXPECT_EQ(facts(r.out)["freecells"], std::to_string(here));
}

}  // namespace
