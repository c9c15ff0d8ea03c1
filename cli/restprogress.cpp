// The restore progress display of the command-line client.
#include "restprogress.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "attrib.h"
#include "backprogress.h"
#include "clcprompt.h"
#include "clientoptions.h"
#include "corrstable.h"
#include "eventlog.h"
#include "nls.h"
#include "numfmt.h"
#include "optobject.h"
#include "platsvc.h"
#include "rcmsg.h"
#include "strutil.h"
#include "trace.h"
#include "zqcdriver.h"
#include "zqtypes.h"

// Turns each progress report from the restore engine into screen output, log events, counters and
// a reply code that steers the engine. A zeroed status block goes through cgInitRestoreStatus
// first; the start report then fills in the operation text and the timers that later reports use.
// RestNotifyFunc polls the stop key, then hands the report to one handler by its code. Handlers
// take the object's names from ItemNames and share the counters in zqvcStatVar. The end report
// releases the timers and performance counters.
static const char trSrcFile[] = "restprogress.cpp";

namespace {

// The kMsg numbers go to nlprintf, nlMessage and CheckResp, the kEv numbers to cuLogEvent. The
// arguments at each call must match the placeholders of that message in number, order and type,
// which the compiler can't check through a number.
enum : unsigned {
  kMsgOpRestore = 11139,
  kMsgOpRetrieve = 11140,
  kMsgWordRestore = 11141,
  kMsgWordRetrieve = 11142,
  kMsgObjectLine = 11171,
  kMsgRelocatedLine = 11172,
  kMsgRestoredOk = 11120,
  kMsgRestoredCount = 1896,
  kMsgRetrievedCount = 1897,
  kMsgSkipped159 = 11550,
  kMsgFailedLine = 11122,
  kMsgExistsFile = 11134,
  kMsgExistsDir = 11136,
  kMsgDirLine = 11146,
  kMsgWaitMount = 11121,
  kMsgMountFailed = 1114,
  kMsgWaitFiles = 1247,
  kMsgNoRestart1 = 1249,
  kMsgNoRestart2 = 1250,
  kMsgQueryCount = 1899,
  kMsgNullSymlink = 1805,
  kMsgReopenStart = 1809,
  kMsgReopenWait = 11025,
  kMsgReopened = 11551,
  kMsgReopenGaveUp = 11552,
  kMsgFinishedOk = 11160,
  kMsgFinishedBad = 11161,
  kMsgMenuTop = 11400,
  kMsgMenuGap = 11401,
  kMsgMenuRetryRO = 11402,
  kMsgMenuRetryAll = 11403,
  kMsgMenuReplace = 11404,
  kMsgMenuReplaceAll = 11405,
  kMsgMenuSkip = 11388,
  kMsgMenuSkipAllDenied = 11407,
  kMsgMenuSkipAll = 11408,
  kMsgMenuRetry = 11409,
  kMsgMenuStop = 11410,
  kMsgAskDisk = 11420,
  kMsgAsk = 11422,
  kMsgDenied = 11500,
  kMsgDiskFull = 11501,
  kMsgExistsFileAsk = 11502,
  kMsgExistsDirAsk = 11503,
  kEvDenied = 14007,
  kEvDiskFull = 14009,
  kEvTooLarge = 14026,
  kEvUnknownCode = 14027,
  kEvUnavailable = 14035,
  kEvRefusedName = 14050,
};

constexpr int kVerbose = 4;
constexpr unsigned kEventFlags = 31;  // shown and sent to the server
constexpr int kRestoredEvery = 50;
// Buffers are declared one longer than this, leaving room for the terminating zero.
constexpr int kSizeTextLength = 35;
constexpr uint32_t kKeySeconds = 1;
constexpr double kMicroseconds = 1e6;

void entering(const char* name) {
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "Entering --> %s\n", name);
}

// Report fields may be null; an empty string in their place can be passed to %s and joined in
// Names::full.
const char* str(const char* s) { return s ? s : ""; }

