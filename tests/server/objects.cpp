/*
 * Turns the verbs that insert, delete, rebind, update or rename stored objects into changes queued
 * on the open transaction. Each of these handlers fetches the transaction, reads the verb through
 * a VerbReader, and logs and queues its change once wellFormed has passed it. The queued functions
 * do the store work when they are run later, with the store and a date handed to them. An insert
 * also leaves its object in txn.receiving, where the data verbs that follow add their bytes until
 * another insert replaces it or another change clears it.
 */
#include "objects.h"

#include "codeset.h"
#include "conn.h"
#include "session.h"
#include "txn.h"
#include "verbnames.h"
#include "verbreader.h"

namespace zqs {
namespace {

// BackIns: 43 bytes, then high-level and low-level name, owner, attributes.
enum BackInsField : std::size_t {
  // Fields begin after a four-byte header. A name is an (offset, length) pair of two bytes each,
  // so kBiHl at 9 puts kBiLl at 13.
  kBiFsid = 4,
  kBiType = 8,
  kBiHl = 9,
  kBiLl = 13,
  kBiCopyGroup = 17,
  kBiClass = 21,
  kBiOwner = 25,
  kBiAttrs = 29,
  kBiSizeHigh = 33,
  kBiSizeLow = 37,
  // The low half of the size ends at byte 40; byte 41 is not read.
  kBiMediaWait = 42,
  kBiFixedLen = 43,
};

// ArchIns: 47 bytes, then the names, owner, description, attributes.
enum ArchInsField : std::size_t {
  kAiFsid = 4,
  kAiType = 8,
  kAiHl = 9,
  kAiLl = 13,
  kAiCopyGroup = 17,
  kAiClass = 21,
  kAiOwner = 25,
  kAiDescription = 29,
  kAiAttrs = 33,
  kAiSizeHigh = 37,
  kAiSizeLow = 41,
  // As in BackIns, the byte before this one, here 45, is not read.
  kAiMediaWait = 46,
  kAiFixedLen = 47,
};

// BackDel (21), BackRebind (25), BackUpd (31) and BackRename (25) share
// their first fields: file space, type, both names.
enum BackKeyField : std::size_t { kBkFsid = 4, kBkType = 8, kBkHl = 9, kBkLl = 13, kBkCopyGroup = 17 };
constexpr std::size_t kBackDelLen = 21;
enum BackRebindField : std::size_t { kBrClass = 21, kBrFixedLen = 25 };
enum BackUpdField : std::size_t { kBuSelector = 21, kBuOwner = 23, kBuAttrs = 27, kBuFixedLen = 31 };
// A rename carries no copy group: its new names start at 17, where the other three verbs have
// kBkCopyGroup, so that offset must not be used on it.
enum BackRenameField : std::size_t { kRnNewHl = 17, kRnNewLl = 21, kRnFixedLen = 25 };

// ArchDel: 12 bytes; ArchUpd: 26, then owner, attributes, description.
enum ArchIdField : std::size_t { kIdHigh = 4, kIdLow = 8, kArchDelLen = 12 };
enum ArchUpdField : std::size_t { kAuSelector = 12, kAuOwner = 14, kAuAttrs = 18, kAuDescription = 22, kAuFixedLen = 26 };

// Update selectors: which fields the server takes.
constexpr unsigned kSelOwner = 1, kSelAttrs = 2, kSelDescription = 4;
// As a retention, 10000 means that the copy never expires, while 9999 is still counted in days.
constexpr std::uint16_t kNoLimit = 10000;

// A span owns no bytes, so whatever a queued change keeps after the handler returns has to be
// copied out.
Bytes copy(std::span<const std::uint8_t> s) { return Bytes(s.begin(), s.end()); }

void logKey(Fields& log, std::uint32_t fsid, std::uint8_t type, std::span<const std::uint8_t> hl,
            std::span<const std::uint8_t> ll) {
  std::string_view h(reinterpret_cast<const char*>(hl.data()), hl.size());
  std::string_view l(reinterpret_cast<const char*>(ll.data()), ll.size());
  // Names are logged as the bytes that came, with no code set conversion, unlike the owner in the
  // handlers below.
  log.add("fsid", fsid).add("type", type).add("hl", h).add("ll", l);
}

// The key of a backup version of the signed-on node, as the verb names it;
// a file space of 0 (which no server hands out) makes the verb malformed.
ObjectKey readKey(Conn& conn, VerbReader& r, std::size_t fsidAt, std::size_t typeAt, std::size_t hlAt,
                  std::size_t llAt, Fields& log) {
  // The node comes from the session and not from the verb, so a client can name backup versions of
  // its own node and no other.
  ObjectKey k{conn.session().name, r.u32(fsidAt), r.u8(typeAt), copy(r.var(hlAt)), copy(r.var(llAt))};
  if (r.ok()) {
    logKey(log, k.fsid, k.type, k.hl, k.ll);
    if (k.fsid == 0) r.refuse("fsid");
  }
  return k;
}

// Refuses a zero in a field that must be set. It acts while the reader is still good, so an
// earlier refusal is not followed by a second one.
void required(VerbReader& r, std::uint32_t value, const char* what) {
  if (r.ok() && value == 0) r.refuse(what);
}

// A change that must find what it changes: none found aborts the
// transaction with the run's reason.
template <typename F>
void stage(Conn& conn, OpenTxn& txn, F change) {
  // The reason is taken now and stored in the change, which therefore does not need the connection
  // when it runs.
  std::uint8_t missing = conn.faults().missingReason;
  txn.changes.push_back([change, missing](Store& st, const NetworkDate& now) -> std::optional<Refusal> {
    // The change returns how many objects it touched: below zero means that the store failed, and
    // zero that nothing matched.
    int n = change(st, now);
    if (n < 0) return Refusal{kStoreFailed, "store"};
    if (n == 0) return Refusal{missing, "missing"};
    return std::nullopt;
  });
  // Data verbs that come after this change belong to no object. An insert queued earlier still
  // holds its own pending object and the chunks received so far.
  txn.receiving.reset();
}

// When an archive copy expires: its copy group's retention from the node's
// policy set, or never when the set names no such group.
NetworkDate expiry(Store& st, const ObjectRecord& o, const NetworkDate& now) {
  // The group is matched by number among the archive groups of all classes, whatever class the
  // object has, and the first match decides. A retention of 30 days counted from 2024-02-29 gives
  // 2024-03-30.
  if (auto set = st.policy(o.node))
    for (const auto& c : set->classes)
      for (const auto& g : c.groups)
        if (g.archive && g.number == o.copyGroup) return g.retain == kNoLimit ? kPlusInfinity : addDays(now, g.retain);
  return kPlusInfinity;
}

// Stages the insert of an object whose data verbs come after it.
void stageInsert(OpenTxn& txn, ObjectRecord record, Fields& log) {
  // The object has two holders: txn.receiving, through which onObjectData adds chunks, and the
  // queued change, which reads them when it runs. It has to be shared because the data arrives
  // after the change is queued.
  auto pending = std::make_shared<PendingObject>();
  pending->record = std::move(record);
  txn.receiving = pending;
  log.add("object", ++txn.objects);
  txn.changes.push_back([pending, row = txn.row](Store& st, const NetworkDate& now) -> std::optional<Refusal> {
    // The row is read through its pointer when the change runs, so it may be filled in after this
    // insert was queued.
    pending->record.txn = *row;
    // An archive copy's expiry counts from the date passed to the change, not from the moment the
    // verb arrived.
    if (pending->record.archive) pending->record.second = expiry(st, pending->record, now);
    if (st.insertObject(pending->record, pending->chunks, now) < 0) return Refusal{kStoreFailed, "store"};
    return std::nullopt;
  });
}

// The fields an update verb carries, each only when its selector bit is
// set: the pairs of the others are not written and are not read.
template <typename T>
std::optional<T> selected(VerbReader& r, unsigned selector, unsigned bit, std::size_t pairAt) {
  // No value means that the verb leaves the field out, which differs from a field that is carried
  // with length 0.
  if (!(selector & bit)) return std::nullopt;
  auto field = r.var(pairAt);
  return T(field.begin(), field.end());
}

}  // namespace

// Queues a backup insert. The verb brings the description of the object; its contents follow in
// data verbs, so the record is complete here but the chunks are still empty.
void onBackIns(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForChange(conn, log);
  if (!txn) return;
  VerbReader r(verb, kBiFixedLen);
  ObjectKey k = readKey(conn, r, kBiFsid, kBiType, kBiHl, kBiLl, log);
  auto owner = r.var(kBiOwner), attrs = r.var(kBiAttrs);
  r.requireLayout({kBiHl, kBiLl, kBiOwner, kBiAttrs});
  required(r, r.u32(kBiCopyGroup), "copy-group");
  required(r, r.u32(kBiClass), "class");
  if (!wellFormed(conn, log, r)) return;
  ObjectRecord o;
  o.node = k.node, o.fsid = k.fsid, o.type = k.type, o.hl = std::move(k.hl), o.ll = std::move(k.ll);
  // The owner is converted to text from the server's code set, while names and attributes stay as
  // raw bytes.
  o.owner = fromServerCodeSet(conn.config().server.codeSet, owner);
  o.mgmtClass = r.u32(kBiClass);
  o.copyGroup = r.u32(kBiCopyGroup);
  o.attrs = copy(attrs);
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 0 give 4294967296.
  o.estimate = std::uint64_t{r.u32(kBiSizeHigh)} << 32 | r.u32(kBiSizeLow);
  o.mediaWait = r.u8(kBiMediaWait);
  log.add("owner", o.owner).add("class", o.mgmtClass).add("copy-group", o.copyGroup).add("attrs", attrs.size());
  log.add("estimate", o.estimate).add("media-wait", o.mediaWait);
  // This hands the record over, so the log lines that read it must come before.
  stageInsert(*txn, std::move(o), log);
}

void onArchIns(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForChange(conn, log);
  if (!txn) return;
  VerbReader r(verb, kAiFixedLen);
  ObjectKey k = readKey(conn, r, kAiFsid, kAiType, kAiHl, kAiLl, log);
  auto owner = r.var(kAiOwner), description = r.var(kAiDescription), attrs = r.var(kAiAttrs);
  r.requireLayout({kAiHl, kAiLl, kAiOwner, kAiDescription, kAiAttrs});
  required(r, r.u32(kAiCopyGroup), "copy-group");
  required(r, r.u32(kAiClass), "class");
  if (!wellFormed(conn, log, r)) return;
  ObjectRecord o;
  // This flag makes the queued insert work out an expiry date.
  o.archive = true;
  o.node = k.node, o.fsid = k.fsid, o.type = k.type, o.hl = std::move(k.hl), o.ll = std::move(k.ll);
  o.owner = fromServerCodeSet(conn.config().server.codeSet, owner);
  o.mgmtClass = r.u32(kAiClass);
  o.copyGroup = r.u32(kAiCopyGroup);
  o.attrs = copy(attrs);
  o.description = copy(description);
  o.estimate = std::uint64_t{r.u32(kAiSizeHigh)} << 32 | r.u32(kAiSizeLow);
  o.mediaWait = r.u8(kAiMediaWait);
  std::string_view d(reinterpret_cast<const char*>(description.data()), description.size());
  log.add("owner", o.owner).add("description", d).add("class", o.mgmtClass).add("copy-group", o.copyGroup);
  log.add("attrs", attrs.size()).add("estimate", o.estimate).add("media-wait", o.mediaWait);
  stageInsert(*txn, std::move(o), log);
}

// The copy group must not be zero, but it serves just for that check and the log: the store is
// given the key alone.
void onBackDel(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForChange(conn, log);
  if (!txn) return;
  VerbReader r(verb, kBackDelLen);
  ObjectKey k = readKey(conn, r, kBkFsid, kBkType, kBkHl, kBkLl, log);
  r.requireLayout({kBkHl, kBkLl});
  required(r, r.u32(kBkCopyGroup), "copy-group");
  if (!wellFormed(conn, log, r)) return;
  log.add("copy-group", r.u32(kBkCopyGroup));
  stage(conn, *txn, [k](Store& st, const NetworkDate& now) { return st.deactivate(k, now); });
}

void onBackRebind(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForChange(conn, log);
  if (!txn) return;
  VerbReader r(verb, kBrFixedLen);
  ObjectKey k = readKey(conn, r, kBkFsid, kBkType, kBkHl, kBkLl, log);
  r.requireLayout({kBkHl, kBkLl});
  required(r, r.u32(kBkCopyGroup), "copy-group");
  required(r, r.u32(kBrClass), "class");
  if (!wellFormed(conn, log, r)) return;
  std::uint32_t mgmtClass = r.u32(kBrClass);
  log.add("copy-group", r.u32(kBkCopyGroup)).add("class", mgmtClass);
  stage(conn, *txn, [k, mgmtClass](Store& st, const NetworkDate&) { return st.rebind(k, mgmtClass); });
}

// Does not use requireLayout, since pairs the selector leaves out may hold anything. The names
// alone have a fixed place: with a high-level name of 4 bytes, the low-level name must start at
// offset 4.
void onBackUpd(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForChange(conn, log);
  if (!txn) return;
  VerbReader r(verb, kBuFixedLen);
  ObjectKey k = readKey(conn, r, kBkFsid, kBkType, kBkHl, kBkLl, log);
  // The names come first; what follows them is placed by the pairs the
  // selector names.
  if (r.ok() && (r.u16(kBkHl) != 0 || r.u16(kBkLl) != k.hl.size())) r.refuse("layout");
  required(r, r.u32(kBkCopyGroup), "copy-group");
  unsigned selector = r.u16(kBuSelector);
  auto ownerField = selected<Bytes>(r, selector, kSelOwner, kBuOwner);
  auto attrs = selected<Bytes>(r, selector, kSelAttrs, kBuAttrs);
  if (!wellFormed(conn, log, r)) return;
  // Conversion waits until the verb has passed wellFormed, so a malformed owner field is not
  // converted.
  std::optional<std::string> owner;
  if (ownerField) owner = fromServerCodeSet(conn.config().server.codeSet, *ownerField);
  log.add("copy-group", r.u32(kBkCopyGroup)).add("selector", selector);
  if (owner) log.add("owner", *owner);
  if (attrs) log.add("attrs", attrs->size());
  stage(conn, *txn, [k, owner, attrs](Store& st, const NetworkDate&) { return st.updateActive(k, owner, attrs); });
}

void onBackRename(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForChange(conn, log);
  if (!txn) return;
  VerbReader r(verb, kRnFixedLen);
  ObjectKey from = readKey(conn, r, kBkFsid, kBkType, kBkHl, kBkLl, log);
  // The copy carries node, file space and type over, so a rename changes the two names and nothing
  // else in the key.
  ObjectKey to = from;
  to.hl = copy(r.var(kRnNewHl));
  to.ll = copy(r.var(kRnNewLl));
  r.requireLayout({kBkHl, kBkLl, kRnNewHl, kRnNewLl});
  if (!wellFormed(conn, log, r)) return;
  log.add("new-hl", std::string(to.hl.begin(), to.hl.end())).add("new-ll", std::string(to.ll.begin(), to.ll.end()));
  stage(conn, *txn, [from, to](Store& st, const NetworkDate& now) { return st.rename(from, to, now); });
}

void onArchDel(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForChange(conn, log);
  if (!txn) return;
  // This verb has no variable part, so its size must be exactly 12 bytes.
  VerbReader r(verb, kArchDelLen, VerbReader::Size::Exact);
  if (!wellFormed(conn, log, r)) return;
  auto id = static_cast<std::int64_t>(std::uint64_t{r.u32(kIdHigh)} << 32 | r.u32(kIdLow));
  log.add("id", static_cast<std::uint64_t>(id));
  // The verb names the copy by id alone, so the session's node is passed along with it to the
  // store.
  std::string node = conn.session().name;
  stage(conn, *txn, [node, id](Store& st, const NetworkDate&) { return st.deleteArchive(node, id); });
}

void onArchUpd(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForChange(conn, log);
  if (!txn) return;
  VerbReader r(verb, kAuFixedLen);
  auto id = static_cast<std::int64_t>(std::uint64_t{r.u32(kIdHigh)} << 32 | r.u32(kIdLow));
  unsigned selector = r.u16(kAuSelector);
  // A selector of 5 takes owner (1) and description (4); attrs is then left without a value and
  // its pair is not read.
  auto ownerField = selected<Bytes>(r, selector, kSelOwner, kAuOwner);
  auto attrs = selected<Bytes>(r, selector, kSelAttrs, kAuAttrs);
  auto description = selected<Bytes>(r, selector, kSelDescription, kAuDescription);
  if (!wellFormed(conn, log, r)) return;
  std::optional<std::string> owner;
  if (ownerField) owner = fromServerCodeSet(conn.config().server.codeSet, *ownerField);
  log.add("id", static_cast<std::uint64_t>(id)).add("selector", selector);
  if (owner) log.add("owner", *owner);
  if (attrs) log.add("attrs", attrs->size());
  if (description) log.add("description", std::string(description->begin(), description->end()));
  std::string node = conn.session().name;
  stage(conn, *txn, [node, id, owner, attrs, description](Store& st, const NetworkDate&) {
    return st.updateArchive(node, id, owner, attrs, description);
  });
}

void onObjectData(Conn& conn, const Frame& verb, Fields& log) {
  auto& s = conn.session();
  // Data that no insert is waiting for is passed over here without an error.
  if (!s.txn || !s.txn->receiving) return;
  PendingObject& p = *s.txn->receiving;
  auto body = verb.bytes.subspan(verb.headerLen);
  // The bytes are copied because the frame is just a view. The flag records whether they came
  // under an extended header, so each chunk keeps the form in which it was sent.
  p.chunks.push_back({verb.headerLen == kExtHeaderLen, Bytes(body.begin(), body.end())});
  // Header bytes do not count: plain verbs of 32768 and 1000 bytes bring the object to 32764 + 996
  // = 33760.
  p.bytes += body.size();
  log.add("object", s.txn->objects).add("object-bytes", p.bytes);
}

}  // namespace zqs
