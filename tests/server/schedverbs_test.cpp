// The scheduler's verbs as the stand-in answers them: the exact bytes of
// its answers and of its call to an acceptor, where it never calls, and
// the client verbs it refuses.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "testsession.h"

namespace {

using rawc::Bytes;
using rawc::RawClient;
using side::hx;
using side::with;
using zqtest::StandIn;

// CSQryPending of BARE: mode 1 with the address and port texts, or mode 0.
Bytes qryPending(std::uint32_t mode, const std::string& address = "", const std::string& port = "") {
  // The fixed part is 20 bytes: a 4-byte header, the node's pair at 4, the mode at 8, the
  // address's pair at 12 and the port's at 16. A pair is an offset into the text after the fixed
  // part, then a length, two bytes each.
  side::Verb v(0x20, 20);
  v.var(4, side::encode("BARE")).u32(8, mode);
  // In mode 0 both pairs stay zero: a polling query that carries one is refused as polling-pairs.
  if (mode == 1) v.var(12, side::encode(address)).var(16, side::encode(port));
  return v.done();
}

// A listener of the test's own on 127.0.0.1, for the stand-in to call.
struct Listener {
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in a is still 0, so bind takes a free one; getsockname then writes it into a, and
    // only after that can it be read.
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { close(fd); }
  // The bytes of the first call within the time, or none.
  std::optional<Bytes> call(std::size_t n, int ms = 5000) {
    // ms bounds each wait by itself, not the whole call: once for the connection, then again
    // before each recv. No connection gives none; a caller that closes or falls silent early gives
    // the bytes that came, fewer than n.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return std::nullopt;
    int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    Bytes got(n);
    std::size_t have = 0;
    while (have < n) {
      pollfd r{c, POLLIN, 0};
      if (poll(&r, 1, ms) != 1) break;
      ssize_t k = recv(c, got.data() + have, n - have, 0);
      if (k <= 0) break;
      have += static_cast<std::size_t>(k);
    }
    close(c);
    got.resize(have);
    return got;
  }
  int fd;
  std::uint16_t port;
};

// 258 is 0x0102: its two low bytes differ, so a swapped byte order would show in the expected
// answer.
const std::vector<std::string> kRun = with(side::kClockedRun, {"--sched-event", "Nightly", "--sched-wait", "5",
                                                                "--sched-action", "7", "--sched-options", "-q",
                                                                "--sched-objects", "/home", "--sched-value", "258",
                                                                "--sched-retries", "2", "--sched-modes", "1"});

TEST(StandInSched, TheAnswersHaveTheirBytes) {
  StandIn srv(with(kRun, {"--schedule", "BARE:WEEKLY|desc=Sun|minutes=90|action=3|options=-x|objects=/a|number=9|"
                                        "first=1/4|second=2/-1|day=6|date=2024-03-03T02:00:00"}),
              StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  ASSERT_TRUE(cl.send(qryPending(0)));
  // The expected length is 0x3f, 63: 49 fixed bytes and 14 of text, with Nightly at offset 0, -q
  // at 7 and /home at 9. A change in the length of one text moves the offsets of those after it.
  auto answer = cl.recvFrame();
  ASSERT_TRUE(answer);
  // The window opens at the clock plus the wait: 10:05; an action index
  // goes as the run gave it, valid or not.
  EXPECT_EQ(rawc::toHex(*answer), hx("00 3f 21 a5 00 00 00 00 00 00 00 07 07 e8 03 01 0a 05 00 00 00 00 05 00 00 01 02"
                                     " 00 00 00 07 00 07 00 02 00 09 00 05 00 02 ff ff ff ff 00 00 00 01"
                                     " 4e 69 67 68 74 6c 79 2d 71 2f 68 6f 6d 65"));
  auto listed = side::ask(cl, side::Verb(0x24, 8).var(4, side::encode("BARE")).done());
  ASSERT_EQ(listed.size(), 2u);
  // The fixed part is 61 bytes; WEEKLY, Sun, -x and /a add 6 + 3 + 2 + 2 = 13, hence the length
  // 74, 0x4a.
  EXPECT_EQ(rawc::toHex(listed[0]), hx("00 4a 25 a5 00 00 00 00 00 00 00 06 00 06 00 03 00 00 00 5a 00 00 00 03"
                                       " 00 09 00 02 00 0b 00 02 00 09 00 00 00 01 00 00 00 04 00 00 00 02 ff ff"
                                       " ff ff 00 00 00 06 07 e8 03 03 02 00 00"
                                       " 57 45 45 4b 4c 59 53 75 6e 2d 78 2f 61"));
  EXPECT_EQ(rawc::toHex(listed[1]), hx(side::kCommitted));
}

// An event is offered until the node reports its results, a start alone
// does not end it; the store remembers the results across a restart.
TEST(StandInSched, AnEventWhoseResultsCameIsNotOfferedAgain) {
  // Not Store::Memory as in the other tests: the restart below must find the results this run
  // stored.
  StandIn srv(kRun);
  ASSERT_TRUE(srv.ok()) << srv.error();
  // Texts lie in the order of the var calls, so the event's comes first although its pair, at 8,
  // follows the node's at 4. The other order is refused as layout.
  const Bytes report = side::Verb(0x22, 19).var(8, side::encode("NIGHTLY")).var(4, side::encode("BARE")).done();
  // The result at 21 is left 0, which is what a flag of 1 must say.
  const Bytes results =
      side::Verb(0x23, 25).var(8, side::encode("NIGHTLY")).var(4, side::encode("BARE")).u16(19, 1).done();
  // The event named in each answer to a query, after each verb.
  auto offered = [&](RawClient& cl, const std::vector<Bytes>& before) {
    for (const Bytes& v : before) {
      // Each verb's own answer is taken off first, or the recvFrame below would return it in place
      // of the answer to the query.
      EXPECT_TRUE(cl.send(v));
      EXPECT_TRUE(cl.recvFrame());
    }
    EXPECT_TRUE(cl.send(qryPending(0)));
    auto a = cl.recvFrame();
    // 7 is the length of Nightly and 0 means no event; 0xFF stands for no answer or one too short,
    // so it matches neither expectation.
    return a && a->size() > 11 ? (*a)[11] : std::uint8_t{0xFF};  // the name's length
  };
  {
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    EXPECT_EQ(7, offered(cl, {}));
    EXPECT_EQ(7, offered(cl, {report}));
    EXPECT_EQ(0, offered(cl, {results}));
  }
  // The log line can come later than the answer the client already has, so the test waits for all
  // three before it reads them.
  ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "in", "CSQryPending") == 3; }));
  std::vector<std::string> reported;
  for (const auto& l : srv.log())
    if (l.is("in", "CSQryPending")) reported.push_back(l.get("reported"));
  // Names are compared without regard to case.
  EXPECT_EQ((std::vector<std::string>{"", "", "Nightly"}), reported);
  ASSERT_TRUE(srv.restart()) << srv.error();
  RawClient again(srv.port());
  ASSERT_TRUE(side::signOnPlain(again, {.node = "BARE"}));
  EXPECT_EQ(0, offered(again, {}));
}