// The object's name parts: file space (none for the root), path, name.
struct Names {
  // These pointers own nothing and must not be null, since full() builds a std::string from the
  // first. The text belongs to the report or to ItemNames::fsName and must outlive this struct.
  const char* fs;
  const char* hl;
  const char* ll;
  std::string full() const { return std::string(fs) + hl + ll; }
};

// The source file space's access name; none when the report names no
// file space (the writer's reports name the target alone).
std::string fsNameOf(const rCallBackData* d) {
  // A report without a file-space ID, or a run without a table, gives an empty name. An ID missing
  // from the table ends the same way, through the null entry and str().
  if (!d || !d->fsID || !zqvcCB.fsTable) return "";
  corrSTable_t* t = zqvcCB.fsTable;
  _CorrSInfo* e = t->ctFindItem(t, d->fsID, nullptr);
  const char* name = e ? t->ctGetFsAccess(t, e) : nullptr;
  return str(name);
}

bool relocated(const rCallBackData* d) { return d && d->destGiven; }

// A report about a name the restore refused has no target to name.
bool hasTarget(const rCallBackData* d) { return d && ((d->destHl && d->destHl[0]) || (d->destLl && d->destLl[0])); }

// The name parts of the report's object: where it was saved from, and
// where it goes. A relocated object is named by its destination, which is
// the file the user's questions and failures concern; a root file space
// adds no delimiter of its own.
struct ItemNames {
  // source.fs may point into this string's buffer, so it is declared before the Names and the
  // struct is used as a local that isn't copied or moved.
  std::string fsName;
  Names source;
  Names target;
  Names n;
  explicit ItemNames(const rCallBackData* d) : fsName(fsNameOf(d)) {
    source.hl = d ? str(d->hl) : "";
    source.ll = d ? str(d->ll) : "";
    source.fs = strCheckRoot(fsName.c_str(), source.hl);
    target.hl = d ? str(d->destHl) : "";
    target.ll = d ? str(d->destLl) : "";
    target.fs = strCheckRoot(d ? str(d->destFs) : "", target.hl);
    // Being relocated isn't enough: a refused name has neither destHl nor destLl, and an empty
    // target would leave the message without a name, so the source is used.
    n = relocated(d) && hasTarget(d) ? target : source;
  }
};

bool verbose(const CgRestoreStatus* s) { return s->verbosity != 0; }
// A report without attributes counts as a file, which selects the file wording and, in
// msgRestoring, the size text.
bool isDir(const rCallBackData* d) {
  return d && d->attrib && (d->attrib->typeFlags & ATTR_KIND_MASK) == ATTR_KIND_DIR;
}
bool isRetrieve(const CgRestoreStatus* s) { return s->command == ZQC_CMD_RETRIEVE; }

void traceNamed(const char* what, const Names& n) {
  if (Trace[TR_AUDIT]) trPrintf(trSrcFile, __LINE__, "%s ==> %s%s%s\n", what, n.fs, n.hl, n.ll);
}

void event(int msg, Sess_o* session, const Names& n) { cuLogEvent(kEventFlags, session, msg, n.fs, n.hl, n.ll); }

// Called for failures, denied writes, full disks, unavailable data, read-only files and oversized
// objects. An object that merely exists, or one reported with RC_OBJ_SKIPPED, isn't counted.
void failedOne() { zqvcStatVar.failed++; }

// The heading and the menu of a question; the lines are the menu entries
// in their order (numbered from 1), the stop entry last.
void menu(std::initializer_list<unsigned> entries) {
  // The stop entry's number follows from the list: four entries take 1 to 4 and stop becomes 5.
  // The stopEntry given to ask() and the caller's switch must change along with the list.
  nlprintf(kMsgMenuGap);
  int n = 0;
  for (unsigned e : entries) nlprintf(e, ++n);
  nlprintf(kMsgMenuStop, n + 1);
}

