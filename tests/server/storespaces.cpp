// The store's file spaces, access rules and remembered restores.
#include <sqlite3.h>

#include "stmt.h"
#include "store.h"

namespace zqs {
namespace {

// The next number of a node's file space or rule: one past the largest.
std::int64_t nextNumber(sqlite3* db, const char* table, const std::string& node) {
  // A table name cannot be a bound parameter, so it is joined into the text; callers pass fixed
  // names. With no rows max() is NULL and the result is 1. With 1, 2 and 5 it is 6, the gap
  // staying open, but once 5 is deleted the next number is 5 again. A failed query gives -1.
  Stmt q(db, std::string("SELECT coalesce(max(number), 0) + 1 FROM ") + table + " WHERE node=?1");
  return q.bind(1, node).step() == SQLITE_ROW ? q.int64(0) : -1;
}

// except leaves one file space out of the search, so that a space does not clash with itself.
// Numbers start at 1, so 0 leaves out none.
bool nameTaken(sqlite3* db, const std::string& node, const std::string& name, std::int64_t except) {
  Stmt q(db, "SELECT count(*) FROM filespaces WHERE node=?1 AND name=?2 AND number<>?3");
  return q.bind(1, node).bind(2, name).bind(3, except).step() == SQLITE_ROW && q.int64(0) > 0;
}

}  // namespace

// Returns 1 when added, 0 when the node already has a space of that name, and -1 when the store
// fails. The number chosen is handed back in fs.number, which is set before the insert and so
// means something only after a 1.
int Store::addFileSpace(FileSpaceRecord& fs) {
  if (nameTaken(db_, fs.node, fs.name, 0)) return 0;
  std::int64_t number = nextNumber(db_, "filespaces", fs.node);
  if (number < 0) return (fail("file-space number"), -1);
  fs.number = static_cast<std::uint32_t>(number);
  Stmt st(db_,
          "INSERT INTO filespaces(node, number, name, type, info, delimiter, fsinfo, occupancy, capacity) "
          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  st.bind(1, fs.node).bind(2, number).bind(3, fs.name).bind(4, fs.type).bind(5, fs.info).bind(6, fs.delimiter);
  // SQLite's integers are signed, so both sizes are stored with their bits unchanged; fileSpaces()
  // casts them back, and even values past the signed range survive.
  st.bind(7, fs.fsInfo).bind(8, static_cast<std::int64_t>(fs.occupancy)).bind(9, static_cast<std::int64_t>(fs.capacity));
  return st.run() ? 1 : (fail("file space"), -1);
}

// Returns -2 for a name another space of the node has, -1 for a store failure, and otherwise the
// number of rows changed, which is 0 if there is no such file space.
int Store::updateFileSpace(const std::string& node, std::uint32_t number, const FileSpaceUpdate& u,
                           const NetworkDate& now) {
  if (u.name && nameTaken(db_, node, *u.name, number)) return -2;
  // One statement serves every mix of fields: a field left unset is bound as NULL, and coalesce()
  // then keeps the column's own value. An occupancy given as 0 is not NULL and does overwrite.
  Stmt st(db_,
          "UPDATE filespaces SET name=coalesce(?3, name), type=coalesce(?4, type), info=coalesce(?5, info), "
          "delimiter=coalesce(?6, delimiter), occupancy=coalesce(?7, occupancy), capacity=coalesce(?8, capacity), "
          "backup_start=CASE WHEN ?9 THEN ?11 ELSE backup_start END, "
          "backup_complete=CASE WHEN ?10 THEN ?11 ELSE backup_complete END WHERE node=?1 AND number=?2");
  st.bind(1, node).bind(2, number);
  if (u.name)
    st.bind(3, *u.name);
  else
    st.bindNull(3);
  if (u.type)
    st.bind(4, *u.type);
  else
    st.bindNull(4);
  if (u.info)
    st.bind(5, *u.info);
  else
    st.bindNull(5);
  if (u.delimiter)
    st.bind(6, *u.delimiter);
  else
    st.bindNull(6);
  if (u.occupancy)
    st.bind(7, static_cast<std::int64_t>(*u.occupancy));
  else
    st.bindNull(7);
  if (u.capacity)
    st.bind(8, static_cast<std::int64_t>(*u.capacity));
  else
    st.bindNull(8);
  // The two flags only choose which of the dates are set; both take the same now, and a date whose
  // flag is off keeps its old value.
  st.bind(9, u.backupStart ? 1 : 0).bind(10, u.backupComplete ? 1 : 0).bind(11, storedDate(now));
  if (!st.run()) return (fail("file-space update"), -1);
  // This counts the rows the UPDATE matched, even if their values stayed the same. It speaks of
  // the connection's latest change, so no other write may come between.
  return sqlite3_changes(db_);
}

// Returns 1 if the file space exists, even when it held nothing to delete, 0 if it does not, and
// -1 when the store fails.
int Store::deleteFileSpace(const std::string& node, std::uint32_t number, std::uint8_t what) {
  {
    Stmt q(db_, "SELECT count(*) FROM filespaces WHERE node=?1 AND number=?2");
    if (q.bind(1, node).bind(2, number).step() != SQLITE_ROW) return (fail("file-space delete"), -1);
    if (q.int64(0) == 0) return 0;
  }
  // The kinds to delete: both, or the one asked for twice.
  std::string first = what == 10 ? "archive" : "backup", second = what == 11 ? "backup" : "archive";
  // With what 10 the list is archive twice, with 11 backup twice, and with other values both
  // kinds.
  Stmt st(db_, "DELETE FROM objects WHERE node=?1 AND fsid=?2 AND kind IN (?3, ?4)");
  if (!st.bind(1, node).bind(2, number).bind(3, first).bind(4, second).run()) return (fail("file-space delete"), -1);
  // Only 1 removes the file space itself; otherwise it stays, with its number and name. The
  // objects go first, so a failure here leaves an empty file space and not objects without one.
  if (what == 1 && !Stmt(db_, "DELETE FROM filespaces WHERE node=?1 AND number=?2").bind(1, node).bind(2, number).run())
    return (fail("file-space delete"), -1);
  return 1;
}

std::vector<FileSpaceRecord> Store::fileSpaces(const std::string& node) {
  std::vector<FileSpaceRecord> out;
  Stmt q(db_,
         "SELECT number, name, type, info, delimiter, fsinfo, occupancy, capacity, backup_start, backup_complete "
         "FROM filespaces WHERE node=?1 ORDER BY number");
  for (q.bind(1, node); q.step() == SQLITE_ROW;) {
    FileSpaceRecord& fs = out.emplace_back();
    fs.node = node;
    fs.number = static_cast<std::uint32_t>(q.int64(0));
    fs.name = q.text(1);
    fs.type = q.text(2);
    fs.info = q.blob(3);
    fs.delimiter = static_cast<std::uint8_t>(q.int64(4));
    fs.fsInfo = static_cast<std::uint16_t>(q.int64(5));
    fs.occupancy = static_cast<std::uint64_t>(q.int64(6));
    fs.capacity = static_cast<std::uint64_t>(q.int64(7));
    // addFileSpace() does not write these two dates; they are filled by updateFileSpace().
    fs.backupStart = loadedDate(q.text(8));
    fs.backupComplete = loadedDate(q.text(9));
  }
  return out;
}

// Returns 1 or -1. Unlike a file space, a rule is not checked for a twin: the same rule added
// twice gets two numbers.
int Store::addRule(RuleRecord& r) {
  std::int64_t number = nextNumber(db_, "rules", r.node);
  if (number < 0) return (fail("rule number"), -1);
  r.number = static_cast<std::uint32_t>(number);
  Stmt st(db_,
          "INSERT INTO rules(node, number, type, node_pattern, user_pattern, fsid, hl, ll) "
          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  st.bind(1, r.node).bind(2, number).bind(3, r.type).bind(4, r.nodePattern).bind(5, r.userPattern).bind(6, r.fsid);
  return st.bind(7, r.hl).bind(8, r.ll).run() ? 1 : (fail("rule"), -1);
}

// Returns the number of rows deleted, so 0 means the node has no rule of that number.
int Store::deleteRule(const std::string& node, std::uint32_t number) {
  Stmt st(db_, "DELETE FROM rules WHERE node=?1 AND number=?2");
  if (!st.bind(1, node).bind(2, number).run()) return (fail("rule delete"), -1);
  return sqlite3_changes(db_);
}

std::vector<RuleRecord> Store::rules(const std::string& node) {
  std::vector<RuleRecord> out;
  Stmt q(db_, "SELECT number, type, node_pattern, user_pattern, fsid, hl, ll FROM rules WHERE node=?1 ORDER BY number");
  for (q.bind(1, node); q.step() == SQLITE_ROW;) {
    RuleRecord& r = out.emplace_back();
    r.node = node;
    r.number = static_cast<std::uint32_t>(q.int64(0));
    r.type = static_cast<std::uint8_t>(q.int64(1));
    r.nodePattern = q.text(2);
    r.userPattern = q.text(3);
    r.fsid = static_cast<std::uint32_t>(q.int64(4));
    r.hl = q.blob(5);
    r.ll = q.blob(6);
  }
  return out;
}

// The number comes from SQLite and not from nextNumber(), so it is not counted per node, and the
// calls that follow need no node to find the restore.
std::int64_t Store::rememberRestore(RestoreRecord& r) {
  Stmt st(db_,
          "INSERT INTO restores(node, owner, fsid, type, hl, ll, pit, started, request, options) "
          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  st.bind(1, r.node).bind(2, r.owner).bind(3, r.fsid).bind(4, r.type).bind(5, r.hl).bind(6, r.ll);
  st.bind(7, storedDate(r.pit)).bind(8, storedDate(r.started)).bind(9, r.request).bind(10, r.options);
  if (!st.run()) return (fail("restore"), -1);
  // The row id is the connection's latest, so it must be read before another insert. It is the key
  // for restoreProgress() and forgetRestore().
  return r.number = sqlite3_last_insert_rowid(db_);
}

// done replaces the stored value and is not added to it, so callers pass the running total. A
// number that matches no restore changes nothing and is not reported; forgetRestore() treats it
// the same way.
void Store::restoreProgress(std::int64_t number, std::uint64_t done) {
  if (!Stmt(db_, "UPDATE restores SET done=?1 WHERE number=?2").bind(1, static_cast<std::int64_t>(done)).bind(2, number).run())
    fail("restore progress");
}

void Store::forgetRestore(std::int64_t number) {
  if (!Stmt(db_, "DELETE FROM restores WHERE number=?1").bind(1, number).run()) fail("restore end");
}

// Returns the restores not yet forgotten, in order of number, each with its last recorded
// progress.
std::vector<RestoreRecord> Store::restores(const std::string& node) {
  std::vector<RestoreRecord> out;
  Stmt q(db_,
         "SELECT number, owner, fsid, type, hl, ll, pit, started, request, options, done FROM restores WHERE node=?1 "
         "ORDER BY number");
  for (q.bind(1, node); q.step() == SQLITE_ROW;) {
    RestoreRecord& r = out.emplace_back();
    r.number = q.int64(0);
    r.node = node;
    r.owner = q.text(1);
    r.fsid = static_cast<std::uint32_t>(q.int64(2));
    r.type = static_cast<std::uint8_t>(q.int64(3));
    r.hl = q.blob(4);
    r.ll = q.blob(5);
    r.pit = loadedDate(q.text(6));
    r.started = loadedDate(q.text(7));
    r.request = q.blob(8);
    r.options = q.blob(9);
    r.done = static_cast<std::uint64_t>(q.int64(10));
  }
  return out;
}

}  // namespace zqs
