// The server-held option sets and the event log as the stand-in keeps and
// answers them.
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
using side::with;
using zqtest::StandIn;

// The set is answered in the order given here, not by id: 331 comes before 222.
const std::vector<std::string> kTwoItems = {"--node", "BARE", "--option", "BARE:331=8192", "--forced-option",
                                            "BARE:222=EXCLUDE.DIR /tmp"};
const std::string kTwelveZeros = "00 00 00 00 00 00 00 00 00 00 00 00";
// Each record opens with its own length, head included: 5 + 4 = 9 (00 09) and 5 + 16 = 21 (00 15),
// 30 bytes in all.
const std::string kItems =
    "00 09 01 4b 00 38 31 39 32"                                           // 331, not forced, "8192"
    "00 15 00 de 01 45 58 43 4c 55 44 45 2e 44 49 52 20 2f 74 6d 70";      // 222, forced, "EXCLUDE.DIR /tmp"

using side::hx;

// The closing EndTxn is in the list too, so a set that fits one verb comes back as two strings.
std::vector<std::string> askOptions(RawClient& cl) { return side::hexes(side::ask(cl, side::optQry(), 8)); }

TEST(StandInOptionSet, AnswersHaveTheExactBytes) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::uint8_t codeSet;
    std::vector<std::string> answers;
  };
  // The lengths follow from the records: 20 fixed bytes plus 30 make 50 (00 32), and one item a
  // verb gives 20 + 9 = 29 (00 1d) and 20 + 21 = 41 (00 29). EBCDIC changes the value bytes but no
  // length. In the hostile case substr(5) cuts the text "00 09" off kItems, so the first record's
  // length is the sole difference.
  const Case cases[] = {
      {"both items in one verb", {}, side::kAscii,
       {hx("00 32 a3 a5 00 00 00 1e" + kTwelveZeros + kItems), hx("00 06 13 a5 01 00")}},
      {"one item a verb", {"--option-items-per-verb", "1"}, side::kAscii,
       {hx("00 1d a3 a5 00 00 00 09" + kTwelveZeros + "00 09 01 4b 00 38 31 39 32"),
        hx("00 29 a3 a5 00 00 00 15" + kTwelveZeros + "00 15 00 de 01 45 58 43 4c 55 44 45 2e 44 49 52 20 2f 74 6d 70"),
        hx("00 06 13 a5 01 00")}},
      {"EBCDIC server", {"--codeset", "ebcdic"}, side::kEbcdic,
       {hx("00 32 a3 a5 00 00 00 1e" + kTwelveZeros + "00 09 01 4b 00 f8 f1 f9 f2"
           "00 15 00 de 01 c5 e7 c3 d3 e4 c4 c5 4b c4 c9 d9 40 61 a3 94 97"),
        hx("00 06 13 a5 01 00")}},
      {"a record length shorter than the head", {"--hostile", "option-short"}, side::kAscii,
       {hx("00 32 a3 a5 00 00 00 1e" + kTwelveZeros + "00 04" + std::string(kItems).substr(5)), hx("00 06 13 a5 01 00")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StandIn srv(with(kTwoItems, c.args), StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE", .codeSet = c.codeSet}));
    EXPECT_EQ(c.answers, askOptions(cl));
    auto resp = zqtest::find(srv.log(), "out", "OptQryResp");
    ASSERT_TRUE(resp);
    // Two frames mean one OptQryResp with both items; three mean one item in each.
    EXPECT_EQ(c.answers.size() == 2 ? "2" : "1", resp->get("items"));
  }
}

// A value past the client's 1023-byte buffer, once on a connection.
TEST(StandInOptionSet, AHostileLongValueIsSentOnce) {
  StandIn srv(with(kTwoItems, {"--hostile", "option-long"}), StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  // Declarators are initialised left to right, so first holds the hostile answer and second the
  // one after it on the same connection.
  auto first = askOptions(cl), second = askOptions(cl);
  ASSERT_EQ(2u, first.size());
  Bytes resp = hex(first[0]);
  // The fixed part, then the replaced record of 5 + 1100 bytes, then the second record, untouched
  // at 21.
  ASSERT_EQ(20u + 1105 + 21, resp.size());
  EXPECT_EQ(hex("04 51 01 4b 00"), Bytes(resp.begin() + 20, resp.begin() + 25));
  EXPECT_EQ(Bytes(1100, 'X'), Bytes(resp.begin() + 25, resp.begin() + 1125));
  EXPECT_EQ((std::vector<std::string>{hx("00 32 a3 a5 00 00 00 1e" + kTwelveZeros + kItems), hx("00 06 13 a5 01 00")}),
            second);
}

// A node without a set; the set given on one run kept for the next and
// replaced whole by the items of a later one.
TEST(StandInOptionSet, SetsAreTheNodesAndOutliveARestart) {
  StandIn srv(with(kTwoItems, {"--node", "OTHER"}));
  ASSERT_TRUE(srv.ok()) << srv.error();
  {
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "OTHER"}));
    EXPECT_EQ((std::vector<std::string>{hx("00 06 13 a5 02 02")}), askOptions(cl));
  }
  // No option is passed to this run, so the set it answers with has to come from the store.
  ASSERT_TRUE(srv.restart(std::vector<std::string>{})) << srv.error();
  {
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    EXPECT_EQ(2u, askOptions(cl).size());
  }
  // No client connects to this run, so starting it must be enough to replace the set; neither 331
  // nor 222 may remain in the table.
  ASSERT_TRUE(srv.restart(std::vector<std::string>{"--option", "BARE:7=x"})) << srv.error();
  srv.stop();
  EXPECT_EQ((Rows{{"BARE", "0", "7", "0", "x"}}),
            query(srv.storeDir(), "SELECT node, seq, id, forced, value FROM option_items"));
}

