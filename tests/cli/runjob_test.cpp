// The README's main job (run.sh at the top of the repository) as a user
// runs it: the first run backs up the sample tree it makes, the second
// finds that backup in the store and sends only what changed, and a tree
// the user names is backed up beside it. The stand-in it starts ends with
// it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "../server/storequery.h"
#include "zqvcclient.h"

namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

long backedUp(const std::string& out) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("Total number of objects backed up: +([0-9]+)"))) return -1;
  return std::stol(m[1].str());
}

class RunJob : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqrunjobXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    work = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(work, ec);
  }
  // Runs the job (on this build) with args; its status, and its output in out.
  int run(const std::string& args, std::string& out) {
    std::string cmd = "ZQ_RUN_DIR='" + (work / "run").string() + "' ZQ_BUILD_DIR='" ZQ_BINARY_DIR "' '" ZQ_SOURCE_DIR
                      "/run.sh' " + args + " >'" + (work / "out").string() + "' 2>&1";
    int st = std::system(cmd.c_str());
    out = zqvctest::slurp(work / "out");
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  fs::path work;
};

TEST_F(RunJob, BacksUpThenSendsOnlyWhatChanged) {
  std::string out;
  ASSERT_EQ(run("", out), 0) << out;
  EXPECT_TRUE(has(out, "QRV1145I Successful incremental backup of '" + (work / "run/sample").string() + "/'")) << out;
  long first = backedUp(out);
  EXPECT_GT(first, 5) << out;
  EXPECT_TRUE(has(out, "Store:          " + (work / "run/store/standin.db").string())) << out;
  EXPECT_TRUE(has(out, "Error log:")) << out;
  EXPECT_TRUE(has(out, "Compared:       the same (content and stat listing)")) << out;

  std::ofstream(work / "run/sample/README", std::ios::app) << "changed\n";
  ASSERT_EQ(run("", out), 0) << out;
  EXPECT_EQ(backedUp(out), 1) << out;

  // The stand-in is gone with the job: its store is no longer locked.
  auto rows = zqtest::query((work / "run/store").string(), "SELECT COUNT(*) FROM objects WHERE state=1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::stol(rows[0][0]), first);

  fs::create_directories(work / "mine/d");
  std::ofstream(work / "mine/d/f.txt") << "mine";
  ASSERT_EQ(run("'" + (work / "mine").string() + "'", out), 0) << out;
  EXPECT_TRUE(has(out, "Normal File-->")) << out;
  EXPECT_TRUE(has(out, "Backed up:      " + (work / "mine").string())) << out;
}

}  // namespace
