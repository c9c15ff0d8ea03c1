// The backup progress display of the command-line client.
#include "backprogress.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "attrib.h"
#include "clcprompt.h"
#include "clientoptions.h"
#include "nls.h"
#include "numfmt.h"
#include "objectname.h"
#include "optobject.h"
#include "platsvc.h"
#include "rcmsg.h"
#include "restpath.h"
#include "sendobj.h"
#include "sesscheck.h"
#include "strutil.h"
#include "trace.h"
#include "zqtypes.h"

// Turns the engine's backup callbacks into terminal output, running totals and an answer that
// tells the engine how to go on. BackNotifyFunc receives each callback, picks a handler by its
// code and passes the handler's result through a stop-key check, which can replace it with an
// abort. The handlers share one CgBackupStatus, which cgInitBackupStatus must fill before the
// first callback and cgCleanupBackupStatus releases afterwards. For one object, the start handler
// prints its line, timer reports move the percentage behind it, and the sent handler ends it with
// an outcome. Totals change on commit or failure, not on sending.
static const char trSrcFile[] = "backprogress.cpp";

// All pictures must have the same length: cgMsgStart measures only the first one, and each drawing
// overwrites the one before. Each takes exactly one int, so 7 percent in the first style gives
// "<07%> [-  ]", 11 characters.
const char progressStyles[CG_STYLE_COUNT][CG_STYLE_SIZE] = {
    "<%02d%%> [-  ]", "<%02d%%> [ - ]", "<%02d%%> [  -]", "<%02d%%> [ - ]"};

namespace {

// Message numbers for nlprintf and its relatives. The arguments at each call have to match what
// the message text takes, which the compiler cannot check.
enum : unsigned {
  kMsgRetries = 11123,
  kMsgNormalFile = 11124,
  kMsgArchiveMigrated = 11125,
  kMsgSymlink = 11126,
  kMsgDirectory = 11127,
  kMsgExpiring = 11128,
  kMsgArchDelete = 11129,
  kMsgRebinding = 11130,
  kMsgUpdating = 11131,
  kMsgMountPoint = 11132,
  kMsgSpecialFile = 11138,
  kMsgObjectLine = 11167,
  kMsgDeleted = 11137,
  kMsgNotDeleted = 1229,
  kMsgRootName = 1115,
  kMsgTraceFailed = 21958,
  kMsgFailedObject = 1228,
  kMsgCode175 = 1136,
  kMsgChangedWhileRead = 14037,
  kMsgTimeClamped = 14061,
  kMsgStoredChanged = 14062,
  kMsgReason12 = 1312,
  kMsgTraceProcessed = 21959,
  kMsgInspectedCount = 1898,
  kMsgSentOk = 11119,
  kMsgSentVanished = 11116,
  kMsgSentChanged = 11117,
  kMsgSentInUse = 11118,
  kMsgSentOther = 11122,
  kMsgTraceSent = 21956,
  kMsgMountFailed = 1114,
  kMsgReopenStart = 1809,
  kMsgReopenWait = 11025,
  kMsgReopened = 11551,
  kMsgReopenGaveUp = 11552,
  kMsgPrepStart = 1445,
  kMsgPrepDone = 1446,
  kMsgTraceUnhandled = 21960,
  kMsgStopKey = 11350,
};

constexpr int kSizeTextLength = 35;
constexpr int kVerbose = 4;
// kRcUnhandled is an answer BackNotifyFunc gives; the kRc values below it are compared with the
// state of a TxnBlock.
constexpr int kRcUnhandled = 131;
constexpr int kRcRootName = 185;
constexpr int kRcServerReason12 = 12;
constexpr int kRcCode175 = 175;
constexpr int kRcVanished = 152;
constexpr int kRcInUse = 155;

// The trace shows this helper's own line number, so the name passed in is what identifies the
// caller.
void entering(const char* name) {
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "Entering --> %s\n", name);
}

// These three accept a missing block or file specification and give an empty string, so the
// handlers can print names without testing first.
const char* fsOf(const TxnBlock* b) { return b && b->fileSpec ? b->fileSpec->fs : ""; }
const char* hlOf(const TxnBlock* b) { return b && b->fileSpec ? b->fileSpec->hl : ""; }
const char* llOf(const TxnBlock* b) { return b && b->fileSpec ? b->fileSpec->ll : ""; }