// Only an acceptor on 127.0.0.1 is ever called, and only at a port that
// is one.
TEST(StandInSched, OnlyAnAcceptorOnTheLoopbackAddressIsCalled) {
  // One listener serves all the cases. A case that is called must take its connection here, or the
  // next one would find it waiting.
  Listener acceptor;
  const std::string port = std::to_string(acceptor.port);
  struct Case {
    const char* label;
    std::string address, port;
    const char* why;  // none: called
  } cases[] = {
      {"another address", "10.1.2.3", port, "address"},
      {"another loopback address", "127.0.0.2", port, "address"},
      {"a port of 0", "127.0.0.1", "0", "port"},
      {"a port that is no number", "127.0.0.1", "15o1", "port"},
      {"a port too large", "", "65536", "port"},
      {"the client's own address", "", port, nullptr},
      {"127.0.0.1", "127.0.0.1", port, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StandIn srv(with(kRun, {"--prompt", "0"}), StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    ASSERT_TRUE(cl.send(qryPending(1, c.address, c.port)));
    ASSERT_TRUE(cl.recvFrame());
    srv.waitFor([](const auto& log) { return zqtest::count(log, "in", "CSQryPending") > 0; }, 5000);
    auto in = zqtest::find(srv.log(), "in", "CSQryPending");
    ASSERT_TRUE(in);
    EXPECT_EQ(in->get("address"), c.address);
    if (c.why) {
      EXPECT_EQ(in->get("why"), c.why);
      // Nothing may arrive in the 300 ms. The listener has one address and port only, so for a
      // call meant for another the logged why is what tells that it was declined.
      EXPECT_FALSE(acceptor.call(1, 300)) << "no call";
      continue;
    }
    EXPECT_EQ(in->get("contacts"), "1");
    auto call = acceptor.call(12);
    ASSERT_TRUE(call);
    EXPECT_EQ(rawc::toHex(*call), hx("00 0c 26 a5 00 00 00 04 42 41 52 45"));
  }
}

TEST(StandInSched, MalformedAndUntimelyVerbsAreRefused) {
  const Bytes startOp = side::Verb(0x22, 19).var(8, side::encode("NIGHTLY")).var(4, side::encode("BARE")).done();
  auto results = [](std::uint16_t flag, std::uint32_t result) {
    return side::Verb(0x23, 25)
        .var(8, side::encode("NIGHTLY"))
        .var(4, side::encode("BARE"))
        .u16(19, flag)
        .u32(21, result)
        .done();
  };
  Bytes pollingWithPort = qryPending(0);
  // Byte 17 is the low byte of the port's offset, so the pair is no longer all zero although its
  // length still is.
  pollingWithPort[17] = 1;
  Bytes portFirst = side::Verb(0x20, 20).var(4, side::encode("BARE")).u32(8, 1).var(16, side::encode("1501")).done();
  // Byte 13 is the low byte of the address's offset. BARE and 1501 make 8 bytes of text, so an
  // offset of 9 lies beyond them even with a length of 0.
  portFirst[13] = 9;  // the address begins past the end
  side::expectRefusals(
      kRun, {
                {"a query before the sign-on", qryPending(0), "sequence", "idle", std::nullopt},
                {"a query cut short", rawc::plainVerb(0x20, 19), "malformed", "short"},
                {"a polling query with an acceptor", pollingWithPort, "malformed", "polling-pairs"},
                {"a mode of 2", side::Verb(0x20, 20).var(4, side::encode("BARE")).u32(8, 2).done(), "malformed",
                 "mode"},
                {"no node", side::Verb(0x20, 20).done(), "malformed", "node"},
                {"an address past the end", portFirst, "malformed", "field@12"},
                {"the node before the event",
                 side::Verb(0x22, 19).var(4, side::encode("BARE")).var(8, side::encode("NIGHTLY")).done(), "malformed",
                 "layout"},
                {"a result flag that does not fit", results(1, 4), "malformed", "flag"},
                {"a start without its event", side::Verb(0x22, 19).var(8, {}).var(4, side::encode("BARE")).done(),
                 "malformed", "name"},
                {"a listing outside a transaction", side::Verb(0x24, 8).var(4, side::encode("BARE")).done(),
                 "sequence", "no-txn"},
            });
  // Well formed, they are answered.
  StandIn srv(kRun, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  // A flag of 1 fits the result 0, and a flag of 0 fits the result 8. An answered verb leaves the
  // connection open, so all three go over one.
  for (const Bytes& v : {startOp, results(1, 0), results(0, 8)}) {
    ASSERT_TRUE(cl.send(v));
    auto a = cl.recvFrame();
    ASSERT_TRUE(a);
    EXPECT_EQ(rawc::toHex(*a), hx("00 05 0a a5 01"));
  }
}

}  // namespace
