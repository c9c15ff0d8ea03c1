#include "txn.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "conn.h"
#include "session.h"
#include "stream.h"
#include "verbnames.h"
#include "verbreader.h"

namespace zqs {
namespace {

// Total lengths; every field is a byte at offset 4 on, but these:
constexpr std::size_t kBeginTxnLen = 4, kConfirmLen = 4, kEndTxnLen = 6;
// BeginTxnEnhanced: 4 u32 high word, 8 u32 low word of the estimate, 12 eight zero bytes.
enum BeginTxnEnhancedField : std::size_t { kBeHigh = 4, kBeLow = 8, kBeZeros = 12, kBeZerosLen = 8, kBeLen = 20 };
// EndTxn, both ways, and EndTxnResp: 4 vote, 5 reason.
enum EndTxnField : std::size_t { kEtVote = 4, kEtReason = 5 };
constexpr std::size_t kReplyAt = 4, kNumberAt = 5;

constexpr std::uint8_t kCommit = 1, kAbort = 2;
constexpr unsigned kEnhancedBit = 6;

// A transaction opens only inside a signed-on session with none open.
bool mayBegin(Conn& conn, Fields& log) {
  if (!expectPhase(conn, log, {Phase::SignedOn})) return false;
  if (conn.session().txn || conn.session().stream) refuseVerb(conn, log, "sequence", "in-txn");
  return !conn.session().txn && !conn.session().stream;
}

// The run's choice of vote for the open transaction.
Vote chosenVote(Conn& conn) {
  const Faults& f = conn.faults();
  auto chosen = f.txnVotes.find(conn.session().txn->number);
  return chosen != f.txnVotes.end() ? chosen->second : f.vote;
}

Bytes endTxnVerb(const Vote& v) {
  VerbBuilder b(kEndTxn, kEndTxnLen);
  b.u8(kEtVote, v.vote);
  b.u8(kEtReason, v.reason);
  return b.finish();
}

// Applies the changes in one batch with the transaction's row and its
// committed end, first, so that the store never holds the objects without
// their outcome; the first refusal rolls all back.
std::optional<Refusal> applyChanges(Store& store, std::int64_t session, OpenTxn& txn, const NetworkDate& now,
                                    const TxnEnd& committed) {
  if (!store.beginBatch()) return Refusal{kStoreFailed, "store"};
  *txn.row = session < 0 ? -1 : store.recordTxn(session, txn.begin, committed);
  std::optional<Refusal> refused;
  if (session >= 0 && *txn.row < 0) refused = Refusal{kStoreFailed, "store"};
  for (const auto& change : txn.changes) {
    if (refused) break;
    refused = change(store, now);
  }
  if (!refused && store.commitBatch()) return std::nullopt;
  store.rollbackBatch();
  *txn.row = -1;
  return refused ? refused : Refusal{kStoreFailed, "store"};
}

// The time SQLite's datetime('now') gives, for a row written later.
std::string utcNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

void begin(Conn& conn, Fields& log, bool enhanced, std::uint64_t estimate) {
  auto& s = conn.session();
  std::uint64_t number = ++s.txns;
  std::uint64_t at = conn.counters().totals.verbsIn;
  s.txn.emplace();
  s.txn->number = number;
  s.txn->begin = TxnBegin{number, enhanced, estimate, utcNow()};
  s.txn->beganAt = at;
  log.add("txn", number);
}

}  // namespace

void onBeginTxn(Conn& conn, const Frame& verb, Fields& log) {
  if (!mayBegin(conn, log)) return;
  if (!wellFormed(conn, log, VerbReader(verb, kBeginTxnLen, VerbReader::Size::Exact))) return;
  begin(conn, log, false, 0);
}

void onBeginTxnEnhanced(Conn& conn, const Frame& verb, Fields& log) {
  if (!mayBegin(conn, log)) return;
  // Only a server that offers bit 6 takes it.
  if (!mapBit(conn.config().server.funcMap, kEnhancedBit)) return refuseVerb(conn, log, "sequence", "not-offered");
  VerbReader r(verb, kBeLen, VerbReader::Size::Exact);
  auto zeros = r.fixed(kBeZeros, kBeZerosLen);
  if (r.ok() && !std::all_of(zeros.begin(), zeros.end(), [](std::uint8_t b) { return b == 0; })) r.refuse("reserved");
  if (!wellFormed(conn, log, r)) return;
  std::uint32_t high = r.u32(kBeHigh), low = r.u32(kBeLow);
  std::uint64_t estimate = std::uint64_t{high} << 32 | low;
  begin(conn, log, true, estimate);
  log.add("high", high).add("low", low).add("estimate", estimate);
}

void onEndTxn(Conn& conn, const Frame& verb, Fields& log) {
  if (!expectPhase(conn, log, {Phase::SignedOn})) return;
  auto& s = conn.session();
  if (!s.txn) return refuseVerb(conn, log, "sequence", "no-txn");
  if (s.txn->query) return refuseVerb(conn, log, "sequence", "query-txn");
  VerbReader r(verb, kEndTxnLen, VerbReader::Size::Exact);
  std::uint8_t vote = r.u8(kEtVote), reason = r.u8(kEtReason);
  if (r.ok() && vote != kCommit && vote != kAbort)
    r.refuse("vote");
  else if (r.ok() && vote == kCommit && reason != 0)
    r.refuse("reason");
  if (!wellFormed(conn, log, r)) return;

  // The server's vote: the run's choice for this transaction; a client that
  // aborts is answered with an abort, and its own reason unless the run
  // chose an abort of its own; a verb the server refused aborts it; and so
  // does a change the store cannot take.
  Vote server = chosenVote(conn);
  std::string why;
  if (vote == kAbort && server.vote != kAbort) server = Vote{kAbort, reason};
  if (server.vote == kCommit && s.txn->refusal) {
    server = Vote{kAbort, s.txn->refusal->reason};
    why = s.txn->refusal->why;
  }
  std::uint64_t verbs = conn.counters().totals.verbsIn - s.txn->beganAt - 1;
  auto ending = [&] { return TxnEnd{vote, reason, server.vote, server.reason, verbs, server.vote == kAbort ? "abort" : "commit"}; };
  bool recorded = false;
  if (server.vote == kCommit && !s.txn->changes.empty()) {
    if (auto refused = applyChanges(conn.store(), conn.sessionRow(), *s.txn, conn.clock().now(), ending())) {
      server = Vote{kAbort, refused->reason};
      why = refused->why;
    } else {
      recorded = true;
    }
    conn.clock().tick();
  }
  // The outcome is in the store before the client hears it.
  if (!recorded) conn.store().recordTxn(conn.sessionRow(), s.txn->begin, ending());

  log.add("txn", s.txn->number).add("vote", vote).add("reason", reason).add("verbs", verbs);
  Fields out;
  out.add("txn", s.txn->number).add("vote", server.vote).add("reason", server.reason);
  if (!why.empty()) out.add("why", why);
  conn.send(endTxnVerb(server), std::move(out));
  s.txn.reset();
}

OpenTxn* txnForChange(Conn& conn, Fields& log) {
  if (!expectPhase(conn, log, {Phase::SignedOn})) return nullptr;
  auto& s = conn.session();
  if (s.stream) {
    refuseVerb(conn, log, "sequence", "streaming");
    return nullptr;
  }
  if (!s.txn) {
    refuseVerb(conn, log, "sequence", "no-txn");
    return nullptr;
  }
  if (s.txn->query) {
    refuseVerb(conn, log, "sequence", "query-txn");
    return nullptr;
  }
  log.add("txn", s.txn->number);
  return &*s.txn;
}

OpenTxn* txnForQuery(Conn& conn, Fields& log) {
  OpenTxn* t = txnForChange(conn, log);
  if (t && (!t->changes.empty() || t->refusal)) {
    refuseVerb(conn, log, "sequence", "change-txn");
    return nullptr;
  }
  if (t) t->query = true;
  return t;
}

void serverEndsTxn(Conn& conn, Vote vote, Fields fields) {
  auto& s = conn.session();
  if (!s.txn) return;
  Vote chosen = chosenVote(conn);
  if (chosen.vote == kAbort) {
    vote = chosen;
    fields.add("why", "chosen");
  }
  TxnEnd end{0, 0, vote.vote, vote.reason, conn.counters().totals.verbsIn - s.txn->beganAt,
             vote.vote == kAbort ? "abort" : "commit"};
  Fields out;
  out.add("txn", s.txn->number).add("vote", vote.vote).add("reason", vote.reason);
  conn.store().recordTxn(conn.sessionRow(), s.txn->begin, end);
  conn.send(endTxnVerb(vote), Fields(out).append(fields));
  s.txn.reset();
}

void onConfirm(Conn& conn, const Frame& verb, Fields& log) {
  if (!expectPhase(conn, log, {Phase::SignedOn})) return;
  if (!wellFormed(conn, log, VerbReader(verb, kConfirmLen, VerbReader::Size::Exact))) return;
  auto& s = conn.session();
  std::uint64_t number = ++s.confirms;
  log.add("confirm", number);
  if (s.txn) log.add("txn", s.txn->number);
  const Faults& f = conn.faults();
  auto chosen = f.confirmAt.find(number);
  std::uint8_t reply = chosen != f.confirmAt.end() ? chosen->second : f.confirmReply;
  VerbBuilder b(kConfirmResp, kReplyAt + 1);
  b.u8(kReplyAt, reply);
  conn.send(b.finish(), Fields().add("reply", reply));
}

void onReply(Conn& conn, const Frame& verb, Fields& log) {
  if (!expectPhase(conn, log, {Phase::SignedOn})) return;
  std::size_t len = verb.code == kConfirmRespNum ? kNumberAt + 2 : verb.code == kEndTxnResp ? kEndTxnLen : kReplyAt + 1;
  VerbReader r(verb, len, VerbReader::Size::Exact);
  if (!wellFormed(conn, log, r)) return;
  // The reply a stream waits for goes to it; the others are taken and logged.
  auto& stream = conn.session().stream;
  if (stream && stream->waitsFor(verb.code)) return stream->reply(conn, verb, log);
  if (verb.code == kEndTxnResp) {
    log.add("vote", r.u8(kEtVote)).add("reason", r.u8(kEtReason));
    return;
  }
  log.add("reply", r.u8(kReplyAt));
  if (verb.code == kConfirmRespNum) log.add("number", r.u16(kNumberAt));
}

}  // namespace zqs
