// Retrieve and no-query restore as the stand-in streams them: every verb
// of the stream, what the client's replies do to it, hard links, the data
// as it was sent, and restores remembered across a lost connection and a
// restart.
#include <gtest/gtest.h>

#include "standin.h"
#include "storequery.h"
#include "testsession.h"

namespace {

using rawc::Bytes;
using rawc::hex;
using rawc::RawClient;
using side::hx;
using side::inTxn;
using side::RestoreArgs;
using zqtest::query;
using zqtest::Rows;
using side::with;
using zqtest::StandIn;

// A reference, so cases that need more arguments build their own list with with() and leave the
// shared one alone.
const std::vector<std::string>& kRun = side::kClockedRun;
using side::kCommitted;

// Two backup versions in /home/u/: f.txt (id 1) with data, g.txt (id 2)
// without.
bool storeTwo(RawClient& cl) {
  // The first file's data has a leading 0 byte that belongs to what is stored and later comes back
  // with it. The second BackIns has no data verb after it, which is why id 2 ends with reason 5
  // when it is streamed.
  return inTxn(cl, {side::backIns({}), side::dataVerb({0, 'a', 'b'}), side::backIns({.ll = "g.txt"})}) ==
         hx(kCommitted);
}

// A stream read to its end (EndTxn, or EndNoQueryRestore when restoring),
// the replies sent in turn to the verbs that ask for one; codes gets each
// verb's code, with "/reason" for those that carry one.
std::vector<Bytes> readStream(RawClient& cl, std::uint8_t last, std::vector<Bytes> replies, std::string& codes) {
  std::vector<Bytes> got;
  // The bound of 64 frames ends the loop even when the last verb never comes. No stream in these
  // tests is that long.
  for (int i = 0; i < 64; i++) {
    auto f = cl.recvFrame();
    // A failed receive ends the reading without a failure here. The caller notices it because
    // codes or the frame list comes out shorter than expected.
    if (!f) break;
    got.push_back(*f);
    // A code is one byte, so at most three digits and the terminator are written.
    char code[8];
    std::snprintf(code, sizeof code, "%u", (*f)[2]);
    codes += (codes.empty() ? "" : " ") + std::string(code);
    // The reason's place depends on the verb. EndObjData (81) has the 8-byte id after the 4-byte
    // header, so its reason is byte 12; EndNoQueryRestore (85) has it right after the header, at
    // byte 4. Thus 00 0d 51 a5, id 2, 05 becomes "81/5".
    if ((*f)[2] == 81 || (*f)[2] == 85) codes += "/" + std::to_string((*f)[(*f)[2] == 81 ? 12 : 4]);
    // Confirm (9) and MediaMount (87) want a reply in either kind of stream. EndTxn (19) wants one
    // only in a restore, where it closes a group the client votes on; in a retrieve it is the last
    // verb.
    bool asks = (*f)[2] == 9 || (*f)[2] == 87 || ((*f)[2] == 19 && last == 85);
    // Once the replies are used up, a verb that asks goes unanswered and the loop just reads on,
    // so a case must list one reply for each question it expects.
    if (asks && !replies.empty()) {
      cl.send(replies.front());
      replies.erase(replies.begin());
    }
    if ((*f)[2] == last) break;
  }
  return got;
}

TEST(StandInRetrieve, ObjectsStreamInTheOrderAsked) {
  StandIn srv(kRun, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  ASSERT_TRUE(storeTwo(cl));
  // The ids are asked for in the reverse of the order they were stored in, so a stream in storage
  // order would fail the comparison.
  ASSERT_TRUE(cl.send(rawc::cat({side::beginTxn(), side::objRtrv(11, {2, 1})})));
  std::string codes;
  auto got = readStream(cl, 19, {}, codes);
  // The first two bytes are the verb's whole length: 00 0c is 12, the 4-byte header and the 8-byte
  // id. Object 2 goes straight from BeginObjData to EndObjData with reason 5, while object 1 has
  // its data verb between them and ends with 0.
  EXPECT_EQ((std::vector<std::string>{hx("00 0c 50 a5 00 00 00 00 00 00 00 02"),
                                      hx("00 0d 51 a5 00 00 00 00 00 00 00 02 05"),
                                      hx("00 0c 50 a5 00 00 00 00 00 00 00 01"), hx("00 07 07 a5 00 61 62"),
                                      hx("00 0d 51 a5 00 00 00 00 00 00 00 01 00"), hx(kCommitted)}),
            side::hexes(got));
  auto in = zqtest::find(srv.log(), "in", "ObjRtrv");
  ASSERT_TRUE(in);
  EXPECT_EQ("11 1 2 0", in->get("copy-type") + " " + in->get("media-wait") + " " + in->get("count") + " " +
                            in->get("missing"));
}

TEST(StandInRetrieve, TheRunAndTheClientShapeTheStream) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::uint8_t copyType;
    // Sent in order, one for each Confirm; empty where the run asks for none.
    std::vector<Bytes> replies;  // to the server's Confirms
    const char* codes;
  };
  // With a Confirm due after every object, none follows the last one: two objects give a single 9.
  // A refusal leaves out object 2, yet the transaction still ends with a commit. An object ended
  // by --object-end loses its data verb as well. In the archive case both ids exist only as backup
  // versions, so both are passed over and EndTxn comes alone.
  const Case cases[] = {
      {"a Confirm after each object, answered yes", {"--stream-confirm", "1"}, 11, {side::confirmResp(1)},
       "80 7 81/0 9 80 81/5 19"},
      {"answered no: the stream stops", {"--stream-confirm", "1"}, 11, {side::confirmResp(2)}, "80 7 81/0 9 19"},
      {"the first object ends with the run's reason and no data", {"--object-end", "1=14"}, 11, {},
       "80 81/14 80 81/5 19"},
      {"the run's end", {"--retrieve-end", "abort:7"}, 11, {}, "80 7 81/0 80 81/5 19"},
      {"archive copies asked for by the ids of backup versions", {}, 10, {}, "19"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new server for each case, so that storeTwo gives out ids 1 and 2 again.
    StandIn srv(with(kRun, c.args), StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    ASSERT_TRUE(storeTwo(cl));
    ASSERT_TRUE(cl.send(rawc::cat({side::beginTxn(), side::objRtrv(c.copyType, {1, 2})})));
    std::string codes;
    auto got = readStream(cl, 19, c.replies, codes);
    EXPECT_EQ(c.codes, codes);
    ASSERT_FALSE(got.empty());
    // The expected end is chosen by the case's label, so renaming that label means changing it
    // here too. abort:7 arrives as vote 2 and reason 7; the other cases commit.
    EXPECT_EQ(std::string(c.label) == "the run's end" ? hx("00 06 13 a5 02 07") : hx(kCommitted),
              rawc::toHex(got.back()));
  }
}

// Data stored under the extended header goes back so to a session that
// takes large buffers, and cut into plain verbs to one that does not.
TEST(StandInRetrieve, DataGoesBackInTheFormTheSessionTakes) {
  // More than the 32764 bytes a plain verb holds, so the plain form needs two verbs, of 32764 and
  // 7236 bytes.
  Bytes payload(40000);
  // The pattern repeats every 256 bytes, and 32764 is not a multiple of that. The second verb
  // therefore starts with 228 and not 0, so sending the beginning again would be noticed.
  for (std::size_t i = 0; i < payload.size(); i++) payload[i] = static_cast<std::uint8_t>(i * 7);
  // The store has to outlast the restart below, so this test doesn't take the memory store.
  StandIn srv(kRun);
  ASSERT_TRUE(srv.ok()) << srv.error();
  // Connects anew on each call, since the restart ends earlier sessions. The checks are EXPECT
  // because ASSERT can't be used in a function that returns a value.
  auto retrieve = [&](bool enhanced) {
    RawClient cl(srv.port());
    EXPECT_TRUE(side::signOnPlain(cl, {.node = "BARE"}, enhanced));
    EXPECT_TRUE(cl.send(rawc::cat({side::beginTxn(), side::objRtrv(11, {1})})));
    std::string codes;
    return readStream(cl, 19, {}, codes);
  };
  {
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    ASSERT_EQ(hx(kCommitted), inTxn(cl, {side::backIns({}), side::extDataVerb(payload)}));
  }
  auto large = retrieve(true);
  // BeginObjData, one data verb, EndObjData and EndTxn. The count is asserted first because the
  // next check indexes the list.
  ASSERT_EQ(4u, large.size());
  EXPECT_EQ(side::extDataVerb(payload), large[1]);
  // The client signs on the same way both times. Only the server's function bits change, and they
  // decide the form of the data.
  ASSERT_TRUE(srv.restart(with(kRun, {"--func-bits", "6"}))) << srv.error();
  auto plain = retrieve(true);
  ASSERT_EQ(5u, plain.size());
  EXPECT_EQ(side::dataVerb(Bytes(payload.begin(), payload.begin() + 32764)), plain[1]);
  EXPECT_EQ(side::dataVerb(Bytes(payload.begin() + 32764, payload.end())), plain[2]);
}

// The stream of a no-query restore of /home/u/ against f.txt (id 1, with
// data) and g.txt (id 2, without), by what the run and the client do.
TEST(StandInNoQueryRestore, TheStreamFollowsTheRunAndTheReplies) {
  const Bytes yes = side::endTxnResp(1, 0);
  struct Case {
    const char* label;
    std::vector<std::string> args;
    RestoreArgs request;
    // A missing entry would leave the server waiting for its answer, so each group that reaches
    // EndTxn needs a vote here.
    std::vector<Bytes> replies;  // to the server's EndTxn, MediaMount and Confirm, in order
    const char* codes;
  };
  // The byte limit is looked at after an object, so a limit of 1 still sends f.txt whole and then
  // closes the group. MediaMount comes before the group's BeginTxn: a stop there gives "87 85/0"
  // with no EndTxn, and a skip leaves g.txt alone in the group. Answer 4 also silences the mount
  // set for object 2. A Confirm answered with stop breaks off inside the group, again without
  // EndTxn.
  const Case cases[] = {
      {"one group", {}, {}, {yes}, "18 143 7 81/0 143 81/5 19 85/0"},
      {"one object a group", {"--max-objects", "1"}, {}, {yes, yes}, "18 143 7 81/0 19 18 143 81/5 19 85/0"},
      {"the client votes a group down", {"--max-objects", "1"}, {}, {side::endTxnResp(2, 0)}, "18 143 7 81/0 19 85/0"},
      {"a byte limit of one object", {}, {.txnLimit = 1}, {yes, yes}, "18 143 7 81/0 19 18 143 81/5 19 85/0"},
      {"a mount, answered mount", {"--mount-at", "1"}, {.mountPrompt = 1}, {side::mediaMountResp(1), yes},
       "87 18 143 7 81/0 143 81/5 19 85/0"},
      {"a mount, answered skip", {"--mount-at", "1"}, {.mountPrompt = 1}, {side::mediaMountResp(3), yes},
       "87 18 143 81/5 19 85/0"},
      {"a mount, answered stop", {"--mount-at", "1"}, {.mountPrompt = 1}, {side::mediaMountResp(2)}, "87 85/0"},
      {"a mount, answered no more mounts", {"--mount-at", "1", "--mount-at", "2"}, {.mountPrompt = 1},
       {side::mediaMountResp(4), yes}, "87 18 143 7 81/0 143 81/5 19 85/0"},
      {"no mount where the request forbids asking", {"--mount-at", "1"}, {.mountPrompt = 2}, {yes},
       "18 143 7 81/0 143 81/5 19 85/0"},
      {"a Confirm, answered go on", {"--stream-confirm", "1"}, {}, {side::confirmRespNum(1, 5), yes},
       "18 143 7 81/0 9 143 81/5 19 85/0"},
      {"a Confirm, answered stop", {"--stream-confirm", "1"}, {}, {side::confirmRespNum(2, 0)}, "18 143 7 81/0 9 85/0"},
      {"the run's reasons", {"--object-end", "1=14", "--restore-end", "4"}, {}, {yes},
       "18 143 81/14 143 81/5 19 85/4"},
      {"inactive versions too", {}, {.inactive = 1}, {yes}, "18 143 7 81/0 143 81/5 143 81/5 19 85/0"},
      {"nothing that matches", {}, {.hl = "/nothing/"}, {}, "85/2"},
      {"directories alone", {}, {.type = 2}, {}, "85/2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StandIn srv(with(kRun, c.args), StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    ASSERT_TRUE(storeTwo(cl));
    // An older version of g.txt, for the inactive versions.
    ASSERT_EQ(hx(kCommitted), inTxn(cl, {side::backIns({.ll = "g.txt"})}));
    // The second g.txt is now the active version, so the usual request still streams two objects
    // and the one with the inactive byte streams three.
    ASSERT_TRUE(cl.send(side::noQueryRestore(c.request)));
    std::string codes;
    readStream(cl, 85, c.replies, codes);
    EXPECT_EQ(c.codes, codes);
    // The session goes on: the next transaction is taken.
    EXPECT_EQ(hx(kCommitted), inTxn(cl, {}));
  }
}

TEST(StandInNoQueryRestore, TheStreamHasTheExactBytes) {
  StandIn srv(kRun, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  ASSERT_TRUE(storeTwo(cl));
  ASSERT_TRUE(cl.send(side::noQueryRestore({})));
  std::string codes;
  auto got = readStream(cl, 85, {side::endTxnResp(1, 0)}, codes);
  // Both objects share these bytes because their names are equally long. The pairs are offsets and
  // lengths into the area that follows: 00 00 00 08 is /home/u/, 00 08 00 05 the file name, 00 0d
  // 00 04 the owner root and 00 11 00 04 the four attribute bytes. A name of another length would
  // change the pairs and the verb's length.
  const std::string head = "00 00 00 01 01 00 00 00 08 00 08 00 05 00 00 00 0b 00 00 00 01 00 0d 00 04 00 11 00 04"
                           "00 00 00 00 00 00 00 00 00 01";
  EXPECT_EQ((std::vector<std::string>{
                hx("00 04 12 a5"), hx("00 40 8f a5" + head + "2f 68 6f 6d 65 2f 75 2f 66 2e 74 78 74 72 6f 6f 74 01 02 03 04"),
                hx("00 07 07 a5 00 61 62"), hx("00 0d 51 a5 00 00 00 00 00 00 00 01 00"),
                hx("00 40 8f a5" + head + "2f 68 6f 6d 65 2f 75 2f 67 2e 74 78 74 72 6f 6f 74 01 02 03 04"),
                hx("00 0d 51 a5 00 00 00 00 00 00 00 02 05"), hx(kCommitted), hx("00 05 55 a5 00")}),
            side::hexes(got));
  auto in = zqtest::find(srv.log(), "in", "NoQueryRestore");
  ASSERT_TRUE(in);
  // The low-level name is the single byte 0x18; the space after it also ends the hex escape. The
  // last two values are the two matching objects and the restore's number, which starts at 1.
  EXPECT_EQ("BARE 1 5 /home/u/ \x18 0 2 0 2097152 10 2 1",
            in->get("node") + " " + in->get("fsid") + " " + in->get("type") + " " + in->get("hl") + " " +
                in->get("ll") + " " + in->get("inactive") + " " + in->get("mount-prompt") + " " + in->get("restart") +
                " " + in->get("txn-limit") + " " + in->get("options") + " " + in->get("matches") + " " +
                in->get("restore"));
}

// The further names of a hard-linked file (the same inode in one file
// space, type flag 0x100) come without data.
TEST(StandInNoQueryRestore, FurtherHardLinkNamesComeWithoutData) {
  auto linked = [](std::uint8_t inode) {
    Bytes a(97, 0);
    // Bytes 16 and 17 make 0x0349, which contains the hard-link flag 0x100. Byte 24 carries the
    // inode, the only thing that differs between the records.
    a[0] = 6, a[16] = 0x03, a[17] = 0x49, a[24] = inode;
    return a;
  };
  StandIn srv(kRun, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  // All three names are stored with data, so a missing data verb in the stream comes from the link
  // rule and not from an empty object.
  ASSERT_EQ(hx(kCommitted),
            inTxn(cl, {side::backIns({.ll = "a", .attrs = linked(42)}), side::dataVerb({0, 'x'}),
                       side::backIns({.ll = "b", .attrs = linked(42)}), side::dataVerb({0, 'x'}),
                       side::backIns({.ll = "c", .attrs = linked(43)}), side::dataVerb({0, 'y'})}));
  ASSERT_TRUE(cl.send(side::noQueryRestore({})));
  std::string codes;
  readStream(cl, 85, {side::endTxnResp(1, 0)}, codes);
  // The second name ends with reason 0, not the 5 of an object without data. The third has the
  // flag too, but its inode is new, so its data is sent.
  EXPECT_EQ("18 143 7 81/0 143 81/0 143 7 81/0 19 85/0", codes);
  std::vector<std::string> links;
  for (const auto& l : srv.log())
    if (l.is("out", "BackInsNorm")) links.push_back(l.get("ll") + l.get("link"));
  EXPECT_EQ((std::vector<std::string>{"a", "b1", "c"}), links);
}

// A restore whose connection is lost is remembered across a restart: the
// list shows it with its options block, a restart request streams it from
// the start and then it is forgotten; one can be cancelled by its number
// and date.
TEST(StandInNoQueryRestore, ALostRestoreIsRememberedAndRestarted) {
  StandIn srv(kRun);
  ASSERT_TRUE(srv.ok()) << srv.error();
  {
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    ASSERT_TRUE(storeTwo(cl));
    ASSERT_TRUE(cl.send(side::noQueryRestore({})));
    // Two verbs are read so that the restore is surely under way when the block drops the
    // connection. No group has been committed by then, so a restart has to begin at the first
    // object.
    auto begin = cl.recvFrame(), ins = cl.recvFrame();
    ASSERT_TRUE(begin && ins);
    EXPECT_EQ(143, (*ins)[2]);
  }
  // The server must have noticed the lost connection before it is restarted.
  ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "ev", "close") == 1; }));
  ASSERT_TRUE(srv.restart()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  EXPECT_EQ((std::vector<std::string>{
                hx("00 50 63 a5 00 00 00 04 00 00 00 01 05 00 04 00 01 00 00 00 00 00 00 00 07 e8 03 01 0a 01 00"
                   "00 00 00 02 00 00 00 00 02 00 00 20 00 00 00 00 00 00 00 05 00 0a 00 00 00 01"
                   "00 00 00 00 00 00 00 00 42 41 52 45 18 00 01 00 00 02 2f 00 00 00 00"),
                hx(kCommitted)}),
            side::hexes(side::ask(cl, side::restQry("BARE", "{*}"))));
  // An owner pattern that takes no restore gets no response verb, only EndTxn with vote 2 and
  // reason 2. The same answer below shows that a restore has been forgotten.
  EXPECT_EQ((std::vector<std::string>{hx("00 06 13 a5 02 02")}),
            side::hexes(side::ask(cl, side::restQry("BARE", "nobody"))));
  ASSERT_TRUE(cl.send(side::noQueryRestore({.restart = 1})));
  std::string codes;
  readStream(cl, 85, {side::endTxnResp(1, 0)}, codes);
  EXPECT_EQ("18 143 7 81/0 143 81/5 19 85/0", codes);
  // The number is still 1, so the request took up the remembered restore instead of opening
  // another.
  EXPECT_EQ("1", zqtest::find(srv.log(), "in", "NoQueryRestore")->get("restore"));
  EXPECT_EQ((std::vector<std::string>{hx("00 06 13 a5 02 02")}), side::hexes(side::ask(cl, side::restQry("BARE", "{*}"))));
  // Nothing left to restart: the server cannot continue it.
  ASSERT_TRUE(cl.send(side::noQueryRestore({.restart = 1})));
  auto end = cl.recvFrame();
  ASSERT_TRUE(end);
  // 0x25 is reason 37. It comes at once, with no BeginTxn before it.
  EXPECT_EQ(hex("00 05 55 a5 25"), *end);

  // A restore lost again, then cancelled; a second cancel finds nothing.
  {
    RawClient lost(srv.port());
    ASSERT_TRUE(side::signOnPlain(lost, {.node = "BARE"}));
    ASSERT_TRUE(lost.send(side::noQueryRestore({})));
    ASSERT_TRUE(lost.recvFrame());
  }
  // The session in cl stays open, so the one close counted is that of the lost connection.
  ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "ev", "close") == 1; }));
  // This restore is number 2, after the first one's 1. It was asked for without a point in time,
  // so its date is seven zero bytes; number and date must both match.
  EXPECT_EQ((std::vector<std::string>{hx(kCommitted)}), side::hexes(side::ask(cl, side::cancelRestore(2, Bytes(7, 0)))));
  EXPECT_EQ((std::vector<std::string>{hx("00 06 13 a5 02 02")}),
            side::hexes(side::ask(cl, side::cancelRestore(2, Bytes(7, 0)))));
  // The server is stopped before its store is read directly.
  srv.stop();
  // Both ways out leave no row: restore 1 ran to its end and restore 2 was cancelled.
  EXPECT_EQ((Rows{}), query(srv.storeDir(), "SELECT number FROM restores"));
}

