/*
 * Opens the SQLite database, brings its tables and leftover rows into order, and then writes and
 * reads accounts, sessions and ended transactions. Opening prepares the file, hands the connection
 * to a Store and runs the schema step, which also counts the run that new session rows carry. Most
 * failures pass through one helper that keeps SQLite's message for lastError. The writers join
 * whatever transaction is open: the turn's, or a client's batch, which commits the turn first
 * because SQLite does not nest them.
 */
#include "store.h"

#include "stmt.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace zqs {
namespace {

// Must change with any change to the tables below: IF NOT EXISTS leaves a table of the old layout
// as it is, and only this number lets prepareSchema refuse such a store.
constexpr std::int64_t kSchema = 6;

constexpr const char* kSchemaSql =
    "CREATE TABLE IF NOT EXISTS meta("
    "  key TEXT PRIMARY KEY,"
    "  value INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS nodes("
    "  name TEXT PRIMARY KEY,"
    "  password TEXT,"
    "  password_set TEXT,"
    "  expired INTEGER NOT NULL DEFAULT 0,"
    "  registered TEXT NOT NULL DEFAULT (datetime('now')),"
    "  origin TEXT NOT NULL DEFAULT 'setup',"
    "  contact TEXT);"
    "CREATE TABLE IF NOT EXISTS admins("
    "  name TEXT PRIMARY KEY,"
    "  password TEXT NOT NULL,"
    "  password_set TEXT NOT NULL DEFAULT (datetime('now')),"
    "  expired INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS sessions("
    "  id INTEGER PRIMARY KEY,"
    "  run INTEGER NOT NULL,"
    "  conn INTEGER NOT NULL,"
    "  peer TEXT NOT NULL,"
    "  node TEXT REFERENCES nodes(name),"
    "  started TEXT NOT NULL DEFAULT (datetime('now')),"
    "  ended TEXT,"
    "  end_reason TEXT,"
    "  verbs_in INTEGER NOT NULL DEFAULT 0,"
    "  verbs_out INTEGER NOT NULL DEFAULT 0,"
    "  bytes_in INTEGER NOT NULL DEFAULT 0,"
    "  bytes_out INTEGER NOT NULL DEFAULT 0,"
    "  signon_name TEXT,"
    "  client_kind TEXT,"
    "  session_type INTEGER,"
    "  owner TEXT,"
    "  signon_result INTEGER,"
    "  signed_on INTEGER NOT NULL DEFAULT 0,"
    "  authenticated INTEGER NOT NULL DEFAULT 0,"
    "  admin TEXT REFERENCES admins(name),"
    "  signed_off INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS txns("
    "  id INTEGER PRIMARY KEY,"
    "  session INTEGER NOT NULL REFERENCES sessions(id),"
    "  number INTEGER NOT NULL,"
    "  enhanced INTEGER NOT NULL,"
    "  estimate INTEGER,"
    "  began TEXT NOT NULL DEFAULT (datetime('now')),"
    "  ended TEXT,"
    "  verbs INTEGER,"
    "  client_vote INTEGER,"
    "  client_reason INTEGER,"
    "  vote INTEGER,"
    "  reason INTEGER,"
    "  outcome TEXT);"
    "CREATE TABLE IF NOT EXISTS policy_sets("
    "  node TEXT PRIMARY KEY,"
    "  domain TEXT NOT NULL,"
    "  name TEXT NOT NULL,"
    "  activated TEXT NOT NULL,"
    "  default_class TEXT NOT NULL,"
    "  default_number INTEGER,"
    "  grace INTEGER NOT NULL,"
    "  v2070 INTEGER NOT NULL,"
    "  v2080 INTEGER NOT NULL,"
    "  stored TEXT NOT NULL DEFAULT (datetime('now')));"
    "CREATE TABLE IF NOT EXISTS classes("
    "  node TEXT NOT NULL REFERENCES policy_sets(node) ON DELETE CASCADE,"
    "  seq INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  number INTEGER NOT NULL,"
    "  description TEXT NOT NULL,"
    "  technique INTEGER NOT NULL,"
    "  v3050 INTEGER NOT NULL,"
    "  flag INTEGER NOT NULL,"
    "  text TEXT NOT NULL,"
    "  PRIMARY KEY(node, seq));"
    "CREATE TABLE IF NOT EXISTS copy_groups("
    "  node TEXT NOT NULL,"
    "  class_seq INTEGER NOT NULL,"
    "  seq INTEGER NOT NULL,"
    "  kind TEXT NOT NULL CHECK(kind IN ('backup', 'archive')),"
    "  name TEXT NOT NULL,"
    "  number INTEGER NOT NULL,"
    "  frequency INTEGER NOT NULL,"
    "  versions INTEGER,"
    "  versions_deleted INTEGER,"
    "  retain_extra INTEGER,"
    "  retain_only INTEGER,"
    "  retain INTEGER,"
    "  serialization INTEGER NOT NULL,"
    "  mode INTEGER NOT NULL,"
    "  destination TEXT NOT NULL,"
    "  PRIMARY KEY(node, class_seq, seq),"
    "  FOREIGN KEY(node, class_seq) REFERENCES classes(node, seq) ON DELETE CASCADE);"
    "CREATE TABLE IF NOT EXISTS option_items("
    "  node TEXT NOT NULL,"
    "  seq INTEGER NOT NULL,"
    "  id INTEGER NOT NULL,"
    "  forced INTEGER NOT NULL,"
    "  value TEXT NOT NULL,"
    "  PRIMARY KEY(node, seq));"
    "CREATE TABLE IF NOT EXISTS events("
    "  id INTEGER PRIMARY KEY,"
    "  session INTEGER NOT NULL REFERENCES sessions(id),"
    "  number INTEGER NOT NULL,"
    "  severity INTEGER NOT NULL,"
    "  inserts INTEGER NOT NULL,"
    "  codeset INTEGER NOT NULL,"
    "  insert_bytes BLOB NOT NULL,"
    "  text BLOB NOT NULL,"
    "  wanted INTEGER NOT NULL,"
    "  received TEXT NOT NULL DEFAULT (datetime('now')));"
    "CREATE TABLE IF NOT EXISTS objects("
    "  id INTEGER PRIMARY KEY,"
    "  node TEXT NOT NULL,"
    "  kind TEXT NOT NULL CHECK(kind IN ('backup', 'archive')),"
    "  fsid INTEGER NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  hl BLOB NOT NULL,"
    "  ll BLOB NOT NULL,"
    "  owner TEXT NOT NULL,"
    "  class INTEGER NOT NULL,"
    "  copy_group INTEGER NOT NULL,"
    "  attrs BLOB NOT NULL,"
    "  estimate INTEGER NOT NULL,"
    "  media_wait INTEGER NOT NULL,"
    "  description BLOB,"
    "  state INTEGER NOT NULL,"
    "  inserted TEXT NOT NULL,"
    "  second TEXT NOT NULL,"
    "  ro1 INTEGER NOT NULL, ro2 INTEGER NOT NULL, ro3 INTEGER NOT NULL, ro4 INTEGER NOT NULL, ro5 INTEGER NOT NULL,"
    "  txn INTEGER REFERENCES txns(id),"
    "  bytes INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS objects_by_name ON objects(node, kind, fsid, hl, ll, type);"
    // A directory's active versions, in the order they are answered.
    "CREATE INDEX IF NOT EXISTS objects_by_state ON objects(node, kind, fsid, state, hl, ll);"
    "CREATE TABLE IF NOT EXISTS chunks("
    "  object INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,"
    "  seq INTEGER NOT NULL,"
    "  extended INTEGER NOT NULL,"
    "  bytes BLOB NOT NULL,"
    "  PRIMARY KEY(object, seq));"
    "CREATE TABLE IF NOT EXISTS filespaces("
    "  node TEXT NOT NULL,"
    "  number INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  type TEXT NOT NULL,"
    "  info BLOB NOT NULL,"
    "  delimiter INTEGER NOT NULL,"
    "  fsinfo INTEGER NOT NULL,"
    "  occupancy INTEGER NOT NULL,"
    "  capacity INTEGER NOT NULL,"
    "  backup_start TEXT NOT NULL DEFAULT 'minus-infinity',"
    "  backup_complete TEXT NOT NULL DEFAULT 'minus-infinity',"
    "  added TEXT NOT NULL DEFAULT (datetime('now')),"
    "  PRIMARY KEY(node, number),"
    "  UNIQUE(node, name));"
    "CREATE TABLE IF NOT EXISTS rules("
    "  node TEXT NOT NULL,"
    "  number INTEGER NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  node_pattern TEXT NOT NULL,"
    "  user_pattern TEXT NOT NULL,"
    "  fsid INTEGER NOT NULL,"
    "  hl BLOB NOT NULL,"
    "  ll BLOB NOT NULL,"
    "  defined TEXT NOT NULL DEFAULT (datetime('now')),"
    "  PRIMARY KEY(node, number));"
    "CREATE TABLE IF NOT EXISTS restores("
    "  number INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  node TEXT NOT NULL,"
    "  owner TEXT NOT NULL,"
    "  fsid INTEGER NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  hl BLOB NOT NULL,"
    "  ll BLOB NOT NULL,"
    "  pit TEXT NOT NULL,"
    "  started TEXT NOT NULL,"
    "  request BLOB NOT NULL,"
    "  options BLOB NOT NULL,"
    "  done INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS schedules("
    "  node TEXT NOT NULL,"
    "  seq INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  description TEXT NOT NULL,"
    "  minutes INTEGER NOT NULL,"
    "  action INTEGER NOT NULL,"
    "  options TEXT NOT NULL,"
    "  objects TEXT NOT NULL,"
    "  number INTEGER NOT NULL,"
    "  first_count INTEGER NOT NULL,"
    "  first_unit INTEGER NOT NULL,"
    "  second_count INTEGER NOT NULL,"
    "  second_unit INTEGER NOT NULL,"
    "  day_of_week INTEGER NOT NULL,"
    "  date TEXT NOT NULL,"
    "  PRIMARY KEY(node, seq));"
    "CREATE TABLE IF NOT EXISTS sched_reports("
    "  id INTEGER PRIMARY KEY,"
    "  session INTEGER NOT NULL REFERENCES sessions(id),"
    "  kind TEXT NOT NULL CHECK(kind IN ('start', 'result')),"
    "  node TEXT NOT NULL,"
    "  event TEXT NOT NULL,"
    "  start TEXT NOT NULL,"
    "  flag INTEGER,"
    "  result INTEGER,"
    "  reply INTEGER NOT NULL,"
    "  received TEXT NOT NULL DEFAULT (datetime('now')));";

// The database holds passwords: create it owner-only before SQLite opens it
// (its journal takes the same mode), and never through a link.
bool createPrivate(const std::string& path, std::string& err) {
  // The mode counts only when the file is created; one that exists keeps its own. O_NOFOLLOW makes
  // the call fail when the last part of the path is a symbolic link.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    err = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // Asks the open descriptor and not the path, so the answer is about the very file that was
  // opened.
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) err = path + ": not a regular file";
  return regular;
}

}  // namespace

