// The checks that keep a restore inside its target: which server names are
// sound, which lie below what was asked, and how a target splits below its
// trusted root.
#include <gtest/gtest.h>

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
