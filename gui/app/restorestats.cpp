// The restore progress callback's handlers, the failed list and the
// final statistics.

#include "restorestats.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "activitycontroller.h"
#include "attrib.h"
#include "backupstats.h"
#include "corrstable.h"
#include "estimation.h"
#include "eventlog.h"
#include "guiutil.h"
#include "linkedlist.h"
#include "messagebox.h"
#include "nls.h"
#include "numfmt.h"
#include "objectname.h"
#include "pool.h"
#include "rclog.h"
#include "rcmap.h"
#include "restcodes.h"
#include "restoreobj.h"
#include "session.h"
#include "signon.h"
#include "strutil.h"
#include "switchprocess.h"
#include "timer.h"
#include "trace.h"
#include "windowmakers.h"

// Turns the callbacks of a running restore or retrieve into counters, status text, prompts and log
// entries. The engine calls the static callback, which finds the object through its user pointer
// and dispatches on the code. A handler changes the shared status record, pushes the changed
// fields to the activity window with a mask, and returns the reply that tells the engine how to go
// on. Flags carry state from one callback to a later one: a pending media wait, a pending skip, a
// disk already reported full. A run starts from cgInitRestoreStatus, and cgFinalStats closes it
// with the final text and the statistics lines.
static const char trSrcFile[] = "restorestats.cpp";

namespace {

// The kEvent numbers go to the event log with the object's names as inserts. The kStats numbers
// take one formatted value each and serve both the event log and the trace.
enum : int {
  kMsgRestoring = 15180,
  kMsgRestoringAfterWait = 15181,
  kMsgStarting = 15183,
  kMsgWaitingForFiles = 15184,
  kMsgDone = 15185,
  kMsgStopped = 15186,
  kMsgReconnecting = 15187,
  kMsgReconnectingNote = 15188,
  kMsgReconnectWait = 15189,
  kMsgReconnectRefused = 15190,
  kMsgReconnectRefusedNote = 15191,
  kMsgSkipTitle = 15153,
  kMsgSkipQuestion = 15192,
  kMsgSkipAfterPrompt = 15193,
  kMsgSkipNoPrompt = 15198,
  kMsgNotReadable = 15662,
  kMsgRestartNotPossible = 5145,
  kEventDiskFull = 14009,
  kEventUnavailable = 14035,
  kEventDenied = 14007,
  kEventTooLarge = 14025,
  kStatsRestored = 14955,
  kStatsRetrieved = 14956,
  kStatsFailed = 14959,
  kStatsBytes = 14961,
  kStatsTransferTime = 14963,
  kStatsNetworkRate = 14966,
  kStatsAggregateRate = 14967,
  kStatsElapsed = 14964,
};

// Queued for the server's event log, and in the error log.
constexpr unsigned kEventFlags = EVT_ERRORLOG | EVT_SERVER | EVT_QUEUE;
constexpr int kFailedPoolKb = 1;

// Lets missing strings pass through formatting and std::string, neither of which accepts a null
// pointer.
const char* str(const char* s) { return s ? s : ""; }

// The local object a record names: its target when the engine gave one,
// else the names the server knows it by.
struct Names {
  const char* fs;
  const char* hl;
  const char* ll;
  const char* fsText;  // strCheckRoot of fs and hl
};

// The pointers are borrowed from the record or from literals, so the result must not be kept after
// the record is gone. destFs alone decides the source of the names: when it is set, a missing
// destHl or destLl becomes empty and does not fall back to hl or ll. Without it the file space
// stays empty.
Names namesOf(const rCallBackData* d) {
  if (!d) return {"", "", "", ""};
  Names n{};
  if (d->destFs) {
    n.fs = d->destFs;
    n.hl = str(d->destHl);
    n.ll = str(d->destLl);
  } else {
    n.fs = "";
    n.hl = str(d->hl);
    n.ll = str(d->ll);
  }
  n.fsText = strCheckRoot(n.fs, n.hl);
  return n;
}

void entering(const char* name) {
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "Entering --> DcgRestoreStats::%s\n", name);
}

void audit(const char* what, const Names& n) {
  if (Trace[TR_AUDIT]) trPrint("%s ==> %s%s%s\n", what, n.fsText, n.hl, n.ll);
}

// The event goes to the session named in the callback record, not to the one this object holds.
// With no record the session is null and the names are empty.
void event(int msgNo, const rCallBackData* d, const Names& n) {
  cuLogEvent(kEventFlags, d ? d->session : nullptr, msgNo, n.fsText, n.hl, n.ll);
}

