// The restore stream, single entries, symbolic and hard links.
#include "reststream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "backupverbs.h"
#include "restcodes.h"
#include "restoreverbs.h"
#include "restrelink.h"
#include "resttarget.h"
#include "session.h"
#include "strutil.h"
#include "switchprocess.h"
#include "trace.h"
#include "transerrno.h"
#include "txnverbs.h"
#include "verbframe.h"
#include "verbio.h"

// Retrieve requests are turned into files, links and callbacks here, either for a batch or for one
// entry. rpRequestBatch sends the object ids, then receiveStream hands each verb to its handler; a
// Stream carries the open object, the byte count and the end flag between them. ProcessFile adds
// the replace prompt and maps a result to a verdict, while RestoreSymLink reads its object through
// a receive loop of its own. HardLinkRestore builds on ProcessFile and rpLinkTarget to complete a
// chain of names. Callbacks share the one record in obj->cbData, so it has to be filled for an
// entry before a callback about that entry.
static const char trSrcFile[] = "reststream.cpp";

namespace {

// Offsets count from the start of the verb, and the two lengths are the least a verb must have
// before its fields are read: the reason byte at 12 makes an EndObjData 13 bytes long.
enum : uint32_t { kOdIdHigh = 4, kOdIdLow = 8, kBeginObjDataLen = 12, kOdReason = 12, kEndObjDataLen = 13 };
// The reason is the last byte read, at 5, hence the minimum of 6.
enum : uint32_t { kEtVote = 4, kEtReason = 5, kEndTxnLen = 6 };
constexpr uint8_t kConfirmYes = 1;
constexpr int kRcDirMissing = 105;  // a directory of the path is missing
constexpr size_t kLinkTargetMax = 4096;  // PATH_MAX: longer texts cannot be link targets here
constexpr int kMaxChainRetries = 100;    // bound on asking again for one chained name

// Seconds with a fraction, from the monotonic clock, so that a change of the system time cannot
// distort an interval: 2 s and 500000000 ns give 2.5.
double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The high word is widened before the shift, which would otherwise overflow 32 bits: hi 1, lo 5
// gives 4294967301.
uint64_t u64(zqUint64_t v) { return (uint64_t{v.hi} << 32) | v.lo; }

// A link is stored as a kind of file, so both bit groups must match. Code that tests only kindOf
// sees a link as ATTR_KIND_FILE, which is why ProcessFile asks this first.
bool isSymlink(const Attrib& a) {
  return (a.typeFlags & ATTR_KIND_MASK) == ATTR_KIND_FILE && (a.typeFlags & ATTR_SUB_MASK) == ATTR_SUB_SYMLINK;
}

int kindOf(const Attrib& a) { return a.typeFlags & ATTR_KIND_MASK; }

uint8_t copyType(const RestoreObj_t* obj) {
  return obj->restType == REST_TYPE_ARCHIVE ? uint8_t{CU_COPY_ARCHIVE} : uint8_t{CU_COPY_BACKUP};
}

// Owns one file name record and deletes it at the end of the scope, on early returns too. Copying
// is ruled out because two holders would delete the same record twice; an empty holder deletes
// nothing.
struct SpecHolder {
  fileSpec_t* f = nullptr;
  SpecHolder() = default;
  explicit SpecHolder(fileSpec_t* p) : f(p) {}
  SpecHolder(const SpecHolder&) = delete;
  SpecHolder& operator=(const SpecHolder&) = delete;
  ~SpecHolder() {
    if (f) fmDeleteFileSpec(f);
  }
};

// Static storage, so the callback record may go on pointing at it after the function that filled
// it has returned.
char kNA[] = "N/A";

}  // namespace

// The record borrows: it points at the names and attributes of e and at dest, and copies none of
// them. Once either is freed the record must be filled again before the next callback, as verdict
// does after a stream has deleted its own destination.
void rpFillRecord(RestoreObj_t* obj, const RestSpec* spec, RestListEntry* e, fileSpec_t* dest) {
  rCallBackData* cb = obj->cbData;
  cb->fsID = e->fsID;
  cb->hl = e->hl;
  cb->ll = e->ll;
  cb->destFs = e->destFs;
  cb->destHl = e->destHl;
  cb->destLl = e->destLl;
  cb->attrib = &e->attrib;
  cb->replaceState = spec->replace;
  cb->session = obj->session;
  cb->destGiven = spec->dest ? 1 : 0;
  cb->destSpec = dest;
  cb->volumeSkipAllowed = 0;
  cb->reserved = 1;
  cb->volumeName = kNA;
  cb->deviceName = kNA;
}

namespace {

int entryCallback(RestoreObj_t* obj, const RestSpec* spec, RestListEntry* e, fileSpec_t* dest, int msg, int rc) {
  rpFillRecord(obj, spec, e, dest);
  return rmCallback(obj, msg, rc);
}

// An object the server has no data for although it is not empty: it is
// reported and counted, never passed over in silence.
int reportNoData(RestoreObj_t* obj, const RestSpec* spec, RestListEntry* e, fileSpec_t* dest) {
  // The entry is marked done before the callback, so it is not requested again even when the reply
  // ends the run.
  trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 14053, e->destFs, e->destHl, e->destLl);
  ++obj->noDataObjects;
  e->done = 1;
  int reply = entryCallback(obj, spec, e, dest, REST_CB_FAILED, RC_NO_DATA);
  return reply == RC_CONTINUE ? 0 : reply;
}

// Whether the entry's target exists, reached without following links.
bool targetStat(const RestSpec* spec, const fileSpec_t* dest, struct stat* st) { return rcTargetStat(spec, dest, st) == 0; }

