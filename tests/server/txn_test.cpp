// Transactions, confirms and the client's replies as the stand-in takes
// them, with the votes and replies a run chooses, and what its store keeps.
#include <gtest/gtest.h>

#include "clientside.h"
#include "rawclient.h"
#include "standin.h"
#include "storequery.h"

namespace {

using rawc::Bytes;
using rawc::hex;
using rawc::kPing;
using rawc::RawClient;
using zqtest::StandIn;

using zqtest::query;
using zqtest::Rows;

const std::vector<std::string> kBareNode = {"--node", "BARE"};
const side::SignOnArgs kBare = {.node = "BARE"};

// Puts the node option after a case's own arguments. The node must match the one in kBare, or the
// server would be started for another node than the one that signs on.
std::vector<std::string> with(std::vector<std::string> args) {
  args.insert(args.end(), kBareNode.begin(), kBareNode.end());
  return args;
}

// Each transaction of a run, begun plainly or with an estimate, with the
// client's vote and the EndTxn the server answers with.
TEST(StandInTxn, TheServerVotesAsTheRunChose) {
  struct Txn {
    std::optional<std::uint64_t> estimate;  // BeginTxnEnhanced
    std::uint8_t vote, reason;               // the client's
    // The whole EndTxn frame in hex: two bytes of length, the code 13 (19 in decimal), a5, then
    // vote and reason. "00 06 13 a5 02 0c" is thus an abort with reason 12.
    const char* answer;
  };
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::vector<Txn> txns;
  };
  // An abort the run chooses replaces the client's reason as well as its vote: under abort:12 a
  // client's 2 and 3 come back as 02 0c. A --vote-txn entry wins over --vote for its own number,
  // counted from 1, so abort:4 with 2=commit gives 02 04 and then 01 00.
  const Case cases[] = {
      {"commit by default, an abort answered with the client's reason",
       {},
       {{std::nullopt, 1, 0, "00 06 13 a5 01 00"},
        {5ull << 30, 1, 0, "00 06 13 a5 01 00"},
        {std::nullopt, 2, 3, "00 06 13 a5 02 03"}}},
      {"the run aborts every one",
       {"--vote", "abort:12"},
       {{std::nullopt, 1, 0, "00 06 13 a5 02 0c"}, {std::nullopt, 2, 3, "00 06 13 a5 02 0c"}}},
      {"the run aborts some by number",
       {"--vote-txn", "2=abort:9", "--vote-txn", "3=abort:0"},
       {{std::nullopt, 1, 0, "00 06 13 a5 01 00"},
        {std::nullopt, 1, 0, "00 06 13 a5 02 09"},
        {std::nullopt, 1, 0, "00 06 13 a5 02 00"},
        {std::nullopt, 1, 0, "00 06 13 a5 01 00"}}},
      {"the run aborts all but one",
       {"--vote", "abort:4", "--vote-txn", "2=commit"},
       {{std::nullopt, 1, 0, "00 06 13 a5 02 04"}, {std::nullopt, 1, 0, "00 06 13 a5 01 00"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StandIn srv(with(c.args));
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, kBare));
    // Grows into the rows the store should hold, one line per transaction, in the column order of
    // the SELECT below.
    std::string want;
    for (std::size_t i = 0; i < c.txns.size(); i++) {
      const Txn& t = c.txns[i];
      // The estimate is one 64-bit number here but goes to the verb as two 32-bit words, the high
      // one first.
      Bytes begin = t.estimate ? side::beginTxnEnhanced(static_cast<std::uint32_t>(*t.estimate >> 32),
                                                        static_cast<std::uint32_t>(*t.estimate))
                               : side::beginTxn();
      // i data verbs inside the i-th transaction (from 0).
      Bytes inside;
      // A different number of data verbs in each transaction shows that the count starts again
      // from zero: the third one holds two, not the three sent so far.
      for (std::size_t d = 0; d < i; d++) inside = rawc::cat({inside, rawc::plainVerb(7, 20)});
      // Neither the begin nor the data verbs are answered, so the next frame received has to be
      // the server's EndTxn.
      ASSERT_TRUE(cl.send(rawc::cat({begin, inside, side::endTxn(t.vote, t.reason)})));
      auto answer = cl.recvFrame();
      ASSERT_TRUE(answer);
      EXPECT_EQ(rawc::toHex(hex(t.answer)), rawc::toHex(*answer));
      // Vote and reason come from the answer, which was compared with the case just above, so the
      // store is held to what the server really sent.
      std::string vote = std::to_string((*answer)[4]), reason = std::to_string((*answer)[5]);
      std::string estimate = t.estimate ? std::to_string(*t.estimate) : "NULL";
      // For the second transaction of the first case this gives "2 1 5368709120 1 1 0 1 0 commit":
      // number 2, enhanced, its estimate, one data verb, the client's 1 and 0, the server's 1 and
      // 0.
      want += std::to_string(i + 1) + " " + (t.estimate ? "1 " : "0 ") + estimate + " " + std::to_string(i) + " " +
              std::to_string(t.vote) + " " + std::to_string(t.reason) + " " + vote + " " + reason + " " +
              ((*answer)[4] == 2 ? "abort" : "commit") + "\n";
    }
    srv.stop();
    std::string got;
    for (const auto& r : query(srv.storeDir(),
                               "SELECT number, enhanced, estimate, verbs, client_vote, client_reason, vote, reason, "
                               "outcome FROM txns ORDER BY id")) {
      for (std::size_t i = 0; i < r.size(); i++) got += r[i] + (i + 1 < r.size() ? " " : "\n");
    }
    EXPECT_EQ(want, got);
    auto log = srv.log();
    for (const auto& l : log) {
      if (l.is("in", "EndTxn")) {
        EXPECT_TRUE(l.has("txn") && l.has("vote") && l.has("reason") && l.has("verbs")) << l.raw;
      }
    }
  }
}

// 5 GiB: high word 1, low word 1,073,741,824.
TEST(StandInTxn, TheEstimateIsLoggedInItsTwoWords) {
  StandIn srv(with({}), StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, kBare));
  ASSERT_TRUE(cl.send(rawc::cat({side::beginTxnEnhanced(1, 1073741824), side::endTxn(1, 0)})));
  ASSERT_TRUE(cl.recvFrame());
  auto begin = zqtest::find(srv.log(), "in", "BeginTxnEnhanced");
  ASSERT_TRUE(begin);
  EXPECT_EQ("1", begin->get("txn"));
  EXPECT_EQ("1", begin->get("high"));
  EXPECT_EQ("1073741824", begin->get("low"));
  EXPECT_EQ("5368709120", begin->get("estimate"));
}

