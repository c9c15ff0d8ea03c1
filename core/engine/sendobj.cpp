// Sending one object of a transaction group (sendobj.h).
#include "sendobj.h"

#include <sys/stat.h>

#include <cstring>

#include "archiveverbs.h"
#include "backupverbs.h"
#include "clientoptions.h"
#include "confirm.h"
#include "datasend.h"
#include "fileobj.h"
#include "filesubsys.h"
#include "identity.h"
#include "policyobject.h"
#include "session.h"
#include "trace.h"
#include "txnverbs.h"
#include "zqtypes.h"

// Sends one object as an insert followed by its data, or as an attribute update, with a rename
// after it when the file name record asks for one. sdSendObj refreshes the attributes if links are
// followed, builds the owner and the attribute record from them, and branches on the type: links
// and mount points go to sendTextObject, files and directories through insert and SendFileData.
// The transaction block carries the state, taking the byte counts and, when the object changed
// during the read, its new attributes. Names are swapped to the alternate ones only around the
// verbs, since local reads need the real ones.
static const char trSrcFile[] = "sendobj.cpp";

namespace {

constexpr uint16_t kSubMountPoint = 0x28;
constexpr uint8_t kFlagBit7 = 0x80;
constexpr int kFsKindDfs = 7;
constexpr uint8_t kObjFile = 1, kObjDir = 2;

int subKind(const Attrib& a) { return a.typeFlags & ATTR_SUB_MASK; }
int kind(const Attrib& a) { return a.typeFlags & ATTR_KIND_MASK; }

// Decides owner and copy group, not the side the insert goes to: BA_OBJ_MIGR_ARCHIVE counts as
// archive here even when migrationToArchive sends it to the backup side.
bool isArchiveType(int t) {
  switch (t) {
    case BA_OBJ_ARCH_FILE: case BA_OBJ_MIGR_ARCHIVE: case BA_OBJ_ARCH_FILE_DEL: case BA_OBJ_MIGR_28:
    case BA_OBJ_ARCH_DIR: case BA_OBJ_ARCH_SYMLINK: case BA_OBJ_ARCH_SYMLINK_DEL:
      return true;
    default:
      return false;
  }
}

// Whether the copy group of the serialization at the open is the backup
// one (1), the archive one (2) or none (0).
int openCopyGroupSide(int t) {
  switch (t) {
    case BA_OBJ_FILE: case BA_OBJ_DIR: case BA_OBJ_SYMLINK: case BA_OBJ_REBIND: case BA_OBJ_UPDATE:
    case BA_OBJ_MIGR_BACKUP: case BA_OBJ_MOUNTPOINT:
      return 1;
    default:
      return isArchiveType(t) ? 2 : 0;
  }
}

// 0 stands for no bound class or no copy group on that side, and makes SendFileData open the file
// with the plain read mode.
int serializationOf(const Attrib& a, int side) {
  auto* mc = static_cast<const pmMgmtClass*>(a.boundClass);
  if (!mc) return 0;
  if (side == 1) return mc->backupCG ? mc->backupCG->serialization : 0;
  if (side == 2) return mc->archiveCG ? mc->archiveCG->serialization : 0;
  return 0;
}

// The alternate names stand in the file name record while verbs are built
// from it, and never while the file itself is read; the destructor leaves
// the real ones.
class AltNames {
 public:
  explicit AltNames(fileSpec_t* spec) : spec_(spec) {}
  ~AltNames() { off(); }
  void on() {
    // Only a swap that worked is remembered, so off() never swaps names that were not exchanged.
    // Swapping twice gives the real names back, and repeated calls of on() or off() do nothing.
    if (spec_->useAltName == 1 && !swapped_) swapped_ = fmSwapAltName(spec_) == 0;
  }
  void off() {
    if (swapped_) fmSwapAltName(spec_);
    swapped_ = false;
  }