// One request's stream.
struct Stream {
  RestoreObj_t* obj;
  RestSpec* spec;
  RestData* rd;
  // Borrowed from the caller; the handlers change the entries' done marks through it.
  RestListEntry** batch;
  uint32_t n;
  // Never null here: both functions that build a Stream substitute a local index when their caller
  // passes none.
  uint32_t* listIdx;
  // The object between its BeginObjData and EndObjData, null between objects. The handlers use it
  // to refuse verbs that come out of order.
  RestListEntry* cur = nullptr;
  // Reset for each object, unlike bytes, which adds up over the whole stream.
  bool anyData = false;
  bool ended = false;  // the EndTxn has been read
  uint64_t bytes = 0;
};

bool idIs(const RestListEntry* e, const unsigned char* v) {
  return GetFour(v + kOdIdHigh) == e->objIdHi && GetFour(v + kOdIdLow) == e->objIdLo;
}

int beginObject(Stream& st, const unsigned char* v) {
  RestData* rd = st.rd;
  // An object that begins while another is still open is refused as well as a verb that is too
  // short.
  if (rd->verbLen < kBeginObjDataLen || st.cur) return RC_PROTOCOL_ERROR;
  uint32_t i = 0;
  for (; i < st.n; ++i) {
    SwitchProcess(0);
    // Entries already done are passed over, so if the same id stands in the batch twice, the
    // second object of that id finds the second entry.
    if (!st.batch[i]->done && idIs(st.batch[i], v)) break;
  }
  if (i == st.n) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 14054, static_cast<unsigned long>(GetFour(v + kOdIdHigh)),
                   static_cast<unsigned long>(GetFour(v + kOdIdLow)));
    return RC_PROTOCOL_ERROR;
  }
  *st.listIdx = i;
  // Set before the steps that can fail, so that the caller learns from the index which entry the
  // code belongs to.
  RestListEntry* e = st.cur = st.batch[i];
  // Each object has its own destination; the one of the object before is freed here, the last one
  // at the end of receiveStream.
  if (rd->dest) fmDeleteFileSpec(rd->dest);
  rd->dest = getDestFileSpec(st.spec, e);
  if (!rd->dest) return RC_NO_MEMORY;
  rd->attrib = e->attrib;
  rpFillRecord(st.obj, st.spec, e, rd->dest);
  if (rcSetupParentFileSpec(rd) != 0) return RC_NO_MEMORY;
  // Links are asked for alone; one inside a batch's stream is asked again.
  if (isSymlink(e->attrib)) return RC_RETRY;
  // Writing starts with the first data verb, not here. An object that brings no data thus reaches
  // endObject with receiving still 0 and anything left from the object before cleared.
  rd->firstData = 1;
  rd->receiving = 0;
  rd->skipped = 0;
  rd->writeFailed = 0;
  rd->compressed = 0;
  st.anyData = false;
  return 0;
}

int dataVerb(Stream& st) {
  RestData* rd = st.rd;
  if (!st.cur) return RC_PROTOCOL_ERROR;
  st.anyData = true;
  // Only the payload counts, and it is counted even when the object is not written: a verb of 1004
  // bytes with a header of 4 adds 1000.
  st.bytes += rd->verbLen - rd->headerLen;
  if (!rd->firstData && !rd->receiving) return 0;  // the rest of an object that is not written
  return rcWriteFile(st.obj, st.spec, rd);
}

// done is set before the program is told, so a reply that stops the run does not undo a finished
// entry. RC_CONTINUE becomes 0, which keeps the receive loop going; another reply ends it.
int objectDone(Stream& st, RestListEntry* e) {
  RestData* rd = st.rd;
  rd->receiving = 0;
  e->done = 1;
  int reply = entryCallback(st.obj, st.spec, e, rd->dest, REST_CB_RESTORED, 0);
  return reply == RC_CONTINUE ? 0 : reply;
}

// The end of an object that came without its data.
int endWithoutData(Stream& st, RestListEntry* e) {
  // The recorded size decides: an object of size 0 is complete without data and gets an empty
  // file, while one of, say, 500 bytes is reported through reportNoData.
  RestData* rd = st.rd;
  rcDeletePartialFile(rd);
  rd->receiving = 0;
  if (u64(fioApproxSize(&e->attrib)) != 0) return reportNoData(st.obj, st.spec, e, rd->dest);
  int rc = rcCreateZeroLengthFile(st.obj, st.spec, rd);
  if (rc != RC_CONTINUE && rc != 0) return rc;
  return objectDone(st, e);
}

// Closes one object. The order matters: the expander is emptied first, then a missing stream and
// the server's reason are looked at, and only a whole object that was being written has its file
// closed and is reported as restored.
int endObject(Stream& st, const unsigned char* v) {
  RestData* rd = st.rd;
  if (rd->verbLen < kEndObjDataLen || !st.cur || !idIs(st.cur, v)) return RC_PROTOCOL_ERROR;
  const uint8_t reason = v[kOdReason];
  RestListEntry* e = st.cur;
  // Cleared before anything can fail, so a following BeginObjData is in order again. *listIdx
  // still names this entry.
  st.cur = nullptr;
  if (rd->receiving && rd->compressed) {
    // The expander may hold output that no further data verb will push out, so the writer is
    // called once more with the flag set. RC_FINISHED counts as success here. The flag is taken
    // back at once because rd serves the next object too.
    rd->flushExpander = 1;
    int rc = rcWriteFile(st.obj, st.spec, rd);
    rd->flushExpander = 0;
    if (rc != 0 && rc != RC_FINISHED) {
      rcDeletePartialFile(rd);
      return rc;
    }
  }
  if (reason != 0) TRACE(TR_GENERAL, "Object %s%s ended with reason %d\n", e->destHl, e->destLl, reason);
  // Reason 0 with no data verb seen is handled like the server's own no-data reason; a file that
  // is really empty arrives this way.
  if (reason == RC_NO_DATA || (reason == 0 && !st.anyData)) return endWithoutData(st, e);
  if (reason != 0) {
    // The server's reason ends the stream and leaves the entry not done, so that it can be asked
    // for again.
    rcDeletePartialFile(rd);
    rd->receiving = 0;
    return reason;
  }
  if (!rd->receiving) {  // not written; why was reported already
    e->done = 1;
    return 0;
  }
  int rc = rcCloseFileHandle(rd);
  if (rc == RC_FIO_TOO_LARGE) return rcHandleDiskFullCallBack(st.obj, st.spec, rd);
  if (rc != 0) {
    // Not kept (the private file is gone): reported, and the stream goes on.
    rd->receiving = 0;
    e->done = 1;
    int reply = entryCallback(st.obj, st.spec, e, rd->dest, REST_CB_FAILED, rc);
    return reply == RC_CONTINUE ? 0 : reply;
  }
  return objectDone(st, e);
}

