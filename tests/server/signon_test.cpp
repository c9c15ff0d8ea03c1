// Sign-on as the stand-in answers it: every answer's bytes, every result it
// can give, the mutual challenge against the test's own DES, the
// administrator's sign-on, and the verbs it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "clientside.h"
#include "rawclient.h"
#include "standin.h"

namespace {

using rawc::Bytes;
using rawc::hex;
using rawc::kPing;
using rawc::RawClient;
using side::SignOnArgs;
using zqtest::StandIn;

// A leap day with distinct parts, so swapped or shifted date bytes would show.
constexpr const char* kDate = "2024-02-29T13:45:30";
// The length 12, verb 17 and the a5 byte, then kDate as 07e8 = 2024, 02, 1d = 29, 0d = 13, 2d = 45
// and 1e = 30, and last the result.
constexpr const char* kAccepted = "00 0c 11 a5 07 e8 02 1d 0d 2d 1e 01";
// Differs from the accepted answer in its last byte only.
constexpr const char* kRejected = "00 0c 11 a5 07 e8 02 1d 0d 2d 1e 00";

// Two hex digits for each of n bytes, without spaces, to be joined into a golden string.
std::string zeros(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; i++) s += "00";
  return s;
}

// The additions go last. Some cases repeat an option of the base list, such as --func-bits, and
// expect the later value to hold.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The answers that come before the answer to a Ping sent now; none when the
// Ping is not answered.
std::optional<std::vector<Bytes>> answersBeforePing(RawClient& cl) {
  // A returned Ping proves that everything sent before it has been dealt with, so an empty list
  // means that no answer came, while nullopt means the Ping failed or was not answered. Eight
  // frames without the Ping also give nullopt, which keeps the loop bounded.
  if (!cl.send(kPing)) return std::nullopt;
  std::vector<Bytes> got;
  for (int i = 0; i < 8; i++) {
    auto f = cl.recvFrame();
    if (!f) return std::nullopt;
    if (*f == kPing) return got;
    got.push_back(*f);
  }
  return std::nullopt;
}

// A transaction goes through: the session is signed on.
bool takesATransaction(RawClient& cl) {
  if (!cl.send(rawc::cat({side::beginTxn(), side::endTxn(1, 0)}))) return false;
  auto end = cl.recvFrame();
  return end && *end == hex("00 06 13 a5 01 00");
}

// One conversation: the options the server starts with, the verbs sent in a row and the bytes
// expected back.
struct AnswerCase {
  const char* label;
  std::vector<std::string> args;
  std::vector<Bytes> sent;
  std::string golden;     // every answer, one after another
  const char* node;       // as the SignOn's log line gives it back
};

// Client 1 marks an administrative client. Type 7 is not the update-verifier type 8, so an expired
// password is refused for it.
const SignOnArgs kRootArgs = {.node = "ROOT", .type = 7, .client = 1};
const SignOnArgs kEbcdicArgs = {.codeSet = side::kEbcdic};

