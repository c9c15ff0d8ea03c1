// The incremental backup and the incremental by date (incremental.h): one
// directory at a time, the sorted local listing is merged with the
// server's active versions held in the directory tree, and every decision
// is queued in the transaction list. Depth first: a directory's
// sub-directories are merged before its files and descended into after.
#include "incremental.h"

#include <cinttypes>
#include <cstring>
#include <string>

#include "backupwalk.h"
#include "clientoptions.h"
#include "dirtree.h"
#include "filesubsys.h"
#include "identity.h"
#include "optobject.h"
#include "policyobject.h"
#include "pool.h"
#include "session.h"
#include "trace.h"
#include "txnlist.h"
#include "zqtypes.h"

static const char trSrcFile[] = "incremental.cpp";

namespace bawalk {

namespace {

constexpr uint16_t kTypeKnownBit = 0x40;
constexpr int kFsKindDfs = 7;
constexpr uint8_t kModeAbsolute = 2;

int kindOf(const Attrib& a) { return a.typeFlags & ATTR_KIND_MASK; }
int subKindOf(const Attrib& a) { return a.typeFlags & ATTR_SUB_MASK; }
pmMgmtClass* classOf(const Attrib& a) { return static_cast<pmMgmtClass*>(a.boundClass); }

const char* sessionOwner(BAObj* obj) {
  const char* o = obj->session->sessGetString(obj->session, sfOwner);
  return o ? o : "";
}

// Whether the object belongs to someone other than the session's owner.
bool ownedByOther(BAObj* obj, const Attrib& a) {
  const char* owner = sessionOwner(obj);
  if (!*owner) return false;
  char who[PS_ID_NAME_SIZE] = "";
  if (a.fsKind == kFsKindDfs) {
    fioUnixNumToName(a.dep.uid, who, 0);
  } else if (idObject* cache = tlGetIdObject(obj->txnList)) {
    cache->idObjGetName(cache, a.dep.uid, who, 0);
  }
  return std::strcmp(who, owner) != 0;
}

// Directories of other file systems and virtual mount points stay out.
bool DirFilter(const Attrib& a) { return subKindOf(a) == ATTR_SUB_PLAIN && (a.typeFlags & kTypeKnownBit); }

// Excluded objects stay out, and so look deleted to the merge: their
// active versions are expired.
bool FileFilter(BAObj* obj, const Attrib& a) {
  const int sub = subKindOf(a);
  if (sub != ATTR_SUB_MOUNTPOINT && ownedByOther(obj, a)) return false;
  if (attrGetBindResult(&a) == BIND_EXCLUDED) return false;
  return (kindOf(a) == ATTR_KIND_FILE && sub == ATTR_SUB_PLAIN) || kindOf(a) == ATTR_KIND_SPECIAL ||
         sub == ATTR_SUB_SYMLINK || sub == ATTR_SUB_MOUNTPOINT;
}

// Reports and removes the readable entries the filter leaves out.
template <class Keep>
int filterList(BAObj* obj, fileSpec_t* spec, DirEntNode** list, Keep keep) {
  std::string name;
  for (DirEntNode** p = list; *p;) {
    DirEntNode* e = *p;
    if (!(e->flags & DIRENT_FAILED) && !keep(e->attributes)) {
      name.assign(1, e->delimiter ? e->delimiter : '/').append(e->name);
      int rc = reportExamined(obj, spec, name.c_str(), &e->attributes);
      if (rc != RC_CONTINUE) return rc;
      *p = e->next;
      continue;
    }
    p = &e->next;
  }
  return 0;
}

bool matches(BAObj* obj, const BackupSpec* spec, const char* name) {
  return spec->wholeFs == 1 || IsMatch(obj, name, kCaseSensitive);
}

// No file system of this platform is marked as the system drive, so the
// registry's preparation never runs here.
int PrepareSystemDrive(BAObj*, const BackupSpec*) { return 0; }

int DeleteDirOnServer(BAObj* obj, fileSpec_t* spec, Attrib* serverAttrib) {
  PoolGuard pool{mpCreate(4)};
  if (pool.pool == -1) return RC_NO_MEMORY;
  fileSpec_t* dir = fmMPCopyFileSpec(pool.pool, spec);
  if (!dir) return RC_NO_MEMORY;
  std::string path = std::string(spec->hl) + spec->ll;
  std::string all = std::string(spec->dirDelimiterStr) + "*";
  if (fmSetPathName(dir, path.c_str()) != 0 || fmSetFileName(dir, all.c_str()) != 0) return RC_NO_MEMORY;
  ServerFile* files = nullptr;
  int rc = GetServerDirList(obj, pool.pool, dir, &files);
  if (rc != 0) return rc;
  for (ServerFile* f = files; f; f = f->next) {
    if (fmSetFileName(dir, f->name) != 0) return RC_NO_MEMORY;
    if ((rc = baDeleteObjOnServer(obj, dir, &f->attrib)) != 0) return rc;
  }
  return baDeleteObjOnServer(obj, spec, serverAttrib);
}

// The tree's walk below a vanished directory: every object when the tree
// holds the files, else each directory with the files the server lists.
int expireEach(void* obj, fileSpec_t* spec, Attrib* attrib) {
  return baDeleteObjOnServer(static_cast<BAObj*>(obj), spec, attrib);
}
int expireEachDir(void* obj, fileSpec_t* spec, Attrib* attrib) {
  auto* o = static_cast<BAObj*>(obj);
  if (kindOf(*attrib) != ATTR_KIND_DIR) return baDeleteObjOnServer(o, spec, attrib);
  return DeleteDirOnServer(o, spec, attrib);
}

// A directory the server has and the local side has not: everything below
// it, then itself.
int expireDirectory(BAObj* obj, BackupSpec* spec, const char* name, const Attrib* serverAttrib) {
  fileSpec_t* f = spec->fileSpec;
  Attrib attrib = *serverAttrib;
  const bool all = spec->listMode == LIST_MODE_ALL;
  int rc = dtWalk(obj->dirTree, f, all ? expireEach : expireEachDir, obj);
  if (rc != 0 || !matches(obj, spec, name)) return rc;
  return all ? baDeleteObjOnServer(obj, f, &attrib) : DeleteDirOnServer(obj, f, &attrib);
}

void traceCompare(const char* name, int cmp, int days, const pmBackupCopyGroup* cg) {
  trNlsPrintf(trSrcFile, __LINE__, 21810, name, cmp, days, static_cast<int>(cg->frequency), static_cast<int>(cg->mode));
}

// Same name on both sides, and the local object's class has a backup copy
// group: back up, update the attributes, or rebind, as the comparison, the
// frequency and the mode say.
int decideExisting(BAObj* obj, BackupSpec* spec, const char* name, Attrib local, const Attrib* serverAttrib) {
  Sess_o* s = obj->session;
  TxnList* list = obj->txnList;
  fileSpec_t* f = spec->fileSpec;
  const pmBackupCopyGroup* cg = classOf(local)->backupCG;
  if (Trace[TR_INCR]) trNlsPrintf(trSrcFile, __LINE__, 21812, f->fs, f->hl, name);
  const int cmp = fioCmpAttribs(serverAttrib, &local);
  local.cgNumber = cg->number;
  // The days since the backup matter only when something would be sent.
  int days = 0;
  if (cmp != ATTRIBS_EQUAL || cg->mode == kModeAbsolute) {
    const nfDate now = s->sessGetDate(s, sfServerDate);
    days = dateSub(&now, &serverAttrib->serverDate);
  }
  if (Trace[TR_INCR]) traceCompare(name, cmp, days, cg);
  const bool due = days >= static_cast<int>(cg->frequency);
  const bool match = matches(obj, spec, name);
  bool backedUp = false;
  int rc = 0;
  if (due && match && (cmp == ATTRIBS_BACKUP || cg->mode == kModeAbsolute)) {
    rc = BackupObjToServer(obj, spec, serverAttrib, &local);
    backedUp = true;
  } else if (cmp == ATTRIBS_UPDATE && match && due) {
    rc = tlBackObj(list, BA_OBJ_UPDATE, f, &local);
  }
  if (rc != 0) return rc;
  if (!backedUp && match && local.classNumber != serverAttrib->classNumber)
    rc = tlBackRebind(list, f, &local, static_cast<int>(local.classNumber));
  return rc;
}

// Same name, and the local object's class has no backup copy group: the
// server's version goes to the grace-period class, once.
int decideWithoutCopyGroup(BAObj* obj, BackupSpec* spec, const char* name, const Attrib* serverAttrib) {
  PolicyObject* po = policyOf(obj);
  PolicySet* set = po ? po->psqGetPolHdr(po, 0) : nullptr;
  if (!set || serverAttrib->classNumber == 0 || !matches(obj, spec, name)) return 0;
  // Already there: asking again would send a rebind with every backup.
  if (serverAttrib->classNumber == set->graceMCNumber) return 0;
  return tlBackRebind(obj->txnList, spec->fileSpec, serverAttrib, static_cast<int>(set->graceMCNumber));
}

// The walk of one directory; see PrivIncrFileSpace's steps below.
int readDirectory(BAObj* obj, BackupSpec* spec, int dirPool, int objPool, fileSpec_t* dirCopy, fileSpec_t* objCopy,
                  DirEntNode** dirs, DirEntNode** objs) {
  PolicyObject* po = policyOf(obj);
  const int listMode = spec->wildcards == 1 ? 1 : 0;
  int rc;
  // With a wildcard both reads would list the whole directory: one does.
  if (spec->wholeFs == 1 || spec->subdirs == 0 || spec->wildcards == 1) {
    rc = fioGetDirEntries2(po, dirPool, objPool, objCopy, dirs, objs, FIO_OP_INCREMENTAL, listMode, 1, 1, 0);
  } else {
    rc = fioGetDirEntries2(po, -1, objPool, objCopy, nullptr, objs, FIO_OP_INCREMENTAL, listMode, 1, 1, 0);
    if (rc == 0) rc = fioGetDirEntries2(po, dirPool, -1, dirCopy, dirs, nullptr, FIO_OP_INCREMENTAL, 1, 1, 1, 0);
  }
  if (rc == 0) return 0;
  *dirs = *objs = nullptr;
  if (rc == RC_FIO_NO_DIR) return 0;  // as an empty directory
  trNlsLogPrintf(trSrcFile, __LINE__, TR_INCR, 21808, objCopy->fs, objCopy->hl, rc);
  return rc;
}

int PrivIncrFileSpace(BAObj* obj, BackupSpec* spec, const nfDate* date);

// The objects of one directory: merged by date, with the tree's files, or
// with the files loaded for this directory alone.
int mergeObjects(BAObj* obj, BackupSpec* spec, int objPool, DirEntNode* objs, const nfDate* date) {
  DirTree* tree = obj->dirTree;
  fileSpec_t* f = spec->fileSpec;
  const bool merge = spec->dirsOnly != 1;
  if (date) return merge ? ProcList(obj, spec, DT_KIND_FILE, objs, date, MODE_BY_DATE) : 0;
  if (spec->listMode == LIST_MODE_ALL) {
    if (!merge) return 0;
    dtStrtExam(tree, f->hl);
    return ProcList(obj, spec, DT_KIND_FILE, objs, nullptr, MODE_INCREMENTAL);
  }
  const int before = dtChgMemPool(tree, objPool);
  int rc = withReconnect(obj, [&] { return FillDirTree2(obj, DT_KIND_FILE, spec); });
  if (rc == 0 && merge) {
    dtStrtExam(tree, f->hl);
    rc = ProcList(obj, spec, DT_KIND_FILE, objs, nullptr, MODE_INCREMENTAL);
  }
  dtChgMemPool(tree, before);
  return rc;
}

// Every readable sub-directory in list order, as the operand's path.
int descend(BAObj* obj, BackupSpec* spec, fileSpec_t* dirCopy, const char* operandName, DirEntNode* dirs,
            const nfDate* date) {
  const std::string parent = dirCopy->hl;
  const char delim = dirCopy->dirDelimiter ? dirCopy->dirDelimiter : '/';
  std::string path;
  for (DirEntNode* e = dirs; e; e = e->next) {
    if (e->flags & DIRENT_FAILED) continue;
    path.assign(1, delim).append(e->name);
    if (pathTooLong(parent.c_str(), path.c_str())) {
      // This one directory fails; its siblings are walked all the same.
      if (fmSetPathName(dirCopy, parent.c_str()) != 0 || fmSetFileName(dirCopy, path.c_str()) != 0) return RC_NO_MEMORY;
      if (int rc = reportFailed(obj, dirCopy, &e->attributes, BA_OBJ_DIR, RC_PATH_TOO_LONG)) return rc;
      continue;
    }
    path.assign(parent).append(1, delim).append(e->name);
    if (fmSetPathName(dirCopy, path.c_str()) != 0 || fmSetFileName(dirCopy, operandName) != 0) return RC_NO_MEMORY;
    spec->fileSpec = dirCopy;
    if (int rc = PrivIncrFileSpace(obj, spec, date)) return rc;
  }
  return 0;
}

// One directory (the operand's path) and, with subdirs, everything below.
int PrivIncrFileSpace(BAObj* obj, BackupSpec* spec, const nfDate* date) {
  fileSpec_t* const operand = spec->fileSpec;
  PoolGuard dirPool{mpCreate(kWalkPoolSize)};
  if (dirPool.pool == -1) return RC_NO_MEMORY;
  int objPool = mpCreate(kWalkPoolSize);
  if (objPool == -1) return RC_NO_MEMORY;
  PoolGuard objGuard{objPool};
  fileSpec_t* dirCopy = fmMPCopyFileSpec(dirPool.pool, operand);
  fileSpec_t* objCopy = fmMPCopyFileSpec(objPool, operand);
  if (!dirCopy || !objCopy) return RC_NO_MEMORY;
  const std::string operandName = operand->ll;
  if (spec->wildcards == 1 && fmSetFileName(objCopy, "") != 0) return RC_NO_MEMORY;

  DirEntNode *dirs = nullptr, *objs = nullptr;
  int rc = readDirectory(obj, spec, dirPool.pool, objPool, dirCopy, objCopy, &dirs, &objs);
  if (rc == RC_NOT_FOUND || rc == RC_ACCESS_DENIED) {
    // Passed over, its server versions kept; one that may not be read
    // is a failure, reported like any other.
    return rc == RC_NOT_FOUND ? 0 : reportUnreadableDir(obj, dirCopy, rc);
  }
  if (rc != 0) return rc;

  if ((rc = filterList(obj, dirCopy, &dirs, DirFilter)) != 0) return rc;
  if ((rc = filterList(obj, objCopy, &objs, [obj](const Attrib& a) { return FileFilter(obj, a); })) != 0) return rc;

  if (spec->filesOnly != 1) {
    spec->fileSpec = dirCopy;
    if (!date) dtStrtExam(obj->dirTree, dirCopy->hl);
    rc = ProcList(obj, spec, DT_KIND_DIR, dirs, date, date ? MODE_BY_DATE : MODE_INCREMENTAL);
  }
  if (rc == 0) {
    spec->fileSpec = objCopy;
    rc = mergeObjects(obj, spec, objPool, objs, date);
  }
  spec->fileSpec = operand;
  objGuard.pool = -1;
  mpDestroy(objPool);
  if (rc == 0 && spec->subdirs == 1) rc = descend(obj, spec, dirCopy, operandName.c_str(), dirs, date);
  spec->fileSpec = operand;
  return rc;
}

// The list's start for a driver: its type, a fresh group, the sparse
// tree as the operand says.
int startList(BAObj* obj, BackupSpec* spec) {
  obj->failed = 0;
  tlSetTxnType(obj->txnList, TL_TXN_INCREMENTAL);
  int rc = tlInit(obj->txnList);
  if (rc != 0) return rc;
  tlSetSparseTree(obj->txnList, static_cast<uint32_t>(spec->sparseTree));
  return PrepareSystemDrive(obj, spec);
}

// The operand's missing parent directories, queued first.
void solveParents(BAObj* obj, BackupSpec* spec) {
  tlSetSparseTree(obj->txnList, 1);
  tlSolveSparseTree(obj->txnList, obj->session, spec->fileSpec, TL_SPARSE_BACKUP, nullptr);
  tlSetSparseTree(obj->txnList, static_cast<uint32_t>(spec->sparseTree));
}

struct TreeGuard {
  BAObj* obj;
  ~TreeGuard() {
    dtDestroy(obj->dirTree);
    obj->dirTree = nullptr;
  }
};

int incremental(BAObj* obj, BackupSpec* spec) {
  BackupSpec base = *spec;
  fileSpec_t* f = spec->fileSpec;
  TxnList* list = obj->txnList;
  int rc = startList(obj, spec);
  if (rc != 0) return rc;
  obj->dirTree = dtCreate(f->fsID, f->fs);
  if (!obj->dirTree) return RC_NO_MEMORY;
  TreeGuard tree{obj};
  if (spec->baseDir == 1 && spec->wholeFs == 0 && spec->filesOnly == 0 && spec->topLevel == 0) {
    if ((rc = setPattern(obj, "*")) != 0) return rc;
    tlSetSparseTree(list, 1);
    int unreadable = 0;
    rc = ProcBase(obj, &base, nullptr, &unreadable);
    tlSetSparseTree(list, static_cast<uint32_t>(spec->sparseTree));
    if (rc == 0) rc = tlFlush(list);
    if (rc != 0) return rc;
  }
  if (spec->wholeFs == 0) {
    if ((rc = setPattern(obj, "*")) != 0) return rc;
    solveParents(obj, spec);
    if ((rc = setPattern(obj, f->ll)) != 0) return rc;
  }
  if ((rc = withReconnect(obj, [&] { return FillDirTree2(obj, DT_KIND_DIR, spec); })) != 0) return rc;
  if (spec->rootDir == 1 && (rc = ProcRoot(obj, &base, &spec->processed, nullptr, MODE_INCREMENTAL, nullptr)) != 0)
    return rc;
  // Files asked for by owner come one directory at a time anyway.
  if (spec->listMode == LIST_MODE_ALL && !AsksWholeFs(obj, spec, DT_KIND_FILE)) spec->listMode = LIST_MODE_PER_DIR;
  if (spec->listMode == LIST_MODE_ALL) {
    rc = withReconnect(obj, [&] { return FillDirTree2(obj, DT_KIND_FILE, spec); });
    // Too many versions to hold: each directory's are asked for instead.
    if (rc == RC_NO_MEMORY) {
      trNlsLogPrintf(trSrcFile, __LINE__, TR_INCR, 21814, f->fs);
      spec->listMode = LIST_MODE_PER_DIR;
      rc = 0;
    }
    if (rc != 0) return rc;
  }
  return finishOperand(obj, PrivIncrFileSpace(obj, spec, nullptr));
}

int partIncremental(BAObj* obj, BackupSpec* spec, const nfDate* date) {
  BackupSpec base = *spec;
  TxnList* list = obj->txnList;
  int rc = startList(obj, spec);
  if (rc != 0) return rc;
  if (spec->baseDir == 1 && spec->wholeFs == 0 && spec->filesOnly == 0 && spec->topLevel == 0) {
    if ((rc = setPattern(obj, "*")) != 0) return rc;
    int unreadable = 0;
    rc = ProcBase(obj, &base, date, &unreadable);
    if (rc == 0) rc = tlFlush(list);
    if (rc != 0) return rc;
  }
  if (spec->wholeFs == 0) {
    if ((rc = setPattern(obj, "*")) != 0) return rc;
    solveParents(obj, spec);
    if ((rc = tlFlush(list)) != 0) return rc;
  }
  if (spec->rootDir == 1 && (rc = ProcRoot(obj, &base, &spec->processed, date, MODE_BY_DATE, nullptr)) != 0) return rc;
  if (spec->wholeFs == 0 && (rc = setPattern(obj, spec->fileSpec->ll)) != 0) return rc;
  return finishOperand(obj, PrivIncrFileSpace(obj, spec, date));
}

}  // namespace

int CompareIncr(BAObj* obj, BackupSpec* spec, const char* localName, const Attrib* localAttrib, const char* serverName,
                const Attrib* serverAttrib, int caseSensitive, int objType, int* out) {
  fileSpec_t* f = spec->fileSpec;
  const int order = fioCmpObjectName(localName, serverName, caseSensitive);
  if (order < 0) {
    // New here.
    *out = ADVANCE_LOCAL;
    if (!localAttrib) return 0;
    if (!matches(obj, spec, localName)) {
      if (Trace[TR_INCR]) trNlsPrintf(trSrcFile, __LINE__, 21813, f->hl, localName);
      return 0;
    }
    if (fmSetFileName(f, localName) != 0) return RC_NO_MEMORY;
    return BackupObjToServer(obj, spec, nullptr, localAttrib);
  }
  if (order > 0) {
    // Gone here, or excluded.
    *out = ADVANCE_SERVER;
    if (fmSetFileName(f, serverName) != 0) return RC_NO_MEMORY;
    if (objType == DT_KIND_DIR) return expireDirectory(obj, spec, serverName, serverAttrib);
    if (!matches(obj, spec, serverName)) return 0;
    Attrib attrib = *serverAttrib;
    return baDeleteObjOnServer(obj, f, &attrib);
  }
  *out = ADVANCE_BOTH;
  if (!localAttrib) return 0;  // unreadable: the server's version stays
  if (fmSetFileName(f, localName) != 0) return RC_NO_MEMORY;
  const pmMgmtClass* mc = classOf(*localAttrib);
  if (mc && mc->backupCG) return decideExisting(obj, spec, localName, *localAttrib, serverAttrib);
  return decideWithoutCopyGroup(obj, spec, localName, serverAttrib);
}

int ComparePartIncr(BAObj* obj, BackupSpec* spec, const char* name, const Attrib* attrib, const nfDate* date,
                    int* out) {
  *out = ADVANCE_LOCAL;
  if (!attrib || !name) return 0;
  const pmMgmtClass* mc = classOf(*attrib);
  if (!mc || !mc->backupCG) return 0;
  if (!matches(obj, spec, name)) return 0;
  bool send = mc->backupCG->mode == kModeAbsolute;
  nfDate modified{};
  fioAttrToNfdate(attrib, &modified, 1);
  if (!send) send = date && dateCmp(&modified, date) > 0;
  if (Trace[TR_INCR]) {
    nfDate since = date ? *date : nfDate{};
    trPrintf(trSrcFile, __LINE__, "Compare last incr %s %s vs. date of %04u-%02u-%02u %02u:%02u:%02u%s",
             spec->fileSpec->hl, name, since.year[0] * 256u + since.year[1], since.mon, since.day, since.hour,
             since.min, since.sec, send ? " = send\n" : " = skip\n");
  }
  if (!send) return 0;
  if (fmSetFileName(spec->fileSpec, name) != 0) return RC_NO_MEMORY;
  return BackupObjToServer(obj, spec, nullptr, attrib);
}

int BackupObjToServer(BAObj* obj, BackupSpec* spec, const Attrib*, const Attrib* localAttrib) {
  Sess_o* s = obj->session;
  const Attrib& a = *localAttrib;
  const int kind = kindOf(a), sub = subKindOf(a);
  if (!s->sessTestFuncMap(s, FM_ENHANCED) && kind == ATTR_KIND_DIR && sub != ATTR_SUB_SYMLINK &&
      sub != ATTR_SUB_MOUNTPOINT && ownedByOther(obj, a))
    return 0;
  int type = 0;
  switch (sub) {
    case ATTR_SUB_PLAIN:
      type = kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL ? BA_OBJ_FILE : kind == ATTR_KIND_DIR ? BA_OBJ_DIR : 0;
      break;
    case ATTR_SUB_SYMLINK:
      type = BA_OBJ_SYMLINK;
      break;
    case ATTR_SUB_LOCALROOT:
    case ATTR_SUB_REMOTEROOT:
      type = BA_OBJ_DIR;
      break;
    case ATTR_SUB_MOUNTPOINT:
      type = BA_OBJ_MOUNTPOINT;
      break;
    default:
      break;
  }
  fileSpec_t* f = spec->fileSpec;
  if (type == 0) {
    if (Trace[TR_INCR]) trNlsPrintf(trSrcFile, __LINE__, 21809, f->fs, f->hl, f->ll, a.typeFlags);
    return 0;
  }
  int rc = 0;
  if (leftOutForLength(obj, spec, a, &rc)) return rc;
  return tlBackObj(obj->txnList, type, f, localAttrib);
}

}  // namespace bawalk

