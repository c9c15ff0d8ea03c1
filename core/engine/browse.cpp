// Browsing queries and the check of an access rule's pattern.
#include "browse.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "archiveverbs.h"
#include "backupverbs.h"
#include "clientoptions.h"
#include "dirlist.h"
#include "operands.h"
#include "optobject.h"
#include "pool.h"
#include "session.h"
#include "switchprocess.h"
#include "trace.h"
#include "txnverbs.h"

static const char trSrcFile[] = "browse.cpp";

nfDate* toDateptr = nullptr;
DirTree* theTree = nullptr;

namespace {

nfDate toDate;  // what toDateptr points at while it is set

// A name or text field of a response never exceeds a verb's 16-bit length,
// so a reader never refuses one for want of room.
constexpr size_t kFieldRoom = 65536;

// The objects of a backup or archive query, read one by one into buffers
// that hold any name the server can send.
class Responses {
 public:
  Responses(Sess_o* s, bool archive) : s_(s), archive_(archive), hl_(kFieldRoom), ll_(kFieldRoom) {
    if (archive) desc_.resize(kFieldRoom);
  }
  // 0 with the next object, else the code that ended the stream.
  int next() {
    return archive_ ? cuGetArchQryResp(s_, &fsID, hl_.data(), hl_.size(), ll_.data(), ll_.size(), &attrib, &sattr,
                                       desc_.data(), desc_.size())
                    : cuGetBackQryResp(s_, &fsID, hl_.data(), hl_.size(), ll_.data(), ll_.size(), &attrib, &sattr);
  }
  const char* hl() const { return hl_.data(); }
  const char* ll() const { return ll_.data(); }
  // Later than the point-in-time bound of the browse.
  bool tooLate() const { return toDateptr && dateCmp(&sattr.insDate, toDateptr) > 0; }

  uint32_t fsID = 0;
  Attrib attrib{};
  ServerAttrib sattr{};

