// Sign-on, authentication and transactions end to end against the
// storage-server stand-in, whose verb codec and DES are its own: the verb
// log shows each sequence exactly as the server saw it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "login.h"
#include "signon.h"
#include "standinsess.h"
#include "txnverbs.h"

using namespace sesstest;

namespace {

// Each server setting that changes what the client sends, and the verbs
// the server then saw.
TEST_F(StandInSessTest, EachSettingGivesItsSequence) {
  // Every want list is matched whole against the log, so a verb that is missing, extra or out of
  // order fails its case. Cases three and four both ask for large buffers: with --func-bits 5 the
  // SignOn carries bit 7 and the session ends up with large buffers, with --func-bits 6 neither
  // happens.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool large;  // LARGECOMMBUFFERS
    std::vector<std::string> want;
    const char* check;    // AuthResult's check=
    bool largeAfter;      // field 40 after the sign-on
    const char* bits;     // the SignOn's client bits
  } cases[] = {
      {"authentication on", with(kNode, {}), false,
       seq({kIdentify, kEnhanced, {"out SignOnResp"}, kAuth, {"out AuthResult", "in SignOff"}}), "ok", false,
       "0,1,3,4,5,8,9,11"},
      {"authentication off", with(kNode, {"--auth", "off"}), false,
       seq({kIdentify, kEnhanced, {"out SignOnResp", "out AuthResult", "in SignOff"}}), "off", false,
       "0,1,3,4,5,8,9,11"},
      {"no enhanced sign-on", with(kNode, {"--func-bits", "5"}), true,
       seq({kIdentify, {"out SignOnResp"}, kAuth, {"out AuthResult", "in SignOff"}}), "ok", true,
       "0,1,3,4,5,7,8,9,11"},
      {"no large buffers", with(kNode, {"--func-bits", "6", "--server-level", "3.1.0.0"}), true,
       seq({kIdentify, kEnhanced, {"out SignOnResp"}, kAuth, {"out AuthResult", "in SignOff"}}), "ok", false,
       "0,1,3,4,5,8,9,11"},
      {"no bits at all", with(kNode, {"--func-bits", ""}), false,
       seq({kIdentify, {"out SignOnResp"}, kAuth, {"out AuthResult", "in SignOff"}}), "ok", false,
       "0,1,3,4,5,8,9,11"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(start(c.args)) << srv->error();
    options()->useExtendedDataVerb = c.large ? 1 : 0;
    // The password given is "secret99" while the server was told SECRET99, so a check of "ok" also
    // shows that its case makes no difference.
    Sess_o* s = session();
    ASSERT_EQ(OpenSess(s), 0) << c.name;
    EXPECT_EQ(s->sessGetBool(s, sfLargeBuffers), c.largeAfter) << c.name;
    ASSERT_EQ(s->sessClose(s), 0);
    // sequence() waits until the server has logged the SignOff. The line() calls below do not
    // wait, so they have to come after it.
    EXPECT_EQ(sequence("in", "SignOff"), c.want) << c.name;
    EXPECT_EQ(line("out", "AuthResult")->get("check"), c.check) << c.name;
    auto signOn = line("in", "SignOn");
    EXPECT_EQ(signOn->get("bits"), c.bits) << c.name;
    EXPECT_EQ(signOn->get("node"), "NODE1") << c.name;
    EXPECT_EQ(signOn->get("platform"), "TORVALE") << c.name;
  }
  uint16_t v = 0, r = 0, l = 0, sub = 0;
  // The last but one case's level stays with its session.
  Sess_o* s = sessions[3];
  s->sessGetServerLevel(s, &v, &r, &l, &sub);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(r, 1);
}

TEST_F(StandInSessTest, TheServersRefusalsComeBackAsTheirCodes) {
  // For the two forced results the client's code is the server's result plus 50: 12 becomes 62 and
  // 9 becomes 59.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* password;
    int rc;
  } cases[] = {
      {"wrong password", {"--node", "NODE1=OTHER"}, "secret99", RC_AUTH_FAILED},
      {"challenge given back changed", with(kNode, {"--auth-fault", "challenge"}), "secret99", RC_AUTH_FAILED},
      {"answer longer than its buffer", with(kNode, {"--auth-fault", "long"}), "secret99", RC_PROTOCOL_ERROR},
      {"verdict no", with(kNode, {"--auth-fault", "reject"}), "secret99", RC_AUTH_FAILED},
      {"node unknown", {}, "secret99", 53},
      {"password expired", with(kNode, {"--expired", "NODE1"}), "secret99", 52},
      {"refused in the enhanced answer", with(kNode, {"--signon-e-result", "12"}), "secret99", 62},
      {"refused in the answer", with(kNode, {"--signon-result", "9"}), "secret99", 59},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(start(c.args)) << srv->error();
    Sess_o* s = session(c.password);
    EXPECT_EQ(OpenSess(s), c.rc) << c.name;
    // A refused sign-on must leave the session initialised but not authenticated, which is why the
    // loop has no sessClose.
    EXPECT_TRUE(s->sessIsInit(s)) << c.name;
    EXPECT_EQ(s->sessGetUint8(s, sfAuthenticated), 0) << c.name;
  }
  // A wrong password still answers the server's challenge and reads the verdict.
  ASSERT_TRUE(start({"--node", "NODE1=OTHER"})) << srv->error();
  // The default password secret99 meets a server that holds OTHER for the node.
  Sess_o* s = session();
  EXPECT_EQ(OpenSess(s), RC_AUTH_FAILED);
  // The wait is for AuthResult because no SignOff is expected after a refusal; waiting for one
  // would use up the whole time limit.
  EXPECT_EQ(sequence("out", "AuthResult"),
            seq({kIdentify, kEnhanced, {"out SignOnResp"}, kAuth, {"out AuthResult"}}));
  EXPECT_EQ(line("out", "AuthResult")->get("check"), "failed");
}