TEST(StandInNoQueryRestore, MalformedAndUntimelyRequestsEndTheConnection) {
  // Each of these requests is a valid one with a single byte changed, so only the rule under test
  // can refuse it. The indexes count from the start of the verb, header included, and hold only
  // for the layout noQueryRestore builds.
  Bytes entryPast = side::noQueryRestore({});
  entryPast[31] = 0x60;  // the name entry starts past the area
  Bytes twoEntries = side::noQueryRestore({});
  twoEntries[29] = 2;
  Bytes reserved = side::noQueryRestore({});
  reserved[50] = 1;
  // Each case ends with the kind of refusal and its detail. The two sequence cases are opposites:
  // NoQueryRestore is refused inside a transaction and ObjRtrv outside one. Seven id bytes are
  // refused because an id takes eight.
  const std::vector<side::RefusalCase> cases = {
      {"inside a transaction", rawc::cat({side::beginTxn(), side::noQueryRestore({})}), "sequence", "in-txn"},
      {"file space 0", side::noQueryRestore({.fsid = 0}), "malformed", "fsid"},
      {"a name entry past the verb", entryPast, "malformed", "layout"},
      {"two name entries", twoEntries, "malformed", "entries"},
      {"a reserved byte set", reserved, "malformed", "reserved"},
      {"ObjRtrv of 7 id bytes", rawc::cat({side::beginTxn(), side::Verb(72, 10).u8(4, 11).var(6, Bytes(7, 1)).done()}),
       "malformed", "ids"},
      {"ObjRtrv outside a transaction", side::objRtrv(11, {1}), "sequence", "no-txn"},
  };
  side::expectRefusals({"--node", "BARE"}, cases);
}

}  // namespace
