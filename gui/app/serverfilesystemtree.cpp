// The tree of the server's backup versions.

#include "serverfilesystemtree.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "backupverbs.h"
#include "browse.h"
#include "messagebox.h"
#include "objectname.h"
#include "optfiles.h"
#include "queryresp.h"
#include "sesscheck.h"
#include "session.h"
#include "treeseams.h"
#include "txnverbs.h"

namespace {

// Fills a node when it is opened: a machine gets one node per file space in table_, a file space
// or directory gets what the server answers for its path. cgGetNodeEntries checks the session and
// picks the reader; cgGetFileEntries lets beginRead collect path, number and inherited selection,
// then reads directories before files. Names are checked before a node is made, and refusals add
// up in rejected_, which beginRead clears and reportRejected shows. The answer loops keep reading
// after the user stops, because answers left unread would meet the next request on the same
// session.
constexpr int kVolFlags = NODE_VISIBLE | NODE_COLLAPSABLE;  // 0x42
constexpr int kMsgNamesRejected = 5176;

// Frees the spec on each way out of the scope, early returns included. A null spec is allowed, so
// the guard can be filled before the result is tested. Copying a guard would free the same spec
// twice.
struct SpecGuard {
  fileSpec_t* spec;
  ~SpecGuard() {
    if (spec) fmDeleteFileSpec(spec);
  }
};

// Tells a finished stream from a failed one. The readers turn these codes into 0, so a directory
// without entries counts as read successfully.
bool ended(int rc) { return rc == 0 || rc == RC_FINISHED || rc == 2; }

}  // namespace

// Without a session table_ stays null, which is why the methods that use the table test it first.
DcgServerFileSystemTree::DcgServerFileSystemTree(Sess_o* session, cliFuncState_t operation)
    : DcgFileSystemTree(operation),
      session_(session),
      table_(session ? new_CorrSTable(session, sessGetString(session, sfQueryNode)) : nullptr) {}

// The table belongs to the tree; the session does not and is left as it is.
DcgServerFileSystemTree::~DcgServerFileSystemTree() {
  if (table_) delete_CorrSTable(table_);
}

// Only stores the values for later queries. Nodes already read are not read again here, so call it
// before they are opened.
void DcgServerFileSystemTree::cgSetQueryAttributes(serverTreeQueryAttr_t attr) {
  queryState_ = attr.queryState;
  dateZqdateToNfdate(&attr.pointInTime, &pointInTime_);
}

// The node keeps a pointer to the table's entry, not a copy, so the table has to outlive the node.
// The record belongs to the caller until it is inserted. Null also stands for an entry without a
// name.
DcgBaseNode* DcgServerFileSystemTree::cgCreateVolNode(_CorrSInfo* entry, zqSelState_t state) {
  if (!entry || !table_) return nullptr;
  const char* name = table_->ctGetFilespaceName(table_, entry);
  if (!name) return nullptr;
  auto* r = newRecord<DcgFileSpaceNode>(NODE_FILESPACE, name, kVolFlags, state, nullptr, nullptr);
  if (r) r->entry = entry;
  return r;
}

// A node without a table entry is left to the base class.
int DcgServerFileSystemTree::cgAppendVol(void* node, char* fs, void** entry) {
  auto* e = static_cast<_CorrSInfo*>(entryOf(record(node)));
  if (!e || !table_) return DcgFileSystemTree::cgAppendVol(node, fs, entry);
  const char* access = table_->ctGetFsAccess(table_, e);
  if (!access) access = "";
  // fs must hold CG_FS_ROOM bytes: a name of CG_FS_ROOM - 1 characters just fits with its
  // terminator, one more is refused before anything is copied.
  if (std::strlen(access) > CG_FS_ROOM - 1) return RC_PATH_TOO_LONG;
  std::strcpy(fs, access);
  if (entry) *entry = e;
  return 0;
}

// In what, bit 1 asks for directories and bit 2 for files. A machine ignores it, and a node of
// another type has nothing to read and succeeds.
int DcgServerFileSystemTree::cgGetNodeEntries(void* node, unsigned char what) {
  if (int rc = CheckSession(session_, 0)) return rc;
  switch (cgGetNodeType(node)) {
    case NODE_FILESPACE:
    case NODE_DIRECTORY:
    case NODE_FILE: return cgGetFileEntries(node, what);
    case NODE_MACHINE: return cgGetFilespaceEntries(node);
    default: return 0;
  }
}

int DcgServerFileSystemTree::cgPrepareNodesForOperation() {
  void* root = cgGetRoot();
  if (!root || cgGetNodeType(root) != NODE_MACHINE || cgGetSelectionState(root) != zqSelSelected) return 0;
  // Load first, change the state after: the file spaces copy the machine's selection while they
  // are made, so they must still find it selected.
  if (int rc = cgLoadNode(root, bFalse, bFalse)) return rc;
  cgSetSelectionState(root, zqSelContents, bFalse);
  return 0;
}