TEST_F(StandInSessTest, EndAfterSignOnAndOpenRegistration) {
  // Unlike results 9 and 12 above, 19 is no refusal: OpenSess succeeds and only the flag tells the
  // caller.
  ASSERT_TRUE(start(with(kNode, {"--signon-result", "19"}))) << srv->error();
  Sess_o* s = session();
  ASSERT_EQ(OpenSess(s), 0);
  EXPECT_TRUE(s->sessGetBool(s, sfEndAfterSignOn));

  // An open-registration session proves nothing and reads no verdict.
  ASSERT_TRUE(start({"--registration", "open"})) << srv->error();
  Sess_o* r = session();
  // The type has to be set between session() and OpenSess. The server knows no node here, which
  // gave 53 in the refusals test; with registration open and this session type the sign-on
  // succeeds.
  r->sessSetUint8(r, sfSessType, SESS_TYPE_OPEN_REG);
  ASSERT_EQ(OpenSess(r), 0);
  EXPECT_EQ(r->sessGetUint8(r, sfOpenRegistration), 1);
  ASSERT_EQ(r->sessClose(r), 0);
  EXPECT_EQ(sequence("in", "SignOff"), seq({kIdentify, kEnhanced, {"out SignOnResp", "in SignOff"}}));
}

TEST_F(StandInSessTest, AnEbcdicServerGetsConvertedTextsAndTheSamePasswordProof) {
  ASSERT_TRUE(start(with(kNode, {"--codeset", "ebcdic", "--server-name", "ALPHA"}))) << srv->error();
  std::snprintf(options()->language, sizeof options()->language, "AMENG");
  Sess_o* s = session();
  ASSERT_EQ(OpenSess(s), 0);
  EXPECT_STREQ(s->sessGetString(s, sfServerName), "ALPHA");
  EXPECT_EQ(s->sessGetUint8(s, sfAuthenticated), 1);
  auto signOn = line("in", "SignOn");
  // The log is compared with plain literals, so these texts must have survived the client's
  // conversion and the server's reading of it.
  EXPECT_EQ(signOn->get("node"), "NODE1");
  EXPECT_EQ(signOn->get("language"), "AMENG");
  EXPECT_EQ(line("out", "AuthResult")->get("check"), "ok");
}

TEST_F(StandInSessTest, TheAdministratorSignsOnWithoutTheEnhancedSignOn) {
  // 513 is 0x0201, two different bytes, so a value read in the wrong byte order would show up as
  // 258.
  ASSERT_TRUE(start({"--admin", "ADMIN1=ADMPW9", "--admin-value", "513"})) << srv->error();
  std::snprintf(options()->machineName, sizeof options()->machineName, "admin1");
  Sess_o* s = session("admpw9");
  // Kind and type must be in place before OpenSess. The server's function bits are left alone, so
  // the missing enhanced pair in the sequence below is due to the client's side.
  s->sessSetUint8(s, sfClientKind, SESS_CLIENT_ADMIN);
  s->sessSetUint8(s, sfSessType, SESS_TYPE_ADMIN);
  ASSERT_EQ(OpenSess(s), 0);
  ASSERT_EQ(scSignOnAsAdmin(s, "admin1", "admpw9", 6), 0);
  EXPECT_EQ(s->sessGetUint16(s, sfAdminSignOnValue), 513);
  // A refused administrator leaves the session usable: the close after it still succeeds, and both
  // request and answer pairs are in the log.
  EXPECT_EQ(scSignOnAsAdmin(s, "admin1", "wrong1", 6), 54);
  ASSERT_EQ(s->sessClose(s), 0);
  EXPECT_EQ(sequence("in", "SignOff"),
            seq({kIdentify, {"out SignOnResp"}, kAuth,
                 {"out AuthResult", "in SignOnAsAdmin", "out SignOnAsAdminResp", "in SignOnAsAdmin",
                  "out SignOnAsAdminResp", "in SignOff"}}));
  EXPECT_EQ(line("in", "SignOn")->get("kind"), "103");
  EXPECT_EQ(line("in", "SignOnAsAdmin")->get("admin"), "ADMIN1");
}

