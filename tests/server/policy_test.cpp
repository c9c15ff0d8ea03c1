// Policy sets as the stand-in keeps and answers them: the record's bytes,
// a node without a set, the file they come from, and restarts.
#include <gtest/gtest.h>

#include "clientside.h"
#include "rawclient.h"
#include "standin.h"
#include "storequery.h"
#include "testsession.h"

namespace {

using rawc::Bytes;
using rawc::hex;
using rawc::RawClient;
using zqtest::query;
using zqtest::Rows;
using zqtest::StandIn;
using zqtest::TempFile;

// The first set leaves some values out on purpose, so the record also shows the defaults: 2070 and
// 2080 are 0, the backup group is named STANDARD and the archive group's mode is 1. OTHER has no
// classes at all, though it names a default one.
const char* kPolicy =
    "# one class with both copy groups\n"
    "set node=BARE domain=DOM name=SET activated=2024-01-02T03:04:05 default=STD grace=9\n"
    "  class name=STD number=1 description=D technique=2 v3050=7 flag=1 text=T\n"
    "    backup number=11 frequency=3 versions=4 versions-deleted=5 retain-extra=6 retain-only=7 "
    "serialization=static mode=absolute destination=BP\n"
    "    archive name=ARC number=12 frequency=8 retain=365 serialization=3 destination=AP\n"
    "set node=OTHER default=X\n";

// The record of kPolicy's first set, item by item: length, code, value.
const std::string kRecord =
    "00 07 07 da 44 4f 4d"                 // 2010 domain
    "00 07 07 e4 53 45 54"                 // 2020 set name
    "00 0b 07 ee 07 e8 01 02 03 04 05"     // 2030 activated
    "00 07 07 f8 53 54 44"                 // 2040 default class
    "00 08 08 02 00 00 00 01"              // 2050 its number
    "00 08 08 0c 00 00 00 09"              // 2060 grace period
    "00 06 08 16 00 00 00 06 08 20 00 00"  // 2070, 2080
    "00 a2 0b b8"                          // 3000 class
    "  00 07 0b c2 53 54 44 00 08 0b cc 00 00 00 01 00 05 0b d6 44 00 05 0b e0 02"
    "  00 06 0b ea 00 07 00 05 0b f4 01 00 05 0b fe 54"
    "  00 46 0f a0"  // 4000 backup copy group
    "    00 0c 0f aa 53 54 41 4e 44 41 52 44 00 08 0f b4 00 00 00 0b 00 06 0f be 00 03"
    "    00 06 0f c8 00 04 00 06 0f d2 00 05 00 06 0f dc 00 06 00 06 0f e6 00 07"
    "    00 05 0f fa 01 00 05 10 04 02 00 06 10 0e 42 50"
    "  00 2f 0f a1"  // 4001 archive copy group
    "    00 07 0f aa 41 52 43 00 08 0f b4 00 00 00 0c 00 06 0f be 00 08 00 06 0f f0 01 6d"
    "    00 05 0f fa 03 00 05 10 04 01 00 06 10 0e 41 50";
// Vote 1 with reason 0, the EndTxn that follows a record.
const char* kCommit = "00 06 13 a5 01 00";

using side::hexes;

// Returns the server's frames in order: the PSQryResp and then the EndTxn, or the EndTxn alone
// when the node has no set.
std::vector<Bytes> askPolicy(RawClient& cl, const std::string& node, std::uint8_t codeSet = side::kAscii) {
  return side::ask(cl, side::psQry(node, codeSet), 4);
}

TEST(StandInPolicy, TheRecordHasTheExactBytes) {
  TempFile file(kPolicy);
  StandIn srv({"--node", "BARE", "--policy", file.path()}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  Bytes record = hex(kRecord);
  // The items before the class take 60 bytes and the class 162 (0xa2). The class is its own 45
  // bytes, head included, with a backup group of 70 (0x46) and an archive group of 47 (0x2f)
  // nested in it.
  ASSERT_EQ(222u, record.size());
  // The verb's length is 8 fixed bytes + 222 = 230, or 0xe6. The field in the fixed part then
  // gives offset 0, counted from the end of that part, and length 0xde, the 222 again.
  EXPECT_EQ(hexes({rawc::cat({hex("00 e6 a1 a5 00 00 00 de"), record}), hex(kCommit)}), hexes(askPolicy(cl, "BARE")));
  auto log = srv.log();
  auto in = zqtest::find(log, "in", "PSQry");
  ASSERT_TRUE(in);
  EXPECT_EQ("BARE", in->get("node"));
  EXPECT_EQ("1", in->get("txn"));
  auto out = zqtest::find(log, "out", "PSQryResp");
  ASSERT_TRUE(out);
  EXPECT_EQ("1", out->get("classes"));
  // The record alone, without the verb's 8 fixed bytes.
  EXPECT_EQ("222", out->get("record"));
}

// Every text of the record travels in the server's code set, the node name
// of the query too.
TEST(StandInPolicy, TextsTravelInTheServersCodeSet) {
  TempFile file(kPolicy);
  StandIn srv({"--node", "BARE", "--policy", file.path(), "--codeset", "ebcdic"}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE", .codeSet = side::kEbcdic}));
  auto got = askPolicy(cl, "BARE", side::kEbcdic);
  ASSERT_EQ(2u, got.size());
  // Skips the fixed part of the PSQryResp to leave the bare record.
  Bytes record(got[0].begin() + 8, got[0].end());
  // The ASCII record serves as the pattern, since a text takes the same number of bytes in both
  // code sets: lengths, codes and numbers stay as they are, and the texts alone are overwritten.
  // The offsets are those of the values, past the 4-byte heads, so DOM is at 4 and SET at 7 + 4 =
  // 11.
  Bytes want = hex(kRecord);
  // Where the record's texts sit.
  for (auto [at, text] : std::initializer_list<std::pair<std::size_t, const char*>>{
           {4, "DOM"}, {11, "SET"}, {29, "STD"}, {68, "STD"}, {83, "D"}, {104, "T"}, {113, "STANDARD"}, {173, "BP"},
           {183, "ARC"}, {220, "AP"}}) {
    Bytes e = side::encode(text, side::kEbcdic);
    std::copy(e.begin(), e.end(), want.begin() + static_cast<long>(at));
  }
  EXPECT_EQ(rawc::toHex(want), rawc::toHex(record));
}

// No set for the node: the transaction ends at once, aborted with reason 2.
// A node may ask for another's set.
TEST(StandInPolicy, TheSetIsTheNamedNodes) {
  TempFile file(kPolicy);
  StandIn srv({"--node", "BARE", "--policy", file.path()}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  // One frame, with abort and reason 2. The connection stays usable, as the next query on it
  // shows.
  EXPECT_EQ(hexes({hex("00 06 13 a5 02 02")}), hexes(askPolicy(cl, "GHOST")));
  auto other = askPolicy(cl, "OTHER");
  ASSERT_EQ(2u, other.size());
  // 161 is 0xa1, the verb byte of a PSQryResp. OTHER has a set, so it gets a record even though
  // the asking node is BARE.
  EXPECT_EQ(161, other[0][2]);
  EXPECT_EQ(hex(kCommit), other[1]);
  auto ended = zqtest::find(srv.log(), "out", "EndTxn");
  ASSERT_TRUE(ended);
  // The reason is logged with GHOST's EndTxn, which was sent before the commit for OTHER.
  EXPECT_EQ("no-set", ended->get("why"));
}

// The store keeps the set for later runs; a set given again replaces it.
TEST(StandInPolicy, SetsOutliveARestartAndAreReplacedWhole) {
  TempFile file(kPolicy);
  TempFile smaller("set node=BARE default=ONLY\nclass name=ONLY number=5\n");
  // Uses the store on disk, unlike the tests around it that need no restart and keep theirs in
  // memory.
  StandIn srv({"--node", "BARE", "--policy", file.path()});
  ASSERT_TRUE(srv.ok()) << srv.error();
  // Started without a policy file, so both sets counted below come from the store.
  ASSERT_TRUE(srv.restart(std::vector<std::string>{})) << srv.error();
  auto start = zqtest::find(srv.log(), "ev", "start");
  ASSERT_TRUE(start);
  EXPECT_EQ(2u, start->num("policies"));
  {
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    auto got = askPolicy(cl, "BARE");
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(rawc::toHex(hex(kRecord)), rawc::toHex(Bytes(got[0].begin() + 8, got[0].end())));
  }
  // The smaller file names BARE alone: its set is replaced, while OTHER's stays as stored.
  ASSERT_TRUE(srv.restart(std::vector<std::string>{"--policy", smaller.path()})) << srv.error();
  srv.stop();
  // The LEFT JOIN keeps OTHER in the result although it has no classes, with NULL in both class
  // columns.
  EXPECT_EQ((Rows{{"BARE", "ONLY", "5"}, {"OTHER", "NULL", "NULL"}}),
            query(srv.storeDir(),
                  "SELECT p.node, c.name, c.number FROM policy_sets p LEFT JOIN classes c ON c.node=p.node "
                  "ORDER BY p.node"));
  // The new class has no copy groups. A row here would be left over from the old set, which means
  // the sets had been merged and not replaced.
  EXPECT_EQ((Rows{}), query(srv.storeDir(), "SELECT * FROM copy_groups WHERE node='BARE'"));
}

// A record that starts with an item shorter than its own head, once on a
// connection.
TEST(StandInPolicy, AHostileItemIsSentOnce) {
  TempFile file(kPolicy);
  StandIn srv({"--node", "BARE", "--policy", file.path(), "--hostile", "policy-short"}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  // The two queries run in this order on the same connection, so the first one takes the hostile
  // item.
  auto first = askPolicy(cl, "BARE"), second = askPolicy(cl, "BARE");
  ASSERT_EQ(2u, first.size());
  ASSERT_EQ(2u, second.size());
  // Four bytes more than the plain answer in both places: 0xe6 + 4 = 0xea for the verb and 0xde +
  // 4 = 0xe2 for the record. The rest of the record follows unchanged.
  EXPECT_EQ(rawc::toHex(rawc::cat({hex("00 ea a1 a5 00 00 00 e2 00 02 07 da"), hex(kRecord)})), rawc::toHex(first[0]));
  EXPECT_EQ(rawc::toHex(rawc::cat({hex("00 e6 a1 a5 00 00 00 de"), hex(kRecord)})), rawc::toHex(second[0]));
  EXPECT_EQ("policy-short", zqtest::find(srv.log(), "out", "PSQryResp")->get("hostile"));
}

// A bad policy file stops the server from starting: it exits with status 2 and says the file's
// path, the line counted from 1 and what is wrong there.
TEST(StandInPolicy, ABadFileIsRefusedWithItsLine) {
  struct Case {
    const char* text;
    const char* said;
  };
  // Some cases sit right at a rule's edge. 65536 is one more than a u16 holds; retain belongs to
  // archive groups and versions to backup groups, so each is an unknown key in the other; and
  // node=a clashes with node=A because names differing in case alone are the same node.
  const Case cases[] = {
      {"class name=A number=1\n", ":1: a class before any set"},
      {"set node=A default=X\nbackup number=1\n", ":2: a copy group before any class"},
      {"set default=X\n", ":1: \"node\" is required"},
      {"set node=A\n", ":1: \"default\" is required"},
      {"set node=A default=X\nclass name=C\n", ":2: \"number\" is required"},
      {"set node=A default=X\nclass name=C number=x\n", ":2: bad value for number: x"},
      {"set node=A default=X\nclass name=C number=1\nbackup number=2 retain=3\n", ":3: unknown key \"retain\""},
      {"set node=A default=X\nclass name=C number=1\narchive number=2 versions=3\n", ":3: unknown key \"versions\""},
      {"set node=A default=X\nclass name=C number=1\nbackup number=2 mode=sometimes\n", ":3: bad value for mode"},
      {"set node=A default=X\nclass name=C number=1\nbackup number=2 versions=65536\n", ":3: bad value for versions"},
      {"set node=A default=X description=\"open\n", ":1: unclosed quote"},
      {"set node=A default=X\nset node=a default=Y\n", ":2: a second set for A"},
      {"policy node=A\n", ":1: unknown kind \"policy\""},
      {"set node=A default=X activated=2024-13-01T00:00:00\n", ":1: bad value for activated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempFile file(c.text);
    StandIn srv({"--policy", file.path()}, StandIn::Store::Memory);
    EXPECT_FALSE(srv.ok());
    EXPECT_TRUE(zqtest::exitedWith(srv.lastStatus(), 2)) << srv.lastStatus();
    EXPECT_NE(std::string::npos, srv.error().find(file.path() + c.said)) << srv.error();
  }
}

// Values written as words, quoted texts and "nolimit" reach the record.
TEST(StandInPolicy, FileValuesReachTheRecord) {
  TempFile file(
      "set node=BARE default=\"MY CLASS\"\n"
      "class name=\"MY CLASS\" number=3 description=\"two words\"\n"
      "backup number=4 versions=nolimit serialization=shrdynamic mode=absolute\n");
  StandIn srv({"--node", "BARE", "--policy", file.path()});
  ASSERT_TRUE(srv.ok()) << srv.error();
  srv.stop();
  // The file gives nolimit, which is stored as 10000, shrdynamic as 3 and absolute as 2. The 1,
  // 30, 60 and BACKUPPOOL are not in the file: they are the defaults of a backup group.
  EXPECT_EQ((Rows{{"MY CLASS", "3", "two words", "10000", "1", "30", "60", "3", "2", "BACKUPPOOL"}}),
            query(srv.storeDir(),
                  "SELECT c.name, c.number, c.description, g.versions, g.versions_deleted, g.retain_extra, "
                  "g.retain_only, g.serialization, g.mode, g.destination FROM classes c JOIN copy_groups g "
                  "ON g.node=c.node AND g.class_seq=c.seq"));
  // The store keeps NULL because the file gives the default class by name alone. The number in
  // item 2050 is asked of the set when the record is built, as with STD in kPolicy, which gets 1
  // there.
  EXPECT_EQ((Rows{{"MY CLASS", "NULL"}}), query(srv.storeDir(), "SELECT default_class, default_number FROM policy_sets"));
}

}  // namespace
