// Sending a transaction group and sorting out what the server refused
// (txnlist.h): the passes of PrivFlush2, the two outcome tables, the mount
// dialogue and the size test, and the list's flush, end and abort.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archiveverbs.h"
#include "backupverbs.h"
#include "clientoptions.h"
#include "confirm.h"
#include "datasend.h"
#include "pool.h"
#include "sendobj.h"
#include "sesscheck.h"
#include "session.h"
#include "timer.h"
#include "transerrno.h"
#include "trace.h"
#include "txnlist.h"
#include "txnlistimpl.h"
#include "txnverbs.h"
#include "zqtypes.h"

static const char trSrcFile[] = "txnflush.cpp";

namespace {

constexpr uint16_t kKindSubMask = ATTR_KIND_MASK | ATTR_SUB_MASK;
constexpr uint16_t kPlainDir = ATTR_KIND_DIR | ATTR_SUB_PLAIN;
constexpr uint8_t kSerStatic = 1, kSerSharedStatic = 2, kSerSharedDynamic = 3, kSerDynamic = 4;
constexpr uint8_t kObjFile = 1, kObjDir = 2;
constexpr uint8_t kQueryResponseBits = 0x03;  // binding result 3

// Codes that end the whole flush when an object comes back with them.
bool endsFlush(int state) {
  switch (state) {
    case RC_ABORT_BY_USER: case RC_NO_MEMORY: case 113: case 114: case 115: case RC_UNEXPECTED:
    case RC_PROTOCOL_ERROR: case RC_COMPRESSOR_UNAVAILABLE: case RC_COMM_NOT_AVAILABLE: case RC_NO_RECONNECT:
      return true;
    default:
      return false;
  }
}

// Codes after which sending the object again cannot help. A link target
// too long to store (128) is among them: it is not cut to fit.
bool failsObject(int state) {
  switch (state) {
    case RC_NOT_FOUND: case RC_ACCESS_DENIED: case RC_FIO_TOO_MANY_LINKS: case RC_OBJ_SKIPPED:
    case RC_MIGR_NOT_CHOSEN: case 800: case 802: case 803: case RC_PATH_TOO_LONG:
      return true;
    default:
      return false;
  }
}

int changingRetries(const TxnList* l) {
  const clientOptions* o = l->session ? l->session->sessGetOptions(l->session) : nullptr;
  return o ? o->maxRetries : 0;
}

uint8_t objTypeOf(const TxnBlock* b) {
  int kind = b->attrib.typeFlags & ATTR_KIND_MASK;
  int sub = b->attrib.typeFlags & ATTR_SUB_MASK;
  return kind == ATTR_KIND_DIR && sub != ATTR_SUB_SYMLINK ? kObjDir : kObjFile;
}

bool isStatisticsType(int t) {
  switch (t) {
    case BA_OBJ_FILE: case BA_OBJ_DIR: case BA_OBJ_ARCH_FILE: case BA_OBJ_MIGR_BACKUP: case BA_OBJ_MIGR_ARCHIVE:
    case BA_OBJ_ARCH_FILE_DEL: case BA_OBJ_MIGR_28: case BA_OBJ_ARCH_DIR:
      return true;
    default:
      return false;
  }
}

int spaceMgmt(TxnList* l, int code, TxnBlock* b) {
  if ((l->txnType & 0xFF) != TL_TXN_SPACEMGMT || !l->spaceMgmtCallback) return RC_CONTINUE;
  return l->spaceMgmtCallback(code, b, l->userData);
}

int sendIt(TxnList* l, TxnBlock* b) {
  Sess_o* s = l->session;
  b->bytesSent = pkMake64(0);
  int rc;
  switch (b->type) {
    case BA_OBJ_EXPIRE:
      rc = cuBackDel(s, b->fileSpec, objTypeOf(b), b->attrib.cgNumber);
      break;
    case BA_OBJ_ARCH_DELETE:
      rc = cuArchDel(s, b->objectId.hi, b->objectId.lo);
      break;
    case BA_OBJ_REBIND:
      rc = cuBackRebind(s, b->fileSpec, objTypeOf(b), b->attrib.cgNumber, static_cast<uint32_t>(b->newClass));
      break;
    case BA_OBJ_MIGRATE:
      // Binding result 3 (both low bits) marks attributes that came with a
      // query response: the server holds the object already. Results 1
      // and 2 also set one of those bits and must still be sent.
      if ((b->attrib.flags & kQueryResponseBits) == kQueryResponseBits) {
        rc = 0;
        break;
      }
      [[fallthrough]];
    case BA_OBJ_FILE: case BA_OBJ_DIR: case BA_OBJ_SYMLINK: case BA_OBJ_ARCH_FILE: case BA_OBJ_UPDATE:
    case BA_OBJ_MIGR_BACKUP: case BA_OBJ_MIGR_ARCHIVE: case BA_OBJ_ARCH_FILE_DEL: case BA_OBJ_MIGR_26:
    case BA_OBJ_MIGR_27: case BA_OBJ_MIGR_28: case BA_OBJ_ARCH_DIR: case BA_OBJ_MOUNTPOINT:
    case BA_OBJ_ARCH_SYMLINK: case BA_OBJ_ARCH_SYMLINK_DEL:
      rc = sdSendObj(s, b, l->callback, l->userData, l->confirm, static_cast<int>(l->compressAlways), l->idCache);
      break;
    default:
      TRACE(TR_TXN, "PrivFlush - Invalid kind %d\n", b->type);
      rc = RC_UNEXPECTED;
  }
  if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20265, fmGetFullName(b->fileSpec), rc);
  return rc;
}