// Compares whole answers byte for byte, then checks that nothing more follows and that the log
// gives the SignOn's fields back as readable text in either code set.
TEST(StandInSignOn, AnswersHaveTheExactBytes) {
  const std::string authResult = kAccepted;
  // In the second case the SignOnEResp is 9a = 154 bytes long, 29 fixed and 7d = 125 of event
  // vector. Event 14000 is bit 0 (80), 14009 is bit 9 (40 in the second byte) and 14124 is bit
  // 124, which is 08 in byte 15, hence 13 zero bytes between and 109 after. The timeout 900 is
  // 0384 and the object limit 4660 is 1234.
  const AnswerCase cases[] = {
      {"node, no enhanced sign-on, authentication off",
       {"--func-bits", "5", "--node", "ALPHA=Secret1", "--auth", "off"},
       {side::signOn({})},
       "00 12 1c a5 00 00 00 00 00 02 03 02 01 02 02 00 01 00" + authResult,
       "ALPHA"},
      {"node, enhanced sign-on, every setting",
       {"--node", "ALPHA=Secret1", "--auth", "off", "--registration", "open", "--compression", "yes", "--setting11", "7",
        "--archdel", "no", "--backdel", "yes", "--setting15", "yes", "--max-objects", "4660", "--signon-text", "Hello",
        "--comm-timeout", "900", "--events", "14000,14009,14124"},
       {side::signOn({}), side::signOnEnhanced()},
       "00 9a 1f a5 00 00 00 00 7d 00 00 03 84" + zeros(16) + "80 40" + zeros(13) + "08" + zeros(109) +
           "00 17 1c a5 00 00 00 05 00 01 01 07 02 01 01 00 12 34 48 65 6c 6c 6f" + authResult,
       "ALPHA"},
      {"EBCDIC, event vector cut short",
       {"--codeset", "ebcdic", "--node", "ALPHA=pw", "--auth", "off", "--signon-text", "Hi", "--event-vector-len", "3",
        "--events", "14001"},
       {side::signOn(kEbcdicArgs), side::signOnEnhanced("qlz6.1.0-", 1, side::kEbcdic)},
       "00 20 1f a5 00 00 00 00 03 00 00 00 3c" + zeros(16) + "40 00 00" +
           "00 14 1c a5 00 00 00 02 00 02 03 02 01 02 02 00 01 00 c8 89" + authResult,
       "ALPHA"},
      // An administrative client sends no SignOnEnhanced; unauthenticated,
      // its password is enciphered under an all-zero session key.
      {"administrator, authentication off",
       {"--admin", "ROOT=Adm1n", "--auth", "off", "--admin-value", "513"},
       {side::signOn(kRootArgs), side::signOnAsAdmin(side::encode("ROOT"), side::sealed({}, "ADM1N"))},
       "00 12 1c a5 00 00 00 00 00 02 03 02 01 02 02 00 01 00" + authResult + "00 08 28 a5 02 01 00 00",
       "ROOT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The fixed date goes to every case, because the golden strings end in or contain the
    // AuthResult for kDate.
    StandIn srv(with(c.args, {"--auth-date", kDate}), StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    // Everything is sent before anything is read, as a node client does with SignOn and
    // SignOnEnhanced.
    for (const auto& v : c.sent) ASSERT_TRUE(cl.send(v));
    Bytes want = hex(c.golden);
    // Reads as many bytes as the golden string has, across frame borders, and compares them as hex
    // so that a failure prints legibly.
    EXPECT_EQ(rawc::toHex(want), rawc::toHex(cl.recvExact(want.size())));
    // Catches an answer too many, which the exact read above would leave unread.
    auto more = answersBeforePing(cl);
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->empty());

    auto log = srv.log();
    auto in = zqtest::find(log, "in", "SignOn");
    ASSERT_TRUE(in);
    // The EBCDIC case expects the same text as the ASCII ones, so the log must hold decoded names
    // rather than the bytes sent.
    EXPECT_EQ(c.node, in->get("node"));
    EXPECT_EQ("tester", in->get("owner"));
    EXPECT_EQ("TORVALE", in->get("platform"));
    EXPECT_EQ("AMENG", in->get("language"));
    EXPECT_EQ("*", in->get("match-all"));
    EXPECT_EQ("?", in->get("match-one"));
    // The positions of the one bits in DDD0, counted from the high end: 1101 1101 1101 0000.
    EXPECT_EQ("0,1,3,4,5,7,8,9,11", in->get("bits"));
    EXPECT_EQ("DDD00000000000000000000000000000", in->get("map"));
    // Only the cases that sent a SignOnEnhanced have this line; the others skip the block.
    if (auto e = zqtest::find(log, "in", "SignOnEnhanced")) {
      EXPECT_EQ("3.1.0.8", e->get("version") + "." + e->get("release") + "." + e->get("level") + "." + e->get("sublevel"));
      EXPECT_EQ("qlz6.1.0-", e->get("os"));
      EXPECT_EQ("1", e->get("variant"));
      // The field is logged only when a reserved byte is nonzero, so its absence shows that all 16
      // arrived as zeros.
      EXPECT_FALSE(e->has("reserved"));
    }
  }
}

// What SignOnResp says for each kind of sign-on, and what follows it.
TEST(StandInSignOn, ResultsFollowTheNodeAndTheRun) {
  // Nothing covers two situations: the client's turn in the challenge, and a sign-on that ends
  // without an AuthResult.
  enum class Next { AuthResult, Nothing };
  struct Case {
    const char* label;
    std::vector<std::string> args;
    SignOnArgs who;
    int result;  // -1: SignOnEResp refused with 7, and no SignOnResp came
    const char* why;
    // Byte 15 of the SignOnResp, which tells the client whether a challenge follows.
    std::uint8_t auth;
    Next next;
    // Whether a transaction is taken right after these answers. A known node with authentication
    // on is accepted with result 0 and still not signed on, since its challenge is outstanding.
    bool signedOn;
  };
  // Most cases change one thing against the base options. BARE has no password, so its
  // authentication byte falls to 0 although the run has authentication on; GHOST is unknown, so
  // there is nothing to turn it off and the byte stays 1. With --auth 5 the result is 0, but the
  // session ends up refused because the client has no way to go on.
  const Case cases[] = {
      {"known node", {}, {}, 0, "", 1, Next::Nothing, false},
      {"unknown node", {}, {.node = "GHOST"}, 3, "unknown", 1, Next::Nothing, false},
      {"node name not upper-cased", {}, {.node = "alpha"}, 3, "unknown", 1, Next::Nothing, false},
      {"expired node", {}, {.node = "OLD"}, 2, "expired", 1, Next::Nothing, false},
      {"expired node, update-verifier session", {}, {.node = "OLD", .type = 3}, 0, "", 1, Next::Nothing, false},
      {"node without a password", {}, {.node = "BARE"}, 0, "", 0, Next::AuthResult, true},
      {"authentication off", {"--auth", "off"}, {}, 0, "", 0, Next::AuthResult, true},
      {"authentication byte 5", {"--auth", "5"}, {}, 0, "", 5, Next::Nothing, false},
      {"open registration, closed", {}, {.node = "NEWBIE", .type = 2}, 3, "closed", 1, Next::Nothing, false},
      // Never authenticated, whatever byte 15 says.
      {"open registration, open", {"--registration", "open"}, {.node = "NEWBIE", .type = 2}, 0, "", 1, Next::Nothing,
       true},
      {"end after sign-on", {"--signon-result", "19", "--auth", "off"}, {}, 19, "forced", 0, Next::AuthResult, true},
      {"forced refusal", {"--signon-result", "5"}, {}, 5, "forced", 1, Next::Nothing, false},
      {"administrator", {}, kRootArgs, 0, "", 1, Next::Nothing, false},
      {"a node is no administrator", {}, {.client = 1}, 3, "unknown", 1, Next::Nothing, false},
      {"expired administrator", {}, {.node = "GONE", .type = 7, .client = 1}, 2, "expired", 1, Next::Nothing, false},
      {"expired administrator, update verifier", {}, {.node = "GONE", .type = 8, .client = 1}, 0, "", 1, Next::Nothing,
       false},
      {"enhanced sign-on refused", {"--func-bits", "5,6", "--signon-e-result", "7"}, {}, -1, "forced", 1, Next::Nothing,
       false},
  };
  // Only bit 5 is set, so the SignOnResp comes without waiting for a SignOnEnhanced. ALPHA has a
  // password, BARE has none, and OLD and GONE are an expired node and an expired administrator.
  const std::vector<std::string> base = {"--func-bits", "5",          "--node",  "ALPHA=Secret1", "--node",
                                         "BARE",        "--node",     "OLD=pw",  "--expired",     "OLD",
                                         "--admin",     "ROOT=Adm1n", "--admin", "GONE=x",        "--expired-admin",
                                         "GONE",        "--auth-date", kDate};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StandIn srv(with(base, c.args), StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(cl.send(side::signOn(c.who)));
    // This case turns on bit 6, so the server answers nothing until the second verb arrives.
    if (c.result < 0) {
      ASSERT_TRUE(cl.send(side::signOnEnhanced()));
    }
    auto got = answersBeforePing(cl);
    ASSERT_TRUE(got);
    ASSERT_FALSE(got->empty());
    const Bytes& first = got->front();
    auto log = srv.log();
    if (c.result < 0) {
      EXPECT_EQ(1u, got->size());
      // Verb 31 is the SignOnEResp, with its result in byte 4.
      EXPECT_EQ(31, first[2]);
      EXPECT_EQ(7, first[4]);
      EXPECT_EQ(c.why, zqtest::find(log, "out", "SignOnEResp")->get("why"));
      // The SignOnResp checks below do not apply, as the held answer is never sent after such a
      // refusal.
      continue;
    }
    // Exactly the fixed part: these runs set no sign-on text.
    ASSERT_EQ(18u, first.size());
    EXPECT_EQ(28, first[2]);
    EXPECT_EQ(c.result, first[8]);
    EXPECT_EQ(c.auth, first[15]);
    EXPECT_EQ(c.next == Next::AuthResult ? 2u : 1u, got->size());
    // The count was checked just above without stopping the test, so it is tested again before the
    // last frame is compared.
    if (c.next == Next::AuthResult && got->size() == 2) {
      EXPECT_EQ(hex(kAccepted), got->back());
    }
    auto out = zqtest::find(log, "out", "SignOnResp");
    ASSERT_TRUE(out);
    // An accepted answer has no "why" field, which reads as the empty string here.
    EXPECT_EQ(c.why, out->get("why"));
    EXPECT_EQ(std::to_string(c.result), out->get("result"));
    // Comes last because a session that is not signed on loses its connection over it.
    EXPECT_EQ(c.signedOn, takesATransaction(cl));
  }
}

// The client's side of the challenge, played with the test's own DES: the
// stand-in returns the client's challenge and accepts the proof only when
// both hold the same key, which comes from the upper-cased password in the
// server's code set.
TEST(StandInSignOn, MutualAuthenticationNeedsTheRightPassword) {
  struct Case {
    const char* label;
    std::string stored;
    std::string given;  // the client's password text, sent as it stands
    std::uint8_t serverCodeSet;
    std::uint8_t clientCodeSet;
    bool accepted;
  };
  // Eight full DES blocks of password, where the other cases have at most one.
  const std::string sixtyFour(64, 'q');
  // The stored password is upper-cased by the server, the given one is used as written. "Secret1"
  // therefore fails against a stored "Secret1", since the server makes its key from "SECRET1". In
  // the last case the letters agree but their bytes do not: the client encodes in ASCII and the
  // server in EBCDIC.
  const Case cases[] = {
      {"right password", "Secret1", "SECRET1", side::kAscii, side::kAscii, true},
      {"right password, EBCDIC server", "Secret1", "SECRET1", side::kEbcdic, side::kEbcdic, true},
      {"eight characters", "abcdefgh", "ABCDEFGH", side::kAscii, side::kAscii, true},
      {"sixty-four characters", sixtyFour, side::upper(sixtyFour), side::kAscii, side::kAscii, true},
      {"wrong password", "Secret1", "SECRET2", side::kAscii, side::kAscii, false},
      {"password not upper-cased", "Secret1", "Secret1", side::kAscii, side::kAscii, false},
      {"ASCII key on an EBCDIC server", "Secret1", "SECRET1", side::kEbcdic, side::kAscii, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StandIn srv({"--func-bits", "5", "--node", "ALPHA=" + c.stored, "--auth-date", kDate, "--codeset",
                 c.serverCodeSet == side::kEbcdic ? "ebcdic" : "ascii"},
                StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    // The SignOn itself is always in the server's code set, so the node is found in every case and
    // only the password's encoding varies.
    ASSERT_TRUE(cl.send(side::signOn({.codeSet = c.serverCodeSet})));
    auto resp = cl.recvFrame();
    ASSERT_TRUE(resp);
    ASSERT_EQ(1, (*resp)[15]);
    side::AuthRun run = side::authenticate(cl, side::encode(c.given, c.clientCodeSet));
    ASSERT_TRUE(run.answer);
    // 8 bytes of fixed part and 16 of data. The length is the same for a wrong password, because
    // the server cannot tell before it sees the proof.
    EXPECT_EQ(24u, run.answer->size());
    // With unequal keys the server deciphers some other session key and challenge, so the client
    // does not get its own challenge back.
    EXPECT_EQ(c.accepted, run.challengeReturned);
    ASSERT_TRUE(run.authResult);
    EXPECT_EQ(hex(c.accepted ? kAccepted : kRejected), *run.authResult);
    // Refused, the session takes no transaction: the stand-in closes.
    EXPECT_EQ(c.accepted, takesATransaction(cl));

    std::vector<std::string> seq;
    // Each line becomes direction, name, then step, data length and check run together: "116" is
    // step 1 with 16 bytes, "216" step 2 with 16 and "38" step 3 with 8. AuthResult has neither
    // step nor data, which leaves its check alone.
    for (const auto& l : srv.log())
      if (l.name == "SignOnAuth" || l.name == "AuthResult")
        seq.push_back(l.dir + " " + l.name + " " + l.get("step") + l.get("data") + l.get("check"));
    EXPECT_EQ((std::vector<std::string>{"in SignOnAuth 116", "out SignOnAuth 216", "in SignOnAuth 38",
                                        std::string("out AuthResult ") + (c.accepted ? "ok" : "failed")}),
              seq);
    // The server is stopped before its log is read for the last time.
    srv.stop();
    if (!c.accepted) {
      auto in = zqtest::find(srv.log(), "in", "BeginTxn");
      ASSERT_TRUE(in);
      // The phase after a failed proof: the transaction was refused for its place in the sequence,
      // not for its form.
      EXPECT_EQ("refused", in->get("sequence"));
    }
    // Neither the password nor any key or challenge reaches the log.
    std::ifstream f(srv.logPath());
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Passwords are looked for as text, in both the stored and the given spelling; keys and
    // challenges are looked for as hex, the form in which the log writes raw bytes.
    for (const std::string& secret :
         {c.stored, c.given, side::hexOf(run.key.data(), 8), side::hexOf(run.sessionKey.data(), 8),
          side::hexOf(run.clientChallenge.data(), 8), side::hexOf(run.serverChallenge.data(), 8)})
      EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
  }
}

// Each fault must change one thing and leave the rest of the exchange correct, with the right
// password given throughout.
TEST(StandInSignOn, AuthenticationFaultsAreOnlyWhatTheyName) {
  struct Case {
    const char* fault;
    bool challengeReturned;
    std::size_t answerLength;
    const char* result;
  };
  // With "challenge" the client's half comes back altered, but the server's half is intact, so the
  // proof still succeeds. "long" answers with 8 + 16 + 64 = 88 bytes whose first two blocks are
  // valid. "reject" leaves the exchange alone and turns only the final result.
  const Case cases[] = {
      {"challenge", false, 24, kAccepted},
      {"long", true, 88, kAccepted},
      {"reject", true, 24, kRejected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    StandIn srv({"--func-bits", "5", "--node", "ALPHA=Secret1", "--auth-date", kDate, "--auth-fault", c.fault},
                StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(cl.send(side::signOn({})));
    ASSERT_TRUE(cl.recvFrame());
    side::AuthRun run = side::authenticate(cl, side::encode("SECRET1"));
    ASSERT_TRUE(run.answer && run.authResult);
    EXPECT_EQ(c.answerLength, run.answer->size());
    EXPECT_EQ(c.challengeReturned, run.challengeReturned);
    EXPECT_EQ(hex(c.result), *run.authResult);
    auto log = srv.log();
    // The fault must be logged on the verb it altered: AuthResult for "reject", the server's
    // SignOnAuth for the other two.
    auto faulted = zqtest::find(log, "out", std::string(c.fault) == "reject" ? "AuthResult" : "SignOnAuth");
    ASSERT_TRUE(faulted);
    EXPECT_EQ(c.fault, faulted->get("fault"));
  }
}

// An administrator signs on with its own password, then proves it again in
// SignOnAsAdmin, enciphered under the session key: a password of 13
// characters ends in a partial block, one of 4 is nothing but one.
TEST(StandInSignOn, AdministratorSignOnChecksThePassword) {
  // The reject result 9 and the value 7 are chosen apart from the fixed results 0, 2 and 3, so the
  // answers below show that they come from the options.
  StandIn srv({"--admin", "ROGA=Idi5vWqems6tb", "--admin", "OLD=Old1", "--expired-admin", "OLD", "--admin-reject", "9",
               "--admin-value", "7"});
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(cl.send(side::signOn(kRootArgs)));
  auto resp = cl.recvFrame();
  ASSERT_TRUE(resp);
  ASSERT_EQ(0, (*resp)[8]);
  ASSERT_EQ(1, (*resp)[15]);
  side::AuthRun run = side::authenticate(cl, side::encode("ADM1NPASSW0RD"));
  ASSERT_TRUE(run.authResult);
  // An accepted proof is required before the cases run: only an authenticated session deciphers
  // under the session key, otherwise a zero key would be used.
  ASSERT_EQ(1, (*run.authResult)[11]);

  struct Case {
    const char* id;
    const char* password;
    std::uint8_t result;
    const char* why;
  };
  // All six run on one connection in this order, which also shows that a refused attempt leaves
  // the session usable. "ADM1NPAS" is a correct first block on its own and must still fail. OLD
  // gives its right password, so expiry is what refuses it.
  const Case cases[] = {
      {"ROOT", "ADM1NPASSW0RD", 0, ""},
      {"ROOT", "adm1npassw0rd", 0, ""},  // compared without regard to case
      {"ROOT", "ADM1NPASSW0RE", 9, "password"},
      {"ROOT", "ADM1NPAS", 9, "password"},
      {"OLD", "OLD1", 2, "expired"},
      {"NOBODY", "X", 3, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.password);
    ASSERT_TRUE(cl.send(side::signOnAsAdmin(side::encode(c.id), side::sealed(run.sessionKey, c.password))));
    auto answer = cl.recvFrame();
    ASSERT_TRUE(answer);
    // Value 7 as 0007, authentication 1, then the result of the case.
    EXPECT_EQ(rawc::toHex(rawc::cat({hex("00 08 28 a5 00 07 01"), {c.result}})), rawc::toHex(*answer));
  }
  srv.stop();
  // A request is noted as name and enciphered length, an answer as result and reason. The lengths
  // equal those of the passwords, 13, 8, 4 and 1, so the cipher text is not padded to whole
  // blocks.
  std::vector<std::string> seen;
  for (const auto& l : srv.log())
    if (l.name == "SignOnAsAdmin" || l.name == "SignOnAsAdminResp")
      seen.push_back(l.dir == "in" ? l.get("admin") + ":" + l.get("password-len") : l.get("result") + l.get("why"));
  EXPECT_EQ((std::vector<std::string>{"ROOT:13", "0", "ROOT:13", "0", "ROOT:13", "9password", "ROOT:8", "9password",
                                      "OLD:4", "2expired", "NOBODY:1", "3unknown"}),
            seen);
}

// Malformed verbs and verbs out of their turn: the verb's log line says
// which and why, and the stand-in closes the connection.
TEST(StandInSignOn, MalformedAndUntimelyVerbsEndTheConnection) {
  // How far the session gets before the verb under test: fresh, signed on without a password, or
  // waiting for the client's challenge.
  enum class Before { Nothing, SignedOn, Auth1 };
  struct Case {
    const char* label;
    Before before;
    Bytes verb;
    // Names the log field that carries the reason, "malformed" or "sequence", and is also the
    // reason expected on the close line.
    const char* kind;
    // For "malformed" the part that failed, for most "sequence" cases the phase the verb came in.
    const char* why;
    std::vector<std::string> args = {};
  };
  Bytes longPair = side::signOn({});
  longPair[23]++;  // the language, last in the area, reaches one byte past it
  Bytes gap = side::signOn({});
  gap[16]++;  // the owner starts one byte late ...
  gap[1]++;   // ... in a verb one byte longer
  gap.push_back(0);
  Bytes badKind = side::signOn({});
  // The client byte still says node, so the two bytes contradict each other.
  badKind[4] = 103;
  Bytes badClient = side::signOn({.client = 3});
  // The kind is set to a node's so that the client byte alone is out of range.
  badClient[4] = 102;
  const Bytes plain = side::signOn({});
  // The extended header takes 12 bytes instead of 4, so the verb grows by 8 and the body is copied
  // from offset 4 to offset 12.
  Bytes extended = rawc::extVerb(26, static_cast<std::uint32_t>(plain.size() + 8));
  std::copy(plain.begin() + 4, plain.end(), extended.begin() + 12);
  Bytes enhancedZeros = side::beginTxnEnhanced(0, 1);
  enhancedZeros[19] = 1;
  Bytes adminZeros = side::signOnAsAdmin(side::encode("ROOT"), Bytes(5, 1));
  // The low byte of the first reserved word, which fills bytes 12 to 15.
  adminZeros[15] = 1;
  // "field@20" gives the offset of the language pair in the fixed part. The administrator's
  // SignOnEnhanced is refused in auth1 although bit 6 is set, because only node clients are held
  // back for it; without bit 6 a node lands in the same phase.
  const Case cases[] = {
      {"SignOn shorter than its fixed part", Before::Nothing, rawc::plainVerb(26, 30), "malformed", "short"},
      {"SignOn field past the verb", Before::Nothing, longPair, "malformed", "field@20"},
      {"SignOn fields not end to end", Before::Nothing, gap, "malformed", "layout"},
      {"SignOn kind byte of an administrator from a node", Before::Nothing, badKind, "malformed", "kind"},
      {"SignOn of an unknown client kind", Before::Nothing, badClient, "malformed", "client"},
      {"SignOn under the extended header", Before::Nothing, extended, "malformed", "extended"},
      {"Identify with a body", Before::Nothing, rawc::plainVerb(29, 5), "malformed", "length"},
      {"SignOnEnhanced before SignOn", Before::Nothing, side::signOnEnhanced(), "sequence", "idle"},
      {"SignOnAuth before SignOn", Before::Nothing, side::signOnAuth(Bytes(16)), "sequence", "idle"},
      {"SignOnAuth of 12 bytes", Before::Auth1, side::signOnAuth(Bytes(12)), "malformed", "data"},
      {"SignOn twice", Before::SignedOn, side::signOn({}), "sequence", "signed-on"},
      {"BeginTxn before sign-on", Before::Nothing, side::beginTxn(), "sequence", "idle"},
      {"BeginTxn during authentication", Before::Auth1, side::beginTxn(), "sequence", "auth1"},
      {"BeginTxn with a body", Before::SignedOn, rawc::plainVerb(18, 5), "malformed", "length"},
      {"EndTxn without a transaction", Before::SignedOn, side::endTxn(1, 0), "sequence", "no-txn"},
      {"BeginTxnEnhanced with a reserved byte set", Before::SignedOn, enhancedZeros, "malformed", "reserved"},
      {"SignOnAsAdmin with a reserved word set", Before::SignedOn, adminZeros, "malformed", "reserved"},
      {"Confirm before sign-on", Before::Nothing, side::confirm(), "sequence", "idle"},
      {"SignOff twice", Before::SignedOn, rawc::cat({side::kSignOff, side::kSignOff}), "sequence", "signed-off"},
      {"SignOnEnhanced from an administrator", Before::Nothing,
       rawc::cat({side::signOn(kRootArgs), side::signOnEnhanced()}), "sequence", "auth1", {"--admin", "ROOT=x"}},
      {"SignOnEnhanced to a server without bit 6", Before::Nothing,
       rawc::cat({side::signOn({}), side::signOnEnhanced()}), "sequence", "auth1", {"--func-bits", "5"}},
      {"extended data to a server without bit 5", Before::SignedOn, rawc::extVerb(256, 100), "sequence",
       "not-offered", {"--func-bits", "6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Both bits are on unless a case overrides them. BARE signs on without a challenge, while
    // ALPHA's password is what stops a session in auth1.
    StandIn srv(with({"--func-bits", "5,6", "--node", "ALPHA=Secret1", "--node", "BARE"}, c.args),
                StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    if (c.before == Before::SignedOn) {
      ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    }
    if (c.before == Before::Auth1) {
      ASSERT_TRUE(cl.send(rawc::cat({side::signOn({}), side::signOnEnhanced()})));
      // Two frames, the SignOnEResp and the SignOnResp released after it; the session now waits
      // for the first SignOnAuth.
      ASSERT_TRUE(cl.recvFrame() && cl.recvFrame());
    }
    ASSERT_TRUE(cl.send(rawc::cat({c.verb, kPing})));
    EXPECT_EQ(RawClient::End::Eof, cl.waitEnd());
    auto log = srv.log();
    // The last such line, as cases that send two verbs have a valid one of the same connection
    // before it.
    auto refused = zqtest::lastWith(log, "in", c.kind);
    ASSERT_TRUE(refused);
    EXPECT_EQ(c.why, refused->get(c.kind));
    // Nothing behind the refused verb was taken, even though it was already sent.
    EXPECT_EQ(0u, zqtest::count(log, "in", "Ping"));
    auto close = zqtest::find(log, "ev", "close");
    ASSERT_TRUE(close);
    EXPECT_EQ(c.kind, close->get("reason"));
  }
}

}  // namespace