// An empty dir skips the directory and file steps and leaves the path at ":memory:", a database
// that ends with its connection. On failure the result is null and err holds the path and the
// reason.
std::unique_ptr<Store> Store::open(const std::string& dir, std::string& err) {
  std::string path = ":memory:";
  if (!dir.empty()) {
    // A directory that exists already is used as it is. Only the last part of the path is created,
    // so its parent must exist.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      err = dir + ": " + std::strerror(errno);
      return nullptr;
    }
    path = dir + "/standin.db";
    if (!createPrivate(path, err)) return nullptr;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  // The Store takes the handle before rc is looked at, because SQLite can return a handle even
  // when opening fails and it still has to be closed. Both early returns below leave that to the
  // destructor; closing a null handle does nothing.
  std::unique_ptr<Store> store(new Store(db));
  if (rc != SQLITE_OK) {
    err = path + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
    return nullptr;
  }
  if (!store->prepareSchema()) {
    // Copies the message while the store still exists; returning destroys it.
    err = path + ": " + store->error_;
    return nullptr;
  }
  return store;
}

// The kept statements go first, since sqlite3_close refuses to close a connection that still has
// some. The map is also keyed by the handle's address, which a later connection could be given
// again. A transaction still open is rolled back by the close, so the last turn has to be ended
// before this.
Store::~Store() {
  StmtCache::forget(db_);
  sqlite3_close(db_);
}

