// The sparse tree of the transaction list (txnlist.h): before an object is
// queued, each parent directory that the list has not seen yet is looked
// up on the server, and queued first when the server lacks it, so that a
// restore finds every directory of a file it brings back.
#include <climits>
#include <cstring>
#include <string>

#include "backupverbs.h"
#include "browse.h"
#include "dirtree.h"
#include "pool.h"
#include "policybind.h"
#include "queryresp.h"
#include "session.h"
#include "trace.h"
#include "txnlist.h"
#include "txnlistimpl.h"
#include "zqtypes.h"

static const char trSrcFile[] = "sparsetree.cpp";

namespace {

constexpr int kPoolSize = 4;
constexpr int kQueryNoMatch = 2;
constexpr uint8_t kPurposeCompare = 2;  // the backup query's purpose switch of a comparison

// The record of the file space of the names, made when it is new; null when
// memory is short.
tlSparseRecord* recordOf(TxnList* l, const fileSpec_t* spec) {
  for (tlSparseRecord* r = l->sparseList; r; r = r->next)
    if (r->fsID == spec->fsID) return r;
  if (l->sparsePool == -1 && (l->sparsePool = mpCreate(kPoolSize)) == -1) return nullptr;
  auto* r = static_cast<tlSparseRecord*>(mpAlloc(l->sparsePool, sizeof(tlSparseRecord)));
  if (!r) return nullptr;
  r->fsID = spec->fsID;
  r->tree = dtCreate(spec->fsID, spec->fs);
  if (!r->tree) return nullptr;
  r->next = l->sparseList;
  l->sparseList = r;
  return r;
}

// The directory called path inside the file space of the names, as a file
// name record of its own in pool.
fileSpec_t* directorySpec(int pool, const fileSpec_t* spec, const char* path) {
  fileSpec_t* dir = fmMPCopyFileSpec(pool, spec);
  if (!dir) return nullptr;
  const char* cut = std::strrchr(path, spec->dirDelimiter);
  if (!cut) cut = path;
  std::string parent(path, static_cast<size_t>(cut - path));
  if (fmSetPathName(dir, parent.c_str()) != 0 || fmSetFileName(dir, cut) != 0) return nullptr;
  dir->doRename = 0;
  dir->useAltName = 0;
  return dir;
}

// Whether the server holds the directory: 0 it does, 2 it does not, or the
// lookup's code.
int lookUp(Sess_o* s, fileSpec_t* dir, int kind, const char* description) {
  bool ask = kind == TL_SPARSE_BACKUP || s->sessTestFuncMap(s, FM_DEFAULT_CLASS);
  if (!ask) return kQueryNoMatch;
  Attrib found{};
  ServerAttrib serverAttrib{};
  const char* node = s->sessGetString(s, sfNodeName);
  int rc = kind == TL_SPARSE_BACKUP
               ? hlQryOneObj(s, kind, dir, BACK_STATE_ACTIVE, node, "", kPurposeCompare, &found, &serverAttrib,
                             nullptr)
               : hlQryOneObj(s, kind, dir, 0, node, "", kPurposeCompare, &found, &serverAttrib,
                             description ? description : "");
  return rc;
}

int queueDirectory(TxnList* l, fileSpec_t* dir, const Attrib& attrib, int kind, const char* description) {
  TxnBlock examined{};
  examined.type = BA_OBJ_FILE;
  examined.fileSpec = dir;
  examined.attrib = attrib;
  tlimpl::callBack(l, BACK_CB_EXAMINED, &examined);  // the answer is not looked at here
  uint32_t saved = l->sparseTree;
  l->sparseTree = 0;
  int rc = kind == TL_SPARSE_BACKUP ? tlBackObj(l, BA_OBJ_DIR, dir, &attrib)
                                    : tlArchFile(l, BA_OBJ_ARCH_DIR, dir, &attrib, description);
  l->sparseTree = saved;
  return rc;
}

int solve(TxnList* l, Sess_o* s, fileSpec_t* spec, int kind, const char* description, int pool) {
  tlSparseRecord* rec = recordOf(l, spec);
  if (!rec) return RC_NO_MEMORY;
  int bindKind = kind == TL_SPARSE_ARCHIVE ? PB_KIND_ARCHIVE : PB_KIND_INCREMENTAL;
  char missing[PATH_MAX + 1];
  if (Trace[TR_DIROPS]) trNlsPrintf(trSrcFile, __LINE__, 20274, spec->fs, spec->hl);
  while (dtFindMissingDir(rec->tree, spec->hl, missing, sizeof missing) == DT_MISSING) {
    fileSpec_t* dir = directorySpec(pool, spec, missing);
    if (!dir) return RC_NO_MEMORY;
    Attrib attrib{};
    if (fioGetAttrib(dir, &attrib, 1) != 0) {
      if (Trace[TR_DIROPS]) trNlsPrintf(trSrcFile, __LINE__, 20278, missing);
      return 0;
    }
    pbDirBind(s->sessGetPolicy(s), &attrib, bindKind);
    if (dtInsDir(rec->tree, missing, &attrib, nullptr) != 0) return RC_NO_MEMORY;
    int found = lookUp(s, dir, kind, description);
    if (Trace[TR_DIROPS]) trNlsPrintf(trSrcFile, __LINE__, 20275, missing, found);
    if (found == RC_NO_MEMORY) return RC_NO_MEMORY;
    if (found != 0 && found != kQueryNoMatch) return found;
    if (found == kQueryNoMatch) {
      if (Trace[TR_DIROPS]) trNlsPrintf(trSrcFile, __LINE__, 20276, missing);
      if (int rc = queueDirectory(l, dir, attrib, kind, description)) return rc;
    } else if (Trace[TR_DIROPS]) {
      trNlsPrintf(trSrcFile, __LINE__, 20277, missing);
    }
  }
  return 0;
}

}  // namespace

namespace tlimpl {

void SpTrDestroy(TxnList* l) {
  for (tlSparseRecord* r = l->sparseList; r; r = r->next)
    if (r->tree) dtDestroy(r->tree);
  l->sparseList = nullptr;
  if (l->sparsePool != -1) mpDestroy(l->sparsePool);
  l->sparsePool = -1;
}

}  // namespace tlimpl

int tlSolveSparseTree(TxnList* l, Sess_o* s, fileSpec_t* spec, int kind, const char* description) {
  if (!l || l->sparseTree == 0) return 0;
  if (!s || !spec) return RC_BAD_ARG;
  int pool = mpCreate(kPoolSize);
  if (pool == -1) return RC_NO_MEMORY;
  int rc = solve(l, s, spec, kind, description, pool);
  mpDestroy(pool);
  // The records cannot be trusted after memory ran short.
  if (rc == RC_NO_MEMORY) tlimpl::SpTrDestroy(l);
  return rc;
}
