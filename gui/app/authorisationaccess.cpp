/*
 * Keeps the rules that let other nodes and users reach this node's backup or archive copies, reads
 * them from the server and writes the changes back. Editing works on two lists in memory: the
 * current rules, and the retired ones the server still has to delete. Each entry's onServer flag
 * decides whether it still has to be defined and whether dropping it needs a deletion. Writing
 * defines new rules first and then deletes the retired ones, so a changed rule is a new definition
 * followed by a deletion. The session and the file space table are set up once in the constructor
 * and shared by all server calls.
 */
#include "authorisationaccess.h"

#include <cstring>

#include "accessruleverbs.h"
#include "appstate.h"
#include "browse.h"
#include "corrstable.h"
#include "messagebox.h"
#include "nls.h"
#include "objectname.h"
#include "msgrepo.h"
#include "operands.h"
#include "restoreverbs.h"
#include "sesscheck.h"
#include "txnlist.h"
#include "session.h"
#include "soup.h"

namespace {

enum : unsigned short {
  kMsgBadPattern = 5082,
  kMsgRootUser = 15526,
  kMsgDuplicate = 15790,
  kMsgNoBackupFs = 15791,
  kMsgNoArchiveFs = 15792,
  kMsgQueryFailed = 15793,
  kMsgNoBackupMatch = 15794,
  kMsgNoArchiveMatch = 15795,
  kMsgNoNode = 15796,
  kMsgNoPattern = 15797,
};

constexpr size_t kNameSize = 1025;

std::string messageText(unsigned msg) {
  char text[kNlsMsgBufSize] = "";
  nlMessage(msg, text, sizeof text);
  return text;
}

void warn(unsigned short msg) { msgAlertBoxNLS(msg, MSG_STYLE_WARNING, nullptr); }

// The node whose data is being queried, if the session names one, else the session's own node;
// never null.
const char* queryNode(Sess_o* s) {
  const char* n = s->sessGetString(s, sfQueryNode);
  if (!n || !n[0]) n = s->sessGetString(s, sfNodeName);
  return n ? n : "";
}

// Anything that is not archive counts as backup, the same choice entryFromServer makes in the
// other direction.
int typeCode(const DcgAuthorisationAccessEntry* e) {
  return e->type == DcgAuthorisationAccessEntry::kArchive ? AUTH_RULE_ARCHIVE : AUTH_RULE_BACKUP;
}

// Compares only what the user sees. The rule number and onServer are left out, so a new entry
// equal to one read from the server counts as a duplicate.
bool sameRule(const DcgAuthorisationAccessEntry& a, const DcgAuthorisationAccessEntry& b) {
  return a.type == b.type && a.node == b.node && a.user == b.user && a.path == b.path && a.fileName == b.fileName;
}

// Frees the file spec on every way out of the scope, also one that a called function stored
// through the pointer's address.
struct SpecGuard {
  fileSpec_t* spec = nullptr;
  ~SpecGuard() { fmDeleteFileSpec(spec); }
};

// A rule as the server answered it, in the window's terms: path and file
// name, "*" for a rule on every file.
std::unique_ptr<DcgAuthorisationAccessEntry> entryFromServer(fileSpec_t* spec, corrSTable_t* table, uint32_t number,
                                                             uint8_t code, const char* node, const char* user) {
  auto e = std::make_unique<DcgAuthorisationAccessEntry>();
  e->cgSetNode(node);
  // The server's empty user is shown as a readable text; defineRule turns exactly this text back
  // into an empty user.
  e->cgSetUser(user[0] ? user : messageText(kMsgRootUser).c_str());
  const std::string everything = std::string(spec->dirDelimiterStr) + "*";
  // '*' goes in as a character: g++ 12 optimising warns falsely (-Wrestrict)
  // on a one-letter literal assigned here.
  if (spec->fsID == 0 && std::strcmp(spec->hl, "*") == 0 && everything == spec->ll) {
    e->path = '*';
    e->fileName = '*';
  } else {
    std::string fs, hl = spec->hl;
    // With a file space id the name is looked up in the table, and an unknown one becomes empty.
    // Without an id the high-level part is set to a wildcard, which the next test clears, so the
    // path ends up as "*".
    if (spec->fsID != 0) {
      const char* name = table->ctGetFilespaceName(table, table->ctFindItem(table, spec->fsID, nullptr));
      fs = name ? name : "";
    } else {
      hl = '*';
    }
    if (hl == "*" || hl == spec->dirDelimiterStr) hl.clear();
    // Joins file space and directory: "/home" and "/ann" give "/home/ann". For the root file space
    // "/" with "/etc" only the directory is used, as joining them would give "//etc".
    e->path = fs == spec->dirDelimiterStr && !hl.empty() && hl[0] == spec->dirDelimiter ? hl : fs + hl;
    e->fileName = spec->ll[0] == spec->dirDelimiter ? spec->ll + 1 : spec->ll;
    // The server's rule stands as it is stored: nothing there means all.
    if (e->path.empty()) e->path = '*';
    if (e->fileName.empty()) e->fileName = '*';
  }
  e->type = code == AUTH_RULE_ARCHIVE ? DcgAuthorisationAccessEntry::kArchive : DcgAuthorisationAccessEntry::kBackup;
  e->ruleNumber = static_cast<int>(number);
  // Marks the rule as known to the server, so cgWriteEntries passes over it and removing it puts
  // it on the deletion list.
  e->onServer = 1;
  return e;
}

}  // namespace