// A text that takes one insert.
std::string messageWith(int msgNo, const char* insert) {
  // Starts empty so that the result is a valid empty string if the formatter writes nothing.
  char buffer[1024] = "";
  nlsnprintf(buffer, sizeof buffer, msgNo, str(insert));
  return buffer;
}

}  // namespace

// The correspondence table is borrowed: the destructor leaves it alone. The unnamed flag is
// ignored.
DcgRestoreStats::DcgRestoreStats(DcgBaseController* c, Sess_o* s, cliFuncState_t operation, zqBool_t,
                                 corrSTable_t* table)
    : controller(c), fileSpaceTable(table), largeThreshold(pkMake64(kLargeThreshold)), session(s) {
  status.operation = operation;
  // -1 means no pool yet, and the destructor and cgAddToFailedList both test for it.
  // cgInitRestoreStatus tests failedList before clearing it, so that pointer must already be null
  // here.
  status.failedPool = -1;
  cgInitRestoreStatus(0);
}

DcgRestoreStats::~DcgRestoreStats() {
  // The list goes first, because its records lie in the pool destroyed next.
  if (status.failedList) delete_LinkedList(status.failedList);
  if (status.failedPool != -1) mpDestroy(status.failedPool);
}

// Text longer than the field is cut to size - 1 characters and still terminated; null gives an
// empty field. The text must not point into the field itself, since snprintf does not allow
// overlap.
void DcgRestoreStats::setText(char* field, size_t size, const char* text) {
  std::snprintf(field, size, "%s", str(text));
}

void DcgRestoreStats::setStatusMessage(int msgNo) {
  setText(status.status, sizeof status.status, DGuiUtil::ciGetNLSMessage(msgNo));
}

// Brings the object back to the start of a run. A messageNumber of 0 leaves the status text empty,
// which is how the constructor calls it. fileExistsSeen is not touched here; cgMsgStart clears it.
void DcgRestoreStats::cgInitRestoreStatus(int messageNumber) {
  status.processed = status.restored = status.failed = 0;
  // The records stay in the pool, which lives as long as the object.
  if (status.failedList) delete_LinkedList(status.failedList);
  status.failedList = nullptr;
  status.elapsedTime = nfDate{};
  status.elapsed = status.transferTime = 0;
  status.bytes = status.objectSize = pkMake64(0);
  status.fileSpace[0] = status.path[0] = status.name[0] = status.lastMessage[0] = status.status[0] = '\0';
  status.percent = 0;
  if (messageNumber > 0) setStatusMessage(messageNumber);
  waitMessagePending = 0;
  objectBytes = pkMake64(0);
  // Until the first object is announced, progress counts as that of a large object. With
  // objectSize at zero the percentage then stays 0.
  largeObject = 1;
  diskFullReported = 0;
  statusState = REST_STATE_INITIAL;
  stopped = 0;
  skipPending = 0;
  GetTod(&startTime);
  now = startTime;
  callbackTime = 0;
}

// Sends the fields named by the mask to the window. Having no window, or a window reply of 0, both
// become RC_CONTINUE, so handlers can return the result directly and a restore without a window
// still goes on.
int DcgRestoreStats::update(unsigned mask) {
  int reply = activity ? activity->cgUpdateStatus(status, mask) : 0;
  return reply == 0 ? RC_CONTINUE : reply;
}

void DcgRestoreStats::elapsedNow() {
  numCalcElapsedTime(&status.elapsedTime, &now, &startTime);
  status.elapsed = SubTod(&now, &startTime);
}

void DcgRestoreStats::cgSetActivityView(DcgActivityController* a) {
  activity = a;
  // The session's feedback calls get the activity controller as their user pointer, so they must
  // be withdrawn before its window goes; cgDestroyActivityView does that.
  if (session && a) session->sessSetFeedBackRtn(session, DcgActivityController::cgSessionFeedBack, a);
  // The labels are set for restore or retrieve before the full update fills in the values.
  if (a) a->cgAdjustNLS(status.operation);
  update(REST_MASK_ALL);
  SwitchProcess(0);
}

void DcgRestoreStats::cgDestroyActivityView() {
  // Feedback is switched off before the window is destroyed, so the session cannot call into a
  // window that is gone. The activity pointer is kept, and later updates still go to it.
  if (session) session->sessSetFeedBackRtn(session, nullptr, nullptr);
  if (activity) activity->cgDestroyActivityWindow();
}

void DcgRestoreStats::cgRedisplayStats() {
  update(REST_MASK_ALL);
  SwitchProcess(0);
}

