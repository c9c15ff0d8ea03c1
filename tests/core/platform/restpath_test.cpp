/*
 * Runs path creation, access checks, deletion and attribute setting against real files in a
 * scratch directory. The calls take a file spec, built from three name parts or by specOf from a
 * full path, and each test deletes the specs it makes. Permission cases run inside asPlainUser,
 * whose lambda folds its findings into a number that the outer test expects to be 0.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "attrib.h"
#include "fiotest.h"
#include "restpath.h"

namespace {

using fiotest::specOf;
using fiotest::spit;

class RestPath : public fiotest::Scratch {
 protected:
  // False covers both a path that is missing and one that is there but is no directory. stat
  // follows links, so a link to a directory counts as one.
  bool isDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
};

TEST_F(RestPath, MkDirPathMakesTheMissingDirectories) {
  // The low-level name is the object, not part of the path.
  fileSpec_t* spec = fmNewFileSpec("/", (dir + "/a/b/c").c_str(), "/file");
  char errorPath[1024] = "";
  ASSERT_EQ(fioMkDirPath(spec, errorPath), 0);
  EXPECT_TRUE(isDir(path("a/b/c")));
  EXPECT_FALSE(isDir(path("a/b/c/file")));
  EXPECT_EQ(fioMkDirPath(spec, errorPath), 0);  // already there
  fmDeleteFileSpec(spec);

  // A regular file stands where the path needs a directory. The error path must name that
  // component, dir/f, and not the full dir/f/b/c.
  spit(path("f"), "x");
  spec = fmNewFileSpec("/", (dir + "/f/b/c").c_str(), "/file");
  EXPECT_EQ(fioMkDirPath(spec, errorPath), RC_FIO_NOT_A_DIR);
  EXPECT_EQ(std::string(errorPath), path("f"));
  fmDeleteFileSpec(spec);

  // A file space of its own: the walk stops at it.
  spec = fmNewFileSpec(dir.c_str(), "/x/y", "/file");
  ASSERT_EQ(fioMkDirPath(spec, nullptr), 0);
  EXPECT_TRUE(isDir(path("x/y")));
  fmDeleteFileSpec(spec);

  // The name is 1 + 1030 = 1031 characters, more than errorPath's 1024 bytes, and must be refused
  // with its own code.
  std::string longHl = "/" + std::string(1030, 'l');
  spec = fmNewFileSpec("/", longHl.c_str(), "/file");
  EXPECT_EQ(fioMkDirPath(spec, errorPath), RC_PATH_TOO_LONG);
  fmDeleteFileSpec(spec);
}

TEST_F(RestPath, MkDirPathDeniedAsAPlainUser) {
  // Mode 0755 lets the plain user enter the directory but not create in it, so the first missing
  // component, a, is the one that fails and is reported.
  ASSERT_EQ(mkdir(path("closed").c_str(), 0755), 0);
  std::string hl = dir + "/closed/a";
  int rc = asPlainUser([&] {
    fileSpec_t* spec = fmNewFileSpec("/", hl.c_str(), "/file");
    char errorPath[1024] = "";
    int r = fioMkDirPath(spec, errorPath);
    fmDeleteFileSpec(spec);
    return r == RC_FIO_MKDIR_DENIED && std::string(errorPath) == hl ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(RestPath, AccessChecks) {
  spit(path("ro"), "x", 0444);
  spit(path("rw"), "hello", 0644);
  spit(path("secret"), "x", 0600);
  fileSpec_t* ro = specOf(path("ro"));
  fileSpec_t* rw = specOf(path("rw"));
  fileSpec_t* missing = specOf(path("missing"));
  // The same file and the same W_OK give RC_ACCESS_DENIED to the plain user below, so the code
  // depends on who asks.
  EXPECT_EQ(fioCheckFileAccess(ro, W_OK), RC_FIO_ROOT_READONLY);
  EXPECT_EQ(fioCheckFileAccess(missing, W_OK), RC_NOT_FOUND);
  EXPECT_EQ(fioCheckFileAccess(missing, F_OK), RC_NOT_FOUND);
  EXPECT_EQ(fioCheckFileAccess(rw, W_OK), 0);
  // A check that succeeds also leaves the size on the spec: "hello" gives 5.
  EXPECT_EQ(rw->sizeCheck, 1);
  EXPECT_EQ(pkGet64Lo(rw->rememberedSize), 5u);
  std::string roPath = path("ro"), secretPath = path("secret");
  int rc = asPlainUser([&] {
    fileSpec_t* a = specOf(roPath);
    fileSpec_t* s = specOf(secretPath);
    // Each failed check sets a bit of its own, so a result of 5 (1 + 4) points at the first and
    // third checks.
    int bits = 0;
    if (fioCheckFileAccess(a, W_OK) != RC_ACCESS_DENIED) bits |= 1;
    if (fioCheckFileAccess(a, R_OK) != 0) bits |= 2;
    if (fioCheckFileAccess(s, R_OK) != RC_ACCESS_DENIED) bits |= 4;
    // Existence needs no read permission on the file, so F_OK succeeds where R_OK was denied.
    if (fioCheckFileAccess(s, F_OK) != 0) bits |= 8;
    fmDeleteFileSpec(a);
    fmDeleteFileSpec(s);
    return bits;
  });
  EXPECT_EQ(rc, 0);
  fmDeleteFileSpec(ro);
  fmDeleteFileSpec(rw);
  fmDeleteFileSpec(missing);
}

TEST_F(RestPath, DeleteLeavesDirectories) {
  ASSERT_EQ(mkdir(path("d").c_str(), 0755), 0);
  spit(path("f"), "x");
  ASSERT_EQ(symlink("nowhere", path("l").c_str()), 0);
  for (const char* name : {"d", "f", "l"}) {
    fileSpec_t* spec = specOf(path(name));
    if (std::string(name) == "l") {
      EXPECT_EQ(fioIsSymlinkToNowhere(spec), 1);
    }
    EXPECT_EQ(fioDelete(spec), 0) << name;
    fmDeleteFileSpec(spec);
  }
  struct stat st;
  // lstat, because stat would fail on the dangling link whether or not it had been removed. The
  // directory survives although its delete returned 0.
  EXPECT_EQ(lstat(path("d").c_str(), &st), 0);
  EXPECT_NE(lstat(path("f").c_str(), &st), 0);
  EXPECT_NE(lstat(path("l").c_str(), &st), 0);
  fileSpec_t* spec = specOf(path("f"));
  EXPECT_EQ(fioDelete(spec), RC_NOT_FOUND);
  fmDeleteFileSpec(spec);
}

TEST_F(RestPath, ChgAttribSetsOwnerModeAndTimes) {
  spit(path("f"), "x", 0600);
  uid_t plain = plainUser();
  Attrib a{};
  a.dep.mode = S_IFREG | 0640;
  a.dep.uid = plain;
  a.dep.gid = gid;
  a.dep.atime = 1100000000;
  a.dep.mtime = 1000000000;
  fileSpec_t* spec = specOf(path("f"));
  EXPECT_EQ(FIOChgAttrib(spec, &a), 0);
  struct stat st;
  ASSERT_EQ(stat(path("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, plain);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtime, 1000000000);
  EXPECT_EQ(st.st_atime, 1100000000);
  EXPECT_EQ(FIOChgAttrib(spec, nullptr), 0);

  // A plain user whose chown is refused leaves mode and times alone.
  spit(path("g"), "x", 0600);
  // The plain user owns g and could change its mode and times alone. Only the move to group 0 is
  // refused, and that must hold back the rest.
  chown(path("g").c_str(), plain, gid);
  struct stat before;
  stat(path("g").c_str(), &before);
  std::string g = path("g");
  Attrib other = a;
  other.dep.uid = plain;
  other.dep.gid = 0;  // a group the user is not in
  other.dep.mode = S_IFREG | 0666;
  int rc = asPlainUser([&] {
    fileSpec_t* s = specOf(g);
    int r = FIOChgAttrib(s, &other);
    fmDeleteFileSpec(s);
    return r;
  });
  // The refusal is not reported as an error, so only the stat below shows that nothing was
  // changed.
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(stat(g.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_mtime, before.st_mtime);
  EXPECT_EQ(fioResetAttrib(spec), 0);
  fmDeleteFileSpec(spec);
}

}  // namespace
