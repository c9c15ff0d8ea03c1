// The transaction list: making it, and queuing objects into its group
// (txnlist.h). Sending the group is txnflush.cpp, the sparse tree
// sparsetree.cpp.
#include "txnlist.h"

#include <unistd.h>

#include <cstring>

#include "clientoptions.h"
#include "backupverbs.h"
#include "confirm.h"
#include "filesubsys.h"
#include "heap.h"
#include "identity.h"
#include "nlsinfo.h"
#include "optobject.h"
#include "policyobject.h"
#include "pool.h"
#include "session.h"
#include "trace.h"
#include "txnlistimpl.h"
#include "zqtypes.h"

// Runs every queuing call through one path, queue(), as a Request: missing parent directories
// first, a flush if the object does not fit, a block filled at the end of the group, a check for
// refusal, and then the count. The TxnList carries the state between calls: count is the next free
// block, groupBytes and lastDest decide the next flush, and pool holds the names copied for the
// group. A list needs tlNewTransaction and then tlInitialzeEx before objects are queued; tlInit
// runs on demand when no pool exists. Errors that end the operation mostly go through abandon,
// which aborts before it reports.
static const char trSrcFile[] = "txnlist.cpp";

namespace {

constexpr int kPoolSize = 4;
constexpr int kClientTypeSpaceMgmt = 6;
constexpr uint8_t kSessCompressYes = 1, kSessCompressClient = 3;
constexpr uint16_t kSubMountPoint = 0x28;
constexpr int kFsKindAfs = 4, kFsKindDfs = 7;
constexpr int kNameSpaceRoot = 7;
constexpr uint8_t kTechniqueNone = 3;  // the class does no space management

// How a queuing call differs from the others. Deletions (of an archive
// copy or of a migrated file) carry no data and no refusals.
enum class Side { Backup, Archive, Rebind, Delete };

// The pointers are borrowed from the caller for the length of the call. InitializeTxnItem copies
// the name and description into the group's pool and assigns the attributes into the block.
struct Request {
  Side side;
  int type;
  fileSpec_t* spec;
  const Attrib* attrib;
  const char* description;
  int newClass;
  zqUint64_t objectId;
  int param;
};

// The session's own options win over the global ones. The result can be null, so callers test it
// before reading an option.
clientOptions* optionsOf(const TxnList* l) {
  clientOptions* o = l->session ? l->session->sessGetOptions(l->session) : nullptr;
  if (!o && optionObjectP) o = optionObjectP->optP;
  return o;
}

// The session's setting decides first: 1 compresses whatever the client chose, 3 leaves it to the
// client, and another value gives 0 even if the client asked for compression.
int compressDecision(Sess_o* s, int clientChoice) {
  uint8_t c = s->sessGetUint8(s, sfCompression);
  if (c == kSessCompressClient) return clientChoice ? TL_COMPRESS_LZW : 0;
  return c == kSessCompressYes ? TL_COMPRESS_LZW : 0;
}

bool sameDestination(const char* a, const char* b) { return nlsInfoOrDefault()->strCmp(a, b) == 0; }

// Whether the object would overflow the group (the byte limit, the
// server's object limit) or goes to another destination pool.
bool mustFlushFirst(const TxnList* l, const Request& r, uint64_t size) {
  // Reaching the limit exactly still fits: with a limit of 1000 and 900 queued, 100 more stays and
  // 101 flushes. The test is not repeated after the flush, so an object larger than the limit is
  // still queued.
  if (I64toU64(l->groupBytes) + size > l->byteLimit) return true;
  int lni = r.spec->longNameInfo;
  if (lni == 2 || lni == 4) {
    // Queued renames count against the object limit here, plus one. With a limit of 10, 6 objects
    // and 3 renames give 10 and flush, where the plain test below would still accept the object.
    if (l->count + l->renameCount + 1 >= l->maxObjects) return true;
  } else if (l->count >= l->maxObjects) {
    return true;
  }
  if (r.side == Side::Rebind || r.side == Side::Delete) return false;
  // The destination matters only for data. Without a size, or before an object with data has set
  // lastDest, there is nothing to compare.
  if (size == 0 || !l->lastDest) return false;
  tlimpl::CopyGroup cg = tlimpl::copyGroupOf(*r.attrib, r.side == Side::Archive);
  return cg.present && cg.destination && !sameDestination(cg.destination, l->lastDest);
}

// Types not listed, such as directories and files to migrate, count as 0. That keeps them out of
// groupBytes, leaves lastDest alone and switches their compression off.
uint64_t estimatedSize(const Request& r) {
  if (r.side == Side::Archive) return I64toU64(fioApproxSize(r.attrib));
  if (r.side != Side::Backup) return 0;
  switch (r.type) {
    case BA_OBJ_FILE: case BA_OBJ_SYMLINK: case BA_OBJ_MIGR_BACKUP: case BA_OBJ_MOUNTPOINT:
      return I64toU64(fioApproxSize(r.attrib));
    default:
      return 0;
  }
}

// The object type, not the request's side, picks the backup or archive copy group. Types outside
// both lists, and classes without the copy group, get 0.
int serializationFor(const Request& r) {
  bool archive;
  switch (r.type) {
    case BA_OBJ_FILE: case BA_OBJ_DIR: case BA_OBJ_SYMLINK: case BA_OBJ_MIGR_BACKUP:
      archive = false;
      break;
    case BA_OBJ_ARCH_FILE: case BA_OBJ_MIGR_ARCHIVE: case BA_OBJ_ARCH_FILE_DEL: case BA_OBJ_MIGR_28:
    case BA_OBJ_ARCH_DIR:
      archive = true;
      break;
    default:
      return 0;
  }
  tlimpl::CopyGroup cg = tlimpl::copyGroupOf(*r.attrib, archive);
  if (!cg.present) return 0;
  // A directory is never held back for others reading it.
  if (r.type == BA_OBJ_DIR && cg.serialization == 2) return 3;
  return cg.serialization;
}

// Migration follows the tape prompt option, and waits when there are no options. A migrated file's
// deletion waits regardless. For the rest the message mode decides: quiet (0) waits, other modes
// do not.
int mountWaitFor(const TxnList* l, int type) {
  if (type == BA_OBJ_MIGRATE || type == BA_OBJ_MIGR_26) {
    const clientOptions* o = optionsOf(l);
    return o && o->tapePrompt ? MEDIA_WAIT_NO : MEDIA_WAIT_YES;
  }
  if (type == BA_OBJ_MIGR_DELETE) return MEDIA_WAIT_YES;
  return l->msgMode != 0 ? MEDIA_WAIT_NO : MEDIA_WAIT_YES;
}

// Fills the next block; 0 or 102.
int InitializeTxnItem(TxnList* l, const Request& r, uint64_t size, TxnBlock* b) {
  *b = TxnBlock{};
  b->type = r.type;
  // The copy lives in the group's pool, so the caller may reuse its own record, but the block's
  // name is gone once tlDestroyMP runs.
  b->fileSpec = fmMPCopyFileSpec(l->pool, r.spec);
  if (!b->fileSpec) return RC_NO_MEMORY;
  b->attrib = *r.attrib;
  b->param = r.param;
  if (r.description) {
    b->description = mpStrDup(l->pool, r.description);
    if (!b->description) return RC_NO_MEMORY;
  }
  b->newClass = r.newClass;
  b->objectId = r.objectId;
  bool neverCompressed = r.type == BA_OBJ_ARCH_DELETE || r.type == BA_OBJ_REBIND || r.type == BA_OBJ_MIGR_DELETE;
  // The size must exceed the threshold: an estimate of 1024 is sent uncompressed, 1025 takes the
  // list's setting.
  b->compress = !neverCompressed && size > TL_COMPRESS_THRESHOLD ? l->compress : 0;
  b->mountWait = mountWaitFor(l, r.type);
  b->serialization = static_cast<uint8_t>(serializationFor(r));
  return 0;
}

// Whether the session's owner may back up the object: its own files, and
// those of the owner named.
bool AuthToBackup(TxnList* l, const TxnBlock* b) {
  Sess_o* s = l->session;
  const char* owner = s->sessGetString(s, sfOwner);
  // A session without an owner name is not restricted, which also means owner is not empty in the
  // comparison below.
  if (!owner || !*owner) return true;
  if (b->attrib.dep.uid == static_cast<uint32_t>(getuid())) return true;
  int fsKind = b->attrib.fsKind;
  if ((b->attrib.typeFlags & ATTR_SUB_MASK) == kSubMountPoint && (fsKind == kFsKindAfs || fsKind == kFsKindDfs))
    return true;
  // Starts empty so that, when there is no id cache to ask, the comparison fails and the object is
  // refused.
  char who[PS_ID_NAME_SIZE] = "";
  if (fsKind == kFsKindDfs)
    fioUnixNumToName(b->attrib.dep.uid, who, 0);
  else if (l->idCache)
    l->idCache->idObjGetName(l->idCache, b->attrib.dep.uid, who, 0);
  if (std::strcmp(who, owner) == 0) return true;
  if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20273, fmGetFullName(b->fileSpec), owner);
  return false;
}

