// The backup progress callback's statistics and answers.
#include "backupstats.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "activitycontroller.h"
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
#include "restpath.h"
#include "sendobj.h"
#include "session.h"
#include "signon.h"
#include "strutil.h"
#include "switchprocess.h"
#include "timer.h"
#include "trace.h"
#include "windowmakers.h"

// Turns the engine's backup callbacks into counters, texts and a mask of changed fields, and
// carries the window's answer back to the engine. The static callback entry leads to one
// dispatcher, which picks a handler by code; the handlers update the shared status record and hand
// their mask to send(), which limits how often the activity window is called. The phase and
// mediaWait members remember what the status text last said, so that it is rewritten only on a
// change. cgInitBackupStatus has to run before the first callback, because every elapsed time
// counts from the start it takes. cgFinalStats closes a run by writing the totals to the event
// log.
static const char trSrcFile[] = "backupstats.cpp";

// 50000 microseconds are 50 ms, so updates that are not urgent reach the window at most about 20
// times a second. Zero or a negative value turns the limit off.
double DcgBackupStats::updateIntervalMicroseconds = 50000.0;

namespace {

enum : unsigned {
  kMsgSending = 15180,
  kMsgAfterWait = 15181,
  kMsgInspecting = 15182,
  kMsgStarting = 15183,
  kMsgDone = 15185,
  kMsgStopped = 15186,
  kMsgReconnecting = 15187,
  kMsgConnectionLost = 15188,
  kMsgReconnectWait = 15189,
  kMsgReopenGivenUp = 15190,
  kMsgRunEnds = 15191,
  kMsgSkipQuestion = 15192,
  kMsgSkipTitle = 15153,
  kMsgMountInfo = 15662,
  kMsgPrepStart = 5167,
  kMsgPrepDone = 5168,
  kMsgInspected = 14952,
  kMsgArchived = 14953,
  kMsgBackedUp = 14954,
  kMsgExpired = 14957,
  kMsgUpdated = 14958,
  kMsgFailed = 14959,
  kMsgRebound = 14960,
  kMsgBytes = 14961,
  kMsgAverage = 14962,
  kMsgTransferTime = 14963,
  kMsgElapsed = 14964,
  kMsgNetworkRate = 14966,
  kMsgAggregateRate = 14967,
  kMsgCompressed = 14968,
};

constexpr cliFuncState_t kOperationBackup = cliSelective;  // the number 2: both backup roads
// A failed object in this state is logged but neither counted as failed nor put on the failed
// list.
constexpr int kRcExcluded = 185;
constexpr int kRcUnhandled = 131;
// Stands in for the delete's return code when the local object no longer matches what was stored,
// so the refusal is reported like any other failure.
constexpr int kRcObjectChanged = 153;
constexpr unsigned kEventToServer = 8;
constexpr int kNumberText = 35;
// Updates that change what the run is doing go out at once.
constexpr unsigned kUrgent = BST_STATUS | BST_FAILED | BST_LAST_ERROR;

// A steady clock, so setting the system time cannot hold updates back or let them flood. It serves
// the update limit only; the run's elapsed time comes from GetTod.
double nowMicroseconds() {
  using namespace std::chrono;
  return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

void entering(const char* name) {
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "Entering --> DcgBackupStats::%s\n", name);
}

// This and the next two helpers accept a null block or a block without a file spec and give an
// empty string, so tracing and name display need no checks of their own.
const char* fsOf(const TxnBlock* b) { return b && b->fileSpec ? b->fileSpec->fs : ""; }
const char* hlOf(const TxnBlock* b) { return b && b->fileSpec ? b->fileSpec->hl : ""; }
const char* llOf(const TxnBlock* b) { return b && b->fileSpec ? b->fileSpec->ll : ""; }

void traceObject(const char* format, const TxnBlock* b) {
  // The formats are this file's own, each taking three names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  if (Trace[TR_AUDIT]) trPrintf(trSrcFile, __LINE__, format, fsOf(b), hlOf(b), llOf(b));
#pragma GCC diagnostic pop
}

// Takes the array by reference, so its size is known at compile time. Text that is too long is cut
// and still terminated, and null becomes an empty string.
template <size_t N>
void copyText(char (&out)[N], const char* text) {
  std::snprintf(out, N, "%s", text ? text : "");
}

bool isDirectory(const TxnBlock* b) { return (b->attrib.typeFlags & ATTR_KIND_MASK) == ATTR_KIND_DIR; }

// Types whose commit counts as a sent object with its bytes and needs no further work here.
bool sentKind(int type) {
  switch (type) {
    case BA_OBJ_FILE: case BA_OBJ_DIR: case BA_OBJ_SYMLINK: case BA_OBJ_ARCH_FILE: case BA_OBJ_MIGRATE:
    case BA_OBJ_MIGR_BACKUP: case BA_OBJ_MIGR_ARCHIVE: case BA_OBJ_ARCH_DIR: case BA_OBJ_ARCH_SYMLINK:
      return true;
    default:
      return false;
  }
}

// Types whose local object is deleted once the commit has arrived; cgMsgCommitted does the
// deleting.
bool deletesLocal(int type) {
  return type == BA_OBJ_ARCH_FILE_DEL || type == BA_OBJ_MIGR_28 || type == BA_OBJ_ARCH_SYMLINK_DEL;
}

}  // namespace