// Plain function entry for the engine; cgBeginRestoreRun hands it over together with the
// statistics object as user. A null user lets the restore continue without any counting.
int DcgRestoreStats::cgRestStatusCallbackInterface(int code, rCallBackData* data, void* user, int rc,
                                                   zqUint64_t count, double time, int kind) {
  auto* me = static_cast<DcgRestoreStats*>(user);
  return me ? me->cgRestStatusCallbackRoutine(code, data, rc, count, time, kind) : RC_CONTINUE;
}

int DcgRestoreStats::cgRestStatusCallbackRoutine(int code, rCallBackData* data, int rc, zqUint64_t count,
                                                 double time, int kind) {
  // The after-wait text set by cgMsgRestoring lasts until the next callback of another kind. For
  // example, MOUNT_WAIT sets the flag, BEFORE_WRITE shows the after-wait text and leaves the flag
  // at 1, and the following PROGRESS clears it here and puts the normal text back.
  if (waitMessagePending == 1 && code != REST_CB_BEFORE_WRITE) {
    waitMessagePending = 0;
    statusState = REST_STATE_RESTORING;
    setStatusMessage(kMsgRestoring);
    update(REST_MASK_STATUS);
    SwitchProcess(0);
  }
  // cgHandleSkipButton reads this to tell whether data of an object is moving.
  lastCode = code;
  struct timeval entered;
  GetTod(&entered);
  int reply = RC_CONTINUE;
  switch (code) {
    case REST_CB_START: reply = cgMsgStart(data, rc); break;
    case REST_CB_BEFORE_WRITE: reply = cgMsgRestoring(data, rc); break;
    case REST_CB_RESTORED: reply = cgMsgRestored(data, rc); break;
    case REST_CB_FAILED: reply = cgMsgFailed(data, rc); break;
    case REST_CB_EXISTS: reply = cgMsgFileExists(data, rc); break;
    case REST_CB_DISK_FULL: reply = cgMsgDiskFull(data, rc); break;
    case REST_CB_ACCESS: reply = cgMsgAccessDenied(data, rc); break;
    case REST_CB_MOUNT: reply = cgMsgWait(data, rc); break;
    // The end code changes no counters; the closing figures come from the separate call to
    // cgFinalStats.
    case REST_CB_END: entering("cgMsgFinished"); break;
    case REST_CB_PROGRESS: reply = cgMsgWakeup(data, count, time, kind); break;
    case REST_CB_UNAVAILABLE: reply = cgMsgDataUnavailable(data, rc); break;
    case REST_CB_READONLY: reply = cgMsgFileReadonly(data, rc); break;
    case REST_CB_DIR_RESTORED: reply = cgMsgDirRest(data, rc); break;
    case REST_CB_TOO_LARGE: reply = cgMsgSizeExceeded(data, rc); break;
    case REST_CB_MOUNT_WAIT: reply = cgMsgWaitMsg(data, rc); break;
    case REST_CB_NQR_ACCEPTED: reply = cgMsgWaitForFiles(data, rc); break;
    case REST_CB_NQR_CANNOT_CONTINUE: reply = cgMsgRestartNotPossible(data, rc); break;
    case REST_CB_REOPEN_START: case REST_CB_REOPEN_WAITING: case REST_CB_REOPEN_STOP: case REST_CB_REOPENED:
    case REST_CB_REOPEN_GAVE_UP:
      reply = cgMsgReopen(code, data, rc);
      break;
    default: break;  // 18, 19 and unknown codes go on
  }
  struct timeval left;
  GetTod(&left);
  // Adds up the time spent inside handlers, prompts included, so that cgFinalStats can take it off
  // the time given to the estimates.
  callbackTime += SubTod(&left, &entered);
  // Remembered so that cgFinalStats shows the stopped text in place of the done text. Handlers
  // must therefore pass a user abort back as their reply for it to count.
  if (reply == RC_ABORT_BY_USER) stopped = 1;
  SwitchProcess(0);
  return reply;
}

int DcgRestoreStats::cgMsgStart(rCallBackData*, int) {
  entering("cgMsgStart");
  // Decides the wording of the skip question, so it is cleared once per start and not per object.
  fileExistsSeen = 0;
  setStatusMessage(kMsgStarting);
  update(REST_MASK_STATUS);
  SwitchProcess(0);
  return RC_CONTINUE;
}