int baDeleteObjOnServer(BAObj* obj, fileSpec_t* spec, Attrib* serverAttrib) {
  using namespace bawalk;
  if (serverAttrib->classNumber == 0) return 0;
  Attrib a = *serverAttrib;
  const pmMgmtClass* mc = classOf(a);
  if (!mc || !mc->backupCG) {
    PolicyObject* po = policyOf(obj);
    pmMgmtClass* other = nullptr;
    if (kindOf(a) == ATTR_KIND_DIR) {
      mcInfo* dirMC = po->psqGetOverRideMC(po, PSQ_DIR_MC);
      other = dirMC ? dirMC->mcP : nullptr;
    }
    if (!other) other = po->psqGetMC(po, nullptr, 0);
    uint32_t number;
    if (other && other->backupCG) {
      a.boundClass = other;
      a.classNumber = other->number;
      a.cgNumber = other->backupCG->number;
      number = other->number;
    } else {
      PolicySet* set = po->psqGetPolHdr(po, 0);
      number = set ? set->graceMCNumber : 0;
    }
    if (int rc = tlBackRebind(obj->txnList, spec, &a, static_cast<int>(number))) return rc;
  }
  return tlBackObj(obj->txnList, BA_OBJ_EXPIRE, spec, &a);
}

int baIncremental(BAObj* obj, BackupSpec* spec) {
  if (!obj || !spec || !spec->fileSpec) return RC_BAD_ARG;
  return bawalk::incremental(obj, spec);
}

int baPartIncremental(BAObj* obj, BackupSpec* spec, const nfDate* date) {
  if (!obj || !spec || !spec->fileSpec || !date) return RC_BAD_ARG;
  return bawalk::partIncremental(obj, spec, date);
}