// The question of a menu, shown, and the answer's position; no answer
// (the input has ended) is the menu's stop entry, so that nothing is
// written without a yes and the question is never asked again for ever.
int ask(unsigned question, int stopEntry) {
  // The question's number also selects the set of answers CheckResp accepts. RC_ABORT_BY_USER is
  // 101, well clear of the menu positions; other values go back unchanged for the caller's default
  // case.
  nlprintf(question);
  int a = CheckResp(static_cast<int>(question));
  return a == RC_ABORT_BY_USER ? stopEntry : a;
}

// Runs ahead of every report, so it must be cheap: the keyboard is looked at only in verbose mode
// and once the timer has popped. The first call just starts the timer.
int checkStopKey(CgRestoreStatus* s) {
  if (!verbose(s)) return RC_CONTINUE;
  if (!s->keyTimer) {
    s->keyTimer = zqCreateTimer();
    zqStartTimer(s->keyTimer, kKeySeconds);
    return RC_CONTINUE;
  }
  if (!zqHasTimerPopped(s->keyTimer)) return RC_CONTINUE;
  return cgStopKeyTyped() ? RC_ABORT_BY_USER : RC_CONTINUE;
}

// The operation text stored here is used by the disk-full question and the closing line, so this
// report has to come before them. In verbose mode checkStopKey has already made the key timer for
// this same report, hence the test before creating one.
int msgStart(CgRestoreStatus* s, int result) {
  entering("cgMsgStart");
  nlMessage(isRetrieve(s) ? kMsgOpRetrieve : kMsgOpRestore, s->operation, sizeof s->operation);
  zqDestroyTimer(s->indicatorTimer);
  s->indicatorTimer = zqCreateTimer();
  if (!s->keyTimer) s->keyTimer = zqCreateTimer();
  s->indicatorStyle = 0;
  if (result == 0 && Trace[TR_GENERAL]) trPrintf(trSrcFile, __LINE__, "%s processing starting...\n", s->operation);
  return RC_CONTINUE;
}

// Opens the object's line and resets the byte count that msgWakeup adds to. It relies on msgStart
// having created both timers.
int msgRestoring(rCallBackData* d, CgRestoreStatus* s) {
  entering("cgMsgRestoring");
  if (!verbose(s)) return RC_CONTINUE;
  ItemNames in(d);
  s->currentRecv = pkMake64(0);
  // An unknown size becomes zero, which also tells msgWakeup to draw no percentage.
  s->currentSize = d && d->attrib ? d->attrib->size : pkMake64(0);
  // Restarting both timers delays the first percentage and the next look at the keyboard by
  // CG_TIMER_SECONDS for each new object.
  zqStartTimer(s->indicatorTimer, CG_TIMER_SECONDS);
  zqStartTimer(s->keyTimer, CG_TIMER_SECONDS);
  char word[128] = "";
  nlMessage(isRetrieve(s) ? kMsgWordRetrieve : kMsgWordRestore, word, sizeof word);
  // A directory keeps this single blank in place of a size; a size that can't be formatted becomes
  // empty text.
  char size[kSizeTextLength + 1] = " ";
  if (!isDir(d)) {
    const char* t = itoca64(s->currentSize, size, sizeof size);
    if (!t) size[0] = '\0';
  }
  int printed;
  // The writer names the object by its target alone (both parts the same):
  // then the line shows where it goes.
  bool fromAndTo = relocated(d) && !(d->hl == d->destHl && d->ll == d->destLl);
  // The test above compares pointers, not text: the same pointers in source and destination mean a
  // report naming the target alone. Equal text at different addresses still prints both names.
  // relocated() comes first and also rules out a null report.
  if (fromAndTo) {
    printed = nlprintf(kMsgRelocatedLine, word, size, in.source.fs, in.source.hl, in.source.ll, in.target.fs,
                       in.target.hl, in.target.ll);
  } else {
    printed = nlprintf(kMsgObjectLine, word, size, in.n.fs, in.n.hl, in.n.ll);
  }
  // Redirected output gets no moving percentage, so there is no need to make room for it.
  if (zqvcCB.outputRedirected) {
    std::fflush(stdout);
    return RC_CONTINUE;
  }
  int columns = zqvcCB.screenColumns > 0 ? zqvcCB.screenColumns : 80;
  // Starts a new line if the percentage would not fit after the text. With 80 columns and a
  // picture 10 characters long, the limit is 68: a text of 150 characters ends at column 70, so
  // the line is broken.
  if (printed % columns > columns - (static_cast<int>(std::strlen(progressStyles[0])) + 2)) std::fputc('\n', stdout);
  std::fflush(stdout);
  return RC_CONTINUE;
}