// Without an application state or a current session both members stay null, and reading or writing
// then returns RC_NO_MEMORY.
DcgAuthorisationAccess::DcgAuthorisationAccess() {
  rules.reserve(10);
  deleted.reserve(10);
  if (DcgAppState* state = soupAppState()) session = state->cgGetCurrentSession();
  if (session) fsTable = new_CorrSTable(session, queryNode(session));
}

DcgAuthorisationAccess::~DcgAuthorisationAccess() {
  if (fsTable) delete_CorrSTable(fsTable);
}

// The node is set again before each load, because the session's query node is read afresh every
// time.
int DcgAuthorisationAccess::reloadTable() {
  if (!fsTable) return RC_NO_MEMORY;
  ctTempSetFromNode(fsTable, session, queryNode(session));
  return fsTable->ctGetTable(fsTable);
}

// Appends the server's rules to the list without emptying it first, so it is meant for a freshly
// made object. Rules received before an error stay in the list.
int DcgAuthorisationAccess::cgReadEntries() {
  if (!session) return RC_NO_MEMORY;
  int rc = CheckSession(session, 0);
  if (rc != 0) return rc;
  // A node without file spaces still has its rules for every file.
  (void)reloadTable();
  rc = cuAuthQry(session);
  if (rc != 0) return rc;
  SpecGuard reply{fmNewFileSpec("", "", "")};
  if (!reply.spec) {
    // The query has been sent and its answers are waiting; they are drained so that the next
    // request on the session does not read them as its own.
    cuFlushServerStream(session);
    return RC_NO_MEMORY;
  }
  for (;;) {
    uint32_t number = 0;
    uint8_t code = 0;
    char node[kNameSize] = "", user[kNameSize] = "";
    rc = cuGetAuthQryResp(session, &number, &code, node, sizeof node, user, sizeof user, reply.spec);
    if (rc != 0) break;
    // Check is 0 because a stored rule is accepted even if it matches no object now; the duplicate
    // test still applies. Ownership passes with release().
    cgAddEntry(entryFromServer(reply.spec, fsTable, number, code, node, user).release(), 0);
  }
  // The end of the answers, or none at all; anything else cut the list short.
  return rc == RC_FINISHED || rc == TL_REASON_NO_MATCH ? 0 : rc;
}

// Takes the entry over in every case and frees it when it is refused. Returns 1 only when it was
// added. The comparison in memory comes before the check that needs the session.
int DcgAuthorisationAccess::cgAddEntry(Entry* entry, zqBool_t check) {
  std::unique_ptr<Entry> owned(entry);
  if (!owned) return 0;
  for (const auto& r : rules)
    if (sameRule(*r, *owned)) {
      warn(kMsgDuplicate);
      return 0;
    }
  if (check && CheckEntry(owned.get()) != 0) return 0;
  rules.push_back(std::move(owned));
  return 1;
}

// Replaces a rule after the new one has passed its check; a refused entry is freed and the old
// rule stays. An index out of range returns before ownership is taken, so the caller still owns
// the entry then.
int DcgAuthorisationAccess::cgChangeEntry(int index, Entry* entry) {
  if (index < 0 || index >= cgGetEntryCount()) return 0;
  std::unique_ptr<Entry> owned(entry);
  if (!owned || CheckEntry(owned.get()) != 0) return 0;
  // The old rule is moved out before its place is filled, so that its number is kept for the later
  // deletion on the server.
  retire(std::move(rules[static_cast<size_t>(index)]));
  rules[static_cast<size_t>(index)] = std::move(owned);
  return 1;
}

// Only the lists change here; the server hears of it in cgDeleteList. The result is 0 whether or
// not the index was valid.
int DcgAuthorisationAccess::cgDeleteEntry(int index) {
  if (index < 0 || index >= cgGetEntryCount()) return 0;
  retire(std::move(rules[static_cast<size_t>(index)]));
  rules.erase(rules.begin() + index);
  return 0;
}