// ---------------------------------------------------------------------------
// The mount dialogue: the server must wait for a volume for this object.

enum class Mount { Wait, Skip, End };

int askMount(TxnList* l, TxnBlock* b, int state) {
  b->state = state;
  return tlimpl::callBack(l, BACK_CB_MOUNT_WAIT, b);
}

// Skipping answers that the program should not give are still taken as
// the skip they name.
bool isSkip(int answer) {
  return answer == RC_MOUNT_SKIP || answer == RC_MOUNT_SKIP_VOLUME || answer == RC_MOUNT_SKIP_ALWAYS;
}

Mount HandleMediaWaitCallBack(TxnList* l, TxnBlock* b, int* endCode) {
  int asked = l->mountAsked;
  int answer = l->mountAnswer;
  if (answer == RC_MOUNT_WAIT && asked == 0) {
    answer = askMount(l, b, 0);
    l->mountAsked = 1;
  }
  Mount result = Mount::Wait;
  if (answer == RC_ABORT_BY_USER) {
    l->mountAnswer = answer;
    result = Mount::End;
  } else if (answer == RC_MOUNT_WAIT || answer == RC_MOUNT_WAIT_ALWAYS) {
    l->mountAnswer = answer;
    if (asked == 0) {
      int reply = askMount(l, b, 1);
      l->mountAsked = 1;
      if (reply == RC_ABORT_BY_USER) result = Mount::End;
      else if (isSkip(reply)) result = Mount::Skip;
    }
  } else if (isSkip(answer)) {
    if (answer == RC_MOUNT_SKIP_ALWAYS) l->mountAnswer = answer;
    else l->mountAnswer = RC_MOUNT_WAIT;
    result = Mount::Skip;
  } else {
    l->mountAnswer = RC_MOUNT_WAIT;
  }
  if (result == Mount::End) *endCode = RC_ABORT_BY_USER;
  return result;
}

int mountOutcome(TxnList* l, TxnBlock* b, int* endCode) {
  switch (HandleMediaWaitCallBack(l, b, endCode)) {
    case Mount::End:
      return TL_OUTCOME_END;
    case Mount::Skip:
      b->state = RC_OBJ_SKIPPED;
      return TL_FAIL;
    case Mount::Wait:
      break;
  }
  b->state = 0;
  b->mountWait = MEDIA_WAIT_YES;
  return l->waitAlone ? TL_AGAIN_NEW_TXN : TL_AGAIN;
}

