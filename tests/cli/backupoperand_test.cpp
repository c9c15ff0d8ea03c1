// The backup request the commands build for an operand: which
// names mean a directory's contents, which force files only, what makes a
// whole file space, and what each kind of command adds.
#include <gtest/gtest.h>

#include "backupcmds.h"
#include "clcfixture.h"
#include "objectname.h"
#include "zqvccb.h"

namespace {

class BackupOperand : public clctest::RepoTest {
 protected:
  void TearDown() override {
    zqvcCB = zqvcCB_t{};
    RepoTest::TearDown();
  }
};

TEST_F(BackupOperand, FromTheOperandAndTheOptions) {
  struct Case {
    const char *hl, *ll;
    zqBackType_t kind;
    int filesOnlyOption, dirsOnlyOption;
    // What the request holds.
    int wildcards, baseDir, filesOnly, wholeFs, topLevel, rootDir, subdirs, sparseTree, listMode;
  } cases[] = {
      // A directory's contents: files only is the option's alone.
      {"/dir", "/*", BACK_TYPE_INCREMENTAL, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, LIST_MODE_PER_DIR},
      {"/dir", "/*", BACK_TYPE_INCREMENTAL, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, LIST_MODE_PER_DIR},
      // Any other pattern forces files only, unless directories only is asked.
      {"/dir", "/*.txt", BACK_TYPE_INCREMENTAL, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, LIST_MODE_PER_DIR},
      {"/dir", "/a?", BACK_TYPE_SELECTIVE, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, LIST_MODE_PER_DIR},
      // No directory and no file: the whole file space, read at once.
      {"", "", BACK_TYPE_INCREMENTAL, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, LIST_MODE_ALL},
      // A name directly under the file space's root.
      {"", "/f", BACK_TYPE_INCREMENTAL, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, LIST_MODE_PER_DIR},
      {"", "/f", BACK_TYPE_SELECTIVE, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, LIST_MODE_PER_DIR},
      // An archive always sends the parents first.
      {"/dir", "/f", BACK_TYPE_ARCHIVE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, LIST_MODE_PER_DIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hl) + c.ll + " kind " + std::to_string(c.kind));
    zqvcCB.filesOnly = c.filesOnlyOption;
    zqvcCB.dirsOnly = c.dirsOnlyOption;
    fileSpec_t* f = fmNewFileSpec("/data", c.hl, c.ll);
    BackupSpec b = zqcBuildBackupSpec(f, c.kind);
    EXPECT_EQ(b.backType, c.kind);
    EXPECT_EQ(b.wildcards, c.wildcards);
    EXPECT_EQ(b.baseDir, c.baseDir);
    EXPECT_EQ(b.filesOnly, c.filesOnly);
    EXPECT_EQ(b.dirsOnly, c.dirsOnlyOption);
    EXPECT_EQ(b.wholeFs, c.wholeFs);
    EXPECT_EQ(b.topLevel, c.topLevel);
    EXPECT_EQ(b.rootDir, c.rootDir);
    EXPECT_EQ(b.subdirs, c.subdirs);
    EXPECT_EQ(b.sparseTree, c.sparseTree);
    EXPECT_EQ(b.listMode, c.listMode);
    fmDeleteFileSpec(f);
  }
}

TEST_F(BackupOperand, ArchiveCarriesTheDescriptionAndDeleteFiles) {
  std::snprintf(zqvcCB.description, sizeof zqvcCB.description, "monthly");
  zqvcCB.deleteFiles = 1;
  zqvcCB.volInformation = 1;
  fileSpec_t* f = fmNewFileSpec("/data", "/dir", "/f");
  BackupSpec a = zqcBuildBackupSpec(f, BACK_TYPE_ARCHIVE);
  EXPECT_STREQ(a.description, "monthly");
  EXPECT_EQ(a.deleteFiles, 1);
  EXPECT_EQ(a.rootDir, 1) << "-VOLINFORMATION";
  BackupSpec s = zqcBuildBackupSpec(f, BACK_TYPE_SELECTIVE);
  EXPECT_EQ(s.description, nullptr);
  EXPECT_EQ(s.deleteFiles, 0) << "only an archive deletes";
  fmDeleteFileSpec(f);
}

}  // namespace