std::string fullNameOf(const TxnBlock* b) {
  const char* name = b && b->fileSpec ? fmGetFullName(b->fileSpec) : nullptr;
  return name ? name : "";
}

void traceNamed(const char* what, const TxnBlock* b) {
  if (Trace[TR_AUDIT]) trPrintf(trSrcFile, __LINE__, "%s %s%s%s\n", what, fsOf(b), hlOf(b), llOf(b));
}

// A message about the object on a line of its own, below its object line.
void ownLine(unsigned msg, const TxnBlock* b) {
  // The first newline leaves the object line, where the indicator may still stand.
  std::fputc('\n', stdout);
  nlprintf(msg, fsOf(b), hlOf(b), llOf(b));
  std::fputc('\n', stdout);
}

bool verbose(const CgBackupStatus* s) { return s->verbosity != 0; }
bool showsIndicator(const CgBackupStatus* s) { return verbose(s) && !s->outputRedirected; }

// The action word of an object line; 0 for a kind that has none.
unsigned actionWord(const TxnBlock* b) {
  // Only the file kinds in this first group are split by attribute into normal and special;
  // BA_OBJ_MIGRATE has the normal word whatever its attributes say.
  switch (b->type) {
    case BA_OBJ_FILE: case BA_OBJ_ARCH_FILE: case BA_OBJ_MIGR_BACKUP: case BA_OBJ_ARCH_FILE_DEL:
      return (b->attrib.typeFlags & ATTR_KIND_MASK) == ATTR_KIND_SPECIAL ? kMsgSpecialFile : kMsgNormalFile;
    case BA_OBJ_MIGRATE: return kMsgNormalFile;
    case BA_OBJ_DIR: case BA_OBJ_ARCH_DIR: return kMsgDirectory;
    case BA_OBJ_SYMLINK: case BA_OBJ_ARCH_SYMLINK: case BA_OBJ_ARCH_SYMLINK_DEL: return kMsgSymlink;
    case BA_OBJ_EXPIRE: return kMsgExpiring;
    case BA_OBJ_ARCH_DELETE: return kMsgArchDelete;
    case BA_OBJ_REBIND: return kMsgRebinding;
    case BA_OBJ_UPDATE: case BA_OBJ_MIGR_26: case BA_OBJ_MIGR_27: return kMsgUpdating;
    case BA_OBJ_MIGR_ARCHIVE: case BA_OBJ_MIGR_28: return kMsgArchiveMigrated;
    case BA_OBJ_MOUNTPOINT: return kMsgMountPoint;
    default: return 0;
  }
}

bool deletesLocal(int type) {
  return type == BA_OBJ_ARCH_FILE_DEL || type == BA_OBJ_MIGR_28 || type == BA_OBJ_ARCH_SYMLINK_DEL;
}

// Kinds that add to the sent count and the byte totals. Every kind in deletesLocal is here too, so
// an object whose local copy is removed still counts as sent.
bool countsAsSent(int type) {
  switch (type) {
    case BA_OBJ_FILE: case BA_OBJ_DIR: case BA_OBJ_SYMLINK: case BA_OBJ_ARCH_FILE: case BA_OBJ_MIGRATE:
    case BA_OBJ_MIGR_BACKUP: case BA_OBJ_MIGR_ARCHIVE: case BA_OBJ_ARCH_DIR: case BA_OBJ_MOUNTPOINT:
    case BA_OBJ_ARCH_SYMLINK: case BA_OBJ_ARCH_FILE_DEL: case BA_OBJ_MIGR_28: case BA_OBJ_ARCH_SYMLINK_DEL:
      return true;
    default:
      return false;
  }
}

void deleteLocal(const TxnBlock* b) {
  std::string name = fullNameOf(b);
  // The file is compared again just before deletion: if it has changed since it was stored, the
  // server's copy no longer stands for it and the local one is kept.
  bool keep = !baStillAsStored(b);
  bool ok = !keep && fioDelete(b->fileSpec) == 0;
  // A kept file and a failed deletion both print "Unsuccessful"; only the kept one gets the
  // further message on stderr. Neither changes the failure count.
  nlprintf(kMsgDeleted, ok ? "Successful" : "Unsuccessful", name.c_str());
  if (keep) nlfprintf(stderr, kMsgNotDeleted, name.c_str());
}