// The size test: the server aborted for the size of the one object sent.
int DetermineAbortMetric(TxnList* l, TxnBlock* b, int reason, int* endCode) {
  auto failWith = [&](int state) {
    b->state = state;
    if (state == TL_REASON_SIZE) l->lastAbortReason = TL_REASON_SIZE;
    return TL_FAIL;
  };
  if (l->msgMode == 0) return failWith(reason);
  if (l->abortCount == TL_ABORTS_MAX) {
    *endCode = reason;
    return TL_OUTCOME_END;
  }
  l->abortCount++;
  if (reason == TL_REASON_SIZE12) return failWith(reason);
  uint64_t size = I64toU64(b->attrib.size);
  uint64_t average = l->committedCount >= 3 ? I64toU64(l->sentTotal) / static_cast<uint64_t>(l->committedCount)
                                            : uint64_t{TL_AVERAGE_FLOOR};
  // An object no larger than what usually goes through is not the cause.
  bool small = l->committedCount >= 3 ? size < average : size <= average;
  if (small) {
    *endCode = reason;
    return TL_OUTCOME_END;
  }
  return failWith(reason);
}

int endOperation(int reason, int* endCode) {
  *endCode = reason;
  return TL_OUTCOME_END;
}

// ---------------------------------------------------------------------------
// The vote: the ENDTXN test flag stands in for the server's abort.

