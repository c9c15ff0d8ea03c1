/*
 * Answers a node's option query from the store and files the events a client logs there. Both
 * handlers check the session's state, then the verb's bytes, and touch the stored data only once
 * both checks pass. The query handler encodes all records before it sends any, so a hostile run
 * can spoil the first, then packs whole records into answer verbs and closes the transaction with
 * a vote.
 */
#include "optionset.h"

#include <algorithm>

#include "codeset.h"
#include "conn.h"
#include "session.h"
#include "txn.h"
#include "verbnames.h"
#include "verbreader.h"

namespace zqs {
namespace {

constexpr std::size_t kOptQryLen = 16, kReservedAt = 4;
// OptQryResp: 20 bytes, then the item data; bytes 8 to 19 stay 0.
enum OptQryRespField : std::size_t { kOrItems = 4, kOrFixedLen = 20 };
constexpr std::size_t kItemHead = 5;
// What a hostile item carries: past the client's 1023-byte value buffer.
constexpr std::size_t kLongValue = 1100;

// EventLog: 30 bytes, then the typed inserts and the message text.
enum EventLogField : std::size_t {
  kElNumber = 4,
  kElSeverity = 6,
  kElInserts = 7,
  kElCodeSet = 9,
  kElInsertList = 10,
  kElText = 14,
  kElReserved = 18,
  kElReservedLen = 12,
  kElFixedLen = 30,
};
constexpr std::size_t kMaxEventArea = 3000;
// Bit 0 of the event vector stands for this number, so event 14005 is looked up at bit 5.
constexpr unsigned kFirstEvent = 14000;

constexpr std::uint8_t kAbort = 2, kNoMatch = 2;

bool allZero(std::span<const std::uint8_t> b) {
  return std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
}

// The length counts the head as well: the value "8192" gives 5 + 4 = 9.
Bytes item(std::uint16_t id, bool forced, const Bytes& value) {
  Bytes b(kItemHead);
  SetTwo(b.data(), static_cast<unsigned>(kItemHead + value.size()));
  SetTwo(b.data() + 2, id);
  b[4] = forced ? 1 : 0;
  b.insert(b.end(), value.begin(), value.end());
  return b;
}

}  // namespace

void onOptQry(Conn& conn, const Frame& verb, Fields& log) {
  if (!txnForQuery(conn, log)) return;
  VerbReader r(verb, kOptQryLen, VerbReader::Size::Exact);
  if (r.ok() && !allZero(r.fixed(kReservedAt, kOptQryLen - kReservedAt))) r.refuse("reserved");
  if (!wellFormed(conn, log, r)) return;
  auto& s = conn.session();
  log.add("node", s.name);
  auto items = conn.store().optionSet(s.name);
  // Returning here guarantees at least one record below, which the hostile branches need when they
  // index records[0].
  if (items.empty()) return serverEndsTxn(conn, Vote{kAbort, kNoMatch}, Fields().add("why", "no-set"));

  std::uint8_t cs = conn.config().server.codeSet;
  std::vector<Bytes> records;
  for (const auto& o : items) records.push_back(item(o.id, o.forced, toServerCodeSet(cs, o.value)));
  std::string hostile;
  if (playHostile(conn, Hostile::OptionShort)) {
    // Only the length field changes, to one less than the head; the record's bytes all stay in the
    // answer.
    SetTwo(records[0].data(), 4);
    hostile = "option-short";
  } else if (playHostile(conn, Hostile::OptionLong)) {
    records[0] = item(items[0].id, items[0].forced, Bytes(kLongValue, toServerCodeSet(cs, "X")[0]));
    hostile = "option-long";
  }
  const std::size_t perVerb = conn.faults().optionItemsPerVerb;
  // The inner loop alone advances i. Its n == 0 test takes a first record of whatever size;
  // without it, a record too long for kMaxPlainLen would leave i in place and the loop would never
  // end.
  for (std::size_t i = 0; i < records.size();) {
    Bytes data;
    std::size_t n = 0, forced = 0;
    while (i < records.size() && (perVerb == 0 || n < perVerb) &&
           (n == 0 || kOrFixedLen + data.size() + records[i].size() <= kMaxPlainLen)) {
      data.insert(data.end(), records[i].begin(), records[i].end());
      forced += items[i].forced;
      n++, i++;
    }
    VerbBuilder b(kOptQryResp, kOrFixedLen);
    b.var(kOrItems, data);
    Fields out;
    out.add("items", n).add("forced", forced);
    if (!hostile.empty()) out.add("hostile", hostile);
    hostile.clear();
    conn.send(b.finish(), std::move(out));
  }
  serverEndsTxn(conn, Vote{1, 0});
}

void onEventLog(Conn& conn, const Frame& verb, Fields& log) {
  if (!expectPhase(conn, log, {Phase::SignedOn})) return;
  VerbReader r(verb, kElFixedLen);
  auto inserts = r.var(kElInsertList), text = r.var(kElText);
  r.requireLayout({kElInsertList, kElText});
  // With r.ok() tested first, a verb shorter than the fixed part cannot make this unsigned
  // subtraction wrap.
  if (r.ok() && verb.bytes.size() - kElFixedLen > kMaxEventArea)
    r.refuse("long");
  else if (r.ok() && !allZero(r.fixed(kElReserved, kElReservedLen)))
    r.refuse("reserved");
  if (!wellFormed(conn, log, r)) return;

  const SignOnPolicy& p = conn.config().signOn;
  EventRecord e;
  e.number = r.u16(kElNumber);
  e.severity = r.u8(kElSeverity);
  e.inserts = r.u16(kElInserts);
  e.codeSet = r.u8(kElCodeSet);
  e.insertBytes.assign(inserts.begin(), inserts.end());
  e.text.assign(text.begin(), text.end());
  // The vector as SignOnEResp sent it: cut or padded to its length.
  std::span<const std::uint8_t> vector(p.events.data(), std::min(p.events.size(), p.eventVectorLen));
  // Lower numbers are never wanted, and testing for them first keeps the unsigned subtraction from
  // wrapping to a huge bit index.
  e.wanted = e.number >= kFirstEvent && mapBit(vector, e.number - kFirstEvent);
  log.add("msg", e.number).add("severity", e.severity).add("inserts", e.inserts).add("codeset", e.codeSet);
  log.add("insert-bytes", inserts.size()).add("text", fromServerCodeSet(e.codeSet, text)).add("wanted", e.wanted);
  conn.store().putEvent(conn.sessionRow(), e);
}

}  // namespace zqs
