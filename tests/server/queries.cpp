/*
 * Answers the queries for active backups, for backups, for archives and for archive descriptions.
 * A handler first asks txnForQuery whether a query may run, then reads the verb with a VerbReader,
 * and reads the store only once wellFormed has passed. Objects go through visibleObjects, which
 * applies the access rules when another node is named, and are then matched against the query's
 * patterns, state and dates. Each match is built into an answer verb with its log fields, and the
 * whole list goes to answerQuery. The fault settings can alter an answer's form, damage it or add
 * further answers, and the functions for hostile copies supply those.
 */
#include "queries.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "codeset.h"
#include "conn.h"
#include "filespaces.h"
#include "pattern.h"
#include "session.h"
#include "stream.h"
#include "txn.h"
#include "verbnames.h"
#include "verbreader.h"

namespace zqs {
namespace {

// BackActiveQry: 9 bytes.
enum BackActiveQryField : std::size_t { kBaFsid = 4, kBaType = 8, kBaLen = 9 };

// BackQry: 43 bytes, then node, high-level, low-level and owner patterns.
enum BackQryField : std::size_t {
  // Offsets of the fixed part. A variable field such as the node or a name takes four bytes here,
  // and the point in time takes seven, 36 to 42, which ends the fixed part at 43.
  kBqNode = 4,
  kBqFsid = 8,
  kBqType = 12,
  kBqHl = 13,
  kBqLl = 17,
  kBqFilter2 = 21,
  kBqFilter1 = 25,
  kBqOwner = 29,
  kBqState = 33,
  kBqPurpose = 35,
  kBqPointInTime = 36,
  kBqFixedLen = 43,
};

// ArchQry: 67 bytes, then node, names, owner and description patterns.
enum ArchQryField : std::size_t {
  // The two date ranges are four dates of seven bytes in a row, from 34 up to the description at
  // 62.
  kAqNode = 4,
  kAqFsid = 8,
  kAqType = 12,
  kAqHl = 13,
  kAqLl = 17,
  kAqFilter2 = 21,
  kAqFilter1 = 25,
  kAqOwner = 29,
  kAqPurpose = 33,
  kAqInsertedFrom = 34,
  kAqInsertedTo = 41,
  kAqSecondFrom = 48,
  kAqSecondTo = 55,
  kAqDescription = 62,
  kAqFixedLen = 67,
};

// ArchDescQry: 46 bytes, then node, description and owner patterns.
enum ArchDescQryField : std::size_t {
  kAdNode = 4,
  kAdDescription = 8,
  kAdOwner = 12,
  kAdInsertedFrom = 16,
  kAdInsertedTo = 23,
  kAdFixedLen = 46,
};

// BackActiveQryResp: 36 bytes, then names, owner, attributes.
enum BackActiveRespField : std::size_t {
  kArHl = 4,
  kArLl = 8,
  kArCopyGroup = 12,
  kArClass = 16,
  kArOwner = 20,
  kArDate = 24,
  kArFlag = 31,
  kArAttrs = 32,
  kArFixedLen = 36,
};

// The backup and archive answers, plain and enhanced, share offsets 4 to
// 36: file space, type, names, copy group, class, owner, object id.
enum AnswerHead : std::size_t {
  kAnFsid = 4,
  kAnType = 8,
  kAnHl = 9,
  kAnLl = 13,
  kAnCopyGroup = 17,
  kAnClass = 21,
  kAnOwner = 25,
  kAnIdHigh = 29,
  kAnIdLow = 33,
  kAnOrder = 37,  // the plain forms carry words four and five, the enhanced all five
};

// Where the rest of each answer lies.
struct AnswerLayout {
  // Offsets of the fields whose place depends on the form. objectAnswer writes all four kinds of
  // answer from one of these tables.
  std::uint32_t code;
  bool enhanced, archive;
  std::size_t media, state, inserted, second, description, flag, attrs, fixedLen;
};
// Zero can mark an absent field because the fields of these verbs start at offset 4.
constexpr std::size_t kNone = 0;
// The plain form has two order words, so its media byte is at 37 + 2 * 4 = 45; the enhanced form
// has five, so 37 + 5 * 4 = 57. Archive answers have no state byte, which puts their dates one
// byte earlier, and have a description before the flag.
constexpr AnswerLayout kBackPlain{kBackQryResp, false, false, 45, 46, 47, 54, kNone, 61, 62, 66};
constexpr AnswerLayout kBackEnhanced{kBackQryRespEnhanced2, true, false, 57, 58, 59, 66, kNone, 73, 74, 94};
constexpr AnswerLayout kArchPlain{kArchQryResp, false, true, 45, kNone, 46, 53, 60, 64, 65, 69};
constexpr AnswerLayout kArchEnhanced{kArchQryRespEnhanced2, true, true, 57, kNone, 58, 65, 72, 76, 77, 97};

// ArchDescQryResp: 44 bytes, then description, owner, node.
enum ArchDescRespField : std::size_t {
  kDrDescription = 4,
  kDrOwner = 8,
  kDrCount = 12,
  kDrNode = 16,
  kDrDate = 20,
  kDrFlag = 27,
  kDrFixedLen = 44,
};

constexpr std::uint8_t kAnyType = 255, kActive = 1, kInactive = 2;
constexpr std::uint8_t kArchiveRule = 10, kBackupRule = 11;
constexpr std::uint8_t kFlag = 1;

// Both conversions only borrow the bytes, so the source must outlive the result.
std::string_view asText(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}
std::span<const std::uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

NetworkDate dateAt(VerbReader& r, std::size_t off) {
  NetworkDate d{};
  auto f = r.fixed(off, d.size());
  std::copy(f.begin(), f.end(), d.begin());
  return d;
}

// Just the asked type can be the wildcard; a stored 255 is matched by 255 alone.
bool typeMatches(std::uint8_t asked, std::uint8_t stored) { return asked == kAnyType || asked == stored; }

// Both ends are included, and a range whose start lies after its end matches nothing.
bool within(const NetworkDate& d, const NetworkDate& from, const NetworkDate& to) {
  return compareDates(d, from) >= 0 && compareDates(d, to) <= 0;
}

// The node a query names (the session's own when it names none).
std::string queryNode(Conn& conn, std::span<const std::uint8_t> field) {
  std::string node = fromServerCodeSet(conn.config().server.codeSet, field);
  return node.empty() ? conn.session().name : node;
}

// What every backup and archive query asks about a name.
struct NameQuery {
  std::uint8_t type = kAnyType;
  Bytes hl, ll;
  std::string owner;
  // What the store may narrow its read by.
  ObjectFilter filter(std::uint8_t state = 0) const { return ObjectFilter{hl, ll, type, state}; }
  // The full test on names. The handlers apply it to every object even though filter() has handed
  // the store the same patterns, as that filter is only a way to read less.
  bool matches(const ObjectRecord& o) const {
    return typeMatches(type, o.type) && matchPattern(hl, o.hl) && matchPattern(ll, o.ll) &&
           matchPattern(asBytes(owner), asBytes(o.owner));
  }
};

void logQuery(Fields& log, const std::string& node, std::uint32_t fsid, const NameQuery& q) {
  log.add("node", node).add("fsid", fsid).add("type", q.type).add("hl", asText(q.hl)).add("ll", asText(q.ll));
  log.add("owner", q.owner);
}

bool enhancedAnswers(Conn& conn) {
  switch (conn.faults().queryForm) {
    case QueryForm::Plain: return false;
    case QueryForm::Enhanced: return true;
    case QueryForm::Auto: break;
  }
  const auto& level = conn.session().clientLevel;
  return level && ((*level)[0] > 3 || ((*level)[0] == 3 && (*level)[1] >= 1));
}

// The log's view of an answer: it shows the object as stored, even where the verb sent was
// altered, and then names the alteration.
Fields answerFields(const ObjectRecord& o, const Hostility& h) {
  Fields f;
  f.add("fsid", o.fsid).add("type", o.type).add("hl", asText(o.hl)).add("ll", asText(o.ll));
  f.add("id", static_cast<std::uint64_t>(o.id)).add("state", o.state);
  if (h.any()) f.add("hostile", h.names());
  return f;
}

// Fills the fixed part by offset and appends the variable fields through the builder. Text kept in
// the store's form, such as the owner, is converted to the server's code set on the way out.
AnswerStream::Answer objectAnswer(Conn& conn, const ObjectRecord& o, const AnswerLayout& l) {
  Hostility h = answerHostility(conn);
  std::uint8_t cs = conn.config().server.codeSet;
  VerbBuilder b(l.code, l.fixedLen);
  b.u32(kAnFsid, o.fsid);
  b.u8(kAnType, o.type);
  // With hl0 an empty high-level name is sent in place of the real one.
  b.var(kAnHl, h.hl0 ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(o.hl));
  b.var(kAnLl, o.ll);
  b.u32(kAnCopyGroup, o.copyGroup);
  b.u32(kAnClass, o.mgmtClass);
  b.var(kAnOwner, toServerCodeSet(cs, o.owner));
  // The 64-bit id travels as two words: 0x100000002 goes out as 1 and 2.
  auto id = static_cast<std::uint64_t>(o.id);
  b.u32(kAnIdHigh, static_cast<std::uint32_t>(id >> 32));
  b.u32(kAnIdLow, static_cast<std::uint32_t>(id));
  if (l.enhanced) {
    for (std::size_t i = 0; i < o.order.size(); i++) b.u32(kAnOrder + 4 * i, o.order[i]);
  } else {
    // The plain form has room for two words, so the fourth and fifth go into the places where the
    // enhanced form has the first and second.
    b.u32(kAnOrder, o.order[3]);
    b.u32(kAnOrder + 4, o.order[4]);
  }
  b.u8(l.media, conn.faults().mediaClass);
  // Must stay conditional: the archive layouts have kNone here, and a write at offset 0 would land
  // in the verb's header.
  if (!l.archive) b.u8(l.state, o.state);
  b.put(l.inserted, o.inserted);
  b.put(l.second, o.second);
  if (l.archive) b.var(l.description, o.description);
  b.u8(l.flag, kFlag);
  b.var(l.attrs, o.attrs);
  Bytes verb = b.finish();
  // Works on finished bytes, so it has to follow finish().
  if (h.pair) breakPair(verb, l.fixedLen, kAnHl);
  return {std::move(verb), answerFields(o, h)};
}

// The first answer again under each name a client must refuse, and the
// link to /etc with a copy below it, as answers.
void addHostileNames(Conn& conn, const ObjectRecord& first, const AnswerLayout& l,
                     std::vector<AnswerStream::Answer>& answers) {
  // The copies are built only for this answer. They keep the id of the first object, since nothing
  // but the two names is changed.
  for (const auto& o : hostileNameCopies(conn, first)) {
    auto a = objectAnswer(conn, o, l);
    a.fields.add("hostile", "names");
    answers.push_back(std::move(a));
  }
}

void addHostileLink(Conn& conn, const ObjectRecord& first, const AnswerLayout& l,
                    std::vector<AnswerStream::Answer>& answers) {
  for (const auto& o : hostileLinkParent(conn, first)) {
    auto a = objectAnswer(conn, o, l);
    a.fields.add("hostile", "link-parent");
    answers.push_back(std::move(a));
  }
}

}  // namespace

namespace {

// One rule is enough, but its file space and both of its patterns must fit the same object.
bool opens(const std::vector<RuleRecord>& rules, const ObjectRecord& o) {
  return std::any_of(rules.begin(), rules.end(), [&](const RuleRecord& r) {
    return r.fsid == o.fsid && matchPattern(r.hl, o.hl) && matchPattern(r.ll, o.ll);
  });
}

}  // namespace

// Gives nothing unless playHostile agrees. Otherwise it gives five copies of the object, each with
// a name a client should not write as it stands: a high-level "/a/" becomes "/a/../../" in the
// first and "//a/" in the second.
std::vector<ObjectRecord> hostileNameCopies(Conn& conn, const ObjectRecord& first) {
  std::vector<ObjectRecord> out;
  if (!playHostile(conn, Hostile::Names)) return out;
  auto text = [](std::string_view v) { return Bytes(v.begin(), v.end()); };
  auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Spelled as a byte list because a view made from a string literal would end at the zero in the
  // middle.
  const Bytes nul = {'n', 'u', 'l', 0, 'e', 'v', 'i', 'l'};
  const std::pair<Bytes, Bytes> names[] = {
      {join(first.hl, text("../../")), text("escape-dotdot")},
      {join(text("/"), first.hl), text("escape-absolute")},
      {text(conn.faults().linkTarget + "/"), text("escape-outside")},
      {first.hl, text("sub/escape-delimiter")},
      {first.hl, nul},
  };
  for (const auto& [hl, ll] : names) {
    ObjectRecord o = first;
    o.hl = hl;
    o.ll = ll;
    out.push_back(std::move(o));
  }
  return out;
}

// A link to --link-target (default /etc) beside the first answer and a copy of the first below
// it, stored now (so that a retrieve gets them) and answered in that order.
std::vector<ObjectRecord> hostileLinkParent(Conn& conn, const ObjectRecord& first) {
  // Unlike the name copies, these two objects are put in the store, so each query that gets here
  // with the setting in play inserts them again.
  if (!playHostile(conn, Hostile::LinkParent)) return {};
  constexpr std::size_t kSizeHigh = 8, kSizeLow = 12, kTypeFlags = 16;
  constexpr std::uint16_t kSymlinkFlags = 0x11;
  const std::string target = conn.faults().linkTarget;
  ObjectRecord link = first;
  link.ll = {'l', 'n', 'k'};
  link.estimate = target.size();
  // Turns the copied attributes into those of a link whose size is the length of its target.
  // Attributes shorter than 18 bytes are left alone, as the writes would run past their end.
  if (link.attrs.size() >= kTypeFlags + 2) {
    SetFour(link.attrs.data() + kSizeHigh, 0);
    SetFour(link.attrs.data() + kSizeLow, static_cast<std::uint32_t>(target.size()));
    SetTwo(link.attrs.data() + kTypeFlags, kSymlinkFlags);
  }
  // Places the copy under the link's name: with a high-level "/a/" it becomes "/a/lnk/", and the
  // low-level name stays that of the first object.
  ObjectRecord below = first;
  below.hl.insert(below.hl.end(), link.ll.begin(), link.ll.end());
  below.hl.push_back('/');
  std::vector<Chunk> linkData = {Chunk{false, Bytes(target.begin(), target.end())}};
  // The link goes in before the object below it. A negative result means failure, and then neither
  // is answered.
  if (conn.store().insertObject(link, linkData, conn.clock().now()) < 0 ||
      conn.store().insertObject(below, conn.store().chunks(first.id), conn.clock().now()) < 0)
    return {};
  return {link, below};
}

// A node sees all of its own objects. For another node, those that no rule of the matching kind,
// backup or archive, opens to the session are dropped without an error, so the client just gets
// fewer answers.
std::vector<ObjectRecord> visibleObjects(Conn& conn, const std::string& node, bool archive, std::uint32_t fsid,
                                         const ObjectFilter& filter) {
  auto objects = conn.store().objects(node, archive, fsid, filter);
  if (node == conn.session().name) return objects;
  auto open = rulesOpenTo(conn, node, archive ? kArchiveRule : kBackupRule);
  std::erase_if(objects, [&](const ObjectRecord& o) { return !opens(open, o); });
  return objects;
}

// The same decision as visibleObjects makes, for one object already in hand.
bool maySee(Conn& conn, const ObjectRecord& o) {
  return o.node == conn.session().name || opens(rulesOpenTo(conn, o.node, o.archive ? kArchiveRule : kBackupRule), o);
}

// Asks about the session's own node alone, so no access rules come in. The verb has no variable
// part, which is why its size must be exact.
void onBackActiveQry(Conn& conn, const Frame& verb, Fields& log) {
  if (!txnForQuery(conn, log)) return;
  VerbReader r(verb, kBaLen, VerbReader::Size::Exact);
  std::uint32_t fsid = r.u32(kBaFsid);
  std::uint8_t type = r.u8(kBaType);
  // Tested only while the reader is still good, so that a verb too short to hold the field is not
  // reported as a zero file space. The other handlers that read a file space do the same.
  if (r.ok() && fsid == 0) r.refuse("fsid");
  if (!wellFormed(conn, log, r)) return;
  log.add("fsid", fsid).add("type", type);
  std::uint8_t cs = conn.config().server.codeSet;
  std::vector<AnswerStream::Answer> answers;
  ObjectFilter active;
  active.state = kActive;
  active.type = type;
  for (const auto& o : conn.store().objects(conn.session().name, false, fsid, active)) {
    // Checks again what the filter asked of the store, so the answer doesn't depend on how far the
    // store narrowed its read.
    if (o.state != kActive || !typeMatches(type, o.type)) continue;
    Hostility h = answerHostility(conn);
    VerbBuilder b(kBackActiveQryResp, kArFixedLen);
    b.var(kArHl, h.hl0 ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(o.hl));
    b.var(kArLl, o.ll);
    b.u32(kArCopyGroup, o.copyGroup);
    b.u32(kArClass, o.mgmtClass);
    b.var(kArOwner, toServerCodeSet(cs, o.owner));
    b.put(kArDate, o.inserted);
    b.u8(kArFlag, kFlag);
    b.var(kArAttrs, o.attrs);
    Bytes v = b.finish();
    if (h.pair) breakPair(v, kArFixedLen, kArHl);
    answers.push_back({std::move(v), answerFields(o, h)});
  }
  answerQuery(conn, std::move(answers), log);
}

// Reads and checks the whole query before using any of it. The node is resolved, and the state and
// point in time are read, only after wellFormed has passed.
void onBackQry(Conn& conn, const Frame& verb, Fields& log) {
  if (!txnForQuery(conn, log)) return;
  std::uint8_t cs = conn.config().server.codeSet;
  VerbReader r(verb, kBqFixedLen);
  auto nodeField = r.var(kBqNode);
  NameQuery q;
  auto hl = r.var(kBqHl), ll = r.var(kBqLl);
  // The patterns are copied into the query, while nodeField stays a view that queryNode converts
  // later.
  q.hl.assign(hl.begin(), hl.end());
  q.ll.assign(ll.begin(), ll.end());
  q.owner = fromServerCodeSet(cs, r.var(kBqOwner));
  q.type = r.u8(kBqType);
  r.requireLayout({kBqNode, kBqHl, kBqLl, kBqOwner});
  std::uint32_t fsid = r.u32(kBqFsid);
  if (r.ok() && fsid == 0) r.refuse("fsid");
  if (!wellFormed(conn, log, r)) return;
  std::string node = queryNode(conn, nodeField);
  std::uint8_t state = r.u8(kBqState);
  NetworkDate pit = dateAt(r, kBqPointInTime);
  logQuery(log, node, fsid, q);
  log.add("state", state).add("purpose", r.u8(kBqPurpose)).add("filters", std::to_string(r.u32(kBqFilter1)) + "," +
                                                                             std::to_string(r.u32(kBqFilter2)));
  // A date of minus infinity means that no point in time was asked for. Otherwise an object stored
  // on day 1 and replaced on day 5 is answered for days 1 to 4 and no longer for day 5.
  if (!isMinusInfinity(pit)) log.add("pit", dateText(pit));
  // Chosen once per query, so that all of its answers have the same form.
  const AnswerLayout& layout = enhancedAnswers(conn) ? kBackEnhanced : kBackPlain;
  log.add("form", layout.enhanced ? "enhanced" : "plain");
  std::vector<AnswerStream::Answer> answers;
  ObjectRecord first;
  for (const auto& o : visibleObjects(conn, node, false, fsid, q.filter(state))) {
    if (!q.matches(o)) continue;
    // State 1 asks for active objects and 2 for inactive ones; any other value lets both through.
    if ((state == kActive && o.state != kActive) || (state == kInactive && o.state != kInactive)) continue;
    // Active at the point in time: stored by then, and not yet replaced or deleted.
    if (!isMinusInfinity(pit) &&
        (compareDates(o.inserted, pit) > 0 || (o.state == kInactive && compareDates(o.second, pit) <= 0)))
      continue;
    answers.push_back(objectAnswer(conn, o, layout));
    // Kept as a copy because the list the loop runs over is gone once the loop ends.
    if (answers.size() == 1) first = o;
  }
  // Hostile additions follow the real answers and need at least one, as they are made from the
  // first. Without a match, that record would still be an empty default.
  if (!answers.empty()) addHostileNames(conn, first, layout, answers);
  if (!answers.empty()) addHostileLink(conn, first, layout, answers);
  answerQuery(conn, std::move(answers), log);
}

// Goes the way of the backup query, but with no state or point in time: a description pattern and
// two date ranges narrow the result instead.
void onArchQry(Conn& conn, const Frame& verb, Fields& log) {
  if (!txnForQuery(conn, log)) return;
  std::uint8_t cs = conn.config().server.codeSet;
  VerbReader r(verb, kAqFixedLen);
  auto nodeField = r.var(kAqNode);
  NameQuery q;
  auto hl = r.var(kAqHl), ll = r.var(kAqLl), description = r.var(kAqDescription);
  q.hl.assign(hl.begin(), hl.end());
  q.ll.assign(ll.begin(), ll.end());
  q.owner = fromServerCodeSet(cs, r.var(kAqOwner));
  q.type = r.u8(kAqType);
  r.requireLayout({kAqNode, kAqHl, kAqLl, kAqOwner, kAqDescription});
  std::uint32_t fsid = r.u32(kAqFsid);
  if (r.ok() && fsid == 0) r.refuse("fsid");
  if (!wellFormed(conn, log, r)) return;
  std::string node = queryNode(conn, nodeField);
  NetworkDate insFrom = dateAt(r, kAqInsertedFrom), insTo = dateAt(r, kAqInsertedTo);
  NetworkDate secFrom = dateAt(r, kAqSecondFrom), secTo = dateAt(r, kAqSecondTo);
  logQuery(log, node, fsid, q);
  log.add("description", asText(description)).add("purpose", r.u8(kAqPurpose));
  log.add("filters", std::to_string(r.u32(kAqFilter1)) + "," + std::to_string(r.u32(kAqFilter2)));
  log.add("inserted", dateText(insFrom) + "," + dateText(insTo)).add("second", dateText(secFrom) + "," + dateText(secTo));
  const AnswerLayout& layout = enhancedAnswers(conn) ? kArchEnhanced : kArchPlain;
  log.add("form", layout.enhanced ? "enhanced" : "plain");
  std::vector<AnswerStream::Answer> answers;
  ObjectRecord first;
  for (const auto& o : visibleObjects(conn, node, true, fsid, q.filter())) {
    // An empty description asks for any, and so skips the pattern match.
    if (!q.matches(o) || (!description.empty() && !matchPattern(description, o.description))) continue;
    // Both dates must lie in their ranges; one outside is enough to drop the object.
    if (!within(o.inserted, insFrom, insTo) || !within(o.second, secFrom, secTo)) continue;
    answers.push_back(objectAnswer(conn, o, layout));
    if (answers.size() == 1) first = o;
  }
  if (!answers.empty()) addHostileNames(conn, first, layout, answers);
  answerQuery(conn, std::move(answers), log);
}

// Gathers the visible archive objects into groups and answers once per group, not once per object.
// A group has one description and one owner and keeps a count and its latest insert date.
void onArchDescQry(Conn& conn, const Frame& verb, Fields& log) {
  if (!txnForQuery(conn, log)) return;
  std::uint8_t cs = conn.config().server.codeSet;
  VerbReader r(verb, kAdFixedLen);
  auto nodeField = r.var(kAdNode), description = r.var(kAdDescription);
  std::string owner = fromServerCodeSet(cs, r.var(kAdOwner));
  r.requireLayout({kAdNode, kAdDescription, kAdOwner});
  if (!wellFormed(conn, log, r)) return;
  std::string node = queryNode(conn, nodeField);
  NetworkDate insFrom = dateAt(r, kAdInsertedFrom), insTo = dateAt(r, kAdInsertedTo);
  log.add("node", node).add("description", asText(description)).add("owner", owner);
  log.add("inserted", dateText(insFrom) + "," + dateText(insTo));

  struct Group {
    std::uint32_t count = 0;
    NetworkDate latest{};
  };
  const bool perFileSpace = conn.faults().descNumber == DescNumber::FileSpace;
  std::map<std::tuple<Bytes, std::string, std::uint32_t>, Group> groups;
  // This query carries no file space field, so 0 is passed where the other handlers pass the one
  // asked for.
  for (const auto& o : visibleObjects(conn, node, true, 0)) {
    if (!description.empty() && !matchPattern(description, o.description)) continue;
    if (!matchPattern(asBytes(owner), asBytes(o.owner)) || !within(o.inserted, insFrom, insTo)) continue;
    // The third part of the key is 0 unless file spaces are told apart. Three objects in space 1
    // and four in space 2 with the same description and owner make one group of 7, or else two
    // groups of 3 and 4.
    Group& g = groups[{o.description, o.owner, perFileSpace ? o.fsid : 0}];
    g.count++;
    if (compareDates(o.inserted, g.latest) > 0) g.latest = o.inserted;
  }
  std::vector<AnswerStream::Answer> answers;
  // The map is sorted, so answers come by description, then owner, then file space, whatever order
  // the store gave.
  for (const auto& [key, g] : groups) {
    const auto& [text, owner, fsid] = key;
    VerbBuilder b(kArchDescQryResp, kDrFixedLen);
    b.var(kDrDescription, text);
    b.var(kDrOwner, toServerCodeSet(cs, owner));
    // The same field carries either the file space or the number of objects, depending on the
    // setting. The log always gets the real count and adds the file space when that was sent.
    b.u32(kDrCount, perFileSpace ? fsid : g.count);
    b.var(kDrNode, toServerCodeSet(cs, node));
    b.put(kDrDate, g.latest);
    b.u8(kDrFlag, kFlag);
    Fields f;
    f.add("description", asText(text)).add("owner", owner).add("count", g.count);
    if (perFileSpace) f.add("fsid", fsid);
    answers.push_back({b.finish(), std::move(f)});
  }
  // Passes its own confirm interval from the fault settings, where the other queries rely on the
  // default of answerQuery.
  answerQuery(conn, std::move(answers), log, conn.faults().descConfirmEvery);
}

}  // namespace zqs