// Without function-map bit 6 the server does not take the enhanced begin.
TEST(StandInTxn, TheEnhancedBeginNeedsTheServersBit) {
  StandIn srv(with({"--func-bits", "5"}), StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, kBare, false));
  ASSERT_TRUE(cl.send(side::beginTxnEnhanced(0, 1)));
  EXPECT_EQ(RawClient::End::Eof, cl.waitEnd());
  auto begin = zqtest::find(srv.log(), "in", "BeginTxnEnhanced");
  ASSERT_TRUE(begin);
  EXPECT_EQ("not-offered", begin->get("sequence"));
}

// A transaction left open ends with the session: by its SignOff, or lost
// with the connection; the votes stay empty.
TEST(StandInTxn, AnOpenTransactionEndsWithTheSession) {
  StandIn srv(with({}));
  ASSERT_TRUE(srv.ok()) << srv.error();
  {
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, kBare));
    ASSERT_TRUE(cl.send(rawc::cat({side::beginTxn(), rawc::plainVerb(7, 8), side::kSignOff})));
    // The SignOff must be in the log before this scope drops the client; otherwise the session
    // might count as lost instead of signed off.
    ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "in", "SignOff") == 1; }));
  }
  {
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, kBare));
    // Both sides take large buffers: the extended form is taken too.
    ASSERT_TRUE(cl.send(rawc::cat({side::beginTxn(), rawc::plainVerb(7, 8), rawc::extVerb(256, 100)})));
    // Waiting for the last verb makes sure that both data verbs are counted before the connection
    // goes away without a SignOff.
    ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "in", "ExtendedData") == 1; }));
  }
  // Both connections must have closed by themselves before the server is stopped, so that the
  // outcomes come from how each session ended and not from the stop.
  ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "ev", "close") == 2; }));
  EXPECT_EQ("1", zqtest::find(srv.log(), "in", "SignOff")->get("txn-aborted"));
  srv.stop();
  // The SignOff is not counted among the verbs of its transaction, hence 1 for the first. The
  // second has 2, as the plain and the extended data verb both count.
  EXPECT_EQ((Rows{{"1", "1", "signoff", "NULL", "NULL"}, {"2", "2", "lost", "NULL", "NULL"}}),
            query(srv.storeDir(), "SELECT session, verbs, outcome, client_vote, vote FROM txns ORDER BY id"));
  EXPECT_EQ((Rows{{"1", "BARE", "1", "0", "1"}, {"2", "BARE", "1", "0", "0"}}),
            query(srv.storeDir(),
                  "SELECT id, node, signed_on, authenticated, signed_off FROM sessions ORDER BY id"));
}

