// The server file-space table against the stand-in.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "corrstable.h"
#include "fsinfo.h"
#include "fsregister.h"
#include "heap.h"
#include "objectname.h"
#include "standinfixture.h"

namespace {

class ServerTable : public StandInTest {
 protected:
  void TearDown() override {
    delete_CorrSTable(t);
    StandInTest::TearDown();
  }
  // The stand-in, a session signed on to it and a table for NODE1.
  Sess_o* begin(const std::vector<std::string>& args = {}) {
    if (!start(args)) {
      ADD_FAILURE() << srv->error();
      return nullptr;
    }
    Sess_o* s = signedOn();
    if (s) t = new_CorrSTable(s, "NODE1");
    return t ? s : nullptr;
  }
  std::vector<std::string> names() {
    std::vector<std::string> v;
    for (_CorrSInfo* e = t->ctGetNextItem(t, nullptr); e; e = t->ctGetNextItem(t, e)) v.push_back(e->fsName);
    return v;
  }
  corrSTable_t* t = nullptr;
};

TEST_F(ServerTable, FilledFromTheQueryAndLookedUp) {
  Sess_o* s = begin();
  ASSERT_NE(s, nullptr);
  uint32_t usr = addOnServer(s, "/usr");
  uint32_t root = addOnServer(s, "/");
  addOnServer(s, "/mac", "NTW:MAC");  // another platform's: not this client's
  uint32_t home = addOnServer(s, "/home", "EXT4", 3);
  EXPECT_EQ(0, t->ctGetNumEntries(t));

  ASSERT_EQ(0, t->ctGetTable(t));
  EXPECT_EQ((std::vector<std::string>{"/usr", "/", "/home"}), names());
  ASSERT_EQ(0, t->ctGetTable(t));  // filled again, not doubled
  EXPECT_EQ((std::vector<std::string>{"/usr", "/", "/home"}), names());

  _CorrSInfo** index = t->ctMakeIndexArray(t);
  ASSERT_NE(index, nullptr);
  EXPECT_STREQ("/", index[0]->fsName);
  EXPECT_STREQ("/home", index[1]->fsName);
  EXPECT_STREQ("/usr", index[2]->fsName);
  EXPECT_EQ(nullptr, index[3]);
  zqvFree(index, __FILE__, __LINE__);

  _CorrSInfo* h = t->ctFindItem(t, home, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h, t->ctFindItem(t, 0, "/home"));
  EXPECT_EQ(t->ctFindItem(t, usr, nullptr), t->ctFindItem(t, usr, "/home"));  // the number alone counts
  EXPECT_EQ(nullptr, t->ctFindItem(t, 0, "/HOME"));
  EXPECT_EQ(nullptr, t->ctFindItem(t, 999, nullptr));
  EXPECT_EQ(nullptr, t->ctFindItem(t, 0, nullptr));
  EXPECT_NE(std::string::npos, errorLog().find("without a number or a name")) << errorLog();

  EXPECT_EQ(home, t->ctGetfsID(t, h));
  EXPECT_STREQ("/home", t->ctGetFilespaceName(t, h));
  EXPECT_EQ(t->ctGetFilespaceName(t, h), t->ctGetFsAccess(t, h));
  EXPECT_STREQ("EXT4", t->ctGetFilespaceType(t, h));
  EXPECT_EQ(0u, t->ctGetfsID(t, nullptr));
  EXPECT_EQ(nullptr, t->ctGetFilespaceName(t, nullptr));
  char letter[3];
  t->ctGetDriveLetter(t, h, letter);
  EXPECT_STREQ("C:", letter);
  EXPECT_EQ(kNoDate, dateText(t->ctGetBackStartDate(t, h)));
  EXPECT_EQ(kNoDate, dateText(t->ctGetBackCompleteDate(t, h)));

  // The dates recorded on the server come with the next filling.
  ASSERT_EQ(0, fsIncrDateUpdate(s, root, "/", FS_UPD_BACK_START, nullptr));
  ASSERT_EQ(0, fsIncrDateUpdate(s, root, "/", FS_UPD_BACK_COMPLETE, nullptr));
  ASSERT_EQ(0, t->ctGetTable(t));
  EXPECT_EQ(kClock, dateText(t->ctGetBackStartDate(t, t->ctFindItem(t, root, nullptr))));
  EXPECT_EQ(kClock, dateText(t->ctGetBackCompleteDate(t, t->ctFindItem(t, root, nullptr))));

  EXPECT_EQ(0, t->ctRemTable(t));
  EXPECT_EQ(0, t->ctGetNumEntries(t));
  EXPECT_EQ(nullptr, t->ctMakeIndexArray(t));
}

TEST_F(ServerTable, PointedAtAnotherNode) {
  Sess_o* s = begin({"--node", "NODE2=PW2"});
  ASSERT_NE(s, nullptr);
  addOnServer(s, "/data");
  ASSERT_EQ(0, t->ctGetTable(t));
  EXPECT_EQ(1, t->ctGetNumEntries(t));
  // NODE2 opens nothing to NODE1: the table shows none of its file spaces.
  EXPECT_STREQ("NODE2", ctTempSetFromNode(t, s, "NODE2"));
  EXPECT_EQ(0, t->ctGetTable(t));
  EXPECT_EQ(0, t->ctGetNumEntries(t));
  auto q = zqtest::lastWith(srv->log(), "in", "pattern");
  ASSERT_TRUE(q);
  EXPECT_EQ("NODE2", q->get("node"));
}

// A malformed answer empties the table and leaves the session in step.
TEST_F(ServerTable, AHostileAnswerIsRefusedAndTheRestDrained) {
  Sess_o* s = begin({"--hostile", "pair"});
  ASSERT_NE(s, nullptr);
  unsigned char info[8] = {};
  ASSERT_EQ(0, cuFSAdd(s, "/a", "EXT4", info, 8, '/', 0, 0, 1, 0, 1));
  ASSERT_EQ(0, cuFSAdd(s, "/b", "EXT4", info, 8, '/', 0, 0, 1, 0, 1));
  EXPECT_EQ(RC_PROTOCOL_ERROR, t->ctGetTable(t));
  EXPECT_EQ(0, t->ctGetNumEntries(t));
  EXPECT_NE(std::string::npos, errorLog().find("ctGetTable: reading")) << errorLog();
  ASSERT_EQ(0, t->ctGetTable(t));  // the hostile answer plays once
  EXPECT_EQ((std::vector<std::string>{"/a", "/b"}), names());
}

TEST_F(ServerTable, CheckAddFileSpaceRegistersAndKeepsTheTableInStep) {
  Sess_o* s = begin();
  ASSERT_NE(s, nullptr);
  fileSpec_t* spec = fmNewFileSpec("/", "/etc", "/hosts");
  uint32_t number = 0;
  size_t m = mark();
  ASSERT_EQ(0, t->ctCheckAddFileSpace(t, "/", 2, &number, spec));
  auto added = fsVerbs(m);
  ASSERT_EQ((std::vector<std::string>{"FSQry", "FSAdd", "FSQry"}), fsVerbNames(m));
  fsInfo_t fi{};
  ASSERT_EQ(0, GetFSInfo("/", &fi));
  EXPECT_EQ("/", added[1].get("name"));
  EXPECT_EQ(fi.fsType, added[1].get("fstype"));
  EXPECT_EQ("0000000000000002", added[1].get("info"));  // seven zeros and the drive number
  EXPECT_EQ(47u, added[1].num("delimiter"));
  EXPECT_EQ(fi.fsCapacity, added[1].num("capacity"));
  EXPECT_NE(0u, number);
  EXPECT_EQ(number, spec->fsID);
  _CorrSInfo* e = t->ctFindItem(t, number, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e, t->ctFindItem(t, 0, "/"));
  EXPECT_EQ(2, e->info[7]);
  EXPECT_EQ(kNoDate, dateText(e->backStartDate));

  // Known to the server and held by the table: the server's record is
  // refreshed and the table left as it is.
  m = mark();
  uint32_t again = 0;
  ASSERT_EQ(0, t->ctCheckAddFileSpace(t, "/", 2, &again, spec));
  EXPECT_EQ(number, again);
  auto refreshed = fsVerbs(m);
  ASSERT_EQ((std::vector<std::string>{"FSQry", "FSUpd"}), fsVerbNames(m));
  EXPECT_EQ(224u, refreshed[1].num("selector"));
  EXPECT_EQ(number, refreshed[1].num("number"));
  EXPECT_EQ(47u, refreshed[1].num("delimiter"));
  EXPECT_EQ(fi.fsCapacity, refreshed[1].num("capacity"));
  EXPECT_TRUE(refreshed[1].has("occupancy"));
  EXPECT_FALSE(refreshed[1].has("name"));
  EXPECT_EQ(e, t->ctFindItem(t, number, nullptr));
  EXPECT_EQ(1, t->ctGetNumEntries(t));

  // Known to the server, not yet to the table: the table gains it.
  ASSERT_EQ(0, t->ctRemTable(t));
  ASSERT_EQ(0, t->ctCheckAddFileSpace(t, "/", 2, &again, spec));
  EXPECT_EQ(number, again);
  EXPECT_EQ(1, t->ctGetNumEntries(t));

  // A file system that cannot be described is not registered.
  fileSpec_t* missing = fmNewFileSpec("/no/such/file/system", "", "");
  m = mark();
  EXPECT_NE(0, t->ctCheckAddFileSpace(t, "/no/such/file/system", 0, &again, missing));
  EXPECT_TRUE(fsVerbNames(m).empty());
  fmDeleteFileSpec(missing);
  fmDeleteFileSpec(spec);
}

// The server loses the file space it was asked to add: 162.
TEST_F(ServerTable, AFileSpaceStillMissingAfterTheAddGives162) {
  Sess_o* s = begin({"--vote-txn", "2=abort:19"});
  ASSERT_NE(s, nullptr);
  fileSpec_t* spec = fmNewFileSpec("/", "", "");
  uint32_t number = 99;
  size_t m = mark();
  EXPECT_EQ(162, t->ctCheckAddFileSpace(t, "/", 0, &number, spec));
  // The add's reason 19 counts as success, and the number is read back.
  EXPECT_EQ((std::vector<std::string>{"FSQry", "FSAdd", "FSQry"}), fsVerbNames(m));
  EXPECT_EQ((std::vector<uint64_t>{2, 19, 2}), endReasons(m));
  EXPECT_EQ(0u, number);
  EXPECT_EQ(0, t->ctGetNumEntries(t));
  EXPECT_NE(std::string::npos, errorLog().find("reading the query for file space / ended with code 2"))
      << errorLog();
  fmDeleteFileSpec(spec);
}

TEST_F(ServerTable, LoadsOnceForAServerPathParse) {
  Sess_o* s = begin();
  ASSERT_NE(s, nullptr);
  addOnServer(s, "/");
  addOnServer(s, "/home");
  char fs[FS_NAME_SIZE], form[FS_NAME_SIZE], rest[PATH_MAX];
  size_t m = mark();
  ctTempSetFromNode(t, s, "NODE1");
  ASSERT_EQ(0, psParseServerFS(nullptr, s, t, "NODE1", "/home/ann/deep/er/x", fs, form, rest));
  EXPECT_STREQ("/home", fs);
  EXPECT_STREQ("/ann/deep/er/x", rest);
  EXPECT_EQ((std::vector<std::string>{"FSQry"}), fsVerbNames(m));
}

}  // namespace
