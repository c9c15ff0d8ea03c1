// The store's backup versions and archive copies with their data.
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "pattern.h"
#include "stmt.h"
#include "store.h"

namespace zqs {
namespace {

// readObject() takes these columns by position, so a change in their order or number must be made
// there too: id is 0, ro1 to ro5 are 17 to 21 and txn is 22.
constexpr const char* kColumns =
    "id, node, kind, fsid, type, hl, ll, owner, class, copy_group, attrs, estimate, media_wait, description, state, "
    "inserted, second, ro1, ro2, ro3, ro4, ro5, txn";

// Expects q to stand on a row selected with kColumns. SQLite integers are signed 64-bit, so each
// is cast back to the width of its field.
ObjectRecord readObject(Stmt& q) {
  ObjectRecord o;
  o.id = q.int64(0);
  o.node = q.text(1);
  o.archive = q.text(2) == "archive";
  o.fsid = static_cast<std::uint32_t>(q.int64(3));
  o.type = static_cast<std::uint8_t>(q.int64(4));
  o.hl = q.blob(5);
  o.ll = q.blob(6);
  o.owner = q.text(7);
  o.mgmtClass = static_cast<std::uint32_t>(q.int64(8));
  o.copyGroup = static_cast<std::uint32_t>(q.int64(9));
  o.attrs = q.blob(10);
  o.estimate = static_cast<std::uint64_t>(q.int64(11));
  o.mediaWait = static_cast<std::uint8_t>(q.int64(12));
  o.description = q.blob(13);
  o.state = static_cast<std::uint8_t>(q.int64(14));
  o.inserted = loadedDate(q.text(15));
  o.second = loadedDate(q.text(16));
  for (int i = 0; i < 5; i++) o.order[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(q.int64(17 + i));
  // A NULL transaction is -1 in the record, the reverse of what insertObject() writes for a
  // negative txn.
  o.txn = q.null(22) ? -1 : q.int64(22);
  return o;
}

// Makes five order words from an id, the most significant first. Id 5 gives {0, 0, 0, 0, 5} for
// Insert and {0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFA} for Reverse, where id 6 ends in 0xFFFFFFF9 and so
// sorts before it. Spread puts 0xFFFFFFFA in the first word, which makes neighbouring ids differ
// there already.
std::array<std::uint32_t, 5> orderOf(std::uint64_t id, RestoreOrder how) {
  auto high = static_cast<std::uint32_t>(id >> 32), low = static_cast<std::uint32_t>(id);
  switch (how) {
    case RestoreOrder::Insert: return {0, 0, 0, high, low};
    case RestoreOrder::Reverse: return {0, 0, 0, ~high, ~low};
    case RestoreOrder::Spread: return {~low, 0, 0, high, low};
  }
  return {};
}

// The WHERE clause of a backup version by its key; ?1 to ?5 bound by bindKey.
constexpr const char* kKeyWhere = "node=?1 AND kind='backup' AND fsid=?2 AND type=?3 AND hl=?4 AND ll=?5";

// Takes ?1 to ?5, so statements built on kKeyWhere number their own values from ?6.
Stmt& bindKey(Stmt& st, const ObjectKey& k) {
  return st.bind(1, k.node).bind(2, k.fsid).bind(3, k.type).bind(4, k.hl).bind(5, k.ll);
}

}  // namespace

// Stores the object and its data and returns 1, or -1 on failure. It also fills in o: the id,
// order and insertion date, and for a backup the state and second date, whatever the caller had
// put there.
int Store::insertObject(ObjectRecord& o, const std::vector<Chunk>& chunks, const NetworkDate& now) {
  // The base is a floor, not an offset: with base 1000 and a stored value of 7 the object gets
  // 1000, and with a stored value of 1200 it gets 1200.
  std::int64_t next = static_cast<std::int64_t>(objectIdBase_);
  {
    Stmt q(db_, "SELECT value FROM meta WHERE key='next_object'");
    if (q.step() == SQLITE_ROW) next = std::max(next, q.int64(0));
  }
  o.id = next;
  o.order = orderOf(static_cast<std::uint64_t>(o.id), restoreOrder_);
  o.inserted = now;
  // A new backup becomes the active version. The previous one must be deactivated before the
  // insert, because the update matches by key and state 1 and would catch the new row as well.
  // Archive copies never replace each other and keep the state and second date they came with.
  if (!o.archive) {
    o.state = 1;
    o.second = kMinusInfinity;
    ObjectKey k{o.node, o.fsid, o.type, o.hl, o.ll};
    if (deactivate(k, now) < 0) return -1;
  }
  // The total size is stored with the object, so it can be known without reading the chunks.
  std::uint64_t bytes = 0;
  for (const auto& c : chunks) bytes += c.bytes.size();
  Stmt st(db_,
          "INSERT INTO objects(id, node, kind, fsid, type, hl, ll, owner, class, copy_group, attrs, estimate, "
          "media_wait, description, state, inserted, second, ro1, ro2, ro3, ro4, ro5, txn, bytes) "
          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, "
          "?22, ?23, ?24)");
  st.bind(1, o.id).bind(2, o.node).bind(3, std::string(o.archive ? "archive" : "backup")).bind(4, o.fsid);
  st.bind(5, o.type).bind(6, o.hl).bind(7, o.ll).bind(8, o.owner).bind(9, o.mgmtClass).bind(10, o.copyGroup);
  st.bind(11, o.attrs).bind(12, static_cast<std::int64_t>(o.estimate)).bind(13, o.mediaWait);
  if (o.archive)
    st.bind(14, o.description);
  else
    st.bindNull(14);
  st.bind(15, o.state).bind(16, storedDate(o.inserted)).bind(17, storedDate(o.second));
  for (int i = 0; i < 5; i++) st.bind(18 + i, o.order[static_cast<std::size_t>(i)]);
  if (o.txn >= 0)
    st.bind(23, o.txn);
  else
    st.bindNull(23);
  if (!st.bind(24, static_cast<std::int64_t>(bytes)).run()) return (fail("object"), -1);
  // The sequence number is the chunk's place in the vector, and chunks() sorts by it to return the
  // data in the same order.
  for (std::size_t i = 0; i < chunks.size(); i++) {
    Stmt c(db_, "INSERT INTO chunks(object, seq, extended, bytes) VALUES(?1, ?2, ?3, ?4)");
    c.bind(1, o.id).bind(2, static_cast<std::int64_t>(i)).bind(3, chunks[i].extended ? 1 : 0).bind(4, chunks[i].bytes);
    if (!c.run()) return (fail("object data"), -1);
  }
  // The counter is stored as the id just used plus one, by an insert the first time and an update
  // later. As ids come from here and not from the highest row, deleting an object does not free
  // its id for reuse.
  Stmt m(db_, "INSERT INTO meta VALUES('next_object', ?1) ON CONFLICT(key) DO UPDATE SET value=?1");
  return m.bind(1, o.id + 1).run() ? 1 : (fail("object id"), -1);
}

// Turns the active version of the key inactive, with now as its second date. Returns how many rows
// changed, so 0 means that there was no active version and is not a failure.
int Store::deactivate(const ObjectKey& k, const NetworkDate& now) {
  Stmt st(db_, std::string("UPDATE objects SET state=2, second=?6 WHERE ") + kKeyWhere + " AND state=1");
  if (!bindKey(st, k).bind(6, storedDate(now)).run()) return (fail("deactivate"), -1);
  // SQLite reports the rows of the latest write on the connection, so this has to be read before
  // another statement changes anything.
  return sqlite3_changes(db_);
}

// The key clause carries no state condition here, so inactive versions get the new class along
// with the active one.
int Store::rebind(const ObjectKey& k, std::uint32_t mgmtClass) {
  Stmt st(db_, std::string("UPDATE objects SET class=?6 WHERE ") + kKeyWhere);
  if (!bindKey(st, k).bind(6, mgmtClass).run()) return (fail("rebind"), -1);
  return sqlite3_changes(db_);
}

// An absent value is bound as NULL, and coalesce then keeps what the column holds; one fixed
// statement thus serves every combination of changes. Inactive versions are left alone.
int Store::updateActive(const ObjectKey& k, const std::optional<std::string>& owner,
                        const std::optional<std::vector<std::uint8_t>>& attrs) {
  Stmt st(db_, std::string("UPDATE objects SET owner=coalesce(?6, owner), attrs=coalesce(?7, attrs) WHERE ") +
                   kKeyWhere + " AND state=1");
  bindKey(st, k);
  if (owner)
    st.bind(6, *owner);
  else
    st.bindNull(6);
  if (attrs)
    st.bind(7, *attrs);
  else
    st.bindNull(7);
  if (!st.run()) return (fail("update"), -1);
  return sqlite3_changes(db_);
}

// Moves all versions of a name, active and inactive, and returns their number. Only hl and ll are
// taken over from the new key; fsid and type stay as they were.
int Store::rename(const ObjectKey& from, const ObjectKey& to, const NetworkDate& now) {
  bool same = from.hl == to.hl && from.ll == to.ll;
  {
    Stmt q(db_, std::string("SELECT count(*) FROM objects WHERE ") + kKeyWhere);
    if (bindKey(q, from).step() != SQLITE_ROW) return (fail("rename"), -1);
    // With no versions there is nothing to move, and the target must not be touched. For an
    // unchanged name the count is returned at once, since the deactivation below would otherwise
    // hit the object's own active version.
    if (q.int64(0) == 0 || same) return static_cast<int>(q.int64(0));
  }
  // The moved versions keep their states, so an active one arriving under a name that already has
  // one would leave two active there.
  if (deactivate(to, now) < 0) return -1;
  Stmt st(db_, std::string("UPDATE objects SET hl=?6, ll=?7 WHERE ") + kKeyWhere);
  if (!bindKey(st, from).bind(6, to.hl).bind(7, to.ll).run()) return (fail("rename"), -1);
  return sqlite3_changes(db_);
}

// The id alone would identify the row; the node and kind conditions make an id of another node, or
// of a backup version, delete nothing and return 0.
int Store::deleteArchive(const std::string& node, std::int64_t id) {
  Stmt st(db_, "DELETE FROM objects WHERE id=?1 AND node=?2 AND kind='archive'");
  if (!st.bind(1, id).bind(2, node).run()) return (fail("archive delete"), -1);
  return sqlite3_changes(db_);
}

// Works like updateActive(), with NULL for what is to stay, but picks one archive copy by id and
// node; 0 means that none matched.
int Store::updateArchive(const std::string& node, std::int64_t id, const std::optional<std::string>& owner,
                         const std::optional<std::vector<std::uint8_t>>& attrs,
                         const std::optional<std::vector<std::uint8_t>>& description) {
  Stmt st(db_,
          "UPDATE objects SET owner=coalesce(?3, owner), attrs=coalesce(?4, attrs), "
          "description=coalesce(?5, description) WHERE id=?1 AND node=?2 AND kind='archive'");
  st.bind(1, id).bind(2, node);
  if (owner)
    st.bind(3, *owner);
  else
    st.bindNull(3);
  if (attrs)
    st.bind(4, *attrs);
  else
    st.bindNull(4);
  if (description)
    st.bind(5, *description);
  else
    st.bindNull(5);
  if (!st.run()) return (fail("archive update"), -1);
  return sqlite3_changes(db_);
}

namespace {

// How a pattern narrows the rows of a name: its bytes before the first
// marker, and whether that is the whole pattern.
struct Narrowing {
  std::vector<std::uint8_t> prefix;
  bool exact = false;
};

// A pattern of "ab", a marker and "c" gives the prefix "ab" and is not exact. Without a marker the
// whole pattern is the prefix and exact, and with a marker in front the prefix is empty and
// narrows nothing.
Narrowing narrowing(const std::vector<std::uint8_t>& pattern) {
  auto marker = std::find_if(pattern.begin(), pattern.end(), [](std::uint8_t b) { return b == kAnyString || b == kAnyOne; });
  return {std::vector<std::uint8_t>(pattern.begin(), marker), marker == pattern.end()};
}

// The least name above every name that begins with prefix (blobs compare
// byte by byte): none when the prefix is empty or all 0xFF.
std::optional<std::vector<std::uint8_t>> above(std::vector<std::uint8_t> prefix) {
  while (!prefix.empty() && prefix.back() == 0xFF) prefix.pop_back();
  // Trailing 0xFF bytes are gone by now, so the last byte can be raised without wrapping: 61 FF
  // becomes 62, while FF alone has no upper bound.
  if (prefix.empty()) return std::nullopt;
  prefix.back()++;
  return prefix;
}

}  // namespace

// Narrows by range only, so a pattern with a marker may return rows that do not match it beyond
// the prefix; the full match is left to the caller. A zero fsid, a type of 255 and a state other
// than 1 or 2 set no condition, and for archives the state is ignored.
std::vector<ObjectRecord> Store::objects(const std::string& node, bool archive, std::uint32_t fsid,
                                         const ObjectFilter& f) {
  // The text is made of fixed pieces alone, so that each shape of query is
  // prepared once; every value is bound.
  std::string sql = std::string("SELECT ") + kColumns + " FROM objects WHERE node=?1 AND kind=?2";
  std::vector<std::function<void(Stmt&)>> binds;
  int next = 3;
  // Adds a condition and queues its value under the same number, which keeps text and bindings in
  // step. Binding has to wait because the statement is prepared only from the finished text; the
  // lambda holds its own copy of the value, as the prefixes are gone by then.
  auto add = [&](const char* column, const char* op, auto value) {
    sql += std::string(" AND ") + column + op + "?" + std::to_string(next);
    binds.push_back([value, i = next](Stmt& st) { st.bind(i, value); });
    next++;
  };
  if (fsid != 0) add("fsid", "=", std::int64_t{fsid});
  if (!archive && (f.state == 1 || f.state == 2)) add("state", "=", std::int64_t{f.state});
  for (auto [column, pattern] : {std::pair{"hl", &f.hl}, std::pair{"ll", &f.ll}}) {
    Narrowing n = narrowing(*pattern);
    if (n.exact) {
      add(column, "=", n.prefix);
    } else if (!n.prefix.empty()) {
      // For the prefix "ab" this gives >= "ab" and < "ac", a range of plain comparisons that an
      // index on the column can serve. If above() finds no bound, only the lower one is set.
      add(column, ">=", n.prefix);
      if (auto end = above(n.prefix)) add(column, "<", *end);
    }
  }
  if (f.type != 255) add("type", "=", std::int64_t{f.type});
  // The id comes last, so versions of the same name follow each other in the order they were
  // stored.
  sql += " ORDER BY fsid, hl, ll, id";
  std::vector<ObjectRecord> out;
  Stmt q(db_, sql);
  q.bind(1, node).bind(2, std::string(archive ? "archive" : "backup"));
  for (auto& b : binds) b(q);
  while (q.step() == SQLITE_ROW) out.push_back(readObject(q));
  return out;
}

// Looks in all nodes and both kinds, so a caller that serves one node has to compare the record's
// node itself.
std::optional<ObjectRecord> Store::object(std::int64_t id) {
  Stmt q(db_, std::string("SELECT ") + kColumns + " FROM objects WHERE id=?1");
  if (q.bind(1, id).step() != SQLITE_ROW) return std::nullopt;
  return readObject(q);
}

// An id that has no chunks gives an empty vector, just as an object stored without data does.
std::vector<Chunk> Store::chunks(std::int64_t id) {
  std::vector<Chunk> out;
  Stmt q(db_, "SELECT extended, bytes FROM chunks WHERE object=?1 ORDER BY seq");
  for (q.bind(1, id); q.step() == SQLITE_ROW;) out.push_back({q.int64(0) != 0, q.blob(1)});
  return out;
}

}  // namespace zqs