TEST_F(StandInSessTest, TheCallbacksOfASignOnAreRaised) {
  ASSERT_TRUE(start(kNode)) << srv->error();
  auto& script = sesstest::LoginScript::get();
  script.answer = sesstest::answerPassword("SECRET99");
  // With nullptr no password is set on the session, so OpenSess has to ask for it through the
  // callback.
  Sess_o* s = session(nullptr);
  ASSERT_EQ(ConnectionInfo(s), 0);
  ASSERT_EQ(OpenSess(s), 0);
  ASSERT_EQ(ConnectionInfo(s), 0);
  // One call for each ConnectionInfo and the password prompt between them. The assertion stops the
  // test before the indexing below could run past the end.
  ASSERT_EQ(script.calls.size(), 3u);
  EXPECT_EQ(script.calls[0].type, LOGIN_TYPE_CONNECTION_INFO);
  EXPECT_EQ(script.calls[0].texts[0], "NOT CONNECTED");
  EXPECT_EQ(script.calls[1].type, LOGIN_TYPE_PASSWORD_PROMPT);
  EXPECT_EQ(script.calls[2].type, LOGIN_TYPE_CONNECTION_INFO);
  EXPECT_EQ(script.calls[2].texts[0], "ZQSTANDIN");
  EXPECT_EQ(script.calls[2].texts[2], "5.1.0.0");
}

TEST_F(StandInSessTest, TransactionsCommitAbortAndConfirm) {
  // A reason the server gives is returned as it is, so abort:41 yields 41; abort:0 has none and
  // yields RC_TXN_ABORTED. "2=abort:41" hits the transaction begun with BeginTxnEnhanced.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int first, second;  // verdicts of two transactions
    int confirm;
  } cases[] = {
      {"commit", kNode, 0, 0, 0},
      {"client's abort reason", with(kNode, {"--vote", "abort:3"}), TXN_REASON_CLIENT_ABORT, TXN_REASON_CLIENT_ABORT, 0},
      {"abort without a reason", with(kNode, {"--vote", "abort:0"}), RC_TXN_ABORTED, RC_TXN_ABORTED, 0},
      {"abort on the second only", with(kNode, {"--vote-txn", "2=abort:41"}), 0, 41, 0},
      {"confirm answered no", with(kNode, {"--confirm", "no"}), 0, 0, RC_TXN_ABORTED},
      {"confirm answered 0", with(kNode, {"--confirm", "0"}), 0, 0, RC_TXN_ABORTED},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(start(c.args)) << srv->error();
    Sess_o* s = session();
    ASSERT_EQ(OpenSess(s), 0) << c.name;
    ASSERT_EQ(cuBeginTxn(s), 0);
    // A confirm answered no does not end the transaction: the commit that follows still returns 0.
    EXPECT_EQ(cuConfirm(s), c.confirm) << c.name;
    EXPECT_EQ(cuEndTxnCommit(s), c.first) << c.name;
    // 5 GiB is 5368709120, or 1 * 4294967296 + 1073741824, so both halves are non-zero and a lost
    // or swapped half would show in the log.
    const uint64_t fiveGiB = 5ull << 30;
    ASSERT_EQ(cuBeginTxnEnhanced(s, static_cast<uint32_t>(fiveGiB >> 32), static_cast<uint32_t>(fiveGiB)), 0);
    EXPECT_EQ(cuEndTxnCommit(s), c.second) << c.name;
    ASSERT_EQ(s->sessClose(s), 0);
    // The sequence is the same for all cases, as an abort changes only the verdict and not the
    // verbs exchanged.
    EXPECT_EQ(sequence("in", "SignOff"),
              seq({kIdentify, kEnhanced, {"out SignOnResp"}, kAuth,
                   {"out AuthResult", "in BeginTxn", "in Confirm", "out ConfirmResp", "in EndTxn", "out EndTxn",
                    "in BeginTxnEnhanced", "in EndTxn", "out EndTxn", "in SignOff"}}))
        << c.name;
    auto begin = line("in", "BeginTxnEnhanced");
    EXPECT_EQ(begin->get("high"), "1");
    EXPECT_EQ(begin->get("low"), "1073741824");
    EXPECT_EQ(begin->get("estimate"), "5368709120");
  }
  // The client's own abort is the server's answer too.
  ASSERT_TRUE(start(kNode)) << srv->error();
  Sess_o* s = session();
  ASSERT_EQ(OpenSess(s), 0);
  ASSERT_EQ(cuBeginTxn(s), 0);
  uint8_t vote = TXN_VOTE_ABORT, reason = TXN_REASON_CLIENT_ABORT;
  // Vote and reason go in as the client's and are read afterwards as the server's. The return
  // value covers the exchange alone, so it is 0 even for an abort; cuTxnVerdict turns the pair
  // into a code.
  ASSERT_EQ(cuEndTxn(s, &vote, &reason), 0);
  EXPECT_EQ(cuTxnVerdict(vote, reason), TXN_REASON_CLIENT_ABORT);
  EXPECT_EQ(line("in", "EndTxn")->get("vote"), "2");
}

}  // namespace
