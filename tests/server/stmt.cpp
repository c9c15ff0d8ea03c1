/*
 * Keeps one prepared statement per database handle and SQL text, for the whole process. Borrowing
 * prepares a text on first use and marks it lent until its borrower clears the mark. Forgetting a
 * handle finalises its statements, which ends every pointer to them.
 */
#include "stmt.h"

#include <unordered_map>

namespace zqs {
namespace {

// Together with std::equal_to<>, lets find look up a string_view without building a std::string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

using Texts = std::unordered_map<std::string, StmtCache::Entry, TextHash, std::equal_to<>>;

// The stand-in is one thread; a contact's process never touches the store.
std::unordered_map<sqlite3*, Texts>& kept() {
  static std::unordered_map<sqlite3*, Texts> all;
  return all;
}

sqlite3_stmt* prepare(sqlite3* db, std::string_view sql, unsigned flags) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return nullptr;
  }
  return st;
}

}  // namespace

StmtCache::Entry* StmtCache::borrow(sqlite3* db, std::string_view sql, sqlite3_stmt*& st) {
  Texts& texts = kept()[db];
  auto it = texts.find(sql);
  if (it == texts.end()) {
    sqlite3_stmt* fresh = prepare(db, sql, SQLITE_PREPARE_PERSISTENT);
    if (!fresh) {
      st = nullptr;
      return nullptr;
    }
    // Growing the map does not move its elements, so an Entry pointer already handed out stays
    // valid.
    it = texts.emplace(std::string(sql), Entry{fresh, false}).first;
  }
  if (it->second.lent) {
    st = prepare(db, sql, 0);
    return nullptr;
  }
  it->second.lent = true;
  st = it->second.st;
  return &it->second;
}

void StmtCache::forget(sqlite3* db) {
  auto it = kept().find(db);
  if (it == kept().end()) return;
  for (auto& [sql, e] : it->second) sqlite3_finalize(e.st);
  kept().erase(it);
}

}  // namespace zqs
