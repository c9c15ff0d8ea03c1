// Object names: the checks of each part's first character and the joined
// path, and the version the library reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "apirc.h"
#include "objname.h"
#include "zqvapi.h"

namespace {

// The tests fill a name record from three strings and hand it to two library calls: checkDirDel,
// which judges the parts as given, and getFullPath, which joins them into one path. Copies are cut
// one byte short of each field, and the memset beforehand turns that spare byte into the
// terminator. A test that wants a field without a terminator overwrites it afterwards.
ApiObjectName nameOf(const std::string& fs, const std::string& hl, const std::string& ll) {
  ApiObjectName n;
  std::memset(&n, 0, sizeof n);
  std::memcpy(n.fs, fs.data(), std::min(fs.size(), sizeof n.fs - 1));
  std::memcpy(n.hl, hl.data(), std::min(hl.size(), sizeof n.hl - 1));
  std::memcpy(n.ll, ll.data(), std::min(ll.size(), sizeof n.ll - 1));
  n.objType = ZQV_OBJ_FILE;
  return n;
}

// The fs and ll parts must begin with a slash; hl may also begin with * or ?. Each refused part
// has its own return code.
TEST(ObjectName, EachPartIsCheckedByItsFirstCharacter) {
  struct Case {
    const char *fs, *hl, *ll;
    int rc;
  } cases[] = {
      {"/fs", "", "/f", 0},
      {"/fs", "/docs/2024", "/plan", 0},
      {"/fs", "*", "/f", 0},
      {"/fs", "?x", "/f", 0},
      {"", "/d", "/f", ZQV_RC_INVALID_FSNAME},
      {"fs", "/d", "/f", ZQV_RC_INVALID_FSNAME},
      {"/fs", "docs", "/f", API_RC_BAD_HLNAME},
      {"/fs", "/d", "f", API_RC_BAD_LLNAME},
      {"/fs", "/d", "", API_RC_BAD_LLNAME},
  };
  for (const Case& c : cases) {
    ApiObjectName n = nameOf(c.fs, c.hl, c.ll);
    EXPECT_EQ(checkDirDel(&n), c.rc) << c.fs << "|" << c.hl << "|" << c.ll;
  }
}

// For //fs and //dir/// the runs of slashes shrink to one and the last is dropped, giving /fs/dir.
// A path that is nothing but slashes keeps one.
TEST(ObjectName, TheFullPathCollapsesSlashesAndDropsATrailingOne) {
  struct Case {
    const char *fs, *hl, *ll, *path;
    int rc;
  } cases[] = {
      {"/fs", "", "/f", "/fs/f", 0},
      {"//fs", "//dir///", "", "/fs/dir", 0},
      {"/", "", "", "/", 0},
      {"/", "/", "/", "/", 0},
      {"/fs", "/a//b", "/c/", "/fs/a/b/c", 0},
      {"", "", "", "", API_RC_BAD_PATH},
      {"fs", "/d", "/f", "", API_RC_BAD_PATH},
  };
  for (const Case& c : cases) {
    ApiObjectName n = nameOf(c.fs, c.hl, c.ll);
    char out[kApiFullPathSize] = "";
    EXPECT_EQ(getFullPath(out, &n), c.rc) << c.fs << "|" << c.hl << "|" << c.ll;
    if (c.rc == 0) {
      EXPECT_STREQ(out, c.path);
    }
  }
  ApiObjectName n = nameOf("/fs", "", "/f");
  EXPECT_EQ(getFullPath(nullptr, &n), ZQV_RC_INVALID_PARM);
}

TEST(ObjectName, TheLongestNameFitsTheOutput) {
  ApiObjectName n = nameOf("/" + std::string(1023, 'a'), "/" + std::string(1023, 'b'), "/" + std::string(255, 'c'));
  // The caller's fields need not end inside themselves.
  std::memset(n.ll, 'c', sizeof n.ll);
  // The memset also overwrote the leading slash, which a valid name needs.
  n.ll[0] = '/';
  char out[kApiFullPathSize];
  ASSERT_EQ(getFullPath(out, &n), 0);
  // The last part counts 257 characters with no terminator among them, so the join has to stop at
  // the field's size.
  EXPECT_EQ(std::strlen(out), 1024u + 1024u + 257u);
}

TEST(Version, IsAlwaysThreeOneEight) {
  // Starting from nines shows that the call writes all three fields.
  ApiVersion v{9, 9, 9};
  zqvQueryApiVersion(&v);
  EXPECT_EQ(v.version, 3);
  EXPECT_EQ(v.release, 1);
  EXPECT_EQ(v.level, 8);
  zqvQueryApiVersion(nullptr);
}

}  // namespace