// Returns false so that a caller can write "return fail(...)" or "|| fail(...)". Call it right
// after the failing step: the next SQLite call on the connection may replace the message it reads.
bool Store::fail(const char* what) {
  error_ = std::string(what) + ": " + sqlite3_errmsg(db_);
  return false;
}

bool Store::prepareSchema() {
  sqlite3_busy_timeout(db_, 2000);
  // The store's own records (sessions, transactions, events) are written
  // without waiting for the disk: a killed run loses none of them, only
  // the machine's own end could. What a client commits waits for it
  // (beginBatch), as a server's commit does.
  // The write-ahead log: a small transaction appends to it, and readers
  // (the tests) go on reading while the stand-in writes.
  if (sqlite3_exec(db_,
                   "PRAGMA foreign_keys=ON; PRAGMA synchronous=OFF; PRAGMA journal_mode=WAL; "
                   "PRAGMA journal_size_limit=4194304;",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    return fail("pragmas");
  // IMMEDIATE takes the write lock at once, so two processes opening the same store do these steps
  // one after the other.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("begin");
  // From here on ok carries the outcome: once it is false, the && chains skip the later steps and
  // error_ keeps the first reason.
  bool ok = sqlite3_exec(db_, kSchemaSql, nullptr, nullptr, nullptr) == SQLITE_OK || fail("schema");
  if (ok) {
    // Stores are a test run's own: one of another layout is refused, not converted.
    Stmt q(db_, "SELECT value FROM meta WHERE key='schema'");
    // A new store has no such row and passes. With kSchema at 6, a stored 5 is reported as "an
    // older" and a 7 as "a newer", and either one leads to the rollback.
    if (q.step() == SQLITE_ROW && q.int64(0) != kSchema) {
      error_ = std::string("store written by ") + (q.int64(0) > kSchema ? "a newer" : "an older") +
               " stand-in (schema " + std::to_string(q.int64(0)) + ")";
      ok = false;
    }
  }
  ok = ok && (Stmt(db_, "INSERT INTO meta VALUES('schema', ?1) ON CONFLICT(key) DO UPDATE SET value=?1")
                  .bind(1, kSchema)
                  .run() ||
              fail("schema version"));
  // Sessions and transactions that an earlier run left open (it was
  // killed) end here: no transaction of the store stays without an outcome.
  ok = ok && (Stmt(db_, "UPDATE txns SET ended=datetime('now'), outcome='lost' WHERE outcome IS NULL").run() ||
              fail("open transactions"));
  // A null ended column is what marks a session as open; beginSession leaves it so and endSession
  // fills it.
  ok = ok && (Stmt(db_, "UPDATE sessions SET ended=datetime('now'), end_reason='lost' WHERE ended IS NULL").run() ||
              fail("open sessions"));
  // The first open inserts 1 and each later one adds 1, so a third successful open reads back 3
  // below. An open that fails is rolled back and does not count.
  ok = ok && (Stmt(db_, "INSERT INTO meta VALUES('runs', 1) ON CONFLICT(key) DO UPDATE SET value=value+1").run() ||
              fail("run count"));
  if (ok) {
    Stmt q(db_, "SELECT value FROM meta WHERE key='runs'");
    ok = q.step() == SQLITE_ROW || fail("run count");
    if (ok) run_ = q.int64(0);
  }
  // A failed rollback is not reported, as error_ already holds the reason that led to it. If the
  // commit fails, open drops the store and closing the connection discards the transaction.
  if (sqlite3_exec(db_, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK && ok) return fail("commit");
  return ok;
}

// Without a password both password and password_set become NULL. For a known name the update
// replaces these two and clears expired, but keeps registered, origin and contact.
int Store::putNode(const std::string& name, const std::optional<std::string>& password) {
  Stmt st(db_,
          "INSERT INTO nodes(name, password, password_set) VALUES(?1, ?2, CASE WHEN ?2 IS NULL THEN NULL "
          "ELSE datetime('now') END) ON CONFLICT(name) DO UPDATE SET password=excluded.password, "
          "password_set=excluded.password_set, expired=0");
  st.bind(1, name);
  if (password)
    st.bind(2, *password);
  else
    st.bindNull(2);
  return st.run() ? 0 : (fail("node"), -1);
}

// A new row takes password_set from the column's default; the update has to set it itself, since
// defaults apply only to inserts.
int Store::putAdmin(const std::string& name, const std::string& password) {
  Stmt st(db_,
          "INSERT INTO admins(name, password) VALUES(?1, ?2) ON CONFLICT(name) DO UPDATE SET "
          "password=excluded.password, password_set=datetime('now'), expired=0");
  return st.bind(1, name).bind(2, password).run() ? 0 : (fail("admin"), -1);
}

// The table of each role; never a value from outside.
static const char* table(Role role) { return role == Role::Node ? "nodes" : "admins"; }

// Tells an unknown name from an SQLite failure by the text left in error_; the result is -1 for
// both.
int Store::expire(Role role, const std::string& name) {
  // SQL parameters can stand for values but not for table names, so the table is spliced in from
  // the two fixed names. Each role thus has its own SQL text and its own kept statement.
  Stmt st(db_, std::string("UPDATE ") + table(role) + " SET expired=1 WHERE name=?1");
  if (!st.bind(1, name).run()) return (fail("expire"), -1);
  // SQLite counts the rows the WHERE matched, even if their values stay the same, so expiring a
  // password twice still gives 0.
  if (sqlite3_changes(db_) == 1) return 0;
  error_ = name + ": no such " + (role == Role::Node ? "node" : "administrator");
  return -1;
}

// Gives nullopt both for an unknown name and when the read fails.
std::optional<Principal> Store::principal(Role role, const std::string& name) {
  Stmt q(db_, std::string("SELECT password, expired FROM ") + table(role) + " WHERE name=?1");
  q.bind(1, name);
  if (q.step() != SQLITE_ROW) return std::nullopt;
  Principal p;
  // A NULL password leaves the optional empty, which differs from a password that is the empty
  // string; text() alone would return an empty string for both.
  if (!q.null(0)) p.password = q.text(0);
  p.expired = q.int64(1) != 0;
  return p;
}

// The row must exist already. An unknown name gives -1 and, unlike in expire, leaves error_
// untouched.
int Store::setPassword(Role role, const std::string& name, const std::string& password) {
  Stmt st(db_, std::string("UPDATE ") + table(role) +
                   " SET password=?2, password_set=datetime('now'), expired=0 WHERE name=?1");
  if (!st.bind(1, name).bind(2, password).run()) return (fail("password"), -1);
  return sqlite3_changes(db_) == 1 ? 0 : -1;
}

// A plain INSERT with no conflict clause: a name already in nodes breaks the primary key and gives
// -1, so a registration cannot replace an existing node's password as putNode does.
int Store::registerNode(const std::string& name, const std::string& password, const std::string& contact) {
  Stmt st(db_,
          "INSERT INTO nodes(name, password, password_set, origin, contact) VALUES(?1, ?2, datetime('now'), "
          "'registered', ?3)");
  return st.bind(1, name).bind(2, password).bind(3, contact).run() ? 0 : (fail("registration"), -1);
}

// Autocommit is on exactly when no transaction is open, so a second call, or one made during a
// batch, does nothing.
void Store::beginTurn() {
  if (sqlite3_get_autocommit(db_) && !Stmt(db_, "BEGIN").run()) fail("begin");
}

// Commits whichever transaction is open. Calling it between beginBatch and commitBatch would
// commit the client's changes early.
void Store::endTurn() {
  if (!sqlite3_get_autocommit(db_) && !Stmt(db_, "COMMIT").run()) {
    fail("commit");
    // A commit that fails, for instance on a busy database, can leave the transaction open.
    // Rolling back loses the turn's records but lets the next beginTurn start a new one.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

// The turn has to end first: SQLite allows neither a BEGIN inside a transaction nor a change of
// synchronous there. With FULL, the commit of this batch waits until the log has reached the disk.
bool Store::beginBatch() {
  endTurn();
  return sqlite3_exec(db_, "PRAGMA synchronous=FULL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK ||
         fail("begin");
}
// The setting returns to OFF only after the commit has closed the transaction, as it could not
// change before. When the commit fails, it stays at FULL.
bool Store::commitBatch() {
  bool ok = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK || fail("commit");
  if (ok) sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  return ok;
}
void Store::rollbackBatch() { sqlite3_exec(db_, "ROLLBACK; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr); }

// Expects a query whose first column is text. An error ends the loop just as the last row does, so
// the caller gets the names read up to then.
static std::vector<std::string> names(sqlite3* db, const char* sql) {
  std::vector<std::string> out;
  Stmt q(db, sql);
  while (q.step() == SQLITE_ROW) out.push_back(q.text(0));
  return out;
}

std::vector<std::string> Store::nodeNames() { return names(db_, "SELECT name FROM nodes ORDER BY name"); }
std::vector<std::string> Store::adminNames() { return names(db_, "SELECT name FROM admins ORDER BY name"); }
std::vector<std::string> Store::policyNodes() { return names(db_, "SELECT node FROM policy_sets ORDER BY node"); }

// Counts the sessions of all runs in the store, ended or not; -1 means the read failed.
std::int64_t Store::sessionCount() {
  Stmt q(db_, "SELECT count(*) FROM sessions");
  return q.step() == SQLITE_ROW ? q.int64(0) : -1;
}

// Leaves started to the column's default and the sign-on columns empty for the record functions
// below to fill.
std::int64_t Store::beginSession(int conn, const std::string& peer) {
  Stmt st(db_, "INSERT INTO sessions(run, conn, peer) VALUES(?1, ?2, ?3)");
  if (!st.bind(1, run_).bind(2, conn).bind(3, peer).run()) return (fail("session"), -1);
  // The id column is an INTEGER PRIMARY KEY and so the same as the rowid. It has to be read before
  // another insert on this connection changes it.
  return sqlite3_last_insert_rowid(db_);
}

// Takes the id from beginSession. When that was -1 there is no row to update, so this and the
// record functions below return at once, and a caller need not check.
void Store::endSession(std::int64_t id, const SessionTotals& t, const std::string& reason) {
  if (id < 0) return;
  Stmt st(db_,
          "UPDATE sessions SET ended=datetime('now'), end_reason=?2, verbs_in=?3, verbs_out=?4, bytes_in=?5, "
          "bytes_out=?6 WHERE id=?1");
  st.bind(1, id).bind(2, reason);
  st.bind(3, static_cast<std::int64_t>(t.verbsIn)).bind(4, static_cast<std::int64_t>(t.verbsOut));
  st.bind(5, static_cast<std::int64_t>(t.bytesIn)).bind(6, static_cast<std::int64_t>(t.bytesOut));
  if (!st.run()) fail("session end");
}

// The name is kept as it was given, known or not. The node column is filled only for a node client
// whose name is in nodes: an administrator who shares a node's name, or a node that is unknown,
// gets NULL there.
void Store::recordSignOn(std::int64_t session, const SignOnRecord& r) {
  if (session < 0) return;
  // node names the row of nodes only when there is one: it is a reference.
  Stmt st(db_,
          "UPDATE sessions SET signon_name=?2, client_kind=?3, session_type=?4, owner=?5, signon_result=?6, "
          "node=(SELECT name FROM nodes WHERE name=?2 AND ?3='node') WHERE id=?1");
  st.bind(1, session).bind(2, r.name).bind(3, std::string(r.node ? "node" : "admin"));
  st.bind(4, r.sessionType).bind(5, r.owner).bind(6, r.result);
  if (!st.run()) fail("sign-on");
}

// Kept apart from recordSignOn, which stores what was asked and the result: a session that gets no
// further keeps signed_on at 0.
void Store::recordSignedOn(std::int64_t session, bool authenticated) {
  if (session < 0) return;
  Stmt st(db_, "UPDATE sessions SET signed_on=1, authenticated=?2 WHERE id=?1");
  if (!st.bind(1, session).bind(2, authenticated ? 1 : 0).run()) fail("signed on");
}

// The column references admins(name) and foreign keys are enforced, so a name without a row there
// is refused and the failure lands in error_.
void Store::recordAdmin(std::int64_t session, const std::string& admin) {
  if (session < 0) return;
  Stmt st(db_, "UPDATE sessions SET admin=?2 WHERE id=?1");
  if (!st.bind(1, session).bind(2, admin).run()) fail("administrator");
}

// Sets the flag only. The session still counts as open until endSession writes its end.
void Store::recordSignOff(std::int64_t session) {
  if (session < 0) return;
  Stmt st(db_, "UPDATE sessions SET signed_off=1 WHERE id=?1");
  if (!st.bind(1, session).run()) fail("sign-off");
}

// Writes the row in one insert: began comes from the caller, while ended is the time of this call.
// The session must have a row, since the column is an enforced reference.
std::int64_t Store::recordTxn(std::int64_t session, const TxnBegin& b, const TxnEnd& e) {
  if (session < 0) return -1;
  Stmt st(db_,
          "INSERT INTO txns(session, number, enhanced, estimate, began, ended, verbs, client_vote, client_reason, "
          "vote, reason, outcome) VALUES(?1, ?2, ?3, ?4, ?5, datetime('now'), ?6, ?7, ?8, ?9, ?10, ?11)");
  st.bind(1, session).bind(2, static_cast<std::int64_t>(b.number)).bind(3, b.enhanced ? 1 : 0);
  // An estimate is kept only for an enhanced transaction; otherwise the column is NULL, so that an
  // estimate of 0 can be told from none.
  if (b.enhanced)
    st.bind(4, static_cast<std::int64_t>(b.estimate));
  else
    st.bindNull(4);
  st.bind(5, b.began).bind(6, static_cast<std::int64_t>(e.verbs)).bind(11, e.outcome);
  // A transaction that ended without a vote keeps it empty: the client's
  // when the server ended it (a query), both when the session did.
  if (e.clientVote)
    st.bind(7, e.clientVote).bind(8, e.clientReason);
  else
    st.bindNull(7).bindNull(8);
  // A reason is stored only along with its vote. With clientVote 0, vote 2 and reason 5, the four
  // columns hold NULL, NULL, 2 and 5.
  if (e.vote)
    st.bind(9, e.vote).bind(10, e.reason);
  else
    st.bindNull(9).bindNull(10);
  if (!st.run()) return (fail("transaction"), -1);
  return sqlite3_last_insert_rowid(db_);
}

}  // namespace zqs