// The reason the list refuses the object, or 0.
int refusal(TxnList* l, const Request& r, const TxnBlock* b) {
  const Attrib& a = *r.attrib;
  int bind = attrGetBindResult(&a);
  bool backupCG = tlimpl::copyGroupOf(a, false).present;
  // An archive needs only a copy group number; owner and exclusion are not tested on this side.
  if (r.side == Side::Archive) return a.cgNumber == 0 ? RC_NO_ARCHIVE_CG : 0;
  if (r.side != Side::Backup) return 0;
  if (l->txnType == TL_TXN_SELECTIVE) {
    switch (r.type) {
      case BA_OBJ_FILE: case BA_OBJ_SYMLINK: case BA_OBJ_MIGR_BACKUP: case BA_OBJ_MOUNTPOINT:
        // The order decides which reason is reported: an excluded file of another owner gives
        // RC_NOT_AUTHORISED, not RC_EXCLUDED.
        if (!AuthToBackup(l, b)) return RC_NOT_AUTHORISED;
        if (bind == BIND_EXCLUDED) return RC_EXCLUDED;
        return backupCG ? 0 : RC_NO_BACKUP_CG;
      case BA_OBJ_DIR:
        return bind == BIND_EXCLUDED ? RC_EXCLUDED : 0;
      default:
        return 0;
    }
  }
  // Applies to every object type on the backup side, directories included. Exclusion and ownership
  // are not tested for an incremental.
  if (l->txnType == TL_TXN_INCREMENTAL && (!a.boundClass || !backupCG)) return RC_NO_BACKUP_CG;
  return 0;
}