// One line from standard input, read byte by byte so that nothing beyond
// it is taken from the descriptor.
std::string readLine() {
  std::string line;
  char c;
  while (line.size() < 64 && read(STDIN_FILENO, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

void testVote(uint8_t* vote, uint8_t* reason) {
  const trTestEntry& t = trTestVec[TT_ENDTXN];
  if (!t.set) return;
  if (t.value != 0) {
    *vote = TXN_VOTE_ABORT;
    *reason = static_cast<uint8_t>(t.value);
    return;
  }
  std::fputs("\nAbort txn? (y/n):", stdout);
  std::fflush(stdout);
  std::string answer = readLine();
  if (answer.empty() || (answer[0] != 'y' && answer[0] != 'Y')) return;
  *vote = TXN_VOTE_ABORT;
  std::fputs("\n   abortReasonCode:", stdout);
  std::fflush(stdout);
  *reason = static_cast<uint8_t>(std::atoi(readLine().c_str()));
}

// ---------------------------------------------------------------------------
// PrivFlush2 and its passes.

struct Pass {
  uint8_t vote = TXN_VOTE_COMMIT;
  uint8_t reason = 0;
  int sentInTxn = 0;
  uint64_t txnBytes = 0;
  timeval began{};
  TxnBlock* last = nullptr;  // the block visited last
  int lastNext = 0;          // the flags tlFindNextState gave it
  bool ended = false;        // the pass ends before the next block
  bool progressed = false;   // a transaction opened or a block was settled
};

// The flush ends with this code (negative: the session was lost).
struct Stop {
  bool stop = false;
  int rc = 0;
};

Stop stopWith(TxnList* l, int rc, bool abort) {
  if (abort) tlAbort(l);
  return Stop{true, rc};
}

// Reports a failed block and settles it (step b).
Stop settleFailed(TxnList* l, TxnBlock* b, Pass& p, int& remaining) {
  if (tlimpl::callBack(l, BACK_CB_FAILED, b) == RC_ABORT_BY_USER) return stopWith(l, RC_ABORT_BY_USER, true);
  if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20254, fmGetFullName(b->fileSpec), b->state);
  b->flags = TL_DONE;
  remaining--;
  p.progressed = true;
  if (l->txnOpen) p.ended = true;
  return {};
}

Stop beginTxn(TxnList* l, Pass& p) {
  Sess_o* s = l->session;
  int rc = l->enhanced ? cuBeginTxnEnhanced(s, l->groupBytes.hi, l->groupBytes.lo) : cuBeginTxn(s);
  if (rc > 0) return stopWith(l, rc, true);
  if (rc < 0) return stopWith(l, rc, false);
  l->txnOpen = 1;
  p.txnBytes = 0;
  p.progressed = true;
  GetTod(&p.began);
  return {};
}

// The file changed while it was read: what its serialization makes of it.
// Every attempt that found the file changed is counted, also the one a
// dynamic serialization stores as it is: a program that removes the local
// file once its copy is committed must know that the copy may differ.
void applySerialization(TxnList* l, TxnBlock* b) {
  b->changeRetries++;
  if (b->serialization == kSerDynamic) b->state = 0;
  else if (b->serialization == kSerStatic) b->flags |= TL_FAILED;
  else if (b->serialization == kSerSharedDynamic && b->changeRetries > changingRetries(l)) b->state = 0;
  // Stored as read: the program tells the user so, never as a plain success.
  if (b->state == 0) b->changedSent = 1;
}

// Whether a pending block is to be failed before it is sent.
bool failsBeforeSending(const TxnList* l, const TxnBlock* b) {
  if (b->state == RC_OBJECT_CHANGED && b->serialization == kSerStatic) return true;
  if (b->state == RC_OBJECT_CHANGED && b->changeRetries > changingRetries(l) && b->serialization == kSerSharedStatic)
    return true;
  return b->retries > TL_RETRIES_MAX;
}

// Step a: one pending block.
Stop visitPending(TxnList* l, TxnBlock* b, Pass& p) {
  if ((b->flags & TL_NEW_TXN) && l->txnOpen) {
    p.ended = true;
    return {};
  }
  if (p.sentInTxn > 0) {
    if (b->flags & TL_FIRST_ONLY) {
      p.ended = true;
      return {};
    }
    if (b->retries > 2) {
      b->flags |= TL_FIRST_ONLY;
      return {};
    }
  }
  if (failsBeforeSending(l, b)) {
    b->flags = TL_FAILED;
    return {};
  }
  if ((l->txnType & 0xFF) == TL_TXN_SPACEMGMT && l->spaceMgmtCallback) {
    int answer = spaceMgmt(l, BACK_CB_START, b);
    if (answer == RC_NO_MEMORY || answer == RC_UNEXPECTED || answer == 810 || answer == 827)
      return stopWith(l, answer, true);
    if (answer != RC_CONTINUE) {
      b->state = answer;
      b->flags = TL_FAILED;
      return {};
    }
  }
  if (!l->txnOpen) {
    Stop st = beginTxn(l, p);
    if (st.stop) return st;
  }
  int answer = tlimpl::callBack(l, BACK_CB_START, b);
  if (answer == RC_ABORT_BY_USER) return stopWith(l, RC_ABORT_BY_USER, true);
  if (answer != RC_CONTINUE) {
    // Anything but "send it" leaves the object unsent, and an unsent
    // object must never be committed (or deleted) as if it were sent.
    b->state = RC_OBJ_SKIPPED;
    b->flags |= TL_FAILED;
    return {};
  }
  b->changedSent = 0;
  b->state = sendIt(l, b);
  if (b->state == RC_ABORT_BY_USER) return stopWith(l, RC_ABORT_BY_USER, true);
  p.last = b;
  b->flags |= TL_SENT;
  if (b->state == RC_OBJECT_CHANGED) applySerialization(l, b);
  else b->retries++;
  p.txnBytes += I64toU64(b->bytesSent);
  p.sentInTxn++;
  if (b->state != 0 || (l->count > 1 && !(b->flags & TL_NEW_TXN))) {
    if (tlimpl::callBack(l, BACK_CB_SENT, b) == RC_ABORT_BY_USER) return stopWith(l, RC_ABORT_BY_USER, true);
  }
  if (b->state == 0) return {};
  if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20251, fmGetFullName(b->fileSpec), b->state);
  spaceMgmt(l, BACK_CB_FAILED, b);
  int endCode = 0;
  p.lastNext = tlFindNextState(b, &endCode);
  // The object's own failure aborts its transaction, so that none of it is
  // committed; the others go again. A confirm the server refused (157) is
  // no exception: the data sent before it is incomplete.
  p.vote = TXN_VOTE_ABORT;
  p.reason = TXN_REASON_CLIENT_ABORT;
  p.ended = true;
  if (p.lastNext == TL_OUTCOME_END) return Stop{true, endCode};
  return {};
}

Stop runPass(TxnList* l, Pass& p, int& remaining) {
  for (int i = 0; i < l->count && !p.ended; i++) {
    TxnBlock* b = &l->items[i];
    if (b->flags & TL_PENDING) {
      Stop st = visitPending(l, b, p);
      if (st.stop) return st;
      if (p.ended) break;
    }
    if (b->flags & TL_FAILED) {
      Stop st = settleFailed(l, b, p, remaining);
      if (st.stop) return st;
    }
  }
  return {};
}

Stop commitSent(TxnList* l, int& remaining) {
  for (int i = 0; i < l->count; i++) {
    TxnBlock* b = &l->items[i];
    if (!(b->flags & TL_SENT)) continue;
    b->flags = TL_DONE;
    remaining--;
    if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20261, fmGetFullName(b->fileSpec));
    if (spaceMgmt(l, BACK_CB_COMMITTED, b) == RC_ABORT_BY_USER) return stopWith(l, RC_ABORT_BY_USER, true);
    if (tlimpl::callBack(l, BACK_CB_COMMITTED, b) == RC_ABORT_BY_USER) return stopWith(l, RC_ABORT_BY_USER, true);
    if (isStatisticsType(b->type)) {
      if (b->bytesSent < l->smallest) l->smallest = b->bytesSent;
      if (b->bytesSent > l->largest) l->largest = b->bytesSent;
      l->sentTotal = Add64(l->sentTotal, b->bytesSent);
      l->readTotal = Add64(l->readTotal, b->bytesRead);
      l->committedCount++;
    }
    if (l->abortCount > 0) l->abortCount--;
  }
  return {};
}

