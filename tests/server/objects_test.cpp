// Backup versions and archive copies as the stand-in stores and changes
// them: what a committed transaction leaves in the store, what an aborted
// one does not, and what the next run still holds.
#include <gtest/gtest.h>

#include "standin.h"
#include "storequery.h"
#include "testsession.h"

namespace {

using rawc::Bytes;
using rawc::hex;
using rawc::RawClient;
using side::ObjectArgs;
using zqtest::query;
using zqtest::Rows;
using side::with;
using zqtest::StandIn;

const std::vector<std::string>& kRun = side::kClockedRun;
using side::kCommitted;

using side::hx;
using side::inTxn;

const char* kObjectsSql =
    "SELECT id, kind, fsid, type, CAST(hl AS TEXT), CAST(ll AS TEXT), owner, class, copy_group, hex(attrs), estimate, "
    "media_wait, CAST(description AS TEXT), state, inserted, second, bytes FROM objects ORDER BY id";

// A backup version and an archive copy with their data: every field the
// verbs carried, the dates of the server's clock, the data verbs as sent.
TEST(StandInObjects, InsertsStoreWhatTheVerbsCarried) {
  StandIn srv(kRun);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  ObjectArgs file{.estimate = (5ull << 30) + 7, .mediaWait = 2};
  ObjectArgs copy{.hl = "/home/u/", .ll = "g.txt", .copyGroup = 12, .owner = "ann", .description = "Weekly"};
  EXPECT_EQ(hx(kCommitted), inTxn(cl, {side::backIns(file), side::dataVerb({0, 'a', 'b'}), side::extDataVerb({'c'}),
                                       side::archIns(copy), side::dataVerb({0, 'z'})}));
  srv.stop();
  EXPECT_EQ((Rows{{"1", "backup", "1", "1", "/home/u/", "f.txt", "root", "1", "11", "01020304", "5368709127", "2", "NULL",
                   "1", "2024-03-01T10:00:00", "minus-infinity", "4"},
                  {"2", "archive", "1", "1", "/home/u/", "g.txt", "ann", "1", "12", "01020304", "0", "1", "Weekly", "1",
                   "2024-03-01T10:00:00", "plus-infinity", "2"}}),
            query(srv.storeDir(), kObjectsSql));
  EXPECT_EQ((Rows{{"1", "0", "0", "006162"}, {"1", "1", "1", "63"}, {"2", "0", "0", "007A"}}),
            query(srv.storeDir(), "SELECT object, seq, extended, hex(bytes) FROM chunks ORDER BY object, seq"));
  auto log = srv.log();
  auto ins = zqtest::find(log, "in", "BackIns");
  ASSERT_TRUE(ins);
  EXPECT_EQ("/home/u/ f.txt root 1 11 4 5368709127 2 1",
            ins->get("hl") + " " + ins->get("ll") + " " + ins->get("owner") + " " + ins->get("class") + " " +
                ins->get("copy-group") + " " + ins->get("attrs") + " " + ins->get("estimate") + " " +
                ins->get("media-wait") + " " + ins->get("object"));
  auto data = zqtest::find(log, "in", "ExtendedData");
  ASSERT_TRUE(data);
  EXPECT_EQ("4", data->get("object-bytes"));
}

// A new version makes the old one inactive; an aborted transaction, by
// either side, leaves the store as it was; the clock moves by its step on
// every commit.
TEST(StandInObjects, VersionsComeInOnCommitOnly) {
  StandIn srv(with(kRun, {"--vote-txn", "3=abort:9"}));
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  ObjectArgs v1{.owner = "one"}, v2{.owner = "two"}, v3{.owner = "three"}, v4{.owner = "four"};
  EXPECT_EQ(hx(kCommitted), inTxn(cl, {side::backIns(v1), side::dataVerb({0, '1'})}));
  EXPECT_EQ(hx(kCommitted), inTxn(cl, {side::backIns(v2), side::dataVerb({0, '2'})}));
  EXPECT_EQ(hx("00 06 13 a5 02 09"), inTxn(cl, {side::backIns(v3)}));
  EXPECT_EQ(hx("00 06 13 a5 02 03"), inTxn(cl, {side::backIns(v4)}, 2, 3));
  srv.stop();
  EXPECT_EQ((Rows{{"1", "one", "2", "2024-03-01T10:00:00", "2024-03-01T10:01:00"},
                  {"2", "two", "1", "2024-03-01T10:01:00", "minus-infinity"}}),
            query(srv.storeDir(), "SELECT id, owner, state, inserted, second FROM objects ORDER BY id"));
  EXPECT_EQ((Rows{{"2", "0032"}}), query(srv.storeDir(), "SELECT object, hex(bytes) FROM chunks WHERE object=2"));
}

// Each change verb against a store that holds one backup version of
// /home/u/f.txt (id 1, class 1) and one archive copy (id 2).
TEST(StandInObjects, ChangesTakeEffectOnCommit) {
  const ObjectArgs file{}, other{.ll = "g.txt"};
  struct Case {
    const char* label;
    std::vector<std::string> args;
    Bytes change;
    const char* answer;
    Rows after;  // id, hl, ll, owner, class, attrs, state of every object
  };
  const Rows before = {{"1", "/home/u/", "f.txt", "root", "1", "01020304", "1"},
                       {"2", "/home/u/", "a.txt", "ann", "1", "01020304", "1"}};
  auto changed = [&](std::size_t row, std::size_t col, const char* value) {
    Rows r = before;
    r[row][col] = value;
    return r;
  };
  const Case cases[] = {
      {"delete", {}, side::backDel(file), kCommitted, changed(0, 6, "2")},
      {"delete of a name without a version", {}, side::backDel(other), "00 06 13 a5 02 02", before},
      {"delete of a name without a version, the run's reason", {"--missing-reason", "9"}, side::backDel(other),
       "00 06 13 a5 02 09", before},
      {"delete of the other type", {}, side::backDel({.type = 2}), "00 06 13 a5 02 02", before},
      {"rebind", {}, side::backRebind(file, 7), kCommitted, changed(0, 4, "7")},
      {"update of the attributes alone", {}, side::backUpd(file, 2, std::nullopt, Bytes{9, 9}), kCommitted,
       changed(0, 5, "0909")},
      {"update of the owner alone", {}, side::backUpd(file, 1, "bob", std::nullopt), kCommitted,
       changed(0, 3, "bob")},
      {"update naming a field it does not select", {}, side::backUpd(file, 2, "bob", Bytes{9}), kCommitted,
       changed(0, 5, "09")},
      {"rename", {}, side::backRename(file, "/home/v/", "h.txt"), kCommitted,
       {{"1", "/home/v/", "h.txt", "root", "1", "01020304", "1"}, before[1]}},
      {"rename of a name without a version", {}, side::backRename(other, "/x/", "y"), "00 06 13 a5 02 02", before},
      {"archive delete", {}, side::archDel(2), kCommitted, {before[0]}},
      {"archive delete of an id the node does not have", {}, side::archDel(1), "00 06 13 a5 02 02", before},
      {"archive update of owner and description", {}, side::archUpd(2, 5, "carl", std::nullopt, "Monthly"), kCommitted,
       changed(1, 3, "carl")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StandIn srv(with(kRun, c.args));
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    ASSERT_EQ(hx(kCommitted), inTxn(cl, {side::backIns(file), side::archIns({.ll = "a.txt", .owner = "ann"})}));
    EXPECT_EQ(hx(c.answer), inTxn(cl, {c.change}));
    srv.stop();
    EXPECT_EQ(c.after, query(srv.storeDir(),
                             "SELECT id, CAST(hl AS TEXT), CAST(ll AS TEXT), owner, class, hex(attrs), state FROM "
                             "objects ORDER BY id"));
  }
}

// Changes apply in the order their verbs came, and one that finds nothing
// undoes the others.
TEST(StandInObjects, OneMissingChangeUndoesTheTransaction) {
  StandIn srv(kRun);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  const ObjectArgs file{};
  // Stored and then deleted in one transaction: its version is inactive.
  EXPECT_EQ(hx(kCommitted), inTxn(cl, {side::backIns(file), side::backDel(file)}));
  // The delete finds no active version: the insert before it goes too.
  EXPECT_EQ(hx("00 06 13 a5 02 02"), inTxn(cl, {side::backIns({.ll = "new"}), side::backDel(file)}));
  srv.stop();
  EXPECT_EQ((Rows{{"1", "f.txt", "2"}}), query(srv.storeDir(), "SELECT id, CAST(ll AS TEXT), state FROM objects"));
  auto end = zqtest::lastWith(srv.log(), "out", "why");
  ASSERT_TRUE(end);
  EXPECT_EQ("missing", end->get("why"));
}

// What was committed is there for the next run, killed or not, and ids go
// on from where they stopped; the first is the run's base.
TEST(StandInObjects, ObjectsOutliveARestart) {
  StandIn srv(with(kRun, {"--object-id-base", "4294967297"}));
  ASSERT_TRUE(srv.ok()) << srv.error();
  {
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    ASSERT_EQ(hx(kCommitted), inTxn(cl, {side::backIns({}), side::dataVerb({0, 'x'})}));
    // Open when the run is killed: nothing of it may stay.
    ASSERT_TRUE(cl.send(rawc::cat({side::beginTxn(), side::backIns({.ll = "lost"}), side::dataVerb({0, 'y'})})));
    ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "in", "Data") == 2; }));
  }
  srv.kill();
  ASSERT_TRUE(srv.restart(std::vector<std::string>{"--clock", "2024-03-02T10:00:00"})) << srv.error();
  {
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    ASSERT_EQ(hx(kCommitted), inTxn(cl, {side::archIns({.description = "d"})}));
  }
  srv.stop();
  EXPECT_EQ((Rows{{"4294967297", "backup", "f.txt", "2024-03-01T10:00:00"},
                  {"4294967298", "archive", "f.txt", "2024-03-02T10:00:00"}}),
            query(srv.storeDir(), "SELECT id, kind, CAST(ll AS TEXT), inserted FROM objects ORDER BY id"));
  EXPECT_EQ((Rows{{"4294967297", "0078"}}), query(srv.storeDir(), "SELECT object, hex(bytes) FROM chunks"));
  // The transaction the kill left open is not one without an outcome.
  EXPECT_EQ((Rows{{"0"}}), query(srv.storeDir(), "SELECT count(*) FROM txns WHERE outcome IS NULL"));
}