int UpdateLastDest(TxnList* l, const Request& r, uint64_t size) {
  // Only the first object with data sets the destination; later ones were compared with it in
  // mustFlushFirst. It stays until the group's pool is destroyed.
  if (size == 0 || l->lastDest) return 0;
  tlimpl::CopyGroup cg = tlimpl::copyGroupOf(*r.attrib, r.side == Side::Archive);
  if (!cg.destination) return 0;
  l->lastDest = mpStrDup(l->pool, cg.destination);
  return l->lastDest ? 0 : RC_NO_MEMORY;
}

// The parent directories first; an archive directory is itself handed to
// the sparse tree, which queues it when the server lacks it. 102 when the
// copy to work on cannot be made; else 0 with *rc the sparse tree's code
// and *done set when nothing more is to be queued.
int sparseFirst(TxnList* l, const Request& r, bool* done, int* result) {
  *done = false;
  *result = 0;
  if (l->sparseTree != 1 || r.type == BA_OBJ_EXPIRE) return 0;
  // The working copy gets a pool of its own because it is altered below, and because queuing the
  // missing directories can flush the group, whose pool goes with it.
  int small = mpCreate(kPoolSize);
  if (small == -1) return RC_NO_MEMORY;
  fileSpec_t* copy = fmMPCopyFileSpec(small, r.spec);
  if (!copy) {
    mpDestroy(small);
    return RC_NO_MEMORY;
  }
  int rc;
  bool archive = r.side == Side::Archive;
  // With path /a and name /b, the copy becomes path /a/b with an empty name, so the tree treats
  // the directory itself as a parent to be found. Setting done keeps queue() from adding it a
  // second time. A directory in the root name space takes the other branch and is queued normally.
  if (archive && r.type == BA_OBJ_ARCH_DIR && r.spec->nameSpace != kNameSpaceRoot) {
    // The directory's own path: its last component moves into the path.
    rc = fmConCat(copy, copy->ll, FM_PART_HL);
    if (rc == 0) rc = fmSetFileName(copy, "");
    if (rc == 0) rc = tlSolveSparseTree(l, l->session, copy, TL_SPARSE_ARCHIVE, r.description);
    *done = true;
  } else {
    rc = tlSolveSparseTree(l, l->session, copy, archive ? TL_SPARSE_ARCHIVE : TL_SPARSE_BACKUP, r.description);
  }
  mpDestroy(small);
  *result = rc;
  return 0;
}