DcgBackupStats::DcgBackupStats(DcgBaseController* c, Sess_o* s, cliFuncState_t operation)
    : controller(c), threshold(pkMake64(kLargeObject)), session(s) {
  status.operation = operation;
  // -1 means no pool. The pool and its list are made together by the first failure, so a run
  // without failures allocates neither.
  status.failedListPool = -1;
}

DcgBackupStats::~DcgBackupStats() {
  // The entries and their strings were allocated from the pool, so destroying it releases them all
  // at once.
  if (status.failedListPool != -1) mpDestroy(status.failedListPool);
  delete_LinkedList(status.failedList);
  status.failedListPool = -1;
  status.failedList = nullptr;
}

void DcgBackupStats::cgSetActivityView(DcgActivityController* a) {
  activity = a;
  if (session) session->sessSetFeedBackRtn(session, DcgActivityController::cgSessionFeedBack, a);
  if (a) a->cgAdjustNLS(status.operation);
  // A time far in the past makes the next send pass the interval test, so a new window gets the
  // whole record at once.
  lastSendAt = -1e18;
  send(BST_ALL);
  yield();
}

void DcgBackupStats::cgDestroyActivityView() {
  // The session's feedback routine is removed before the window goes, so the session does not call
  // into a controller that is being destroyed.
  if (session) session->sessSetFeedBackRtn(session, nullptr, nullptr);
  if (activity) activity->cgDestroyActivityWindow();
}

// Only failures recorded from now on are inserted into the view here; with null they are still
// kept in the list.
void DcgBackupStats::cgSetFailedListView(DFailedListView* view) { failedView = view; }

void DcgBackupStats::cgRedisplayStats() {
  lastSendAt = -1e18;
  send(BST_ALL);
  yield();
}

void DcgBackupStats::cgInitBackupStatus() {
  entering("cgInitBackupStatus");
  status.objectsInspected = status.objectsExpired = status.objectsSent = status.objectsFailed = 0;
  status.objectsDeleted = status.objectsRebound = status.objectsUpdated = 0;
  status.elapsedTime = nfDate{};
  status.elapsedMicroseconds = status.transferMicroseconds = 0;
  status.bytesTransferred = status.currentObjectSize = pkMake64(0);
  status.bytesSentCommitted = status.bytesOriginalCommitted = pkMake64(0);
  status.currentFilespace[0] = status.currentPath[0] = status.currentName[0] = '\0';
  status.lastErrorText[0] = '\0';
  status.currentObjectPercent = status.compressionPercent = 0;
  setStatusText(kMsgStarting);
  inspectedAtRefresh = 0;
  mediaWait = 0;
  phase = BST_PHASE_NONE;
  currentBytes = pkMake64(0);
  stopped = skipRequested = 0;
  mountAnswer = RC_CONTINUE;
  largeObject = 1;
  pendingMask = 0;
  lastAnswer = RC_CONTINUE;
  // The first update of the run is not held back by one sent just before the reset.
  lastSendAt = -1e18;
  GetTod(&startTime);
  currentTime = startTime;
}