// Runs before an object is written: shows its names and size and resets its own progress. The
// status text is sent only when the state changes, so a series of ordinary objects does not redraw
// it each time.
int DcgRestoreStats::cgMsgRestoring(rCallBackData* data, int) {
  entering("cgMsgRestoring");
  Names n = namesOf(data);
  setText(status.fileSpace, sizeof status.fileSpace, n.fsText);
  setText(status.path, sizeof status.path, n.hl);
  setText(status.name, sizeof status.name, n.ll);
  status.objectSize = data && data->attrib ? data->attrib->size : pkMake64(0);
  elapsedNow();
  status.percent = 0;
  objectBytes = pkMake64(0);
  // Only objects at or above the threshold get a running percentage; a size exactly equal to it
  // counts as large.
  largeObject = status.objectSize >= largeThreshold ? 1 : 0;
  unsigned mask = REST_MASK_ELAPSED_TIME | REST_MASK_FILE_SPACE | REST_MASK_PATH | REST_MASK_NAME |
                  REST_MASK_OBJECT_SIZE | REST_MASK_NEW_OBJECT;
  // The flag stays set here on purpose of the next callback, which clears it and restores the
  // usual text.
  if (waitMessagePending) {
    statusState = REST_STATE_AFTER_WAIT;
    setStatusMessage(kMsgRestoringAfterWait);
  } else if (statusState != REST_STATE_RESTORING) {
    statusState = REST_STATE_RESTORING;
    setStatusMessage(kMsgRestoring);
  } else {
    return update(mask);
  }
  int reply = update(mask | REST_MASK_STATUS);
  SwitchProcess(0);
  return reply;
}

// The only place where restored rises. Skipped and most failed objects also raise processed, but
// unavailable ones do not: 5 restored, 2 skipped and 1 unavailable give processed 7 and failed 1.
int DcgRestoreStats::cgMsgRestored(rCallBackData* data, int) {
  entering("cgMsgRestored");
  status.restored++;
  status.processed++;
  audit("Restored", namesOf(data));
  return update(REST_MASK_PROCESSED | REST_MASK_RESTORED);
}

// Shared failure path of the handlers that know the kind of failure. failedRc picks the text in
// the failed list, rc the text of the last message, and eventMsg the log entry. The caller still
// has to call update, since nothing is sent to the window here.
void DcgRestoreStats::objectFailed(rCallBackData* data, int rc, int failedRc, int eventMsg, bool processedToo) {
  Names n = namesOf(data);
  status.failed++;
  if (processedToo) status.processed++;
  SetMsgLoggingMode(0);
  // Must come before the last message is set, because adding to the list writes its own text into
  // that same field.
  cgAddToFailedList(data, failedRc);
  // The list names the kind of failure; the last message the engine's code.
  setText(status.lastMessage, sizeof status.lastMessage, DGuiUtil::ciGetNLSMessage(DpsRCMap::ciMap(rc)));
  SetMsgLoggingMode(1);
  event(eventMsg, data, n);
}

int DcgRestoreStats::cgMsgFailed(rCallBackData* data, int rc) {
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "Entering --> DcgRestoreStats::cgMsgFailed rc=%d\n", rc);
  // An object the user skipped is processed but neither failed nor listed, and nothing is logged
  // for it.
  if (rc == RC_OBJ_SKIPPED) {
    status.processed++;
    return update(REST_MASK_PROCESSED | REST_MASK_LAST_MESSAGE | REST_MASK_FAILED);
  }
  Names n = namesOf(data);
  audit("Failed", n);
  status.failed++;
  SetMsgLoggingMode(0);
  cgAddToFailedList(data, rc);
  int m = DpsRCMap::ciMap(rc);
  setText(status.lastMessage, sizeof status.lastMessage, DGuiUtil::ciGetNLSMessage(m));
  if (Trace[TR_ERROR])
    trPrintf(trSrcFile, __LINE__, "cgMsgFailed: lastErrMsg = %s, messageID = %d\n", status.lastMessage, m);
  SetMsgLoggingMode(1);
  // General failures are logged through the return code log under the mapped message number, not
  // through the fixed events that objectFailed uses.
  DcgRCLog::cgLog(static_cast<unsigned>(m), session, rc, n.fsText, n.hl, n.ll, bTrue);
  status.processed++;
  return update(REST_MASK_PROCESSED | REST_MASK_FAILED | REST_MASK_LAST_MESSAGE);
}

