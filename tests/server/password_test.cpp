// Password changes and open registration as the stand-in takes them: the
// server's vote, what its store keeps, and sign-ons after a restart.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "clientside.h"
#include "rawclient.h"
#include "standin.h"
#include "storequery.h"
#include "testsession.h"

namespace {

using rawc::Bytes;
using rawc::hex;
using rawc::RawClient;
using side::SignOnArgs;
using zqtest::query;
using zqtest::Rows;
using side::with;
using zqtest::StandIn;

// The stored passwords are in mixed case while the tests mostly send them in upper case, so a
// right answer also shows that case is ignored. OLD starts expired, which lets a test see a change
// end the expiry.
const std::vector<std::string> kBase = {"--func-bits", "5",      "--node",  "ALPHA=Secret1", "--node",
                                        "OLD=pw",      "--expired", "OLD",  "--admin",       "ROOT=Adm1n"};
const SignOnArgs kRootVerifier = {.node = "ROOT", .type = 8, .client = 1};

// One transaction around verb; the server's EndTxn.
std::optional<Bytes> inTxn(RawClient& cl, const Bytes& verb, std::uint8_t vote = 1, std::uint8_t reason = 0) {
  // All three verbs go out in one send, and one frame is read back: a password verb has no reply
  // of its own, so its outcome shows in the server's EndTxn. Vote 1 commits; vote 2 aborts, with
  // reason saying why.
  if (!cl.send(rawc::cat({side::beginTxn(), verb, side::endTxn(vote, reason)}))) return std::nullopt;
  return cl.recvFrame();
}

// The raw text rather than the parsed entries, so that a search for a password covers the whole
// log.
std::string logText(const StandIn& srv) {
  std::ifstream f(srv.logPath());
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Each case gets a fresh server, signs on, sends one VerUpd in a transaction and then checks three
// things: the server's vote, the lengths in the log and the row left in the store. A refused or
// aborted change must leave the old password there in its original case.
TEST(StandInPassword, AChangeNeedsTheRightCurrentPassword) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    SignOnArgs who;
    std::string password, current, next;
    bool seal;  // enciphered under the session key
    std::uint8_t vote, reason;  // the client's
    const char* answer;
    // Goes into the SQL text as the table name: nodes and administrators are kept apart.
    const char* table;
    Rows after;  // the name's password and expiry afterwards
  };
  const SignOnArgs alpha{}, ebcdic{.codeSet = side::kEbcdic};
  // The answer is the server's vote and reason, so "02 04" is an abort with reason 4. The unsealed
  // case gets that same answer because the server deciphers the field whenever the session was
  // authenticated: plain SECRET1 turns into other bytes and fails the comparison as a wrong
  // password would.
  const Case cases[] = {
      {"authenticated, right current", {}, alpha, "Secret1", "SECRET1", "NEWPASS1", true, 1, 0, "01 00", "nodes",
       {{"NEWPASS1", "0"}}},
      {"current compared without regard to case", {}, alpha, "Secret1", "secret1", "NEWPASS1", true, 1, 0, "01 00",
       "nodes", {{"NEWPASS1", "0"}}},
      {"wrong current", {}, alpha, "Secret1", "SECRET2", "NEWPASS1", true, 1, 0, "02 04", "nodes",
       {{"Secret1", "0"}}},
      {"wrong current, the run's reason", {"--password-reject", "9"}, alpha, "Secret1", "SECRET2", "NEWPASS1", true, 1,
       0, "02 09", "nodes", {{"Secret1", "0"}}},
      {"sent unsealed on an authenticated session", {}, alpha, "Secret1", "SECRET1", "NEWPASS1", false, 1, 0, "02 04",
       "nodes", {{"Secret1", "0"}}},
      {"the client aborts", {}, alpha, "Secret1", "SECRET1", "NEWPASS1", true, 2, 3, "02 03", "nodes",
       {{"Secret1", "0"}}},
      {"authentication off: sent as they stand", {"--auth", "off"}, alpha, "", "SECRET1", "NEWPASS1", false, 1, 0,
       "01 00", "nodes", {{"NEWPASS1", "0"}}},
      {"EBCDIC server", {"--codeset", "ebcdic"}, ebcdic, "Secret1", "SECRET1", "NEWPASS1", true, 1, 0, "01 00",
       "nodes", {{"NEWPASS1", "0"}}},
      {"expired, in the update-verifier session", {}, {.node = "OLD", .type = 3}, "pw", "PW", "FRESH1", true, 1, 0,
       "01 00", "nodes", {{"FRESH1", "0"}}},
      {"administrator, in the update-verifier session", {}, kRootVerifier, "Adm1n", "ADM1N", "ADMIN2", true, 1, 0,
       "01 00", "admins", {{"ADMIN2", "0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StandIn srv(with(kBase, c.args));
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    side::SignOnRun run = side::signOnWith(cl, c.who, c.password, false);
    ASSERT_TRUE(run.signedOn) << run.result;
    // run.auth is empty when the sign-on did not authenticate, so it is tested before the session
    // key is read.
    side::Block key = c.seal && run.auth ? run.auth->sessionKey : side::Block{};
    Bytes current = side::encode(c.current, c.who.codeSet), next = side::encode(c.next, c.who.codeSet);
    if (c.seal) {
      current = side::sealed(key, c.current, c.who.codeSet);
      next = side::sealed(key, c.next, c.who.codeSet);
    }
    auto answer = inTxn(cl, side::verUpd(current, next), c.vote, c.reason);
    ASSERT_TRUE(answer);
    // Four fixed bytes, then the vote and the reason: six in all, which is the length in the first
    // two bytes.
    EXPECT_EQ(rawc::toHex(rawc::cat({hex("00 06 13 a5"), hex(c.answer)})), rawc::toHex(*answer));
    srv.stop();
    auto in = zqtest::find(srv.log(), "in", "VerUpd");
    ASSERT_TRUE(in);
    // Holds for sealed fields too, because sealing keeps the length: SECRET1 is logged as 7 either
    // way. That is why the server can check lengths before deciphering.
    EXPECT_EQ(std::to_string(c.current.size()), in->get("current-len"));
    EXPECT_EQ(std::to_string(c.next.size()), in->get("new-len"));
    std::string sql = std::string("SELECT password, expired FROM ") + c.table + " WHERE name='" + c.who.node + "'";
    EXPECT_EQ(c.after, query(srv.storeDir(), sql.c_str()));
    std::string text = logText(srv);
    // The log may give a password's length but not the password, whether the change was made or
    // refused.
    for (const std::string& secret : {c.current, c.next, side::upper(c.next)})
      EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
  }
}

// The new password is the one the next run's sign-on needs; the expiry a
// change ends stays ended.
TEST(StandInPassword, AChangedPasswordOutlivesARestart) {
  StandIn srv(kBase);
  ASSERT_TRUE(srv.ok()) << srv.error();
  // OLD signs on with type 3, the update-verifier session, because its password has expired; ALPHA
  // uses the default type.
  for (const auto& [who, password, next] : {std::tuple{SignOnArgs{}, "Secret1", "NEWPASS1"},
                                            std::tuple{SignOnArgs{.node = "OLD", .type = 3}, "pw", "FRESH1"}}) {
    RawClient cl(srv.port());
    auto run = side::signOnWith(cl, who, password, false);
    ASSERT_TRUE(run.signedOn && run.auth);
    // The current password is sent in upper case, PW for the stored pw, and is still accepted.
    auto answer = inTxn(cl, side::verUpd(side::sealed(run.auth->sessionKey, side::upper(password)),
                                         side::sealed(run.auth->sessionKey, next)));
    ASSERT_TRUE(answer);
    EXPECT_EQ(hex("00 06 13 a5 01 00"), *answer);
  }
  // No node is named on this command line, so the passwords the next sign-ons meet can come from
  // the store alone.
  ASSERT_TRUE(srv.restart(std::vector<std::string>{"--func-bits", "5"})) << srv.error();
  struct Try {
    SignOnArgs who;
    const char* password;
    bool signedOn;
  };
  // OLD now signs on with the default type instead of type 3, which shows that its expiry has
  // ended as well as that its password has changed.
  for (const auto& t : {Try{{}, "NEWPASS1", true}, Try{{}, "Secret1", false}, Try{{.node = "OLD"}, "FRESH1", true}}) {
    SCOPED_TRACE(t.who.node + " " + t.password);
    RawClient cl(srv.port());
    auto run = side::signOnWith(cl, t.who, t.password, false);
    // Zero for the refused sign-on too: the exchange itself completes, and signedOn alone tells
    // the outcomes apart.
    EXPECT_EQ(0, run.result);
    EXPECT_EQ(t.signedOn, run.signedOn);
  }
}

// Each case opens registration on a fresh server, signs on with session type 2 and no password,
// and sends one OpenReg. Whatever the vote, the verb itself is well formed, so its fields are
// logged in all the cases.
TEST(StandInPassword, OpenRegistrationStoresTheNode) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string node;
    std::uint8_t vote, reason;
    const char* answer;
    // Empty when the client aborts, since NEWBIE must then have no row at all. ALPHA keeps its
    // setup origin and NULL contact, so a refused registration has changed neither.
    Rows after;  // the node's origin and contact
  };
  const Case cases[] = {
      {"a new node", {}, "NEWBIE", 1, 0, "01 00", {{"registered", "call 555-0101"}}},
      {"a node the server knows", {}, "ALPHA", 1, 0, "02 0a", {{"setup", "NULL"}}},
      {"a node the server knows, the run's reason", {"--registered-reason", "7"}, "ALPHA", 1, 0, "02 07",
       {{"setup", "NULL"}}},
      {"the client aborts", {}, "NEWBIE", 2, 3, "02 03", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StandIn srv(with(kBase, with({"--registration", "open"}, c.args)));
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnWith(cl, {.node = c.node, .type = 2}, "", false).signedOn);
    // The password is encoded but not sealed: this session is not authenticated, and the server
    // reads the field as it stands.
    auto answer = inTxn(cl, side::openReg(side::encode("NEWPW"), side::encode("call 555-0101")), c.vote, c.reason);
    ASSERT_TRUE(answer);
    EXPECT_EQ(rawc::toHex(rawc::cat({hex("00 06 13 a5"), hex(c.answer)})), rawc::toHex(*answer));
    srv.stop();
    auto in = zqtest::find(srv.log(), "in", "OpenReg");
    ASSERT_TRUE(in);
    EXPECT_EQ("5", in->get("password-len"));
    // The contact is logged as text, the password by its length alone; the search at the end of
    // the loop checks the latter.
    EXPECT_EQ("call 555-0101", in->get("contact"));
    std::string sql = "SELECT origin, contact FROM nodes WHERE name='" + c.node + "'";
    EXPECT_EQ(c.after, query(srv.storeDir(), sql.c_str()));
    EXPECT_EQ(std::string::npos, logText(srv).find("NEWPW"));
  }
}

// A node that registered itself signs on with its password in the next
// run, registration closed or not.
TEST(StandInPassword, ARegisteredNodeSignsOnAfterARestart) {
  StandIn srv({"--func-bits", "5", "--registration", "open"});
  ASSERT_TRUE(srv.ok()) << srv.error();
  {
    // The inner scope closes this client's connection before the server is restarted.
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnWith(cl, {.node = "NEWBIE", .type = 2}, "", false).signedOn);
    // An empty contact is accepted: the server sets an upper limit for it but no lower one, unlike
    // for the password.
    auto answer = inTxn(cl, side::openReg(side::encode("NEWPW"), side::encode("")));
    ASSERT_TRUE(answer);
    EXPECT_EQ(hex("00 06 13 a5 01 00"), *answer);
  }
  ASSERT_TRUE(srv.restart(std::vector<std::string>{"--func-bits", "5"})) << srv.error();
  auto start = zqtest::find(srv.log(), "ev", "start");
  ASSERT_TRUE(start);
  // The command line names no node, so the one counted is NEWBIE, read back from the store.
  EXPECT_EQ(1u, start->num("nodes"));
  RawClient cl(srv.port());
  auto run = side::signOnWith(cl, {.node = "NEWBIE"}, "NEWPW", false);
  EXPECT_TRUE(run.signedOn);
  EXPECT_TRUE(run.auth && run.auth->challengeReturned);
}