// ended is set even for a malformed verb, since nothing follows an EndTxn and a drain afterwards
// would wait for verbs that do not come.
int endTxn(Stream& st, const unsigned char* v) {
  st.ended = true;
  if (st.rd->verbLen < kEndTxnLen) return RC_PROTOCOL_ERROR;
  uint8_t vote = v[kEtVote], reason = v[kEtReason];
  RestListEntry* open = st.cur;
  st.cur = nullptr;
  // A commit while an object is still open means its EndObjData never came, so it cannot count as
  // whole.
  if (vote != TXN_VOTE_ABORT) return open ? int{RC_PROTOCOL_ERROR} : 0;
  TRACE(TR_GENERAL, "The server ended the retrieve with reason %d\n", reason);
  // The server may abort in the middle of an object it has no data for. That object is settled
  // first; the verdict on the transaction is still returned afterwards.
  if (reason == RC_NO_DATA && open && !open->done) {
    int rc = endWithoutData(st, open);
    if (rc != 0) return rc;
  }
  return cuTxnVerdict(vote, reason);
}

// Reads verbs until the EndTxn has been seen or a handler returns something other than 0. Each
// handler's code becomes the result, so a handler that has dealt with a failure itself must return
// 0 for the following objects to be received.
int receiveStream(Stream& st) {
  Sess_o* s = st.obj->session;
  RestData* rd = st.rd;
  int rc = 0;
  while (rc == 0 && !st.ended) {
    rd->recvStart = now();
    rc = cuReceive(s, nullptr, 0, nullptr);
    rd->recvEnd = now();
    // ended stays false here; the sign of the code then tells rpRequestBatch whether there is a
    // session left to drain.
    if (rc != 0) {
      TRACE(TR_GENERAL, "ReceiveAndProcessVerbs: receive failed: %d\n", rc);
      break;
    }
    rd->verb = s->sessGetBufferP(s);
    if ((rc = rcTakeVerb(rd)) != 0) break;
    const unsigned char* v = rd->verb;
    switch (rd->verbCode) {
      case VB_Data:
      case VB_ExtendedData:
        rc = dataVerb(st);
        break;
      case VB_Confirm:
        rc = cuConfirmResp(s, kConfirmYes);
        break;
      case VB_BeginObjData:
        rc = beginObject(st, v);
        break;
      case VB_EndObjData:
        rc = endObject(st, v);
        break;
      case VB_EndTxn:
        rc = endTxn(st, v);
        break;
      default:
        trNlsLogPrintf(trSrcFile, __LINE__, TR_TXN, 14057, static_cast<unsigned>(rd->verbCode));
        trLogVerb(trSrcFile, __LINE__, TR_TXN, v);
        rc = RC_UNEXPECTED;
        break;
    }
  }
  // The index equals n until a first object has begun, so the bound keeps this inside the batch.
  // Marking the entry done prevents a skipped object from being requested again.
  if (rc == RC_OBJ_SKIPPED && *st.listIdx < st.n) st.batch[*st.listIdx]->done = 1;
  // Reached from every exit of the loop, so that an object cut off in the middle leaves no partial
  // file behind.
  rcDeletePartialFile(rd);
  if (rd->dest) fmDeleteFileSpec(rd->dest);
  rd->dest = nullptr;
  return rc;
}

}  // namespace

// Requests the n entries of batch in one transaction and processes their
// stream; a stream that ended early is drained, and the times of the last
// directory written into are put back. 0 or the code.
int rpRequestBatch(RestoreObj_t* obj, RestSpec* spec, RestListEntry** batch, uint32_t n, uint64_t* bytes,
                   uint32_t* listIdx) {
  Sess_o* s = obj->session;
  rtWalkScope walks;
  // The ids keep the order of the batch, which is the order the server is asked to send them in.
  std::vector<zqUint64_t> ids(n);
  for (uint32_t i = 0; i < n; ++i) {
    ids[i] = pkSet64(batch[i]->objIdHi, batch[i]->objIdLo);
    SwitchProcess(0);
  }
  RestData rd;
  rcSetupRestData(obj, spec, &rd);
  rd.objStart = now();
  // Stands in when the caller does not want the index; n means that no object has begun.
  uint32_t idx = n;
  if (!listIdx) listIdx = &idx;
  *listIdx = n;
  int rc = cuBeginTxn(s);
  if (rc != 0) {
    TRACE(TR_TXN, "rpRequestBatch: cuBeginTxn gave %d\n", rc);
    rcFreeRestData(&rd);
    return rc;
  }
  // One media-wait setting covers the whole request and is taken from the first entry, so entries
  // that differ in mountWait do not get their own setting within one batch.
  rc = cuObjRtrv(s, ids.data(), n, copyType(obj), batch[0]->mountWait ? uint8_t{MEDIA_WAIT_YES} : uint8_t{MEDIA_WAIT_NO});
  if (rc != 0) {
    TRACE(TR_TXN, "rpRequestBatch: cuObjRtrv gave %d\n", rc);
    rcFreeRestData(&rd);
    return rc;
  }
  Stream st{obj, spec, &rd, batch, n, listIdx};
  rc = receiveStream(st);
  rd.objEnd = now();
  // A lost session has nothing left to drain.
  if (rc > 0 && !st.ended) {
    // Verbs still under way would be taken for the answer to the next request. If draining fails,
    // its code replaces the first one, because the state of the session now matters more than the
    // object's failure.
    int drained = cuFlushServerStream(s);
    if (drained != 0) rc = drained;
  }
  // Must come before rcFreeRestData, while rd still holds what was noted about the directory.
  rcPutParentTimes(&rd);
  rcFreeRestData(&rd);
  if (bytes) *bytes = st.bytes;
  return rc;
}