void DcgBackupStats::setStatusText(int msgNo) { copyText(status.statusText, DGuiUtil::ciGetNLSMessage(msgNo)); }

// Adds the mask to the pending bits and calls the window when the interval has passed or the mask
// is urgent; otherwise it returns the last answer. For example, after a send at 0 ms, an update at
// 20 ms only leaves its bits, and one at 60 ms delivers both sets. Nothing is lost, because the
// status record itself is always current and the mask only tells what changed.
int DcgBackupStats::send(unsigned mask) {
  pendingMask |= mask;
  double now = nowMicroseconds();
  if (updateIntervalMicroseconds > 0 && !(mask & kUrgent) && now - lastSendAt < updateIntervalMicroseconds)
    return lastAnswer;
  lastSendAt = now;
  unsigned m = pendingMask;
  // Cleared before the window is called, so bits added by a nested send during that call stay
  // pending instead of being wiped.
  pendingMask = 0;
  int answer = activity ? activity->cgUpdateStatus(status, m) : RC_CONTINUE;
  // No window to answer: the run goes on.
  if (answer == 0) answer = RC_CONTINUE;
  lastAnswer = answer;
  return answer;
}

// The program's yield bounds the cost of redrawing itself.
void DcgBackupStats::yield() { SwitchProcess(0); }

void DcgBackupStats::refreshNames(const TxnBlock* item) {
  copyText(status.currentFilespace, strCheckRoot(fsOf(item), hlOf(item)));
  copyText(status.currentPath, hlOf(item));
  copyText(status.currentName, llOf(item));
}

void DcgBackupStats::refreshTimes() {
  // Must come before the subtraction below, which works with whatever this call left in
  // currentTime.
  numCalcElapsedTime(&status.elapsedTime, &currentTime, &startTime);
  status.elapsedMicroseconds = SubTod(&currentTime, &startTime);
}

// The plain function the engine can call; userData is the statistics object. Without one the run
// simply continues.
int DcgBackupStats::cgBackStatusCallbackInterface(int code, TxnBlock* item, void* userData) {
  auto* self = static_cast<DcgBackupStats*>(userData);
  return self ? self->cgBackStatusCallbackRoutine(static_cast<uint16_t>(code), item) : RC_CONTINUE;
}

int DcgBackupStats::cgBackStatusCallbackRoutine(uint16_t code, TxnBlock* item) {
  // A start is left out because cgMsgStart shows its own text for the first object after a wait,
  // and a sent callback changes nothing on display.
  if (mediaWait && code != BACK_CB_START && code != BACK_CB_SENT) {
    // The volume came: the objects after the first are sent as usual.
    mediaWait = 0;
    phase = BST_PHASE_SENDING;
    setStatusText(kMsgSending);
    // Only marked as pending: send tests the mask it is given, so this text travels with the next
    // update that goes out and does not force one.
    pendingMask |= BST_STATUS;
    yield();
  }
  // Kept for cgHandleSkipButton, which offers a skip only while data is moving.
  lastCode = code;
  int answer;
  switch (code) {
    case BACK_CB_START: answer = cgMsgStart(item); break;
    case BACK_CB_COMMITTED: answer = cgMsgCommitted(item); break;
    case BACK_CB_FAILED: answer = cgMsgFailed(item); break;
    // The engine passes other record types through the same pointer; the code alone tells which
    // one it is, so the cast must match the case.
    case BACK_CB_STATS: answer = cgMsgTimer(baRecordAs<TimerBlock>(item)); break;
    case BACK_CB_EXAMINED: answer = cgMsgProcessed(item); break;
    case BACK_CB_SENT: answer = cgMsgSent(item); break;
    case BACK_CB_MOUNT_WAIT: answer = cgMsgWait(item); break;
    case BACK_CB_FLUSH_FAILED: answer = RC_CONTINUE; break;
    case BACK_CB_REOPEN_START: case BACK_CB_REOPEN_WAIT: case BACK_CB_REOPEN_STOP: case BACK_CB_REOPENED:
    case BACK_CB_REOPEN_GAVE_UP:
      answer = cgMsgReopen(code, baRecordAs<TxnReopenRecord>(item));
      break;
    case BACK_CB_SYSTEM_DRIVE: answer = cgMsgStatus(baRecordAs<TxnPrepRecord>(item)); break;
    default: answer = kRcUnhandled; break;
  }
  // Stays set until the next cgInitBackupStatus and makes cgFinalStats show the stopped text
  // instead of the done text.
  if (answer == RC_ABORT_BY_USER) stopped = 1;
  yield();
  return answer;
}

