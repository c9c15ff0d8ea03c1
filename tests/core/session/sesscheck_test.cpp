// The reconnection after a lost connection and the session check, against
// the storage-server stand-in. A second of the reconnection's waits lasts
// 10 ms here, so that a restart duration of a minute passes in 0.6 s.
#include "sesscheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "logon.h"
#include "optobject.h"
#include "policyobject.h"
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
  // A minute of 60 of these seconds (it cannot end sooner), and an attempt
  // every 5 of them: the count of attempts bounds it from above.
  EXPECT_GE(ms, 60 * kSecondMs);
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

// ---------------------------------------------------------------- session check

const char* kPolicy =
    "set node=NODE1 default=STANDARD\n"
    "  class name=STANDARD number=1\n"
    "    backup number=11\n";

class CheckTest : public ReopenTest {
 protected:
  // The stand-in with the node's policy set and one option of its set.
  bool startWithSets(const std::vector<std::string>& more = {}) {
    policy = std::make_unique<zqtest::TempFile>(kPolicy);
    return start(with(kNode, with({"--policy", policy->path(), "--option", "NODE1:377=2048"}, more)));
  }
  size_t seen(const std::string& dir, const std::string& name) { return zqtest::count(srv->log(), dir, name); }
  const PolicySet* ownSet(Sess_o* s) {
    PolicyObject* p = s->sessGetPolicy(s);
    return p->psqGetPolHdr(p, 0);
  }
  std::unique_ptr<zqtest::TempFile> policy;
};

TEST_F(CheckTest, ASignedOnSessionIsOnlyPinged) {
  ASSERT_TRUE(startWithSets()) << srv->error();
  Sess_o* s = session();
  ASSERT_EQ(OpenSess(s), 0);
  ASSERT_EQ(CheckSession(s, 0), 0);
  EXPECT_EQ(sequence("out", "Ping"), seq({kIdentify, kEnhanced, {"out SignOnResp"}, kAuth,
                                          {"out AuthResult", "in Ping", "out Ping"}}));
}

TEST_F(CheckTest, WhatTheCheckFetches) {
  struct Case {
    const char* name;
    std::vector<std::string> server;
    uint8_t sessType;
    int sendOptions;
    size_t optionQueries, policyQueries;
  } cases[] = {
      {"a node's session", {}, SESS_TYPE_BACKUP, 1, 1, 1},
      {"a scheduled session", {}, SESS_TYPE_SCHEDULED, 1, 1, 1},
      {"an administrative type", {}, SESS_TYPE_ADMIN_CONSOLE, 1, 0, 1},
      {"a server without the option-set query", {"--func-bits", "5"}, SESS_TYPE_BACKUP, 1, 0, 1},
      {"not asked to", {}, SESS_TYPE_BACKUP, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(startWithSets(c.server)) << srv->error();
    options()->maxTxnByteLimit = 1024 * 1024;
    std::snprintf(options()->curVerifier, sizeof options()->curVerifier, "secret99");
    Sess_o* s = make(srv->port());  // not even initialised: the check signs on
    s->sessSetUint8(s, sfSessType, c.sessType);
    ASSERT_EQ(CheckSession(s, c.sendOptions), 0) << c.name;
    EXPECT_TRUE(s->sessIsSignedOn(s)) << c.name;
    EXPECT_EQ(seen("in", "OptQry"), c.optionQueries) << c.name;
    EXPECT_EQ(seen("in", "PSQry"), c.policyQueries) << c.name;
    // The server's TXNBYTELIMIT (kilobytes) is taken where the set was asked for.
    EXPECT_EQ(options()->maxTxnByteLimit, (c.optionQueries ? 2048u : 1024u) * 1024) << c.name;
    EXPECT_EQ(ownSet(s) != nullptr, c.policyQueries == 1) << c.name;
    if (c.policyQueries) {
      EXPECT_EQ(line("in", "PSQry")->get("node"), "NODE1") << c.name;
    }
  }
}

TEST_F(CheckTest, OnlyAFailedPolicyQueryFailsTheCheck) {
  // No option set for the node counts as current; no policy set does not.
  ASSERT_TRUE(start(kNode)) << srv->error();
  Sess_o* s = session();
  EXPECT_EQ(CheckSession(s, 1), RC_PS_NO_POLICY_SET);
  EXPECT_EQ(line("out", "EndTxn")->get("why"), "no-set");  // the option set's answer
  EXPECT_EQ(seen("in", "PSQry"), 1u);
  EXPECT_TRUE(s->sessIsInit(s));  // closed by the failed policy query

  // A connection lost since: signed on again, quietly.
  ASSERT_TRUE(startWithSets({"--close-form", "rst", "--conn", "1", "--drop-on", "Ping"})) << srv->error();
  LoginScript::get().reset();
  Sess_o* d = session();
  ASSERT_EQ(OpenSess(d), 0);
  ASSERT_EQ(CheckSession(d, 0), 0);
  EXPECT_TRUE(d->sessIsSignedOn(d));
  EXPECT_EQ(zqtest::count(srv->log(), "out", "AuthResult", 2), 1u);
  EXPECT_EQ(LoginScript::get().sequence(), (std::vector<unsigned>{600 + LOGIN_REASON_CONNECTING, 7}));
}

// The scheduler's handler checks the session it reopened; meanwhile the
// policy query is off, so that the set is not fetched again.
Sess_o* checked;
int checkingHandler(Sess_o* s) {
  checked = s;
  return CheckSession(s, 1);
}

TEST_F(CheckTest, TheReconnectionDoesNotFetchThePolicySetAgain) {
  options()->commRestartDuration = 1;
  options()->commRestartInterval = 1;
  ASSERT_TRUE(startWithSets({"--close-form", "rst", "--conn", "1", "--drop-on", "Ping"})) << srv->error();
  Sess_o* s = session();
  s->sessSetUint8(s, sfSessType, SESS_TYPE_SCHEDULED);
  ASSERT_EQ(CheckSession(s, 1), 0);
  EXPECT_EQ(seen("in", "PSQry"), 1u);
  EXPECT_EQ(IsConnected(s), 0);
  s->reopenHandler = checkingHandler;
  Report r;
  ASSERT_EQ(ReopenSess(s, record, &r), 0);
  EXPECT_EQ(checked, s);
  EXPECT_EQ(seen("in", "OptQry"), 2u);
  EXPECT_EQ(seen("in", "PSQry"), 1u);
  EXPECT_NE(ownSet(s), nullptr);
  // On again afterwards.
  ASSERT_EQ(CheckSession(s, 1), 0);
  EXPECT_EQ(seen("in", "PSQry"), 2u);
}

}  // namespace