extern "C" {

// Runs the stream on the caller's own rd, for a request that has already been sent. Unlike
// rpRequestBatch it neither drains the session nor puts directory times back, and rd stays the
// caller's to free.
int ReceiveAndProcessVerbs(RestoreObj_t* obj, RestSpec* spec, RestData* rd, RestListEntry** batch, uint32_t n,
                           uint32_t* listIdx) {
  uint32_t idx = n;
  if (!listIdx) listIdx = &idx;
  *listIdx = n;
  Stream st{obj, spec, rd, batch, n, listIdx};
  return receiveStream(st);
}

fileSpec_t* getDestFileSpec(const RestSpec* spec, const RestListEntry* e) {
  fileSpec_t* f = fmNewFileSpec(e->destFs, e->destHl, e->destLl);
  if (!f) return nullptr;
  // Identity comes from the entry, the general settings from the operation. With neither a
  // destination nor a source given, those settings stay as fmNewFileSpec left them.
  const fileSpec_t* op = spec->dest ? spec->dest : spec->source;
  fmSetfsID(f, e->fsID);
  fmSetTsaType(f, e->tsaType);
  if (op && op->dirDelimiter) fmSetDirDelimiter(f, op->dirDelimiter);
  fmSetNameSpace(f, e->nameSpace);
  fmSetConnection(f, static_cast<int>(e->connection));
  fmSetRenameToNameSpace(f, fioGetNameSpace(&e->attrib));
  if (op) {
    fmSetFsIsLocal(f, op->fsIsLocal);
    fmSetFnIsRoot(f, op->fnIsRoot);
    fmSetServerNameSpace(f, op->serverNameSpace);
    fmSetLongNameInfo(f, op->longNameInfo);
  }
  return f;
}

fileSpec_t* GetDestName(const RestListEntry* e) { return fmNewFileSpec(e->destFs, e->destHl, e->destLl); }

int rpCreateSymlink(const char* target, int dirFd, const char* name, uint32_t mode) {
  // The mask is the complement of the wanted permission bits: mode 0750 gives 027. It belongs to
  // the whole process and is therefore put back right after the call, with errno carried across
  // for the switch below.
  mode_t old = umask(static_cast<mode_t>(~mode & 0777));
  int r = symlinkat(target, dirFd, name);
  int e = errno;
  umask(old);
  errno = e;
  if (r == 0) return 0;
  switch (e) {
    case ENOENT:
    case ENOTDIR: return kRcDirMissing;
    case EACCES:
    case EEXIST:
    case ETXTBSY:
    case EROFS: return RC_ACCESS_DENIED;
    case ENFILE: return 107;
    case ENOSPC: return RC_FIO_NO_SPACE;
    case ELOOP: return RC_FIO_TOO_MANY_LINKS;
    default: return 115;
  }
}

// Expects obj->cbData to be filled for the entry already, as verdict does. The stored mode answers
// by itself unless it is one of the two that ask, and each accepted answer is stored for the next
// mount: after MEDIA_MODE_WAIT the program is no longer asked what to do, only told of the wait,
// whereas after MEDIA_MODE_ASK it is asked again.
int rpHandleRestoreMountCallBack(RestoreObj_t* obj, int reason) {
  int reply = obj->mediaMode;
  if (reply == MEDIA_MODE_ASK || reply == MEDIA_MODE_SKIP_ASK) {
    obj->cbData->volumeSkipAllowed = 0;
    obj->cbData->volumeName = kNA;
    obj->cbData->deviceName = kNA;
    reply = rmCallback(obj, REST_CB_MOUNT, reason);
  }
  switch (reply) {
    case RC_ABORT_BY_USER:
      // Kept as the mode, so a later mount reason in the same operation ends at once without
      // another prompt.
      obj->mediaMode = RC_ABORT_BY_USER;
      return RC_ABORT_BY_USER;
    case MEDIA_MODE_ASK:
    case MEDIA_MODE_WAIT: {
      obj->mediaMode = reply;
      int r = rmCallback(obj, REST_CB_MOUNT_WAIT, reason);
      return r == RC_CONTINUE ? int{RC_REQUEST_AGAIN} : r;
    }
    case MEDIA_MODE_SKIP_ASK:
    case MEDIA_MODE_SKIP: {
      obj->mediaMode = reply;
      int r = rmCallback(obj, REST_CB_FAILED, RC_OBJ_SKIPPED);
      return r == RC_CONTINUE ? int{RC_SKIP_DENIED} : r;
    }
    case MEDIA_MODE_SKIP_VOLUME:
      // Only the no-query restore may skip a volume; this record said so.
      TRACE(TR_GENERAL, "rpHandleRestoreMountCallBack: reply 911 is not allowed here\n");
      return RC_UNEXPECTED;
    default:
      // An answer that is none of the known ones counts as asking again, without the wait
      // callback.
      obj->mediaMode = MEDIA_MODE_ASK;
      return RC_REQUEST_AGAIN;
  }
}

// A batch of one: the address of the parameter serves as the array. *bytesOut is set on failure
// too, and is 0 when the request could not be sent.
int RestoreFile(RestoreObj_t* obj, RestSpec* spec, RestListEntry* entry, fileSpec_t* destSpec, uint64_t* bytesOut) {
  (void)destSpec;  // the stream makes the destination from the entry itself
  uint64_t bytes = 0;
  int rc = rpRequestBatch(obj, spec, &entry, 1, &bytes, nullptr);
  if (bytesOut) *bytesOut = bytes;
  return rc;
}

}  // extern "C"

