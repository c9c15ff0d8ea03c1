// The restore object and its restore request, and the list of restartable
// restores: what the constructor and the two request routines derive, the
// restart entry's options block, and what the restart query reports.
#include <gtest/gtest.h>

#include <cstring>

#include "clientoptions.h"
#include "corrstable.h"
#include "filespaceverbs.h"
#include "enginetest.h"
#include "restfixture.h"

using namespace resttest;

namespace {

// These tests need a session and use the fixture's obj, spec and rrec. Where a table is run
// through prepare, dropRestore ends the round so that no setting or report carries over.
class RestObjTest : public RestTest {};

// The receive buffer follows the session's flag and the media mode follows two options together:
// asking needs tapePrompt on and a client that is not quiet. The second row has the prompt on and
// still expects waiting.
TEST_F(RestObjTest, TheObjectFollowsTheSessionAndTheOptions) {
  struct Case {
    bool large, tapePrompt, quiet;
    uint32_t buffer;
    int mediaMode;
  } cases[] = {
      {true, true, false, REST_RECV_LARGE, MEDIA_MODE_ASK},
      {false, true, true, REST_RECV_SMALL, MEDIA_MODE_WAIT},  // a quiet client never prompts
      {false, false, false, REST_RECV_SMALL, MEDIA_MODE_WAIT},
  };
  ASSERT_TRUE(start());
  for (const auto& c : cases) {
    // The flag and the options are set before the constructor runs, since the values checked are
    // those it has derived by the time it returns.
    s->sessSetBool(s, sfLargeBuffers, c.large);
    options()->tapePrompt = c.tapePrompt;
    options()->msgMode = c.quiet ? 0 : 4;
    RestoreObj_t* o = new_RestoreObj(s, REST_TYPE_BACKUP, nullptr, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->recvBufSize, c.buffer);
    EXPECT_EQ(o->mediaMode, c.mediaMode);
    EXPECT_EQ(o->pool, -1);
    delete_RestoreObj(o);
  }
  // Deleting null must be harmless. There is nothing to compare, so getting past this line is the
  // check.
  delete_RestoreObj(nullptr);
}

// versionState is 255 once inactive or latest is set and 1 otherwise. A delete keeps every object
// type in the row with both wholeDir and subdirs; with wholeDir alone it narrows to files and
// switches filesOnly on.
TEST_F(RestObjTest, TheFinalSpecDerivesItsSelectors) {
  struct Case {
    const char* what;
    int function;
    bool inactive, latest, wholeDir, subdirs, dirsOnly;
    int versionState, objTypeSel, filesOnly;
  } cases[] = {
      {"inactive alone forces latest", REST_FUNC_RESTORE, true, false, false, false, false, 255, REST_OBJSEL_ALL, 0},
      {"active versions by default", REST_FUNC_RESTORE, false, false, false, false, false, 1, REST_OBJSEL_ALL, 0},
      {"directories only", REST_FUNC_RESTORE, false, true, false, false, true, 255, REST_OBJSEL_DIRS, 0},
      {"delete all of a directory with subdirs", REST_FUNC_ARCH_DELETE, false, false, true, true, false, 1,
       REST_OBJSEL_ALL, 0},
      {"any other delete: files only", REST_FUNC_ARCH_DELETE, false, false, true, false, false, 1, REST_OBJSEL_FILES, 1},
  };
  ASSERT_TRUE(start());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // For a function other than REST_FUNC_RESTORE, prepare makes an archive object, so the delete
    // rows run on that type.
    prepare("a/*", nullptr, c.function);
    spec.inactive = c.inactive;
    spec.latest = c.latest;
    spec.wholeDir = c.wholeDir;
    spec.subdirs = c.subdirs;
    spec.dirsOnly = c.dirsOnly;
    // The routine is called directly because build would go on to query the server, and the
    // derived fields are there without that.
    ASSERT_EQ(rmInitFinalSpec(obj, &spec), 0);
    EXPECT_EQ(obj->versionState, c.versionState);
    EXPECT_EQ(obj->objTypeSel, c.objTypeSel);
    EXPECT_EQ(spec.filesOnly, c.filesOnly);
    // The condition covers both flags together, so latest must come out as 1 in the row that sets
    // inactive alone.
    EXPECT_EQ(spec.latest, c.inactive || c.latest ? 1 : 0);
    EXPECT_STREQ(spec.description, "*");
    EXPECT_NE(obj->dirTree, nullptr);
    dropRestore();
  }
}

