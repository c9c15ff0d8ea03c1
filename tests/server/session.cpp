/*
 * Gives the verb handlers their common checks and the end of a transaction, all working on the
 * session state the connection holds. expectPhase and wellFormed fail through refuseVerb, so a
 * caller that gets false has its verb already logged and refused. playHostile and endOpenTxn
 * change the state so that a repeated call does nothing more.
 */
#include "session.h"

#include <algorithm>

#include "conn.h"
#include "stream.h"

namespace zqs {

std::string_view phaseName(Phase p) {
  switch (p) {
    case Phase::Idle: return "idle";
    case Phase::Enhanced: return "enhanced";
    case Phase::Auth1: return "auth1";
    case Phase::Auth3: return "auth3";
    case Phase::SignedOn: return "signed-on";
    case Phase::Refused: return "refused";
    case Phase::SignedOff: return "signed-off";
  }
  return "?";
}

SessionState::~SessionState() {
  desForget(passwordKey);
  desForget(sessionKey);
  desForget(serverChallenge);
}

void refuseVerb(Conn& conn, Fields& log, std::string_view kind, std::string_view why) {
  log.add(kind, why);
  conn.refuse(std::string(kind));
}

bool expectPhase(Conn& conn, Fields& log, std::initializer_list<Phase> phases) {
  Phase now = conn.session().phase;
  if (std::find(phases.begin(), phases.end(), now) != phases.end()) return true;
  refuseVerb(conn, log, "sequence", phaseName(now));
  return false;
}

bool wellFormed(Conn& conn, Fields& log, const VerbReader& r) {
  if (!r.ok()) refuseVerb(conn, log, "malformed", r.why());
  return r.ok();
}

bool playHostile(Conn& conn, Hostile h) {
  std::uint32_t bit = 1u << static_cast<unsigned>(h);
  auto& s = conn.session();
  if (!conn.faults().has(h) || (s.hostilePlayed & bit)) return false;
  s.hostilePlayed |= bit;
  return true;
}

std::uint64_t endOpenTxn(Conn& conn, std::string_view outcome) {
  auto& s = conn.session();
  if (!s.txn) return 0;
  TxnEnd end;
  // The SignOff that ends it is not one of its verbs.
  bool byVerb = outcome != "lost";
  // With BeginTxn as verb 5 and the SignOff as verb 9, 9 - 5 - 1 leaves 3 verbs; a lost connection
  // has no SignOff to take off.
  end.verbs = conn.counters().totals.verbsIn - s.txn->beganAt - (byVerb ? 1 : 0);
  end.outcome = outcome;
  conn.store().recordTxn(conn.sessionRow(), s.txn->begin, end);
  // The number is copied out first, since reset destroys the transaction that holds it.
  std::uint64_t number = s.txn->number;
  s.txn.reset();
  return number;
}

}  // namespace zqs