// A commit's objects and its outcome go into the store together: when the
// outcome cannot be written, the objects are not kept and the client hears
// an abort.
TEST(StandInObjects, ObjectsGoInWithTheirOutcome) {
  StandIn srv(kRun);
  ASSERT_TRUE(srv.ok()) << srv.error();
  srv.stop();
  zqtest::execute(srv.storeDir(),
                  "CREATE TRIGGER no_commit BEFORE INSERT ON txns WHEN NEW.outcome='commit' "
                  "BEGIN SELECT RAISE(ABORT, 'no outcome'); END");
  ASSERT_TRUE(srv.restart()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  EXPECT_EQ(hx("00 06 13 a5 02 01"), inTxn(cl, {side::backIns({}), side::dataVerb({0, 'x'})}));
  srv.stop();
  EXPECT_EQ((Rows{{"0"}}), query(srv.storeDir(), "SELECT count(*) FROM objects"));
  EXPECT_EQ((Rows{{"abort"}}), query(srv.storeDir(), "SELECT outcome FROM txns"));
}

// An archive copy expires by the retention of its copy group in the node's
// policy set.
TEST(StandInObjects, AnArchiveCopyExpiresByItsCopyGroup) {
  zqtest::TempFile policy(
      "set node=BARE default=STD\nclass name=STD number=1\narchive number=12 retain=365\n"
      "archive number=13 retain=nolimit\n");
  StandIn srv(with(kRun, {"--policy", policy.path()}));
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  ASSERT_EQ(hx(kCommitted), inTxn(cl, {side::archIns({.ll = "a", .copyGroup = 12}), side::archIns({.ll = "b", .copyGroup = 13}),
                                       side::archIns({.ll = "c", .copyGroup = 99})}));
  srv.stop();
  EXPECT_EQ((Rows{{"a", "2025-03-01T10:00:00"}, {"b", "plus-infinity"}, {"c", "plus-infinity"}}),
            query(srv.storeDir(), "SELECT CAST(ll AS TEXT), second FROM objects ORDER BY id"));
}

TEST(StandInObjects, MalformedAndUntimelyVerbsEndTheConnection) {
  const Bytes txn = side::beginTxn();
  Bytes gap = side::backIns({});
  gap[16]++;  // the low-level name starts one byte late
  gap[1]++;
  gap.push_back(0);
  const std::vector<side::RefusalCase> cases = {
      {"BackIns outside a transaction", side::backIns({}), "sequence", "no-txn"},
      {"BackIns of file space 0", rawc::cat({txn, side::backIns({.fsid = 0})}), "malformed", "fsid"},
      {"BackIns without a copy group", rawc::cat({txn, side::backIns({.copyGroup = 0})}), "malformed", "copy-group"},
      {"ArchIns without a class", rawc::cat({txn, side::archIns({.mgmtClass = 0})}), "malformed", "class"},
      {"BackIns fields not end to end", rawc::cat({txn, gap}), "malformed", "layout"},
      {"BackUpd whose owner reaches past the verb", rawc::cat({txn, [] {
                                                               Bytes v = side::backUpd({}, 1, "x", std::nullopt);
                                                               v[26] = 9;
                                                               return v;
                                                             }()}),
       "malformed", "field@23"},
      {"ArchDel of 13 bytes", rawc::cat({txn, rawc::plainVerb(136, 13)}), "malformed", "length"},
      {"BackIns after a query in the transaction", rawc::cat({txn, side::backActiveQry(1, 1), side::backIns({})}),
       "sequence", "no-txn"},
      {"BackQry in a transaction that holds a change", rawc::cat({txn, side::backIns({}), side::backQry({})}),
       "sequence", "change-txn"},
  };
  side::expectRefusals({"--node", "BARE"}, cases);
}

}  // namespace