// The end of a pass with an open transaction: the votes, and what they
// make of the blocks sent.
Stop endTxn(TxnList* l, Pass& p, int& remaining) {
  if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20256, p.vote, p.reason);
  TRACE(TR_CONFIRM, "PrivFlush2(): Number of cuConfirms this txn: %d .\n",
        static_cast<int>(zqGetNumberOfConfirmsDone(l->confirm)));
  l->txnOpen = 0;
  uint8_t vote = p.vote, reason = p.reason;
  int rc = cuEndTxn(l->session, &vote, &reason);
  if (rc != 0) {
    if (p.last) spaceMgmt(l, BACK_CB_FAILED, p.last);
    if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20257, rc);
    return Stop{true, rc};
  }
  testVote(&vote, &reason);
  if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20258, rc, vote, reason);
  timeval now{};
  GetTod(&now);
  l->timerRecord = TimerBlock{};
  l->timerRecord.code = TIMER_TXN_END;
  l->timerRecord.bytes = U64toI64(p.txnBytes);
  l->timerRecord.elapsed = SubTod(&now, &p.began);
  if (tlimpl::callBack(l, BACK_CB_STATS, baAsTxnBlock(&l->timerRecord)) == RC_ABORT_BY_USER)
    return stopWith(l, RC_ABORT_BY_USER, true);

  TxnBlock* last = p.last;
  if (last && (l->count == 1 || (last->flags & TL_NEW_TXN)) && last->state == 0) {
    last->state = vote == TXN_VOTE_COMMIT ? 0 : RC_TXN_ABORTED;
    if (tlimpl::callBack(l, BACK_CB_SENT, last) == RC_ABORT_BY_USER) return stopWith(l, RC_ABORT_BY_USER, true);
  }
  if (vote == TXN_VOTE_COMMIT) return commitSent(l, remaining);
  if (reason == TXN_REASON_CLIENT_ABORT) {
    if (last && !(last->flags & TL_FAILED) && p.lastNext != 0) last->flags = p.lastNext;
    for (int i = 0; i < l->count; i++) l->items[i].flags &= ~TL_SENT;
    return {};
  }
  l->waitAlone = 1 - l->notType6;
  l->mountAsked = 0;
  for (int i = 0; i < l->count; i++) {
    TxnBlock* b = &l->items[i];
    if (!(b->flags & TL_SENT)) continue;
    spaceMgmt(l, BACK_CB_FAILED, b);
    int endCode = 0;
    int next = tlFindAbortState(l, b, reason, p.sentInTxn, &endCode);
    if (next == TL_OUTCOME_END) {
      if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20263, fmGetFullName(b->fileSpec), endCode);
      return Stop{true, endCode};
    }
    b->flags = next;
  }
  return {};
}

