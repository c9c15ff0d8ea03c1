// fmParseUncName over a mount table of our own.
#include "fsinfo.h"
#include "objectname.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "zqtypes.h"

namespace {

// Points the two global mount paths at a scratch directory whose table lists "/" and the
// directory's home, so results don't depend on the machine's mounts. TearDown puts the globals
// back for later tests.
class ParseUncName : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqunXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    t = tmpl;
    mkdir((t + "/home").c_str(), 0755);
    table = t + "/mounts";
    std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n/dev/sda2 " << t << "/home ext4 rw 0 0\n";
    savedTable = fsMountTablePath;
    savedInfo = fsMountInfoPath;
    // The global keeps a pointer into the member string, so table must not change until TearDown.
    fsMountTablePath = table.c_str();
    fsMountInfoPath = "/nonexistent";
  }
  void TearDown() override {
    fsMountTablePath = savedTable;
    fsMountInfoPath = savedInfo;
    std::system(("rm -rf " + t).c_str());
  }
  std::string t, table;
  const char* savedTable = nullptr;
  const char* savedInfo = nullptr;
};

// What lies between the mount point and the old fs moves to the front of hl: home/ann/docs with
// "/d" becomes home with "/ann/docs/d", and the full name stays equal.
TEST_F(ParseUncName, TakesTheFileSpaceOfTheMountPointAndKeepsTheName) {
  struct Case {
    std::string fs, hl, ll;
    std::string wantFs, wantHl;
  };
  const std::string home = t + "/home";
  for (const Case& c : {Case{home, "/ann", "/x", home, "/ann"},
                        Case{home + "/ann/docs", "/d", "/x", home, "/ann/docs/d"},  // below its mount point
                        Case{t + "/other", "", "/y", "/", t + "/other"},
                        Case{"/", "/etc", "/passwd", "/", "/etc"}}) {
    fileSpec_t* spec = fmNewFileSpec(c.fs.c_str(), c.hl.c_str(), c.ll.c_str());
    // Held as a std::string because the parse may rebuild the spec's cached name.
    std::string before = fmGetFullName(spec);
    ASSERT_EQ(0, fmParseUncName(spec)) << c.fs;
    EXPECT_EQ(c.wantFs, spec->fs) << c.fs;
    EXPECT_EQ(c.wantHl, spec->hl) << c.fs;
    EXPECT_EQ(before, fmGetFullName(spec)) << c.fs;
    EXPECT_EQ(0, spec->fsIsUncName);
    EXPECT_EQ(0, spec->driveLetter);
    fmDeleteFileSpec(spec);
  }
}

TEST_F(ParseUncName, AVolumeOrAnOverlongNameLeavesTheSpecAlone) {
  std::string home = t + "/home";
  fileSpec_t* spec = fmNewFileSpec((home + "/ann").c_str(), "/a", "/b");
  // With a volume set the call succeeds but skips the lookup, which would have cut fs back to
  // home.
  fmSetVolume(spec, "VOL1");
  ASSERT_EQ(0, fmParseUncName(spec));
  EXPECT_EQ(home + "/ann", spec->fs);
  fmDeleteFileSpec(spec);

  // One slash plus FS_NAME_SIZE letters exceeds that size by one; the call fails and fs stays
  // whole.
  std::string longName = "/" + std::string(FS_NAME_SIZE, 'n');
  spec = fmNewFileSpec(longName.c_str(), "", "");
  EXPECT_EQ(RC_PATH_TOO_LONG, fmParseUncName(spec));
  EXPECT_EQ(longName, spec->fs);
  fmDeleteFileSpec(spec);
}

}  // namespace