// Q typed twice stops the command; any other key after the first Q goes on.
int checkStopKey(CgBackupStatus* s, int result) {
  // The keyboard is left alone when output is quiet or redirected, and until the key timer has run
  // out, so that a callback for every object does not cost a keyboard poll.
  if (!showsIndicator(s) || !zqHasTimerPopped(s->keyTimer)) return result;
  return cgStopKeyTyped() ? RC_ABORT_BY_USER : result;
}

}  // namespace

bool cgStopKeyTyped(void) {
  char key = 0;
  if (!psKeyhit(&key) || (key != 'Q' && key != 'q')) return false;
  nlprintf(kMsgStopKey);
  // Flushed before the second key is read, so that the user sees the question that key answers.
  std::fflush(stdout);
  int second = psGetkey();
  return second == 'Q' || second == 'q';
}

void cgDrawIndicator(uint16_t* style, zqUint64_t done, zqUint64_t total) {
  int p = Percent64(done, total);
  // Kept to two digits so that the picture's width never grows. An object that grew while being
  // read can pass its recorded size: 1200 bytes done of 1000 would be 120 percent and shows as 99.
  if (p > 99) p = 99;
  char picture[CG_STYLE_SIZE + 8];
  // The pictures are this file's own constant formats, each taking one int.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(picture, sizeof picture, progressStyles[*style % CG_STYLE_COUNT], p);
#pragma GCC diagnostic pop
  int n = putString(picture);
  // Steps back over what was just written, so the next picture or the outcome message lands in the
  // same place.
  doBackSpace(n, 0);
  std::fflush(stdout);
  *style = static_cast<uint16_t>((*style + 1) % CG_STYLE_COUNT);
}

// Overwrites the whole block, so a block already in use must go through cgCleanupBackupStatus
// first or its timers are lost. The global option object and zqvcCB are read here, once, and have
// to be set up before the call.
void cgInitBackupStatus(CgBackupStatus* s) {
  if (!s) return;
  entering("cgInitBackupStatus");
  *s = CgBackupStatus{};
  s->stats = &zqvcStatVar;
  const clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  // Any message mode other than kVerbose becomes 0, which is what verbose() tests.
  s->verbosity = static_cast<uint8_t>(o && o->msgMode == kVerbose ? kVerbose : 0);
  s->outputRedirected = zqvcCB.outputRedirected;
  s->lastMountAnswer = RC_CONTINUE;
  s->indicatorTimer = zqCreateTimer();
  s->screenRows = zqvcCB.screenRows;
  s->screenColumns = zqvcCB.screenColumns;
  s->keyTimer = zqCreateTimer();
  s->mountWait = &zqvcCB.mountWait;
  // Points into zqvcCB rather than copying: cgMsgFailed writes 0 through it, and that has to reach
  // the rest of the program.
  s->noFailure = &zqvcCB.waitAnswer;
  // Taken as it stands now. While it is null, cgMsgWait returns the user's answer without checking
  // the session.
  s->session = zqvcCB.session;
  s->perfOn = trTestVec[TT_PERFMON].set ? 1 : 0;
  if (s->perfOn) initPerformanceCounterData(&s->perf);
  // The stop key is looked for from the start, not only once an object is
  // sent: an incremental that finds nothing changed can run long too.
  if (showsIndicator(s)) zqStartTimer(s->keyTimer, CG_TIMER_SECONDS);
}

// Releases only what the block owns, the two timers and the performance data; the statistics,
// session and zqvcCB fields it points to belong to others.
void cgCleanupBackupStatus(CgBackupStatus* s) {
  if (!s) return;
  zqDestroyTimer(s->indicatorTimer);
  zqDestroyTimer(s->keyTimer);
  s->indicatorTimer = s->keyTimer = nullptr;
  if (s->perfOn) cleanupPerformanceCounterData(&s->perf);
}