 private:
  Sess_o* s_;
  bool archive_;
  std::vector<char> hl_, ll_, desc_;
};

// Every HL_YIELD_EVERY-th call yields.
struct Yielder {
  unsigned n = 0;
  void tick() {
    if (++n % HL_YIELD_EVERY == 0) SwitchProcess(0);
  }
};

nfDate plusInfinity() {
  nfDate d;
  dateSetPlusInfinite(&d);
  return d;
}

// A browse path without trailing delimiters: the root is the empty path.
std::string browsePath(const char* path) {
  std::string p = path ? path : "";
  while (!p.empty() && p.back() == '/') p.pop_back();
  return p;
}

// The query's end: 121 is the normal one.
int normalEnd(int rc) { return rc == RC_FINISHED ? 0 : rc; }

struct SpecGuard {
  fileSpec_t* spec;
  ~SpecGuard() {
    if (spec) fmDeleteFileSpec(spec);
  }
};

int qryOneObj(Sess_o* s, int type, fileSpec_t* spec, uint8_t versionState, const char* node, const char* owner,
              uint8_t flag, Attrib* attribOut, ServerAttrib* serverAttribOut, const char* description,
              bool* found) {
  *found = false;
  if (attribOut) std::memset(static_cast<void*>(attribOut), 0, sizeof *attribOut);
  if (serverAttribOut) std::memset(static_cast<void*>(serverAttribOut), 0, sizeof *serverAttribOut);
  int rc = cuBeginTxn(s);
  if (rc != 0) return rc;
  const bool archive = type != HL_BACKUP;
  if (archive) {
    nfDate plus = plusInfinity();
    rc = cuArchQry(s, node, spec, 2, 0, 0, owner, ARCH_QRY_LIST, nullptr, &plus, nullptr, &plus, description);
  } else {
    rc = cuBackQry(s, node, spec, 2, 0, 0, owner, versionState, flag, nullptr);
  }
  if (rc != 0) return rc;
  Responses r(s, archive);
  nfDate best{};
  while ((rc = r.next()) == 0) {
    if (r.tooLate()) continue;
    if (fmSetPathName(spec, r.hl()) != 0 || fmSetFileName(spec, r.ll()) != 0) {
      // Read to the end, so that the session stays in step.
      while ((rc = r.next()) == 0) {
      }
      return RC_NO_MEMORY;
    }
    if (*found && std::memcmp(&r.sattr.insDate, &best, sizeof best) <= 0) continue;
    *found = true;
    best = r.sattr.insDate;
    if (attribOut) *attribOut = r.attrib;
    if (serverAttribOut) *serverAttribOut = r.sattr;
  }
  return normalEnd(rc);
}

// ---- the local browse ----

struct PoolGuard {
  int pool;
  ~PoolGuard() {
    if (pool >= 0) mpDestroy(pool);
  }
};

struct ClntBrowse {
  void* ctx;
  DirTree* tree;
  const char* fs;
  bool logged = false;  // the failure is logged where it arose, once
};

// Every directory below fs + path into the tree, depth first.
int clntSubDir(ClntBrowse& b, const std::string& path) {
  PoolGuard pool{mpCreate(8)};
  if (pool.pool < 0) return RC_NO_MEMORY;
  SpecGuard spec{fmNewFileSpec(b.fs, path.c_str(), "")};
  if (!spec.spec) return RC_NO_MEMORY;
  DirEntNode* dirs = nullptr;
  int rc = fioGetDirEntries2(b.ctx, pool.pool, -1, spec.spec, &dirs, nullptr, FIO_OP_SELECTIVE, 1, 0, 1, 0);
  SwitchProcess(0);
  if (rc != 0) return rc;
  for (DirEntNode* e = dirs; e; e = e->next) {
    if (e->flags & DIRENT_FAILED) continue;
    std::string sub = path + '/' + e->name;
    if (sub.size() > HL_LOCAL_PATH_MAX)
      rc = RC_PATH_TOO_LONG;
    else if (dtInsDir(b.tree, sub.c_str(), &e->attributes, nullptr) > 1)
      rc = RC_NO_MEMORY;
    else
      rc = clntSubDir(b, sub);
    if (rc == RC_FIO_NO_DIR || rc == RC_ACCESS_DENIED) continue;  // gone or closed meanwhile: passed over
    if (rc != 0) {
      if (!b.logged) trNlsLogPrintf(trSrcFile, __LINE__, TR_DIROPS, 21908, b.fs, sub.c_str(), rc);
      b.logged = true;
      return rc;
    }
  }
  return 0;
}

void endBrowse() {
  dtDestroy(theTree);
  theTree = nullptr;
}

// The first entry of a filled browse tree.
int firstEntry(const char** name, const Attrib** attrib, const ServerAttrib** serverAttrib, int* count) {
  char path[DT_SUBDIR_PATH_SIZE];
  int depth = 0, last = 0;
  int rc = dtGetSubDir(theTree, 1, path, name, attrib, serverAttrib, &depth, &last);
  if (rc != 0) {
    endBrowse();
    return rc;
  }
  if (count) *count = dtCountSubDirs(theTree);
  return 0;
}

int nextEntry(char* path, const char** name, const Attrib** attrib, const ServerAttrib** serverAttrib, int* depth,
              int* isLast) {
  if (!theTree) return RC_FINISHED;
  int rc = dtGetSubDir(theTree, 0, path, name, attrib, serverAttrib, depth, isLast);
  if (rc != 0) endBrowse();
  return rc;
}

// ---- the server browse ----

struct ServBrowse {
  Sess_o* s;
  DirTree* tree;
  int type;
  uint32_t fsID;
  uint8_t versionState;
  const char* node;
  const char* owner;
  const nfDate* pit;
  bool anything = false;  // some query found something
};

// How a response of a browse query goes into the tree.
enum class Put {
  Full,      // a directory under its full name, with its attributes
  FullBare,  // a directory under its full name, without attributes
  Parent,    // the directory a file lies in, without attributes
};

// One query for objects of objType whose high-level name matches hl (and
// any low-level name); each response not later than the bound goes into
// the tree.
int servQuery(ServBrowse& b, const std::string& hl, uint8_t objType, Put put) {
  SpecGuard spec{fmNewFileSpec("", hl.c_str(), "*")};
  if (!spec.spec) return RC_NO_MEMORY;
  fmSetfsID(spec.spec, b.fsID);
  int rc = cuBeginTxn(b.s);
  if (rc != 0) return rc;
  const bool archive = b.type != HL_BACKUP;
  if (archive) {
    nfDate plus = plusInfinity();
    rc = cuArchQry(b.s, b.node, spec.spec, objType, 0, 0, b.owner, ARCH_QRY_LIST, nullptr, &plus, nullptr, &plus,
                   "*");
  } else {
    rc = cuBackQry(b.s, b.node, spec.spec, objType, 0, 0, b.owner, b.versionState, put == Put::Full ? 1 : 2, b.pit);
  }
  if (rc != 0) return rc;
  Responses r(b.s, archive);
  Yielder y;
  int memory = 0;
  std::string full;
  while ((rc = r.next()) == 0) {
    y.tick();
    if (r.tooLate() || memory) continue;
    int ins;
    if (put == Put::Parent) {
      ins = dtInsDir(b.tree, r.hl(), nullptr, nullptr);
    } else {
      full.assign(r.hl()).append(r.ll());
      ins = put == Put::Full ? dtInsDir(b.tree, full.c_str(), &r.attrib, &r.sattr)
                             : dtInsDir(b.tree, full.c_str(), nullptr, nullptr);
    }
    // Read on to the end after a failure, so that the session stays in step.
    if (ins > 1) memory = RC_NO_MEMORY;
  }
  if (memory) return memory;
  if (rc == 2) return 0;
  if (rc != RC_FINISHED) return rc;
  b.anything = true;
  return 0;
}

// Fills the tree with the stored directories below path: 0, 2 when no
// query found anything, or the code of the query that failed.
int servSubDir(ServBrowse& b, const char* path) {
  const char* myNode = b.s->sessGetString(b.s, sfNodeName);
  const char* sessOwner = b.s->sessGetString(b.s, sfOwner);
  const bool fast = b.type == HL_BACKUP && (!sessOwner || !*sessOwner) && b.node && myNode &&
                    strcasecmp(b.node, myNode) == 0;
  if (Trace[TR_DIROPS])
    trNlsPrintf(trSrcFile, __LINE__, 21907, static_cast<unsigned>(b.fsID), path ? path : "", b.owner ? b.owner : "",
                b.node ? b.node : "", fast ? "Fast" : "Slow",
                b.type == HL_BACKUP ? "Backup" : b.type == HL_ARCHIVE ? "Archive" : "ERROR");
  // The patterns join the path and "*" with a delimiter of their own.
  const std::string p = browsePath(path);
  const std::string below = p.empty() ? "*" : p + "/*";
  int rc = 0;
  if (b.type == HL_BACKUP) {
    // The level itself, then the levels below it.
    rc = servQuery(b, p.empty() ? "*" : p, 2, Put::Full);
    if (rc == 0 && !p.empty()) rc = servQuery(b, below, 2, Put::Full);
    // Slow: directories known only from the files stored in them.
    if (rc == 0 && !fast) rc = servQuery(b, below, 1, Put::Parent);
  } else {
    // Archived directories, the level itself as well: the pattern of the
    // levels below does not reach it.
    if (!p.empty()) rc = servQuery(b, p, 2, Put::FullBare);
    if (rc == 0) rc = servQuery(b, below, 2, Put::FullBare);
  }
  if (rc != 0) return rc;
  return b.anything ? 0 : 2;
}

}  // namespace