int DcgBackupStats::cgMsgProcessed(TxnBlock* item) {
  entering("cgMsgProcessed");
  traceObject("Processed %s%s%s\r", item);
  status.objectsInspected++;
  unsigned mask = 0;
  // The first kRefreshEvery objects each refresh names and times, later ones only once per
  // kRefreshEvery. A short run thus shows every object, while a long one does not spend its time
  // on display copies.
  if (status.objectsInspected <= static_cast<uint32_t>(kRefreshEvery) ||
      status.objectsInspected - inspectedAtRefresh >= static_cast<uint32_t>(kRefreshEvery)) {
    refreshTimes();
    if (item) refreshNames(item);
    inspectedAtRefresh = status.objectsInspected;
    mask = BST_INSPECTED | BST_ELAPSED | BST_FILESPACE | BST_DIRECTORY | BST_NAME;
  }
  // Only the first object of an inspecting stretch carries BST_STATUS, which is urgent; sending it
  // for each one would defeat the update limit.
  if (phase != BST_PHASE_INSPECTING) {
    phase = BST_PHASE_INSPECTING;
    setStatusText(kMsgInspecting);
    int answer = send(mask | BST_STATUS);
    yield();
    return answer;
  }
  // Even an empty mask is worth sending: it can deliver pending bits, and it brings back the
  // window's answer.
  return send(mask);
}

int DcgBackupStats::cgMsgStart(TxnBlock* item) {
  entering("cgMsgStart");
  refreshNames(item);
  refreshTimes();
  status.currentObjectSize = item->attrib.size;
  status.currentObjectPercent = 0;
  currentBytes = pkMake64(0);
  // Decides whether timer records move the progress bar. A directory never does, and an object of
  // exactly the threshold size already counts as large.
  largeObject = !isDirectory(item) && item->attrib.size >= threshold ? 1 : 0;
  unsigned mask = BST_ELAPSED | BST_FILESPACE | BST_DIRECTORY | BST_NAME | BST_OBJECT_SIZE | BST_BAR_RESET;
  int newPhase = mediaWait ? BST_PHASE_AFTER_WAIT : BST_PHASE_SENDING;
  // While mediaWait is set the text is sent even if the phase is unchanged. The flag is not
  // cleared here; the dispatcher does that at the next callback that is neither a start nor a
  // sent.
  if (mediaWait || phase != BST_PHASE_SENDING) {
    phase = newPhase;
    setStatusText(mediaWait ? kMsgAfterWait : kMsgSending);
    int answer = send(mask | BST_STATUS);
    yield();
    return answer;
  }
  return send(mask);
}

