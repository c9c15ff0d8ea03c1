// The transaction verbs: their bytes, the server's vote, the confirm
// exchange and the buffers they leave alone.
#include "txnverbs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sessfixture.h"
#include "sesspeer.h"
#include "signedon.h"
#include "verbframe.h"

using namespace sesstest;

namespace {

class TxnTest : public SignedOnTest {};

TEST_F(TxnTest, EachVerbHasItsBytes) {
  Sess_o* s = signedOn();
  const uint64_t fiveGiB = 5ull << 30;
  ASSERT_EQ(cuBeginTxn(s), 0);
  ASSERT_EQ(cuBeginTxnEnhanced(s, static_cast<uint32_t>(fiveGiB >> 32), static_cast<uint32_t>(fiveGiB)), 0);
  ASSERT_EQ(cuConfirmResp(s, 2), 0);
  ASSERT_EQ(cuConfirmRespNum(s, 2, 0x0102), 0);
  ASSERT_EQ(cuMediaMountResp(s, 2), 0);
  ASSERT_EQ(cuEndTxnResp(s, 1, 0), 0);
  uint8_t vote = TXN_VOTE_COMMIT, reason = 0;
  ASSERT_EQ(cuEndTxn(s, &vote, &reason), 0);
  EXPECT_EQ(sentAfterSignOn(7), (std::vector<std::string>{
                                    "000412A5",
                                    "0014C4A5000000014000000000000000" "00000000",
                                    "00050AA502",
                                    "000756A5020102",
                                    "000558A502",
                                    "000654A50100",
                                    "000613A50100",
                                }));
}

TEST_F(TxnTest, TheServersVoteDecidesTheTransaction) {
  struct Case {
    unsigned vote, reason;
    int verdict;
  } cases[] = {
      {TXN_VOTE_COMMIT, 0, 0},
      {TXN_VOTE_ABORT, TXN_REASON_CLIENT_ABORT, TXN_REASON_CLIENT_ABORT},
      {TXN_VOTE_ABORT, 41, 41},
      // An abort without a reason must not read as success.
      {TXN_VOTE_ABORT, 0, RC_TXN_ABORTED},
  };
  for (const Case& c : cases) {
    cfg.vote = c.vote;
    cfg.reason = c.reason;
    Sess_o* s = signedOn();
    ASSERT_EQ(cuBeginTxn(s), 0);
    uint8_t vote = TXN_VOTE_COMMIT, reason = 0;
    ASSERT_EQ(cuEndTxn(s, &vote, &reason), 0);
    EXPECT_EQ(vote, c.vote);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(cuTxnVerdict(vote, reason), c.verdict);
    ASSERT_EQ(cuBeginTxn(s), 0);
    EXPECT_EQ(cuEndTxnCommit(s), c.verdict);
  }
  cfg = ServerCfg{};
  options()->endTxnWait = 1000000;  // a millisecond before the reply is read
  Sess_o* s = signedOn();
  EXPECT_EQ(cuEndTxnCommit(s), 0);
}

TEST_F(TxnTest, AnotherVerbForEndTxnIsAProtocolError) {
  Sess_o* s = signedOn([](PeerConn& c) {
    if (c.expect(VB_EndTxn)) c.send(PeerVerb(VB_BackQryResp, 4).done());
    if (c.expect(VB_EndTxn)) c.send(PeerVerb(VB_EndTxn, 5).u8(4, 2).done());  // too short
    if (auto g = c.read()) c.send(PeerVerb(VB_Ping, 4).done());
    c.read(1000);
  });
  uint8_t vote = 7, reason = 9;
  EXPECT_EQ(cuEndTxn(s, &vote, &reason), RC_PROTOCOL_ERROR);
  EXPECT_EQ(cuEndTxn(s, &vote, &reason), RC_PROTOCOL_ERROR);
  EXPECT_EQ(vote, 7);
  EXPECT_EQ(reason, 9);
  ASSERT_EQ(cuBeginTxn(s), 0);
  EXPECT_EQ(cuGetEndTxn(s, &vote, &reason), RC_PROTOCOL_ERROR);
  EXPECT_NE(errorLog().find("cuEndTxn: Out of sequence verb 14 received."), std::string::npos) << errorLog();
}

TEST_F(TxnTest, TheEndOfAStreamIsRead) {
  Sess_o* s = signedOn([](PeerConn& c) {
    if (c.expect(VB_BeginTxn)) c.send(endTxn(2, 0));
    c.read(1000);
  });
  ASSERT_EQ(cuBeginTxn(s), 0);
  uint8_t vote = 0, reason = 0;
  ASSERT_EQ(cuGetEndTxn(s, &vote, &reason), 0);
  EXPECT_EQ(vote, 2);
  EXPECT_EQ(cuTxnVerdict(vote, reason), RC_TXN_ABORTED);
}

TEST_F(TxnTest, ConfirmAnswersAndTheVerbBeingBuiltSurvives) {
  for (unsigned answer : {1u, 0u, 2u}) {
    cfg.confirm = answer;
    Sess_o* s = signedOn();
    unsigned char* verbs = s->sessGetBufferP(s);
    std::memset(verbs, 0x5C, 4096);
    EXPECT_EQ(cuConfirm(s), answer == 1 ? 0 : RC_TXN_ABORTED) << answer;
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(verbs[i], 0x5C) << i;
  }
  // Another verb, or one too long for the confirm's buffer. The script keeps
  // its own copy: the client may take the reply and this loop end before the
  // peer's send returns.
  for (const Bytes& reply : {PeerVerb(VB_EndTxn, 6).done(), PeerVerb(VB_ConfirmResp, 40).u8(4, 1).done()}) {
    Sess_o* s = signedOn([reply](PeerConn& c) {
      if (c.expect(VB_Confirm)) c.send(reply);
      c.read(1000);
    });
    EXPECT_EQ(cuConfirm(s), RC_PROTOCOL_ERROR);
  }
}

TEST_F(TxnTest, ALostConnectionComesBackAsItsCode) {
  Sess_o* s = signedOn([](PeerConn& c) { c.expect(VB_EndTxn); });  // then the server goes
  uint8_t vote = TXN_VOTE_COMMIT, reason = 0;
  EXPECT_LT(cuEndTxn(s, &vote, &reason), 0);
  EXPECT_TRUE(s->sessIsInit(s));
  EXPECT_EQ(cuBeginTxn(s), RC_TCP_LOST);  // no connection in state 1
}

}  // namespace