int PrivFlush2(TxnList* l) {
  if (l->count == 0) return 0;
  // A flush run again after a reconnection leaves the objects it already
  // committed or reported alone: they must not be stored twice.
  int remaining = 0;
  for (int i = 0; i < l->count; i++) {
    TxnBlock* b = &l->items[i];
    if (b->flags & TL_DONE) continue;
    b->state = 0;
    b->flags = TL_PENDING;
    remaining++;
  }
  l->txnOpen = 0;
  for (;;) {
    Pass p;
    zqInitNumberOfConfirmsDone(l->confirm);
    zqStartTxnConfirmTimer(l->confirm);
    Stop st = runPass(l, p, remaining);
    if (st.stop) return st.rc;
    if (!l->txnOpen) {
      if (remaining == 0) return tlInit(l);
      // Every pending block either opens a transaction or is settled.
      if (!p.progressed) return RC_UNEXPECTED;
      continue;
    }
    st = endTxn(l, p, remaining);
    if (st.stop) return st.rc;
  }
}

void traceStatistics(const TxnList* l) {
  if (!Trace[TR_TXN] || l->committedCount == 0) return;
  auto ul = [](zqUint64_t v) { return static_cast<unsigned long>(I64toU64(v)); };
  unsigned long average = ul(l->sentTotal) / static_cast<unsigned long>(l->committedCount);
  int reduced = I64toU64(l->readTotal) == 0 ? 0 : 100 - Percent64(l->sentTotal, l->readTotal);
  trNlsPrintf(trSrcFile, __LINE__, 20235);
  trNlsPrintf(trSrcFile, __LINE__, 20236, ul(l->smallest));
  trNlsPrintf(trSrcFile, __LINE__, 20237, ul(l->largest));
  trNlsPrintf(trSrcFile, __LINE__, 20238, ul(l->readTotal));
  trNlsPrintf(trSrcFile, __LINE__, 20239, ul(l->sentTotal));
  trNlsPrintf(trSrcFile, __LINE__, 20240, l->committedCount);
  trNlsPrintf(trSrcFile, __LINE__, 20241, average);
  trNlsPrintf(trSrcFile, __LINE__, 20242, reduced);
  trNlsPrintf(trSrcFile, __LINE__, 20243, l->abortCount);
}

}  // namespace

namespace tlimpl {

int PrivFlush(TxnList* l) {
  int first = PrivFlush2(l);
  int rc = first;
  while (rc < 0) {
    l->txnOpen = 0;
    rc = ReopenSess(l->session, tlHandleReopenCallBack, l);
    if (rc == 0) rc = PrivFlush2(l);
  }
  if (rc == RC_NO_RECONNECT) {
    tlAbort(l);
    return first;
  }
  return rc;
}

}  // namespace tlimpl

int tlFindNextState(TxnBlock* b, int* endCode) {
  int st = b->state;
  if (st < 0 || endsFlush(st)) {
    if (st < 0 && Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20266, st);
    *endCode = st;
    return TL_OUTCOME_END;
  }
  if (failsObject(st)) return TL_FAIL;
  if (st == RC_COMPRESS_GREW) {
    b->compress = 0;
    return TL_AGAIN_FIRST;
  }
  if (st == RC_TXN_ABORTED) return TL_AGAIN;
  return TL_AGAIN_FIRST;
}