// Counts happen here and not at the sent callback, so only committed objects enter the totals. The
// type decides which counter moves, and bytes are added only for objects that were sent.
int DcgBackupStats::cgMsgCommitted(TxnBlock* item) {
  entering("cgMsgCommitted");
  traceObject("Committed %s%s%s\r", item);
  unsigned mask = BST_INSPECTED;
  bool sent = false;
  if (sentKind(item->type)) {
    sent = true;
  } else if (deletesLocal(item->type)) {
    // Only a local object that is still the one whose copy was stored is
    // deleted, and only a delete that succeeded counts as one.
    int rc = baStillAsStored(item) ? fioDelete(item->fileSpec) : kRcObjectChanged;
    if (rc == 0) {
      status.objectsDeleted++;
      mask |= BST_DELETED;
    } else {
      if (recordFailure(item, rc) == RC_NO_MEMORY) return RC_NO_MEMORY;
      mask |= BST_FAILED | BST_LAST_ERROR;
    }
    // Set even when the local delete failed, since the copy itself was committed. Such an object
    // counts both as sent and as failed.
    sent = true;
  } else {
    switch (item->type) {
      case BA_OBJ_EXPIRE: status.objectsExpired++; mask |= BST_EXPIRED; break;
      case BA_OBJ_ARCH_DELETE: status.objectsDeleted++; mask |= BST_DELETED; break;
      case BA_OBJ_REBIND: status.objectsRebound++; mask |= BST_REBOUND; break;
      case BA_OBJ_UPDATE: case BA_OBJ_MIGR_27: status.objectsUpdated++; mask |= BST_UPDATED; break;
      default: break;
    }
  }
  if (sent) {
    status.objectsSent++;
    status.bytesOriginalCommitted = Add64(status.bytesOriginalCommitted, item->bytesRead);
    status.bytesSentCommitted = Add64(status.bytesSentCommitted, item->bytesSent);
    mask |= BST_SENT;
    // Guards the division when only empty objects have been committed. With 1000 bytes read and
    // 250 sent, the share is 25 percent and the compression shown is 75.
    if (status.bytesOriginalCommitted > pkMake64(0)) {
      status.compressionPercent = 100 - Percent64(status.bytesSentCommitted, status.bytesOriginalCommitted);
      mask |= BST_COMPRESSION;
    }
  }
  return send(mask);
}

void DcgBackupStats::logFailure(const TxnBlock* item, int msgNo, int rc) {
  nlsnprintf(status.lastErrorText, sizeof status.lastErrorText, static_cast<unsigned>(msgNo));
  if (Trace[TR_ERROR])
    trPrintf(trSrcFile, __LINE__, "cgMsgFailed: lastErrMsg = %s, messageID = %d\n", status.lastErrorText, msgNo);
  // Callers set the mode to 0 before mapping the return code; it goes back to 1 here, before the
  // entry is logged.
  SetMsgLoggingMode(1);
  DcgRCLog::cgLog(static_cast<unsigned>(msgNo), session, rc, strCheckRoot(fsOf(item), hlOf(item)), hlOf(item),
                  llOf(item), 0);
}

// Counts a failure, keeps it in the failed list, shows it in the open view and logs it. Returns 0,
// or RC_NO_MEMORY when the entry could not be stored; the failure is counted even then. Every way
// out leaves the message logging mode at 1.
int DcgBackupStats::recordFailure(const TxnBlock* item, int rc) {
  SetMsgLoggingMode(0);
  int msgNo = DpsRCMap::ciMap(rc);
  status.objectsFailed++;
  if (!status.failedList) {
    status.failedListPool = mpCreate(1);
    status.failedList = status.failedListPool != -1 ? new_LinkedList(nullptr) : nullptr;
    // Pool and list exist together or not at all: if the list cannot be made the pool is given up
    // too, so a later failure can try again from the start.
    if (!status.failedList) {
      if (status.failedListPool != -1) mpDestroy(status.failedListPool);
      status.failedListPool = -1;
      SetMsgLoggingMode(1);
      return RC_NO_MEMORY;
    }
  }
  char text[sizeof status.lastErrorText] = "";
  nlsnprintf(text, sizeof text, static_cast<unsigned>(msgNo));
  const char* full = item && item->fileSpec ? fmGetFullName(item->fileSpec) : nullptr;
  auto* info = static_cast<FailedObjInfo*>(mpAlloc(status.failedListPool, sizeof(FailedObjInfo)));
  if (info) {
    info->msgNo = msgNo;
    // The strings are copied into the pool because the text buffer is local and the entry has to
    // outlive this callback.
    info->text = mpStrDup(status.failedListPool, text);
    info->name = mpStrDup(status.failedListPool, full ? full : "");
  }
  // A partly built entry is not freed on its own; its pieces stay in the pool until the pool is
  // destroyed.
  if (!info || !info->text || !info->name || !llInsertAtBottom(status.failedList, info)) {
    SetMsgLoggingMode(1);
    return RC_NO_MEMORY;
  }
  if (failedView) cgWinFailedListInsert(failedView, info);
  logFailure(item, msgNo, rc);
  return 0;
}