int msgRestored(rCallBackData* d, CgRestoreStatus* s) {
  entering("cgMsgRestored");
  ItemNames in(d);
  if (Trace[TR_AUDIT]) trPrintf(trSrcFile, __LINE__, "Restored ==> %s%s%s\n", in.n.fs, in.n.hl, in.n.ll);
  if (s->perfOn) {
    if (d && d->attrib) s->perf.restoredBytes = Add64(s->perf.restoredBytes, d->attrib->size);
    s->perf.restoredObjects++;
    reportPerformanceCounterData(&s->perf);
  }
  if (verbose(s)) nlprintf(kMsgRestoredOk);
  zqvcStatVar.restored++;
  // The counter has just been raised, so the total first appears at 50, then at 100, and so on. It
  // is printed in quiet mode too.
  if (zqvcStatVar.restored % kRestoredEvery == 0) {
    char count[16];
    const char* text = numFormatUint32ToString(zqvcStatVar.restored, count, sizeof count, 0);
    nlprintf(isRetrieve(s) ? kMsgRetrievedCount : kMsgRestoredCount, str(text));
  }
  return RC_CONTINUE;
}

int msgFailed(rCallBackData* d, int result) {
  entering("cgMsgFailed");
  ItemNames in(d);
  // A skipped object gets its own message and leaves before the failure count is raised.
  if (result == RC_OBJ_SKIPPED) {
    nlprintf(kMsgSkipped159, in.n.fs, in.n.hl, in.n.ll);
    return RC_CONTINUE;
  }
  failedOne();
  // A refusal text takes the place of the result code: the event carries the reason, and
  // ProcessError2 isn't called.
  if (d && d->refusal) {
    // Names the server sent that are not restored: said with the reason.
    cuLogEvent(kEventFlags, d->session, kEvRefusedName, in.n.fs, in.n.hl, in.n.ll, d->refusal);
    return RC_CONTINUE;
  }
  nlprintf(kMsgFailedLine, result);
  if (Trace[TR_GENERAL])
    trPrintf(trSrcFile, __LINE__, "Object %s%s%s failed rc=%d\n", in.n.fs, in.n.hl, in.n.ll, result);
  ProcessError2(result, d ? d->session : nullptr, in.n.fs, in.n.hl, in.n.ll, 1, trSrcFile, __LINE__);
  return RC_CONTINUE;
}

// Returns the engine's reply for an object already on disk. Nothing is counted or logged here.
int msgFileExists(rCallBackData* d) {
  entering("cgMsgFileExists");
  ItemNames in(d);
  traceNamed("File Exists", in.n);
  // Without REPLACE_PROMPT, or without a report, no question is asked: the object is named and
  // left as it is.
  if (!d || d->replaceState != REPLACE_PROMPT) {
    nlprintf(isDir(d) ? kMsgExistsDir : kMsgExistsFile, in.n.fs, in.n.hl, in.n.ll);
    return RC_SKIP;
  }
  std::fputc('\n', stdout);
  nlprintf(kMsgMenuTop);
  nlprintf(isDir(d) ? kMsgExistsDirAsk : kMsgExistsFileAsk, in.n.fs, in.n.hl, in.n.ll);
  menu({kMsgMenuReplace, kMsgMenuReplaceAll, kMsgMenuSkip, kMsgMenuSkipAll});
  switch (int a = ask(kMsgAsk, 5)) {
    case 1: return RC_REPLACE;
    case 2: return RC_REPLACE_ALL;
    case 3: return RC_SKIP;
    case 4: return RC_SKIP_ALL;
    case 5: return RC_ABORT_BY_USER;
    // Any other code from CheckResp goes to the engine unchanged, unlike the two handlers below,
    // which turn it into a retry.
    default: return a;
  }
}