void hlSettoDate(const nfDate* date) {
  if (!date) {
    hlResettoDate();
    return;
  }
  toDate = *date;
  toDateptr = &toDate;
}

void hlResettoDate(void) { toDateptr = nullptr; }

int hlQryOneObj(Sess_o* session, int type, fileSpec_t* spec, uint8_t versionState, const char* node,
                const char* owner, uint8_t flag, Attrib* attribOut, ServerAttrib* serverAttribOut,
                const char* description) {
  bool found = false;
  return qryOneObj(session, type, spec, versionState, node, owner, flag, attribOut, serverAttribOut, description,
                   &found);
}

int hlGetFirstClntSubDir(void* ctx, const char* fs, const char* path, const char** name, const Attrib** attrib,
                         int* count) {
  if (Trace[TR_DIROPS]) trNlsPrintf(trSrcFile, __LINE__, 21900, fs ? fs : "", path ? path : "");
  endBrowse();  // a browse left unfinished goes now
  theTree = dtCreate(0, fs);
  if (!theTree) return RC_NO_MEMORY;
  std::string start = browsePath(path);
  if (start.size() > HL_LOCAL_PATH_MAX) {
    endBrowse();
    return RC_PATH_TOO_LONG;
  }
  ClntBrowse b{ctx, theTree, fs ? fs : ""};
  int rc = clntSubDir(b, start);
  if (rc != 0) {
    endBrowse();
    return rc;
  }
  SpecGuard root{fmNewFileSpec(fs ? fs : "", "", "/")};
  if (!root.spec) {
    endBrowse();
    return RC_NO_MEMORY;
  }
  fmSetNameSpace(root.spec, 7);
  Attrib a{};
  if (fioGetAttrib(root.spec, &a, 0) == 0 && dtInsDir(theTree, "/", &a, nullptr) > 1) {
    endBrowse();
    return RC_NO_MEMORY;
  }
  return firstEntry(name, attrib, nullptr, count);
}