TEST(StandInTxn, ConfirmIsAnsweredAsTheRunChose) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::uint8_t> replies;  // to three Confirms
  };
  // --confirm sets the reply to every Confirm and --confirm-at the reply to one, by number from 1.
  // The words yes and no stand for 1 and 2, and a number is sent as it is: "--confirm 7
  // --confirm-at 1=yes" gives 1, 7, 7.
  const Case cases[] = {
      {{}, {1, 1, 1}},
      {{"--confirm", "no"}, {2, 2, 2}},
      {{"--confirm-at", "2=no", "--confirm-at", "3=0"}, {1, 2, 0}},
      {{"--confirm", "7", "--confirm-at", "1=yes"}, {1, 7, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    StandIn srv(with(c.args), StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, kBare));
    // The three Confirms go out together, so the replies must also come back one for each and in
    // order.
    ASSERT_TRUE(cl.send(rawc::cat({side::beginTxn(), side::confirm(), side::confirm(), side::confirm()})));
    for (std::uint8_t reply : c.replies) {
      auto answer = cl.recvFrame();
      ASSERT_TRUE(answer);
      EXPECT_EQ(rawc::cat({hex("00 05 0a a5"), {reply}}), *answer);
    }
    auto log = srv.log();
    auto in = zqtest::find(log, "in", "Confirm");
    ASSERT_TRUE(in);
    // find gives the first Confirm, so its number within the transaction is 1.
    EXPECT_EQ("1", in->get("confirm"));
    EXPECT_EQ("1", in->get("txn"));
    EXPECT_EQ(3u, zqtest::count(log, "out", "ConfirmResp"));
  }
}

// The client's replies inside a restore stream are taken, logged and not
// answered.
TEST(StandInTxn, TheClientsRepliesAreLogged) {
  StandIn srv(with({}), StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, kBare));
  // The Ping at the end is the fence: had any reply been answered, that answer would arrive ahead
  // of it. Once the Ping is back, the four verbs before it have been taken and logged.
  ASSERT_TRUE(cl.send(rawc::cat({hex("00 05 0a a5 01"), hex("00 07 56 a5 02 12 34"), hex("00 05 58 a5 02"),
                                 hex("00 06 54 a5 01 00"), kPing})));
  auto answer = cl.recvFrame();
  ASSERT_TRUE(answer);
  EXPECT_EQ(kPing, *answer);
  std::vector<std::string> seen;
  for (const auto& l : srv.log())
    if (l.dir == "in" && (l.has("reply") || l.has("vote"))) seen.push_back(l.raw);
  // Code and length come from the frames sent: 56 is 86 and 00 07 is 7 bytes, while the number 12
  // 34 is read high byte first, 0x1234 = 4660.
  EXPECT_EQ((std::vector<std::string>{"1 in ConfirmResp 10 5 reply=1", "1 in ConfirmRespNum 86 7 reply=2 number=4660",
                                      "1 in MediaMountResp 88 5 reply=2", "1 in EndTxnResp 84 6 vote=1 reason=0"}),
            seen);
  EXPECT_EQ(1u, zqtest::count(srv.log(), "out", "Ping"));
}

// Malformed transaction verbs end the connection like any other.
TEST(StandInTxn, MalformedEndTxnEndsTheConnection) {
  struct Case {
    Bytes end;
    const char* why;
  };
  // Votes 0 and 3 lie outside the two votes, 1 and 2. The third case has a good vote, so only its
  // reason can be refused.
  const Case cases[] = {
      {side::endTxn(3, 0), "vote"},
      {side::endTxn(0, 0), "vote"},
      {side::endTxn(1, 4), "reason"},
      {rawc::plainVerb(19, 7), "length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    StandIn srv(with({}));
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, kBare));
    ASSERT_TRUE(cl.send(rawc::cat({side::beginTxn(), c.end})));
    EXPECT_EQ(RawClient::End::Eof, cl.waitEnd());
    auto in = zqtest::find(srv.log(), "in", "EndTxn");
    ASSERT_TRUE(in);
    EXPECT_EQ(c.why, in->get("malformed"));
    srv.stop();
    // A refused EndTxn does not close its transaction, which is still open when the connection
    // ends and so is stored as lost.
    EXPECT_EQ((Rows{{"lost"}}), query(srv.storeDir(), "SELECT outcome FROM txns"));
  }
}

}  // namespace