int DcgBackupStats::cgMsgFailed(TxnBlock* item) {
  entering("cgMsgFailed");
  traceObject("Failed %s%s%s\r", item);
  // An exclusion is a choice and not an error, so it bypasses recordFailure and leaves the failed
  // count alone.
  if (item->state == kRcExcluded) {
    SetMsgLoggingMode(0);
    if (Trace[TR_GENERAL] || Trace[TR_AUDIT])
      trPrintf(trSrcFile, __LINE__, "Object '%s%s%s' was excluded from backup.\r", fsOf(item), hlOf(item),
               llOf(item));
    logFailure(item, DpsRCMap::ciMap(item->state), item->state);
    return send(BST_INSPECTED);
  }
  if (recordFailure(item, item->state) == RC_NO_MEMORY) return RC_NO_MEMORY;
  return send(BST_INSPECTED | BST_FAILED | BST_LAST_ERROR);
}

int DcgBackupStats::cgMsgTimer(TimerBlock* t) {
  entering("cgMsgTimer");
  lastTimerKind = t->code;
  unsigned mask = 0;
  if (!mediaWait) {
    refreshTimes();
    mask |= BST_ELAPSED;
  }
  // Only data records add to the transferred bytes and the transfer time; the other kinds just
  // refresh the clock or the bar.
  if (t->code == TIMER_DATA_VERB) {
    status.bytesTransferred = Add64(status.bytesTransferred, t->bytes);
    status.transferMicroseconds += t->elapsed;
    if (!mediaWait) mask |= BST_BYTES | BST_RATES;
  }
  // The bar follows plain data records and progress records. Data records of another stage still
  // count in the total above but not here.
  bool ofObject = (t->code == TIMER_DATA_VERB && t->stage == TIMER_STAGE_PLAIN) || t->code == TIMER_PROGRESS;
  if (largeObject && ofObject) {
    currentBytes = Add64(currentBytes, t->bytes);
    // An object of size 0 stays at 0 percent instead of dividing by zero. Otherwise 50 MB of a 200
    // MB object gives 25.
    status.currentObjectPercent =
        status.currentObjectSize > pkMake64(0) ? Percent64(currentBytes, status.currentObjectSize) : 0;
    mask |= BST_BAR;
  }
  int answer = send(mask);
  // Tested after send, so the update still goes out and a request made while the window handled it
  // is taken at once. Clearing the flag limits the skip to one answer.
  if (skipRequested) {
    skipRequested = 0;
    return RC_OBJ_SKIPPED;
  }
  return answer;
}

int DcgBackupStats::cgMsgSent(TxnBlock*) {
  entering("cgMsgSent");
  return RC_CONTINUE;
}

