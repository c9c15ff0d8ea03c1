// The local browse over a real directory tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "browse.h"
#include "dirlist.h"
#include "enginetest.h"

namespace {

class LocalBrowse : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fs = dir + "/fs";
    mk("");
  }
  void TearDown() override {
    dtDestroy(theTree);
    theTree = nullptr;
    EngineTest::TearDown();
  }
  void mk(const std::string& rel) { ASSERT_EQ(mkdir((fs + rel).c_str(), 0755), 0) << rel; }
  // "parent path|name|depth|last" of every entry, or the first code.
  std::vector<std::string> browse(const char* path, int* rc, int* count = nullptr) {
    std::vector<std::string> out;
    const char* name = nullptr;
    const Attrib* a = nullptr;
    *rc = hlGetFirstClntSubDir(nullptr, fs.c_str(), path, &name, &a, count);
    if (*rc != 0) return out;
    EXPECT_NE(a, nullptr);  // the file space's root has its attributes
    out.push_back(std::string("|") + name + "|0|1");
    char p[DT_SUBDIR_PATH_SIZE];
    int depth = 0, last = 0;
    while ((*rc = hlGetNextClntSubDir(p, &name, &a, &depth, &last)) == 0) {
      EXPECT_NE(a, nullptr) << name;
      EXPECT_EQ(a->typeFlags & ATTR_KIND_MASK, ATTR_KIND_DIR) << name;
      out.push_back(std::string(p) + "|" + name + "|" + std::to_string(depth) + "|" + std::to_string(last));
    }
    return out;
  }
  std::string fs;
};

TEST_F(LocalBrowse, EveryDirectoryBelowThePath) {
  for (const char* d : {"/b", "/a", "/a/z", "/a/y", "/a/y/deep", "/c"}) mk(d);
  std::ofstream(fs + "/a/file") << "not a directory";
  int rc = 0, count = 0;
  EXPECT_EQ(browse("", &rc, &count), (std::vector<std::string>{"||0|1", "|a|1|0", "/a|y|2|0", "/a/y|deep|3|1",
                                                                "/a|z|2|1", "|b|1|0", "|c|1|1"}));
  EXPECT_EQ(rc, RC_FINISHED);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(theTree, nullptr);
  // Below a path: the path's own components come without attributes of
  // their own, so they are checked apart.
  const char* name = nullptr;
  const Attrib* a = nullptr;
  ASSERT_EQ(hlGetFirstClntSubDir(nullptr, fs.c_str(), "/a/y", &name, &a, &count), 0);
  EXPECT_EQ(count, 4);  // the root, a, y and deep
  char p[DT_SUBDIR_PATH_SIZE];
  int depth, last;
  std::vector<std::string> got;
  while (hlGetNextClntSubDir(p, &name, &a, &depth, &last) == 0) got.push_back(std::string(p) + "|" + name + (a ? "|a" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{"|a", "/a|y", "/a/y|deep|a"}));
}

TEST_F(LocalBrowse, ADirectoryThatIsNotThereEndsTheBrowse) {
  int rc = 0;
  EXPECT_TRUE(browse("/missing", &rc).empty());
  EXPECT_EQ(rc, RC_FIO_NO_DIR);
  EXPECT_EQ(theTree, nullptr);
}

TEST_F(LocalBrowse, PathsLongerThan1023CharactersStopTheBrowse) {
  // Four components of 255 make a path of 1024; the three before it stay
  // within the limit.
  std::string name(255, 'n'), path;
  for (int i = 0; i < 3; ++i) mk(path += "/" + name);
  int rc = 0, count = 0;
  EXPECT_EQ(browse("", &rc, &count).size(), 4u);
  EXPECT_EQ(rc, RC_FINISHED);
  mk(path + "/" + std::string(255, 'm'));
  EXPECT_TRUE(browse("", &rc).empty());
  EXPECT_EQ(rc, RC_PATH_TOO_LONG);
  EXPECT_EQ(theTree, nullptr);
  // Logged once, where it arose, not again at every level above.
  std::ifstream log(dir + "/error.log");
  int lines = 0;
  for (std::string line; std::getline(log, line);) lines += line.find("return code 128") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

}  // namespace