// The return value says whether the whole path exists, and len gives the length of its existing
// front part, cut at a directory boundary. For dest/x/y/z with y missing, the result is 0 and the
// length that of dest/x.
TEST_F(RestObjTest, TheExistingPartOfTheTargetPathIsMeasured) {
  ASSERT_TRUE(start());
  std::filesystem::create_directories(dir + "/dest/x");
  struct Case {
    std::string destPath;
    std::string existing;
    int whole;
  } cases[] = {
      {dir + "/dest/x", dir + "/dest/x", 1},
      {dir + "/dest/x/y/z", dir + "/dest/x", 0},
      {dir + "/nothere/y", dir, 0},
  };
  for (const auto& c : cases) {
    fileSpec_t* src = fmNewFileSpec(root.c_str(), "/a", "/f");
    fileSpec_t* dst = fmNewFileSpec("/", c.destPath.c_str(), "/");
    // The start value is not 0, so a call that left len untouched would show up.
    uint32_t len = 99;
    EXPECT_EQ(DoesTargetPathExist(src, dst, &len), c.whole) << c.destPath;
    EXPECT_EQ(len, c.existing.size()) << c.destPath;
    fmDeleteFileSpec(src);
    fmDeleteFileSpec(dst);
  }
}

// The options block: preservePath, replace, subdirs, u16 length and source,
// u16 length and destination, ifNewer.
std::vector<unsigned char> block(const std::string& src, const std::string& dst, bool withIfNewer = true) {
  std::vector<unsigned char> b = {2, 3, 1};
  for (const std::string* n : {&src, &dst}) {
    // The length goes in high byte first: 1025 becomes 4 and then 1, the second cast keeping just
    // the low eight bits.
    b.push_back(static_cast<unsigned char>(n->size() >> 8));
    b.push_back(static_cast<unsigned char>(n->size()));
    b.insert(b.end(), n->begin(), n->end());
  }
  // The byte is optional at the end of the block: a block that stops after the destination must
  // still be accepted.
  if (withIfNewer) b.push_back(1);
  return b;
}

// Parsing an entry works on bytes in memory, so the plain engine fixture is enough and no server
// is started.
class RestartEntryTest : public EngineTest {};

TEST_F(RestartEntryTest, TheOptionsBlockIsReadFieldByFieldAndNeverCut) {
  cuRestQryResp_t r{};
  r.objType = 5;
  // The value 2 in the last of these bytes is expected again as mountPrompt. The first byte and
  // byte32 hold 7 and 9, so reading either of them instead would be noticed.
  r.bytes24to27[0] = 7;
  r.bytes24to27[3] = 2;
  r.byte32 = 9;
  r.txnByteLimit = 1000;
  r.confirmFileSize = 2000;
  r.restoreNumber = 77;
  r.date.year[0] = 0x07;
  r.date.year[1] = 0xE6;
  struct Case {
    const char* what;
    // Strings with a NUL inside are built with an explicit length, because the plain constructor
    // would stop at the NUL. Setting b[4] to 200 changes the low byte of the source length, which
    // then claims far more than the block holds.
    std::vector<unsigned char> bytes;
    int rc;
  } cases[] = {
      {"whole", block("/fs/a/*", "/tmp/d/"), 0},
      {"no ifNewer byte", block("/fs/a/*", "", false), 0},
      {"source longer than the block", [] { auto b = block("/fs/a", ""); b[4] = 200; return b; }(), RC_PROTOCOL_ERROR},
      {"cut inside the head", {2, 3}, RC_PROTOCOL_ERROR},
      {"source longer than its field", block(std::string(1025, 'x'), ""), RC_PROTOCOL_ERROR},
      {"a NUL inside a name", block(std::string("/fs\0x", 5), ""), RC_PROTOCOL_ERROR},
      // The client counts each name with its terminator; that one alone is taken.
      {"each name's NUL counted", block(std::string("/fs/a/*\0", 8), std::string("/tmp/d/\0", 8)), 0},
      {"a NUL before the counted one", block(std::string("/fs/a/*\0\0", 9), ""), RC_PROTOCOL_ERROR},
      {"a NUL alone before the name's end", block(std::string("/fs/a/\0*\0", 9), ""), RC_PROTOCOL_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RestartEntry_t e{};
    EXPECT_EQ(createRestartEntry(&e, &r, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), "NODE1", "root"),
              c.rc);
    // After a refusal the entry's contents are left unchecked.
    if (c.rc != 0) continue;
    EXPECT_STREQ(e.nodeName, "NODE1");
    EXPECT_EQ(e.preservePath, 2);
    EXPECT_EQ(e.replace, 3);
    EXPECT_EQ(e.subdirs, 1);
    // The accepted rows share this source, so one comparison serves them. It also shows that a
    // counted terminator does not become part of the name.
    EXPECT_STREQ(e.sourceName, "/fs/a/*");
    EXPECT_EQ(e.mountPrompt, 2);
    EXPECT_EQ(e.objType, 5);
    EXPECT_EQ(e.restoreId, 77u);
    EXPECT_EQ(e.word1, 1000u);
    EXPECT_EQ(std::memcmp(&e.pitDate, &r.date, sizeof r.date), 0);
  }
}

