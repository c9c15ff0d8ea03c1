// The reconnection after a lost connection and the session check, against
// the storage-server stand-in. A second of the reconnection's waits lasts
// 10 ms here, so that a restart duration of a minute passes in 0.6 s.
#include "sesscheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "logon.h"
#include "standinsess.h"

using namespace sesstest;

namespace {

constexpr int kSecondMs = 10;

// What the reconnection told its caller, and when the caller stops it.
struct Report {
  std::vector<unsigned> kinds;
  std::vector<std::string> waits;  // the texts of kind 2
  int stopAtWait = 0;              // answer stopWith to this kind-2 call (0: never)
  bool stopAtStart = false;
  int stopWith = RC_ABORT_BY_USER;
};

int record(Sess_o*, unsigned char kind, void* owner, char* text) {
  auto* r = static_cast<Report*>(owner);
  r->kinds.push_back(kind);
  if (kind == REOPEN_WAITING) r->waits.push_back(text);
  if (kind == REOPEN_STARTING && r->stopAtStart) return r->stopWith;
  if (kind == REOPEN_WAITING && static_cast<int>(r->waits.size()) == r->stopAtWait) return r->stopWith;
  return RC_CONTINUE;
}

class ReopenTest : public StandInSessTest {
 protected:
  void SetUp() override {
    StandInSessTest::SetUp();
    sessSetReopenSecondMs(kSecondMs);
  }
  void TearDown() override {
    sessSetReopenSecondMs(0);
    StandInSessTest::TearDown();
  }
  // A signed-on session whose connection the stand-in then drops (at its
  // first Ping): state 1, as a transfer failure leaves it.
  Sess_o* dropped(unsigned duration, unsigned interval, const std::vector<std::string>& extra = {}) {
    options()->commRestartDuration = static_cast<uint16_t>(duration);
    options()->commRestartInterval = static_cast<uint16_t>(interval);
    EXPECT_TRUE(start(with(kNode, with({"--close-form", "rst", "--conn", "1", "--drop-on", "Ping"}, extra))))
        << srv->error();
    Sess_o* s = session();
    EXPECT_EQ(OpenSess(s), 0);
    EXPECT_EQ(IsConnected(s), 0);
    EXPECT_TRUE(s->sessIsInit(s));
    return s;
  }
  // The stand-in again on the same port, with these switches.
  void serverNow(const std::vector<std::string>& args) { ASSERT_TRUE(srv->restart(args, true)) << srv->error(); }
  size_t refused() { return zqtest::count(srv->log(), "ev", "refuse"); }
};

TEST_F(ReopenTest, ADroppedSessionIsReopenedWithinTheDuration) {
  Sess_o* s = dropped(1, 3);
  Report r;
  ASSERT_EQ(ReopenSess(s, record, &r), 0);
  EXPECT_EQ(r.kinds, (std::vector<unsigned>{REOPEN_STARTING, 2, 2, 2, REOPEN_REOPENED}));
  // Once a second, the time left until the attempt.
  EXPECT_EQ(r.waits, (std::vector<std::string>{"00:00:02", "00:00:01", "00:00:00"}));
  EXPECT_TRUE(s->sessIsSignedOn(s));
  EXPECT_EQ(s->sessGetUint32(s, sfReconnectCount), 1u);
  // The first connection ended by the drop, the second is a whole sign-on.
  auto closed = zqtest::find(srv->log(), "ev", "close", 1);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->get("reason"), "drop");
  EXPECT_EQ(sequence("out", "AuthResult", 2), seq({kIdentify, kEnhanced, {"out SignOnResp"}, kAuth, {"out AuthResult"}}));
  EXPECT_EQ(line("out", "AuthResult", 2)->get("check"), "ok");
  EXPECT_EQ(IsConnected(s), 1);
  std::string log = errorLog();
  EXPECT_NE(log.find("QRV1809W"), std::string::npos) << log;
  EXPECT_NE(log.find("QRV1810W"), std::string::npos) << log;
}