// The entry still belongs to the list, and the pointer is valid only until that rule is changed or
// deleted.
DcgAuthorisationAccessEntry* DcgAuthorisationAccess::cgGetEntry(int index) const {
  return index >= 0 && index < cgGetEntryCount() ? rules[static_cast<size_t>(index)].get() : nullptr;
}

// Only a rule the server knows has to be remembered for deletion. Any other is freed when this
// returns.
void DcgAuthorisationAccess::retire(std::unique_ptr<Entry> entry) {
  if (entry && entry->onServer) cgAddToDeleted(entry.release());
}

int DcgAuthorisationAccess::cgAddToDeleted(Entry* entry) {
  if (!entry) return 0;
  deleted.emplace_back(entry);
  return 1;
}

std::string DcgAuthorisationAccess::MakeFileString(const Entry* e) {
  std::string out = e->path.empty() ? "*" : e->path;
  if (!e->fileName.empty()) {
    if (e->fileName == "*" && out == "*") return out;
    if (e->fileName[0] != '/') out += '/';
    out += e->fileName;
  } else if (out != "*") {
    out += "/*";
  }
  return out;
}

// Returns 0 for an acceptable entry, else -1, in most cases after telling the user why. The simple
// field tests come first, then the server side is asked whether the pattern matches anything of
// the chosen type.
int DcgAuthorisationAccess::CheckEntry(const Entry* e) {
  if (e->node.empty()) {
    warn(kMsgNoNode);
    return -1;
  }
  // An empty field would become a wildcard and open more than was asked.
  if (e->path.empty() || e->fileName.empty()) {
    warn(kMsgNoPattern);
    return -1;
  }
  if (!session || !fsTable) return -1;
  const bool backup = e->type != Entry::kArchive;
  SpecGuard spec;
  switch (buValidateAccess(session, typeCode(e), &spec.spec, fsTable, MakeFileString(e).c_str())) {
    case HL_ACCESS_MATCHED: return 0;
    case HL_ACCESS_NO_FS: warn(backup ? kMsgNoBackupFs : kMsgNoArchiveFs); break;
    case HL_ACCESS_NO_MATCH: warn(backup ? kMsgNoBackupMatch : kMsgNoArchiveMatch); break;
    case HL_ACCESS_QUERY_FAILED: warn(kMsgQueryFailed); break;
    case HL_ACCESS_BAD_PATTERN: warn(kMsgBadPattern); break;
    default: break;
  }
  return -1;
}

// One new rule on the server: 0, 1 when its pattern names no server
// object (it stays unwritten), or the session's code.
int DcgAuthorisationAccess::defineRule(Entry* e) {
  const std::string pattern = MakeFileString(e);
  SpecGuard spec;
  if (pattern == "*") {
    spec.spec = fmNewFileSpec("", "*", "/*");
    if (spec.spec) spec.spec->fsID = 0;
  } else {
    spec.spec = parseRestOperand(pattern.c_str(), queryNode(session), nullptr, fsTable, session);
    if (!spec.spec) return 1;
  }
  if (!spec.spec) return RC_NO_MEMORY;
  if (e->user == messageText(kMsgRootUser)) e->user.clear();
  int rc = cuAuthDef(session, static_cast<uint8_t>(typeCode(e)), e->node.c_str(), e->user.c_str(), spec.spec);
  // Set only after the server accepted the rule, so a repeated write does not define it twice.
  if (rc == 0) e->onServer = 1;
  return rc;
}

// Sends the new rules, then the deletions. If a definition fails with a session code, the
// deletions are not reached, so a rule being replaced remains on the server until a later write
// succeeds.
int DcgAuthorisationAccess::cgWriteEntries() {
  if (!session) return RC_NO_MEMORY;
  int rc = CheckSession(session, 0);
  if (rc != 0) return rc;
  (void)reloadTable();
  for (auto& r : rules) {
    if (r->onServer) continue;
    rc = defineRule(r.get());
    // A pattern that names no server object does not stop the others. Its entry keeps onServer at
    // 0 and is tried again with the next write.
    if (rc == 1) continue;
    if (rc != 0) return rc;
  }
  return cgDeleteList();
}

int DcgAuthorisationAccess::cgDeleteList() {
  if (!session) return RC_NO_MEMORY;
  int rc = CheckSession(session, 0);
  if (rc != 0) return rc;
  while (!deleted.empty()) {
    rc = cuAuthDel(session, static_cast<uint32_t>(deleted.front()->ruleNumber));
    if (rc != 0) return rc;
    // An entry leaves the list only after the server has deleted its rule, so after an error the
    // failed one and those behind it are still there for another attempt.
    deleted.erase(deleted.begin());
  }
  return 0;
}
