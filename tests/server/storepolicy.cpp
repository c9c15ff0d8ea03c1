// The store's policy sets, option sets and event log.
#include <sqlite3.h>

#include "stmt.h"
#include "store.h"

namespace zqs {
namespace {

// A copy group keeps the backup values or the archive's retention; the
// other columns stay NULL.
bool putGroup(sqlite3* db, const std::string& node, std::int64_t classSeq, std::int64_t seq, const CopyGroupSetup& g) {
  // Which kind a group is decides the columns it fills: both kinds share the name, number,
  // frequency, serialization, mode and destination, while parameters 8 to 12 depend on g.archive.
  Stmt st(db,
          "INSERT INTO copy_groups(node, class_seq, seq, kind, name, number, frequency, versions, versions_deleted, "
          "retain_extra, retain_only, retain, serialization, mode, destination) "
          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
  st.bind(1, node).bind(2, classSeq).bind(3, seq).bind(4, std::string(g.archive ? "archive" : "backup"));
  st.bind(5, g.name).bind(6, g.number).bind(7, g.frequency);
  if (g.archive) {
    // An archive group has just the one retention, parameter 12. The four backup columns are bound
    // to NULL by name, so that a 0 in them can be told from a value that does not apply.
    st.bindNull(8).bindNull(9).bindNull(10).bindNull(11).bind(12, g.retain);
  } else {
    // The array's order is the column order: backupValues[0] goes to versions (?8), [1] to
    // versions_deleted (?9), [2] to retain_extra (?10) and [3] to retain_only (?11). policy()
    // reads them back by the same positions, so a change here needs the same change there.
    for (int i = 0; i < 4; i++) st.bind(8 + i, g.backupValues[i]);
    st.bindNull(12);
  }
  return st.bind(13, g.serialization).bind(14, g.mode).bind(15, g.destination).run();
}

}  // namespace

// Replaces all that is stored for the node, whatever the old set's domain or name, inside one
// batch. Gives 0 when the new set is committed and -1 on a failure.
int Store::putPolicy(const PolicySetup& p) {
  if (!beginBatch()) return -1;
  // The && stops at the first delete that fails. Deleting rows that do not exist is no failure, so
  // a node's first policy set takes the same path.
  bool ok = Stmt(db_, "DELETE FROM copy_groups WHERE node=?1").bind(1, p.node).run() &&
            Stmt(db_, "DELETE FROM classes WHERE node=?1").bind(1, p.node).run() &&
            Stmt(db_, "DELETE FROM policy_sets WHERE node=?1").bind(1, p.node).run();
  if (ok) {
    Stmt st(db_,
            "INSERT INTO policy_sets(node, domain, name, activated, default_class, default_number, grace, v2070, v2080) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // A set without an activation date gets the local date of this call, so it comes back from
    // policy() with a date it was not given.
    st.bind(1, p.node).bind(2, p.domain).bind(3, p.name).bind(4, dateText(p.activated.value_or(localNetworkDate())));
    st.bind(5, p.defaultClass);
    // An unset default number is kept as NULL, which policy() turns back into an unset one; a 0
    // would come back as a number.
    if (p.defaultNumber)
      st.bind(6, *p.defaultNumber);
    else
      st.bindNull(6);
    ok = st.bind(7, p.grace).bind(8, p.value2070).bind(9, p.value2080).run();
  }
  // The position in the vector becomes the class's seq and the class_seq of its groups. The third
  // class has seq 2, and its groups carry class_seq 2 with a seq of their own from 0. policy()
  // depends on this numbering having no gaps.
  for (std::size_t c = 0; ok && c < p.classes.size(); c++) {
    const ClassSetup& k = p.classes[c];
    auto seq = static_cast<std::int64_t>(c);
    Stmt st(db_,
            "INSERT INTO classes(node, seq, name, number, description, technique, v3050, flag, text) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    st.bind(1, p.node).bind(2, seq).bind(3, k.name).bind(4, k.number).bind(5, k.description);
    ok = st.bind(6, k.technique).bind(7, k.value3050).bind(8, k.flag3060).bind(9, k.text3070).run();
    for (std::size_t g = 0; ok && g < k.groups.size(); g++)
      ok = putGroup(db_, p.node, seq, static_cast<std::int64_t>(g), k.groups[g]);
  }
  // A failure in the deletes, the set, a class or a group ends up here, since each loop stops once
  // ok is false.
  if (!ok) {
    fail("policy set");
    rollbackBatch();
    return -1;
  }
  return commitBatch() ? 0 : -1;
}

// Rebuilds what putPolicy wrote with three queries: the set, then its classes, then the groups,
// which need the classes in place to be hung on them.
std::optional<PolicySetup> Store::policy(const std::string& node) {
  Stmt q(db_,
         "SELECT domain, name, activated, default_class, default_number, grace, v2070, v2080 FROM policy_sets "
         "WHERE node=?1");
  // Anything but a row gives no policy, be it an unknown node or a failed step.
  if (q.bind(1, node).step() != SQLITE_ROW) return std::nullopt;
  PolicySetup p;
  p.node = node;
  p.domain = q.text(0);
  p.name = q.text(1);
  NetworkDate d{};
  parseNetworkDate(q.text(2), d);
  p.activated = d;
  p.defaultClass = q.text(3);
  if (!q.null(4)) p.defaultNumber = static_cast<std::uint32_t>(q.int64(4));
  p.grace = static_cast<std::uint32_t>(q.int64(5));
  p.value2070 = static_cast<std::uint16_t>(q.int64(6));
  p.value2080 = static_cast<std::uint16_t>(q.int64(7));
  // The order by seq makes each class's index equal to its seq, which the groups below rely on.
  Stmt cq(db_,
          "SELECT name, number, description, technique, v3050, flag, text FROM classes WHERE node=?1 ORDER BY seq");
  for (cq.bind(1, node); cq.step() == SQLITE_ROW;) {
    ClassSetup& c = p.classes.emplace_back();
    c.name = cq.text(0);
    c.number = static_cast<std::uint32_t>(cq.int64(1));
    c.description = cq.text(2);
    c.technique = static_cast<std::uint8_t>(cq.int64(3));
    c.value3050 = static_cast<std::uint16_t>(cq.int64(4));
    c.flag3060 = static_cast<std::uint8_t>(cq.int64(5));
    c.text3070 = cq.text(6);
  }
  Stmt gq(db_,
          "SELECT class_seq, kind, name, number, frequency, versions, versions_deleted, retain_extra, retain_only, "
          "retain, serialization, mode, destination FROM copy_groups WHERE node=?1 ORDER BY class_seq, seq");
  for (gq.bind(1, node); gq.step() == SQLITE_ROW;) {
    // class_seq is used as an index into the classes just loaded. The check skips a group whose
    // class is not there: with two classes, a class_seq of 2 is passed over, and a negative one
    // becomes a huge unsigned value and is passed over too.
    auto c = static_cast<std::size_t>(gq.int64(0));
    if (c >= p.classes.size()) continue;
    CopyGroupSetup& g = p.classes[c].groups.emplace_back();
    g.archive = gq.text(1) == "archive";
    g.name = gq.text(2);
    g.number = static_cast<std::uint32_t>(gq.int64(3));
    g.frequency = static_cast<std::uint16_t>(gq.int64(4));
    // These four are NULL in an archive row, as retain is in a backup row; g.archive tells a
    // caller which of them mean something.
    for (int i = 0; i < 4; i++) g.backupValues[i] = static_cast<std::uint16_t>(gq.int64(5 + i));
    g.retain = static_cast<std::uint16_t>(gq.int64(9));
    g.serialization = static_cast<std::uint8_t>(gq.int64(10));
    g.mode = static_cast<std::uint8_t>(gq.int64(11));
    g.destination = gq.text(12);
  }
  return p;
}

// Replaces the node's whole option set in one batch. An empty list is valid: it clears the set and
// returns 0.
int Store::putOptionSet(const std::string& node, const std::vector<OptionItemSetup>& items) {
  if (!beginBatch()) return -1;
  bool ok = Stmt(db_, "DELETE FROM option_items WHERE node=?1").bind(1, node).run();
  // The index is stored as seq, so optionSet() returns the items in the order given here.
  for (std::size_t i = 0; ok && i < items.size(); i++) {
    Stmt st(db_, "INSERT INTO option_items(node, seq, id, forced, value) VALUES(?1, ?2, ?3, ?4, ?5)");
    st.bind(1, node).bind(2, static_cast<std::int64_t>(i)).bind(3, items[i].id).bind(4, items[i].forced ? 1 : 0);
    ok = st.bind(5, items[i].value).run();
  }
  if (!ok) {
    fail("option set");
    rollbackBatch();
    return -1;
  }
  return commitBatch() ? 0 : -1;
}

// An unknown node and a node with no options both give an empty list.
std::vector<OptionItemSetup> Store::optionSet(const std::string& node) {
  std::vector<OptionItemSetup> items;
  Stmt q(db_, "SELECT id, forced, value FROM option_items WHERE node=?1 ORDER BY seq");
  for (q.bind(1, node); q.step() == SQLITE_ROW;)
    items.push_back({node, static_cast<std::uint16_t>(q.int64(0)), q.int64(1) != 0, q.text(2)});
  return items;
}

// A negative session writes nothing and reports nothing. A failed insert is passed to fail() but
// not to the caller, who gets no result.
void Store::putEvent(std::int64_t session, const EventRecord& e) {
  if (session < 0) return;
  Stmt st(db_,
          "INSERT INTO events(session, number, severity, inserts, codeset, insert_bytes, text, wanted) "
          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  st.bind(1, session).bind(2, e.number).bind(3, e.severity).bind(4, e.inserts).bind(5, e.codeSet);
  st.bind(6, std::span<const std::uint8_t>(e.insertBytes)).bind(7, std::span<const std::uint8_t>(e.text));
  if (!st.bind(8, e.wanted ? 1 : 0).run()) fail("event");
}

}  // namespace zqs