int DcgServerFileSystemTree::cgGetFilespaceEntries(void* machine) {
  if (!table_) return RC_NO_MEMORY;
  char* name = cgGetNodeName(machine);
  // The call with count 0 announces the read; its answer is not looked at.
  if (loadCallback_) loadCallback_(name, 0, callbackData_);
  if (int rc = table_->ctGetTable(table_)) return rc;
  zqSelState_t state = cgGetSelectionState(machine);
  int count = 0;
  for (_CorrSInfo* e = table_->ctGetNextItem(table_, nullptr); e; e = table_->ctGetNextItem(table_, e)) {
    DcgBaseNode* r = cgCreateVolNode(e, state);
    if (!r) continue;
    if (!cgInsChild(machine, r)) {
      // A record that was not inserted has no other owner. The remaining file spaces are still
      // tried.
      delete r;
      continue;
    }
    // This loop walks the table, not an answer stream, so it may return at once. File spaces
    // inserted so far stay.
    if (loadCallback_ && loadCallback_(name, ++count, callbackData_) == RC_ABORT_BY_USER) return RC_ABORT_BY_USER;
  }
  return 0;
}

// The limit leaves room for the delimiter and the terminator: a name of CG_LL_ROOM - 2 characters
// fills CG_LL_ROOM bytes exactly once "/" is put before it.
bool DcgServerFileSystemTree::plainName(const char* name) {
  size_t len = std::strlen(name);
  return len > 0 && len < CG_LL_ROOM - 1 && !std::strchr(name, '/') && std::strcmp(name, ".") &&
         std::strcmp(name, "..");
}

// description has to match the query that was begun: null after a backup query, a buffer after an
// archive query. Any code but RC_PROTOCOL_ERROR goes to the caller, who ends its loop on a
// non-zero one.
int DcgServerFileSystemTree::readAnswer(char* hl, char* ll, Attrib* attrib, ServerAttrib* sa, char* description,
                                        uint32_t* fsID) {
  for (;;) {
    int rc = description
                 ? cuGetArchQryResp(session_, fsID, hl, kNameRead, ll, kNameRead, attrib, sa, description, kNameRead)
                 : cuGetBackQryResp(session_, fsID, hl, kNameRead, ll, kNameRead, attrib, sa);
    // An answer the verb layer refused (a name holding a NUL, say) was read
    // whole: it is left out and the stream read on.
    if (rc != RC_PROTOCOL_ERROR) return rc;
    ++rejected_;
  }
}

// With "/home" queried, "/home" and "/docs" is taken, "/home" and "/" is skipped without being
// counted, and "/home/x" and "/docs" is rejected. The skip test must come first, since "/" alone
// has an empty name and would be counted as rejected.
DcgServerFileSystemTree::NameCheck DcgServerFileSystemTree::checkName(const char* queried, const char* hl,
                                                                     const char* ll) {
  // The directory's own object (its name is the delimiter alone) is no
  // entry of it.
  if (!std::strcmp(hl, queried) && !std::strcmp(ll, "/")) return NameCheck::Skip;
  if (std::strcmp(hl, queried) || ll[0] != '/' || !plainName(ll + 1)) {
    ++rejected_;
    return NameCheck::Reject;
  }
  return NameCheck::Take;
}

// The count is not cleared here, so cgGetRejectedCount still answers it until the next read.
void DcgServerFileSystemTree::reportRejected() {
  if (rejected_) cgHookMessageBox(kMsgNamesRejected, MSG_STYLE_WARNING);
}

// The file space "/" is dropped from the text because hl brings its own delimiter: "/" with "/etc"
// gives "/etc", while "/home" with "/docs" gives "/home/docs".
std::string DcgServerFileSystemTree::announce(const char* fs, const char* hl) {
  std::string text = std::strcmp(fs, "/") ? std::string(fs) + hl : std::string(hl);
  if (loadCallback_) loadCallback_(text.data(), 0, callbackData_);
  return text;
}

// Without a callback nothing is counted and the read is never stopped.
int DcgServerFileSystemTree::progress(const std::string& text, int* count) {
  if (!loadCallback_) return 0;
  return loadCallback_(const_cast<char*>(text.c_str()), ++*count, callbackData_);
}