int msgDiskFull(rCallBackData* d, CgRestoreStatus* s) {
  entering("cgMsgDiskFull");
  ItemNames in(d);
  traceNamed("Disk Full", in.n);
  failedOne();
  std::fputc('\n', stdout);
  nlprintf(kMsgMenuTop);
  nlprintf(kMsgDiskFull, s->operation, in.n.fs, in.n.hl, in.n.ll);
  menu({kMsgMenuRetry, kMsgMenuSkip});
  int a = ask(kMsgAskDisk, 3);
  // A retry leaves before the event is logged, so the log names the object only after another
  // answer.
  if (a == 1) return RC_RETRY;
  event(kEvDiskFull, d ? d->session : nullptr, in.n);
  switch (a) {
    case 2: return RC_SKIP_DENIED;
    case 3: return RC_ABORT_BY_USER;
    default: return RC_RETRY;
  }
}

int msgAccessDenied(rCallBackData* d) {
  entering("cgMsgAccessDenied");
  ItemNames in(d);
  traceNamed("Access Denied", in.n);
  std::fputc('\n', stdout);
  Sess_o* session = d ? d->session : nullptr;
  // Once the user has chosen to skip all denied objects, each further one is logged and counted
  // without a question.
  if (d && d->skipAllDenied) {
    event(kEvDenied, session, in.n);
    failedOne();
    return RC_SKIP_DENIED;
  }
  nlprintf(kMsgMenuTop);
  nlprintf(kMsgDenied, in.n.fs, in.n.hl, in.n.ll);
  menu({kMsgMenuRetryRO, kMsgMenuRetryAll, kMsgMenuSkip, kMsgMenuSkipAllDenied});
  int a = ask(kMsgAsk, 5);
  // Both retry answers leave before the event and the count. The second returns RC_REPLACE_ALL,
  // the same reply as replacing all existing files, so the engine must tell them apart by the
  // report it sent.
  if (a == 1) return RC_RETRY;
  if (a == 2) return RC_REPLACE_ALL;
  event(kEvDenied, session, in.n);
  failedOne();
  switch (a) {
    case 3: return RC_SKIP_DENIED;
    case 4: return RC_SKIP_ALL;
    case 5: return RC_ABORT_BY_USER;
    default: return RC_RETRY;
  }
}

int msgFinished(CgRestoreStatus* s, int result) {
  entering("cgMsgFinished");
  if (verbose(s)) nlprintf(result == 0 ? kMsgFinishedOk : kMsgFinishedBad, s->operation);
  // Comes last because it destroys the timers and clears perfOn; the operation text stays in the
  // block.
  cgCleanupRestoreStatus(s);
  return RC_CONTINUE;
}

// Books received bytes in up to three places. Kind 2 is left out of the transfer totals but still
// moves the percentage; kind 3 enters the totals but not the percentage. With 0.25 seconds, 250000
// is added to transferTime.
int msgWakeup(CgRestoreStatus* s, zqUint64_t bytes, double seconds, int kind) {
  if (s->perfOn) {
    s->perf.bytesReceived = Add64(s->perf.bytesReceived, bytes);
    reportPerformanceCounterData(&s->perf);
  }
  if (kind != 2) {
    zqvcStatVar.transferTime += seconds * kMicroseconds;  // the engine times in seconds
    zqvcStatVar.bytesTransferred = Add64(zqvcStatVar.bytesTransferred, bytes);
  }
  if (!verbose(s) || kind == 3 || zqvcCB.outputRedirected || s->currentSize == pkMake64(0)) return RC_CONTINUE;
  // Added before the timer test, so bytes that arrive between two drawings are included in the
  // next one.
  s->currentRecv = Add64(s->currentRecv, bytes);
  if (!s->indicatorTimer || !zqHasTimerPopped(s->indicatorTimer)) return RC_CONTINUE;
  cgDrawIndicator(&s->indicatorStyle, s->currentRecv, s->currentSize);
  zqStartTimer(s->indicatorTimer, CG_TIMER_SECONDS);
  return RC_CONTINUE;
}

