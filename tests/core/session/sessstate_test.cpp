// The session's state machine, every event in every state, and the
// transfer routines' handling of what goes wrong on the wire.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sessfixture.h"
#include "sesspeer.h"
#include "verbframe.h"

using namespace sesstest;

namespace {

// A server that answers each Ping and takes everything else.
void pingServer(PeerConn& c) {
  while (auto g = c.read()) {
    if (g->code == VB_SignOff) return;
    if (g->code == VB_Ping) c.send(PeerVerb(VB_Ping, 4).done());
  }
}

// The smallest verb: a header alone, with the length 4 high byte first, the code and the closing
// magic byte. The bad-verb test below changes that last byte to 0xA4 to have it refused.
const unsigned char kPing[4] = {0x00, 0x04, VB_Ping, 0xA5};

class SessStateTest : public SessTest {
 protected:
  // A session brought to the state (4 through an illegal open).
  Sess_o* inState(int state, int port) {
    // States are reached through the session's own calls, not by writing the state field, so the
    // connection really matches the state under test.
    Sess_o* s = make(port);
    EXPECT_EQ(scFillStartUpFromOptions(s), 0);
    if (state == sTRANSERR) {
      EXPECT_EQ(s->sessOpen(s), RC_PROTOCOL_ERROR);
      return s;
    }
    if (state >= sInit) {
      EXPECT_EQ(s->sessInit(s), 0);
    }
    if (state >= sOpened) {
      EXPECT_EQ(s->sessOpen(s), 0);
    }
    // A successful sessOpen() ends in state 3, so state 2 has to be set afterwards, over a live
    // connection.
    if (state == sOpened) s->sessSetOpenState(s);
    EXPECT_EQ(s->scb->state, state);
    return s;
  }
  void release(Sess_o* s) {
    // s must be one of the fixture's sessions, as erasing end() is undefined. It leaves the list
    // first, so that no pointer to a deleted session stays there.
    sessions.erase(std::find(sessions.begin(), sessions.end(), s));
    delete_SessionObject(s);
  }
};

// Runs seven events from five starting states. Each pair gets a fresh session, because an illegal
// event moves the session to state 4 and would spoil the next pair.
TEST_F(SessStateTest, EveryEventInEveryState) {
  ScriptPeer peer(pingServer);
  constexpr int I = RC_PROTOCOL_ERROR;  // illegal: the state becomes 4
  constexpr int L = RC_TCP_LOST;        // verb traffic without a connection
  struct Event {
    const char* name;
    std::function<int(Sess_o*)> run;
    // Both arrays are indexed by the starting state. For "open", index 1 gives return code 0 and
    // next state 3, while index 3 gives the protocol error and state 4.
    int rc[5];
    int next[5];
  };
  unsigned char buf[64];
  const Event events[] = {
      {"init", [](Sess_o* s) { return s->sessInit(s); }, {0, I, I, I, 0}, {1, 4, 4, 4, 1}},
      {"open", [](Sess_o* s) { return s->sessOpen(s); }, {I, 0, I, I, I}, {4, 3, 4, 4, 4}},
      {"send", [](Sess_o* s) { return s->sessSendVerb(s, kPing); }, {I, L, 0, 0, I}, {4, 1, 2, 3, 4}},
      {"flush", [](Sess_o* s) { return s->sessFlushVerb(s); }, {I, L, 0, 0, I}, {4, 1, 2, 3, 4}},
      {"receive",
       [&buf](Sess_o* s) {
         // The peer speaks only when asked, so a Ping goes out first where there is a connection.
         // In the other states the send would itself be the first event: from state 0 it would
         // already move the session to 4.
         if (s->sessIsOpened(s) || s->sessIsSignedOn(s)) s->sessSendVerb(s, kPing);
         return s->sessRecvVerb(s, buf, sizeof buf);
       },
       {I, L, 0, 0, I},
       {4, 1, 2, 3, 4}},
      {"close", [](Sess_o* s) { return s->sessClose(s); }, {0, 0, 0, 0, I}, {0, 1, 1, 1, 4}},
      {"terminate", [](Sess_o* s) { return s->sessTerminate(s); }, {0, 0, I, I, I}, {0, 0, 4, 4, 4}},
  };
  for (const Event& e : events) {
    for (int state = 0; state <= 4; ++state) {
      Sess_o* s = inState(state, peer.port());
      EXPECT_EQ(e.run(s), e.rc[state]) << e.name << " in state " << state;
      EXPECT_EQ(s->scb->state, e.next[state]) << e.name << " in state " << state;
      release(s);
    }
  }
}

TEST_F(SessStateTest, AnIllegalOpenIsLoggedAndOnlyInitLeavesState4) {
  // Nothing needs to listen on port 1, as the open is refused because of the state.
  Sess_o* s = make(1);
  ASSERT_EQ(scFillStartUpFromOptions(s), 0);
  EXPECT_EQ(s->sessOpen(s), RC_PROTOCOL_ERROR);
  EXPECT_TRUE(s->sessIsTransErr(s));
  std::string log = errorLog();
  EXPECT_NE(log.find("sessOpen(): The session cannot be opened in state sUninit."), std::string::npos) << log;
  EXPECT_NE(log.find("sessOpen(): State sUninit to sTRANSERR."), std::string::npos) << log;
  // A second illegal event in state 4 is not logged again.
  EXPECT_EQ(s->sessClose(s), RC_PROTOCOL_ERROR);
  // The whole log is searched again, so the text of the first refusal may stay, but no line about
  // the close may have joined it.
  EXPECT_EQ(errorLog().find("sessClose()"), std::string::npos);
  EXPECT_EQ(s->sessInit(s), 0);
  EXPECT_TRUE(s->sessIsInit(s));
}

TEST_F(SessStateTest, CloseSignsOffOnlyAGoodConnection) {
  ScriptPeer peer(pingServer);
  Sess_o* good = inState(sSignedOn, peer.port());
  EXPECT_EQ(good->sessClose(good), 0);
  Sess_o* broken = inState(sSignedOn, peer.port());
  // The connection is in fact alive. The flag alone makes sessClose() drop it without a SignOff,
  // and the close still succeeds.
  broken->sessSetUint8(broken, sfAborted, 1);
  EXPECT_EQ(broken->sessClose(broken), 0);
  EXPECT_TRUE(broken->sessIsInit(broken));
  // This session never connected, which is why two connections are expected below and not three.
  Sess_o* idle = inState(sInit, peer.port());
  EXPECT_EQ(idle->sessClose(idle), 0);
  release(good);
  release(broken);
  release(idle);
  auto signOffs = [&] {
    auto codes = peer.codes();
    return std::count(codes.begin(), codes.end(), VB_SignOff);
  };
  // The peer accepts on its own thread: wait for both connections as well.
  for (int i = 0; i < 250 && (signOffs() == 0 || peer.connections() < 2); ++i) usleep(2000);
  EXPECT_EQ(peer.connections(), 2);
  EXPECT_EQ(signOffs(), 1);
}

// What the server sends instead of a good verb, and what it leaves.
TEST_F(SessStateTest, ABadVerbClosesTheSession) {
  // The capacity matters in two rows: 80 bytes are announced for a buffer of 72, and an extended
  // header of 12 bytes meets a buffer of 8. The last row announces 0x40, that is 64 bytes, but
  // delivers six.
  struct Case {
    const char* name;
    Bytes answer;
    uint32_t capacity;
  } cases[] = {
      {"magic A4", {0x00, 0x08, VB_Ping, 0xA4, 1, 2, 3, 4}, 64},
      {"longer than the buffer", PeerVerb(VB_SignOnAuth, 80).done(), 72},
      {"length below the header", {0x00, 0x02, VB_Ping, 0xA5}, 64},
      {"extended header into a small buffer", {0, 0, 8, 0xA5, 0, 0, 1, 0, 0, 0, 0, 12}, 8},
      {"connection ends inside the verb", {0x00, 0x40, VB_Ping, 0xA5, 1, 2}, 128},
  };
  for (const Case& c : cases) {
    // The second read holds the connection open for up to 500 ms, so the client fails on the
    // verb's content and not on a close. In the last row the close after that wait is what ends
    // the client's receive.
    ScriptPeer peer([&](PeerConn& pc) {
      if (pc.read()) pc.send(c.answer);
      pc.read(500);
    });
    Sess_o* s = inState(sSignedOn, peer.port());
    ASSERT_EQ(s->sessSendVerb(s, kPing), 0);
    std::vector<unsigned char> buf(c.capacity);
    int rc = s->sessRecvVerb(s, buf.data(), c.capacity);
    // A connection lost inside a verb may give whatever nonzero code the transport reports, so
    // only the other rows pin the exact one.
    EXPECT_NE(rc, 0) << c.name;
    if (std::string(c.name) != "connection ends inside the verb") {
      EXPECT_EQ(rc, RC_PROTOCOL_ERROR) << c.name;
    }
    EXPECT_TRUE(s->sessIsInit(s)) << c.name;
    // The flag outlives the return to state 1, so a caller can still tell a broken connection from
    // an ordinary close.
    EXPECT_TRUE(s->sessGetUint8(s, sfAborted)) << c.name;
    release(s);
  }
}

TEST_F(SessStateTest, TheFeedbackRoutineSeesEachTransfer) {
  ScriptPeer peer(pingServer);
  Sess_o* s = inState(sSignedOn, peer.port());
  std::string seen;
  // Each call appends its state as one digit, so the string keeps both the number and the order of
  // the calls.
  s->sessSetFeedBackRtn(s, [](sessFeedbackState_t st, void* arg) { *static_cast<std::string*>(arg) += char('0' + st); },
                        &seen);
  unsigned char buf[16];
  ASSERT_EQ(s->sessSendVerb(s, kPing), 0);
  ASSERT_EQ(s->sessFlushVerb(s), 0);
  ASSERT_EQ(s->sessRecvVerb(s, buf, sizeof buf), 0);
  // The routine holds a pointer to the local string, and the session outlives this body, so it is
  // taken off before the string goes.
  s->sessSetFeedBackRtn(s, nullptr, nullptr);
  EXPECT_EQ(seen, "101020");
  // The same field id holds a flag and a number, told apart by the getter's type: the flag is down
  // again while the number stays above zero.
  EXPECT_FALSE(s->sessGetBool(s, sfCommActive));
  EXPECT_GT(s->sessGetUint32(s, sfCommActive), 0u);
}

TEST_F(SessStateTest, CachedEventsGoOutInOrder) {
  ScriptPeer peer(pingServer);
  Sess_o* s = inState(sSignedOn, peer.port());
  // The two verbs differ only in the last byte, which is what shows their order at the peer.
  unsigned char a[5] = {0, 5, VB_EventLog, 0xA5, 1}, b[5] = {0, 5, VB_EventLog, 0xA5, 2};
  EXPECT_EQ(s->sessFlushEvent(s), 0);  // nothing cached: nothing sent
  EXPECT_EQ(s->sessCacheEvent(s, a), 0);
  EXPECT_EQ(s->sessCacheEvent(s, b), 0);
  EXPECT_EQ(s->sessFlushEvent(s), 0);
  EXPECT_EQ(s->sessFlushEvent(s), 0);  // emptied
  // The close adds a SignOff as the third verb. An event sent twice, or anything sent by the empty
  // flushes, would change the count or shift the positions checked below.
  ASSERT_EQ(s->sessClose(s), 0);
  ASSERT_TRUE([&] {
    for (int i = 0; i < 250 && peer.codes().size() < 3; ++i) usleep(2000);
    return peer.codes().size() == 3;
  }());
  auto got = peer.received();
  EXPECT_EQ(got[0].bytes, Bytes(a, a + 5));
  EXPECT_EQ(got[1].bytes, Bytes(b, b + 5));
  EXPECT_EQ(got[2].code, VB_SignOff);
}

}  // namespace
