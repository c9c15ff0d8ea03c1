/*
 * Takes one connection through sign-on: each handler first checks that the session's phase allows
 * its verb, then parses it, answers and moves the phase on. A SignOn is judged against the store
 * and the run's policy and becomes an answer that goes out at once or waits in the session until
 * SignOnEnhanced has been answered. With authentication on, two SignOnAuth steps follow, the first
 * using a key made from the password, the second the session key the client chose. That session
 * key stays in the session, because an administrator's later SignOnAsAdmin is deciphered with it.
 */
#include "signon.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

#include "admincmd.h"
#include "codeset.h"
#include "conn.h"
#include "password.h"
#include "session.h"
#include "stream.h"
#include "verbnames.h"
#include "verbreader.h"

namespace zqs {
namespace {

// SignOn: fixed part of 42 bytes, then platform, node, owner and language.
enum SignOnField : std::size_t {
  // Offsets count from the start of the verb, header included. A variable field takes 4 bytes, a
  // u16 start within the area after the fixed part and a u16 length, so the platform at 5 ends at
  // 8 and the type follows at 9.
  kSoKind = 4,
  kSoPlatform = 5,
  kSoType = 9,
  kSoClient = 10,
  kSoNode = 11,
  kSoOwner = 15,
  kSoAdminOption = 19,
  kSoLanguage = 20,
  kSoMatchAll = 24,
  kSoMatchOne = 25,
  kSoMap = 26,
  kSoFixedLen = 42,
};

// SignOnEnhanced: 33 bytes, then the operating-system level text.
enum SignOnEnhancedField : std::size_t {
  kSeLevel = 4,  // version, release, level, sublevel: u16 each
  kSeOsLevel = 12,
  kSeVariant = 16,
  kSeReserved = 17,
  kSeReservedLen = 16,
  kSeFixedLen = 33,
};

// SignOnEResp: 29 bytes, then the event vector; bytes 13 to 28 stay 0.
enum SignOnERespField : std::size_t { kErResult = 4, kErEvents = 5, kErTimeout = 9, kErFixedLen = 29 };

// SignOnResp: 18 bytes, then the text.
enum SignOnRespField : std::size_t {
  kSrText = 4,
  kSrResult = 8,
  // Seven single bytes in this order, 9 to 15, so authentication lands on byte 15 and the u16
  // object limit fills 16 and 17.
  kSrSettings = 9,  // registration, compression, 11, archive delete, backup delete, 15, authentication
  kSrMaxObjects = 16,
  kSrFixedLen = 18,
};

// SignOnAuth: 8 bytes, then the enciphered data.
enum SignOnAuthField : std::size_t { kSaData = 4, kSaFixedLen = 8 };

// AuthResult: 12 bytes.
enum AuthResultField : std::size_t { kArDate = 4, kArResult = 11, kArLen = 12 };

// SignOnAsAdmin: 20 bytes, then the identifier and the enciphered password.
enum SignOnAsAdminField : std::size_t { kSaaId = 4, kSaaPassword = 8, kSaaZero1 = 12, kSaaZero2 = 16, kSaaFixedLen = 20 };

// SignOnAsAdminResp: 8 bytes.
enum SignOnAsAdminRespField : std::size_t { kSarValue = 4, kSarAuth = 6, kSarResult = 7, kSarLen = 8 };

// Results of the sign-on answers (the client returns a refusal as reason + 50).
constexpr std::uint8_t kAccepted = 0, kExpired = 2, kUnknown = 3, kEndAfterSignOn = 19;
constexpr std::uint8_t kAdminClient = 1, kNodeClient = 2;
constexpr std::uint8_t kAdminKind = 103, kNodeKind = 102;
constexpr std::uint8_t kOpenRegistration = 2, kNodeVerifier = 3, kAdminVerifier = 8;
constexpr std::uint8_t kAuthOff = 0, kAuthOn = 1;
constexpr unsigned kLargeBuffersBit = 5, kEnhancedBit = 6, kClientLargeBuffersBit = 7;
// The first SignOnAuth carries two 8-byte DES blocks, the last one carries a single block.
constexpr std::size_t kChallengeLen = 16, kProofLen = 8;
// A fault's answer to the first SignOnAuth: past the client's 72-byte buffer.
constexpr std::size_t kLongExtra = 64;

// The numbers of the bits set in a map, "0,1,3".
std::string bitsText(std::span<const std::uint8_t> map) {
  // Bit 0 is the high bit of the first byte: a map starting DD D0 has 1101 1101 1101 and gives
  // "0,1,3,4,5,7,8,9,11". An empty or all-zero map gives an empty string.
  std::string s;
  for (std::size_t bit = 0; bit < map.size() * 8; bit++)
    if (map[bit / 8] & (0x80u >> (bit % 8))) s += (s.empty() ? "" : ",") + std::to_string(bit);
  return s;
}

bool allZero(std::span<const std::uint8_t> b) {
  return std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
}

// Signs the session on, or refuses it, by the AuthResult it sends.
void sendAuthResult(Conn& conn, bool accepted, std::string_view check, bool faulted) {
  auto& s = conn.session();
  // A date set in the configuration replaces the clock, which makes the answer's bytes repeatable.
  NetworkDate date = conn.config().signOn.authDate.value_or(localNetworkDate());
  VerbBuilder b(kAuthResult, kArLen);
  b.put(kArDate, date);
  b.u8(kArResult, accepted ? 1 : 0);
  Fields out;
  out.add("result", accepted ? 1 : 0).add("date", dateText(date)).add("check", check);
  if (faulted) out.add("fault", "reject");
  conn.send(b.finish(), std::move(out));
  if (accepted) {
    s.phase = Phase::SignedOn;
    // Only a proven password gives "ok". With authentication off the check is "off", so the
    // session is signed on but not authenticated, and SignOnAsAdmin then deciphers under a zero
    // key.
    s.authenticated = check == "ok";
    conn.store().recordSignedOn(conn.sessionRow(), s.authenticated);
    adminSignedOn(conn);
  } else {
    s.phase = Phase::Refused;
    // The key is dropped only on refusal; an accepted session still needs it for SignOnAsAdmin.
    desForget(s.sessionKey);
  }
}

// Sends the SignOnResp and moves the sign-on on by what it said.
void answerSignOn(Conn& conn, SessionState::Held held) {
  auto& s = conn.session();
  std::uint8_t result = held.record.result;
  // Only the verb and its log fields are moved away here; the record stays intact for the store
  // call that follows.
  conn.send(std::move(held.verb), std::move(held.fields));
  conn.store().recordSignOn(conn.sessionRow(), held.record);
  // Result 19 counts as a success here, so the sign-on runs on to its end just as with 0.
  if (result != kAccepted && result != kEndAfterSignOn) {
    s.phase = Phase::Refused;
  } else if (s.role == Role::Node && s.sessionType == kOpenRegistration) {
    // Tested before the authentication setting: a registering node is signed on at once even when
    // byte 15 of the answer says 1, and no AuthResult goes out.
    s.phase = Phase::SignedOn;
    conn.store().recordSignedOn(conn.sessionRow(), false);
  } else if (s.auth == kAuthOn) {
    // No AuthResult yet: the client must send its 16-byte challenge first.
    s.phase = Phase::Auth1;
  } else if (s.auth == kAuthOff) {
    sendAuthResult(conn, true, "off", false);
  } else {
    s.phase = Phase::Refused;  // a client cannot go on under any other setting
  }
}

// Step two of the challenge. The caller has checked that data is exactly 16 bytes, and onSignOn
// has set the password key for a session that reaches this phase. A wrong password is not noticed
// here: deciphering then yields a different S and Nc, and the mismatch shows only in the last
// step.
void firstAuthStep(Conn& conn, std::span<const std::uint8_t> data, Fields& log) {
  auto& s = conn.session();
  // E_K(S, Nc) from the client; E_S(Nc, Ns) back.
  std::array<std::uint8_t, kChallengeLen> blocks;
  std::memcpy(blocks.data(), data.data(), blocks.size());
  desCbc(false, s.passwordKey, blocks);
  // The password key has done its work once S is out; everything after this runs under the session
  // key.
  desForget(s.passwordKey);
  std::memcpy(s.sessionKey.data(), blocks.data(), 8);
  // RAND_bytes returns 1 only on success. On any other value the handler refuses before an answer
  // is built, since the proof would otherwise be checked against a challenge that is not random.
  if (RAND_bytes(s.serverChallenge.data(), static_cast<int>(s.serverChallenge.size())) != 1) {
    desForget(blocks);
    log.add("error", "random");
    conn.refuse("error");
    return;
  }
  AuthFault fault = conn.faults().authFault;
  // The long fault adds 64 zero bytes behind the two blocks, so 80 bytes of data instead of 16.
  Bytes answer(kChallengeLen + (fault == AuthFault::Long ? kLongExtra : 0), 0);
  std::memcpy(answer.data(), blocks.data() + 8, 8);
  // Flips one bit of the client's own challenge, so what comes back differs from what it sent
  // while the server's half stays correct.
  if (fault == AuthFault::Challenge) answer[7] ^= 0x01;
  std::memcpy(answer.data() + 8, s.serverChallenge.data(), 8);
  // Just the two real blocks are enciphered; the extra bytes of the long fault stay zero.
  desCbc(true, s.sessionKey, std::span(answer).first(kChallengeLen));
  desForget(blocks);
  VerbBuilder b(kSignOnAuth, kSaFixedLen);
  b.var(kSaData, answer);
  Fields out;
  out.add("step", 2).add("data", answer.size());
  if (fault == AuthFault::Challenge || fault == AuthFault::Long)
    out.add("fault", fault == AuthFault::Challenge ? "challenge" : "long");
  conn.send(b.finish(), std::move(out));
  s.phase = Phase::Auth3;
}

// Step four: the client returns the server's challenge enciphered under the session key. The
// caller guarantees 8 bytes, and firstAuthStep has stored both the key and the challenge.
void lastAuthStep(Conn& conn, std::span<const std::uint8_t> data) {
  auto& s = conn.session();
  DesBlock proof;
  std::memcpy(proof.data(), data.data(), proof.size());
  desCbc(false, s.sessionKey, proof);
  // CRYPTO_memcmp takes the same time wherever the first difference lies.
  bool ok = CRYPTO_memcmp(proof.data(), s.serverChallenge.data(), proof.size()) == 0;
  desForget(proof);
  desForget(s.serverChallenge);
  bool reject = conn.faults().authFault == AuthFault::Reject;
  // With the reject fault the client reads a refusal, while the log still says whether the proof
  // itself was right.
  sendAuthResult(conn, ok && !reject, ok ? "ok" : "failed", reject);
}

// The reason is a view of a string literal, so it can be kept and copied without owning anything.
struct Verdict {
  std::uint8_t result = kAccepted;
  std::string_view why;  // empty when accepted as it stands
};

// SignOnResp's result for this session and who signed on (none: not known).
Verdict judge(const SessionState& s, const std::optional<Principal>& who, const SignOnPolicy& p, const Faults& f) {
  // The order decides which reason wins. An open registration looks only at the policy, since its
  // node need not exist yet; other sessions need a known principal first and an unexpired password
  // second.
  bool node = s.role == Role::Node;
  if (node && s.sessionType == kOpenRegistration) {
    if (p.registration != 1) return {kUnknown, "closed"};
  } else if (!who) {
    return {kUnknown, "unknown"};
  } else if (who->expired && s.sessionType != (node ? kNodeVerifier : kAdminVerifier)) {
    // Only the update-verifier session gets past an expired password.
    return {kExpired, "expired"};
  }
  // Reached only when the checks above passed, so a forced result never replaces "closed",
  // "unknown" or "expired".
  if (f.signOnResult) return {*f.signOnResult, "forced"};
  return {};
}

Bytes buildSignOnResp(const SignOnPolicy& p, std::uint8_t codeSet, const Verdict& v, std::uint8_t auth) {
  VerbBuilder b(kSignOnResp, kSrFixedLen);
  b.var(kSrText, toServerCodeSet(codeSet, p.text));
  b.u8(kSrResult, v.result);
  // The order must match bytes 9 to 15 of the answer. The authentication byte comes from the
  // session, not the policy, because a principal without a password turns it off.
  const std::uint8_t settings[] = {p.registration, p.compression, p.setting11, p.archDelete,
                                   p.backDelete,   p.setting15,   auth};
  b.put(kSrSettings, settings);
  b.u16(kSrMaxObjects, p.maxObjects);
  return b.finish();
}

}  // namespace

// Parses a SignOn, fills the session from it, judges it and builds the answer. The checks run in
// two rounds: layout first, because the fixed bytes are read only from a verb that passed, then
// the client and kind bytes, after logging so that a refused verb still shows its fields.
void onSignOn(Conn& conn, const Frame& verb, Fields& log) {
  if (!expectPhase(conn, log, {Phase::Idle})) return;
  const RunConfig& cfg = conn.config();
  const SignOnPolicy& p = cfg.signOn;
  std::uint8_t cs = cfg.server.codeSet;
  VerbReader r(verb, kSoFixedLen);
  auto platform = r.var(kSoPlatform), node = r.var(kSoNode), owner = r.var(kSoOwner), language = r.var(kSoLanguage);
  r.requireLayout({kSoPlatform, kSoNode, kSoOwner, kSoLanguage});
  if (!wellFormed(conn, log, r)) return;
  std::uint8_t kind = r.u8(kSoKind), client = r.u8(kSoClient), type = r.u8(kSoType);
  auto map = r.fixed(kSoMap, 16);
  SignOnRecord rec{fromServerCodeSet(cs, node), client != kAdminClient, type, fromServerCodeSet(cs, owner), 0};
  log.add("kind", kind).add("platform", fromServerCodeSet(cs, platform)).add("type", type).add("client", client);
  log.add("node", rec.name).add("owner", rec.owner).add("admin-option", r.u8(kSoAdminOption));
  log.add("language", fromServerCodeSet(cs, language));
  log.add("match-all", fromServerCodeSet(cs, r.fixed(kSoMatchAll, 1)));
  log.add("match-one", fromServerCodeSet(cs, r.fixed(kSoMatchOne, 1)));
  log.add("map", hexText(map)).add("bits", bitsText(map));
  // The two bytes must agree: client 1 goes with kind 103 and client 2 with kind 102. An unknown
  // client is reported as such, whatever its kind.
  if (client != kAdminClient && client != kNodeClient)
    r.refuse("client");
  else if (kind != (client == kAdminClient ? kAdminKind : kNodeKind))
    r.refuse("kind");
  if (!wellFormed(conn, log, r)) return;

  auto& s = conn.session();
  s.role = client == kAdminClient ? Role::Admin : Role::Node;
  s.name = rec.name;
  s.owner = rec.owner;
  s.sessionType = type;
  // Large buffers need both sides: the server's bit 5 and the client's bit 7.
  s.largeBuffers = mapBit(cfg.server.funcMap, kLargeBuffersBit) && mapBit(map, kClientLargeBuffersBit);
  // The name is looked up as the client sent it, with no upper-casing here.
  auto who = conn.store().principal(s.role, s.name);
  Verdict v = judge(s, who, p, conn.faults());
  rec.result = v.result;
  // A node registered without a password cannot be asked for one.
  s.auth = who && !who->password ? kAuthOff : p.auth;
  bool accepted = v.result == kAccepted || v.result == kEndAfterSignOn;
  bool registering = s.role == Role::Node && type == kOpenRegistration;
  // The key is made only when a challenge will follow. The password is upper-cased and put in the
  // server's code set first, so the client must do the same to arrive at an equal key.
  if (accepted && s.auth == kAuthOn && who && who->password && !registering) {
    Bytes text = toServerCodeSet(cs, upperText(*who->password));
    s.passwordKey = desKeyFromText(text);
    desForget(text);
  }
  SessionState::Held held{buildSignOnResp(p, cs, v, s.auth), {}, std::move(rec)};
  Fields& out = held.fields;
  out.add("result", v.result).add("registration", p.registration).add("compression", p.compression);
  out.add("setting11", p.setting11).add("archdel", p.archDelete).add("backdel", p.backDelete);
  out.add("setting15", p.setting15).add("auth", s.auth).add("max-objects", p.maxObjects).add("text", p.text);
  if (!v.why.empty()) out.add("why", v.why);
  // A node client of a server with the enhanced sign-on sends SignOnEnhanced
  // before it reads any answer.
  bool enhanced = s.role == Role::Node && mapBit(cfg.server.funcMap, kEnhancedBit);
  if (enhanced) {
    // The whole answer waits here, verdict included; even a refusal is not sent until
    // SignOnEnhanced has come.
    s.held = std::move(held);
    s.phase = Phase::Enhanced;
  } else {
    answerSignOn(conn, std::move(held));
  }
}

// Answers the enhanced sign-on, then releases the SignOnResp that onSignOn held back. The Enhanced
// phase is entered only after that answer was stored, which is why it can be taken here without a
// test.
void onSignOnEnhanced(Conn& conn, const Frame& verb, Fields& log) {
  if (!expectPhase(conn, log, {Phase::Enhanced})) return;
  const SignOnPolicy& p = conn.config().signOn;
  VerbReader r(verb, kSeFixedLen);
  auto os = r.var(kSeOsLevel);
  r.requireLayout({kSeOsLevel});
  if (!wellFormed(conn, log, r)) return;
  std::array<std::uint16_t, 4> level;
  // Four u16 values at offsets 4, 6, 8 and 10.
  for (std::size_t i = 0; i < level.size(); i++) level[i] = static_cast<std::uint16_t>(r.u16(kSeLevel + 2 * i));
  conn.session().clientLevel = level;
  log.add("version", level[0]).add("release", level[1]).add("level", level[2]).add("sublevel", level[3]);
  log.add("os", fromServerCodeSet(conn.config().server.codeSet, os)).add("variant", r.u8(kSeVariant));
  auto reserved = r.fixed(kSeReserved, kSeReservedLen);
  // Nonzero reserved bytes are logged and otherwise accepted, unlike in SignOnAsAdmin.
  if (!allZero(reserved)) log.add("reserved", hexText(reserved));

  std::uint8_t result = conn.faults().signOnEResult;
  // The vector has the configured length whatever the event list needs: a shorter list is padded
  // with zeros, a longer one cut off.
  Bytes events(p.eventVectorLen, 0);
  std::copy_n(p.events.begin(), std::min(events.size(), p.events.size()), events.begin());
  VerbBuilder b(kSignOnEResp, kErFixedLen);
  b.u8(kErResult, result);
  b.var(kErEvents, events);
  b.u32(kErTimeout, p.commTimeout);
  Fields out;
  out.add("result", result).add("events", events.size()).add("timeout", p.commTimeout);
  if (result) out.add("why", "forced");
  conn.send(b.finish(), std::move(out));

  auto& s = conn.session();
  SessionState::Held held = std::move(*s.held);
  s.held.reset();
  if (result == kAccepted) return answerSignOn(conn, std::move(held));
  // Refused here: the client reads no SignOnResp.
  held.record.result = result;
  // The store gets the result that ended the sign-on, not the verdict reached earlier in onSignOn.
  conn.store().recordSignOn(conn.sessionRow(), held.record);
  desForget(s.passwordKey);
  s.phase = Phase::Refused;
}

// One verb serves both client steps, and the phase tells them apart: Auth1 expects 16 bytes, Auth3
// expects 8. Both steps copy fixed lengths out of the data, so the size has to be checked here.
void onSignOnAuth(Conn& conn, const Frame& verb, Fields& log) {
  if (!expectPhase(conn, log, {Phase::Auth1, Phase::Auth3})) return;
  bool first = conn.session().phase == Phase::Auth1;
  VerbReader r(verb, kSaFixedLen);
  auto data = r.var(kSaData);
  r.requireLayout({kSaData});
  if (r.ok()) {
    log.add("step", first ? 1 : 3).add("data", data.size());
    if (data.size() != (first ? kChallengeLen : kProofLen)) r.refuse("data");
  }
  if (!wellFormed(conn, log, r)) return;
  if (first)
    firstAuthStep(conn, data, log);
  else
    lastAuthStep(conn, data);
}

// Checks an administrator's password inside a session that is already signed on. The phase stays
// as it is whatever the result, so further attempts are possible on the same connection.
void onSignOnAsAdmin(Conn& conn, const Frame& verb, Fields& log) {
  if (!expectPhase(conn, log, {Phase::SignedOn})) return;
  std::uint8_t cs = conn.config().server.codeSet;
  const SignOnPolicy& p = conn.config().signOn;
  VerbReader r(verb, kSaaFixedLen);
  auto id = r.var(kSaaId), enciphered = r.var(kSaaPassword);
  r.requireLayout({kSaaId, kSaaPassword});
  if (r.ok() && (r.u32(kSaaZero1) || r.u32(kSaaZero2))) r.refuse("reserved");
  if (!wellFormed(conn, log, r)) return;
  std::string admin = fromServerCodeSet(cs, id);
  log.add("admin", admin).add("password-len", enciphered.size());

  auto& s = conn.session();
  // Enciphered under the session key, which is all zeros unless the session
  // was authenticated.
  Bytes given(enciphered.begin(), enciphered.end());
  desCbc(false, s.authenticated ? s.sessionKey : DesBlock{}, given);
  std::string givenText = fromServerCodeSet(cs, given);
  desForget(given);
  auto who = conn.store().principal(Role::Admin, admin);
  std::uint8_t result = kAccepted;
  std::string_view why;
  if (!who) {
    result = kUnknown, why = "unknown";
  } else if (!samePassword(givenText, *who->password)) {
    result = p.adminReject, why = "password";
  } else if (who->expired) {
    // Expiry is reported only after the password matched; a wrong password for an expired
    // administrator gives the policy's reject result instead.
    result = kExpired, why = "expired";
  }
  if (who && who->password) OPENSSL_cleanse(who->password->data(), who->password->size());
  OPENSSL_cleanse(givenText.data(), givenText.size());

  VerbBuilder b(kSignOnAsAdminResp, kSarLen);
  b.u16(kSarValue, p.adminValue);
  b.u8(kSarAuth, s.auth);
  b.u8(kSarResult, result);
  Fields out;
  out.add("value", p.adminValue).add("auth", s.auth).add("result", result);
  if (!why.empty()) out.add("why", why);
  conn.send(b.finish(), std::move(out));
  // Refused attempts appear in the log but not in the store.
  if (result == kAccepted) conn.store().recordAdmin(conn.sessionRow(), admin);
}

// Ends the session from any phase listed here, a refused one included. SignedOff is not listed, so
// a second SignOff is itself refused.
void onSignOff(Conn& conn, const Frame& verb, Fields& log) {
  if (!expectPhase(conn, log,
                   {Phase::Idle, Phase::Enhanced, Phase::Auth1, Phase::Auth3, Phase::SignedOn, Phase::Refused}))
    return;
  if (!wellFormed(conn, log, VerbReader(verb, kPlainHeaderLen, VerbReader::Size::Exact))) return;
  // An open transaction is ended before the phase changes, and logged only when the call returns a
  // nonzero count.
  if (auto n = endOpenTxn(conn, "signoff")) log.add("txn-aborted", n);
  // A stream the client no longer reads ends with the session (a restore
  // it was sending stays remembered).
  if (conn.session().stream) log.add("stream-ended", 1);
  conn.session().stream.reset();
  conn.session().phase = Phase::SignedOff;
  conn.store().recordSignOff(conn.sessionRow());
}

}  // namespace zqs
