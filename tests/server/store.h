// The stand-in's store: an SQLite database in DIR/standin.db (with its
// write-ahead log), or in memory. What the server records between waits is
// one transaction (beginTurn, endTurn), a client's changes another
// (beginBatch), so what a run has written survives a restart, a kill
// included. Every value that comes from outside is bound, never spliced
// into the SQL text.
//
//   meta(key, value)       "schema" (layout version), "runs" (runs so far)
//   nodes(name, ...)       nodes the server knows, names upper-cased, with
//                          their passwords and whether these have expired
//   admins(name, ...)      administrators, likewise
//   sessions(id, ...)      one row per connection accepted, with what its
//                          sign-on asked and came to
//   txns(id, ...)          one row per transaction ended, with both votes
//   policy_sets(node, ...), classes(node, seq, ...), copy_groups(node,
//   class_seq, seq, ...)   each node's policy set, classes in their order
//   option_items(node, seq, id, forced, value)  each node's option set
//   events(id, session, ...)  event-log verbs received
//   objects(id, ...)       backup versions and archive copies, with
//   chunks(object, seq, ...)  the data verbs each came with
//   filespaces(node, number, ...), rules(node, number, ...)
//   restores(number, ...)  no-query restores that may be restarted
//   schedules(node, seq, ...)  the schedules each node's listing shows
//   sched_reports(id, ...)  the scheduler's announcements of an event's
//                          start and of its result
//
// The tables of file spaces, versions and copies come with the verbs that
// fill them, each raising "schema". Storing is done in store.cpp and the
// files of its families (storepolicy.cpp, ...).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "policyfile.h"
#include "runconfig.h"

struct sqlite3;