 private:
  fileSpec_t* spec_;
  bool swapped_ = false;
};

// What the data senders report, as callback 67.
struct Reporter {
  BackupStatusCallback callback;
  void* userData;
  ConfirmSettings* confirm;
  Sess_o* session;
};

// The callback receives a TimerBlock presented as a TxnBlock, so it must look at the code before
// reading it. Its answer goes back to the data sender; without a callback that answer is to
// continue.
int reportStats(void* ctx, int code, uint64_t bytes, double microseconds, int stage) {
  auto* r = static_cast<Reporter*>(ctx);
  if (!r->callback) return RC_CONTINUE;
  TimerBlock t{};
  t.code = code;
  t.bytes = U64toI64(bytes);
  t.elapsed = microseconds;
  t.stage = static_cast<uint8_t>(stage);
  return r->callback(BACK_CB_STATS, baAsTxnBlock(&t), r->userData);
}

// The timer restarts only after a confirm that succeeded; a failure is returned to the data
// sender. The count is raised beforehand and so includes failed confirms.
int confirmIfDue(void* ctx, const char* who) {
  auto* r = static_cast<Reporter*>(ctx);
  if (!zqHasTxnConfirmTimerPopped(r->confirm)) return 0;
  zqIncrNumberOfConfirmsDone(r->confirm);
  TRACE(TR_CONFIRM, "%s(): Txn Confirm Timer Pop.\n", who);
  int rc = cuConfirm(r->session);
  TRACE(TR_CONFIRM, "%s(): cuConfirm: rc=%d.\n", who, rc);
  if (rc != 0) return rc;
  TRACE(TR_CONFIRM, "%s(): Restarting txn confirm timer.\n", who);
  zqStartTxnConfirmTimer(r->confirm);
  return 0;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The change time catches a rewrite whose modification time was set back, and inode and device
// catch another file put under the same name. A mere change of permissions during the read also
// counts.
bool sameStatus(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim) && sameTime(a.st_ctim, b.st_ctim) &&
         a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// The attributes of the object once more, the binding state kept.
int rereadAttrib(fileSpec_t* spec, const Attrib& old, Attrib* fresh, int follow) {
  // The class and copy group numbers come from binding, not from the file system, and the insert
  // needs them, so they are carried over to the fresh attributes.
  AttrState st;
  SaveAttrState(&old, &st);
  int rc = fioGetAttrib(spec, fresh, follow);
  if (rc != 0) return rc;
  RestoreAttrState(fresh, &st);
  return 0;
}

int SendFileData(Sess_o* s, TxnBlock* b, Reporter& rep, int compressAlways, int follow) {
  fileSpec_t* spec = b->fileSpec;
  int serialization = serializationOf(b->attrib, openCopyGroupSide(b->type));
  // Migration decides the mode before serialization is looked at; BA_OBJ_MIGRATE has no copy group
  // side anyway.
  int mode = b->type == BA_OBJ_MIGRATE ? FIO_MODE_MFS_READ
             : serialization == 1     ? FIO_MODE_READ_LOCKED
                                      : FIO_MODE_READ;
  fioHandle_t* h = nullptr;
  int rc = fioOpen(spec, &b->attrib, mode, 0, &h);
  if (rc != 0) {
    if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 21705, fmGetFullName(spec), rc);
    return rc;
  }
  // The full status before and after the read: a file rewritten within the
  // second (its size kept) differs only in the nanoseconds of its times.
  struct stat before {};
  // If the status cannot be had, the later check rests on comparing the attributes alone.
  const bool watched = fioStatOpen(h, &before) == 0;
  sdDataOut out;
  sdInitDataOut(&out, s);
  out.progress = reportStats;
  out.confirm = confirmIfDue;
  out.ctx = &rep;
  TRACE(TR_TXN, "SendFileData(): DataVerbSize is %d Byte, %d KByte.\n", static_cast<int>(out.payloadSize),
        static_cast<int>(out.payloadSize / 1024));

  uint64_t sent = 0, read = 0;
  if (b->compress != 0) {
    int dataSent = 0;
    // Once compressed data has gone out it cannot be replaced by plain data, so RC_COMPRESS_GREW
    // then stays in rc and is returned after the close.
    rc = CompressedFileSend(&out, h, b->compress, compressAlways, &sent, &read, &dataSent);
    // Data that grew before any of it went out is sent as it is, in place.
    if (rc == RC_COMPRESS_GREW && !dataSent) {
      rc = fioGotoStart(h);
      if (rc == 0) rc = UncompressedFileSend(&out, h, &sent);
      read = sent;
    }
  } else {
    rc = UncompressedFileSend(&out, h, &sent);
    read = sent;
  }
  // Set before the error returns, so the block shows how much went out even when the send failed.
  b->bytesSent = U64toI64(sent);
  b->bytesRead = U64toI64(read);
  // Taken while the handle is still open. A second status that fails counts as a change.
  struct stat after {};
  // A read started again (fioGotoStart) opened the file afresh: the status
  // before is the first open's, so that a file replaced meanwhile counts.
  const bool changedWhileRead = watched && (fioStatOpen(h, &after) != 0 || !sameStatus(before, after));
  // Closed before rc is looked at, so a failed send leaks no handle; the send's error takes
  // precedence over the close's.
  int closeRc = fioClose(h);
  if (rc != 0) return rc;
  if (closeRc != 0) return closeRc;

  Attrib fresh;
  rc = rereadAttrib(spec, b->attrib, &fresh, follow);
  if (rc != 0) {
    if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 21706, fmGetFullName(spec), rc);
    return rc == RC_NOT_FOUND ? RC_OBJECT_VANISHED : rc;
  }
  if (Trace[TR_TXN]) {
    // With 1000 bytes read and 250 sent the saving is 75; data that grew to 1100 gives -10. An
    // empty read would divide by zero.
    int saved = read == 0 ? 0 : 100 - static_cast<int>(sent * 100 / read);
    trNlsPrintf(trSrcFile, __LINE__, 21707, fmGetFullName(spec), static_cast<unsigned long>(read),
                static_cast<unsigned long>(sent), saved);
  }
  if (Trace[TR_FIOATTRIBS]) trNlsPrintf(trSrcFile, __LINE__, 21708, fmGetFullName(spec));
  if (subKind(b->attrib) == kSubMountPoint || subKind(fresh) == kSubMountPoint ||
      (!changedWhileRead && fioCmpAttribs(&b->attrib, &fresh) == ATTRIBS_EQUAL))
    return 0;
  if (b->serialization == 2 && I64toU64(fresh.size) < I64toU64(b->attrib.size) && Trace[TR_TXN])
    trNlsPrintf(trSrcFile, __LINE__, 21709, fmGetFullName(spec));
  // The block takes the new attributes, so sending it again describes the object as it is now. All
  // the data has already gone out at this point.
  b->attrib = fresh;
  return RC_OBJECT_CHANGED;
}

