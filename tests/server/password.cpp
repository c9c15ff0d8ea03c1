/*
 * Handles the two verbs that set a password. Each handler takes the open transaction, checks the
 * verb's fields, and then either queues a change on the transaction or leaves a refusal there; the
 * handler itself writes nothing to the store. A malformed verb is given up before any password is
 * decoded. Decoded passwords are wiped when the handler is finished with them, so a queued change
 * has to hold its own copy.
 */
#include "password.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>

#include "codeset.h"
#include "conn.h"
#include "session.h"
#include "txn.h"
#include "verbreader.h"

namespace zqs {
namespace {

// VerUpd: 12 bytes, then the current and the new password.
enum VerUpdField : std::size_t { kVuCurrent = 4, kVuNew = 8, kVuFixedLen = 12 };
// OpenReg: 12 bytes, then the password and the contact text.
enum OpenRegField : std::size_t { kOrPassword = 4, kOrContact = 8, kOrFixedLen = 12 };

constexpr std::size_t kMaxPassword = 64, kMaxContact = 255;
constexpr std::uint8_t kOpenRegistration = 2;

// Counts the field's bytes as received, before any deciphering: 1 and 64 pass, 0 and 65 do not.
bool passwordLength(std::size_t n) { return n >= 1 && n <= kMaxPassword; }

// A password field back to text: deciphered under the session key when the
// session was authenticated, then out of the server's code set.
std::string passwordText(Conn& conn, std::span<const std::uint8_t> field) {
  auto& s = conn.session();
  Bytes b(field.begin(), field.end());
  if (s.authenticated) desCbc(false, s.sessionKey, b);
  std::string text = fromServerCodeSet(conn.config().server.codeSet, b);
  desForget(b);
  return text;
}

// OPENSSL_cleanse is a write the compiler does not drop, as it may a plain memset of a string
// about to go out of scope.
void forget(std::string& secret) { OPENSSL_cleanse(secret.data(), secret.size()); }

}  // namespace

std::string upperText(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

bool samePassword(std::string given, std::string stored) {
  given = upperText(std::move(given));
  stored = upperText(std::move(stored));
  // The sizes are compared first because CRYPTO_memcmp reads given.size() bytes from both buffers.
  bool same = given.size() == stored.size() && CRYPTO_memcmp(given.data(), stored.data(), given.size()) == 0;
  forget(given);
  forget(stored);
  return same;
}

void onVerUpd(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForChange(conn, log);
  if (!txn) return;
  VerbReader r(verb, kVuFixedLen);
  auto current = r.var(kVuCurrent), next = r.var(kVuNew);
  r.requireLayout({kVuCurrent, kVuNew});
  if (r.ok()) {
    log.add("current-len", current.size()).add("new-len", next.size());
    // A node without a stored password still has to send a current one of at least one byte.
    if (!passwordLength(current.size()) || !passwordLength(next.size())) r.refuse("password");
  }
  if (!wellFormed(conn, log, r)) return;

  auto& s = conn.session();
  std::string given = passwordText(conn, current), wanted = passwordText(conn, next);
  auto who = conn.store().principal(s.role, s.name);
  // A node registered without a password has none to check.
  std::string_view check = !who ? "unknown" : !who->password ? "none" : samePassword(given, *who->password) ? "ok" : "failed";
  forget(given);
  if (who && who->password) forget(*who->password);
  log.add("check", check);
  if (check == "ok" || check == "none") {
    // Captures by value, since the change runs after this handler has returned and wanted has been
    // wiped.
    txn->changes.push_back([role = s.role, name = s.name, pw = wanted](Store& st, const NetworkDate&) -> std::optional<Refusal> {
      if (st.setPassword(role, name, pw) != 0) return Refusal{kStoreFailed, "store"};
      return std::nullopt;
    });
  } else if (!txn->refusal) {
    // The first refusal in a transaction stands; a later one does not replace its reason. The
    // connection goes on, unlike after a malformed verb.
    txn->refusal = Refusal{conn.faults().passwordReject, check == "failed" ? "password" : "unknown"};
  }
  forget(wanted);
}

void onOpenReg(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForChange(conn, log);
  if (!txn) return;
  auto& s = conn.session();
  if (s.role != Role::Node || s.sessionType != kOpenRegistration) return refuseVerb(conn, log, "sequence", "not-registering");
  VerbReader r(verb, kOrFixedLen);
  auto password = r.var(kOrPassword), contactField = r.var(kOrContact);
  r.requireLayout({kOrPassword, kOrContact});
  std::uint8_t cs = conn.config().server.codeSet;
  std::string contact = fromServerCodeSet(cs, contactField);
  if (r.ok()) {
    log.add("password-len", password.size()).add("contact", contact);
    // The password is measured in bytes as received, the contact after its conversion to text.
    if (!passwordLength(password.size()))
      r.refuse("password");
    else if (contact.size() > kMaxContact)
      r.refuse("contact");
  }
  if (!wellFormed(conn, log, r)) return;

  // Never enciphered: an open-registration session is not authenticated.
  std::string text = fromServerCodeSet(cs, password);
  if (conn.store().principal(Role::Node, s.name)) {
    log.add("known", 1);
    if (!txn->refusal) txn->refusal = Refusal{conn.faults().registeredReason, "registered"};
  } else {
    // Copied here because the queued change is given the store and a date, but no Conn to ask for
    // the reason.
    std::uint8_t reason = conn.faults().registeredReason;
    txn->changes.push_back([name = s.name, pw = text, contact, reason](Store& st, const NetworkDate&) -> std::optional<Refusal> {
      // Another connection may have registered it meanwhile.
      if (st.principal(Role::Node, name)) return Refusal{reason, "registered"};
      if (st.registerNode(name, pw, contact) != 0) return Refusal{kStoreFailed, "store"};
      return std::nullopt;
    });
  }
  forget(text);
}

}  // namespace zqs
