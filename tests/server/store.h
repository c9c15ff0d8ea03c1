// The stand-in's store: an SQLite database in DIR/standin.db, or in memory.
// Every change is its own transaction, so what a run has written survives a
// restart, a kill included. Every value that comes from outside is bound,
// never spliced into the SQL text.
//
//   meta(key, value)       "schema" (layout version), "runs" (runs so far)
//   nodes(name, ...)       nodes the server knows, names upper-cased
//   sessions(id, ...)      one row per connection accepted
//
// The tables of file spaces, versions and copies come with the verbs that
// fill them, each raising "schema".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace zqs {

struct SessionTotals {
  std::uint64_t verbsIn = 0, verbsOut = 0, bytesIn = 0, bytesOut = 0;
};

class Store {
 public:
  // Opens (and creates) the store and counts this run. dir empty: in memory.
  // Returns none and sets err when the store cannot be had.
  static std::unique_ptr<Store> open(const std::string& dir, std::string& err);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  std::int64_t run() const { return run_; }
  // Registers the node, or sets its password when it is known. 0, or -1.
  int putNode(const std::string& name, const std::optional<std::string>& password);
  std::vector<std::string> nodeNames();
  std::int64_t sessionCount();
  // A row for a connection just accepted; its id, or -1.
  std::int64_t beginSession(int conn, const std::string& peer);
  void endSession(std::int64_t id, const SessionTotals& totals, const std::string& reason);
  const std::string& lastError() const { return error_; }

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  bool prepareSchema();
  bool fail(const char* what);
  sqlite3* db_;
  std::int64_t run_ = 0;
  std::string error_;
};

}  // namespace zqs