// The owner name the insert carries.
void ownerOf(Sess_o* s, const TxnBlock* b, idObject* idCache, char* owner) {
  // The owner stays empty when there is no id cache for an ordinary backup object. A user id
  // without a name is written as its number, 1004 as "1004"; an archive without a session owner
  // gets root.
  owner[0] = '\0';
  if (isArchiveType(b->type)) {
    const char* o = s->sessGetString(s, sfOwner);
    std::snprintf(owner, PS_ID_NAME_SIZE, "%s", o && *o ? o : "root");
  } else if (b->type == BA_OBJ_MOUNTPOINT) {
    const char* o = s->sessGetString(s, sfQueryOwner);
    std::snprintf(owner, PS_ID_NAME_SIZE, "%s", o ? o : "");
  } else if (b->attrib.fsKind == kFsKindDfs) {
    fioUnixNumToName(b->attrib.dep.uid, owner, 0);
  } else if (idCache && idCache->idObjGetName(idCache, b->attrib.dep.uid, owner, 0) != 0) {
    std::snprintf(owner, PS_ID_NAME_SIZE, "%u", b->attrib.dep.uid);
  }
}

// The 97-byte record; a mount point is presented as a symbolic link.
void buildRecord(const TxnBlock* b, unsigned char* rec) {
  // Only a copy is altered, because later steps still test the block for a mount point. A
  // directory mode of 040755 becomes 0120755: the permissions stay and the file type turns into a
  // link.
  Attrib a = b->attrib;
  if (b->type == BA_OBJ_MOUNTPOINT) {
    a.typeFlags = static_cast<uint16_t>((a.typeFlags & ~ATTR_SUB_MASK) | ATTR_SUB_SYMLINK);
    if (S_ISDIR(a.dep.mode)) a.dep.mode = (a.dep.mode & ~static_cast<uint32_t>(S_IFMT)) | S_IFLNK;
  }
  AttribToNet(rec, &a);
  transCliAttribDep(rec + ATTR_WIRE_GENERIC, &a.dep);
}

// Sends whatever names stand in the record, so the caller must have switched to the alternate ones
// first if the insert used them.
int sendRename(Sess_o* s, const TxnBlock* b, uint8_t objType) {
  const fileSpec_t* f = b->fileSpec;
  return cuBackRename(s, f->fsID, objType, f->hl, f->ll, f->newPathName, f->newFileName);
}

