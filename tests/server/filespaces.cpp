/*
 * Takes the file-space and access-rule verbs of a signed-on session and turns them into store
 * changes or answers. A changing handler gets the open transaction, reads the verb through a
 * VerbReader, lets wellFormed judge it, logs the fields and hands stageNumbered a closure, which
 * waits in the transaction's list of changes; the store is untouched until that closure runs. The
 * two queries read the store at once, build one response verb per row and pass the list to
 * answerQuery. Text is converted from the configured code set on the way in and back to it on the
 * way out.
 */
#include "filespaces.h"

#include <algorithm>

#include "codeset.h"
#include "conn.h"
#include "pattern.h"
#include "session.h"
#include "stream.h"
#include "txn.h"
#include "verbnames.h"
#include "verbreader.h"

namespace zqs {
namespace {

// FSAdd: 35 bytes, then name, type, information bytes.
enum FSAddField : std::size_t {
  kFaName = 4,
  kFaType = 8,
  kFaInfo = 12,
  kFaDelimiter = 16,
  kFaFsInfo = 17,
  kFaOccupancy = 19,  // high word, then low word
  kFaCapacity = 27,
  kFaFixedLen = 35,
};
// FSUpd: 39 bytes, then the name, type and information bytes selected.
enum FSUpdField : std::size_t {
  kFuNumber = 4,
  kFuSelector = 8,
  kFuName = 10,
  kFuType = 14,
  kFuInfo = 18,
  kFuDelimiter = 22,
  kFuOccupancy = 23,
  kFuCapacity = 31,
  kFuFixedLen = 39,
};
constexpr unsigned kSelName = 1, kSelType = 2, kSelInfo = 4, kSelStart = 8, kSelComplete = 16, kSelOccupancy = 32,
                   kSelCapacity = 64, kSelDelimiter = 128;
// FSDel: 9 bytes.
enum FSDelField : std::size_t { kFdNumber = 4, kFdWhat = 8, kFdLen = 9 };
// Kinds 10 and 11 serve twice: they choose what onFSDel removes and are the two rule types
// onAuthDef takes. Kind 1 is valid for a delete alone.
constexpr std::uint8_t kAll = 1, kArchiveCopies = 10, kBackupVersions = 11;
// FSQry: 12 bytes, then node and pattern; FSQryResp: 53, then name, type,
// information bytes.
enum FSQryField : std::size_t { kFqNode = 4, kFqPattern = 8, kFqFixedLen = 12 };
enum FSQryRespField : std::size_t {
  kFrName = 4,
  kFrNumber = 8,
  kFrType = 12,
  kFrInfo = 16,
  kFrDelimiter = 20,
  kFrFsInfo = 21,
  // Each backup date fills seven bytes, 23 to 29 and 30 to 36.
  kFrStart = 23,
  kFrComplete = 30,
  kFrOccupancy = 37,  // high word, then low word
  kFrCapacity = 45,
  kFrFixedLen = 53,
};

// AuthDef: 25 bytes, then node and user pattern, both names.
enum AuthDefField : std::size_t {
  kAdType = 4,
  kAdNode = 5,
  kAdUser = 9,
  kAdFsid = 13,
  kAdHl = 17,
  kAdLl = 21,
  kAdFixedLen = 25,
};
constexpr std::size_t kAuthDelLen = 8, kAuthQryLen = 4, kRuleNumberAt = 4;
// AuthQryResp: 29 bytes, then node and user pattern, both names.
enum AuthQryRespField : std::size_t {
  kArNumber = 4,
  kArType = 8,
  kArNode = 9,
  kArUser = 13,
  kArFsid = 17,
  kArHl = 21,
  kArLl = 25,
  kArFixedLen = 29,
};

// The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// Words 1 and 2 give 4294967298.
std::uint64_t u64At(VerbReader& r, std::size_t off) { return std::uint64_t{r.u32(off)} << 32 | r.u32(off + 4); }

// The span borrows the string's memory, so the string must outlive it.
std::span<const std::uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::string_view asText(std::span<const std::uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// A change of a file space or rule that must find its number.
template <typename F>
void stageNumbered(Conn& conn, OpenTxn& txn, F change) {
  // Both reasons are copied now, so the closure holds nothing of the connection when it runs
  // later.
  std::uint8_t missing = conn.faults().missingReason, exists = conn.faults().fsExistsReason;
  txn.changes.push_back([change, missing, exists](Store& st, const NetworkDate& now) -> std::optional<Refusal> {
    // The change reports by number: -1 for a store failure, -2 for a name already there, 0 for
    // nothing found. Other results let the transaction go on. An update of number 9 on a node with
    // spaces 1 and 2 yields 0 and so the "missing" refusal.
    int n = change(st, now);
    if (n == -1) return Refusal{kStoreFailed, "store"};
    if (n == -2) return Refusal{exists, "exists"};
    if (n == 0) return Refusal{missing, "missing"};
    return std::nullopt;
  });
  txn.receiving.reset();
}

}  // namespace

std::vector<RuleRecord> rulesOpenTo(Conn& conn, const std::string& node, std::uint8_t type) {
  const auto& s = conn.session();
  std::vector<RuleRecord> open;
  // A rule must pass three tests: its type (0 asks for either), its node pattern against the
  // session's name and its user pattern against the session's owner. Matches are moved out of the
  // list, which therefore has to be this loop's own and not the store's.
  for (auto& r : conn.store().rules(node))
    if ((type == 0 || r.type == type) && matchPattern(asBytes(r.nodePattern), asBytes(s.name)) &&
        matchPattern(asBytes(r.userPattern), asBytes(s.owner)))
      open.push_back(std::move(r));
  return open;
}

void onFSAdd(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForChange(conn, log);
  // Without a transaction the handler leaves before reading the verb.
  if (!txn) return;
  std::uint8_t cs = conn.config().server.codeSet;
  VerbReader r(verb, kFaFixedLen);
  FileSpaceRecord fs;
  fs.node = conn.session().name;
  fs.name = fromServerCodeSet(cs, r.var(kFaName));
  fs.type = fromServerCodeSet(cs, r.var(kFaType));
  auto info = r.var(kFaInfo);
  fs.info.assign(info.begin(), info.end());
  // All three pairs are read here, so the layout of the variable part can be required as a whole.
  // onFSUpd cannot do so, because it skips pairs that were not selected.
  r.requireLayout({kFaName, kFaType, kFaInfo});
  if (r.ok() && fs.name.empty()) r.refuse("name");
  if (!wellFormed(conn, log, r)) return;
  fs.delimiter = r.u8(kFaDelimiter);
  fs.fsInfo = static_cast<std::uint16_t>(r.u16(kFaFsInfo));
  fs.occupancy = u64At(r, kFaOccupancy);
  fs.capacity = u64At(r, kFaCapacity);
  log.add("name", fs.name).add("fstype", fs.type).add("info", hexText(fs.info)).add("delimiter", fs.delimiter);
  log.add("fsinfo", fs.fsInfo).add("occupancy", fs.occupancy).add("capacity", fs.capacity);
  // The captured record is const inside the lambda, so addFileSpace gets a copy of its own to work
  // on.
  stageNumbered(conn, *txn, [fs](Store& st, const NetworkDate&) {
    FileSpaceRecord added = fs;
    int n = st.addFileSpace(added);
    // A result of 0 here means the name is taken, but stageNumbered would read it as a missing
    // number. Adding /home twice thus gives 0, then -2, then the "exists" refusal.
    return n == 0 ? -2 : n;
  });
}

void onFSUpd(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForChange(conn, log);
  if (!txn) return;
  std::uint8_t cs = conn.config().server.codeSet;
  VerbReader r(verb, kFuFixedLen);
  std::uint32_t number = r.u32(kFuNumber);
  unsigned selector = r.u16(kFuSelector);
  // Only the selected fields were written: the pairs of the others are not read.
  FileSpaceUpdate u;
  // An optional left unset keeps the stored value, while one that is set replaces it, even with an
  // empty type. Selector 224 is 128 + 64 + 32, so it sets delimiter, capacity and occupancy and
  // nothing else.
  if (selector & kSelName) u.name = fromServerCodeSet(cs, r.var(kFuName));
  if (selector & kSelType) u.type = fromServerCodeSet(cs, r.var(kFuType));
  if (selector & kSelInfo) {
    auto info = r.var(kFuInfo);
    // Emplacing even zero bytes marks the field as selected, so empty information differs from
    // information not sent.
    u.info.emplace(info.begin(), info.end());
  }
  if (selector & kSelDelimiter) u.delimiter = r.u8(kFuDelimiter);
  if (selector & kSelOccupancy) u.occupancy = u64At(r, kFuOccupancy);
  if (selector & kSelCapacity) u.capacity = u64At(r, kFuCapacity);
  // The verb has no bytes for the two dates. These flags carry the wish, and the store is given
  // the time at which the staged change runs.
  u.backupStart = selector & kSelStart;
  u.backupComplete = selector & kSelComplete;
  // Number 0 is refused as malformed at once, whereas an unknown number such as 9 passes here and
  // fails when the change runs.
  if (r.ok() && number == 0) r.refuse("number");
  // Testing ok() first keeps an earlier refusal: a name pair reaching past the verb is reported as
  // field@10, not as an empty name.
  if (r.ok() && u.name && u.name->empty()) r.refuse("name");
  if (!wellFormed(conn, log, r)) return;
  log.add("number", number).add("selector", selector);
  if (u.name) log.add("name", *u.name);
  if (u.type) log.add("fstype", *u.type);
  if (u.info) log.add("info", hexText(*u.info));
  if (u.delimiter) log.add("delimiter", *u.delimiter);
  if (u.occupancy) log.add("occupancy", *u.occupancy);
  if (u.capacity) log.add("capacity", *u.capacity);
  // The node name is copied into the closure, which runs after this handler has returned.
  std::string node = conn.session().name;
  stageNumbered(conn, *txn, [node, number, u](Store& st, const NetworkDate& now) {
    return st.updateFileSpace(node, number, u, now);
  });
}

void onFSDel(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForChange(conn, log);
  if (!txn) return;
  VerbReader r(verb, kFdLen, VerbReader::Size::Exact);
  std::uint32_t number = r.u32(kFdNumber);
  std::uint8_t what = r.u8(kFdWhat);
  if (r.ok() && number == 0) r.refuse("number");
  if (r.ok() && what != kAll && what != kArchiveCopies && what != kBackupVersions) r.refuse("what");
  if (!wellFormed(conn, log, r)) return;
  log.add("number", number).add("what", what);
  std::string node = conn.session().name;
  stageNumbered(conn, *txn,
                [node, number, what](Store& st, const NetworkDate&) { return st.deleteFileSpace(node, number, what); });
}

void onFSQry(Conn& conn, const Frame& verb, Fields& log) {
  if (!txnForQuery(conn, log)) return;
  std::uint8_t cs = conn.config().server.codeSet;
  VerbReader r(verb, kFqFixedLen);
  std::string node = fromServerCodeSet(cs, r.var(kFqNode));
  std::string pattern = fromServerCodeSet(cs, r.var(kFqPattern));
  r.requireLayout({kFqNode, kFqPattern});
  if (!wellFormed(conn, log, r)) return;
  // An empty node name asks for the session's own file spaces, which need no rule.
  if (node.empty()) node = conn.session().name;
  log.add("node", node).add("pattern", pattern);
  auto spaces = conn.store().fileSpaces(node);
  if (node != conn.session().name) {
    // Type 0 takes archive and backup rules alike, so either kind is enough to list a file space.
    auto open = rulesOpenTo(conn, node, 0);
    // Drops the spaces whose number no open rule names. With spaces 1 and 2 and rules for 1, only
    // 1 stays; with no open rule the list becomes empty.
    std::erase_if(spaces, [&](const FileSpaceRecord& fs) {
      return std::none_of(open.begin(), open.end(), [&](const RuleRecord& rule) { return rule.fsid == fs.number; });
    });
  }
  std::vector<AnswerStream::Answer> answers;
  for (const auto& fs : spaces) {
    if (!matchPattern(asBytes(pattern), asBytes(fs.name))) continue;
    // Asked after the pattern test, so skipped file spaces do not count.
    bool hostilePair = playHostile(conn, Hostile::Pair);
    VerbBuilder b(kFSQryResp, kFrFixedLen);
    b.var(kFrName, toServerCodeSet(cs, fs.name));
    b.u32(kFrNumber, fs.number);
    b.var(kFrType, toServerCodeSet(cs, fs.type));
    b.var(kFrInfo, fs.info);
    b.u8(kFrDelimiter, fs.delimiter);
    b.u16(kFrFsInfo, fs.fsInfo);
    b.put(kFrStart, fs.backupStart);
    b.put(kFrComplete, fs.backupComplete);
    // The cast keeps the low 32 bits, so the shifted value gives the high word and the plain one
    // the low word, as u64At reads them.
    b.u32(kFrOccupancy, static_cast<std::uint32_t>(fs.occupancy >> 32));
    b.u32(kFrOccupancy + 4, static_cast<std::uint32_t>(fs.occupancy));
    b.u32(kFrCapacity, static_cast<std::uint32_t>(fs.capacity >> 32));
    b.u32(kFrCapacity + 4, static_cast<std::uint32_t>(fs.capacity));
    Bytes v = b.finish();
    // The pair is broken in the finished bytes, after the builder has written a correct one.
    if (hostilePair) breakPair(v, kFrFixedLen, kFrName);
    Fields f;
    f.add("name", fs.name).add("number", fs.number);
    if (hostilePair) f.add("hostile", "pair");
    answers.push_back({std::move(v), std::move(f)});
  }
  // The last argument is the ending when nothing matched: commit with reason 0 if the run chose
  // so, otherwise abort with reason 2.
  answerQuery(conn, std::move(answers), log, 0, conn.faults().fsNoneCommits ? Vote{1, 0} : Vote{2, 2});
}

void onAuthDef(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForChange(conn, log);
  if (!txn) return;
  std::uint8_t cs = conn.config().server.codeSet;
  VerbReader r(verb, kAdFixedLen);
  RuleRecord rule;
  rule.node = conn.session().name;
  rule.type = r.u8(kAdType);
  rule.nodePattern = fromServerCodeSet(cs, r.var(kAdNode));
  rule.userPattern = fromServerCodeSet(cs, r.var(kAdUser));
  rule.fsid = r.u32(kAdFsid);
  auto hl = r.var(kAdHl), ll = r.var(kAdLl);
  // The hl and ll patterns are kept as the bytes that came, without code set conversion, and
  // onAuthQry sends them back the same way.
  rule.hl.assign(hl.begin(), hl.end());
  rule.ll.assign(ll.begin(), ll.end());
  r.requireLayout({kAdNode, kAdUser, kAdHl, kAdLl});
  if (r.ok() && rule.type != kArchiveCopies && rule.type != kBackupVersions) r.refuse("type");
  if (!wellFormed(conn, log, r)) return;
  log.add("type", rule.type).add("node-pattern", rule.nodePattern).add("user-pattern", rule.userPattern);
  log.add("fsid", rule.fsid).add("hl", asText(rule.hl)).add("ll", asText(rule.ll));
  stageNumbered(conn, *txn, [rule](Store& st, const NetworkDate&) {
    RuleRecord added = rule;
    return st.addRule(added);
  });
}

void onAuthDel(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForChange(conn, log);
  if (!txn) return;
  VerbReader r(verb, kAuthDelLen, VerbReader::Size::Exact);
  if (!wellFormed(conn, log, r)) return;
  std::uint32_t number = r.u32(kRuleNumberAt);
  log.add("rule", number);
  std::string node = conn.session().name;
  // The session's node goes with the number, so the delete is confined to its own rules. A second
  // delete of the same rule finds nothing and votes the transaction down.
  stageNumbered(conn, *txn, [node, number](Store& st, const NetworkDate&) { return st.deleteRule(node, number); });
}

void onAuthQry(Conn& conn, const Frame& verb, Fields& log) {
  if (!txnForQuery(conn, log)) return;
  // The verb is a bare four-byte header, so a temporary reader checks its length and nothing is
  // read from it.
  if (!wellFormed(conn, log, VerbReader(verb, kAuthQryLen, VerbReader::Size::Exact))) return;
  std::uint8_t cs = conn.config().server.codeSet;
  std::vector<AnswerStream::Answer> answers;
  for (const auto& rule : conn.store().rules(conn.session().name)) {
    Hostility h = answerHostility(conn);
    VerbBuilder b(kAuthQryResp, kArFixedLen);
    b.u32(kArNumber, rule.number);
    b.u8(kArType, rule.type);
    b.var(kArNode, toServerCodeSet(cs, rule.nodePattern));
    b.var(kArUser, toServerCodeSet(cs, rule.userPattern));
    b.u32(kArFsid, rule.fsid);
    // The hl0 hostility sends an empty hl beside the rule's true ll. Both branches are spelled as
    // spans so that the conditional has one type.
    b.var(kArHl, h.hl0 ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(rule.hl));
    b.var(kArLl, rule.ll);
    Bytes v = b.finish();
    if (h.pair) breakPair(v, kArFixedLen, kArHl);
    Fields f;
    f.add("rule", rule.number).add("type", rule.type);
    if (h.any()) f.add("hostile", h.names());
    answers.push_back({std::move(v), std::move(f)});
  }
  // No ending is passed for an empty list, so answerQuery's default applies; --fs-none has no part
  // in it.
  answerQuery(conn, std::move(answers), log);
}

}  // namespace zqs