namespace zqs {

struct SessionTotals {
  std::uint64_t verbsIn = 0, verbsOut = 0, bytesIn = 0, bytesOut = 0;
};

// A node or administrator as sign-on needs it.
struct Principal {
  std::optional<std::string> password;  // none: a node registered without one
  bool expired = false;
};

// What a SignOn asked and what the server answered.
struct SignOnRecord {
  std::string name;  // as it came, node or administrator
  bool node = true;  // false: an administrative client
  std::uint8_t sessionType = 0;
  std::string owner;
  std::uint8_t result = 0;  // the refusing answer's result, or 0
};

// How a transaction began, kept until its end is written.
struct TxnBegin {
  std::uint64_t number = 0;
  bool enhanced = false;
  std::uint64_t estimate = 0;
  std::string began;  // UTC, as SQLite's datetime('now') writes it
};

struct TxnEnd {
  std::uint8_t clientVote = 0, clientReason = 0, vote = 0, reason = 0;
  std::uint64_t verbs = 0;  // received between the begin and the end
  std::string outcome;      // "commit", "abort", "signoff" or "lost"
  // A vote of 0 was not given: the client gives none to a query the server
  // ends, and neither side to a transaction the session ends.
};

enum class Role { Node, Admin };

// A backup version or an archive copy. Names, attributes and descriptions
// are kept as the verbs carried them; owners as text.
struct ObjectRecord {
  std::int64_t id = 0;
  std::string node;
  bool archive = false;
  std::uint32_t fsid = 0;
  std::uint8_t type = 0;
  std::vector<std::uint8_t> hl, ll;
  std::string owner;
  std::uint32_t mgmtClass = 0, copyGroup = 0;
  std::vector<std::uint8_t> attrs;
  std::uint64_t estimate = 0;
  std::uint8_t mediaWait = 0;
  std::vector<std::uint8_t> description;  // archive copies
  std::uint8_t state = 1;                 // 1 active, 2 inactive (archive copies: 1)
  NetworkDate inserted{};
  // Backup versions: when the version became inactive (minus infinity while
  // active). Archive copies: when the copy expires by its copy group's
  // retention (plus infinity when the set names none).
  NetworkDate second{};
  std::array<std::uint32_t, 5> order{};  // restore-order words
  std::int64_t txn = -1;                  // the store's row of the transaction that stored it
};

// One data verb of an object, its bytes after the header.
struct Chunk {
  bool extended = false;
  std::vector<std::uint8_t> bytes;
};

// What names a backup version: file space, type and both names.
struct ObjectKey {
  std::string node;
  std::uint32_t fsid = 0;
  std::uint8_t type = 0;
  std::vector<std::uint8_t> hl, ll;
};

// What a query or a restore asks of the objects it reads, so that the store
// reads no more rows than these can take: the name patterns (pattern.h;
// only their fixed leading bytes narrow the read), the type (255 any) and
// the state (1 active, 2 inactive, other both). The store's answer may
// still hold rows the patterns refuse: callers match them.
struct ObjectFilter {
  std::vector<std::uint8_t> hl = {0x18}, ll = {0x18};
  std::uint8_t type = 255;
  std::uint8_t state = 0;
};

// A file space of a node, its texts in ASCII.
struct FileSpaceRecord {
  std::string node;
  std::uint32_t number = 0;
  std::string name, type;
  std::vector<std::uint8_t> info;
  std::uint8_t delimiter = 0;
  std::uint16_t fsInfo = 0;
  std::uint64_t occupancy = 0, capacity = 0;
  NetworkDate backupStart{}, backupComplete{};  // minus infinity until set
};

// What an update of a file space sets: the fields given, and the backup
// dates to the server's clock when asked.
struct FileSpaceUpdate {
  std::optional<std::string> name, type;
  std::optional<std::vector<std::uint8_t>> info;
  std::optional<std::uint8_t> delimiter;
  std::optional<std::uint64_t> occupancy, capacity;
  bool backupStart = false, backupComplete = false;
};

// An access rule of a node: its patterns as the rule verbs carried them,
// the wildcard markers kept.
struct RuleRecord {
  std::string node;
  std::uint32_t number = 0;
  std::uint8_t type = 0;  // 10 archive copies, 11 backup versions
  std::string nodePattern, userPattern;
  std::uint32_t fsid = 0;
  std::vector<std::uint8_t> hl, ll;
};

// A no-query restore the server remembers while it runs, so that it can be
// restarted or cancelled: the request's fixed part and options block as
// they came, and what they asked for.
struct RestoreRecord {
  std::int64_t number = 0;
  std::string node, owner;
  std::uint32_t fsid = 0;
  std::uint8_t type = 0;
  std::vector<std::uint8_t> hl, ll;  // the name entry's patterns
  NetworkDate pit{}, started{};
  std::vector<std::uint8_t> request, options;
  std::uint64_t done = 0;  // objects of the committed groups: a restart resumes after them
};

// An event-log verb as it came.
struct EventRecord {
  unsigned number = 0;
  std::uint8_t severity = 0;
  unsigned inserts = 0;
  std::uint8_t codeSet = 0;
  std::vector<std::uint8_t> insertBytes, text;
  bool wanted = false;  // the event vector sent at sign-on asked for it
};

// An event's start, or its end with a result, as the scheduler reported it.
struct SchedReport {
  std::string node, event;
  NetworkDate start{};
  std::optional<std::uint16_t> flag;     // results only
  std::optional<std::uint32_t> result;   // results only
  std::uint8_t reply = 0;                // ConfirmResp's answer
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
  // Registers the administrator, or sets the password. 0, or -1.
  int putAdmin(const std::string& name, const std::string& password);
  // Marks the password expired (setting a password clears it). 0, -1 when
  // the name is not known.
  int expire(Role role, const std::string& name);
  std::optional<Principal> principal(Role role, const std::string& name);
  // A new password, which ends any expiry. 0, or -1.
  int setPassword(Role role, const std::string& name, const std::string& password);
  // A node that registered itself, with its password and contact. 0, or -1.
  int registerNode(const std::string& name, const std::string& password, const std::string& contact);
  std::vector<std::string> nodeNames();
  std::vector<std::string> adminNames();
  std::vector<std::string> policyNodes();
  std::int64_t sessionCount();
  // A row for a connection just accepted; its id, or -1.
  std::int64_t beginSession(int conn, const std::string& peer);
  void endSession(std::int64_t id, const SessionTotals& totals, const std::string& reason);
  void recordSignOn(std::int64_t session, const SignOnRecord& r);
  // The session is signed on (authenticated or not), signed on as an
  // administrator, or signed off.
  void recordSignedOn(std::int64_t session, bool authenticated);
  void recordAdmin(std::int64_t session, const std::string& admin);
  void recordSignOff(std::int64_t session);
  // A transaction's row, written whole when it ends (a query, then, costs
  // one write): its id, or -1 when SQLite refused (or session is -1).
  std::int64_t recordTxn(std::int64_t session, const TxnBegin& begin, const TxnEnd& end);
  // What the server reads and writes of its own records (sessions,
  // transactions, events, reports) between waits of its loop is one SQLite
  // transaction, which goes in before the loop waits again and before any
  // answer is sent: what a client was answered after is in the store, and
  // a query costs one transaction, not one per statement.
  void beginTurn();
  void endTurn();
  // Ends the turn's transaction and begins the next.
  void commitTurn() {
    endTurn();
    beginTurn();
  }
  // The changes of a client's transaction go in as one, apart from the
  // turn's and waiting for the disk: begin, then commit or roll back. false
  // when SQLite refuses.
  bool beginBatch();
  bool commitBatch();
  void rollbackBatch();

