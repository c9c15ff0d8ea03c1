// The stand-in as a process: its ready line, its port, its command line, its
// end, and several of it side by side.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "rawclient.h"
#include "standin.h"

namespace {

using rawc::hex;
using rawc::RawClient;
using zqtest::StandIn;

// A port nothing listens on just now.
std::uint16_t freePort() {
  // The address is zeroed, so the bind asks for port 0 and the kernel picks a free one, which
  // getsockname then reads back. The socket is closed before the return so that the server can
  // bind the port.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// Compares what the fixture reports with the server's own start event, then connects to show that
// the port really accepts.
TEST(StandInProcess, ReadyLineGivesAnEphemeralPort) {
  StandIn srv;
  ASSERT_TRUE(srv.ok()) << srv.error();
  EXPECT_GT(srv.pid(), 0);
  auto start = zqtest::find(srv.log(), "ev", "start");
  // Fatal, because the lines below dereference the event.
  ASSERT_TRUE(start);
  EXPECT_EQ(srv.port(), start->num("port"));
  EXPECT_EQ(srv.storeDir(), start->get("store"));
  RawClient cl(srv.port());
  EXPECT_TRUE(cl.connected());
}

TEST(StandInProcess, ListensOnAGivenPortOrSaysWhyNot) {
  std::uint16_t port = freePort();
  StandIn srv({"--port", std::to_string(port)}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  EXPECT_EQ(port, srv.port());

  // The first instance is still in scope and holds the port, so this one must fail. It ends with
  // status 1, where a bad command line gives 2.
  StandIn second({"--port", std::to_string(port)}, StandIn::Store::Memory);
  EXPECT_FALSE(second.ok());
  EXPECT_NE(std::string::npos, second.error().find("in use")) << second.error();
  EXPECT_TRUE(zqtest::exitedWith(second.lastStatus(), 1)) << second.lastStatus();
}

// Each case must end the process with status 2 before it is ready. Many values lie just past a
// limit, such as port 65536 for a 16-bit number; others are malformed, empty or lack their
// argument.
TEST(StandInProcess, BadCommandLinesAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--codeset", "latin1"},
      {"--server-level", "1.2.3"},
      {"--server-level", "1.2.3.65536"},
      {"--func-bits", "128"},
      {"--func-bits", "1,,2"},
      {"--server-date", "2024-13-01T00:00:00"},
      {"--server-date", "2024-01-01 00:00:00"},
      {"--bad-code", "8"},
      {"--bad-frame", "odd"},
      {"--node", "=pw"},
      {"--node", "name="},
      {"--port", "65536"},
      {"--refuse", "0"},
      {"--refuse", "-1"},
      {"--stall-ms"},
      {"--byte-writes=1"},
      {"--admin", "ROOT"},
      {"--admin", "ROOT="},
      {"--expired", ""},
      {"--registration", "ajar"},
      {"--auth", "256"},
      {"--max-objects", "65536"},
      {"--events", "13999"},
      {"--events", "15000"},
      {"--event-vector-len", "1025"},
      {"--signon-result", "0"},
      {"--auth-fault", "odd"},
      {"--vote", "abort"},
      {"--vote", "abort:256"},
      {"--vote-txn", "0=commit"},
      {"--vote-txn", "1"},
      {"--confirm", "maybe"},
      {"--confirm-at", "2=256"},
      {"--drop-on", "Ping:0"},
      {"--drop-on", ""},
      {"--drop-on-sent", "Pong"},
      {"--password-reject", "0"},
      {"--registered-reason", "256"},
      {"--option-items-per-verb", "0"},
      {"--hostile", "rude"},
      {"--option", "ALPHA=1"},
      {"--option", "ALPHA:x=1"},
      {"--forced-option", ":1=x"},
      {"--policy", "/nonexistent/policy"},
      {"--clock", "2024-03-01"},
      {"--clock-step", "86401"},
      {"--object-id-base", "0"},
      {"--restore-order", "random"},
      {"--query-form", "fancy"},
      {"--missing-reason", "0"},
      {"--desc-confirm", "0"},
      {"--stream-confirm", "0"},
      {"--retrieve-end", "abort"},
      {"--object-end", "0=5"},
      {"--object-end", "1=256"},
      {"--mount-at", "0"},
      {"--fs-none", "maybe"},
      {"--fs-exists-reason", "0"},
  };
  for (const auto& args : cases) {
    // Names the failing case in the output. The size check is needed because "--stall-ms" stands
    // without a value.
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    StandIn srv(args, StandIn::Store::Memory);
    EXPECT_FALSE(srv.ok());
    EXPECT_TRUE(zqtest::exitedWith(srv.lastStatus(), 2)) << srv.lastStatus() << " " << srv.error();
  }
}

// A name that a switch marks must be known, from this run or the store.
TEST(StandInProcess, ExpiringAnUnknownNameIsAnError) {
  // ALPHA is registered so that the run has a known name, and GHOST differs from it. The command
  // line is well formed, hence status 1 and not 2, and the error must quote the name.
  for (const char* sw : {"--expired", "--expired-admin"}) {
    SCOPED_TRACE(sw);
    StandIn srv({"--node", "ALPHA=pw", sw, "GHOST"}, StandIn::Store::Memory);
    EXPECT_FALSE(srv.ok());
    EXPECT_TRUE(zqtest::exitedWith(srv.lastStatus(), 1)) << srv.lastStatus();
    EXPECT_NE(std::string::npos, srv.error().find("GHOST")) << srv.error();
  }
}

// SIGTERM ends it cleanly (the sanitizers would make a leak an error) with
// connections open, one of them in the middle of a verb.
TEST(StandInProcess, EndsCleanlyOnSigterm) {
  StandIn srv;
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient idle(srv.port()), busy(srv.port());
  // Sends 12 bytes of header and 1000 of filler and then nothing more, which leaves the server
  // waiting for the rest of the verb.
  ASSERT_TRUE(busy.send(rawc::cat({hex("00 00 08 a5 00 00 01 00 00 01 00 00"), rawc::Bytes(1000, 7)})));
  // Both connections must be accepted before the signal; otherwise the server might end having
  // seen fewer than two, and the count of close events below would be off.
  ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "ev", "accept") == 2; }));
  EXPECT_TRUE(zqtest::exitedWith(srv.stop(), 0)) << srv.lastStatus();
  // Taken after the process has ended, so that the closing events are in it.
  auto log = srv.log();
  EXPECT_EQ(2u, zqtest::count(log, "ev", "close"));
  for (const auto& l : log) {
    if (l.is("ev", "close")) {
      EXPECT_EQ("shutdown", l.get("reason"));
    }
  }
  ASSERT_FALSE(log.empty());
  // The stop event has to come last, after the connections are closed.
  EXPECT_TRUE(log.back().is("ev", "stop"));
  EXPECT_EQ("signal", log.back().get("reason"));
}

