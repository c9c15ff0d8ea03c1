// The stand-in's verb codec seen from the wire: what it answers, what it
// takes, and what it refuses.
#include <gtest/gtest.h>

#include <ctime>
#include <random>

#include "rawclient.h"
#include "standin.h"

namespace {

using rawc::Bytes;
using rawc::hex;
using rawc::kIdentify;
using rawc::kPing;
using rawc::RawClient;
using zqtest::StandIn;


struct IdentifyCase {
  const char* label;
  std::vector<std::string> args;
  // The first two bytes give the length of the whole verb. The fixed part takes 45 bytes, so texts
  // of 4 and 5 bytes make 54, or 0x36. Text offsets count from the end of the fixed part: TEST is
  // at 0 and Linux at 4.
  const char* golden;
  const char* name;  // as the log gives it back
  // The sixteen map bytes as hex digits. Bit 0 is the top bit of the first byte, so bits 5 and 6
  // give 06, while bits 0, 7, 8 and 127 give 81 80, then zeros and a last 01.
  const char* map;
};

// IdentifyResp byte for byte: kind, code set, date, the two (offset, length)
// pairs, level, function map, then the texts in the server's code set.
const IdentifyCase kIdentifyCases[] = {
    {"ascii",
     {"--server-name", "TEST", "--server-type", "Linux", "--server-kind", "1", "--codeset", "ascii",
      "--server-date", "2024-02-29T13:45:30", "--server-level", "5.1.2.3", "--func-bits", "5,6"},
     "00 36 1e a5  01 15  07 e8 02 1d 0d 2d 1e  00 00 00 04  00 04 00 05  00 05 00 01 00 02 00 03"
     "  06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  54 45 53 54  4c 69 6e 75 78",
     "TEST", "06000000000000000000000000000000"},
    {"ebcdic, edge values",
     {"--server-name", "ab C", "--server-type", "x/1", "--server-kind", "200", "--codeset", "ebcdic",
      "--server-date", "1999-12-31T23:59:59", "--server-level", "65535.0.1.0", "--func-bits", "0,7,8,127"},
     "00 34 1e a5  c8 16  07 cf 0c 1f 17 3b 3b  00 00 00 04  00 04 00 03  ff ff 00 00 00 01 00 00"
     "  81 80 00 00 00 00 00 00 00 00 00 00 00 00 00 01  81 82 40 c3  a7 61 f1",
     "ab C", "81800000000000000000000000000001"},
    // An empty field keeps its pair: offset 0, length 0.
    {"empty name, no bits",
     {"--server-name", "", "--server-type", "T", "--server-date", "2000-01-01T00:00:00", "--func-bits", "",
      "--server-level", "0.0.0.0", "--server-kind", "0"},
     "00 2e 1e a5  00 15  07 d0 01 01 00 00 00  00 00 00 00  00 00 00 01  00 00 00 00 00 00 00 00"
     "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  54",
     "", "00000000000000000000000000000000"},
};

// Each case needs its own server, because the identity is set by the switches. The same exchange
// is then checked twice, as bytes on the wire and as lines in the log.
TEST(StandInFrames, IdentifyIsAnsweredWithTheExactBytes) {
  for (const auto& c : kIdentifyCases) {
    SCOPED_TRACE(c.label);
    StandIn srv(c.args, StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(cl.send(kIdentify));
    auto answer = cl.recvFrame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(rawc::toHex(hex(c.golden)), rawc::toHex(*answer));

    auto log = srv.log();
    auto in = zqtest::find(log, "in", "Identify");
    auto out = zqtest::find(log, "out", "IdentifyResp");
    ASSERT_TRUE(in && out);
    // Codes 29 and 30 are the third header byte, 0x1d and 0x1e. Identify is a bare header, hence
    // the length of 4.
    EXPECT_EQ(29u, in->code);
    EXPECT_EQ(4u, in->length);
    EXPECT_EQ(30u, out->code);
    EXPECT_EQ(answer->size(), out->length);
    EXPECT_EQ(c.name, out->get("name"));
    EXPECT_EQ(c.map, out->get("map"));
  }
}

// With no --server-date the answer must carry the present local time. The seven date bytes are
// turned back into a time_t and held against the test's own clock, so both sides must use the same
// time zone.
TEST(StandInFrames, IdentifyDatesTheAnswerNowByDefault) {
  StandIn srv({}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(cl.send(kIdentify));
  auto answer = cl.recvFrame();
  ASSERT_TRUE(answer && answer->size() >= 45);
  const auto* d = answer->data() + 6;
  std::tm tm{};
  // The year is big-endian: 07 e8 is 2024, which makes tm_year 124.
  tm.tm_year = ((d[0] << 8) | d[1]) - 1900;
  tm.tm_mon = d[2] - 1;
  tm.tm_mday = d[3];
  tm.tm_hour = d[4];
  tm.tm_min = d[5];
  tm.tm_sec = d[6];
  tm.tm_isdst = -1;
  EXPECT_LT(std::abs(std::difftime(std::mktime(&tm), std::time(nullptr))), 300.0);
}

TEST(StandInFrames, PingIsAnsweredWithPing) {
  StandIn srv({}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(cl.send(kPing));
    auto answer = cl.recvFrame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(kPing, *answer);
  }
  auto log = srv.log();
  EXPECT_EQ(3u, zqtest::count(log, "in", "Ping"));
  EXPECT_EQ(3u, zqtest::count(log, "out", "Ping"));
}

// Data verbs of every size, plain and extended, arrive in pieces of any size;
// each is counted with its length and none is answered, and the frame stays
// in step (the Ping behind them is answered).
TEST(StandInFrames, DataVerbsAreCountedInAnySplit) {
  // data is the verb's length without its header, which takes 4 bytes when plain and 12 when
  // extended: 65535 - 4 = 65531, and 1000 - 12 = 988.
  struct Sent {
    Bytes verb;
    const char* name;
    std::uint64_t data;
    bool ext;
  };
  // 65535 is the most a 16-bit length can state, and 1048584 is the longest extended verb taken;
  // the bad frames below include one that is a byte longer. The extended Data of 1000 bytes shows
  // that ext follows the form of the header, not the size.
  const std::vector<Sent> sent = {
      {rawc::plainVerb(7, 4), "Data", 0, false},
      {rawc::plainVerb(7, 32768), "Data", 32764, false},
      {rawc::plainVerb(7, 65535), "Data", 65531, false},
      {rawc::extVerb(7, 1000), "Data", 988, true},
      {rawc::extVerb(256, 65548), "ExtendedData", 65536, true},
      {rawc::extVerb(256, 1048584), "ExtendedData", 1048572, true},
  };
  Bytes stream;
  for (const auto& s : sent) stream = rawc::cat({stream, s.verb});
  stream = rawc::cat({stream, kPing});

  StandIn srv({}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  // The fixed seed repeats the same splits in each run. A piece has 1 to 70000 bytes, so it may
  // hold part of a header or several verbs.
  std::mt19937 rng(7);
  for (std::size_t at = 0; at < stream.size();) {
    std::size_t n = std::min<std::size_t>(stream.size() - at, 1 + rng() % 70000);
    ASSERT_TRUE(cl.send(Bytes(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n))));
    at += n;
  }
  auto answer = cl.recvFrame();
  ASSERT_TRUE(answer);
  EXPECT_EQ(kPing, *answer);

  std::vector<zqtest::VerbLine> data;
  for (const auto& l : srv.log())
    if (l.dir == "in" && l.name != "Ping") data.push_back(l);
  ASSERT_EQ(sent.size(), data.size());
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < sent.size(); i++) {
    SCOPED_TRACE(i);
    // count and total run on across the connection: after three verbs the total is 0 + 32764 +
    // 65531 = 98295.
    total += sent[i].data;
    EXPECT_EQ(sent[i].name, data[i].name);
    EXPECT_EQ(sent[i].verb.size(), data[i].length);
    EXPECT_EQ(sent[i].data, data[i].num("data"));
    EXPECT_EQ(i + 1, data[i].num("count"));
    EXPECT_EQ(total, data[i].num("total"));
    EXPECT_EQ(sent[i].ext, data[i].has("ext"));
  }
  EXPECT_EQ(1u, zqtest::count(srv.log(), "out", "Ping"));
}

TEST(StandInFrames, VerbsWithoutAHandlerAreLoggedAndPassedOver) {
  StandIn srv({}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  // Code 13 has a name but no handler, while 5, 6 and 300 have neither. 300 does not fit in one
  // byte and so needs the extended header.
  ASSERT_TRUE(cl.send(rawc::cat({rawc::plainVerb(5, 10), rawc::plainVerb(6, 4), rawc::extVerb(300, 20),
                                 rawc::plainVerb(13, 9), kPing})));
  auto answer = cl.recvFrame();
  ASSERT_TRUE(answer);
  EXPECT_EQ(kPing, *answer);
  struct Want {
    const char* name;
    std::uint32_t code;
    std::uint64_t length;
  };
  const Want want[] = {{"(Unknown)", 5, 10}, {"(Unknown)", 6, 4}, {"(Unknown)", 300, 20}, {"ArchQryResp", 13, 9}};
  auto log = srv.log();
  std::size_t i = 0;
  for (const auto& l : log) {
    if (l.dir != "in" || !l.has("unhandled")) continue;
    // Ends the test before want is indexed past its end. The check after the loop catches the
    // opposite case, too few lines.
    ASSERT_LT(i, std::size(want));
    EXPECT_EQ(want[i].name, l.name);
    EXPECT_EQ(want[i].code, l.code);
    EXPECT_EQ(want[i].length, l.length);
    i++;
  }
  EXPECT_EQ(std::size(want), i);
}

TEST(StandInFrames, CloseOnUnknownEndsTheConnection) {
  StandIn srv({"--close-on-unknown"}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  // All three go in one send, so that the Ping is already waiting when verb 5 ends the connection.
  // Its four bytes are the unread count checked below.
  ASSERT_TRUE(cl.send(rawc::cat({kIdentify, rawc::plainVerb(5, 6), kPing})));
  auto answer = cl.recvFrame();
  ASSERT_TRUE(answer);
  EXPECT_EQ(0x1e, (*answer)[2]);
  EXPECT_EQ(RawClient::End::Eof, cl.waitEnd());
  auto log = srv.log();
  EXPECT_EQ(0u, zqtest::count(log, "in", "Ping"));
  auto close = zqtest::find(log, "ev", "close");
  ASSERT_TRUE(close);
  EXPECT_EQ("unknown", close->get("reason"));
  EXPECT_EQ(4u, close->num("unread"));
}

// A frame the stand-in cannot take is refused at its header: a log line, and
// the connection closed without waiting for the body it announces.
TEST(StandInFrames, BadFramesAreRefusedAtTheHeader) {
  struct Case {
    const char* label;
    const char* bytes;
    const char* reason;
  };
  // A length of 0 with code 8 marks an extended header, whose real code and length follow as four
  // bytes each. So 0x0b is one less than the 12 bytes of that header, and 0x00100009 is one more
  // than the longest verb taken.
  const Case cases[] = {
      {"bad magic", "00 04 1d a4", "bad-magic"},
      {"bad magic, extended", "00 00 08 5a", "bad-magic"},
      {"plain length below its header", "00 03 1d a5", "too-short"},
      {"plain length 0", "00 00 07 a5", "too-short"},
      {"extended length below its header", "00 00 08 a5 00 00 01 00 00 00 00 0b", "too-short"},
      {"extended length above the buffer", "00 00 08 a5 00 00 01 00 00 10 00 09", "too-long"},
      {"extended length far above", "00 00 08 a5 00 00 01 00 ff ff ff ff", "too-long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StandIn srv({}, StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    // A good verb first shows that the connection works. It also accounts for the 1 in the close
    // line's count, to which the refused frame must not add.
    ASSERT_TRUE(cl.send(kIdentify));
    ASSERT_TRUE(cl.recvFrame());
    ASSERT_TRUE(cl.send(hex(c.bytes)));
    EXPECT_EQ(RawClient::End::Eof, cl.waitEnd());
    auto log = srv.log();
    auto reject = zqtest::find(log, "ev", "reject");
    ASSERT_TRUE(reject);
    EXPECT_EQ(c.reason, reject->get("reason"));
    // The log writes the refused header in upper case without blanks: 00 04 1d a4 becomes
    // 00041DA4.
    std::string header = c.bytes;
    std::erase(header, ' ');
    for (auto& ch : header) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(header, reject->get("header"));
    auto close = zqtest::find(log, "ev", "close");
    ASSERT_TRUE(close);
    EXPECT_EQ("reject", close->get("reason"));
    EXPECT_EQ(1u, close->num("in"));
  }
}

// A client that has said all it will (its side shut) still gets its answers.
TEST(StandInFrames, AnswersOutliveTheClientsEndOfInput) {
  StandIn srv({}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  // Two whole verbs, then half a header that can no longer be completed; it must show up as 2
  // unread bytes.
  ASSERT_TRUE(cl.send(rawc::cat({kIdentify, kPing, hex("00 04")})));
  ASSERT_EQ(0, shutdown(cl.fd(), SHUT_WR));
  ASSERT_TRUE(cl.recvFrame());
  auto pong = cl.recvFrame();
  ASSERT_TRUE(pong);
  EXPECT_EQ(kPing, *pong);
  EXPECT_EQ(RawClient::End::Eof, cl.waitEnd());
  // This wait ensures that the lookup below finds a close line, as its result is used without a
  // check.
  ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "ev", "close") == 1; }));
  auto close = zqtest::find(srv.log(), "ev", "close");
  EXPECT_EQ("peer", close->get("reason"));
  EXPECT_EQ(2u, close->num("unread"));
}

TEST(StandInFrames, SeveralConnectionsAreServedAtOnce) {
  StandIn srv({}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient a(srv.port()), b(srv.port());
  ASSERT_TRUE(a.connected() && b.connected());
  // Half a verb on a must not hold b up.
  ASSERT_TRUE(a.send(hex("00 04")));
  ASSERT_TRUE(b.send(kIdentify));
  ASSERT_TRUE(b.recvFrame());
  // The two halves make 00 04 18 a5, a whole Ping, so the server must have kept a's first two
  // bytes while it served b.
  ASSERT_TRUE(a.send(hex("18 a5")));
  auto pong = a.recvFrame();
  ASSERT_TRUE(pong);
  EXPECT_EQ(kPing, *pong);
  auto log = srv.log();
  auto ping = zqtest::find(log, "in", "Ping");
  auto ident = zqtest::find(log, "in", "Identify");
  ASSERT_TRUE(ping && ident);
  EXPECT_NE(ping->conn, ident->conn);
}

}  // namespace