TEST(StandInEventLog, EventsAreStoredAndLogged) {
  StandIn srv({"--node", "BARE", "--events", "14005"});
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  Bytes inserts = hex("01 00 03 61 62 63");
  // The event verbs draw no answer, so a ping follows them in the same send; its reply shows that
  // both were handled before the run is stopped.
  ASSERT_TRUE(cl.send(rawc::cat({side::eventLog(14005, 3, 1, inserts, side::encode("ZQV1234E abc failed")),
                                 side::eventLog(1809, 1, 0, {}, side::encode("reconnecting")), rawc::kPing})));
  ASSERT_TRUE(cl.recvFrame());
  srv.stop();
  std::vector<std::string> seen;
  for (const auto& l : srv.log())
    if (l.is("in", "EventLog"))
      seen.push_back(l.get("msg") + " " + l.get("severity") + " " + l.get("inserts") + " " + l.get("codeset") + " " +
                     l.get("insert-bytes") + " " + l.get("wanted") + " " + l.get("text"));
  // Event 14005 is the one --events asked for. 1809 lies below 14000, where the vector begins, so
  // it is logged as not wanted, yet it is stored all the same.
  EXPECT_EQ((std::vector<std::string>{"14005 3 1 21 6 1 ZQV1234E abc failed", "1809 1 0 21 0 0 reconnecting"}), seen);
  EXPECT_EQ((Rows{{"1", "14005", "3", "1", "21", "010003616263", "ZQV1234E abc failed", "1"},
                  {"1", "1809", "1", "0", "21", "", "reconnecting", "0"}}),
            query(srv.storeDir(),
                  "SELECT session, number, severity, inserts, codeset, hex(insert_bytes), CAST(text AS TEXT), wanted "
                  "FROM events ORDER BY id"));
}

TEST(StandInEventLog, MalformedAndUntimelyVerbsEndTheConnection) {
  Bytes reserved = side::eventLog(1, 1, 0, {}, side::encode("x"));
  // Byte 29 is the last of the reserved bytes 18 to 29, so the check has to reach the end of the
  // field.
  reserved[29] = 1;
  // One byte under the limit on inserts and text together: the two bytes "ab" bring the area to
  // 3001, which is refused, and "a" alone to 3000.
  Bytes longText(2999, 'a');
  side::expectRefusals(
      {"--node", "BARE"},
      {
          {"before sign-on", side::eventLog(1, 1, 0, {}, side::encode("x")), "sequence", "idle", std::nullopt},
          {"a variable area of 3001", side::eventLog(1, 1, 0, side::encode("ab"), longText), "malformed", "long"},
          {"a reserved byte set", reserved, "malformed", "reserved"},
          {"a short fixed part", rawc::plainVerb(224, 29), "malformed", "short"},
      });
  // 3000 bytes in all is still taken.
  StandIn srv({"--node", "BARE"}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  ASSERT_TRUE(cl.send(rawc::cat({side::eventLog(1, 1, 0, side::encode("a"), longText), rawc::kPing})));
  // A reply to the ping shows that the connection outlived the largest event.
  EXPECT_TRUE(cl.recvFrame());
}

}  // namespace