int cgMsgStart(TxnBlock* b, CgBackupStatus* s) {
  entering("cgMsgStart");
  if (!verbose(s)) return RC_CONTINUE;
  // With redirected output the current size stays 0 from initialization, and no timer is started.
  if (!s->outputRedirected) {
    s->currentSent = pkMake64(0);
    s->currentSize = b->attrib.size;
    s->indicatorStyle = 0;
    zqStartTimer(s->indicatorTimer, CG_TIMER_SECONDS);
    zqStartTimer(s->keyTimer, CG_TIMER_SECONDS);
  }
  uint8_t printed = 0;
  if (b->retries != 0 || b->changeRetries != 0)
    printed = static_cast<uint8_t>(printed + nlprintf(kMsgRetries, b->retries + b->changeRetries));
  if (unsigned word = actionWord(b)) printed = static_cast<uint8_t>(printed + nlprintf(word));
  char size[kSizeTextLength + 1];
  const char* sizeText = itoca64(b->attrib.size, size, sizeof size);
  printed = static_cast<uint8_t>(printed + nlprintf(kMsgObjectLine, sizeText ? sizeText : "",
                                                    strCheckRoot(fsOf(b), hlOf(b)), hlOf(b), llOf(b)));
  // The indicator needs room behind the name on the same line.
  int columns = s->screenColumns > 0 ? s->screenColumns : 1;
  // Column after which the indicator no longer fits. The format string is 14 long, so 80 columns
  // give 80 - 16 + 2 = 66: a line ending at column 70 moves the indicator to a new line, one
  // ending at 60 does not. The format is 3 longer than the drawn picture, which leaves some slack.
  int room = columns - (static_cast<int>(std::strlen(progressStyles[0])) + 2) + 2;
  if (!s->outputRedirected && printed % columns > room) std::fputc('\n', stdout);
  std::fflush(stdout);
  return RC_CONTINUE;
}

int cgMsgCommitted(TxnBlock* b, CgBackupStatus* s) {
  entering("cgMsgCommitted");
  traceNamed("Committed", b);
  zqvcStat_t* st = s->stats;
  switch (b->type) {
    // Expirations, deletions and rebinds return here, since the time and content messages and the
    // byte totals below concern objects whose data or attributes were sent.
    case BA_OBJ_EXPIRE: case BA_OBJ_ARCH_DELETE: st->kind5++; return RC_CONTINUE;
    case BA_OBJ_REBIND: st->kind8++; return RC_CONTINUE;
    default: break;
  }
  // The record keeps times from 1970 to 2106 only; one outside went as the
  // nearest end, which the user must hear of.
  if (!fioTimesFitRecord(&b->attrib)) nlprintf(kMsgTimeClamped, strCheckRoot(fsOf(b), hlOf(b)), hlOf(b), llOf(b));
  if (b->changedSent) nlprintf(kMsgStoredChanged, strCheckRoot(fsOf(b), hlOf(b)), hlOf(b), llOf(b));
  if (b->type == BA_OBJ_UPDATE || b->type == BA_OBJ_MIGR_27) {
    st->kind9++;
    return RC_CONTINUE;
  }
  // The local file is removed only on commit; at the sent stage the transaction could still fail
  // and the server would hold no copy.
  if (deletesLocal(b->type)) deleteLocal(b);
  if (!countsAsSent(b->type)) return RC_CONTINUE;
  st->bytesBeforeCompression = Add64(st->bytesBeforeCompression, b->bytesRead);
  st->bytesAfterCompression = Add64(st->bytesAfterCompression, b->bytesSent);
  st->sent++;
  if (s->perfOn) {
    s->perf.objectBytes = Add64(s->perf.objectBytes, b->bytesRead);
    s->perf.objects++;
    reportPerformanceCounterData(&s->perf);
  }
  return RC_CONTINUE;
}