TEST_F(ReopenTest, AServerThatStaysAwayIsGivenUpAfterTheDuration) {
  Sess_o* s = dropped(1, 5);
  serverNow({"--refuse", "1000", "--close-form", "rst"});
  Report r;
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(ReopenSess(s, record, &r), RC_NO_RECONNECT);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
  // A minute of 60 of these seconds, and an attempt every 5 of them.
  EXPECT_GE(ms, 60 * kSecondMs);
  EXPECT_LT(ms, 60 * kSecondMs + 2000);
  EXPECT_EQ(r.kinds.front(), REOPEN_STARTING);
  EXPECT_EQ(r.kinds.back(), REOPEN_NOT_REOPENED);
  size_t attempts = r.waits.size() / 5;
  EXPECT_GE(attempts, 10u);
  EXPECT_LE(attempts, 13u);
  EXPECT_EQ(refused(), attempts);
  EXPECT_TRUE(s->sessIsInit(s));
  EXPECT_EQ(s->sessGetUint32(s, sfReconnectCount), 0u);
  EXPECT_NE(errorLog().find("QRV1811E"), std::string::npos);
}

TEST_F(ReopenTest, ForEverUntilTheCallbackStopsIt) {
  for (int answer : {static_cast<int>(RC_ABORT_BY_USER), 0}) {
    Sess_o* s = dropped(REOPEN_FOR_EVER, 2);
    serverNow({"--refuse", "1000", "--close-form", "rst"});
    Report r;
    r.stopAtWait = 2 * 40;  // well past what a minute would allow
    r.stopWith = answer;
    // A stop with 0 would read as reopened: it is the user's stop.
    EXPECT_EQ(ReopenSess(s, record, &r), RC_ABORT_BY_USER) << answer;
    EXPECT_EQ(refused(), 39u) << answer;
    EXPECT_EQ(r.kinds.back(), REOPEN_NOT_REOPENED) << answer;
    EXPECT_TRUE(s->sessIsInit(s)) << answer;
  }
}

TEST_F(ReopenTest, WhatEndsAReconnectionAtOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> server;  // the stand-in after the drop (none: as it was)
    unsigned duration;
    bool stopAtStart;
    int rc;
    std::vector<unsigned> kinds;
    size_t attempts;
  } cases[] = {
      {"the server ends the session after sign-on", {"--node", "NODE1=SECRET99", "--signon-result", "19"}, 1,
       false, RC_REOPEN_END_AFTER_SIGNON, {1, 2, REOPEN_END_AFTER_SIGNON, REOPEN_NOT_REOPENED}, 1},
      {"the password is rejected", {"--node", "NODE1=OTHER99"}, 1, false, RC_AUTH_FAILED,
       {1, 2, REOPEN_NOT_REOPENED}, 1},
      {"not configured", {}, 0, false, RC_NO_RECONNECT, {}, 0},
      {"stopped before the first attempt", {}, 1, true, RC_ABORT_BY_USER, {1}, 0},
  };
  for (const Case& c : cases) {
    Sess_o* s = dropped(c.duration, 1);
    if (!c.server.empty()) serverNow(c.server);
    Report r;
    r.stopAtStart = c.stopAtStart;
    EXPECT_EQ(ReopenSess(s, record, &r), c.rc) << c.name;
    EXPECT_EQ(r.kinds, c.kinds) << c.name;
    size_t tries = zqtest::count(srv->log(), "in", "Identify");
    EXPECT_EQ(tries, c.server.empty() ? c.attempts + 1 : c.attempts) << c.name;  // the first run's sign-on
    EXPECT_TRUE(s->sessIsInit(s)) << c.name;
  }
}

// The scheduler's reopen handler runs after a scheduled session reopened;
// its failure is the attempt's.
int handlerAnswers[3];
int handlerCalls;
int handler(Sess_o*) { return handlerAnswers[handlerCalls++]; }

TEST_F(ReopenTest, AScheduledSessionIsReopenedOnlyWithItsHandler) {
  struct Case {
    const char* name;
    int answers[3];
    int rc;
    int calls;
  } cases[] = {
      {"the handler agrees", {0}, 0, 1},
      {"the handler fails", {12}, 12, 1},
      {"the handler loses the connection, then agrees", {RC_TCP_LOST, 0}, 0, 2},
  };
  for (const Case& c : cases) {
    Sess_o* s = dropped(1, 1);
    s->sessSetUint8(s, sfSessType, SESS_TYPE_SCHEDULED);
    s->reopenHandler = handler;
    std::copy(std::begin(c.answers), std::end(c.answers), handlerAnswers);
    handlerCalls = 0;
    Report r;
    EXPECT_EQ(ReopenSess(s, record, &r), c.rc) << c.name;
    EXPECT_EQ(handlerCalls, c.calls) << c.name;
    EXPECT_EQ(s->sessIsSignedOn(s), c.rc == 0) << c.name;
    EXPECT_EQ(r.kinds.back(), c.rc == 0 ? REOPEN_REOPENED : REOPEN_NOT_REOPENED) << c.name;
  }
}

}  // namespace