// A saved entry has to give back a full request: source with its file space, destination, replace
// mode and point in time. Only /data is added as a file space here, so the source under /elsewhere
// must be refused.
TEST_F(RestObjTest, ARestartEntryBecomesARestoreRequestAgain) {
  ASSERT_TRUE(start());
  unsigned char info[8] = {};
  ASSERT_EQ(cuFSAdd(s, "/data", "EXT4", info, 8, '/', 0, 0, 2048000, 0, 1536000), 0);
  corrSTable_t* table = new_CorrSTable(s, "NODE1");
  ASSERT_NE(table, nullptr);
  struct Case {
    const char* source;
    const char* dest;
    uint8_t preserve;
    int rc;
  } cases[] = {
      {"/data/a/*", "/tmp/back/", PRESERVE_SUBTREE, 0},
      {"/data/a/f", "", PRESERVE_NONE, 0},
      {"/elsewhere/a/f", "", PRESERVE_SUBTREE, RC_RESTART_BAD_SOURCE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // This provides the restore object and an initialised spec. The operand "x" does not matter,
    // as the names under test come from the entry.
    prepare("x");
    RestartEntry_t e{};
    std::strcpy(e.nodeName, "NODE1");
    std::strcpy(e.owner, "root");
    std::strcpy(e.sourceName, c.source);
    std::strcpy(e.destName, c.dest);
    e.preservePath = c.preserve;
    e.replace = REPLACE_ALL;
    e.subdirs = 1;
    e.mountPrompt = 1;
    e.objType = REST_OBJSEL_ALL;
    // One byte of the date other than 0 is enough for pitSet to be expected.
    e.pitDate.year[0] = 0x07;
    EXPECT_EQ(rmInitRestartObjs(obj, &spec, &e, table), c.rc);
    if (c.rc == 0) {
      EXPECT_NE(spec.source->fsID, 0u);
      // An empty destination name in the entry must become a null dest, not a spec with empty
      // names.
      EXPECT_EQ(spec.dest != nullptr, c.dest[0] != 0);
      // The open mode comes from the entry's REPLACE_ALL, which takes in read-only targets.
      EXPECT_EQ(spec.openMode, OPEN_REPLACE_READONLY);
      EXPECT_EQ(spec.restartable, 1);
      EXPECT_EQ(spec.pitSet, 1);
      EXPECT_EQ(spec.subdirs, 1);
      EXPECT_EQ(obj->mediaMode, MEDIA_MODE_ASK);
      // PRESERVE_NONE drops the directory structure, so the request narrows to files even though
      // the entry asked for REST_OBJSEL_ALL.
      EXPECT_EQ(spec.filesOnly, c.preserve == PRESERVE_NONE ? 1 : 0);
      EXPECT_EQ(obj->objTypeSel, c.preserve == PRESERVE_NONE ? REST_OBJSEL_FILES : REST_OBJSEL_ALL);
    }
    dropRestore();
  }
  // The rounds share the table, so it is freed after the last of them.
  delete_CorrSTable(table);
}

TEST_F(RestObjTest, TheRestartQueryReportsNoneOnlyWhenThereIsNone) {
  ASSERT_TRUE(start());
  RestartList_t* list = new_RestartList();
  ASSERT_NE(list, nullptr);
  // The code 2 means that there is nothing to restart. The list must then be empty, and asking it
  // for item 0 must give null.
  EXPECT_EQ(rmGetRestartList(s, "NODE1", "", list), 2);
  EXPECT_EQ(list->GetNumEntries(list), 0);
  EXPECT_EQ(list->GetItemAt(list, 0), nullptr);
  delete_RestartList(list);
  srv.reset();

  // A connection lost while the answers are read is a failure, not "none".
  ASSERT_TRUE(start({"--drop-on", "VB_RestoreQry"}));
  list = new_RestartList();
  int rc = rmGetRestartList(s, "NODE1", "", list);
  // The exact failure code is left open. What counts is that it is neither 0, which would pass for
  // success, nor 2, which would pass for an empty answer.
  EXPECT_NE(rc, 0);
  EXPECT_NE(rc, 2);
  delete_RestartList(list);
}

}  // namespace
