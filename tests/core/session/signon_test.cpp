// Sign-on and authentication against the scripted peer: the bytes of the
// client's verbs, the sequences each server setting leads to, refusals,
// wrong passwords and tampered challenges, the administrator's sign-on and
// the callbacks a sign-on raises.
#include "signon.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "cipher.h"
#include "platsvc.h"
#include "sessfixture.h"
#include "sesspeer.h"
#include "signonverbs.h"
#include "txnverbs.h"
#include "verbframe.h"

using namespace sesstest;

namespace {

// The name comes from the password database by real user id and is copied out of the static
// buffer. It is empty when the user has no entry.
std::string realUser() {
  struct passwd* pw = getpwuid(getuid());
  return pw ? pw->pw_name : "";
}

class SignOnTest : public SessTest {
 protected:
  // The server for this test, serving the sign-on and what follows.
  void serve(ServerCfg c) {
    // Destroying the old peer joins its threads, which read cfg and write the keys into it.
    peer.reset();  // the last one's connections end before its settings change
    cfg = std::move(c);
    // The script reads the member cfg and not a copy, so a test can change an answer during a
    // connection and can look up the session key the peer stored.
    peer = std::make_unique<ScriptPeer>([this](PeerConn& pc) {
      if (serveSignOn(pc, cfg)) serveRest(pc, cfg);
    });
  }
  // A session in state 1 with the password given (none: empty).
  Sess_o* session(const char* password = "secret99") {
    // The language has to be in the options before the session is made from them; it ends up as
    // the last five bytes of SignOn.
    std::snprintf(options()->language, sizeof options()->language, "AMENG");
    Sess_o* s = makeInit(peer->port());
    if (password) s->sessSetPassword(s, password);
    return s;
  }
  // The codes the peer received, once it has count of them.
  std::vector<unsigned> codes(size_t count) {
    // Waits at most about a second and then returns whatever came, so a missing verb shows up as a
    // failed comparison and not as a hang.
    for (int i = 0; i < 500 && peer->codes().size() < count; ++i) usleep(2000);
    return peer->codes();
  }
  // Gives the first verb with the code, so for 22, which is sent twice, the client's opening
  // challenge. With no match the bytes are empty, so callers index them only after a sign-on that
  // must have sent the verb.
  Got verbOf(unsigned code) {
    for (const auto& g : peer->received())
      if (g.code == code) return g;
    return {};
  }
  ServerCfg cfg;
  // Declared after cfg and so destroyed before it: the peer's threads have ended when the settings
  // they use go.
  std::unique_ptr<ScriptPeer> peer;
};

TEST_F(SignOnTest, TheSignOnVerbsCarryWhatTheSessionHolds) {
  serve({});
  Sess_o* s = session();
  ASSERT_EQ(OpenSess(s), 0);
  const std::string owner = realUser();
  // Variable fields are named by offset and length, counted from the end of the 42 fixed bytes.
  // With an owner of four letters, the owner is at offset 12 with length 4, the language at 16
  // with length 5, and the whole verb has 63 bytes.
  Bytes want = {0, 0, VB_SignOn, 0xA5, 102, 0, 0, 0, 7, SESS_TYPE_BACKUP, SESS_CLIENT_NODE, 0, 7, 0, 5, 0, 12,
                0, static_cast<unsigned char>(owner.size()), 0, 0, static_cast<unsigned char>(12 + owner.size()), 0, 5,
                0, 0,
                // client map: bits 0, 1, 3, 4, 5, 8, 9, 11; bit 7 cleared as large buffers are off
                0xDC, 0xD0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes var = bytesOf("TORVALENODE1" + owner + "AMENG");
  want.insert(want.end(), var.begin(), var.end());
  // The length covers header, fixed part and variable area, so it can be set only once all are in
  // place. One byte is enough while the total stays below 256.
  want[1] = static_cast<unsigned char>(want.size());
  EXPECT_EQ(hex(verbOf(VB_SignOn).bytes), hex(want));

  const std::string level = zqGetSystemInfo()->osLevel;
  // Starts from zeros, so each byte not set below is also checked to be zero. The operating system
  // level follows the 33 fixed bytes.
  Bytes enhanced(33, 0);
  enhanced[1] = static_cast<unsigned char>(33 + level.size());
  enhanced[2] = VB_SignOnEnhanced;
  enhanced[3] = 0xA5;
  enhanced[5] = 3, enhanced[7] = 1, enhanced[11] = 8;
  enhanced[15] = static_cast<unsigned char>(level.size());
  enhanced[16] = 1;
  Bytes lv = bytesOf(level);
  enhanced.insert(enhanced.end(), lv.begin(), lv.end());
  EXPECT_EQ(hex(verbOf(VB_SignOnEnhanced).bytes), hex(enhanced));

  // What the answers left in the session.
  EXPECT_TRUE(s->sessIsSignedOn(s));
  EXPECT_STREQ(s->sessGetString(s, sfServerName), "PEER");
  EXPECT_STREQ(s->sessGetString(s, sfServerType), "Linux");
  EXPECT_STREQ(s->sessGetString(s, sfSignOnRespText), "Welcome");
  EXPECT_STREQ(s->sessGetString(s, sfQueryOwner), owner.c_str());
  EXPECT_EQ(s->sessGetUint8(s, sfAuthenticated), 1);
  EXPECT_EQ(s->sessGetUint8(s, sfCompression), 3);
  EXPECT_EQ(s->sessGetUint8(s, sfOpenRegistration), 2);
  EXPECT_EQ(s->sessGetUint16(s, sfMaxObjPerTxn), 64);
  EXPECT_EQ(s->sessGetUint32(s, sfCommTimeout), 60u);
  uint16_t v = 0, r = 0, l = 9, sub = 9;
  s->sessGetServerLevel(s, &v, &r, &l, &sub);
  EXPECT_EQ(v * 1000 + r * 100 + l * 10 + sub, 5100);
  nfDate d = s->sessGetDate(s, sfAuthResultDate);
  // The peer's Identify answer carries minute 26 and its AuthResult minute 27, so this also shows
  // which of the two dates was kept.
  EXPECT_EQ(d.min, 27);
}

// Each server setting and client kind, and the verbs that follow from it.
TEST_F(SignOnTest, EachSettingSendsItsSequence) {
  // Function bit 6 brings in verb 27, and authentication setting 1 brings the two verbs 22. An
  // administrative client omits 27 even with the bit set, and open registration ends before any
  // proof.
  struct Case {
    const char* name;
    std::vector<int> bits;
    unsigned auth;
    int clientKind;
    int sessType;
    std::vector<unsigned> sent;
    int authenticated;
  } cases[] = {
      {"authentication on", {5, 6}, 1, SESS_CLIENT_NODE, SESS_TYPE_BACKUP, {29, 26, 27, 22, 22}, 1},
      {"authentication off", {5, 6}, 0, SESS_CLIENT_NODE, SESS_TYPE_BACKUP, {29, 26, 27}, 0},
      {"no enhanced sign-on", {5}, 1, SESS_CLIENT_NODE, SESS_TYPE_BACKUP, {29, 26, 22, 22}, 1},
      {"administrative client", {5, 6}, 1, SESS_CLIENT_ADMIN, SESS_TYPE_ADMIN, {29, 26, 22, 22}, 1},
      {"open registration", {5, 6}, 1, SESS_CLIENT_NODE, SESS_TYPE_OPEN_REG, {29, 26, 27}, 0},
  };
  for (const Case& c : cases) {
    ServerCfg sc;
    sc.funcBits = c.bits;
    sc.auth = c.auth;
    serve(sc);
    Sess_o* s = session();
    // Kind and type have to be set before OpenSess(), which builds the SignOn verb from them.
    s->sessSetUint8(s, sfClientKind, static_cast<uint8_t>(c.clientKind));
    s->sessSetUint8(s, sfSessType, static_cast<uint8_t>(c.sessType));
    ASSERT_EQ(OpenSess(s), 0) << c.name;
    EXPECT_EQ(s->sessGetUint8(s, sfAuthenticated), c.authenticated) << c.name;
    ASSERT_EQ(s->sessClose(s), 0);
    std::vector<unsigned> want = c.sent;
    // The close adds one verb to each row, so the comparison also proves that nothing else was
    // sent between the sign-on and the SignOff.
    want.push_back(VB_SignOff);
    EXPECT_EQ(codes(want.size()), want) << c.name;
    EXPECT_EQ(verbOf(VB_SignOn).bytes[4], c.clientKind == SESS_CLIENT_ADMIN ? 103 : 102) << c.name;
  }
}

TEST_F(SignOnTest, LargeBuffersNeedTheServersBit) {
  // The option is on in both rounds and only server bit 5 changes, so the outcome depends on the
  // server alone.
  for (bool serverTakesThem : {false, true}) {
    ServerCfg sc;
    sc.funcBits = serverTakesThem ? std::vector<int>{5, 6} : std::vector<int>{6};
    serve(sc);
    options()->useExtendedDataVerb = 1;
    Sess_o* s = session();
    ASSERT_EQ(OpenSess(s), 0);
    EXPECT_EQ(s->sessGetBool(s, sfLargeBuffers), serverTakesThem);
    // Map bits count from the high end, so bit 7 is the mask 0x01 of the map's first byte, which
    // is byte 26 of the verb.
    EXPECT_EQ(verbOf(VB_SignOn).bytes[26] & 0x01, serverTakesThem ? 1 : 0);
  }
}

// The server's refusals and failed proofs, and what the session is left as.
TEST_F(SignOnTest, RefusalsAndFailedProofsCloseTheSession) {
  struct Case {
    const char* name;
    ServerCfg cfg;
    int rc;
    bool aborted;
  };
  // Starts from a server that accepts everything and changes only what the row is about, so the
  // result can be put down to that change.
  auto with = [](auto change) {
    ServerCfg c;
    change(c);
    return c;
  };
  const Case cases[] = {
      {"node not registered", with([](ServerCfg& c) { c.signOnResult = 3; }), 53, true},
      {"expired password in the enhanced answer", with([](ServerCfg& c) { c.eRespResult = 2; }), 52, true},
      {"wrong password", with([](ServerCfg& c) { c.password = "OTHER"; }), 137, true},
      {"challenge given back changed", with([](ServerCfg& c) { c.tamperChallenge = true; }), 137, true},
      {"verdict no after a good proof", with([](ServerCfg& c) { c.verdict = 2; }), 137, false},
      {"verdict no without authentication", with([](ServerCfg& c) { c.auth = 0; c.verdict = 5; }), 137, false},
      {"authentication setting unknown", with([](ServerCfg& c) { c.auth = 7; }), RC_PROTOCOL_ERROR, false},
  };
  for (const Case& c : cases) {
    serve(c.cfg);
    Sess_o* s = session();
    EXPECT_EQ(OpenSess(s), c.rc) << c.name;
    EXPECT_TRUE(s->sessIsInit(s)) << c.name;
    // Return code 137 covers four rows, and the flag tells them apart: it is set when the client
    // finds its own challenge wrong, and clear when only the server's verdict says no.
    EXPECT_EQ(s->sessGetUint8(s, sfAborted) != 0, c.aborted) << c.name;
    EXPECT_EQ(s->sessGetUint8(s, sfAuthenticated), 0) << c.name;
  }
  // A wrong password still sends the answer to the server's challenge and
  // reads the verdict.
  serve(with([](ServerCfg& c) { c.password = "OTHER"; }));
  Sess_o* s = session();
  EXPECT_EQ(OpenSess(s), 137);
  // The second 22 is the client's reply, sent although the server's answer had already failed the
  // check.
  EXPECT_EQ(codes(5), (std::vector<unsigned>{29, 26, 27, 22, 22}));
}

TEST_F(SignOnTest, EndAfterSignOnIsASuccess) {
  ServerCfg sc;
  // For result 19 the peer goes on with the authentication just as for 0, so the client has to
  // carry on too and only note the flag.
  sc.signOnResult = 19;
  serve(sc);
  Sess_o* s = session();
  EXPECT_EQ(OpenSess(s), 0);
  EXPECT_TRUE(s->sessGetBool(s, sfEndAfterSignOn));
}

TEST_F(SignOnTest, AnswersOutOfSequenceOrTooLongAreRefused) {
  struct Case {
    const char* name;
    std::function<void(PeerConn&)> script;
  } cases[] = {
      {"Identify answered by a Ping",
       [](PeerConn& c) {
         // The Ping is well formed, so it is the verb's place in the sequence that gets refused.
         if (c.expect(29)) c.send(PeerVerb(24, 4).done());
       }},
      {"server name longer than its field",
       [](PeerConn& c) {
         ServerCfg sc;
         sc.name = std::string(65, 'N');
         if (c.expect(29)) c.send(identifyResp(sc));
       }},
      {"SignOnResp too short",
       [](PeerConn& c) {
         ServerCfg sc;
         // Without bit 6 there is no enhanced exchange, so the answer to SignOn comes next.
         sc.funcBits = {5};
         if (c.expect(29)) c.send(identifyResp(sc));
         // A complete SignOnResp has a fixed part of 18 bytes; this one stops after 10, though its
         // length field is correct.
         if (c.expect(26)) c.send(PeerVerb(28, 10).done());
       }},
      {"server's challenge of the wrong length",
       [](PeerConn& c) {
         ServerCfg sc;
         sc.funcBits = {5};
         if (c.expect(29)) c.send(identifyResp(sc));
         if (c.expect(26)) c.send(signOnResp(sc));
         // The client expects 16 bytes, its own challenge and the server's. 24 is still a whole
         // number of cipher blocks, so the refusal rests on the length itself.
         if (c.expect(22)) c.send(PeerVerb(22, 8).field(4, Bytes(24, 1)).done());
       }},
  };
  for (const Case& c : cases) {
    peer.reset();
    peer = std::make_unique<ScriptPeer>([&](PeerConn& pc) {
      c.script(pc);
      // Keeps the connection open while the client judges the answer, so that a close is not
      // mistaken for the refusal.
      pc.read(1000);
    });
    Sess_o* s = session();
    EXPECT_EQ(OpenSess(s), RC_PROTOCOL_ERROR) << c.name;
    EXPECT_TRUE(s->sessIsInit(s)) << c.name;
  }
  // The log gathers over all rows, so the message of the first one is still found after the last.
  EXPECT_NE(errorLog().find("cuIdentifyResp: Out of sequence verb 24 received."), std::string::npos) << errorLog();
}

TEST_F(SignOnTest, AMissingPasswordIsAskedThroughTheCallback) {
  serve({});
  auto& script = LoginScript::get();
  script.answer = answerPassword("SECRET99");
  // No password is set, which is what makes the sign-on call the login callback.
  Sess_o* s = session(nullptr);
  ASSERT_EQ(OpenSess(s), 0);
  ASSERT_EQ(script.count(LOGIN_TYPE_PASSWORD_PROMPT), 1);
  // The prompt shows the node name as configured, while the SignOn verb carries it in capitals.
  EXPECT_EQ(script.calls[0].texts[0], "node1");
  // A second sign-on has the password already.
  ASSERT_EQ(s->sessClose(s), 0);
  ASSERT_EQ(OpenSess(s), 0);
  EXPECT_EQ(script.count(LOGIN_TYPE_PASSWORD_PROMPT), 1);

  // A prompt the user cancels ends the sign-on before any proof is sent,
  // and the connection, still good, is signed off.
  serve({});
  // The script object is shared, so the first half's calls and answer are cleared before the
  // second half.
  script.reset();
  // The callback's own return code, 137 here, is what OpenSess() hands back.
  script.answer = answerPassword("", 137);
  Sess_o* t = session(nullptr);
  EXPECT_EQ(OpenSess(t), 137);
  EXPECT_EQ(codes(4), (std::vector<unsigned>{29, 26, 27, VB_SignOff}));
}

TEST_F(SignOnTest, ConnectionInfoReportsTheSession) {
  serve({});
  auto& script = LoginScript::get();
  // 42 is a value picked to be recognised: it shows that ConnectionInfo() passes the callback's
  // result through.
  script.answer = [](unsigned, loginStruct_t*) { return 42; };
  Sess_o* s = session();
  ASSERT_EQ(OpenSess(s), 0);
  EXPECT_EQ(ConnectionInfo(s), 42);
  ASSERT_EQ(s->sessClose(s), 0);
  EXPECT_EQ(ConnectionInfo(s), 42);
  ASSERT_EQ(script.count(LOGIN_TYPE_CONNECTION_INFO), 2);
  const auto& on = script.calls[0].texts;
  const std::string owner = realUser();
  // The fourth text is a date and time that cannot be foretold, so it is compared with itself here
  // and looked at separately below.
  EXPECT_EQ(on, (std::vector<std::string>{"PEER", "Linux", "5.1.0.0", on[3], "No", "Yes", "node1", owner, "node1",
                                          owner}));
  EXPECT_NE(on[3].find(' '), std::string::npos);  // date and time
  // After the close the server's texts are blank, but the four node and owner names stay, as they
  // belong to the client.
  EXPECT_EQ(script.calls[1].texts,
            (std::vector<std::string>{"NOT CONNECTED", "", "", "", "", "", "node1", owner, "node1", owner}));
}

TEST_F(SignOnTest, IsConnectedPingsTheServer) {
  serve({});
  Sess_o* s = session();
  EXPECT_EQ(IsConnected(s), 0);  // not signed on: nothing sent
  ASSERT_EQ(OpenSess(s), 0);
  EXPECT_EQ(IsConnected(s), 1);
  ASSERT_EQ(Logoff(s), 0);
  EXPECT_EQ(IsConnected(s), 0);
  // A single Ping among the seven verbs proves that the calls before the sign-on and after the
  // logoff sent nothing.
  EXPECT_EQ(codes(7), (std::vector<unsigned>{29, 26, 27, 22, 22, VB_Ping, VB_SignOff}));
  EXPECT_EQ(Disconnect(s), 0);
  EXPECT_TRUE(s->sessIsUninit(s));
}

TEST_F(SignOnTest, TheAdministratorsPasswordTravelsEncipheredUnderTheSessionKey) {
  serve({});
  Sess_o* s = session();
  s->sessSetUint8(s, sfClientKind, SESS_CLIENT_ADMIN);
  ASSERT_EQ(OpenSess(s), 0);
  ASSERT_EQ(scSignOnAsAdmin(s, "admin", "Adm1nPw", 7), 0);
  // The two bytes of the value differ, so a swapped byte order would give 0x0201 and fail.
  EXPECT_EQ(s->sessGetUint16(s, sfAdminSignOnValue), 0x0102);
  EXPECT_EQ(s->sessGetUint8(s, sfAuthRequired), 1);
  Got v = verbOf(VB_SignOnAsAdmin);
  // 20 fixed bytes, five for the name and seven for the password: the cipher adds no padding. The
  // name is sent in capitals, while the password keeps its case.
  ASSERT_EQ(v.bytes.size(), 20u + 5 + 7);
  EXPECT_EQ(v.field(20, 4), bytesOf("ADMIN"));
  Bytes pw = v.field(20, 8);
  ASSERT_EQ(pw.size(), 7u);
  EXPECT_NE(pw, bytesOf("Adm1nPw"));
  // Seven bytes are a partial block: the encipherment of the vector under
  // the key (CBC of a zero block), laid over them.
  Bytes zero(8, 0);
  // The peer stored this key during the sign-on. Enciphering a zero block in CBC mode gives the
  // enciphered vector alone, and the XOR below takes it off again.
  PeerDes::cbc(cfg.sessionKey.data(), zero.data(), 8, true);
  for (size_t i = 0; i < 7; ++i) pw[i] ^= zero[i];
  EXPECT_EQ(pw, bytesOf("Adm1nPw"));
  for (int i = 12; i < 20; ++i) EXPECT_EQ(v.bytes[i], 0) << i;

  // An empty name gets the same code as a password of 65 characters, so callers cannot tell the
  // two from the code.
  EXPECT_EQ(scSignOnAsAdmin(s, "", "x", 1), RC_VERB_TOO_LONG);
  EXPECT_EQ(scSignOnAsAdmin(s, "admin", std::string(65, 'x').c_str(), 65), RC_VERB_TOO_LONG);
  // No verb is under way here, and the peer reads this setting when it answers the next one. The
  // server's result 4 then reaches the caller as 54.
  cfg.adminResult = 4;
  EXPECT_EQ(scSignOnAsAdmin(s, "admin", "pw", 2), 54);
}

}  // namespace