int cgMsgFailed(TxnBlock* b, CgBackupStatus* s) {
  entering("cgMsgFailed");
  traceNamed("Failed", b);
  // This state is not counted as a failure: it leaves the counters and noFailure alone and is
  // shown only in verbose mode. All other states are reported even in quiet mode.
  if (b->state == kRcRootName) {
    if (Trace[TR_GENERAL] || Trace[TR_AUDIT])
      trNlsPrintf(trSrcFile, __LINE__, kMsgTraceFailed, fsOf(b), hlOf(b), llOf(b), b->state);
    if (verbose(s)) {
      nlprintf(kMsgRootName, fullNameOf(b).c_str());
      std::fputc('\n', stdout);
    }
    return RC_CONTINUE;
  }
  s->stats->failed++;
  s->fsFailures++;
  if (s->noFailure) *s->noFailure = 0;
  nlprintf(kMsgFailedObject, fsOf(b), hlOf(b), llOf(b));
  if (Trace[TR_GENERAL]) trNlsPrintf(trSrcFile, __LINE__, kMsgTraceFailed, fsOf(b), hlOf(b), llOf(b), b->state);
  switch (b->state) {
    case kRcCode175: nlfprintf(stderr, kMsgCode175); break;
    case RC_OBJECT_CHANGED: nlfprintf(stderr, kMsgChangedWhileRead, fsOf(b), hlOf(b), llOf(b)); break;
    case kRcServerReason12: nlfprintf(stderr, kMsgReason12, fsOf(b), hlOf(b), llOf(b)); break;
    default: ProcessError2(b->state, s->session, fsOf(b), hlOf(b), llOf(b), 0, trSrcFile, __LINE__);
  }
  return RC_CONTINUE;
}

int cgMsgTimer(TimerBlock* t, CgBackupStatus* s) {
  entering("cgMsgTimer");
  zqvcStat_t* st = s->stats;
  // Transfer totals are kept in every mode, so this comes before the tests that decide on drawing.
  if (t->code == TIMER_DATA_VERB) {
    st->transferTime += t->elapsed;
    st->bytesTransferred = Add64(st->bytesTransferred, t->bytes);
    if (s->perfOn) {
      s->perf.bytesSent = Add64(s->perf.bytesSent, t->bytes);
      reportPerformanceCounterData(&s->perf);
    }
  }
  bool draws = (t->code == TIMER_DATA_VERB && t->stage == TIMER_STAGE_PLAIN) || t->code == TIMER_PROGRESS;
  // A zero size means an empty object or no object line yet, and there is no percentage to work
  // out.
  if (!showsIndicator(s) || !draws || s->currentSize == pkMake64(0)) return RC_CONTINUE;
  // Added before the timer is asked, so reports that draw nothing still count. With 1000 bytes in
  // reports of 300, 300 and 200 and the timer running out at the third, the first picture drawn
  // shows 80 percent.
  s->currentSent = Add64(s->currentSent, t->bytes);
  if (!zqHasTimerPopped(s->indicatorTimer)) return RC_CONTINUE;
  cgDrawIndicator(&s->indicatorStyle, s->currentSent, s->currentSize);
  return RC_CONTINUE;
}

int cgMsgProcessed(TxnBlock* b, CgBackupStatus* s) {
  entering("cgMsgProcessed");
  traceNamed("Processed", b);
  if (Trace[TR_GENERAL]) trNlsPrintf(trSrcFile, __LINE__, kMsgTraceProcessed, fsOf(b), hlOf(b), llOf(b));
  s->stats->inspected++;
  if (verbose(s) && s->stats->inspected % CG_INSPECTED_EVERY == 0) {
    char count[16];
    const char* text = numFormatUint32ToString(s->stats->inspected, count, sizeof count, 0);
    nlprintf(kMsgInspectedCount, text ? text : "");
  }
  return RC_CONTINUE;
}

int cgMsgSent(TxnBlock* b, CgBackupStatus* s) {
  entering("cgMsgSent");
  if (!verbose(s)) return RC_CONTINUE;
  s->currentSent = pkMake64(0);
  switch (b->state) {
    case 0:
      // State 0 with changedSent set means the object went through although it changed meanwhile,
      // so it gets the changed message instead of the plain success one.
      if (b->changedSent) ownLine(kMsgSentChanged, b);
      else nlprintf(kMsgSentOk);
      break;
    case kRcVanished: ownLine(kMsgSentVanished, b); break;
    case RC_OBJECT_CHANGED: ownLine(kMsgSentChanged, b); break;
    case kRcInUse: ownLine(kMsgSentInUse, b); break;
    default:
      nlprintf(kMsgSentOther, b->state);
      if (Trace[TR_GENERAL]) trNlsPrintf(trSrcFile, __LINE__, kMsgTraceSent, b->state);
  }
  return RC_CONTINUE;
}