// A return of 0 does not prove that the object was queued: it may have been refused with the
// program choosing to go on, or be an archive directory left to the sparse tree.
int queue(TxnList* l, const Request& r) {
  if (!l || !r.spec || !r.attrib) return RC_BAD_ARG;
  if (Trace[TR_TXN])
    trNlsPrintf(trSrcFile, __LINE__, 20223, r.type, r.spec->fs, r.spec->hl, r.spec->ll, static_cast<int>(l->count),
                r.attrib->classNumber, r.attrib->cgNumber);
  // Comes before the size and limit tests, since the directories queued here change count and
  // groupBytes and may flush the group.
  if (r.side == Side::Backup || r.side == Side::Archive) {
    bool done = false;
    int sparseRc = 0;
    if (sparseFirst(l, r, &done, &sparseRc) != 0) return RC_NO_MEMORY;
    if (sparseRc != 0) return tlimpl::abandon(l, sparseRc, 0);
    if (done) return 0;
  }
  uint64_t size = estimatedSize(r);
  if (mustFlushFirst(l, r, size)) {
    int rc = tlimpl::PrivFlush(l);
    if (rc != 0) return tlimpl::abandon(l, rc, 20224);
  }
  if (!l->items) return RC_NO_MEMORY;
  // Must precede taking the block's address, because tlInit sets count back to 0.
  if (l->pool == -1 && tlInit(l) != 0) return tlimpl::abandon(l, RC_NO_MEMORY, 0);
  // The index stays inside the array because mustFlushFirst asks for a flush once count reaches
  // maxObjects.
  TxnBlock* b = &l->items[l->count];
  if (InitializeTxnItem(l, r, size, b) != 0) return tlimpl::abandon(l, RC_NO_MEMORY, 0);

  // A refused archive object still counts in its group's bytes.
  if (r.side == Side::Archive) l->groupBytes = U64toI64(I64toU64(l->groupBytes) + size);
  // The block is filled before this check so that the callback can see the object's name and
  // attributes along with the reason.
  if (int why = refusal(l, r, b)) {
    b->state = why;
    int answer = tlimpl::callBack(l, BACK_CB_FAILED, b);
    // count has not moved, so the next object overwrites the refused block.
    if (answer == RC_CONTINUE) return 0;
    // The program itself ended the operation, so the list is aborted directly instead of through
    // abandon, which would send it a flush failure as well.
    tlAbort(l);
    if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20224, answer);
    return answer;
  }
  l->count++;
  // Only rebinds and incremental backups count as renames; a selective backup with doRename set
  // does not.
  bool renames = r.spec->doRename &&
                 (r.side == Side::Rebind || (r.side == Side::Backup && l->txnType == TL_TXN_INCREMENTAL));
  if (renames) l->renameCount++;
  if (r.side != Side::Archive) l->groupBytes = U64toI64(I64toU64(l->groupBytes) + size);
  if (UpdateLastDest(l, r, size) != 0) return tlimpl::abandon(l, RC_NO_MEMORY, 0);
  return 0;
}

Request backup(int type, fileSpec_t* spec, const Attrib* attrib) {
  return Request{Side::Backup, type, spec, attrib, nullptr, 0, {}, 0};
}

// Why a file is not to be migrated, or 0. The binding result sits in bits
// 0-2 of the flags byte: 2 means no statement matched (the default class),
// which is no choice to migrate; 0 and 4 are exclusions. Only a file bound
// by an include statement (1) or attributes from a query response (3) go.
int migrRefusal(const Attrib& a) {
  // Tested before the binding result, so a class without space management gives
  // RC_MIGR_TECHNIQUE_NONE even for an excluded file.
  auto* mc = static_cast<const pmMgmtClass*>(a.boundClass);
  if (mc && mc->spaceMgmtTechnique == kTechniqueNone) return RC_MIGR_TECHNIQUE_NONE;
  switch (attrGetBindResult(&a)) {
    case BIND_DEFAULT: return RC_MIGR_NOT_CHOSEN;
    case BIND_EXCLUDED: return RC_EXCLUDED;
    case BIND_HSM_IMPLICIT: return RC_MIGR_EXCLUDED;
    default: return 0;
  }
}