  // Replaces the node's policy set. 0, or -1.
  int putPolicy(const PolicySetup& p);
  std::optional<PolicySetup> policy(const std::string& node);
  // Replaces the node's option set. 0, or -1.
  int putOptionSet(const std::string& node, const std::vector<OptionItemSetup>& items);
  std::vector<OptionItemSetup> optionSet(const std::string& node);
  void putEvent(std::int64_t session, const EventRecord& e);

  // What the administrative commands show and change (storeadmin.cpp).
  struct NodeRow {
    std::string name, registered, origin, contact;
    bool expired = false;
  };
  struct AdminRow {
    std::string name;
    bool expired = false;
  };
  struct SessionRow {
    std::int64_t id = 0;
    std::string name, kind, started;
    std::int64_t type = 0, verbsIn = 0, bytesIn = 0;
  };
  std::vector<NodeRow> nodeRows();
  std::vector<AdminRow> adminRows();
  std::vector<SessionRow> sessionRows();
  std::vector<std::string> eventTexts();
  // Removes the node and what the store holds of it. 0, -1 when unknown.
  int removeNode(const std::string& name);
  // Backup versions and archive copies (storeobjects.cpp). Each change
  // returns the number of objects it touched, or -1 when SQLite refused.
  // The smallest id the store hands out, and how it makes restore-order
  // words from an id.
  void setObjectRules(std::uint64_t idBase, RestoreOrder order) {
    objectIdBase_ = idBase;
    restoreOrder_ = order;
  }
  // Stores an object with its data and gives it its id; a backup version
  // comes in active and the key's active version, if any, goes inactive.
  int insertObject(ObjectRecord& o, const std::vector<Chunk>& chunks, const NetworkDate& now);
  int deactivate(const ObjectKey& k, const NetworkDate& now);
  int rebind(const ObjectKey& k, std::uint32_t mgmtClass);
  int updateActive(const ObjectKey& k, const std::optional<std::string>& owner,
                   const std::optional<std::vector<std::uint8_t>>& attrs);
  // Every version of from takes the names of to; to's active version, if
  // any, goes inactive first.
  int rename(const ObjectKey& from, const ObjectKey& to, const NetworkDate& now);
  int deleteArchive(const std::string& node, std::int64_t id);
  int updateArchive(const std::string& node, std::int64_t id, const std::optional<std::string>& owner,
                    const std::optional<std::vector<std::uint8_t>>& attrs,
                    const std::optional<std::vector<std::uint8_t>>& description);
  // The node's backup versions or archive copies, of one file space when
  // fsid is not 0, ordered by file space, names and id: all of them, or
  // those the filter may take, read in one statement.
  std::vector<ObjectRecord> objects(const std::string& node, bool archive, std::uint32_t fsid,
                                    const ObjectFilter& filter = {});
  std::optional<ObjectRecord> object(std::int64_t id);
  std::vector<Chunk> chunks(std::int64_t id);

  // File spaces, access rules and remembered restores (storespaces.cpp).
  // Changes return 1 done, 0 nothing of that number (for an add: the name is
  // taken), -2 an update's new name is taken, -1 SQLite refused.
  int addFileSpace(FileSpaceRecord& fs);
  int updateFileSpace(const std::string& node, std::uint32_t number, const FileSpaceUpdate& u, const NetworkDate& now);
  // what: 1 the file space with all its objects, 10 its archive copies,
  // 11 its backup versions.
  int deleteFileSpace(const std::string& node, std::uint32_t number, std::uint8_t what);
  std::vector<FileSpaceRecord> fileSpaces(const std::string& node);
  int addRule(RuleRecord& r);
  int deleteRule(const std::string& node, std::uint32_t number);
  std::vector<RuleRecord> rules(const std::string& node);
  // The restore's number, or -1.
  std::int64_t rememberRestore(RestoreRecord& r);
  void forgetRestore(std::int64_t number);
  void restoreProgress(std::int64_t number, std::uint64_t done);
  std::vector<RestoreRecord> restores(const std::string& node);

  // Schedules and the reports of events (storesched.cpp). Replaces the
  // node's listing: 0, or -1.
  int putSchedules(const std::string& node, const std::vector<ScheduleSetup>& schedules);
  std::vector<ScheduleSetup> schedules(const std::string& node);
  void putSchedReport(std::int64_t session, const SchedReport& r);
  // Whether the node reported the results of that event (names without
  // regard to case).
  bool resultReported(const std::string& node, const std::string& event);

  const std::string& lastError() const { return error_; }

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  bool prepareSchema();
  bool fail(const char* what);
  sqlite3* db_;
  std::int64_t run_ = 0;
  std::uint64_t objectIdBase_ = 1;
  RestoreOrder restoreOrder_ = RestoreOrder::Insert;
  std::string error_;
};

}  // namespace zqs