int cgMsgWait(TxnBlock* b, CgBackupStatus* s) {
  entering("cgMsgWait");
  if (Trace[TR_AUDIT]) trPrintf(trSrcFile, __LINE__, "Wait for Tape ==> %s%s%s\n", fsOf(b), hlOf(b), llOf(b));
  if (b->state != 0) {
    nlprintf(kMsgMountFailed);
    return RC_CONTINUE;
  }
  std::string name = fullNameOf(b);
  int answer = ciDoMountPrompt(name.c_str(), "N/A", "N/A", 0, 0);
  s->lastMountAnswer = answer;
  if (!s->session) return answer;
  // The prompt can stay open for long, so the session is checked before the engine uses it again.
  // An error there overrides the user's answer, which remains in lastMountAnswer.
  int rc = CheckSession(s->session, 0);
  return rc != 0 ? rc : answer;
}

// Prints whatever the verbosity, as the status block is not consulted. Only the waiting message
// uses the record's text, and a missing record or text prints as empty.
int cgMsgReopen(int code, TxnReopenRecord* r, CgBackupStatus*) {
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "Entering --> cgMsgReopen, msgType = %d\n", code);
  const char* text = r && r->text ? r->text : "";
  switch (code) {
    case BACK_CB_REOPEN_START:
      std::fputc('\n', stdout);
      nlprintf(kMsgReopenStart);
      std::fflush(stdout);
      break;
    case BACK_CB_REOPEN_WAIT:
      nlprintf(kMsgReopenWait, text);
      std::fflush(stdout);
      break;
    case BACK_CB_REOPEN_STOP: std::fputc('\n', stdout); break;
    case BACK_CB_REOPENED: nlprintf(kMsgReopened); break;
    case BACK_CB_REOPEN_GAVE_UP: nlprintf(kMsgReopenGaveUp); break;
    default: break;
  }
  return RC_CONTINUE;
}

int cgMsgStatus(TxnPrepRecord* r, CgBackupStatus* s) {
  entering("cgMsgStatus");
  if (r->stage == PREP_STAGE_START) nlprintf(kMsgPrepStart, s->stats->inspected);
  if (r->stage == PREP_STAGE_DONE) nlprintf(kMsgPrepDone, s->stats->inspected);
  return RC_CONTINUE;
}

// The code decides what record really points to, so a new code needs the matching baRecordAs type
// here. Without a status block nothing is shown or counted and the backup goes on.
int BackNotifyFunc(int code, TxnBlock* record, void* statusBlock) {
  auto* s = static_cast<CgBackupStatus*>(statusBlock);
  if (!s) return RC_CONTINUE;
  int result;
  switch (code) {
    case BACK_CB_START: result = cgMsgStart(record, s); break;
    case BACK_CB_COMMITTED: result = cgMsgCommitted(record, s); break;
    case BACK_CB_FAILED: result = cgMsgFailed(record, s); break;
    case BACK_CB_STATS: result = cgMsgTimer(baRecordAs<TimerBlock>(record), s); break;
    case BACK_CB_EXAMINED: result = cgMsgProcessed(record, s); break;
    case BACK_CB_SENT: result = cgMsgSent(record, s); break;
    case BACK_CB_MOUNT_WAIT: result = cgMsgWait(record, s); break;
    case BACK_CB_FLUSH_FAILED: result = RC_CONTINUE; break;
    case BACK_CB_REOPEN_START: case BACK_CB_REOPEN_WAIT: case BACK_CB_REOPEN_STOP: case BACK_CB_REOPENED:
    case BACK_CB_REOPEN_GAVE_UP:
      result = cgMsgReopen(code, baRecordAs<TxnReopenRecord>(record), s);
      break;
    case BACK_CB_SYSTEM_DRIVE: result = cgMsgStatus(baRecordAs<TxnPrepRecord>(record), s); break;
    default:
      if (Trace[TR_GENERAL]) trNlsPrintf(trSrcFile, __LINE__, kMsgTraceUnhandled, code);
      result = kRcUnhandled;
  }
  // Runs after every handler and also for unhandled codes; a confirmed stop replaces the handler's
  // result, whatever it was.
  return checkStopKey(s, result);
}