TEST(StandInPassword, MalformedAndUntimelyVerbsEndTheConnection) {
  // Two one-byte passwords after 12 fixed bytes make a verb of 14. Moving the new password's
  // offset from 1 to 2 leaves the byte at 1 in no field, and the added byte keeps the moved field
  // inside the verb, now 15 long. The layout is then the one thing wrong with it.
  Bytes gap = side::verUpd(side::encode("A"), side::encode("B"));
  gap[9]++;  // the new password starts one byte late ...
  gap[1]++;  // ... in a verb one byte longer
  gap.push_back(0);
  const Bytes txn = side::beginTxn();
  const SignOnArgs registering{.node = "NEWBIE", .type = 2};
  // The oversized fields are one byte past their limits, 65 against 64 and 256 against 255. The
  // contact case signs on for registration, as OpenReg would otherwise be refused for its session
  // before its fields are read.
  side::expectRefusals(
      {"--node", "BARE", "--registration", "open"},
      {
          {"VerUpd outside a transaction", side::verUpd(side::encode("A"), side::encode("B")), "sequence", "no-txn"},
          {"VerUpd with a new password of 65", rawc::cat({txn, side::verUpd(side::encode("A"), Bytes(65, 'B'))}),
           "malformed", "password"},
          {"VerUpd with an empty current password", rawc::cat({txn, side::verUpd(Bytes(), side::encode("B"))}),
           "malformed", "password"},
          {"VerUpd fields not end to end", rawc::cat({txn, gap}), "malformed", "layout"},
          {"OpenReg outside registration", rawc::cat({txn, side::openReg(side::encode("PW"), side::encode("me"))}),
           "sequence", "not-registering"},
          {"OpenReg with a contact of 256", rawc::cat({txn, side::openReg(side::encode("PW"), Bytes(256, 'c'))}),
           "malformed", "contact", registering},
      });
}

}  // namespace
