// The store's side of the administrative commands.
#include <sqlite3.h>

#include "stmt.h"
#include "store.h"

namespace zqs {

// A node without a contact comes back with an empty string, so callers can't tell a missing
// contact from an empty one.
std::vector<Store::NodeRow> Store::nodeRows() {
  std::vector<NodeRow> out;
  Stmt q(db_, "SELECT name, registered, origin, COALESCE(contact, ''), expired FROM nodes ORDER BY name");
  while (q.step() == SQLITE_ROW) out.push_back({q.text(0), q.text(1), q.text(2), q.text(3), q.int64(4) != 0});
  return out;
}

std::vector<Store::AdminRow> Store::adminRows() {
  std::vector<AdminRow> out;
  Stmt q(db_, "SELECT name, expired FROM admins ORDER BY name");
  while (q.step() == SQLITE_ROW) out.push_back({q.text(0), q.int64(1) != 0});
  return out;
}

// Only sessions of the current run are listed, though the table keeps those of earlier runs too.
// Columns still NULL, such as the name before sign-on, are returned as empty text or 0.
std::vector<Store::SessionRow> Store::sessionRows() {
  std::vector<SessionRow> out;
  Stmt q(db_,
         "SELECT id, COALESCE(signon_name, ''), COALESCE(client_kind, ''), started, COALESCE(session_type, 0), "
         "verbs_in, bytes_in FROM sessions WHERE run=?1 ORDER BY id");
  q.bind(1, run_);
  while (q.step() == SQLITE_ROW)
    out.push_back({q.int64(0), q.text(1), q.text(2), q.text(3), q.int64(4), q.int64(5), q.int64(6)});
  return out;
}

std::vector<std::string> Store::eventTexts() {
  std::vector<std::string> out;
  Stmt q(db_, "SELECT text FROM events ORDER BY id");
  while (q.step() == SQLITE_ROW) {
    // Reading the column as a blob and copying by length keeps text that contains zero bytes
    // whole.
    auto b = q.blob(0);
    out.emplace_back(b.begin(), b.end());
  }
  return out;
}

// Returns 0 when the node is removed and -1 otherwise; an unknown name returns before anything is
// changed and without going through fail().
int Store::removeNode(const std::string& name) {
  if (!principal(Role::Node, name)) return -1;
  // Rows that name the node go first and the node itself last, and the chain stops at the first
  // statement that fails. Sessions are kept as history: they lose only their node link, and
  // signon_name stays.
  bool ok = Stmt(db_, "DELETE FROM option_items WHERE node=?1").bind(1, name).run() &&
            Stmt(db_, "DELETE FROM copy_groups WHERE node=?1").bind(1, name).run() &&
            Stmt(db_, "DELETE FROM classes WHERE node=?1").bind(1, name).run() &&
            Stmt(db_, "DELETE FROM policy_sets WHERE node=?1").bind(1, name).run() &&
            Stmt(db_, "UPDATE sessions SET node=NULL WHERE node=?1").bind(1, name).run() &&
            Stmt(db_, "DELETE FROM nodes WHERE name=?1").bind(1, name).run();
  return ok ? 0 : (fail("remove node"), -1);
}

}  // namespace zqs
