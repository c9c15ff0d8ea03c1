// File spaces and access rules as the stand-in keeps and answers them, and
// what the rules open of one node's objects to another.
#include <gtest/gtest.h>

#include "standin.h"
#include "storequery.h"
#include "testsession.h"

namespace {

using rawc::Bytes;
using rawc::hex;
using rawc::RawClient;
using side::ask;
using side::FileSpaceArgs;
using side::hexes;
using side::hx;
using side::inTxn;
using zqtest::query;
using zqtest::Rows;
using side::with;
using zqtest::StandIn;

// The clocked run makes stored dates predictable: an update that follows the adds at 10:00 is
// stamped 10:01.
const std::vector<std::string>& kRun = side::kClockedRun;
using side::kCommitted;
using side::kNoMatch;

// Adds on one connection, restarts the server, asks again on a second connection and at last reads
// the stored rows, so the same data is checked as wire bytes and as columns.
TEST(StandInFileSpaces, AnAddedFileSpaceIsAnsweredWithTheExactBytes) {
  StandIn srv(kRun);
  ASSERT_TRUE(srv.ok()) << srv.error();
  {
    // The block closes this client before the server is restarted.
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    EXPECT_EQ(hx(kCommitted), inTxn(cl, {side::fsAdd({})}));
    EXPECT_EQ(hx(kCommitted), inTxn(cl, {side::fsAdd({.name = "/usr", .info = Bytes(12, 7)})}));
    // A name the node has: the transaction ends with reason 19.
    EXPECT_EQ(hx("00 06 13 a5 02 13"), inTxn(cl, {side::fsAdd({})}));
  }
  // What was committed outlives the run.
  ASSERT_TRUE(srv.restart()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  // Both backup dates, minus infinity, then occupancy and capacity.
  const std::string zeros = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                            "00 00 00 00 00 17 70 00 00 00 00 00 00 1f 40 00";
  // The length 00 46 is 70: 53 fixed bytes, then 5 of name, 4 of type and 8 of information. Each
  // pair is an offset from the end of the fixed part and a length, so 00 05 00 04 finds EXT4 right
  // after /home. The pattern's last byte, 18, matches any rest, which lets in /home and keeps out
  // /usr.
  EXPECT_EQ((std::vector<std::string>{hx("00 46 b4 a5 00 00 00 05 00 00 00 01 00 05 00 04 00 09 00 08 2f 00 00" + zeros +
                                         "2f 68 6f 6d 65 45 58 54 34 00 00 00 00 00 00 00 00"),
                                      hx(kCommitted)}),
            hexes(ask(cl, side::fsQry("BARE", "/h\x18"))));
  auto both = ask(cl, side::fsQry("BARE", "\x18"));
  // Two file spaces and the verb that ends the answer.
  ASSERT_EQ(3u, both.size());
  EXPECT_EQ(2, both[1][11]);                // the second file space has number 2
  // The information pair starts at byte 16, so bytes 18 and 19 are its length.
  EXPECT_EQ(hex("00 0c"), Bytes(both[1].begin() + 18, both[1].begin() + 20));  // and 12 information bytes
  EXPECT_EQ((std::vector<std::string>{hx(kNoMatch)}), hexes(ask(cl, side::fsQry("BARE", "/x"))));
  // The server is stopped before its store is queried.
  srv.stop();
  EXPECT_EQ((Rows{{"1", "/home", "EXT4", "0000000000000000", "47", "0", "1536000", "2048000"},
                  {"2", "/usr", "EXT4", "070707070707070707070707", "47", "0", "1536000", "2048000"}}),
            query(srv.storeDir(),
                  "SELECT number, name, type, hex(info), delimiter, fsinfo, occupancy, capacity FROM filespaces "
                  "ORDER BY number"));
}

// A query that finds nothing ends as the run chose.
TEST(StandInFileSpaces, NoFileSpaceEndsAsTheRunChose) {
  // The ending is an option of the run, so each choice needs a server of its own. Nothing is read
  // from disk here, and a store in memory will do.
  for (const auto& [args, end] : {std::pair{std::vector<std::string>{}, kNoMatch},
                                  std::pair{std::vector<std::string>{"--fs-none", "commit"}, kCommitted}}) {
    StandIn srv(with(kRun, args), StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    EXPECT_EQ((std::vector<std::string>{hx(end)}), hexes(ask(cl, side::fsQry("BARE", "\x18"))));
  }
}

// Each selector of the update, against /home (1) and /usr (2) added at 10:00.
TEST(StandInFileSpaces, UpdatesSetWhatTheSelectorNames) {
  // Every value differs from what /home has, so a field changed without being selected would show
  // in the compared row.
  const FileSpaceArgs next{.name = "/home2", .type = "XFS", .info = {1, 2, 3}, .delimiter = '\\', .occupancy = 5,
                           .capacity = 6};
  struct Case {
    const char* label;
    std::uint32_t number;
    unsigned selector;
    FileSpaceArgs f;
    const char* answer;
    Rows home;  // name, type, info, delimiter, occupancy, capacity, both dates of /home
  };
  const std::vector<std::string> before = {"/home", "EXT4", "0000000000000000", "47", "1536000", "2048000",
                                           "minus-infinity", "minus-infinity"};
  // Gives the original row with one column replaced, which also states that the other seven stay
  // as they were.
  auto changed = [&](std::size_t col, const char* value) {
    auto row = before;
    row[col] = value;
    return Rows{row};
  };
  // Selector 1 with /usr collides with the second file space, so the transaction ends with reason
  // 19 (hex 13) and /home keeps its name. Selectors 8 and 16 set one date each and leave the other
  // at minus infinity. In the 224 case, delimiter 92 is the backslash's code.
  const Case cases[] = {
      {"new name", 1, 1, next, kCommitted, changed(0, "/home2")},
      {"a name the node has", 1, 1, {.name = "/usr"}, "00 06 13 a5 02 13", Rows{before}},
      {"new type", 1, 2, next, kCommitted, changed(1, "XFS")},
      {"new information", 1, 4, next, kCommitted, changed(2, "010203")},
      {"backup started", 1, 8, next, kCommitted, changed(6, "2024-03-01T10:01:00")},
      {"backup completed", 1, 16, next, kCommitted, changed(7, "2024-03-01T10:01:00")},
      {"delimiter, occupancy and capacity", 1, 224, next, kCommitted,
       Rows{{"/home", "EXT4", "0000000000000000", "92", "5", "6", "minus-infinity", "minus-infinity"}}},
      {"a number the node does not have", 9, 2, next, kNoMatch, Rows{before}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StandIn srv(kRun);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    // The adds commit in a transaction of their own, so a refused update cannot take them along.
    ASSERT_EQ(hx(kCommitted), inTxn(cl, {side::fsAdd({}), side::fsAdd({.name = "/usr"})}));
    EXPECT_EQ(hx(c.answer), inTxn(cl, {side::fsUpd(c.number, c.selector, c.f)}));
    srv.stop();
    EXPECT_EQ(c.home, query(srv.storeDir(),
                            "SELECT name, type, hex(info), delimiter, occupancy, capacity, backup_start, "
                            "backup_complete FROM filespaces WHERE number=1"));
  }
}

// What each kind of delete takes, from a file space with one backup version
// and one archive copy, beside another file space's.
TEST(StandInFileSpaces, DeletesTakeWhatTheyName) {
  struct Case {
    std::uint32_t number;
    std::uint8_t what;
    const char* answer;
    Rows objects, spaces;
  };
  // Every case starts from an archive copy and a backup version in space 1 and a backup version in
  // space 2. Kind 1 removes the space with both its objects, 10 and 11 remove one object and keep
  // the space, and the unknown number 9 leaves all three.
  const Case cases[] = {
      {1, 1, kCommitted, {{"2", "backup"}}, {{"2"}}},
      {1, 10, kCommitted, {{"1", "backup"}, {"2", "backup"}}, {{"1"}, {"2"}}},
      {1, 11, kCommitted, {{"1", "archive"}, {"2", "backup"}}, {{"1"}, {"2"}}},
      {9, 1, kNoMatch, {{"1", "archive"}, {"1", "backup"}, {"2", "backup"}}, {{"1"}, {"2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " " + std::to_string(c.what));
    StandIn srv(kRun);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    // The inserts without an fsid go to file space 1; the last one names 2, to show that a delete
    // in 1 does not reach it.
    ASSERT_EQ(hx(kCommitted), inTxn(cl, {side::fsAdd({}), side::fsAdd({.name = "/usr"}), side::backIns({}),
                                         side::archIns({}), side::backIns({.fsid = 2})}));
    EXPECT_EQ(hx(c.answer), inTxn(cl, {side::fsDel(c.number, c.what)}));
    srv.stop();
    // Ordering by kind within a file space puts "archive" before "backup", as the expected rows
    // have it.
    EXPECT_EQ(c.objects, query(srv.storeDir(), "SELECT fsid, kind FROM objects ORDER BY fsid, kind"));
    EXPECT_EQ(c.spaces, query(srv.storeDir(), "SELECT number FROM filespaces ORDER BY number"));
  }
}

TEST(StandInAccessRules, RulesAreKeptAndListed) {
  StandIn srv(kRun);
  ASSERT_TRUE(srv.ok()) << srv.error();
  {
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    // A node without rules gets the no-match ending, with no rule verb before it.
    EXPECT_EQ((std::vector<std::string>{hx(kNoMatch)}), hexes(ask(cl, side::authQry())));
    // The two rules are numbered 1 and 2 in the order they are sent, so the delete below takes the
    // archive rule and leaves the backup rule.
    EXPECT_EQ(hx(kCommitted), inTxn(cl, {side::authDef({}), side::authDef({.type = 10, .node = "G{*}"})}));
    EXPECT_EQ(hx(kCommitted), inTxn(cl, {side::authDel(2)}));
    // The rule is already gone, so the same delete now finds no number to remove.
    EXPECT_EQ(hx(kNoMatch), inTxn(cl, {side::authDel(2)}));
  }
  ASSERT_TRUE(srv.restart()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  // The length 00 2b is 43: 29 fixed bytes, then 4 for BETA, 1 for the user pattern, 8 for
  // /home/u/ and 1 for the last pattern. The type byte 0b is 11, backup. The last pair, 00 0d 00
  // 01, starts at 13, which is 4 + 1 + 8.
  EXPECT_EQ((std::vector<std::string>{hx("00 2b c2 a5 00 00 00 01 0b 00 00 00 04 00 04 00 01 00 00 00 01 00 05 00 08 00 "
                                         "0d 00 01 42 45 54 41 18 2f 68 6f 6d 65 2f 75 2f 18"),
                                      hx(kCommitted)}),
            hexes(ask(cl, side::authQry())));
}

// ALPHA's backup versions /home/u/f.txt and /home/v/g.txt in file space 1,
// /home/u/h.txt in 2, and an archive copy /home/u/a.txt in 1; its rules
// open backup versions under /home/u/ of file space 1 to BETA, and archive
// copies there to any node whose owner is "tester".
TEST(StandInAccessRules, RulesOpenAnotherNodesObjects) {
  StandIn srv({"--node", "ALPHA", "--node", "BETA", "--node", "GAMMA"}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  {
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "ALPHA"}));
    // Objects get their ids in this order: f.txt 1, g.txt 2, h.txt 3 and a.txt 4. The expected
    // strings below rely on it, so a new insert belongs at the end.
    ASSERT_EQ(hx(kCommitted), inTxn(cl, {side::fsAdd({}), side::fsAdd({.name = "/usr"}), side::backIns({}),
                                         side::backIns({.hl = "/home/v/", .ll = "g.txt"}),
                                         side::backIns({.fsid = 2, .ll = "h.txt"}), side::archIns({.ll = "a.txt"})}));
    ASSERT_EQ(hx(kCommitted),
              inTxn(cl, {side::authDef({}), side::authDef({.type = 10, .node = "{*}", .user = "tester"})}));
  }
  // Turns an answer into text: the id of each object and a space, then the reason from the closing
  // verb, whose code is 19. One object and a commit give "1 0"; nothing found gives "2". A single
  // byte of the id is read, which is enough for ids below 256.
  auto ids = [](const std::vector<Bytes>& answers) {
    std::string s;
    for (const auto& a : answers) s += a[2] == 19 ? std::to_string(a[5]) : std::to_string(a[36]) + " ";
    return s;
  };
  // The hl pattern is wider than the rules, since it also matches /home/v/. That g.txt stays out
  // of BETA's answer is therefore the rule's doing and not the query's.
  side::QueryArgs all{.node = "ALPHA", .hl = "/home/{*}"};
  struct Case {
    const char* label;
    side::SignOnArgs who;
    Bytes query;
    const char* answers;  // object ids, then the end's reason
  };
  // The archive rule admits any node but wants the owner tester, so BETA signing on as ann fails
  // on the owner. GAMMA passes that rule, yet gets no backup version because the backup rule names
  // BETA.
  const Case cases[] = {
      {"BETA sees the backup versions the rule opens", {.node = "BETA"}, side::backQry(all), "1 0"},
      {"but not another file space's", {.node = "BETA"}, side::backQry({.node = "ALPHA", .fsid = 2}), "2"},
      {"nor archive copies: that rule wants the owner tester", {.node = "BETA", .owner = "ann"}, side::archQry(all),
       "2"},
      {"the owner tester sees the archive copy", {.node = "GAMMA"}, side::archQry(all), "4 0"},
      {"but no backup version", {.node = "GAMMA"}, side::backQry(all), "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, c.who));
    EXPECT_EQ(c.answers, ids(ask(cl, c.query)));
  }
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BETA"}));
  // Another node's file spaces: those its rules name.
  auto spaces = ask(cl, side::fsQry("ALPHA", "\x18"));
  // One file space and the ending: both rules name space 1, so /usr, number 2, is not listed.
  ASSERT_EQ(2u, spaces.size());
  EXPECT_EQ(1, spaces[0][11]);
  // A retrieve takes the ids the rules open and passes over the others.
  auto stream = ask(cl, side::objRtrv(11, {1, 2, 3}));
  std::vector<std::string> codes;
  for (const auto& v : stream) codes.push_back(std::to_string(v[2]));
  // One object is sent, as an 80 and an 81, before the closing 19. It is id 1; id 2 lies under
  // /home/v/ and id 3 in file space 2, which no rule opens.
  EXPECT_EQ((std::vector<std::string>{"80", "81", "19"}), codes);
  // Ids 2 and 3 are counted in the log and do not fail the retrieve.
  EXPECT_EQ("2", zqtest::find(srv.log(), "in", "ObjRtrv")->get("missing"));
}

TEST(StandInFileSpaces, MalformedVerbsEndTheConnection) {
  // Put before each malformed verb so that the refusal comes from the verb itself. The final case
  // leaves it out on purpose and is refused for the sequence instead.
  const Bytes txn = side::beginTxn();
  // Each case gives a label, the bytes to send, the kind of refusal and its detail. AuthQry is
  // sent with five bytes where exactly four are taken, hence "length".
  const std::vector<side::RefusalCase> cases = {
      {"FSAdd without a name", rawc::cat({txn, side::fsAdd({.name = ""})}), "malformed", "name"},
      {"FSUpd of number 0", rawc::cat({txn, side::fsUpd(0, 2, {})}), "malformed", "number"},
      {"FSUpd whose selected name reaches past the verb", rawc::cat({txn, [] {
                                                                      Bytes v = side::fsUpd(1, 1, {});
                                                                      // Byte 13 is the low byte of the length in the name
                                                                      // pair at 10. A length of 40 runs past the end of
                                                                      // the verb, and the refusal names the pair's offset,
                                                                      // field@10.
                                                                      v[13] = 40;
                                                                      return v;
                                                                    }()}),
       "malformed", "field@10"},
      {"FSDel of kind 12", rawc::cat({txn, side::fsDel(1, 12)}), "malformed", "what"},
      {"AuthDef of rule type 1", rawc::cat({txn, side::authDef({.type = 1})}), "malformed", "type"},
      {"AuthQry with a body", rawc::cat({txn, rawc::plainVerb(4, 5)}), "malformed", "length"},
      {"FSQry outside a transaction", side::fsQry("BARE", "\x18"), "sequence", "no-txn"},
  };
  side::expectRefusals({"--node", "BARE"}, cases);
}

}  // namespace