int hlGetNextClntSubDir(char* path, const char** name, const Attrib** attrib, int* depth, int* isLast) {
  return nextEntry(path, name, attrib, nullptr, depth, isLast);
}

int hlGetFirstServSubDir(Sess_o* session, int type, uint32_t fsID, uint8_t versionState, const char* path,
                         const char** name, const Attrib** attrib, const ServerAttrib** serverAttrib, int* count,
                         const char* node, const char* owner, const nfDate* pitDate) {
  if (Trace[TR_DIROPS])
    trNlsPrintf(trSrcFile, __LINE__, 21901, static_cast<unsigned>(fsID), path ? path : "", type);
  endBrowse();
  theTree = dtCreate(fsID, nullptr);
  if (!theTree) return RC_NO_MEMORY;
  ServBrowse b{session, theTree, type, fsID, versionState, node, owner, pitDate};
  int rc = servSubDir(b, path);
  if (rc != 0 && rc != 2) {
    endBrowse();
    return rc;
  }
  // The root directory object: for a backup browse of the root, and for
  // any browse of the empty path.
  const std::string p = path ? path : "";
  if ((type == HL_BACKUP && p == "/") || p.empty()) {
    SpecGuard root{fmNewFileSpec("", "", "")};
    if (!root.spec) {
      endBrowse();
      return RC_NO_MEMORY;
    }
    fmSetfsID(root.spec, fsID);
    fmSetNameSpace(root.spec, 7);
    Attrib a{};
    ServerAttrib sa{};
    bool found = false;
    int qrc = qryOneObj(session, HL_BACKUP, root.spec, versionState, node, owner, 1, &a, &sa, nullptr, &found);
    if (qrc != 0 && qrc != 2) {
      endBrowse();
      return qrc;
    }
    if (found) {
      if (dtInsDir(theTree, "", &a, &sa) > 1) {
        endBrowse();
        return RC_NO_MEMORY;
      }
      rc = 0;
    }
  }
  if (rc == 2) {
    endBrowse();
    return 2;
  }
  return firstEntry(name, attrib, serverAttrib, count);
}

int hlGetNextServSubDir(char* path, const char** name, const Attrib** attrib, const ServerAttrib** serverAttrib,
                        int* depth, int* isLast) {
  return nextEntry(path, name, attrib, serverAttrib, depth, isLast);
}

int hlQryUniqueArchDescr(Sess_o* session, LinkedList_t* list, int pool, const char* descriptionPattern,
                         const char* node, const char* owner, int confirmYes) {
  if (!session->sessTestFuncMap(session, FM_ENHANCED)) return RC_NO_CAPABILITY;
  int rc = cuBeginTxn(session);
  if (rc != 0) return rc;
  nfDate plus = plusInfinity();
  rc = cuArchDescQry(session, node, owner, nullptr, &plus, descriptionPattern);
  if (rc != 0) return rc;
  std::vector<char> desc(kFieldRoom), text2(kFieldRoom), text3(kFieldRoom);
  Yielder y;
  int memory = 0;
  for (;;) {
    uint32_t number = 0;
    nfDate date{};
    uint8_t byte = 0;
    rc = cuGetArchDescQryResp(session, desc.data(), desc.size(), text2.data(), text2.size(), &number, text3.data(),
                              text3.size(), &date, &byte, confirmYes == 1 ? 1 : 0);
    if (rc != 0) break;
    y.tick();
    if (memory) continue;  // read on to the end, so that the session stays in step
    auto* item = static_cast<hlArchDescItem*>(mpAlloc(pool, sizeof(hlArchDescItem)));
    if (item) {
      item->description = mpStrDup(pool, desc.data());
      item->text2 = mpStrDup(pool, text2.data());
      item->text3 = mpStrDup(pool, text3.data());
      item->number = number;
      item->date = date;
      item->byte = byte;
    }
    if (!item || !item->description || !item->text2 || !item->text3 || !list->insertAtBottom(list, item))
      memory = RC_NO_MEMORY;
  }
  if (memory) return memory;
  return rc == RC_FINISHED || rc == 2 ? 0 : rc;
}