// Collects name, directory, date and size of the local object and of the incoming one, shows both
// in the dialog and returns its answer unchanged. denied selects the access-denied form; the
// callers translate the answer into what the engine expects.
int DcgRestoreStats::askAboutExisting(rCallBackData* data, zqBool_t denied) {
  Names n = namesOf(data);
  // The object's name without its delimiter; its directory.
  const char* name = n.ll[0] ? n.ll + 1 : n.ll;
  std::string directory = n.hl[0] ? std::string(strCheckRoot(n.fs, n.hl)) + n.hl : std::string(n.fs) + n.hl;
  char existingDate[DATE_TIME_TEXT_SIZE] = "", existingSize[numMegKBBufSize(8)] = "";
  Attrib local{};
  fileSpec_t* spec = fmNewFileSpec(n.fs, n.hl, n.ll);
  // A file spec that could not be made and attributes that could not be read end alike: both
  // fields show the not-readable text and the question is still asked.
  if (spec && fioGetAttrib(spec, &local, 0) == 0) {
    nfDate d{};
    fioAttrToNfdate(&local, &d, 1);
    dateNfDateToString(&d, existingDate);
    const char* size = numFormatUint64ToMegKB(local.size, existingSize, 8);
    // The formatter may return a pointer that is not the start of the buffer, so the text is moved
    // to the front. memmove is needed because the two ranges can overlap, and the extra 1 carries
    // the terminator.
    if (size != existingSize) std::memmove(existingSize, size, std::strlen(size) + 1);
  } else {
    std::string unreadable = DGuiUtil::ciGetNLSMessage(kMsgNotReadable);
    std::snprintf(existingDate, sizeof existingDate, "%s", unreadable.c_str());
    std::snprintf(existingSize, sizeof existingSize, "%s", unreadable.c_str());
  }
  fmDeleteFileSpec(spec);
  std::string incoming;
  // The incoming side is named by its server path, with the file space looked up by fsID, even
  // when the object goes to another destination. If the lookup finds nothing, the path stands
  // without a file space.
  if (fileSpaceTable && data) {
    _CorrSInfo* e = fileSpaceTable->ctFindItem(fileSpaceTable, data->fsID, nullptr);
    if (e) incoming = str(fileSpaceTable->ctGetFilespaceName(fileSpaceTable, e));
  }
  if (data) incoming += str(data->hl);
  char incomingDate[DATE_TIME_TEXT_SIZE] = "", incomingSize[numMegKBBufSize(8)] = "";
  if (data && data->attrib) {
    nfDate d{};
    fioAttrToNfdate(data->attrib, &d, 1);
    dateNfDateToString(&d, incomingDate);
    const char* size = numFormatUint64ToMegKB(data->attrib->size, incomingSize, 8);
    if (size != incomingSize) std::memmove(incomingSize, size, std::strlen(size) + 1);
  }
  MotifComponent* supervisor = activity ? activity->cgGetWindowAsSupervisor() : nullptr;
  MotifComponent* owner = activity ? activity->cgGetWindowAsOwner() : nullptr;
  int reply = cgWinFileExists(name, directory.c_str(), existingDate, existingSize, incoming.c_str(), incomingDate,
                              incomingSize, denied, supervisor, owner);
  SwitchProcess(0);
  return reply;
}

// Replace states answer at once, the prompt state asks, and any other state skips. A replaced
// object is not counted here, since cgMsgRestored or a failure handler will count it; any other
// answer counts the object as processed. An abort from the window overrides a skip.
int DcgRestoreStats::cgMsgFileExists(rCallBackData* data, int) {
  entering("cgMsgFileExists");
  audit("File Exists", namesOf(data));
  fileExistsSeen = 1;
  int state = data ? data->replaceState : static_cast<int>(REPLACE_NO);
  if (state == REPLACE_YES || state == REPLACE_ALL) return RC_REPLACE;
  int reply = RC_SKIP;
  if (state == REPLACE_PROMPT) {
    reply = askAboutExisting(data, bFalse);
    if (reply == RC_REPLACE || reply == RC_REPLACE_ALL) return reply;
  }
  status.processed++;
  return update(REST_MASK_PROCESSED) == RC_ABORT_BY_USER ? RC_ABORT_BY_USER : reply;
}

int DcgRestoreStats::cgMsgDiskFull(rCallBackData* data, int rc) {
  entering("cgMsgDiskFull");
  // Only the first full disk of a run is counted, listed and logged. Later reports get the same
  // answer at once, until cgInitRestoreStatus clears the flag.
  if (diskFullReported) return RC_FIO_NO_SPACE;
  SetMsgLoggingMode(0);
  audit("Disk Full", namesOf(data));
  SetMsgLoggingMode(1);
  diskFullReported = 1;
  objectFailed(data, rc, RC_FIO_NO_SPACE, kEventDiskFull, true);
  int u = update(REST_MASK_PROCESSED | REST_MASK_FAILED | REST_MASK_LAST_MESSAGE);
  return u == RC_ABORT_BY_USER ? static_cast<int>(RC_ABORT_BY_USER) : RC_FIO_NO_SPACE;
}