namespace {

// The replace prompt before an existing target is written: 0 go on, or
// what ProcessFile returns (RC_CONTINUE: leave it, reported as nothing).
int askReplace(RestoreObj_t* obj, RestSpec* spec, RestListEntry* e, fileSpec_t* dest, bool* leave) {
  *leave = false;
  int reply = entryCallback(obj, spec, e, dest, REST_CB_EXISTS, RC_FIO_EXISTS);
  switch (reply) {
    case RC_ABORT_BY_USER: return RC_ABORT_BY_USER;
    case RC_REPLACE:
      // Holds for this entry only as long as the caller runs rcSetOverWrite afterwards, as
      // restoreAlone and rpOneFile do.
      spec->openMode = OPEN_REPLACE;
      return 0;
    case RC_SKIP:
      *leave = true;
      return 0;
    case RC_REPLACE_ALL:
      spec->openMode = OPEN_REPLACE;
      // An answer for all is kept in spec->replace, which outlives the entry, and copied to the
      // record so that the program sees the new state in its next callback.
      spec->replace = REPLACE_YES;
      obj->cbData->replaceState = REPLACE_YES;
      return 0;
    case RC_SKIP_ALL:
      spec->replace = REPLACE_NO;
      spec->openMode = OPEN_CREATE;
      obj->cbData->replaceState = REPLACE_NO;
      *leave = true;
      return 0;
    default:
      *leave = true;
      // Left alone with the program's reply as the code; ProcessFile turns RC_CONTINUE into 0 and
      // passes a stop on.
      return reply;
  }
}

// The verdict on one entry's result.
int verdict(RestoreObj_t* obj, RestSpec* spec, RestListEntry* e, fileSpec_t* dest, int rc) {
  rpFillRecord(obj, spec, e, dest);  // the writer's record named a destination freed since
  auto cb = [&](int msg, int code) {
    int reply = entryCallback(obj, spec, e, dest, msg, code);
    return reply == RC_CONTINUE ? 0 : reply;
  };
  // Sorts results into three groups: those already settled give 0, those to be reported give the
  // program's reply, and those that end or repeat the request are returned as they are.
  switch (rc) {
    case 0:
    // Already reported and counted by reportNoData.
    case RC_NO_DATA:
      return 0;
    case 1: case 3: case 4: case 6: case 7: case 8: case 10: case 11: case 12: case 13: case 15:
    case RC_ABORT_BY_USER: case RC_NOT_FOUND: case RC_FIO_NOT_A_DIR: case RC_RETRY:
      return rc;
    case 2:
      return cb(REST_CB_FAILED, 2);
    case RC_VOLUME_MOUNT: {
      int r = rpHandleRestoreMountCallBack(obj, rc);
      if (r == RC_REQUEST_AGAIN) {
        // The flag stays on the entry, so the repeated request carries MEDIA_WAIT_YES. In wait
        // mode the path is: mount reason, wait callback answered RC_CONTINUE, RC_REQUEST_AGAIN,
        // flag set, RC_RETRY to the caller.
        e->mountWait = 1;
        TRACE(TR_TXN, "Requesting %s%s again, letting the server wait for its volume\n", e->hl, e->ll);
        return RC_RETRY;
      }
      return r == RC_SKIP_DENIED ? 0 : r;
    }
    case RC_DATA_UNAVAILABLE: {
      int reply = entryCallback(obj, spec, e, dest, REST_CB_UNAVAILABLE, RC_DATA_UNAVAILABLE);
      if (reply != RC_CONTINUE) return reply;
      e->mountWait = 0;
      // The count is kept in obj and so runs across entries: the first REST_MAX_UNAVAIL of them
      // are passed over, the next one ends the run.
      return ++obj->unavailRetries > REST_MAX_UNAVAIL ? int{RC_DATA_UNAVAILABLE} : 0;
    }
    case RC_FIO_EXISTS: case RC_SKIP_DENIED: case RC_OBJ_SKIPPED: case RC_FIO_MKDIR_DENIED:
      return cb(REST_CB_FAILED, rc);
    case RC_FIO_NO_SPACE: case 127:
      return cb(REST_CB_DISK_FULL, rc);
    case RC_FIO_NOT_SUPPORTED:
      // The reply is dropped: an object of an unsupported kind does not stop the run.
      cb(REST_CB_ENDED_180, 0);
      return 0;
    default:
      // A failure the writer has already told the program about is not reported twice and lets the
      // run go on; another unknown code ends it unless the test flag is set.
      return rcReportedWhileWriting(rc) || trTestVec[TT_CONTINUERESTORE].set ? 0 : rc;
  }
}

}  // namespace

extern "C" {

// Links go their own way because they prompt for themselves. For others the prompt comes before
// the request, so that a file to be left alone is never fetched. The result then passes through
// verdict, and the two codes that mean "reported, go on" become 0.
int ProcessFile(RestoreObj_t* obj, RestSpec* spec, RestListEntry* e) {
  rtWalkScope walks;
  SpecHolder dest(getDestFileSpec(spec, e));
  if (!dest.f) return RC_NO_MEMORY;
  rpFillRecord(obj, spec, e, dest.f);
  int rc = 0;
  if (isSymlink(e->attrib)) {
    rc = RestoreSymLink(obj, spec, e, dest.f);
  } else {
    int kind = kindOf(e->attrib);
    struct stat st;
    // Only with OPEN_CREATE is there a question to ask, and only for files and special files; an
    // existing directory is no conflict and gets no prompt.
    if (spec->openMode == OPEN_CREATE && (kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL) &&
        targetStat(spec, dest.f, &st)) {
      bool leave = false;
      rc = askReplace(obj, spec, e, dest.f, &leave);
      if (leave || rc != 0) {
        obj->session->sessFlushEvent(obj->session);
        return rc == RC_CONTINUE || rc == RC_SKIP_DENIED ? 0 : rc;
      }
    }
    uint64_t bytes = 0;
    rc = RestoreFile(obj, spec, e, dest.f, &bytes);
    if (rc != 0) TRACE(TR_GENERAL, "ProcessFile: restore of %s%s gave %d\n", e->hl, e->ll, rc);
  }
  rc = verdict(obj, spec, e, dest.f, rc);
  obj->session->sessFlushEvent(obj->session);
  return rc == RC_CONTINUE || rc == RC_SKIP_DENIED ? 0 : rc;
}

}  // extern "C"