// A file to migrate goes in a transaction of its own, so that its state is
// known when the call returns: what is queued goes first, and so do the
// parent directories the sparse tree finds missing.
int migrateAlone(TxnList* l, const Request& r, int* stateOut) {
  // The refusal is handed back through stateOut with a return of 0, and no callback is made.
  if (int why = migrRefusal(*r.attrib)) {
    *stateOut = why;
    if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20251, fmGetFullName(r.spec), why);
    return 0;
  }
  // Stays false here, since only an archive directory sets it and this request is on the backup
  // side.
  bool done = false;
  int sparseRc = 0;
  if (sparseFirst(l, r, &done, &sparseRc) != 0) return RC_NO_MEMORY;
  if (sparseRc != 0) return tlimpl::abandon(l, sparseRc, 0);
  // Follows the sparse tree step on purpose: parent directories it has just queued must be sent
  // before the file.
  if (l->count > 0) {
    int rc = tlimpl::PrivFlush(l);
    if (rc != 0) return tlimpl::abandon(l, rc, 20224);
  }
  uint32_t sparse = l->sparseTree;
  // The parents are already dealt with, so queue() must not look them up again. The old value is
  // put back before the return code is examined.
  l->sparseTree = 0;
  int rc = queue(l, r);
  l->sparseTree = sparse;
  if (rc != 0) return rc;
  // The block outlives the group's pool; its state is all that is read.
  const TxnBlock* b = &l->items[0];
  if (l->count == 0) {
    *stateOut = b->state;  // refused by the list, and reported
    return 0;
  }
  // The state is copied out before the code is tested, so the caller gets it even when the flush
  // fails.
  rc = tlimpl::PrivFlush(l);
  *stateOut = b->state;
  if (rc != 0) return tlimpl::abandon(l, rc, 20224);
  return 0;
}

}  // namespace

namespace tlimpl {

// A list without a callback answers RC_CONTINUE, so refused objects are passed over and the
// operation goes on.
int callBack(TxnList* l, int code, TxnBlock* block) {
  return l->callback ? l->callback(code, block, l->userData) : RC_CONTINUE;
}

void reportFlushFailure(TxnList* l, int rc) {
  // The record is passed in the place of a TxnBlock, so a callback must look at the code before it
  // reads the pointer.
  l->errorRecord = TxnErrorRecord{0, 0, rc};
  if (l->callback) l->callback(BACK_CB_FLUSH_FAILED, baAsTxnBlock(&l->errorRecord), l->userData);
}

// The group is already abandoned when the program hears of the failure. The code comes back
// unchanged so that callers can return it directly; a traceMsg of 0 means no trace line.
int abandon(TxnList* l, int rc, int traceMsg) {
  tlAbort(l);
  if (traceMsg && Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, traceMsg, rc);
  reportFlushFailure(l, rc);
  return rc;
}

void resetStatistics(TxnList* l) {
  // The extremes start reversed, high for smallest and 0 for largest, so that an ordinary first
  // object replaces both.
  l->smallest = pkMake64(0x7FFFFFFF);
  l->largest = pkMake64(0);
  l->sentTotal = l->readTotal = pkMake64(0);
  l->committedCount = 0;
  l->abortCount = 0;
  l->lastAbortReason = 0;
}

// A missing class or copy group leaves present false. The destination still points into the
// management class, which is why UpdateLastDest duplicates it, and it can be null even when
// present is true.
CopyGroup copyGroupOf(const Attrib& a, bool archive) {
  CopyGroup cg;
  auto* mc = static_cast<const pmMgmtClass*>(a.boundClass);
  if (!mc) return cg;
  if (archive && mc->archiveCG) {
    cg = CopyGroup{true, mc->archiveCG->serialization, mc->archiveCG->destination};
  } else if (!archive && mc->backupCG) {
    cg = CopyGroup{true, mc->backupCG->serialization, mc->backupCG->destination};
  }
  return cg;
}

}  // namespace tlimpl