int tlFindAbortState(TxnList* l, TxnBlock* b, int reason, int sentInTxn, int* endCode) {
  auto aloneOrFail = [&]() {
    if (sentInTxn > 1) return static_cast<int>(TL_AGAIN_NEW_TXN);
    b->state = reason;
    return static_cast<int>(TL_FAIL);
  };
  switch (reason) {
    case 0: case 15:
      return TL_AGAIN;
    case TL_REASON_NO_MATCH: case 8: case 10:
      return aloneOrFail();
    case 4:
      // The server cannot take a link to a directory as such: the next
      // attempt presents it as a plain directory.
      if (sentInTxn <= 1 && (b->attrib.typeFlags & kKindSubMask) == (ATTR_KIND_DIR | ATTR_SUB_SYMLINK))
        b->attrib.typeFlags = static_cast<uint16_t>((b->attrib.typeFlags & ~kKindSubMask) | kPlainDir);
      return aloneOrFail();
    case TL_REASON_MOUNT:
      if (sentInTxn > 1 && l->waitAlone) return TL_AGAIN_NEW_TXN;
      return mountOutcome(l, b, endCode);
    case TL_REASON_SIZE: case TL_REASON_SIZE12:
      if (sentInTxn <= 1) return DetermineAbortMetric(l, b, reason, endCode);
      return TL_AGAIN_NEW_TXN;
    case TL_REASON_ESTIMATE:
      b->bigEstimate = 1;
      return TL_AGAIN;
    case 24:
      trNlsLogPrintf(trSrcFile, __LINE__, TR_TXN, 20270);
      trNlsLogPrintf(trSrcFile, __LINE__, TR_TXN, 20271);
      return endOperation(reason, endCode);
    case 25:
      trNlsLogPrintf(trSrcFile, __LINE__, TR_TXN, 20267);
      trNlsLogPrintf(trSrcFile, __LINE__, TR_TXN, 20268);
      trNlsLogPrintf(trSrcFile, __LINE__, TR_TXN, 20269);
      return endOperation(reason, endCode);
    case 1: case TL_REASON_CLIENT: case 5: case 7: case 14: case 16: case 17: case 18: case 29: case 30: case 38:
      return endOperation(reason, endCode);
    default:
      trNlsLogPrintf(trSrcFile, __LINE__, TR_TXN, 20272, reason);
      return endOperation(reason, endCode);
  }
}

int tlFlush(TxnList* l) {
  if (!l) return RC_BAD_ARG;
  if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20233, static_cast<int>(l->count));
  int rc = tlimpl::PrivFlush(l);
  if (rc != 0) return tlimpl::abandon(l, rc, 20234);
  traceStatistics(l);
  return 0;
}

int tlEnd(TxnList* l) {
  if (!l) return RC_BAD_ARG;
  if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20233, static_cast<int>(l->count));
  tlimpl::SpTrDestroy(l);
  int rc = tlimpl::PrivFlush(l);
  if (l->lastAbortReason == TL_REASON_SIZE) rc = TL_REASON_SIZE;
  tlDestroyMP(l);
  if (rc != 0) return tlimpl::abandon(l, rc, 20234);
  traceStatistics(l);
  tlimpl::resetStatistics(l);
  l->count = l->renameCount = 0;
  l->groupBytes = pkMake64(0);
  l->spaceMgmtCallback = nullptr;
  return 0;
}

void tlAbort(TxnList* l) {
  if (!l) return;
  if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20222, static_cast<int>(l->count));
  tlimpl::SpTrDestroy(l);
  if ((l->txnType & 0xFF) == TL_TXN_SPACEMGMT && l->spaceMgmtCallback)
    for (int i = 0; i < l->count; i++) spaceMgmt(l, BACK_CB_FAILED, &l->items[i]);
  tlDestroyMP(l);
  tlimpl::resetStatistics(l);
  l->count = l->renameCount = 0;
  l->groupBytes = pkMake64(0);
  l->spaceMgmtCallback = nullptr;
  if (l->txnOpen) {
    uint8_t vote = TXN_VOTE_ABORT, reason = TXN_REASON_CLIENT_ABORT;
    int rc = cuEndTxn(l->session, &vote, &reason);
    if (rc != 0 && Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 20257, rc);
    l->txnOpen = 0;
    TRACE(TR_CONFIRM, "tlAbort(): cuEndTxn(): rc=%d .\n", rc);
  }
  TRACE(TR_CONFIRM, "tlAbort(): Number of cuConfirms this txn: %d .\n",
        static_cast<int>(zqGetNumberOfConfirmsDone(l->confirm)));
}