namespace {

// The stored target text of a link: the object's data, asked for alone.
// 0 with text, or the code (RC_NO_DATA: the server had none).
int fetchLinkText(RestoreObj_t* obj, RestListEntry* e, std::string* text) {
  // The object's data is a link text, not file contents, so it is collected in memory and the
  // writer's RestData is not involved.
  Sess_o* s = obj->session;
  int rc = cuBeginTxn(s);
  if (rc != 0) return rc;
  zqUint64_t id = pkSet64(e->objIdHi, e->objIdLo);
  if ((rc = cuObjRtrv(s, &id, 1, copyType(obj), e->mountWait ? uint8_t{MEDIA_WAIT_YES} : uint8_t{MEDIA_WAIT_NO})) != 0)
    return rc;
  bool got = false;
  int result = 0;
  for (;;) {
    if ((rc = cuReceive(s, nullptr, 0, nullptr)) != 0) return rc;
    const unsigned char* v = s->sessGetBufferP(s);
    verbHeader_t h{};
    if (cuVerbInfo(v, &h) != 0) return RC_PROTOCOL_ERROR;
    switch (h.code) {
      case VB_Data:
      case VB_ExtendedData:
        if (!got) text->assign(reinterpret_cast<const char*>(v + h.headerLen), h.length - h.headerLen);
        got = true;
        break;
      case VB_Confirm:
        if ((rc = cuConfirmResp(s, kConfirmYes)) != 0) return rc;
        break;
      case VB_BeginObjData:
        // The first error is kept and reading goes on to the EndTxn, so the session is ready for
        // the next request without a drain.
        if (h.length < kBeginObjDataLen || !idIs(e, v)) result = result ? result : int{RC_PROTOCOL_ERROR};
        break;
      case VB_EndObjData:
        if (h.length < kEndObjDataLen || !idIs(e, v)) {
          result = result ? result : int{RC_PROTOCOL_ERROR};
        } else if (v[kOdReason] != 0 && !result) {
          result = v[kOdReason];
        } else if (!got && !result) {
          // A whole object that brought no data verb; RestoreSymLink reports it through
          // reportNoData.
          result = RC_NO_DATA;
        }
        break;
      case VB_EndTxn:
        // Read to its end in every case, so that nothing of it is left.
        if (h.length >= kEndTxnLen && v[kEtVote] == TXN_VOTE_ABORT && !result) result = cuTxnVerdict(v[kEtVote], v[kEtReason]);
        return result;
      default:
        trNlsLogPrintf(trSrcFile, __LINE__, TR_TXN, 14057, static_cast<unsigned>(h.code));
        trLogVerb(trSrcFile, __LINE__, TR_TXN, v);
        if (!result) result = RC_UNEXPECTED;
        break;
    }
    SwitchProcess(0);
  }
}

int linkFailed(RestoreObj_t* obj, const RestSpec* spec, RestListEntry* e, fileSpec_t* dest, int rc) {
  int reply = entryCallback(obj, spec, e, dest, REST_CB_FAILED, rc);
  return reply == RC_CONTINUE ? 0 : reply;
}

// A name for the new link beside its target, renamed over it once made.
std::string tempLinkName() {
  // The process id separates processes and the counter separates calls and threads within one:
  // process 1234 gets .zqvlink.1234.0, then .zqvlink.1234.1.
  static std::atomic<unsigned> serial{0};
  return ".zqvlink." + std::to_string(getpid()) + "." + std::to_string(serial++);
}

// Sets access time first, then modification time, as utimensat expects them. The flag makes it act
// on the link, not on what it points to. A stored modification time of 0 leaves the times as they
// are, and a failure is not passed on.
void putTimes(int dirFd, const char* name, const Attrib& a) {
  if (a.dep.mtime == 0) return;
  timespec ts[2];
  ts[0].tv_sec = static_cast<time_t>(a.dep.atime);
  ts[0].tv_nsec = 0;
  ts[1].tv_sec = static_cast<time_t>(a.dep.mtime);
  ts[1].tv_nsec = 0;
  utimensat(dirFd, name, ts, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

int rpCommitSymLink(int dirFd, const std::string& last, const char* text, const Attrib* attrib, bool replace) {
  std::string temp = tempLinkName();
  int rc = rpCreateSymlink(text, dirFd, temp.c_str(), attrib->dep.mode);
  if (rc != 0) return rc;
  // Owner and times are set while the link still has its private name, so the final name never
  // shows a half-prepared link. Only the superuser may give a file away, hence the test; without
  // the flag the owner of the link's target would change.
  if (geteuid() == 0) fchownat(dirFd, temp.c_str(), attrib->dep.uid, attrib->dep.gid, AT_SYMLINK_NOFOLLOW);
  putTimes(dirFd, temp.c_str(), *attrib);
  rc = rtCommit(dirFd, temp, last, replace);
  // Only the private name is removed; whatever stood under the final name is not touched.
  if (rc != 0) unlinkat(dirFd, temp.c_str(), 0);
  return rc;
}

int rpLinkTarget(const RestSpec* spec, const fileSpec_t* source, const fileSpec_t* target, bool replace) {
  rtDir sd, td;
  std::string sl, tl;
  int rc = rcReachTargetDir(spec, source, false, &sd, &sl);
  if (rc == 0) rc = rcReachTargetDir(spec, target, true, &td, &tl);
  if (rc != 0) return rc;
  struct stat dir {};
  // Making and renaming a name changes the directory's modification time, so the times are read
  // before the link is made and put back below, after a failure too. With a pick list they are
  // left to change.
  const bool keepTimes = !spec->pick && fstat(td.fd, &dir) == 0;
  std::string temp = tempLinkName();
  // Without AT_SYMLINK_FOLLOW a link is linked as itself, never followed.
  if (linkat(sd.fd, sl.c_str(), td.fd, temp.c_str(), 0) != 0) {
    rc = TransErrno(errno, "linkat");
  } else if ((rc = rtCommit(td.fd, temp, tl, replace)) != 0) {
    unlinkat(td.fd, temp.c_str(), 0);
  }
  if (keepTimes) {
    timespec ts[2] = {dir.st_atim, dir.st_mtim};
    futimens(td.fd, ts);
  }
  return rc;
}

int rpTargetStat(const RestSpec* spec, const fileSpec_t* dest, struct stat* st) { return targetStat(spec, dest, st) ? 1 : 0; }

extern "C" {

// Makes a link in the order prompt, fetch, announce, create, so that a refused link costs no
// request and BEFORE_WRITE is sent only once the text is there. A return of 0 also covers failures
// the program was told of; only a link really made is marked done.
int RestoreSymLink(RestoreObj_t* obj, RestSpec* spec, RestListEntry* e, fileSpec_t* dest) {
  rtDir dir;
  std::string last;
  int rc = rcReachTargetDir(spec, dest, true, &dir, &last);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 14051, strCheckRoot(dest->fs, dest->hl), dest->hl, dest->ll);
    return linkFailed(obj, spec, e, dest, rc);
  }
  struct stat parent {};
  bool putParent = !spec->pick && fstat(dir.fd, &parent) == 0;
  struct stat st;
  // Without following, so that an existing link counts as present even when it points nowhere.
  const bool exists = fstatat(dir.fd, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && spec->openMode == OPEN_CREATE) {
    bool leave = false;
    rc = askReplace(obj, spec, e, dest, &leave);
    if (leave || rc != 0) return rc;
  }
  std::string text;
  // A recorded size of 0 sends no request; the text stays empty and is reported below as not
  // supported.
  if (u64(e->attrib.size) > 0) {
    rc = fetchLinkText(obj, e, &text);
    if (rc == RC_NO_DATA) return reportNoData(obj, spec, e, dest);
    if (rc != 0) return rc;
  }
  int reply = entryCallback(obj, spec, e, dest, REST_CB_BEFORE_WRITE, 0);
  if (reply != RC_CONTINUE) return reply;
  // The limit includes the closing null, so 4095 characters pass and 4096 do not. A null inside
  // the text would end it early when it is passed on as a C string.
  if (text.empty() || text.size() >= kLinkTargetMax || text.find('\0') != std::string::npos) {
    // Linux makes no link to an empty text, and a longer or cut one would point elsewhere.
    trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 14055, strCheckRoot(dest->fs, dest->hl), dest->hl, dest->ll);
    return linkFailed(obj, spec, e, dest, text.empty() ? int{RC_FIO_NOT_SUPPORTED} : int{RC_PROTOCOL_ERROR});
  }
  // Replacing is allowed only if the target was seen above; a name that has appeared since then
  // makes the commit fail instead of being overwritten.
  rc = rpCommitSymLink(dir.fd, last, text.c_str(), &e->attrib, exists);
  if (putParent) {
    timespec ts[2] = {parent.st_atim, parent.st_mtim};
    futimens(dir.fd, ts);
  }
  if (rc == RC_FIO_NO_SPACE) {
    entryCallback(obj, spec, e, dest, REST_CB_DISK_FULL, RC_FIO_NO_SPACE);  // its reply is not used
    return 0;
  }
  if (rc != 0) return linkFailed(obj, spec, e, dest, rc);
  e->done = 1;
  reply = entryCallback(obj, spec, e, dest, REST_CB_RESTORED, 0);
  return reply == RC_CONTINUE ? 0 : reply;
}

}  // extern "C"

