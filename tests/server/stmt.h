// One prepared SQLite statement with its values bound, never spliced into
// the SQL text. The store's own files share it.
//
// Statements are prepared once per database and SQL text and kept for the
// store's life (a directory's query runs a handful of them, and preparing
// costs more than running most); a Stmt borrows one, and gives it back
// reset with its values cleared. A text already borrowed (a routine that
// runs itself again while its statement steps) gets one of its own,
// finalised with it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "netdate.h"

namespace zqs {

class StmtCache {
 public:
  struct Entry {
    sqlite3_stmt* st = nullptr;
    bool lent = false;
  };
  // The kept statement of sql for db, prepared when first asked for, lent
  // to the caller; st is set to it. When it is lent already, st is a
  // statement of the caller's own and the result null (as when SQLite
  // refuses the text: st null too).
  static Entry* borrow(sqlite3* db, std::string_view sql, sqlite3_stmt*& st);
  // Finalises every statement kept for db, before it is closed.
  static void forget(sqlite3* db);
};

class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql) { entry_ = StmtCache::borrow(db, sql, st_); }
  ~Stmt() {
    if (!entry_) {
      sqlite3_finalize(st_);
      return;
    }
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    entry_->lent = false;
  }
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
  Stmt& bind(int i, std::span<const std::uint8_t> v) {
    // A zero-length blob is still a blob, not NULL.
    static const std::uint8_t kNone = 0;
    ok_ = ok_ && st_ &&
          sqlite3_bind_blob(st_, i, v.empty() ? &kNone : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) ==
              SQLITE_OK;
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
  bool null(int col) { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
  std::vector<std::uint8_t> blob(int col) {
    auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st_, col));
    return p ? std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(st_, col)) : std::vector<std::uint8_t>();
  }
  std::string text(int col) {
    auto* p = sqlite3_column_text(st_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st_, col)))
             : std::string();
  }

 private:
  sqlite3_stmt* st_ = nullptr;
  StmtCache::Entry* entry_ = nullptr;
  bool ok_ = true;
};

// Minus and plus infinity do not read back through parseNetworkDate (year
// 0, month 0; year 65535): they are kept by their own words.
inline std::string storedDate(const NetworkDate& d) {
  if (d == kMinusInfinity) return "minus-infinity";
  if (d == kPlusInfinity) return "plus-infinity";
  return dateText(d);
}

inline NetworkDate loadedDate(const std::string& text) {
  if (text == "plus-infinity") return kPlusInfinity;
  NetworkDate d = kMinusInfinity;
  parseNetworkDate(text, d);
  return d;
}

}  // namespace zqs