int DcgRestoreStats::cgMsgAccessDenied(rCallBackData* data, int rc) {
  entering("cgMsgAccessDenied");
  audit("Access Denied", namesOf(data));
  // Without a record, or once all denied objects are to be skipped, there is no question and the
  // object is skipped as denied.
  int reply = RC_SKIP_DENIED;
  if (data && data->skipAllDenied == 0) {
    reply = askAboutExisting(data, bTrue);
    // The dialog speaks of replacing, but the engine needs to try a denied object again. So
    // replace becomes retry and skip becomes skip-denied, while replace-all passes through
    // unchanged.
    if (reply == RC_REPLACE) reply = RC_RETRY;
    else if (reply == RC_SKIP) reply = RC_SKIP_DENIED;
  }
  // An object about to be tried again is not a failure yet; a second denial would bring it back
  // here.
  if (reply != RC_RETRY && reply != RC_REPLACE_ALL) objectFailed(data, rc, RC_ACCESS_DENIED, kEventDenied, true);
  int u = update(REST_MASK_PROCESSED | REST_MASK_FAILED | REST_MASK_LAST_MESSAGE);
  return u == RC_ABORT_BY_USER ? RC_ABORT_BY_USER : reply;
}

int DcgRestoreStats::cgMsgWait(rCallBackData* data, int) {
  entering("cgMsgWait");
  Names n = namesOf(data);
  audit("Wait for Tape", n);
  std::string object = std::string(n.fsText) + n.hl + n.ll;
  MotifComponent* supervisor = activity ? activity->cgGetWindowAsSupervisor() : nullptr;
  MotifComponent* owner = activity ? activity->cgGetWindowAsOwner() : nullptr;
  (void)owner;
  // The answer goes straight back to the engine, so a user abort in this prompt also marks the run
  // as stopped.
  lastMountReply = cgWinMountPrompt(object.c_str(), data ? str(data->volumeName) : "", data ? str(data->deviceName) : "",
                                    bTrue, data ? data->volumeSkipAllowed : 0, supervisor);
  return lastMountReply;
}

int DcgRestoreStats::cgMsgWakeup(rCallBackData*, zqUint64_t count, double time, int kind) {
  entering("cgMsgWakeup");
  elapsedNow();
  unsigned mask = REST_MASK_ELAPSED_TIME;
  // Kind 1 counts for the run and for the current object, kind 3 for the run only, kind 2 for the
  // object only. A count of 4096 with kind 2 raises objectBytes by 4096 and leaves the run's bytes
  // and transfer time alone.
  if (kind == 1 || kind == 3) {
    status.bytes = Add64(status.bytes, count);
    status.transferTime += time;
    mask |= REST_MASK_BYTES | REST_MASK_RATES;
  }
  if (largeObject && (kind == 1 || kind == 2)) {
    objectBytes = Add64(objectBytes, count);
    // An object of size zero shows 0 percent, which also avoids dividing by zero.
    status.percent = status.objectSize == pkMake64(0) ? 0 : Percent64(objectBytes, status.objectSize);
    mask |= REST_MASK_PERCENT;
  }
  int reply = update(mask);
  // A skip confirmed in cgHandleSkipButton reaches the engine here, as the reply to the next
  // progress callback. It is cleared first so that only one object is skipped.
  if (skipPending == 1) {
    skipPending = 0;
    return RC_OBJ_SKIPPED;
  }
  return reply;
}

int DcgRestoreStats::cgMsgDataUnavailable(rCallBackData* data, int rc) {
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "Entering --> DcgRestoreStats::cgMsgDataUnavailable  ");
  audit("Data Unavailable", namesOf(data));
  // The false leaves processed unchanged, and the update that follows accordingly omits the
  // processed field.
  objectFailed(data, rc, RC_DATA_UNAVAILABLE, kEventUnavailable, false);
  update(REST_MASK_FAILED | REST_MASK_LAST_MESSAGE);
  return RC_CONTINUE;
}

// Counted and logged like a denied access, but without a question: the object is skipped unless
// the user aborts.
int DcgRestoreStats::cgMsgFileReadonly(rCallBackData* data, int rc) {
  entering("cgMsgFileReadonly");
  audit("File Read Only", namesOf(data));
  objectFailed(data, rc, RC_ACCESS_DENIED, kEventDenied, true);
  int u = update(REST_MASK_PROCESSED | REST_MASK_FAILED | REST_MASK_LAST_MESSAGE);
  return u == RC_ABORT_BY_USER ? static_cast<int>(RC_ABORT_BY_USER) : RC_SKIP;
}

int DcgRestoreStats::cgMsgDirRest(rCallBackData* data, int) {
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "Entering --> DcgRestoreStats::cgMsgDirRest ");
  audit("Directory Restored (?]", namesOf(data));
  return RC_CONTINUE;
}

