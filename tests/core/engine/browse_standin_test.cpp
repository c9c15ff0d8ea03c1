// Browsing queries against the storage-server stand-in: one directory
// object, the stored directories of a tree level by level, the node's
// archive descriptions, and the check of an access rule's pattern.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "browse.h"
#include "clientoptions.h"
#include "corrstable.h"
#include "enginestandin.h"
#include "optobject.h"
#include "pool.h"

using namespace enginetest;

namespace {

bool sameDate(const nfDate& a, const nfDate& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What a browse handed out: "parent path|name|depth|last|a" ("a" when the
// entry has attributes of its own).
struct Browse {
  // Both start at -1, so a browse whose first call fails leaves last at -1, and a test can tell
  // that no next call was made.
  int first = -1, last = -1;
  int count = 0;
  std::vector<std::string> entries;
};

// The attribute pointer is only tested for null, never read. The root has neither parent path nor
// name, so with attributes it prints as "||0|1|a".
std::string entry(const std::string& path, const char* name, int depth, int isLast, const void* attrib) {
  return path + "|" + name + "|" + std::to_string(depth) + "|" + std::to_string(isLast) + (attrib ? "|a" : "");
}

// Runs a whole browse: the first call yields the root and the count, and the next calls yield one
// directory each until one of them returns a code other than 0.
Browse servBrowse(Sess_o* s, int type, const char* path, const char* node = "NODE1", uint32_t fsID = 7) {
  Browse b;
  const char* name = nullptr;
  const Attrib* a = nullptr;
  const ServerAttrib* sa = nullptr;
  b.first = hlGetFirstServSubDir(s, type, fsID, BACK_STATE_ACTIVE, path, &name, &a, &sa, &b.count, node, "*",
                                 nullptr);
  // Without a tree there is nothing to step through, so the next call is not made after a failure.
  if (b.first != 0) return b;
  b.entries.push_back(entry("", name, 0, 1, a));
  char p[DT_SUBDIR_PATH_SIZE];
  int depth = 0, isLast = 0;
  // Any code but 0 ends the loop and is kept, so the caller can tell the regular RC_FINISHED from
  // an error.
  while ((b.last = hlGetNextServSubDir(p, &name, &a, &sa, &depth, &isLast)) == 0)
    b.entries.push_back(entry(p, name, depth, isLast, a));
  return b;
}

class BrowseStandIn : public EngineStandInTest {
 protected:
  // A stored tree: directory objects, and files whose directories have no
  // object of their own.
  void storeTree(Sess_o* s) {
    // The number is the inode that a query gives back. /u/c, /w and /w/deep have no object and can
    // be known only through the files below them, while /top lies in the root and adds no
    // directory.
    store(s, {{"", "/", true, 100},
              {"", "/u", true, 1},
              {"/u", "/a", true, 2},
              {"/u/a", "/x", true, 3},
              {"/u", "/b", true, 4},
              {"", "/v", true, 5},
              {"/u/c", "/f", false, 6},
              {"/w/deep", "/g", false, 7},
              {"", "/top", false, 8}});
  }
};

TEST_F(BrowseStandIn, OneObjectFoundAndNotFound) {
  Sess_o* s = startSignedOn();
  // An entry with a description becomes an archive copy and one without becomes a backup version,
  // so each store call here creates one of both.
  store(s, {{"/u", "/d", true, 1}, {"/u", "/d", true, 1, "first"}});  // 09:00
  store(s, {{"/u", "/d", true, 2}, {"/u", "/d", true, 2, "second"}});  // 09:01, the active version
  struct Case {
    const char* what;
    int type;
    uint8_t state;
    const char* ll;
    const char* description;
    const nfDate* toDate;
    int rc;
    uint64_t inode;  // 0: nothing found
    nfDate inserted;
  };
  // half lies between the two stores and early before both, which separates "the older version"
  // from "no version yet".
  const nfDate half = at(9, 0, 30), early = at(8, 0, 0);
  // Finding nothing has two forms: an unknown name or description returns 2, but a known name with
  // no version at the asked date returns 0 with a zeroed result.
  const std::vector<Case> cases = {
      {"the active version", HL_BACKUP, BACK_STATE_ACTIVE, "/d", nullptr, nullptr, 0, 2, at(9, 1, 0)},
      {"the newest of all versions", HL_BACKUP, BACK_STATE_ANY, "/d", nullptr, nullptr, 0, 2, at(9, 1, 0)},
      {"the inactive one", HL_BACKUP, BACK_STATE_INACTIVE, "/d", nullptr, nullptr, 0, 1, at(9, 0, 0)},
      {"none stored by then", HL_BACKUP, BACK_STATE_ANY, "/d", nullptr, &early, 0, 0, {}},
      {"the one stored by then", HL_BACKUP, BACK_STATE_ANY, "/d", nullptr, &half, 0, 1, at(9, 0, 0)},
      {"no such name", HL_BACKUP, BACK_STATE_ANY, "/nothing", nullptr, nullptr, 2, 0, {}},
      {"an archive copy by description", HL_ARCHIVE, 0, "/d", "first", nullptr, 0, 1, at(9, 0, 0)},
      {"the newest archive copy", HL_ARCHIVE, 0, "/d", "*", nullptr, 0, 2, at(9, 1, 0)},
      {"no such description", HL_ARCHIVE, 0, "/d", "third", nullptr, 2, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The date stays in force after a query, so each case sets or clears it. Otherwise the 08:00
    // of one case would hide everything from the cases after it.
    if (c.toDate)
      hlSettoDate(c.toDate);
    else
      hlResettoDate();
    fileSpec_t* f = spec("/u", c.ll);
    Attrib a;
    ServerAttrib sa;
    // Filled with 0xFF so that the zero inode and zero date expected for "nothing found" prove
    // that the call cleared both records itself.
    std::memset(static_cast<void*>(&a), 0xFF, sizeof a);
    std::memset(static_cast<void*>(&sa), 0xFF, sizeof sa);
    EXPECT_EQ(hlQryOneObj(s, c.type, f, c.state, "NODE1", "*", 1, &a, &sa, c.description), c.rc);
    EXPECT_EQ(a.dep.inode, c.inode);
    EXPECT_TRUE(sameDate(sa.insDate, c.inserted));
    if (c.inode) {
      EXPECT_EQ(sa.objType, 2);
      EXPECT_STREQ(f->hl, "/u");
      EXPECT_STREQ(f->ll, "/d");
    }
  }
}

TEST_F(BrowseStandIn, StoredSubDirectoriesOfARealTree) {
  Sess_o* s = startSignedOn();
  storeTree(s);
  // Stored after the moment called before, so the point-in-time case must leave out /v/later while
  // /v itself stays.
  store(s, {{"/v", "/later", true, 9}});  // 09:01
  struct Case {
    const char* what;
    const char* path;
    bool slow;            // the session has an owner: the files are asked too
    const nfDate* toDate;
    std::vector<std::string> entries;
  };
  const nfDate before = at(9, 0, 30);
  // Entries come depth first with siblings in name order, and the last flag marks the final
  // sibling. In the slow cases /u/c appears without "a", and /u/b therefore changes from last (1)
  // to not last (0). Below a path, the root and the path's own components are listed without
  // attributes.
  const std::vector<Case> cases = {
      {"fast, the whole file space", "", false, nullptr,
       {"||0|1|a", "|u|1|0|a", "/u|a|2|0|a", "/u/a|x|3|1|a", "/u|b|2|1|a", "|v|1|1|a", "/v|later|2|1|a"}},
      {"fast, the root named", "/", false, nullptr,
       {"||0|1|a", "|u|1|0|a", "/u|a|2|0|a", "/u/a|x|3|1|a", "/u|b|2|1|a", "|v|1|1|a", "/v|later|2|1|a"}},
      {"slow: directories of stored files too", "", true, nullptr,
       {"||0|1|a", "|u|1|0|a", "/u|a|2|0|a", "/u/a|x|3|1|a", "/u|b|2|0|a", "/u|c|2|1", "|v|1|0|a",
        "/v|later|2|1|a", "|w|1|1", "/w|deep|2|1"}},
      {"point in time", "", false, &before,
       {"||0|1|a", "|u|1|0|a", "/u|a|2|0|a", "/u/a|x|3|1|a", "/u|b|2|1|a", "|v|1|1|a"}},
      {"below a path", "/u", false, nullptr, {"||0|1", "|u|1|1", "/u|a|2|0|a", "/u/a|x|3|1|a", "/u|b|2|1|a"}},
      {"below a path with a delimiter", "/u/", false, nullptr,
       {"||0|1", "|u|1|1", "/u|a|2|0|a", "/u/a|x|3|1|a", "/u|b|2|1|a"}},
      {"below a path, slow", "/u", true, nullptr,
       {"||0|1", "|u|1|1", "/u|a|2|0|a", "/u/a|x|3|1|a", "/u|b|2|0|a", "/u|c|2|1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one session, so the owner is set every time and not left over from the case
    // before.
    s->sessSetString(s, sfOwner, c.slow ? "alice" : "");
    if (c.toDate)
      hlSettoDate(c.toDate);
    else
      hlResettoDate();
    Browse b = servBrowse(s, HL_BACKUP, c.path);
    const std::vector<std::string>& want = c.entries;
    EXPECT_EQ(b.first, 0);
    EXPECT_EQ(b.entries, want);
    // The count includes the root and is handed out by the first call: 7 for the whole file space,
    // 5 below /u.
    EXPECT_EQ(b.count, static_cast<int>(want.size()));
    EXPECT_EQ(b.last, RC_FINISHED);
    EXPECT_EQ(theTree, nullptr);
    char p[DT_SUBDIR_PATH_SIZE];
    const char* name;
    int depth, isLast;
    // Asking again after the end is allowed and gives the same code, although the tree is already
    // gone.
    EXPECT_EQ(hlGetNextServSubDir(p, &name, nullptr, nullptr, &depth, &isLast), RC_FINISHED);
  }
}

TEST_F(BrowseStandIn, NothingStoredGivesTwoAndLeavesNoTree) {
  Sess_o* s = startSignedOn();
  storeTree(s);
  for (const char* path : {"", "/nowhere"}) {
    SCOPED_TRACE(path);
    // File space 99 holds no objects, so even the root path finds nothing. As no next call
    // follows, the failed first call must itself leave theTree null.
    Browse b = servBrowse(s, HL_BACKUP, path, "NODE1", 99);
    EXPECT_EQ(b.first, 2);
    EXPECT_EQ(theTree, nullptr);
  }
  // Only backup versions are stored: an archive browse below the root finds
  // nothing (the root's own object is asked as a backup version).
  Browse b = servBrowse(s, HL_ARCHIVE, "/u", "NODE1", 7);
  EXPECT_EQ(b.first, 2);
  EXPECT_EQ(theTree, nullptr);
}

TEST_F(BrowseStandIn, StoredArchiveDirectories) {
  Sess_o* s = startSignedOn();
  store(s, {{"", "/u", true, 1, "x"}, {"/u", "/a", true, 2, "x"}, {"/u/a", "/deep", true, 3, "y"},
            {"/u", "/b", true, 4, "x"}, {"/u/b", "/f", false, 5, "x"}});
  // The file /u/b/f adds no entry, and no archive entry carries attributes, not even directories
  // stored as objects.
  Browse all = servBrowse(s, HL_ARCHIVE, "");
  EXPECT_EQ(all.entries,
            (std::vector<std::string>{"||0|1", "|u|1|1", "/u|a|2|0", "/u/a|deep|3|1", "/u|b|2|1"}));
  // The level right below the path is there too.
  Browse below = servBrowse(s, HL_ARCHIVE, "/u");
  // Equal only because everything stored lies below /u: the root and /u are listed as the way down
  // to the path.
  EXPECT_EQ(below.entries, all.entries);
}

TEST_F(BrowseStandIn, ArchiveDescriptions) {
  // These arguments concern the third connection; s is the first and gets its answers without
  // being asked to go on.
  Sess_o* s = startSignedOn({"--conn", "3", "--desc-confirm", "1"});
  store(s, {{"/u", "/f", false, 1, "alpha"}, {"/u", "/g", false, 2, "beta"}, {"/v", "/h", false, 3, "alpha"},
            {"/v", "/i", false, 4, "gamma 2024"}});
  // Each call has its own list and pool. The texts are copied into strings before both are
  // destroyed, so the result does not depend on their memory.
  auto descriptions = [&](Sess_o* session, const char* pattern, int confirmYes, int* rc) {
    LinkedList_t* list = new_LinkedList(nullptr);
    int pool = mpCreate(4);
    *rc = hlQryUniqueArchDescr(session, list, pool, pattern, "NODE1", "*", confirmYes);
    std::vector<std::string> out;
    for (llNode_t* n = list->head; n; n = n->next) {
      auto* item = static_cast<hlArchDescItem*>(n->data);
      out.push_back(std::string(item->description) + "/" + std::to_string(item->number));
    }
    delete_LinkedList(list);
    mpDestroy(pool);
    return out;
  };
  int rc = -1;
  // Four objects give three items, because alpha is used by /u/f and /v/h and is counted as 2.
  EXPECT_EQ(descriptions(s, "*", 1, &rc), (std::vector<std::string>{"alpha/2", "beta/1", "gamma 2024/1"}));
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(descriptions(s, "g*", 1, &rc), std::vector<std::string>{"gamma 2024/1"});
  // A pattern that matches nothing is no error here: the list stays empty and the code is 0, not
  // 2.
  EXPECT_EQ(descriptions(s, "delta", 1, &rc), std::vector<std::string>{});
  EXPECT_EQ(rc, 0);
  struct Case {
    const char* pattern;
    int unique;
  };
  // unique becomes 1 when no archive copy matches the text, and a wildcard counts as a match too.
  for (const Case& c : {Case{"alpha", 0}, Case{"alp*", 0}, Case{"delta", 1}}) {
    SCOPED_TRACE(c.pattern);
    int unique = -1;
    EXPECT_EQ(hlIsDescriptionUnique(s, c.pattern, "NODE1", "*", 1, &unique), 0);
    EXPECT_EQ(unique, c.unique);
  }

  // A server that asks to go on after every answer (the third connection).
  signedOn();
  Sess_o* asked = signedOn();
  EXPECT_EQ(descriptions(asked, "*", 1, &rc).size(), 3u);
  EXPECT_EQ(rc, 0);
  // With confirmYes 0 the query stops at the server's first question. The description received by
  // then stays in the list, and the code tells that the list is incomplete.
  EXPECT_EQ(descriptions(asked, "*", 0, &rc).size(), 1u);
  EXPECT_EQ(rc, RC_QRY_STOPPED);
}

TEST_F(BrowseStandIn, DescriptionQueriesNeedTheServersCapability) {
  Sess_o* s = startSignedOn({"--func-bits", "5"});
  int unique = -1;
  EXPECT_EQ(hlIsDescriptionUnique(s, "*", "NODE1", "*", 1, &unique), RC_NO_CAPABILITY);
  // Still the starting value: a refused query does not write its result.
  EXPECT_EQ(unique, -1);
  LinkedList_t* list = new_LinkedList(nullptr);
  EXPECT_EQ(hlQryUniqueArchDescr(s, list, 1, "*", "NODE1", "*", 1), RC_NO_CAPABILITY);
  delete_LinkedList(list);
  // No transaction reached the server, so the client refuses by itself before sending anything.
  EXPECT_EQ(zqtest::count(srv->log(), "in", "BeginTxn"), 0u);
}

TEST_F(BrowseStandIn, AccessRulePatterns) {
  Sess_o* s = startSignedOn();
  const uint32_t home = addOnServer(s, "/home");
  addOnServer(s, "/empty");
  // /f exists only as a backup version and /g only as an archive copy, so the same pattern matches
  // for one type and fails for the other.
  store(s, {{"/u", "/f", false, 1}, {"/u", "/g", false, 2, "year"}}, home);
  corrSTable_t* table = new_CorrSTable(s, "NODE1");
  ASSERT_NE(table, nullptr);
  struct Case {
    const char* pattern;
    int type;
    int rc;
    const char* hl;  // of the names asked about
    const char* ll;
    bool asked;      // a query went to the server
  };
  const std::vector<Case> cases = {
      {"*", HL_BACKUP, HL_ACCESS_MATCHED, "*", "/*", false},
      {"*", HL_ARCHIVE, HL_ACCESS_MATCHED, "*", "/*", false},
      {"/home/u/f", HL_BACKUP, HL_ACCESS_MATCHED, "/u", "/f", true},
      {"{/home}/u/*", HL_BACKUP, HL_ACCESS_MATCHED, "/u", "/*", true},
      {"/home/u/", HL_BACKUP, HL_ACCESS_MATCHED, "/u", "/*", true},
      {"/home/*/f", HL_BACKUP, HL_ACCESS_MATCHED, "/*", "/f", true},
      {"/home/u/g", HL_BACKUP, HL_ACCESS_NO_MATCH, "/u", "/g", true},
      {"/home/u/g", HL_ARCHIVE, HL_ACCESS_MATCHED, "/u", "/g", true},
      {"/home/u/f", HL_ARCHIVE, HL_ACCESS_NO_MATCH, "/u", "/f", true},
      {"/empty/x", HL_BACKUP, HL_ACCESS_NO_MATCH, "", "/x", true},
      {"/elsewhere/x", HL_BACKUP, HL_ACCESS_NO_FS, "/elsewhere", "/x", false},
      {"{/home/u/f", HL_BACKUP, HL_ACCESS_BAD_PATTERN, nullptr, nullptr, false},
  };
  auto queries = [&] {
    auto log = srv->log();
    return zqtest::count(log, "in", "BackQry") + zqtest::count(log, "in", "ArchQry");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    size_t before = queries();
    // Starts as null: the call creates the spec, and the test has to delete it. That holds for the
    // failed matches too, except for the bad pattern.
    fileSpec_t* f = nullptr;
    EXPECT_EQ(buValidateAccess(s, c.type, &f, table, c.pattern), c.rc);
    if (c.hl) {
      ASSERT_NE(f, nullptr);
      EXPECT_STREQ(f->hl, c.hl);
      EXPECT_STREQ(f->ll, c.ll);
      fmDeleteFileSpec(f);
    } else {
      EXPECT_EQ(f, nullptr);
    }
    // A query's line is logged before its answers go out.
    EXPECT_EQ(queries() > before, c.asked);
  }
  delete_CorrSTable(table);
}

TEST_F(BrowseStandIn, TheInterfaceLibraryGivesItsOwnFileSpec) {
  Sess_o* s = startSignedOn();
  store(s, {{"/u", "/f", false, 1}});
  ASSERT_EQ(optSetClientType(opt, ctCLAPI), 0);
  // Here the caller brings the spec, and no table is passed. The spec's names are changed along
  // with the pattern before the second query.
  fileSpec_t* given = spec("/u", "/f");
  EXPECT_EQ(buValidateAccess(s, HL_BACKUP, &given, nullptr, "{/home}/u/f"), HL_ACCESS_MATCHED);
  fmSetFileName(given, "/zzz");
  EXPECT_EQ(buValidateAccess(s, HL_BACKUP, &given, nullptr, "{/home}/u/zzz"), HL_ACCESS_NO_MATCH);
  EXPECT_EQ(buValidateAccess(s, HL_BACKUP, &given, nullptr, "*"), HL_ACCESS_MATCHED);
  // The same pointer as before: "*" rewrites the caller's spec in place, clearing the file space
  // and its number, and does not replace it.
  EXPECT_EQ(given, specs.back());
  EXPECT_STREQ(given->fs, "");
  EXPECT_STREQ(given->hl, "*");
  EXPECT_STREQ(given->ll, "/*");
  EXPECT_EQ(given->fsID, 0u);
}

}  // namespace
