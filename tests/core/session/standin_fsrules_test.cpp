// File spaces and access rules end to end against the storage-server
// stand-in: every change and update selector as the server stores it, the
// query's end with and without answers, two sessions of one process
// querying side by side, a rule that opens one node's objects to another,
// and the server's hostile answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accessruleverbs.h"
#include "filespaceverbs.h"
#include "restoreverbs.h"
#include "standinverbs.h"

using namespace sesstest;

namespace {

// Sends file-space and access-rule requests through client sessions to a server started afresh for
// each scenario, then checks the return codes, what later queries read back and what the server
// logged as received. Both reading helpers send one query and fetch answers until a nonzero code,
// which they pass out through endRc, so a test can tell a finished list from an empty or malformed
// one. After a malformed answer the session has to be flushed before its next query, or that query
// would meet the remains of the old stream.
const unsigned char kInfo[8] = {0, 0, 0, 0, 0, 0, 0, 3};

struct FileSpace {
  std::string name, type;
  uint32_t number = 0;
  uint16_t infoLength = 0;
  Bytes info;
  char delimiter = 0;
  nfDate start{}, complete{};
};

// Every file space the query gives, and the code that ended it.
std::vector<FileSpace> query(Sess_o* s, const char* node, const char* pattern, int* endRc) {
  std::vector<FileSpace> out;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one.
  EXPECT_EQ(cuFSQry(s, node, pattern), 0);
  for (;;) {
    char name[1026], type[33];
    unsigned char info[FS_INFO_KEPT] = {};
    FileSpace f;
    uint16_t fsInfo = 0;
    int rc = cuGetFSQryResp(s, name, sizeof name, &f.number, type, sizeof type, info, &f.infoLength, &f.delimiter,
                            &fsInfo, &f.start, &f.complete);
    if (rc != 0) {
      *endRc = rc;
      return out;
    }
    f.name = name;
    f.type = type;
    // infoLength is the length reported with the answer and may exceed the local buffer, so the
    // copy stops at FS_INFO_KEPT. The field itself stays uncut for the tests to check.
    f.info.assign(info, info + std::min<uint16_t>(f.infoLength, FS_INFO_KEPT));
    out.push_back(f);
  }
}

// Joins name and number, as in "/home#1", so one vector comparison covers names, numbers and the
// order of the answers.
std::vector<std::string> names(const std::vector<FileSpace>& fs) {
  std::vector<std::string> out;
  for (const auto& f : fs) out.push_back(f.name + "#" + std::to_string(f.number));
  return out;
}

struct Rule {
  uint32_t number;
  unsigned type;
  std::string node, user, path, name;
  uint32_t fsID;
  bool operator==(const Rule&) const = default;
};

class StandInFsRulesTest : public StandInVerbTest {
 protected:
  std::vector<Rule> rules(Sess_o* s, int* endRc) {
    std::vector<Rule> out;
    EXPECT_EQ(cuAuthQry(s), 0);
    for (;;) {
      uint32_t number = 0;
      uint8_t type = 0;
      char node[SESS_NAME_SIZE], user[SESS_NAME_SIZE];
      // The answer writes its path, name and file space number into this spec. They are copied
      // into a Rule before the next round asks for another spec.
      fileSpec_t* f = spec("", "");
      int rc = cuGetAuthQryResp(s, &number, &type, node, sizeof node, user, sizeof user, f);
      if (rc != 0) {
        *endRc = rc;
        return out;
      }
      out.push_back(Rule{number, type, node, user, f->hl, f->ll, f->fsID});
    }
  }
};

TEST_F(StandInFsRulesTest, FileSpacesAreAddedQueriedUpdatedAndDeleted) {
  // The server's clock is pinned so that the dates it stamps on the backup start and completion
  // updates can be compared exactly.
  ASSERT_TRUE(start({"--clock", "2024-03-14T09:26:53"})) << srv->error();
  Sess_o* s = signedOn();
  // capacity 2,048,000, occupancy 1,536,000
  ASSERT_EQ(cuFSAdd(s, "/home", "EXT4", kInfo, 8, '/', 0, 0, 2048000, 0, 1536000), 0);
  ASSERT_EQ(cuFSAdd(s, "/data", "XFS", kInfo, 8, '/', 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(cuFSAdd(s, "/home", "EXT4", kInfo, 8, '/', 0, 0, 0, 0, 0), 19);  // the node has it
  // Three requests for two file spaces: the refused duplicate also reached the server, so the
  // client does not filter it out beforehand.
  auto add = lines("in", "FSAdd");
  ASSERT_EQ(add.size(), 3u);
  EXPECT_EQ(add[0].get("occupancy"), "1536000");
  EXPECT_EQ(add[0].get("capacity"), "2048000");
  EXPECT_EQ(add[0].get("fstype"), "EXT4");
  EXPECT_EQ(add[0].get("info"), "0000000000000003");

  int end = 0;
  auto all = query(s, "node1", "*", &end);
  EXPECT_EQ(end, RC_FINISHED);
  ASSERT_EQ(names(all), (std::vector<std::string>{"/home#1", "/data#2"}));
  EXPECT_EQ(all[0].type, "EXT4");
  EXPECT_EQ(all[0].infoLength, 8);
  EXPECT_EQ(all[0].info, Bytes(kInfo, kInfo + 8));
  EXPECT_EQ(all[0].delimiter, '/');
  EXPECT_EQ(names(query(s, "node1", "/h*", &end)), std::vector<std::string>{"/home#1"});
  EXPECT_EQ(end, RC_FINISHED);
  // A pattern that matches nothing ends in RC_FS_NONE at the first fetch, where a list with
  // answers ends in RC_FINISHED.
  EXPECT_TRUE(query(s, "node1", "/none*", &end).empty());
  EXPECT_EQ(end, RC_FS_NONE);

  const zqUint64_t capacity{0, 4096000}, occupancy{0, 1024};
  const char colon = ':';
  EXPECT_EQ(cuFSUpd(s, 1, FS_UPD_NAME, "/home2", nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(cuFSUpd(s, 1, FS_UPD_TYPE, nullptr, "EXT3", nullptr, 0, nullptr, nullptr, nullptr), 0);
  // No date is passed for this selector or the next one. The server fills in its own time, which
  // the date loop below relies on.
  EXPECT_EQ(cuFSUpd(s, 1, FS_UPD_BACK_START, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(cuFSUpd(s, 1, FS_UPD_BACK_COMPLETE, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(cuFSUpd(s, 1, FS_UPD_DELIMITER, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &colon), 0);
  EXPECT_EQ(cuFSUpd(s, 2, FS_UPD_SIZES, nullptr, nullptr, nullptr, 0, &capacity, &occupancy, &colon), 0);
  EXPECT_EQ(cuFSUpd(s, 9, FS_UPD_NAME, "/x", nullptr, nullptr, 0, nullptr, nullptr, nullptr), 2);  // no such number
  // Seven updates were sent, counting the refused one for number 9. The sizes update is the sixth,
  // hence index 5.
  auto sizes = lines("in", "FSUpd", 7)[5];
  EXPECT_EQ(sizes.get("selector"), "224");
  EXPECT_EQ(sizes.get("occupancy"), "1024");
  EXPECT_EQ(sizes.get("capacity"), "4096000");
  EXPECT_EQ(sizes.get("delimiter"), "58");

  all = query(s, "node1", "*", &end);
  ASSERT_EQ(names(all), (std::vector<std::string>{"/home2#1", "/data#2"}));
  EXPECT_EQ(all[0].type, "EXT3");
  EXPECT_EQ(all[0].delimiter, ':');
  EXPECT_EQ(all[1].delimiter, ':');
  // The year is held in two bytes, high byte first: 0x07 * 256 + 0xE8 = 2024. The rest of the date
  // is one byte a field.
  for (const nfDate& d : {all[0].start, all[0].complete})
    EXPECT_EQ((Bytes{d.year[0], d.year[1], d.mon, d.day, d.hour, d.min, d.sec}), (Bytes{0x07, 0xE8, 3, 14, 9, 26, 53}));
  EXPECT_EQ(all[1].start.mon, 0);  // never set

  EXPECT_EQ(cuFSDel(s, 2, CU_COPY_ALL), 0);
  EXPECT_EQ(cuFSDel(s, 2, CU_COPY_ALL), 2);
  EXPECT_EQ(names(query(s, "node1", "*", &end)), std::vector<std::string>{"/home2#1"});
}

// The query that found nothing must not read as one that found something
// because another session's query did, nor the other way round.
TEST_F(StandInFsRulesTest, TwoSessionsQueryFileSpacesSideBySide) {
  ASSERT_TRUE(start({"--fs-none", "commit"})) << srv->error();
  Sess_o* one = signedOn("node1");
  ASSERT_EQ(cuFSAdd(one, "/home", "EXT4", kInfo, 8, '/', 0, 0, 0, 0, 0), 0);
  Sess_o* other = signedOn("other");
  // Both queries are open before either is read. If the found-something state were shared by the
  // process, the answer read for one session would change how the other's query ends.
  ASSERT_EQ(cuFSQry(one, "node1", "*"), 0);
  ASSERT_EQ(cuFSQry(other, "other", "*"), 0);
  // Only the code matters here, so each output is passed as null with size zero.
  auto next = [](Sess_o* s) {
    return cuGetFSQryResp(s, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  };
  EXPECT_EQ(next(one), 0);
  EXPECT_EQ(next(other), RC_FS_NONE);
  EXPECT_EQ(next(one), RC_FINISHED);
  // The second round swaps the order: the session without file spaces asks first and reads last,
  // after the other has been read to its end.
  ASSERT_EQ(cuFSQry(other, "other", "*"), 0);
  ASSERT_EQ(cuFSQry(one, "node1", "*"), 0);
  EXPECT_EQ(next(one), 0);
  EXPECT_EQ(next(one), RC_FINISHED);
  EXPECT_EQ(next(other), RC_FS_NONE);
}

TEST_F(StandInFsRulesTest, RulesAreDefinedListedAndDeleted) {
  ASSERT_TRUE(start({})) << srv->error();
  Sess_o* s = signedOn();
  ASSERT_EQ(cuAuthDef(s, AUTH_RULE_BACKUP, "other", "*", spec("/home/u", "/*", 4)), 0);
  ASSERT_EQ(cuAuthDef(s, AUTH_RULE_ARCHIVE, "*", "ann", spec("", "/f?", 5)), 0);
  auto def = lines("in", "AuthDef", 2);
  ASSERT_EQ(def.size(), 2u);
  EXPECT_EQ(def[0].get("type"), "11");
  EXPECT_EQ(def[0].get("node-pattern"), "OTHER");
  EXPECT_EQ(def[0].get("user-pattern"), "\x18");
  EXPECT_EQ(def[0].get("hl"), "/home/u/");
  EXPECT_EQ(def[0].get("ll"), "\x18");
  EXPECT_EQ(def[1].get("hl"), "/");
  EXPECT_EQ(def[1].get("ll"), "f\x19");

  int end = 0;
  EXPECT_EQ(rules(s, &end), (std::vector<Rule>{{1, 11, "OTHER", "*", "/home/u", "/*", 4},
                                               {2, 10, "*", "ann", "", "/f?", 5}}));
  EXPECT_EQ(end, RC_FINISHED);
  EXPECT_EQ(cuAuthDel(s, 1), 0);
  EXPECT_EQ(cuAuthDel(s, 1), 2);  // the server knows it no more
  // Deleting rule 1 does not renumber the rest: the archive rule is still number 2, and that
  // number deletes it next.
  EXPECT_EQ(rules(s, &end), (std::vector<Rule>{{2, 10, "*", "ann", "", "/f?", 5}}));
  EXPECT_EQ(cuAuthDel(s, 2), 0);
  EXPECT_TRUE(rules(s, &end).empty());
  EXPECT_EQ(end, 2);
}

TEST_F(StandInFsRulesTest, ARuleOpensOneNodesObjectsToAnother) {
  ASSERT_TRUE(start({})) << srv->error();
  Sess_o* owner = signedOn("node1");
  ASSERT_EQ(cuFSAdd(owner, "/home", "EXT4", kInfo, 8, '/', 0, 0, 0, 0, 0), 0);
  store(owner, {{"/u", "/a", "shared"}});
  Sess_o* other = signedOn("other");
  int end = 0;
  EXPECT_TRUE(query(other, "node1", "*", &end).empty());
  const zqUint64_t id{0, 1};
  ASSERT_EQ(cuBeginTxn(other), 0);
  ASSERT_EQ(cuObjRtrv(other, &id, 1, CU_COPY_BACKUP, MEDIA_WAIT_NO), 0);
  // The request itself is accepted. The refusal shows only in the stream, which holds a closing
  // EndTxn and no object.
  EXPECT_EQ(readRetrieve(other).codes, std::vector<unsigned>{VB_EndTxn});

  ASSERT_EQ(cuAuthDef(owner, AUTH_RULE_BACKUP, "oth*", "*", spec("/u", "/*")), 0);
  // The rule names only objects under /u, yet it also makes the owner's file space visible to the
  // other node's query.
  EXPECT_EQ(names(query(other, "node1", "*", &end)), std::vector<std::string>{"/home#1"});
  ASSERT_EQ(cuBeginTxn(other), 0);
  ASSERT_EQ(cuObjRtrv(other, &id, 1, CU_COPY_BACKUP, MEDIA_WAIT_NO), 0);
  EXPECT_EQ(readRetrieve(other).data, std::vector<std::string>{"shared"});
}

TEST_F(StandInFsRulesTest, HostileAnswersAreRefusedAndTheStreamDrained) {
  for (const char* kind : {"pair", "hl0"}) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(start({"--hostile", kind})) << srv->error();
    Sess_o* s = signedOn();
    ASSERT_EQ(cuFSAdd(s, "/home", "EXT4", kInfo, 8, '/', 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(cuAuthDef(s, AUTH_RULE_BACKUP, "other", "*", spec("/u", "/*")), 0);
    int end = 0;
    if (std::string(kind) == "pair") {
      EXPECT_TRUE(query(s, "node1", "*", &end).empty());
      EXPECT_EQ(end, RC_PROTOCOL_ERROR);
      EXPECT_EQ(cuFlushServerStream(s), 0);
      EXPECT_EQ(names(query(s, "node1", "*", &end)), std::vector<std::string>{"/home#1"});  // once a connection
    } else {
      EXPECT_TRUE(rules(s, &end).empty());
      EXPECT_EQ(end, RC_PROTOCOL_ERROR);  // a high-level field without its delimiter
      EXPECT_EQ(cuFlushServerStream(s), 0);
      EXPECT_EQ(rules(s, &end).size(), 1u);
    }
    // The two rounds expect different verb names, so a message logged for the first cannot satisfy
    // the second. One side of the comparison is made a std::string because two char pointers would
    // compare by address.
    EXPECT_NE(errorLog().find("The " + std::string(kind == std::string("pair") ? "FSQryResp" : "AuthQryResp") +
                              " verb received is malformed."),
              std::string::npos)
        << errorLog();
  }
}

}  // namespace