int DcgRestoreStats::cgMsgSizeExceeded(rCallBackData* data, int rc) {
  entering("cgMsgSizeExceeded");
  audit("Size Exceeded", namesOf(data));
  objectFailed(data, rc, RC_FIO_TOO_LARGE, kEventTooLarge, true);
  int u = update(REST_MASK_PROCESSED | REST_MASK_FAILED | REST_MASK_LAST_MESSAGE);
  // One object that is too large does not end the run; the restore goes on with the next.
  return u == RC_ABORT_BY_USER ? RC_ABORT_BY_USER : RC_CONTINUE;
}

int DcgRestoreStats::cgMsgWaitMsg(rCallBackData*, int) {
  entering("cgMsgWaitMsg");
  // Shows nothing yet. The next callback decides: BEFORE_WRITE gives the after-wait text, any
  // other code drops the wait.
  waitMessagePending = 1;
  return RC_CONTINUE;
}

int DcgRestoreStats::cgMsgWaitForFiles(rCallBackData*, int) {
  entering("cgMsgWaitForFiles");
  waitingForFiles = 1;
  // Leaving the restoring state makes the next cgMsgRestoring send its status text again.
  statusState = REST_STATE_WAITING_FILES;
  setStatusMessage(kMsgWaitingForFiles);
  int reply = update(REST_MASK_STATUS);
  SwitchProcess(0);
  if (Trace[TR_GENERAL]) trPrintf(trSrcFile, __LINE__, "Waiting for restore files from the server...\n");
  return reply;
}

int DcgRestoreStats::cgMsgRestartNotPossible(rCallBackData*, int) {
  entering("cgMsgRestartNotPossible");
  // An answer of 1 retries; every other answer aborts and so marks the run as stopped.
  return msgAlertBoxNLS(kMsgRestartNotPossible, MSG_STYLE_QUESTION, nullptr) == 1 ? static_cast<int>(RC_RETRY) : RC_ABORT_BY_USER;
}

int DcgRestoreStats::cgMsgReopen(int code, rCallBackData* data, int) {
  entering("cgMsgReopen");
  // As with waiting for files, the changed state makes the first object after a reconnect bring
  // back the restoring text.
  statusState = REST_STATE_RECONNECTING;
  unsigned mask = 0;
  switch (code) {
    case REST_CB_REOPEN_START:
      setStatusMessage(kMsgReconnecting);
      setText(status.lastMessage, sizeof status.lastMessage, DGuiUtil::ciGetNLSMessage(kMsgReconnectingNote));
      mask = REST_MASK_LAST_MESSAGE;
      break;
    case REST_CB_REOPEN_WAITING:
      setText(status.status, sizeof status.status,
              messageWith(kMsgReconnectWait, data ? data->reopenText : nullptr).c_str());
      elapsedNow();
      mask = REST_MASK_ELAPSED_TIME;
      break;
    case REST_CB_REOPEN_STOP:
      setStatusMessage(kMsgReconnectRefused);
      setText(status.lastMessage, sizeof status.lastMessage, DGuiUtil::ciGetNLSMessage(kMsgReconnectRefusedNote));
      mask = REST_MASK_LAST_MESSAGE;
      break;
    case REST_CB_REOPENED:
      // Only the last message is blanked. The status line keeps the reconnect text until the next
      // object starts.
      setText(status.lastMessage, sizeof status.lastMessage, " ");
      mask = REST_MASK_LAST_MESSAGE;
      break;
    default: break;
  }
  int reply = update(mask | REST_MASK_STATUS);
  SwitchProcess(0);
  return reply;
}

// Makes the pool and the list on the first failure and returns 0 when memory runs out. The callers
// ignore that, so the failure is still counted though it is missing from the list.
int DcgRestoreStats::cgAddToFailedList(rCallBackData* data, int rc) {
  if (!status.failedList) {
    if (status.failedPool == -1) status.failedPool = mpCreate(kFailedPoolKb);
    status.failedList = status.failedPool != -1 ? new_LinkedList(nullptr) : nullptr;
    if (!status.failedList) {
      // The pool is given up along with the failed list, and -1 lets the next failure try both
      // again.
      if (status.failedPool != -1) mpDestroy(status.failedPool);
      status.failedPool = -1;
      return 0;
    }
  }
  auto* record = static_cast<FailedObjInfo*>(mpAlloc(status.failedPool, sizeof(FailedObjInfo)));
  if (!record) return 0;
  Names n = namesOf(data);
  record->msgNo = DpsRCMap::ciMap(rc);
  // Text and name are copied into the pool, because the record must outlive the callback data and
  // the local string.
  record->text = mpStrDup(status.failedPool, DGuiUtil::ciGetNLSMessage(record->msgNo));
  std::string name = std::string(n.fsText) + n.hl + n.ll;
  record->name = mpStrDup(status.failedPool, name.c_str());
  setText(status.lastMessage, sizeof status.lastMessage, record->text);
  llInsertAtBottom(status.failedList, record);
  // An open failed list window gets the new row at once, from the same record the list holds.
  if (failedView) cgWinFailedListInsert(failedView, record);
  return 1;
}