int msgReopen(int code, rCallBackData* d) {
  switch (code) {
    case REST_CB_REOPEN_START: std::fputc('\n', stdout); nlprintf(kMsgReopenStart); break;
    case REST_CB_REOPEN_WAITING: nlprintf(kMsgReopenWait, d ? str(d->reopenText) : ""); break;
    case REST_CB_REOPEN_STOP: std::fputc('\n', stdout); return RC_CONTINUE;
    case REST_CB_REOPENED: nlprintf(kMsgReopened); break;
    // RestNotifyFunc sends five codes here, so what remains is REST_CB_REOPEN_GAVE_UP. A new
    // reopen code needs its own case, or it would print this message.
    default: nlprintf(kMsgReopenGaveUp); break;
  }
  std::fflush(stdout);
  return RC_CONTINUE;
}

}  // namespace

// Sets only some fields. The timers must already be null, because checkStopKey and msgStart test
// or destroy them.
void cgInitRestoreStatus(CgRestoreStatus* s) {
  if (!s) return;
  entering("cgInitRestoreStatus");
  const clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  // Without an option object, or with any other message mode, the display is quiet.
  s->verbosity = static_cast<uint8_t>(o && o->msgMode == kVerbose ? kVerbose : 0);
  s->command = zqvcCB.command == ZQC_CMD_RETRIEVE ? ZQC_CMD_RETRIEVE : ZQC_CMD_RESTORE;
  s->perfOn = trTestVec[TT_PERFMON].set ? 1 : 0;
  if (s->perfOn) initPerformanceCounterData(&s->perf);
}

void cgCleanupRestoreStatus(CgRestoreStatus* s) {
  if (!s) return;
  zqDestroyTimer(s->indicatorTimer);
  zqDestroyTimer(s->keyTimer);
  // Clearing the pointers and perfOn keeps a second call from destroying the same timers or
  // counters again.
  s->indicatorTimer = s->keyTimer = nullptr;
  if (s->perfOn) cleanupPerformanceCounterData(&s->perf);
  s->perfOn = 0;
}