void DcgServerFileSystemTree::mergeLater(DcgBaseNode* r, const Attrib& attrib, const ServerAttrib& sa) {
  if (!r || !r->serverAttrib || !r->attrib) return;
  // The dates are compared as raw bytes, so this relies on nfDate storing its most significant
  // part first. On equal dates the version already in the node stays.
  if (std::memcmp(&sa.insDate, &r->serverAttrib->insDate, sizeof(nfDate)) <= 0) return;
  *r->serverAttrib = sa;
  *r->attrib = attrib;
}

// True when the node or the owner queried differs from the session's own. A missing name compares
// as an empty one.
bool DcgServerFileSystemTree::actingForOther() {
  const char* qn = sessGetString(session_, sfQueryNode);
  const char* nn = sessGetString(session_, sfNodeName);
  const char* qo = sessGetString(session_, sfQueryOwner);
  const char* ow = sessGetString(session_, sfOwner);
  return std::strcmp(qn ? qn : "", nn ? nn : "") || std::strcmp(qo ? qo : "", ow ? ow : "");
}

// Builds the directories of a whole file space from one depth-first listing, where only the depth
// of an entry says whose child it is.
int DcgServerFileSystemTree::browseDirectories(void* node, uint32_t fsID, zqSelState_t state,
                                               const std::string& text, int* count) {
  const char *name = nullptr;
  const Attrib* attrib = nullptr;
  const ServerAttrib* sa = nullptr;
  int total = 0;
  nfDate none{};
  // A point in time of zero bytes means no limit and is passed on as null.
  bool timed = std::memcmp(&pointInTime_, &none, sizeof none) != 0;
  int rc = hlGetFirstServSubDir(session_, HL_BACKUP, fsID, queryState_, "", &name, &attrib, &sa, &total,
                                sessGetString(session_, sfQueryNode), sessGetString(session_, sfQueryOwner),
                                timed ? &pointInTime_ : nullptr);
  if (rc) return ended(rc) ? 0 : rc;
  void* prev = nullptr;
  int prevLevel = 0;
  bool stopped = false;
  char path[DT_SUBDIR_PATH_SIZE];
  int depth = 0, isLast = 0;
  while ((rc = hlGetNextServSubDir(path, &name, &attrib, &sa, &depth, &isLast)) == 0) {
    // The browse hands out bare names; the nodes take the delimiter first.
    if (stopped || !name || !*name) continue;
    if (!plainName(name)) {
      ++rejected_;
      continue;
    }
    std::string nm = std::string("/") + name;
    DcgBaseNode* r = cgCreateDirNode(nm.data(), const_cast<Attrib*>(attrib), const_cast<ServerAttrib*>(sa), bTrue,
                                     state);
    if (!r) continue;
    r->flags |= NODE_DIRS_LOADED;
    void* n = nullptr;
    if (!prev) {
      n = cgInsChild(node, r);
    } else if (depth > prevLevel) {
      n = cgInsChild(prev, r);
    } else {
      void* at = prev;
      // Climb from the last node to the new entry's level: after depth 3, an entry of depth 1 goes
      // up two parents and becomes a sibling there; at equal depth nothing is climbed. The climb
      // stops below node, so an entry cannot land beside the node being filled.
      for (int l = prevLevel; l > depth && cgGetParent(at) && cgGetParent(at) != node; --l) at = cgGetParent(at);
      n = cgInsSibling(at, r);
    }
    if (!n) {
      delete r;
      continue;
    }
    prev = n;
    prevLevel = depth;
    if (progress(text, count)) stopped = true;  // the browse still runs to its end
  }
  // A stop by the callback is not returned, so the file part still runs.
  return ended(rc) ? 0 : rc;
}

// Reads one level of directories. The owner passed is "*", unlike in queryFiles, which passes the
// query owner.
int DcgServerFileSystemTree::queryDirectories(void* node, fileSpec_t* spec, zqSelState_t state,
                                              const std::string& text, int* count) {
  int rc = cuBeginTxn(session_);
  if (!rc)
    rc = cuBackQry(session_, sessGetString(session_, sfQueryNode), spec, 2, 0, 0, "*", queryState_, 1, &pointInTime_);
  if (rc) return rc;
  std::vector<char> hlBuf(kNameRead), llBuf(kNameRead);
  char *hl = hlBuf.data(), *ll = llBuf.data();
  Attrib attrib{};
  ServerAttrib sa{};
  void* prev = nullptr;
  int stop = 0;
  while ((rc = readAnswer(hl, ll, &attrib, &sa)) == 0) {
    if (stop || checkName(spec->hl, hl, ll) != NameCheck::Take) continue;
    if (queryState_ != BACK_STATE_ACTIVE && queryState_ != BACK_STATE_INACTIVE) {
      // With both states asked for, a directory can be answered once per version. It keeps one
      // node, which takes the attributes of the latest.
      if (void* same = cgIsDirUnique(node, ll)) {
        mergeLater(record(same), attrib, sa);
        continue;
      }
    }
    DcgBaseNode* r = cgCreateDirNode(ll, &attrib, &sa, bTrue, state);
    if (!r) continue;
    void* n = prev ? cgInsSibling(prev, r) : cgInsChild(node, r);
    if (!n) {
      delete r;
      continue;
    }
    // Moves only after a successful insertion, so the next sibling is attached to a node that is
    // in the tree.
    prev = n;
    stop = progress(text, count);  // the stream is read to its end either way
  }
  if (stop) return stop;
  return ended(rc) ? 0 : rc;
}