namespace {

// Restores a chained name on its own, asking again while told to.
int restoreAlone(RestoreObj_t* obj, RestSpec* spec, RestListEntry* e) {
  // Bounded at kMaxChainRetries calls of ProcessFile in all, the first included. The last code is
  // returned, so RC_RETRY can still come out when the bound is reached.
  int rc;
  int tries = 0;
  do rc = ProcessFile(obj, spec, e);
  while ((rc == RC_RETRY || rc == RC_REQUEST_AGAIN) && ++tries < kMaxChainRetries);
  // A single replace answer may have changed openMode; this sets it again for the next entry.
  rcSetOverWrite(spec);
  return rc;
}

// False also when no name record could be made; st is to be used only after true.
bool restoredHere(const RestSpec* spec, const RestListEntry* e, struct stat* st) {
  SpecHolder d(GetDestName(e));
  return d.f && targetStat(spec, d.f, st);
}

int makeLink(const RestSpec* spec, const RestListEntry* source, const RestListEntry* target, bool replace) {
  SpecHolder s(GetDestName(source)), t(GetDestName(target));
  if (!s.f || !t.f) return RC_NO_MEMORY;
  return rpLinkTarget(spec, s.f, t.f, replace);
}

int reportLinked(RestoreObj_t* obj, RestSpec* spec, RestListEntry* e, bool wasDone) {
  SpecHolder d(GetDestName(e));
  int rc = 0;
  // wasDone means that the program has already heard of this name, so it is linked without a
  // second report. If BEFORE_WRITE is not answered with RC_CONTINUE, the RESTORED callback is left
  // out and 0 is returned.
  if (!wasDone) {
    int reply = entryCallback(obj, spec, e, d.f, REST_CB_BEFORE_WRITE, 0);
    if (reply == RC_CONTINUE) {
      reply = entryCallback(obj, spec, e, d.f, REST_CB_RESTORED, 0);
      rc = reply == RC_CONTINUE ? 0 : reply;
    }
  }
  e->done = 1;
  return rc;
}

}  // namespace

