// Each fault switch of the stand-in, as a client meets it.
#include <gtest/gtest.h>

#include <chrono>

#include "rawclient.h"
#include "standin.h"

namespace {

using rawc::Bytes;
using rawc::hex;
using rawc::kIdentify;
using rawc::kPing;
using rawc::RawClient;
using zqtest::StandIn;

const std::vector<std::string> kFixedIdentity = {"--server-name", "TEST",     "--server-type", "Linux",
                                                 "--server-date", "2024-02-29T13:45:30"};

std::vector<std::string> with(std::vector<std::string> args) {
  args.insert(args.end(), kFixedIdentity.begin(), kFixedIdentity.end());
  return args;
}

Bytes goodIdentifyResp() {
  return hex("00 36 1e a5 01 15 07 e8 02 1d 0d 2d 1e 00 00 00 04 00 04 00 05 00 05 00 01 00 00 00 00"
             " 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 54 45 53 54 4c 69 6e 75 78");
}

std::optional<zqtest::VerbLine> closeOf(const StandIn& srv, int conn) {
  return zqtest::find(srv.log(), "ev", "close", conn);
}

TEST(StandInFaults, DropAfterVerbsClosesOnThatVerbUnanswered) {
  StandIn srv({"--drop-after-verbs", "2"}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  // Both in one write: the answer owed for the first still goes out.
  ASSERT_TRUE(cl.send(rawc::cat({kIdentify, kPing})));
  auto answer = cl.recvFrame();
  ASSERT_TRUE(answer);
  EXPECT_EQ(0x1e, (*answer)[2]);
  EXPECT_EQ(RawClient::End::Eof, cl.waitEnd());
  auto log = srv.log();
  EXPECT_EQ(1u, zqtest::count(log, "in", "Ping"));
  EXPECT_EQ(0u, zqtest::count(log, "out", "Ping"));
  auto drop = zqtest::find(log, "ev", "drop");
  ASSERT_TRUE(drop);
  EXPECT_EQ("verbs", drop->get("after"));
  EXPECT_EQ(2u, drop->num("count"));
  EXPECT_EQ("drop", closeOf(srv, 1)->get("reason"));
}

TEST(StandInFaults, DropAfterBytesCutsTheInput) {
  StandIn srv({"--drop-after-bytes", "6"}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(cl.send(rawc::cat({kIdentify, kPing})));
  ASSERT_TRUE(cl.recvFrame());  // the whole verb inside the 6 bytes is answered
  EXPECT_EQ(RawClient::End::Eof, cl.waitEnd());
  auto log = srv.log();
  EXPECT_EQ(0u, zqtest::count(log, "in", "Ping"));
  auto drop = zqtest::find(log, "ev", "drop");
  ASSERT_TRUE(drop);
  EXPECT_EQ("bytes", drop->get("after"));
  EXPECT_EQ(6u, drop->num("count"));
  auto close = closeOf(srv, 1);
  ASSERT_TRUE(close);
  EXPECT_EQ(6u, close->num("bytes-in"));
  EXPECT_EQ(2u, close->num("unread"));
}

TEST(StandInFaults, DropAfterSentCutsAnAnswer) {
  StandIn srv(with({"--drop-after-sent", "10"}), StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(cl.send(kIdentify));
  Bytes got = cl.recvExact(54);
  Bytes want = goodIdentifyResp();
  EXPECT_EQ(Bytes(want.begin(), want.begin() + 10), got);
  EXPECT_EQ(RawClient::End::Eof, cl.waitEnd());
  auto drop = zqtest::find(srv.log(), "ev", "drop");
  ASSERT_TRUE(drop);
  EXPECT_EQ("sent", drop->get("after"));
  EXPECT_EQ(10u, closeOf(srv, 1)->num("bytes-out"));
}

// Refused connects are accepted and closed at once: orderly (the client reads
// the end of the stream, even when its first verb was already on the way) or
// by reset (its next send or read fails: the verb's send when the reset
// came first). The connection after them is served.
TEST(StandInFaults, RefuseClosesTheFirstConnectsInEitherForm) {
  struct Case {
    const char* form;
    RawClient::End end;
  };
  for (const auto& c : {Case{"fin", RawClient::End::Eof}, Case{"rst", RawClient::End::Reset}}) {
    SCOPED_TRACE(c.form);
    StandIn srv({"--refuse", "2", "--close-form", c.form}, StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    for (int i = 0; i < 2; i++) {
      RawClient cl(srv.port());
      ASSERT_TRUE(cl.connected());
      if (i == 1) {
        bool sent = cl.send(kIdentify);
        // An orderly close still takes the verb; a reset fails the send only.
        if (c.end == RawClient::End::Eof)
          EXPECT_TRUE(sent);
        else
          EXPECT_TRUE(sent || cl.resetSeen());
      }
      EXPECT_EQ(c.end, cl.waitEnd());
    }
    RawClient cl(srv.port());
    ASSERT_TRUE(cl.send(kIdentify));
    EXPECT_TRUE(cl.recvFrame());
    auto log = srv.log();
    EXPECT_EQ(2u, zqtest::count(log, "ev", "refuse"));
    EXPECT_EQ(c.form, zqtest::find(log, "ev", "refuse", 2)->get("form"));
    EXPECT_EQ(1u, zqtest::count(log, "in", "Identify", 3));
  }
}

TEST(StandInFaults, CloseFormResetAppliesToDrops) {
  StandIn srv({"--drop-after-verbs", "1", "--close-form", "rst"}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(cl.send(kIdentify));
  EXPECT_EQ(RawClient::End::Reset, cl.waitEnd());
}

// Each bad frame in place of the good IdentifyResp, as the client reads it:
// the header it gets, then the verb's real body.
TEST(StandInFaults, BadFramesAreSentAsAsked) {
  const Bytes good = goodIdentifyResp();
  const Bytes body(good.begin() + 4, good.end());
  struct Case {
    std::vector<std::string> args;
    const char* header;
  };
  const Case cases[] = {
      {{"--bad-frame", "magic"}, "00 36 1e a4"},
      {{"--bad-frame", "code"}, "00 36 05 a5"},
      {{"--bad-frame", "code", "--bad-code", "31"}, "00 36 1f a5"},
      {{"--bad-frame", "long"}, "ff ff 1e a5"},
      {{"--bad-frame", "short"}, "00 03 1e a5"},
      {{"--bad-frame", "xlong"}, "00 00 08 a5 00 00 00 1e 00 10 00 09"},
      {{"--bad-frame", "xshort"}, "00 00 08 a5 00 00 00 1e 00 00 00 0b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[3] : ""));
    StandIn srv(with(c.args), StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(cl.send(kIdentify));
    Bytes header = hex(c.header);
    Bytes got = cl.recvExact(header.size() + body.size());
    EXPECT_EQ(rawc::toHex(rawc::cat({header, body})), rawc::toHex(got));
    auto out = zqtest::find(srv.log(), "out", "IdentifyResp");
    ASSERT_TRUE(out);
    EXPECT_EQ(c.args[1], out->get("fault"));
    EXPECT_EQ(54u, out->length);
  }
}

TEST(StandInFaults, BadAtPicksTheVerbThatIsBad) {
  StandIn srv({"--bad-frame", "magic", "--bad-at", "2"}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(cl.send(rawc::cat({kIdentify, kPing, kPing})));
  auto first = cl.recvFrame();
  ASSERT_TRUE(first);
  EXPECT_EQ(0xa5, (*first)[3]);
  EXPECT_EQ(hex("00 04 18 a4 00 04 18 a5"), cl.recvExact(8));
}

TEST(StandInFaults, StallHoldsTheAnswer) {
  StandIn srv({"--stall-ms", "400", "--stall-at", "2"}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(cl.send(kIdentify));
  ASSERT_TRUE(cl.recvFrame());
  auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(cl.send(kPing));
  auto answer = cl.recvFrame();
  ASSERT_TRUE(answer);
  EXPECT_EQ(kPing, *answer);
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(400));
  std::vector<std::string> seq;
  for (const auto& l : srv.log())
    if (l.conn == 1 && l.name != "accept") seq.push_back(l.dir + " " + l.name);
  EXPECT_EQ((std::vector<std::string>{"in Identify", "out IdentifyResp", "in Ping", "ev stall", "out Ping"}), seq);
}

// A stalled connection holds up only itself; the stand-in still ends on
// SIGTERM in the middle of the stall.
TEST(StandInFaults, StallOnOneConnectionLeavesTheOthersServed) {
  StandIn srv({"--stall-ms", "60000", "--fault-conns", "1"}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient stalled(srv.port());
  ASSERT_TRUE(stalled.send(kIdentify));
  ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "ev", "stall") == 1; }));
  RawClient other(srv.port());
  ASSERT_TRUE(other.send(kIdentify));
  EXPECT_TRUE(other.recvFrame());
  EXPECT_TRUE(stalled.quietFor(0));
  int status = srv.stop();
  EXPECT_TRUE(zqtest::exitedWith(status, 0)) << status;
  EXPECT_EQ(0u, zqtest::count(srv.log(), "out", "IdentifyResp", 1));
}

// One byte per write: the client's kernel sees the answer arrive as many
// segments, and the bytes are still the verb.
TEST(StandInFaults, ByteWritesSendOneByteAtATime) {
  StandIn plain(kFixedIdentity, StandIn::Store::Memory), bytewise(with({"--byte-writes"}), StandIn::Store::Memory);
  ASSERT_TRUE(plain.ok() && bytewise.ok());
  RawClient a(plain.port()), b(bytewise.port());
  ASSERT_TRUE(a.send(kIdentify) && b.send(kIdentify));
  auto fa = a.recvFrame(), fb = b.recvFrame();
  ASSERT_TRUE(fa && fb);
  EXPECT_EQ(goodIdentifyResp(), *fb);
  EXPECT_EQ(1u, a.dataSegmentsIn());
  EXPECT_GE(b.dataSegmentsIn(), 20u);
}

TEST(StandInFaults, FaultConnsLimitsTheFaultsToTheFirstConnections) {
  StandIn srv({"--drop-after-verbs", "1", "--fault-conns", "2"}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  for (int i = 0; i < 2; i++) {
    RawClient cl(srv.port());
    ASSERT_TRUE(cl.send(kIdentify));
    EXPECT_EQ(RawClient::End::Eof, cl.waitEnd());
  }
  RawClient cl(srv.port());
  ASSERT_TRUE(cl.send(kIdentify));
  EXPECT_TRUE(cl.recvFrame());
  EXPECT_EQ(2u, zqtest::count(srv.log(), "ev", "drop"));
}

// A drop on the Nth verb of a code, by name or by number: on receipt the
// verb goes unanswered; on sending, the verb goes out whole and nothing after.
TEST(StandInFaults, DropOnAChosenVerb) {
  struct Case {
    std::vector<std::string> args;
    std::size_t answers;  // to Identify, Ping, Identify, Ping sent at once
    const char* after;
    const char* count;
  };
  const Case cases[] = {
      {{"--drop-on", "Ping"}, 1, "verb", "1"},
      {{"--drop-on", "29:2"}, 2, "verb", "2"},
      {{"--drop-on", "Ping:3"}, 4, "", ""},
      {{"--drop-on-sent", "IdentifyResp:2"}, 3, "sent-verb", "2"},
      {{"--drop-on-sent", "24"}, 2, "sent-verb", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    StandIn srv(c.args, StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(cl.send(rawc::cat({kIdentify, kPing, kIdentify, kPing})));
    std::size_t got = 0;
    while (got < 5 && cl.recvFrame(500)) got++;
    EXPECT_EQ(c.answers, got);
    auto drop = zqtest::find(srv.log(), "ev", "drop");
    EXPECT_EQ(c.after, drop ? drop->get("after") : "");
    EXPECT_EQ(c.count, drop ? drop->get("count") : "");
  }
}

// "--conn N" gives one connection faults of its own on top of the run's:
// here the first drops on its first Ping and the second is served whole,
// as a reconnecting client meets it; the third plays the run's faults.
TEST(StandInFaults, ConnPicksTheFaultsOfOneConnection) {
  StandIn srv({"--server-name", "RUN", "--drop-on", "Identify:2", "--conn", "1", "--drop-on", "Ping", "--conn", "2",
               "--byte-writes", "--conn", "all", "--stall-at", "9"},
              StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  std::vector<std::size_t> answers;
  for (int i = 0; i < 3; i++) {
    RawClient cl(srv.port());
    ASSERT_TRUE(cl.send(rawc::cat({kIdentify, kPing, kIdentify, kPing})));
    std::size_t got = 0;
    while (got < 5 && cl.recvFrame(500)) got++;
    answers.push_back(got);
  }
  // Conn 1: Identify answered, dropped on the Ping. Conn 2: dropped on the
  // second Identify, written byte by byte. Conn 3: the same drop.
  EXPECT_EQ((std::vector<std::size_t>{1, 2, 2}), answers);
  std::vector<std::string> drops;
  for (const auto& l : srv.log())
    if (l.is("ev", "drop")) drops.push_back(std::to_string(l.conn) + ":" + l.get("verb") + ":" + l.get("count"));
  EXPECT_EQ((std::vector<std::string>{"1:Ping:1", "2:Identify:2", "3:Identify:2"}), drops);
}

TEST(StandInFaults, ConnTakesOnlyConnectionSwitches) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--conn", "1", "--port", "0"}, {"--conn", "0"}, {"--conn", "x"},
        {"--conn", "1", "--refuse", "1"}, {"--conn", "1", "--drop-on", "NoSuchVerb"}}) {
    SCOPED_TRACE(args[0] + " " + args[1] + (args.size() > 2 ? " " + args[2] : ""));
    StandIn srv(args, StandIn::Store::Memory);
    EXPECT_FALSE(srv.ok());
    EXPECT_TRUE(zqtest::exitedWith(srv.lastStatus(), 2)) << srv.lastStatus();
  }
}

}  // namespace