// The wait allows far more than the lifetime so that a slow machine doesn't fail the test. The
// reason "lifetime" tells this end from one by signal, and stop() must still give status 0 for a
// process that has ended by itself.
TEST(StandInProcess, EndsByItselfWhenItsLifetimeRunsOut) {
  StandIn srv({"--lifetime", "1"}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "ev", "stop") == 1; }, 30000));
  EXPECT_EQ("lifetime", zqtest::find(srv.log(), "ev", "stop")->get("reason"));
  EXPECT_TRUE(zqtest::exitedWith(srv.stop(), 0));
}

// With --watch-stdin it ends when its standard input does, as it does when
// the test process that holds the fixture dies.
TEST(StandInProcess, EndsWhenItsStandardInputEnds) {
  StandIn holder({}, StandIn::Store::Memory);  // only for its temporary directory
  std::string log = holder.dir() + "/own.log";
  // Input from /dev/null is at its end from the start. The lifetime is a backstop: if the end of
  // input went unnoticed, the process would still finish, and its last log line would give another
  // reason.
  std::string cmd = std::string(ZQ_STANDIN_PATH) + " --watch-stdin --lifetime 60 --verb-log " + log +
                    " </dev/null >/dev/null";
  // Blocks until the process has ended, so the log is complete when it is read below.
  EXPECT_EQ(0, std::system(cmd.c_str()));
  std::ifstream f(log);
  std::string last, line;
  while (std::getline(f, line)) last = line;
  EXPECT_EQ("0 ev stop reason=stdin", last);
}

// Instances started together each get a port of their own and answer as
// themselves.
TEST(StandInProcess, ParallelInstancesDoNotClash) {
  // The vector has its full size before the threads start, and each thread writes just its own
  // slot, so no lock is needed. Joining them all comes before any slot is read.
  constexpr int kCount = 6;
  std::vector<std::unique_ptr<StandIn>> srv(kCount);
  std::vector<std::thread> starters;
  for (int i = 0; i < kCount; i++)
    starters.emplace_back([&srv, i] { srv[i] = std::make_unique<StandIn>(std::vector<std::string>{"--server-name", "S" + std::to_string(i)}); });
  for (auto& t : starters) t.join();
  // All six stay alive until the test ends, so a port given out twice would leave fewer than six
  // entries in the set.
  std::set<std::uint16_t> ports;
  for (int i = 0; i < kCount; i++) {
    ASSERT_TRUE(srv[i]->ok()) << srv[i]->error();
    ports.insert(srv[i]->port());
    // The name each instance was started with must come back at byte 45 of its identify answer,
    // which shows that the port leads to the right process.
    RawClient cl(srv[i]->port());
    ASSERT_TRUE(cl.send(rawc::kIdentify));
    auto answer = cl.recvFrame();
    ASSERT_TRUE(answer && answer->size() > 45);
    std::string name = "S" + std::to_string(i);
    EXPECT_EQ(name, std::string(answer->begin() + 45, answer->begin() + 45 + static_cast<long>(name.size())));
  }
  EXPECT_EQ(static_cast<std::size_t>(kCount), ports.size());
}

}  // namespace