extern "C" {

int HardLinkRestore(RestoreObj_t* obj, RestSpec* spec, RestListEntry* entry, int rc) {
  struct stat src {};
  // First a source is settled, then the names behind it are taken one by one. For a chain A, B, C
  // where A failed and B is restored on its own, B becomes the source and only C is left for the
  // second loop.
  RestListEntry* source = entry;
  RestListEntry* next = entry->nextLink;
  if (rc != 0 || !restoredHere(spec, entry, &src)) {
    // The first name failed: the first chained name that can be restored
    // on its own becomes the source of the others.
    source = nullptr;
    for (; next && !source; next = next->nextLink) {
      if (next->done) continue;
      rc = restoreAlone(obj, spec, next);
      // Marked whatever the result, so a name that failed here is not tried again later. When the
      // loop ends with a source, next already stands behind it.
      next->done = 1;
      if (rc == 0 && restoredHere(spec, next, &src)) source = next;
      else if (rc == 0) rc = RC_NOT_FOUND;
    }
    if (!source) return rc;
    rc = 0;
  }
  for (RestListEntry* e = next; e; e = e->nextLink) {
    SwitchProcess(0);
    SpecHolder d(GetDestName(e));
    rpFillRecord(obj, spec, e, d.f);
    struct stat tgt {};
    const bool haveTarget = restoredHere(spec, e, &tgt);
    // The source is looked up again for each name, so the comparison of inode and device below
    // uses what is on disk now.
    const bool haveSource = restoredHere(spec, source, &src);
    if (!haveTarget || !haveSource) {
      // A hard link cannot cross file systems, so names in different destination file spaces are
      // not tried. If the link cannot be made, the name is restored as a file of its own unless it
      // is done.
      if (haveSource && std::strcmp(source->destFs, e->destFs) == 0 && makeLink(spec, source, e, false) == 0)
        rc = reportLinked(obj, spec, e, e->done != 0);
      else if (!e->done) {
        rc = restoreAlone(obj, spec, e);
        e->done = 1;
      }
    } else if (tgt.st_nlink > 1 && tgt.st_ino == src.st_ino && tgt.st_dev == src.st_dev) {
      // Both names already lead to the same inode, so there is nothing to link; what remains is
      // whether to report or to prompt.
      if (spec->openMode != OPEN_CREATE || e->done) {
        rc = reportLinked(obj, spec, e, false);
      } else if (spec->replace == REPLACE_NO) {
        rc = 0;
      } else {
        int reply = entryCallback(obj, spec, e, d.f, REST_CB_EXISTS, 0);
        if (reply == RC_REPLACE || reply == RC_REPLACE_ALL) {
          // Changes openMode for the names still to come, so that they are not prompted for again.
          if (reply == RC_REPLACE_ALL) spec->openMode = OPEN_REPLACE;
          entryCallback(obj, spec, e, d.f, REST_CB_BEFORE_WRITE, 0);  // its reply is not used
          int r = entryCallback(obj, spec, e, d.f, REST_CB_RESTORED, 0);
          e->done = 1;
          rc = r == RC_CONTINUE ? 0 : r;
        } else if (reply == RC_SKIP_ALL) {
          // Ends the chain at once: the names behind this one are neither linked nor reported.
          return 0;
        } else {
          rc = reply == RC_SKIP ? 0 : reply;
        }
      }
    } else if (spec->openMode != OPEN_CREATE && !e->done && std::strcmp(source->destFs, e->destFs) == 0 &&
               !S_ISDIR(tgt.st_mode) && makeLink(spec, source, e, true) == 0) {
      // A name that may be replaced joins its group again, as it was stored.
      rlNoteReplaced(obj, tgt, e->attrib, e->fsID, d.f);
      // Reached only for an existing target that is no directory and whose link was made; a target
      // that fails one of the tests goes on to the branch below.
      rc = reportLinked(obj, spec, e, false);
    } else if (!e->done) {
      // Costs another transfer of the data and gives this name an independent copy.
      rc = restoreAlone(obj, spec, e);
      e->done = 1;
    }
    // A user's stop or a lost session ends the chain; other codes do not keep the remaining names
    // from being tried.
    if (rc == RC_ABORT_BY_USER || rc < 0) return rc;
  }
  return rc;
}

int rpOneFile(RestoreObj_t* obj, RestSpec* spec, uint32_t fsID, const char* hl, const char* ll, const char* destFs,
              const char* destHl, const char* destLl, const Attrib* attrib, uint32_t objIdHigh, uint32_t objIdLow) {
  // Zeroed, so the entry is not done and has no chained names. It lives only for this call and
  // borrows the caller's strings, which is why they must stay valid until the return.
  RestListEntry e{};
  e.objIdHi = objIdHigh;
  e.objIdLo = objIdLow;
  e.attrib = *attrib;
  e.fsID = fsID;
  e.hl = const_cast<char*>(hl);
  e.ll = const_cast<char*>(ll);
  e.destFs = const_cast<char*>(destFs);
  e.destHl = const_cast<char*>(destHl);
  e.destLl = const_cast<char*>(destLl);
  e.mountWait = spec->mountPrompt == 1 ? 1 : 0;
  e.destGiven = spec->dest ? 1 : 0;
  int rc;
  // The same entry is used each time, so a mountWait set by verdict goes into the next request.
  do rc = ProcessFile(obj, spec, &e);
  while (rc == RC_RETRY || rc == RC_REQUEST_AGAIN);
  rcSetOverWrite(spec);
  if (rc != 0) TRACE(TR_GENERAL, "rpOneFile: %s%s gave %d\n", hl, ll, rc);
  return rc;
}

}  // extern "C"