TxnList* tlNewTransaction(Sess_o* s, BackupStatusCallback callback, uint32_t sparseTree, void* userData) {
  if (!s) return nullptr;
  auto* l = static_cast<TxnList*>(ZQV_CALLOC(1, sizeof(TxnList)));
  if (!l) return nullptr;
  l->session = s;
  l->callback = callback;
  l->userData = userData;
  l->sparseTree = sparseTree;
  // The zeroed memory is not enough here: -1 means no pool, and tlDestroyMP would otherwise try to
  // destroy pool 0.
  l->pool = l->sparsePool = -1;
  tlimpl::resetStatistics(l);
  const clientOptions* o = optionsOf(l);
  l->compress = static_cast<uint8_t>(compressDecision(s, o && o->compression));
  l->compressAlways = o && o->compressal ? 1 : 0;
  // Must run before the confirm settings are made, since they take commTimeout. Without this
  // function, commTimeout, enhanced and notType6 stay 0.
  if (s->sessTestFuncMap(s, FM_ENHANCED)) {
    l->enhanced = 1;
    l->commTimeout = s->sessGetUint32(s, sfCommTimeout);
    int clientType = 0;
    if (optionObjectP) optGetClientType(optionObjectP, &clientType);
    l->notType6 = clientType != kClientTypeSpaceMgmt;
  }
  l->mountAnswer = o && o->tapePrompt ? RC_MOUNT_WAIT : RC_MOUNT_WAIT_ALWAYS;
  l->confirm = zqCreateConfirmSettings(o ? o->compression : 0, l->commTimeout, s->sessGetBool(s, sfLargeBuffers));
  l->idCache = new_idObject();
  if (!l->confirm || !l->idCache) {
    tlDeleteTransaction(l);
    return nullptr;
  }
  zqSetupConfirmThresholds(l->confirm);
  if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20220, static_cast<int>(sparseTree));
  return l;
}

TxnBlock* tlInitialzeEx(TxnList* l, uint32_t byteLimit, uint16_t maxObjects, uint8_t msgMode) {
  if (!l) return nullptr;
  // A server that allows no object at all would leave no room for one.
  if (maxObjects == 0) maxObjects = 1;
  l->byteLimit = byteLimit;
  l->maxObjects = maxObjects;
  l->msgMode = msgMode;
  // Call this with an empty group: the old blocks are freed, while count and the pool are left as
  // they are.
  if (l->items) ZQV_FREE(l->items);
  l->items = static_cast<TxnBlock*>(ZQV_CALLOC(maxObjects, sizeof(TxnBlock)));
  return l->items;
}

int tlInit(TxnList* l) {
  if (!l) return RC_BAD_ARG;
  // Drops the previous group's names and destination first. If the new pool cannot be made, the
  // list is left empty with pool at -1.
  tlDestroyMP(l);
  l->count = l->renameCount = 0;
  l->groupBytes = pkMake64(0);
  l->lastDest = l->spaceMgmtFs = nullptr;
  // Clears the flag without sending a vote, so a transaction still open on the server must be
  // ended before this call.
  l->txnOpen = 0;
  l->pool = mpCreate(kPoolSize);
  return l->pool == -1 ? RC_NO_MEMORY : 0;
}

// Copes with a list that tlNewTransaction has only half built. The session is not owned and stays
// open, and queued objects are not sent.
void tlDeleteTransaction(TxnList* l) {
  if (!l) return;
  tlimpl::SpTrDestroy(l);
  tlDestroyMP(l);
  if (l->items) ZQV_FREE(l->items);
  zqDestroyConfirmSettings(l->confirm);
  if (l->idCache) delete_idObject(l->idCache);
  ZQV_FREE(l);
}

void tlSetTxnType(TxnList* l, uint32_t type) {
  if (l) l->txnType = type;
}
void tlSetSparseTree(TxnList* l, uint32_t flag) {
  // Only the value 1 turns the lookup on; sparseFirst treats other values as off.
  if (l) l->sparseTree = flag;
}
idObject* tlGetIdObject(TxnList* l) { return l ? l->idCache : nullptr; }
Sess_o* tlGetSessP(TxnList* l) { return l ? l->session : nullptr; }
void** tlGetbmLL(TxnList* l) { return l ? &l->reserved : nullptr; }