// Asks whether to skip the current object. It acts only if the last callback was progress, because
// cgMsgWakeup is the one handler that delivers the skip. The return value tells the caller of the
// choice; the engine learns of it later.
int DcgRestoreStats::cgHandleSkipButton(char* name, zqBool_t promptMode) {
  if (lastCode != REST_CB_PROGRESS) return 0;
  std::string title = DGuiUtil::ciGetNLSMessage(kMsgSkipTitle);
  int question = promptMode == 1 ? (fileExistsSeen ? kMsgSkipAfterPrompt : kMsgSkipQuestion) : kMsgSkipNoPrompt;
  std::string text = messageWith(question, name);
  skipPending = msgAlertBoxString(text.c_str(), MSG_STYLE_QUESTION, title.c_str()) == 1 ? 1 : 0;
  return skipPending ? RC_OBJ_SKIPPED : 0;
}

// Call once the run is over, while the window and session are still usable. The window is updated
// first; the statistics lines follow only if something was restored or failed, so a run that only
// skipped objects writes none.
void DcgRestoreStats::cgFinalStats() {
  elapsedNow();
  // The estimates learn the rate of the transfer itself, without the time
  // spent in prompts and window updates.
  const double full = status.elapsed;
  status.elapsed = full - callbackTime;
  DcgEstimation::cgStoreTransferRate(status);
  // The full value is put back because the aggregate rate below divides by it.
  status.elapsed = full;
  setStatusMessage(stopped ? kMsgStopped : kMsgDone);
  update(REST_MASK_STATUS | REST_MASK_NAME | REST_MASK_PATH | REST_MASK_FILE_SPACE | REST_MASK_ELAPSED_TIME |
         REST_MASK_PROCESSED);
  if (status.restored == 0 && status.failed == 0) return;
  bool connected = session && IsConnected(session);
  // Events queued during the run are sent before the statistics lines, which keeps the log in
  // order.
  if (connected) session->sessFlushEvent(session);
  // Without a connection the figures are still worth formatting when the statistics trace is on.
  if (!connected && !Trace[TR_STATS]) return;
  char restored[40], failed[40], bytes[numMegKBBufSize(8)], transfer[40], network[NUM_RATE_SIZE],
      aggregate[NUM_RATE_SIZE], elapsed[NUM_TIME_SIZE];
  // The returned pointers are used from here on, not the buffers, since a formatter may place its
  // text elsewhere than at the buffer's start. They stay valid only within this method.
  const char* restoredText = numFormatInt32ToString(static_cast<int32_t>(status.restored), restored, 35, 0);
  const char* failedText = numFormatUint32ToString(status.failed, failed, 35, 0);
  const char* bytesText = numFormatUint64ToMegKB(status.bytes, bytes, 8);
  const char* transferText =
      numFormatUint32ToString(static_cast<uint32_t>(status.transferTime / 10000), transfer, 35, 2);
  const char* networkText = numCalcXferRate(status.bytes, status.transferTime, network);
  const char* aggregateText = numCalcXferRate(status.bytes, status.elapsed, aggregate);
  const char* elapsedText = numFormatNfTimeToString(&status.elapsedTime, elapsed);
  struct Line {
    int msgNo;
    const char* text;
  } lines[] = {
      {status.operation == cliRetrieve ? kStatsRetrieved : kStatsRestored, restoredText},
      {kStatsFailed, failedText},
      {kStatsBytes, bytesText},
      {kStatsTransferTime, transferText},
      {kStatsNetworkRate, networkText},
      {kStatsAggregateRate, aggregateText},
      {kStatsElapsed, elapsedText},
  };
  if (connected)
    for (const Line& l : lines) cuLogEvent(EVT_SERVER, session, l.msgNo, str(l.text));
  if (Trace[TR_STATS])
    for (const Line& l : lines) trNlsPrintf(trSrcFile, __LINE__, l.msgNo, str(l.text));
  // Pushes out the lines just logged, after the last of them.
  if (connected) session->sessFlushVerb(session);
}