int RestNotifyFunc(int code, rCallBackData* d, void* statusBlock, int result, zqUint64_t bytes, double seconds,
                   int kind) {
  auto* s = static_cast<CgRestoreStatus*>(statusBlock);
  if (!s) return RC_CONTINUE;
  // A stop returns before the switch, so the report that came with it is neither shown nor
  // counted.
  if (checkStopKey(s) == RC_ABORT_BY_USER) return RC_ABORT_BY_USER;
  // The object's line stays open from its announcement through its data;
  // every other report ends it.
  zqvcCB.objectLineOpen = code == REST_CB_BEFORE_WRITE || (code == REST_CB_PROGRESS && zqvcCB.objectLineOpen);
  switch (code) {
    case REST_CB_START: return msgStart(s, result);
    case REST_CB_BEFORE_WRITE: return msgRestoring(d, s);
    case REST_CB_RESTORED: return msgRestored(d, s);
    case REST_CB_FAILED: return msgFailed(d, result);
    case REST_CB_EXISTS: return msgFileExists(d);
    case REST_CB_DISK_FULL: return msgDiskFull(d, s);
    case REST_CB_ACCESS: return msgAccessDenied(d);
    case REST_CB_MOUNT: {
      entering("cgMsgWait");
      ItemNames in(d);
      // The prompt's own result goes straight to the engine. The joined name is a temporary that
      // lasts until the call returns.
      return ciDoMountPrompt(in.n.full().c_str(), d ? str(d->volumeName) : "", d ? str(d->deviceName) : "", 1,
                             d ? d->volumeSkipAllowed : 0);
    }
    case REST_CB_END: return msgFinished(s, result);
    case REST_CB_PROGRESS: return msgWakeup(s, bytes, seconds, kind);
    case REST_CB_UNAVAILABLE: {
      entering("cgMsgDataUnavailable");
      failedOne();
      ItemNames in(d);
      event(kEvUnavailable, d ? d->session : nullptr, in.n);
      return RC_CONTINUE;
    }
    case REST_CB_READONLY: {
      entering("cgMsgFileReadonly");
      failedOne();
      ItemNames in(d);
      nlprintf(isDir(d) ? kMsgExistsDir : kMsgExistsFile, in.n.fs, in.n.hl, in.n.ll);
      return RC_SKIP;
    }
    case REST_CB_DIR_RESTORED: {
      entering("cgMsgDirRest");
      ItemNames in(d);
      if (Trace[TR_AUDIT]) trPrintf(trSrcFile, __LINE__, "Directory Restored ==> %s%s%s\n", in.n.fs, in.n.hl, in.n.ll);
      if (verbose(s)) {
        // A zero size keeps later progress reports from drawing a percentage for a directory.
        // Directories aren't added to the restored count.
        s->currentRecv = s->currentSize = pkMake64(0);
        nlprintf(kMsgDirLine, in.n.fs, in.n.hl, in.n.ll, '/');
      }
      return RC_CONTINUE;
    }
    case REST_CB_TOO_LARGE: {
      entering("cgMsgSizeExceeded");
      failedOne();
      ItemNames in(d);
      char size[kSizeTextLength + 1] = "";
      const char* t = d && d->attrib ? itoca64(d->attrib->size, size, sizeof size) : nullptr;
      cuLogEvent(kEventFlags, d ? d->session : nullptr, kEvTooLarge, in.n.fs, in.n.hl, in.n.ll, str(t));
      return RC_CONTINUE;
    }
    case REST_CB_MOUNT_WAIT:
      entering("cgMsgWaitMsg");
      nlprintf(kMsgWaitMount);
      nlprintf(kMsgMountFailed);
      return RC_CONTINUE;
    case REST_CB_NQR_ACCEPTED:
      entering("cgMsgWaitForFiles");
      nlprintf(kMsgWaitFiles);
      std::fputc('\n', stdout);
      if (Trace[TR_GENERAL]) trPrintf(trSrcFile, __LINE__, "Waiting for restore files from the server...\n");
      return RC_CONTINUE;
    case REST_CB_NQR_CANNOT_CONTINUE: {
      entering("cgMsgRestartNotPossible");
      nlprintf(kMsgNoRestart1);
      nlprintf(kMsgNoRestart2);
      // The answer set belongs to the first message, though the second is printed last. Unlike
      // ask(), this passes RC_ABORT_BY_USER on unchanged, which also stops the restore.
      int a = CheckResp(kMsgNoRestart1);
      return a == 1 ? RC_RETRY : a == 2 ? RC_ABORT_BY_USER : a;
    }
    case REST_CB_QUERY_COUNT: {
      entering("cgMsgFilesProcessed");
      char count[kSizeTextLength + 1] = "";
      const char* t = d ? itoca64(d->count, count, sizeof count) : nullptr;
      nlprintf(kMsgQueryCount, str(t));
      return RC_CONTINUE;
    }
    case REST_CB_ENDED_180: {
      entering("cgMsgNullSymlink");
      ItemNames in(d);
      nlprintf(kMsgNullSymlink, in.n.full().c_str());
      return RC_CONTINUE;
    }
    case REST_CB_REOPEN_START: case REST_CB_REOPEN_WAITING: case REST_CB_REOPEN_STOP: case REST_CB_REOPENED:
    case REST_CB_REOPEN_GAVE_UP:
      entering("cgMsgReopen");
      return msgReopen(code, d);
    // An unknown code ends the whole process after logging and cleanup, so any new engine report
    // needs a case here first.
    default: {
      ItemNames in(d);
      cuLogEvent(kEventFlags, d ? d->session : nullptr, kEvUnknownCode, in.n.fs, in.n.hl, in.n.ll, code);
      ZqcNormalCleanUp(&zqvcCB);
      std::exit(-1);
    }
  }
}