int hlIsDescriptionUnique(Sess_o* session, const char* descriptionPattern, const char* node, const char* owner,
                          int confirmYes, int* unique) {
  if (!session->sessTestFuncMap(session, FM_ENHANCED)) return RC_NO_CAPABILITY;
  *unique = 0;
  LinkedList_t* list = new_LinkedList(nullptr);
  int pool = list ? mpCreate(4) : -1;
  if (pool < 0) {
    if (list) delete_LinkedList(list);
    return RC_NO_MEMORY;
  }
  int rc = hlQryUniqueArchDescr(session, list, pool, descriptionPattern, node, owner, confirmYes);
  if (rc == 0 && list->isEmpty(list)) *unique = 1;
  delete_LinkedList(list);
  mpDestroy(pool);
  return rc;
}

int buValidateAccess(Sess_o* session, int type, fileSpec_t** spec, corrSTable_t* serverFsTable,
                     const char* pattern) {
  int clientType = 0;
  // The interface library hands in the file name record it made itself.
  const bool given = optionObjectP && optGetClientType(optionObjectP, &clientType) == 0 && clientType == ctCLAPI;
  const std::string p = pattern ? pattern : "";
  if (p == "*") {
    if (!given) {
      *spec = fmNewFileSpec("", "*", "/*");
      if (!*spec) return RC_NO_MEMORY;
    } else if (!*spec) {
      return HL_ACCESS_BAD_PATTERN;
    } else {
      std::string all = std::string((*spec)->dirDelimiterStr) + "*";
      if (fmSetFileSpace(*spec, "") != 0 || fmSetPathName(*spec, "*") != 0 || fmSetFileName(*spec, all.c_str()) != 0)
        return RC_NO_MEMORY;
    }
    fmSetfsID(*spec, 0);
    return HL_ACCESS_MATCHED;
  }
  const char* queryNode = session->sessGetString(session, sfQueryNode);
  const char* queryOwner = session->sessGetString(session, sfQueryOwner);
  if (!given) {
    *spec = parseRestOperand(p.c_str(), queryNode, nullptr, serverFsTable, session);
    if (!*spec) return HL_ACCESS_BAD_PATTERN;
    if ((*spec)->fsID == 0) return HL_ACCESS_NO_FS;
    if (!(*spec)->ll || !*(*spec)->ll) {
      std::string all = std::string((*spec)->dirDelimiterStr) + "*";
      if (fmSetFileName(*spec, all.c_str()) != 0) return RC_NO_MEMORY;
    }
  } else if (!*spec) {
    return HL_ACCESS_BAD_PATTERN;
  }
  if (cuBeginTxn(session) != 0) return HL_ACCESS_QUERY_FAILED;
  const bool archive = type != HL_BACKUP;
  int rc;
  if (archive) {
    nfDate plus = plusInfinity();
    rc = cuArchQry(session, queryNode, *spec, 1, 0, 0, queryOwner, ARCH_QRY_LIST, nullptr, &plus, nullptr, &plus,
                   "*");
  } else {
    rc = cuBackQry(session, queryNode, *spec, 1, 0, 0, queryOwner, BACK_STATE_ANY, 2, nullptr);
  }
  if (rc != 0) return HL_ACCESS_QUERY_FAILED;
  Responses r(session, archive);
  while ((rc = r.next()) == 0) {
  }
  if (rc == RC_FINISHED) return HL_ACCESS_MATCHED;
  return rc == 2 ? HL_ACCESS_NO_MATCH : HL_ACCESS_QUERY_FAILED;
}