// Shared by backup and archive reads. Names are not tested for duplicates: two versions of one
// file give two nodes.
int DcgServerFileSystemTree::readFiles(void* node, const char* queried, zqSelState_t state, const std::string& text,
                                       int* count, char* description, bool stopAny) {
  std::vector<char> hlBuf(kNameRead), llBuf(kNameRead);
  char *hl = hlBuf.data(), *ll = llBuf.data();
  Attrib attrib{};
  ServerAttrib sa{};
  void* prev = nullptr;
  int stop = 0, rc;
  while ((rc = readAnswer(hl, ll, &attrib, &sa, description)) == 0) {
    if (stop || checkName(queried, hl, ll) != NameCheck::Take) continue;
    DcgBaseNode* r = cgCreateFileNode(ll, &attrib, &sa, state);
    if (!r) continue;
    void* n = prev ? cgInsSibling(prev, r) : cgInsPet(node, r);
    if (!n) {
      delete r;
      continue;
    }
    prev = n;
    int answer = progress(text, count);
    // An answer of 5, say, ends the insertions and becomes the result with stopAny, and is ignored
    // without it.
    if (stopAny || answer == RC_ABORT_BY_USER) stop = answer;
  }
  if (stop) return stop;
  return ended(rc) ? 0 : rc;
}

int DcgServerFileSystemTree::queryFiles(void* node, fileSpec_t* spec, zqSelState_t state, const std::string& text,
                                        int* count) {
  int rc = cuBeginTxn(session_);
  if (!rc)
    rc = cuBackQry(session_, sessGetString(session_, sfQueryNode), spec, 1, 0, 0,
                   sessGetString(session_, sfQueryOwner), queryState_, 1, &pointInTime_);
  if (rc) return rc;
  return readFiles(node, spec->hl, state, text, count, nullptr, true);
}

int DcgServerFileSystemTree::beginRead(void* node, ReadStart& start) {
  if (!table_) return RC_NO_MEMORY;
  // Cleared once per read, so the count covers directories and files together.
  rejected_ = 0;
  start.state = cgGetSelectionState(node);
  void* entry = nullptr;
  if (int rc = cgGetFilespacePath(node, bTrue, start.fs, start.hl, nullptr, &entry)) return rc;
  start.text = announce(start.fs, start.hl);
  start.fsID = table_->ctGetfsID(table_, static_cast<_CorrSInfo*>(entry));
  return 0;
}

int DcgServerFileSystemTree::cgGetFileEntries(void* node, unsigned char what) {
  ReadStart start;
  if (int rc = beginRead(node, start)) return rc;
  const zqSelState_t state = start.state;
  const char *fs = start.fs, *hl = start.hl;
  const std::string& text = start.text;
  const uint32_t fsID = start.fsID;
  int count = 0, rc = 0;

  if (what & 1) {
    // The browse replaces the query when the session lacks this function and the user is not root,
    // or when another node or owner is queried. Root working for itself gets the query either way.
    bool browse = (!session_->sessTestFuncMap(session_, 6) && geteuid() != 0) || actingForOther();
    if (browse) {
      // The browse answers the whole file space; a later open of any of
      // its directories only asks for files.
      if (cgGetNodeType(node) == NODE_FILESPACE) rc = browseDirectories(node, fsID, state, text, &count);
    } else {
      std::string pattern = std::string("/") + gStrOSAnyMatch;
      SpecGuard spec{fmNewFileSpec(fs, hl, pattern.c_str())};
      if (!spec.spec) return RC_NO_MEMORY;
      fmSetfsID(spec.spec, fsID);
      rc = queryDirectories(node, spec.spec, state, text, &count);
    }
    if (rc == RC_ABORT_BY_USER) rc = 0;  // the file part still follows
  }
  // A failed directory part skips the files.
  if (!rc && (what & 2)) {
    SpecGuard spec{fmNewFileSpec(fs, hl, "/*")};
    if (!spec.spec) return RC_NO_MEMORY;
    fmSetfsID(spec.spec, fsID);
    rc = queryFiles(node, spec.spec, state, text, &count);
  }
  reportRejected();
  return rc;
}