void tlDestroyMP(TxnList* l) {
  if (!l || l->pool == -1) return;
  mpDestroy(l->pool);
  l->pool = -1;
  // Both strings belong to the pool just destroyed; a stale lastDest would be read by the next
  // destination test.
  l->lastDest = l->spaceMgmtFs = nullptr;
}

// Affects objects queued from now on; blocks already in the group keep the setting they were
// given.
int tlSetCompressStates(TxnList* l, int compress, int compressAlways) {
  if (!l) return 0;
  l->compress = static_cast<uint8_t>(compressDecision(l->session, compress));
  l->compressAlways = compressAlways ? 1 : 0;
  return l->compress;
}

int tlRegMigrCB(TxnList* l, tlSpaceMgmtCallback callback) {
  // The list needs a group pool first, so tlInit must have run. For a transaction type other than
  // space management the callback is ignored and 0 is returned.
  if (!l || l->pool == -1) return RC_NO_MEMORY;
  if ((l->txnType & 0xFF) == TL_TXN_SPACEMGMT) l->spaceMgmtCallback = callback;
  return 0;
}

int tlBackObj(TxnList* l, int type, fileSpec_t* spec, const Attrib* attrib) {
  return queue(l, backup(type, spec, attrib));
}

int tlBackUpdAttr(TxnList* l, int type, fileSpec_t* spec, const Attrib* attrib, int param) {
  Request r = backup(type, spec, attrib);
  r.param = param;
  return queue(l, r);
}

int tlMigrObj(TxnList* l, int type, fileSpec_t* spec, const Attrib* attrib, int param, int* stateOut) {
  int ignored = 0;
  // Points a null stateOut at a local, so the code below can write the state without testing.
  if (!stateOut) stateOut = &ignored;
  *stateOut = 0;
  if (!l || !spec || !attrib) return RC_BAD_ARG;
  Request r = backup(type, spec, attrib);
  r.param = param;
  if (type == BA_OBJ_MIGRATE) return migrateAlone(l, r, stateOut);
  // Joins the group like a backup object, so its state is not known yet and *stateOut stays 0.
  if (type == BA_OBJ_MIGR_26) return queue(l, r);
  return RC_BAD_ARG;
}

// The Delete side skips the sparse tree, the refusals and the destination test, and adds nothing
// to groupBytes.
int tlMigrDel(TxnList* l, fileSpec_t* spec, const Attrib* attrib) {
  return queue(l, Request{Side::Delete, BA_OBJ_MIGR_DELETE, spec, attrib, nullptr, 0, {}, 0});
}

int tlBackRebind(TxnList* l, fileSpec_t* spec, const Attrib* attrib, int newClass) {
  return queue(l, Request{Side::Rebind, BA_OBJ_REBIND, spec, attrib, nullptr, newClass, {}, 0});
}

int tlArchFile(TxnList* l, int type, fileSpec_t* spec, const Attrib* attrib, const char* description) {
  // The description also goes to the sparse tree along with the directory names.
  return queue(l, Request{Side::Archive, type, spec, attrib, description, 0, {}, 0});
}

int tlArchDel(TxnList* l, fileSpec_t* spec, const Attrib* attrib, uint32_t idHigh, uint32_t idLow) {
  // The id is joined from its halves: high 1 and low 5 make 4294967301.
  return queue(l, Request{Side::Delete, BA_OBJ_ARCH_DELETE, spec, attrib, nullptr, 0, pkSet64(idHigh, idLow), 0});
}

int tlHandleReopenCallBack(Sess_o*, unsigned char event, void* owner, char* text) {
  static constexpr int kCodes[] = {0, BACK_CB_REOPEN_START, BACK_CB_REOPEN_WAIT, BACK_CB_REOPEN_STOP,
                                   BACK_CB_REOPENED, BACK_CB_REOPEN_GAVE_UP};
  auto* l = static_cast<TxnList*>(owner);
  // Keeps the index inside kCodes, whose slot 0 is only a filler: event 3 gives
  // BACK_CB_REOPEN_STOP, while 0 or 6 is answered with RC_CONTINUE.
  if (!l || !l->callback || event < 1 || event > 5) return RC_CONTINUE;
  // The record is on the stack, so the callback must not keep the pointer after it returns.
  TxnReopenRecord r{};
  r.text = text ? text : "";
  return l->callback(kCodes[event], baAsTxnBlock(&r), l->userData);
}