int DcgBackupStats::cgMsgWait(TxnBlock* item) {
  entering("cgMsgWait");
  traceObject("Wait for Tape ==> %s%s%s\n", item);
  // A nonzero state needs no question: the wait is only noted, so that the next start shows the
  // text for an object after a wait. State 0 asks the user, and the answer goes back to the
  // engine.
  if (item->state != 0) {
    mediaWait = 1;
    return RC_CONTINUE;
  }
  char name[sizeof status.currentFilespace + sizeof status.currentPath + sizeof status.currentName];
  // Built from the item itself, because this handler does not refresh the names in the status
  // record.
  std::snprintf(name, sizeof name, "%s%s%s", strCheckRoot(fsOf(item), hlOf(item)), hlOf(item), llOf(item));
  char info[512];
  copyText(info, DGuiUtil::ciGetNLSMessage(kMsgMountInfo));
  MotifComponent* parent = activity ? activity->cgGetWindowAsSupervisor() : nullptr;
  mountAnswer = cgWinMountPrompt(name, info, info, 0, 0, parent);
  return mountAnswer;
}

int DcgBackupStats::cgMsgReopen(uint16_t code, TxnReopenRecord* r) {
  entering("cgMsgReopen");
  // Makes the next inspected or started object see a change of phase and put its own status text
  // back at once. That is why the reopened case only blanks the error text.
  phase = BST_PHASE_RECONNECTING;
  unsigned mask = BST_STATUS;
  switch (code) {
    case BACK_CB_REOPEN_START:
      setStatusText(kMsgReconnecting);
      copyText(status.lastErrorText, DGuiUtil::ciGetNLSMessage(kMsgConnectionLost));
      mask |= BST_LAST_ERROR;
      break;
    case BACK_CB_REOPEN_WAIT:
      nlsnprintf(status.statusText, sizeof status.statusText, kMsgReconnectWait, r && r->text ? r->text : "");
      refreshTimes();
      mask |= BST_ELAPSED;
      break;
    case BACK_CB_REOPEN_STOP:
      setStatusText(kMsgReopenGivenUp);
      copyText(status.lastErrorText, DGuiUtil::ciGetNLSMessage(kMsgRunEnds));
      mask |= BST_LAST_ERROR;
      break;
    case BACK_CB_REOPENED:
      copyText(status.lastErrorText, " ");
      mask |= BST_LAST_ERROR;
      break;
    default: break;
  }
  int answer = send(mask);
  yield();
  return answer;
}

int DcgBackupStats::cgMsgStatus(TxnPrepRecord* r) {
  entering("cgMsgStatus");
  // Reset even for a stage that is ignored below, so the next object's callback writes its status
  // text again.
  phase = BST_PHASE_NONE;
  if (!r || (r->stage != PREP_STAGE_START && r->stage != PREP_STAGE_DONE)) return RC_CONTINUE;
  setStatusText(r->stage == PREP_STAGE_START ? kMsgPrepStart : kMsgPrepDone);
  int answer = send(BST_STATUS);
  yield();
  return answer;
}

// Asks only if the last callback was a data record; otherwise it returns 0 without a question. A
// yes does not reach the engine from here: the flag waits for the next cgMsgTimer, which answers
// RC_OBJ_SKIPPED.
int DcgBackupStats::cgHandleSkipButton(char* name) {
  if (lastCode != BACK_CB_STATS || lastTimerKind != TIMER_DATA_VERB) return 0;
  char text[1400];
  nlsnprintf(text, sizeof text, kMsgSkipQuestion, name ? name : "");
  char title[256];
  copyText(title, DGuiUtil::ciGetNLSMessage(kMsgSkipTitle));
  skipRequested = msgAlertBoxString(text, MSG_STYLE_QUESTION, title) == 1 ? 1 : 0;
  return skipRequested ? RC_OBJ_SKIPPED : 0;
}

