// The selective backup and the archive (incremental.h): every object the
// operand names is sent, changed or not, without asking what the server
// holds; each local directory is listed and its matching entries queued.
#include <cstring>
#include <string>

#include "backupwalk.h"
#include "dirtree.h"
#include "filesubsys.h"
#include "incremental.h"
#include "match.h"
#include "policyobject.h"
#include "pool.h"
#include "session.h"
#include "trace.h"
#include "transerrno.h"
#include "txnlist.h"
#include "zqtypes.h"

// Walks the local tree under one operand and puts every matching object on the session's
// transaction list. baSelective sets up the list and the name pattern, handles the root and base
// directories when asked, then hands over to PrivSelBack, which lists one directory, passes its
// entries to ProcList and calls itself for each sub-directory. CompareSel tests a single entry,
// picks its type and queues it. They share spec->fileSpec as a cursor: PrivSelBack points it at
// its own copies while a list is processed and puts the operand back afterwards.
static const char trSrcFile[] = "selective.cpp";

namespace bawalk {

namespace {

constexpr int kRcNoLongName = 814;  // the queuing's code that is not traced

bool archiving(const BackupSpec* spec) { return spec->backType == BACK_TYPE_ARCHIVE; }

// One listing of the directory, or the object the operand names and then
// the directory's sub-directories.
int listDirectory(BAObj* obj, BackupSpec* spec, int dirPool, int objPool, fileSpec_t* dirCopy, fileSpec_t* objCopy,
                  DirEntNode** dirs, DirEntNode** objs) {
  PolicyObject* po = policyOf(obj);
  const int op = archiving(spec) ? FIO_OP_ARCHIVE : FIO_OP_SELECTIVE;
  int rc;
  // A plain name with sub-directories needs two listings. For directory /src and name /a.c the
  // first call finds only /a.c; the second, with the name emptied, finds the sub-directories,
  // which would not match /a.c but must still be entered.
  if (spec->subdirs == 1 && spec->wildcards == 0) {
    rc = fioGetDirEntries2(po, -1, objPool, objCopy, nullptr, objs, op, 0, 0, 0, 0);
    if (rc == 0) {
      if (fmSetFileName(dirCopy, "") != 0) return RC_NO_MEMORY;
      rc = fioGetDirEntries2(po, dirPool, -1, dirCopy, dirs, nullptr, op, 1, 0, 1, 0);
    }
  } else {
    if (spec->wildcards == 1 && fmSetFileName(objCopy, "") != 0) return RC_NO_MEMORY;
    rc = fioGetDirEntries2(po, dirPool, objPool, objCopy, dirs, objs, op, spec->wildcards, 0, 1, 0);
  }
  // The second listing can fail after the first has filled objs, so both lists are dropped
  // together. The entries' memory stays with the caller's pools.
  if (rc != 0) {
    *dirs = *objs = nullptr;
    if (Trace[TR_INCR]) trNlsPrintf(trSrcFile, __LINE__, 21808, objCopy->fs, objCopy->hl, rc);
  }
  return rc;
}

// Each level of the recursion holds its own directory pool until it returns, because the loop over
// dirs and the path in dirCopy live there.
int PrivSelBack(BAObj* obj, BackupSpec* spec) {
  fileSpec_t* const operand = spec->fileSpec;
  PoolGuard dirPool{mpCreate(kWalkPoolSize)};
  if (dirPool.pool == -1) return RC_NO_MEMORY;
  PoolGuard objPool{mpCreate(kWalkPoolSize)};
  if (objPool.pool == -1) return RC_NO_MEMORY;
  fileSpec_t* dirCopy = fmMPCopyFileSpec(dirPool.pool, operand);
  fileSpec_t* objCopy = fmMPCopyFileSpec(objPool.pool, operand);
  if (!dirCopy || !objCopy) return RC_NO_MEMORY;
  const std::string operandName = operand->ll;
  int rc = fioPathCase(objCopy);
  if (rc != 0) return rc;

  DirEntNode *dirs = nullptr, *objs = nullptr;
  rc = listDirectory(obj, spec, dirPool.pool, objPool.pool, dirCopy, objCopy, &dirs, &objs);
  // A directory that is gone counts as done, so the walk goes on. For an unreadable one the result
  // of reportUnreadableDir decides; other failures end the walk.
  if (rc == RC_NOT_FOUND || rc == RC_ACCESS_DENIED) {
    return rc == RC_NOT_FOUND ? 0 : reportUnreadableDir(obj, dirCopy, rc);
  }
  if (rc != 0) return rc;
  const int mode = archiving(spec) ? MODE_ARCHIVE : MODE_SELECTIVE;
  // CompareSel writes each entry's name into spec->fileSpec, so that must be a copy here; with the
  // operand itself its name would be overwritten.
  if (spec->filesOnly != 1) {
    spec->fileSpec = dirCopy;
    rc = ProcList(obj, spec, DT_KIND_DIR, dirs, nullptr, mode);
  }
  if (rc == 0 && spec->dirsOnly != 1) {
    spec->fileSpec = objCopy;
    rc = ProcList(obj, spec, DT_KIND_FILE, objs, nullptr, mode);
  }
  // Put back before any later return: the copies die with their pools and the caller would be left
  // with a dangling pointer.
  spec->fileSpec = operand;
  // Freed before descending, so a deep tree does not keep the file entries of every level. The -1
  // tells the guard that nothing is left to destroy.
  mpDestroy(objPool.pool);
  objPool.pool = -1;
  if (rc != 0 || spec->subdirs != 1) return rc;

  // Taken out of dirCopy because the loop overwrites that path for each child.
  const std::string parent = dirCopy->hl;
  const char delim = dirCopy->dirDelimiter ? dirCopy->dirDelimiter : '/';
  std::string path;
  for (DirEntNode* e = dirs; e && rc == 0; e = e->next) {
    if (e->flags & DIRENT_FAILED) continue;
    path.assign(1, delim).append(e->name);
    // The entry is reported under its parent's path. A zero answer lets the next sibling follow;
    // another one ends the loop.
    if (pathTooLong(parent.c_str(), path.c_str())) {
      if (fmSetPathName(dirCopy, parent.c_str()) != 0 || fmSetFileName(dirCopy, path.c_str()) != 0) return RC_NO_MEMORY;
      rc = reportFailed(obj, dirCopy, &e->attributes, BA_OBJ_DIR, RC_PATH_TOO_LONG);
      continue;
    }
    path.assign(parent).append(1, delim).append(e->name);
    if (fmSetPathName(dirCopy, path.c_str()) != 0 || fmSetFileName(dirCopy, operandName.c_str()) != 0)
      return RC_NO_MEMORY;
    spec->fileSpec = dirCopy;
    rc = PrivSelBack(obj, spec);
    spec->fileSpec = operand;
  }
  return rc;
}

// The type an entry is queued as; 0 when it is not sent.
int selectedType(const BackupSpec* spec, const Attrib& a) {
  const int kind = a.typeFlags & ATTR_KIND_MASK, sub = a.typeFlags & ATTR_SUB_MASK;
  const bool candidate = (sub == ATTR_SUB_PLAIN || sub == ATTR_SUB_SYMLINK || sub == ATTR_SUB_MOUNTPOINT) &&
                         kind != ATTR_KIND_OTHER && !(a.typeFlags & ATTR_TYPE_UNKNOWN);
  if (!candidate) return 0;
  if (archiving(spec)) {
    // The order of tests differs by operation: a directory that is a mount point becomes
    // BA_OBJ_ARCH_DIR here, but BA_OBJ_MOUNTPOINT in a backup, where the sub kind is tested first.
    // Directories have no deleting variant.
    if (kind == ATTR_KIND_DIR) return BA_OBJ_ARCH_DIR;
    if (sub == ATTR_SUB_SYMLINK) return spec->deleteFiles == 1 ? BA_OBJ_ARCH_SYMLINK_DEL : BA_OBJ_ARCH_SYMLINK;
    return spec->deleteFiles == 1 ? BA_OBJ_ARCH_FILE_DEL : BA_OBJ_ARCH_FILE;
  }
  if (sub == ATTR_SUB_SYMLINK) return BA_OBJ_SYMLINK;
  if (sub == ATTR_SUB_MOUNTPOINT) return BA_OBJ_MOUNTPOINT;
  return kind == ATTR_KIND_DIR ? BA_OBJ_DIR : BA_OBJ_FILE;
}

}  // namespace

int CompareSel(BAObj* obj, BackupSpec* spec, const char* name, const Attrib* attrib, int* out) {
  *out = ADVANCE_LOCAL;
  fileSpec_t* f = spec->fileSpec;
  if (!name || !IsMatch(obj, name, kCaseSensitive)) return 0;
  if (Trace[TR_GENERAL]) trNlsPrintf(trSrcFile, __LINE__, 21963, f->fs, f->hl, name);
  if (!attrib) {
    if (Trace[TR_GENERAL]) trNlsPrintf(trSrcFile, __LINE__, 21813, f->hl, name);
    return 0;
  }
  if (fmSetFileName(f, name) != 0) return RC_NO_MEMORY;
  const int type = selectedType(spec, *attrib);
  if (type == 0) {
    if (Trace[TR_GENERAL]) trNlsPrintf(trSrcFile, __LINE__, 21964, f->fs, f->hl, name, attrib->typeFlags);
    // Of the kinds that are not sent, only this one is counted and reported as failed; the others
    // are passed over with a trace. Both return 0, so the walk continues.
    if ((attrib->typeFlags & ATTR_SUB_MASK) == ATTR_SUB_LISTED118) {
      TxnBlock failed{};
      failed.type = BA_OBJ_FILE;
      failed.fileSpec = f;
      failed.attrib = *attrib;
      failed.state = RC_FIO_TOO_MANY_LINKS;
      obj->failed++;
      if (obj->callback) obj->callback(BACK_CB_FAILED, &failed, obj->userData);  // the answer is not looked at
    }
    return 0;
  }
  int rc = 0;
  if (leftOutForLength(obj, spec, *attrib, &rc)) return rc;
  spec->processed = 1;
  rc = archiving(spec) ? tlArchFile(obj->txnList, type, f, attrib, spec->description)
                           : tlBackObj(obj->txnList, type, f, attrib);
  if (rc != 0 && rc != kRcNoLongName) trNlsPrintf(trSrcFile, __LINE__, 21965, fmGetFullName(f), rc);
  return rc;
}

}  // namespace bawalk

