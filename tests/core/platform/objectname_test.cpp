/*
 * Exercises file specs, which hold a name in three parts (fs, hl, ll) and build the full name and
 * full path from them on request. The built strings are cached behind validity flags, so many
 * tests build a name, change one part and then look at the flag, the pointer or the rebuilt text.
 * Others follow ownership: a spec's strings live in a memory pool, which a copy may share with its
 * source or not. The rest cover delimiters, name spaces and small text helpers. Core
 * initialisation has to succeed before a test body runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "objectname.h"
#include "heap.h"
#include "pool.h"

namespace {

class FileSpec : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(zqCoreInit(), 0); }
  void TearDown() override { zqCoreCleanUp(); }
};

TEST_F(FileSpec, FullNameJoinsTheParts) {
  // The path is fs plus hl and the full name adds ll, but an fs of "/" adds no second slash: "/" +
  // "/usr" + "/lib" gives "/usr/lib". Root is 1 only where ll is empty and hl is empty or "/", so
  // "/" + "" + "/unix" gives 0.
  struct Case {
    const char *fs, *hl, *ll, *full, *path;
    int root;
  } cases[] = {
      {"/", "/usr", "/lib", "/usr/lib", "/usr", 0},
      {"/", "", "/unix", "/unix", "/", 0},
      {"/", "", "", "/", "/", 1},
      {"/home", "/ann", "/x", "/home/ann/x", "/home/ann", 0},
      {"/home", "", "", "/home", "/home", 1},
      {"/home", "/", "", "/home/", "/home/", 1},
      {"/", "/", "", "/", "/", 1},
      {"/", "/etc", "", "/etc", "/etc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fs) + "|" + c.hl + "|" + c.ll);
    fileSpec_t* spec = fmNewFileSpec(c.fs, c.hl, c.ll);
    ASSERT_NE(spec, nullptr);
    EXPECT_STREQ(fmGetFullName(spec), c.full);
    EXPECT_EQ(spec->fnIsRoot, c.root);
    EXPECT_STREQ(fmGetFullPath(spec), c.path);
    fmDeleteFileSpec(spec);
  }
}

// Null names are stored as empty strings, so readers of a fresh spec need no null check. The
// setter on a null path and the delete of a null spec must be harmless too.
TEST_F(FileSpec, NewSpecDefaultsAndNullNames) {
  fileSpec_t* spec = fmNewFileSpec(nullptr, nullptr, nullptr);
  ASSERT_NE(spec, nullptr);
  for (const char* s : {spec->fs, spec->hl, spec->ll, spec->aggrName, spec->volume, spec->serverName,
                        spec->targetService, spec->altPathName, spec->altFileName, spec->newPathName,
                        spec->newFileName}) {
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "");
  }
  EXPECT_EQ(spec->dirDelimiter, '/');
  EXPECT_STREQ(spec->dirDelimiterStr, "/");
  EXPECT_STREQ(spec->volDelimiter, "/");
  EXPECT_EQ(spec->srvDelimiter, '\\');
  EXPECT_STREQ(spec->srvDelimiterStr, "\\");
  EXPECT_EQ(spec->tsaType, 9);
  EXPECT_EQ(spec->fsID, 0u);
  EXPECT_EQ(fmSetPathName(spec, nullptr), 0);
  EXPECT_STREQ(spec->hl, "");
  fmDeleteFileSpec(spec);
  fmDeleteFileSpec(nullptr);
}

// The path depends on fs and hl, the full name on all three parts. A setter must therefore drop
// just the caches its part feeds, or a getter would return stale text.
TEST_F(FileSpec, SettersInvalidateTheirCaches) {
  fileSpec_t* spec = fmNewFileSpec("/home", "/ann", "/a");
  char* path = fmGetFullPath(spec);
  EXPECT_STREQ(fmGetFullName(spec), "/home/ann/a");
  // A new low-level name keeps the directory's cached path.
  ASSERT_EQ(fmSetFileName(spec, "/b"), 0);
  EXPECT_EQ(spec->fullPathValid, 1);
  EXPECT_EQ(fmGetFullPath(spec), path);
  EXPECT_STREQ(fmGetFullName(spec), "/home/ann/b");
  // The length counts characters of the source, slash included: 2 of "/cdef" stores "/c", and
  // below 4 of "/bob/extra" stores "/bob".
  ASSERT_EQ(fmzSetFileName(spec, "/cdef", 2), 0);
  EXPECT_STREQ(fmGetFullName(spec), "/home/ann/c");
  ASSERT_EQ(fmzSetPathName(spec, "/bob/extra", 4), 0);
  EXPECT_STREQ(fmGetFullPath(spec), "/home/bob");
  ASSERT_EQ(fmSetFileSpace(spec, "/data"), 0);
  EXPECT_STREQ(fmGetFullName(spec), "/data/bob/c");
  // Setters that touch no name part leave the caches alone.
  char* full = fmGetFullName(spec);
  fmSetAggrName(spec, "agg");
  fmSetfsID(spec, 42);
  fmSetAltPathName(spec, "/alt");
  EXPECT_EQ(fmGetFullName(spec), full);
  // The volume is no part of the full name, so that cache stays valid while the network name's
  // flag is down.
  ASSERT_EQ(fmSetVolume(spec, "vol"), 0);
  EXPECT_EQ(spec->ntwNameValid, 0);
  EXPECT_EQ(spec->fullNameValid, 1);
  fmSetDriveLetter(spec, 'c');
  EXPECT_EQ(spec->driveLetter, 'C');
  fmDeleteFileSpec(spec);
}

TEST_F(FileSpec, LocalDriveFormAndServerPaths) {
  fileSpec_t* spec = fmNewFileSpec("/vol", "/dir", "/f");
  fmSetDriveLetter(spec, 'd');
  // For a local spec the drive letter stands in for fs: "/vol" gives way to "D:", and the
  // lower-case 'd' has been raised.
  fmSetFsIsLocal(spec, 1);
  EXPECT_STREQ(fmGetFullName(spec), "D:/dir/f");
  fmSetNTWServer(spec, "srv");
  // The network form keeps fs despite the drive letter: "srv", the server delimiter "\", then
  // "/vol", "/dir" and "/f".
  EXPECT_STREQ(fmGetNTWFullName(spec), "srv\\/vol/dir/f");
  fmSetTsaType(spec, 0);
  fmSetPathName(spec, "/dir");  // invalidates the cached path
  EXPECT_STREQ(fmGetFullPath(spec), "srv\\/vol/dir");
  // Type 6 puts the literal "DIRECTORY:" where type 0 puts fs. The path is set again because the
  // one built for type 0 is still cached.
  fmSetTsaType(spec, 6);
  fmSetPathName(spec, "/dir");
  EXPECT_STREQ(fmGetFullPath(spec), "srv\\DIRECTORY:/dir");
  fmDeleteFileSpec(spec);
}

TEST_F(FileSpec, CopiesAndDuplicates) {
  fileSpec_t* spec = fmNewFileSpec("/home", "/ann", "/x");
  fmSetAltFileName(spec, "/alt");
  spec->further1 = 7;
  const char* full = fmGetFullName(spec);

  // This copy shares the source's pool, so it gets no delete of its own; deleting the source ends
  // both.
  fileSpec_t* copy = fmCopyFileSpec(spec);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->pool, spec->pool);  // lives and dies with its source
  EXPECT_NE(copy->hl, spec->hl);
  EXPECT_STREQ(fmGetFullName(copy), full);
  EXPECT_STREQ(copy->altFileName, "/alt");
  EXPECT_EQ(copy->further1, 7);
  EXPECT_EQ(fmCopyFileSpec(nullptr), nullptr);

  fileSpec_t* dup = fmFileSpecDup(spec);
  ASSERT_NE(dup, nullptr);
  EXPECT_NE(dup->pool, spec->pool);
  EXPECT_EQ(dup->fullNameValid, 1);
  EXPECT_EQ(dup->further1, 7);
  // Works on the duplicate's cached full name, which came over already valid. The source must keep
  // its lower case, which shows that the two caches are separate.
  fmUpperCaseFullName(dup);
  EXPECT_STREQ(fmGetFullName(dup), "/HOME/ANN/X");
  EXPECT_STREQ(fmGetFullName(spec), "/home/ann/x");

  int pool = mpCreate(1);
  // Specs made in a caller's pool are released by mpDestroy below, not by fmDeleteFileSpec. A bad
  // pool number or a null source yields null.
  fileSpec_t* inPool = fmMPCopyFileSpec(pool, spec);
  ASSERT_NE(inPool, nullptr);
  EXPECT_EQ(inPool->pool, pool);
  EXPECT_EQ(inPool->further1, 0);  // only the whole copies carry those words
  EXPECT_EQ(fmMPCopyFileSpec(-1, spec), nullptr);
  EXPECT_EQ(fmMPCopyFileSpec(pool, nullptr), nullptr);
  fileSpec_t* made = fmMPNewFileSpec(pool, "agg", "/", "/usr", "/bin");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->aggrName, "agg");
  EXPECT_STREQ(fmGetFullName(made), "/usr/bin");

  // The source goes first on purpose: the reads that follow would touch freed memory if the
  // duplicate or the pool copy still pointed into it.
  fmDeleteFileSpec(spec);
  EXPECT_STREQ(fmGetFullName(dup), "/HOME/ANN/X");  // independent of its source
  EXPECT_STREQ(fmGetFullName(inPool), "/home/ann/x");
  fmDeleteFileSpec(dup);
  mpDestroy(pool);
}

TEST_F(FileSpec, RenamedOverAndOverItsPoolStopsGrowing) {
  fileSpec_t* spec = fmNewFileSpec("/home", "/ann", "");
  // Gives 1 to 255 letters after the slash; i = 7 gives 1 + 259 % 255 = 5 times 'h'. As 37 and 255
  // share no factor, 255 successive values of i reach every length.
  auto nameOf = [](int i) { return std::string("/").append(1 + (i * 37) % 255, static_cast<char>('a' + i % 26)); };
  // The longest name once, then many of every length: the pool stays as it was.
  ASSERT_EQ(fmSetFileName(spec, std::string("/").append(255, 'z').c_str()), 0);
  // Building the full name here brings its buffer to its largest size as well, before the pool is
  // measured.
  ASSERT_NE(fmGetFullName(spec), nullptr);
  mpPoolInfo before{}, after{};
  ASSERT_EQ(mpGetPoolInfo(spec->pool, &before), 0);
  for (int i = 0; i < 20000; ++i) {
    std::string ll = nameOf(i);
    if (i % 2) {
      ASSERT_EQ(fmSetFileName(spec, ll.c_str()), 0);
    } else {
      // The extra "tail" lies beyond the given length, so it would show up in ll if the bounded
      // setter read too far.
      std::string longer = ll + "tail";
      ASSERT_EQ(fmzSetFileName(spec, longer.c_str(), static_cast<int>(ll.size())), 0);
    }
    ASSERT_EQ(spec->ll, ll);
    ASSERT_EQ(fmGetFullName(spec), "/home/ann" + ll);
  }
  ASSERT_EQ(mpGetPoolInfo(spec->pool, &after), 0);
  // Equal block and free byte counts mean that the 20000 renames took no further pool memory, for
  // ll or for the cached full name.
  EXPECT_EQ(after.blockCount, before.blockCount);
  EXPECT_EQ(after.freeBytes, before.freeBytes);
  fmDeleteFileSpec(spec);
}

TEST_F(FileSpec, RenamingWritesIntoNoOtherString) {
  fileSpec_t* spec = fmNewFileSpec("/home", "/ann", "/first");
  ASSERT_EQ(fmSetFileName(spec, "/second"), 0);
  ASSERT_NE(fmGetFullName(spec), nullptr);
  fileSpec_t* copy = fmCopyFileSpec(spec);  // same pool, own strings
  fileSpec_t* dup = fmFileSpecDup(spec);
  // Each of the three specs is renamed in turn and the first is read again at the end, so a buffer
  // shared between any two would show the wrong name.
  ASSERT_EQ(fmSetFileName(spec, "/third"), 0);
  EXPECT_STREQ(fmGetFullName(spec), "/home/ann/third");
  ASSERT_EQ(fmSetFileName(copy, "/fourth"), 0);
  ASSERT_EQ(fmSetFileName(dup, "/fifth"), 0);
  EXPECT_STREQ(fmGetFullName(copy), "/home/ann/fourth");
  EXPECT_STREQ(fmGetFullName(dup), "/home/ann/fifth");
  EXPECT_STREQ(spec->ll, "/third");
  EXPECT_STREQ(fmGetFullName(spec), "/home/ann/third");

  // After a swap the old low-level name is the alternate one: left alone.
  ASSERT_EQ(fmSetAltFileName(spec, "/alt"), 0);
  ASSERT_EQ(fmSwapAltName(spec), 0);
  ASSERT_EQ(fmSetFileName(spec, "/after"), 0);
  EXPECT_STREQ(spec->altFileName, "/third");
  EXPECT_STREQ(spec->ll, "/after");

  // The new name may be taken from the old one.
  ASSERT_EQ(fmSetFileName(spec, spec->ll + 1), 0);
  EXPECT_STREQ(spec->ll, "after");
  // Source and destination overlap here: ll is "after", two characters on is "ter", and a length
  // of 2 leaves "te".
  ASSERT_EQ(fmzSetFileName(spec, spec->ll + 2, 2), 0);
  EXPECT_STREQ(spec->ll, "te");
  ASSERT_EQ(fmSetFileName(spec, nullptr), 0);
  EXPECT_STREQ(spec->ll, "");
  fmDeleteFileSpec(dup);
  fmDeleteFileSpec(spec);
}

TEST_F(FileSpec, ConcatMoveAndSwap) {
  fileSpec_t* spec = fmNewFileSpec("/", "/usr", "");
  // Both caches are filled first, since a flag found at 0 later proves something only if it was 1
  // before.
  fmGetFullName(spec);
  fmGetFullPath(spec);
  ASSERT_EQ(fmConCat(spec, "/share", FM_PART_HL), 0);
  EXPECT_EQ(spec->fullPathValid, 0);
  ASSERT_EQ(fmConCat(spec, "/doc", FM_PART_LL), 0);
  EXPECT_STREQ(fmGetFullName(spec), "/usr/share/doc");
  fmGetFullPath(spec);
  ASSERT_EQ(fmConCat(spec, "x", FM_PART_LL), 0);
  EXPECT_EQ(spec->fullPathValid, 1);
  EXPECT_EQ(spec->fullNameValid, 0);
  // Part 3 names neither hl nor ll: the call reports success and appends nothing.
  EXPECT_EQ(fmConCat(spec, "ignored", 3), 0);
  EXPECT_EQ(spec->fullNameValid, 0);
  EXPECT_STREQ(spec->hl, "/usr/share");

  // The last component of hl becomes ll and replaces the old one: "/usr/share" splits into "/usr"
  // and "/share", and "/docx" is gone.
  ASSERT_EQ(fmMoveHLtoLL(spec), 0);
  EXPECT_STREQ(spec->hl, "/usr");
  EXPECT_STREQ(spec->ll, "/share");
  EXPECT_STREQ(fmGetFullName(spec), "/usr/share");

  fmSetAltPathName(spec, "/alt/dir");
  fmSetAltFileName(spec, "/alt.f");
  ASSERT_EQ(fmSwapAltName(spec), 0);
  EXPECT_STREQ(fmGetFullName(spec), "/alt/dir/alt.f");
  EXPECT_STREQ(spec->altPathName, "/usr");
  fmDeleteFileSpec(spec);
}

TEST_F(FileSpec, Delimiters) {
  fileSpec_t* spec = fmNewFileSpec("/", "/a", "/b");
  fmGetFullName(spec);
  ASSERT_EQ(fmSetDelimiters(spec, 1), 0);  // tsaType 9: nothing changes
  EXPECT_EQ(spec->dirDelimiter, '/');
  EXPECT_EQ(spec->fullNameValid, 1);

  fmSetTsaType(spec, 0);
  fmSetDelimiters(spec, 1);
  EXPECT_EQ(spec->dirDelimiter, ':');
  EXPECT_STREQ(spec->dirDelimiterStr, ":");
  EXPECT_STREQ(spec->volDelimiter, "::");
  fmSetDelimiters(spec, 8);
  EXPECT_EQ(spec->dirDelimiter, '.');
  EXPECT_EQ(spec->reverse, 1);

  // Names kept in the colon form come back in the slash form.
  fmSetNameSpace(spec, 1);
  // Both '\' and ':' turn into '/', and a leading ":\" shrinks to one slash, so ":\file" becomes
  // "/file".
  fmSetPathName(spec, "\\dir:sub");
  fmSetFileName(spec, ":\\file");
  fmSetDelimiters(spec, 0);
  EXPECT_EQ(spec->dirDelimiter, '/');
  EXPECT_STREQ(spec->volDelimiter, ":");
  EXPECT_EQ(spec->reverse, 0);
  EXPECT_STREQ(spec->hl, "/dir/sub");
  EXPECT_STREQ(spec->ll, "/file");
  fmDeleteFileSpec(spec);

  volSpec_t* vs = fmNewVolSpec("/home");
  ASSERT_NE(vs, nullptr);
  EXPECT_STREQ(vs->fs, "/home");
  EXPECT_EQ(vs->tsaType, 9);
  // The same rule as for file specs: under type 9 the call changes nothing, under type 0 it does.
  fmSetVolDelimiters(vs, 1);
  EXPECT_EQ(vs->dirDelimiter, '/');
  fmSetVolTsaType(vs, 0);
  fmSetVolDelimiters(vs, 1);
  EXPECT_EQ(vs->dirDelimiter, ':');
  fmSetVolDriveLetter(vs, 'e');
  EXPECT_EQ(vs->driveLetter, 'E');
  fmDeleteVolSpec(vs);
}

TEST_F(FileSpec, DottedReversedNameSpace) {
  // The reversal is done in place, so it needs a writable array. Text before the first dot is
  // dropped, which leaves nothing of a name without dots.
  char name[] = "x.a.b.c";
  ASSERT_EQ(fmNDSReverse(name), 0);
  EXPECT_STREQ(name, ".c.b.a");
  char none[] = "nodots";
  fmNDSReverse(none);
  EXPECT_STREQ(none, "");

  fileSpec_t* spec = fmNewFileSpec("/", ".ou.org", ".cn");
  fmSetNameSpace(spec, 8);
  // Name space 8 reverses the joined name, not each part: ".ou.org" + ".cn" is ".ou.org.cn", read
  // back as ".cn.org.ou".
  EXPECT_STREQ(fmGetFullName(spec), ".cn.org.ou");
  fmDeleteFileSpec(spec);
}

TEST_F(FileSpec, SmallTextOperations) {
  EXPECT_EQ(fmCountDelimiters("/a/b/c", '/'), 3);
  EXPECT_EQ(fmCountDelimiters("", '/'), 0);
  // The count is a zero-based index of the delimiter where the result starts; one past the last
  // delimiter gives an empty string.
  EXPECT_STREQ(fmDirectoryAtCount("/a/b", 5, '/'), "");
  EXPECT_STREQ(fmDirectoryAtCount("/a/b", 0, '/'), "/a/b");
  EXPECT_STREQ(fmDirectoryAtCount("/a/b", 1, '/'), "/b");
  char text[] = "a\\b\\c\\d";
  // Only the first 4 characters are converted, so the backslash at index 5 stays.
  fmConvertCharacter(text, 4, '\\', '/');
  EXPECT_STREQ(text, "a/b/c\\d");
}

}  // namespace