void DcgBackupStats::cgFinalStats() {
  entering("cgFinalStats");
  refreshTimes();
  // Comes after refreshTimes, so the stored record holds the final elapsed time.
  DcgEstimation::cgStoreTransferRate(status);
  setStatusText(stopped ? kMsgStopped : kMsgDone);
  lastSendAt = -1e18;
  send(BST_INSPECTED | BST_ELAPSED | BST_FILESPACE | BST_DIRECTORY | BST_NAME | BST_RATES | BST_STATUS);
  yield();
  // A run that inspected nothing updates the window but writes no summary.
  if (status.objectsInspected == 0) return;

  // Without a connection the lines are logged with no session and without the server flag.
  bool connected = session && IsConnected(session);
  unsigned flags = connected ? kEventToServer : 0;
  Sess_o* s = connected ? session : nullptr;
  char text[kNumberText + 1];
  // Each call overwrites the same buffer, which works because a Line copies the text into its own
  // string before the next call.
  auto number = [&](uint32_t value) {
    const char* t = numFormatInt32ToString(static_cast<int32_t>(value), text, kNumberText, 0);
    return t ? t : "";
  };
  struct Line {
    unsigned msgNo;
    std::string text;
  };
  std::vector<Line> lines;
  lines.push_back({kMsgInspected, number(status.objectsInspected)});
  const bool backup = status.operation == kOperationBackup;
  lines.push_back({backup ? kMsgBackedUp : kMsgArchived, number(status.objectsSent)});
  lines.push_back({kMsgUpdated, number(status.objectsUpdated)});
  lines.push_back({kMsgRebound, number(status.objectsRebound)});
  // A backup expires, the archive runs delete: the line counts what the run did.
  lines.push_back({kMsgExpired, number(backup ? status.objectsExpired : status.objectsDeleted)});
  lines.push_back({kMsgFailed, number(status.objectsFailed)});
  char bytes[numMegKBBufSize(8)];
  const char* b = numFormatUint64ToMegKB(status.bytesTransferred, bytes, 8);
  lines.push_back({kMsgBytes, b ? b : ""});
  // Dividing microseconds by 10000 gives hundredths of a second, shown with two decimals:
  // 12,340,000 becomes 1234 and reads as 12.34.
  const char* t = numFormatUint32ToString(static_cast<uint32_t>(status.transferMicroseconds / 10000.0), text,
                                          kNumberText, 2);
  lines.push_back({kMsgTransferTime, t ? t : ""});
  char rate[NUM_RATE_SIZE];
  const char* r = numCalcXferRate(status.bytesTransferred, status.transferMicroseconds, rate);
  lines.push_back({kMsgNetworkRate, r ? r : ""});
  // The same bytes over the whole elapsed time. With 100 MB, 10 s of transfer and 40 s elapsed,
  // the network rate is 10 MB/s and the aggregate rate 2.5 MB/s.
  r = numCalcXferRate(status.bytesTransferred, status.elapsedMicroseconds, rate);
  lines.push_back({kMsgAggregateRate, r ? r : ""});
  std::snprintf(text, sizeof text, "%d", status.compressionPercent);
  lines.push_back({kMsgCompressed, text});
  char elapsed[NUM_TIME_SIZE];
  const char* e = numFormatNfTimeToString(&status.elapsedTime, elapsed);
  lines.push_back({kMsgElapsed, e ? e : ""});

  for (const Line& l : lines) cuLogEvent(flags, s, static_cast<int>(l.msgNo), l.text.c_str());
  if (Trace[TR_STATS]) {
    for (const Line& l : lines) trNlsPrintf(trSrcFile, __LINE__, static_cast<int>(l.msgNo), l.text.c_str());
    // The average goes only to the trace, and the test keeps a run that sent nothing from dividing
    // by zero. It uses bytes before compression and drops the remainder, so 1000 bytes in 3
    // objects give 333.
    if (status.objectsSent != 0) {
      uint64_t average = I64toU64(status.bytesOriginalCommitted) / status.objectsSent;
      char avg[numMegKBBufSize(8)];
      const char* a = numFormatUint64ToMegKB(U64toI64(average), avg, 8);
      trNlsPrintf(trSrcFile, __LINE__, kMsgAverage, a ? a : "");
    }
  }
  if (connected) session->sessFlushVerb(session);
}