int baSelective(BAObj* obj, BackupSpec* spec) {
  using namespace bawalk;
  if (!obj || !spec || !spec->fileSpec) return RC_BAD_ARG;
  const bool archive = archiving(spec);
  const char* description = spec->description;
  if (archive && description && *description &&
      clmAnyWildCards(description, static_cast<int>(std::strlen(description))))
    return RC_ARCH_DESC_WILDCARDS;
  obj->failed = 0;
  TxnList* list = obj->txnList;
  int rc = tlInit(list);
  if (rc != 0) return rc;
  // A shallow copy for the root and base steps: fields they change do not reach the walk, though
  // the file name record is shared. ProcRoot gets the address of the real processed flag for that
  // reason.
  BackupSpec base = *spec;
  if ((rc = setPattern(obj, spec->fileSpec->ll)) != 0) return rc;
  tlSetTxnType(list, archive ? TL_TXN_ARCHIVE : TL_TXN_SELECTIVE);
  const uint32_t sparse = archive ? 1u : static_cast<uint32_t>(spec->sparseTree);
  tlSetSparseTree(list, sparse);
  if (spec->rootDir == 1 && (rc = ProcRoot(obj, &base, &spec->processed, nullptr, spec->backType, description)) != 0)
    return rc;
  if (!archive && spec->baseDir == 1 && spec->wholeFs == 0 && spec->filesOnly == 0 && spec->topLevel == 0) {
    int unreadable = 0;
    rc = ProcBase(obj, &base, nullptr, &unreadable);
    if (rc == 0) rc = tlFlush(list);
    if (rc != 0) return rc;
  }
  // The tree is solved with the setting at 1 whatever the option says; the chosen value is put
  // back before the walk starts queuing.
  tlSetSparseTree(list, 1);
  tlSolveSparseTree(list, obj->session, spec->fileSpec, archive ? TL_SPARSE_ARCHIVE : TL_SPARSE_BACKUP,
                    archive ? description : nullptr);
  tlSetSparseTree(list, sparse);
  return finishOperand(obj, PrivSelBack(obj, spec));
}
