// The checks that keep a restore inside its target: which server names are
// sound, which lie below what was asked, how a target splits below its
// trusted root, and which leftover a private file may take the place of.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "enginetest.h"
#include "objectname.h"
#include "resttarget.h"

namespace {

TEST(RestTargetNames, OnlySoundNamesPass) {
  struct Case {
    const char* hl;
    const char* ll;
    bool sound;
  } cases[] = {
      {"/a/b", "/f", true},
      {"", "/f", true},
      {"", "/", true},  // the file-space root
      {"/a", "/", false},
      {"/a/../b", "/f", false},
      {"/a/..", "/f", false},
      {"/./a", "/f", false},
      {"//a", "/f", false},
      {"/a/", "/f", false},
      {"a/b", "/f", false},
      {"/a", "/..", false},
      {"/a", "/.", false},
      {"/a", "/b/f", false},
      {"/a", "f", false},
      {"/a", "", false},
      {"/a", "/.f", true},
      {"/a", "/...", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rtCheckServerName('/', c.hl, c.ll) == nullptr, c.sound) << c.hl << " " << c.ll;
}

class RestTargetQuery : public EngineTest {};

TEST_F(RestTargetQuery, AnswersMustLieBelowTheLiteralPartOfTheQuery) {
  struct Case {
    const char* qhl;
    const char* qll;
    const char* hl;
    const char* ll;
    bool below;
  } cases[] = {
      {"/a/b", "/*", "/a/b", "/f", true},
      {"/a/b", "/*", "/a/b/c", "/f", true},
      {"/a/b", "/*", "/a/bc", "/f", false},
      {"/a/b", "/*", "/a", "/b", true},  // the directory itself
      {"/a/b", "/*", "/x", "/f", false},
      {"/a/b/*", "/*", "/a/b/c/d", "/f", true},
      {"/a/*/c", "/f", "/a/z/c", "/f", true},
      {"/a/*/c", "/f", "/b/z/c", "/f", false},
      {"/a", "/b", "/a", "/b", true},
      {"/a", "/b", "/a", "/bc", false},
      {"", "/", "", "/", true},
  };
  for (const auto& c : cases) {
    fileSpec_t* q = fmNewFileSpec("/fs", c.qhl, c.qll);
    EXPECT_EQ(rtUnderQuery(q, c.hl, c.ll), c.below) << c.qhl << c.qll << " : " << c.hl << c.ll;
    fmDeleteFileSpec(q);
  }
}

TEST(RestTargetSplit, ATargetSplitsBelowItsRootOrNotAtAll) {
  struct Case {
    const char* root;
    const char* target;
    int rc;
    const char* rel;
    const char* last;
  } cases[] = {
      {"/d", "/d/b/c/f", 0, "b/c", "f"},
      {"/d/", "/d/f", 0, "", "f"},
      {"/", "/etc/f", 0, "etc", "f"},
      {"/d", "/dx/f", RC_BAD_ARG, "", ""},
      {"/d", "/d", RC_BAD_ARG, "", ""},
      {"/d", "/d/b/../f", RC_BAD_ARG, "", ""},
      {"/d", "/d/b/..", RC_BAD_ARG, "", ""},
      {"/d", "/d//f", RC_BAD_ARG, "", ""},
  };
  for (const auto& c : cases) {
    std::string rel, last;
    EXPECT_EQ(rtSplit(c.root, c.target, &rel, &last), c.rc) << c.target;
    if (c.rc == 0) {
      EXPECT_EQ(rel, c.rel) << c.target;
      EXPECT_EQ(last, c.last) << c.target;
    }
  }
  EXPECT_EQ(rtJoin("/", "/a", "/f"), "/a/f");
  EXPECT_EQ(rtJoin("/fs", "/a", "/f"), "/fs/a/f");
}

}  // namespace

namespace {

class RestTargetTemp : public EngineTest {};

// The private file of a target takes the place of what a killed restore
// left under that name only when it is a plain file of ours that nothing
// holds; anything else stays as it is, and another name is taken.
TEST_F(RestTargetTemp, OnlyAnUnheldFileOfOursIsTakenForALeftover) {
  struct Case {
    const char* what;
    std::function<void(const std::string& at)> plant;
    bool removed;
  };
  int holder = -1;
  const std::string outside = dir + "/outside";
  const Case cases[] = {
      {"a file a killed restore left", [](const std::string& at) { std::ofstream(at) << "half"; }, true},
      {"a file a live restore holds",
       [&](const std::string& at) {
         std::ofstream(at) << "being written";
         holder = open(at.c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
       },
       false},
      {"a link", [&](const std::string& at) { ASSERT_EQ(symlink(outside.c_str(), at.c_str()), 0); }, false},
      {"another user's file",
       [](const std::string& at) {
         std::ofstream(at) << "theirs";
         ASSERT_EQ(chown(at.c_str(), 4321, 4321), 0);
       },
       false},
      {"a file with another name",
       [&](const std::string& at) {
         std::ofstream(at) << "two names";
         ASSERT_EQ(link(at.c_str(), (at + ".other").c_str()), 0);
       },
       false},
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, false},
      {"a directory", [](const std::string& at) { ASSERT_EQ(mkdir(at.c_str(), 0700), 0); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir + "/d");
    std::filesystem::create_directories(dir + "/d");
    std::ofstream(outside) << "outside";
    const std::string own = rtTempName("target");
    const std::string at = dir + "/d/" + own;
    c.plant(at);
    if (HasFatalFailure()) return;
    struct stat before {};
    ASSERT_EQ(lstat(at.c_str(), &before), 0);
    int dirFd = open((dir + "/d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    std::string name, path;
    int lockFd = -1;
    ASSERT_EQ(rtCreateTemp(dirFd, "target", &name, &path, &lockFd), 0);
    EXPECT_EQ(name == own, c.removed);
    struct stat after {};
    if (c.removed) {
      // The file system may give the new file the old one's inode.
      ASSERT_EQ(lstat(at.c_str(), &after), 0);
      EXPECT_EQ(after.st_size, 0);
      EXPECT_EQ(after.st_mode & 07777, 0600u);
    } else {
      ASSERT_EQ(lstat(at.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_size, before.st_size);
    }
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
    // The new file is held: another restore would not take it.
    int probe = open((dir + "/d/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0);
    close(probe);
    close(lockFd);
    close(dirFd);
    if (holder >= 0) close(holder);
    holder = -1;
  }
}

}  // namespace