int insert(Sess_o* s, const TxnBlock* b, uint8_t objType, bool archive, const char* owner, const unsigned char* rec,
           uint64_t estimate) {
  // The verbs carry the size as two halves: 0x100002000 becomes hi 1 and lo 0x2000.
  auto hi = static_cast<uint32_t>(estimate >> 32), lo = static_cast<uint32_t>(estimate);
  auto wait = static_cast<uint8_t>(b->mountWait);
  if (archive)
    return cuArchIns(s, b->fileSpec, objType, b->attrib.classNumber, b->attrib.cgNumber, owner, b->description, rec,
                     ATTR_WIRE_SIZE, hi, lo, wait);
  return cuBackIns(s, b->fileSpec, objType, b->attrib.classNumber, b->attrib.cgNumber, owner, rec, ATTR_WIRE_SIZE,
                   hi, lo, wait);
}

// Types 24 and 28 go to the archive side only when the migration server is
// another one.
bool migrationToArchive(Sess_o* s) {
  const clientOptions* o = s->sessGetOptions(s);
  return o && std::strcmp(o->migrateServerName, o->serverName) != 0;
}

// Links and mount points: the insert, then their text.
int sendTextObject(Sess_o* s, TxnBlock* b, AltNames& alt, const char* owner, const unsigned char* rec) {
  if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 21703, fmGetFullName(b->fileSpec), b->type);
  uint64_t size = I64toU64(b->attrib.size);
  uint64_t estimate = size + (b->bigEstimate ? SD_LINK_ESTIMATE_RAISE : 0);
  bool archive = b->type == BA_OBJ_ARCH_SYMLINK || b->type == BA_OBJ_ARCH_SYMLINK_DEL;
  // The alternate names cover the insert alone. The full name fetched below must be the real one,
  // as the link or mount point is read through it. A size of 0 ends with the insert.
  alt.on();
  int rc = insert(s, b, kObjFile, archive, owner, rec, estimate);
  alt.off();
  if (rc != 0 || size == 0) return rc;
  const char* name = fmGetFullName(b->fileSpec);
  if (!name) return RC_NO_MEMORY;
  sdDataOut out;
  sdInitDataOut(&out, s);
  uint64_t sent = 0;
  rc = b->type == BA_OBJ_MOUNTPOINT ? SendMntData(&out, name, b->attrib.fsKind, &sent)
                                    : SendSymData(&out, name, &sent);
  b->bytesSent = b->bytesRead = U64toI64(sent);
  return rc;
}

}  // namespace

void SaveAttrState(const Attrib* a, AttrState* st) {
  st->boundClass = a->boundClass;
  st->classNumber = a->classNumber;
  st->cgNumber = a->cgNumber;
  st->serverDate = a->serverDate;
  st->flags = static_cast<uint8_t>(a->flags & (ATTR_FLAG_BIND_MASK | kFlagBit7));
}

void RestoreAttrState(Attrib* a, const AttrState* st) {
  a->boundClass = st->boundClass;
  a->classNumber = st->classNumber;
  a->cgNumber = st->cgNumber;
  a->serverDate = st->serverDate;
  // The kept bits are cleared before the saved ones are put in, so a bit that was off before does
  // not survive from the fresh attributes; all other flags stay fresh.
  a->flags = static_cast<uint8_t>((a->flags & ~(ATTR_FLAG_BIND_MASK | kFlagBit7)) | st->flags);
}

// A result of 0 has a meaning of its own: sdSendObj then sends the insert without data. It is
// returned for an empty object and when the no-data test is set.
zqUint64_t sdInsertEstimate(const TxnBlock* b) {
  if (trTestVec[TT_NODATA].set) return pkMake64(0);
  uint64_t est = I64toU64(fioApproxSize(&b->attrib));
  if (est == 0) return pkMake64(0);
  // Rounds up to a multiple of 1024 strictly above the size: 1 and 1023 give 1024, while 1024
  // gives 2048.
  est = (est + 1 + 1023) / 1024 * 1024;
  if (b->bigEstimate) est += SD_ESTIMATE_RAISE;
  return U64toI64(est);
}

