#include "store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace zqs {
namespace {

constexpr std::int64_t kSchema = 1;

constexpr const char* kSchemaSql =
    "CREATE TABLE IF NOT EXISTS meta("
    "  key TEXT PRIMARY KEY,"
    "  value INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS nodes("
    "  name TEXT PRIMARY KEY,"
    "  password TEXT,"
    "  password_set TEXT,"
    "  registered TEXT NOT NULL DEFAULT (datetime('now')));"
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
    "  bytes_out INTEGER NOT NULL DEFAULT 0);";

// One prepared statement, finalised on every path.
class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK) st_ = nullptr;
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  explicit operator bool() const { return st_ != nullptr; }
  Stmt& bind(int i, std::int64_t v) {
    ok_ = ok_ && st_ && sqlite3_bind_int64(st_, i, v) == SQLITE_OK;
    return *this;
  }
  Stmt& bind(int i, const std::string& v) {
    ok_ = ok_ && st_ && sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    return *this;
  }
  Stmt& bindNull(int i) {
    ok_ = ok_ && st_ && sqlite3_bind_null(st_, i) == SQLITE_OK;
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE, or an error code.
  int step() { return ok_ && st_ ? sqlite3_step(st_) : SQLITE_ERROR; }
  bool run() { return step() == SQLITE_DONE; }
  std::int64_t int64(int col) { return sqlite3_column_int64(st_, col); }
  std::string text(int col) {
    auto* p = sqlite3_column_text(st_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st_, col)))
             : std::string();
  }

 private:
  sqlite3_stmt* st_ = nullptr;
  bool ok_ = true;
};

// The database holds passwords: create it owner-only before SQLite opens it
// (its journal takes the same mode), and never through a link.
bool createPrivate(const std::string& path, std::string& err) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    err = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) err = path + ": not a regular file";
  return regular;
}

}  // namespace

std::unique_ptr<Store> Store::open(const std::string& dir, std::string& err) {
  std::string path = ":memory:";
  if (!dir.empty()) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      err = dir + ": " + std::strerror(errno);
      return nullptr;
    }
    path = dir + "/standin.db";
    if (!createPrivate(path, err)) return nullptr;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  std::unique_ptr<Store> store(new Store(db));
  if (rc != SQLITE_OK) {
    err = path + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
    return nullptr;
  }
  if (!store->prepareSchema()) {
    err = path + ": " + store->error_;
    return nullptr;
  }
  return store;
}

Store::~Store() { sqlite3_close(db_); }

bool Store::fail(const char* what) {
  error_ = std::string(what) + ": " + sqlite3_errmsg(db_);
  return false;
}

bool Store::prepareSchema() {
  sqlite3_busy_timeout(db_, 2000);
  if (sqlite3_exec(db_, "PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr) != SQLITE_OK)
    return fail("pragmas");
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("begin");
  bool ok = sqlite3_exec(db_, kSchemaSql, nullptr, nullptr, nullptr) == SQLITE_OK || fail("schema");
  if (ok) {
    Stmt q(db_, "SELECT value FROM meta WHERE key='schema'");
    if (q.step() == SQLITE_ROW && q.int64(0) > kSchema) {
      error_ = "store written by a newer stand-in (schema " + std::to_string(q.int64(0)) + ")";
      ok = false;
    }
  }
  ok = ok && (Stmt(db_, "INSERT INTO meta VALUES('schema', ?1) ON CONFLICT(key) DO UPDATE SET value=?1")
                  .bind(1, kSchema)
                  .run() ||
              fail("schema version"));
  ok = ok && (Stmt(db_, "INSERT INTO meta VALUES('runs', 1) ON CONFLICT(key) DO UPDATE SET value=value+1").run() ||
              fail("run count"));
  if (ok) {
    Stmt q(db_, "SELECT value FROM meta WHERE key='runs'");
    ok = q.step() == SQLITE_ROW || fail("run count");
    if (ok) run_ = q.int64(0);
  }
  if (sqlite3_exec(db_, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK && ok) return fail("commit");
  return ok;
}

int Store::putNode(const std::string& name, const std::optional<std::string>& password) {
  Stmt st(db_,
          "INSERT INTO nodes(name, password, password_set) VALUES(?1, ?2, CASE WHEN ?2 IS NULL THEN NULL "
          "ELSE datetime('now') END) ON CONFLICT(name) DO UPDATE SET password=excluded.password, "
          "password_set=excluded.password_set");
  st.bind(1, name);
  if (password)
    st.bind(2, *password);
  else
    st.bindNull(2);
  return st.run() ? 0 : (fail("node"), -1);
}

std::vector<std::string> Store::nodeNames() {
  std::vector<std::string> names;
  Stmt q(db_, "SELECT name FROM nodes ORDER BY name");
  while (q.step() == SQLITE_ROW) names.push_back(q.text(0));
  return names;
}

std::int64_t Store::sessionCount() {
  Stmt q(db_, "SELECT count(*) FROM sessions");
  return q.step() == SQLITE_ROW ? q.int64(0) : -1;
}

std::int64_t Store::beginSession(int conn, const std::string& peer) {
  Stmt st(db_, "INSERT INTO sessions(run, conn, peer) VALUES(?1, ?2, ?3)");
  if (!st.bind(1, run_).bind(2, conn).bind(3, peer).run()) return (fail("session"), -1);
  return sqlite3_last_insert_rowid(db_);
}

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

}  // namespace zqs