int sdSendObj(Sess_o* s, TxnBlock* b, BackupStatusCallback callback, void* userData, ConfirmSettings* confirm,
              int compressAlways, idObject* idCache) {
  b->bytesSent = b->bytesRead = pkMake64(0);
  fileSpec_t* spec = b->fileSpec;
  const char* name = fmGetFullName(spec);
  if (!name) return RC_NO_MEMORY;

  // Archived files and directories are read through links. A backed-up directory is only when its
  // path is itself a link, which takes a first look without following.
  int follow = b->type == BA_OBJ_ARCH_FILE || b->type == BA_OBJ_ARCH_FILE_DEL || b->type == BA_OBJ_ARCH_DIR;
  if (b->type == BA_OBJ_DIR) {
    Attrib scratch;
    int rc = fioGetAttrib(spec, &scratch, 0);
    if (rc != 0) return rc;
    follow = subKind(scratch) == ATTR_SUB_SYMLINK;
  }
  if (follow) {
    Attrib fresh;
    int rc = rereadAttrib(spec, b->attrib, &fresh, 1);
    if (rc != 0) {
      trNlsLogPrintf(trSrcFile, __LINE__, TR_TXN, 21700, name, rc);
      return rc;
    }
    // Must come before the owner and the record are built, so that both describe the link's target
    // and not the link.
    b->attrib = fresh;
  }

  char owner[PS_ID_NAME_SIZE];
  ownerOf(s, b, idCache, owner);
  unsigned char rec[ATTR_WIRE_SIZE];
  buildRecord(b, rec);
  AltNames alt(spec);

  // Links, mount points and updates finish inside the switch, while files and directories leave it
  // for the insert below. An unknown type is refused before any verb goes out.
  switch (b->type) {
    case BA_OBJ_SYMLINK: case BA_OBJ_ARCH_SYMLINK: case BA_OBJ_ARCH_SYMLINK_DEL: case BA_OBJ_MOUNTPOINT: {
      int rc = sendTextObject(s, b, alt, owner, rec);
      if (rc == 0) b->bytesRead = b->bytesSent;
      return rc;
    }
    case BA_OBJ_UPDATE: {
      // A directory with another sub kind, such as a mount point, is updated as a file, matching
      // the type sendTextObject inserts it with.
      uint8_t objType = kind(b->attrib) == ATTR_KIND_DIR && subKind(b->attrib) == ATTR_SUB_PLAIN ? kObjDir : kObjFile;
      // Left on through the rename, since both verbs must name the object alike; the destructor
      // puts the real names back on every return.
      alt.on();
      int rc = cuBackUpd(s, spec, objType, b->attrib.cgNumber, nullptr, rec, ATTR_WIRE_SIZE, BACK_UPD_ATTRIBS);
      if (rc == 0 && spec->doRename == 1) rc = sendRename(s, b, objType);
      return rc;
    }
    case BA_OBJ_FILE: case BA_OBJ_ARCH_FILE: case BA_OBJ_MIGRATE: case BA_OBJ_MIGR_BACKUP:
    case BA_OBJ_MIGR_ARCHIVE: case BA_OBJ_ARCH_FILE_DEL: case BA_OBJ_MIGR_28: case BA_OBJ_DIR:
    case BA_OBJ_ARCH_DIR:
      break;
    default:
      return RC_UNEXPECTED;
  }

  uint8_t objType = b->type == BA_OBJ_DIR || b->type == BA_OBJ_ARCH_DIR ? kObjDir : kObjFile;
  bool archive = b->type == BA_OBJ_ARCH_FILE || b->type == BA_OBJ_ARCH_FILE_DEL || b->type == BA_OBJ_ARCH_DIR ||
                 ((b->type == BA_OBJ_MIGR_ARCHIVE || b->type == BA_OBJ_MIGR_28) && migrationToArchive(s));
  uint64_t estimate = I64toU64(sdInsertEstimate(b));
  alt.on();
  int rc = insert(s, b, objType, archive, owner, rec, estimate);
  // The file is opened by its real name next.
  alt.off();
  if (rc != 0) return rc;
  if (estimate != 0) {
    Reporter rep{callback, userData, confirm, s};
    rc = SendFileData(s, b, rep, compressAlways, follow);
    // A changed or failed object returns here, before the rename, which therefore only follows
    // data that was sent whole and unchanged.
    if (rc != 0) return rc;
  }
  if (spec->doRename == 1) {
    alt.on();
    rc = sendRename(s, b, objType);
  }
  return rc;
}

// Any doubt answers 0: no block, an object already retried for a change, or attributes that cannot
// be read. The change time is compared too, so an edit that kept size and modification time is
// still noticed.
int baStillAsStored(const TxnBlock* b) {
  if (!b || !b->fileSpec || b->changeRetries != 0) return 0;
  Attrib now{};
  if (fioGetAttrib(b->fileSpec, &now, 0) != 0) return 0;
  const AttribDep& was = b->attrib.dep;
  return now.size == b->attrib.size && now.dep.mtime == was.mtime && now.dep.ctime == was.ctime &&
         now.dep.inode == was.inode;
}
