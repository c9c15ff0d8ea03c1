// Confirm timers.
#include "confirm.h"

#include "heap.h"
#include "session.h"
#include "trace.h"

// Decides when a confirm verb is due by polling a timer, with no signal or thread involved. Setup
// derives the intervals of a ConfirmSettings record and makes its timer, the start routine stamps
// that timer with the current second, and a poll compares the clock with the stamp. A record goes
// through create, setup, start and poll in that order; before setup, start and poll return without
// effect. The clock and its scale are file-wide, so replacing either one affects all records at
// once.
static const char trSrcFile[] = "confirm.cpp";

namespace {

constexpr int kSecondMs = 1000;
int secondMs = kSecondMs;

// Seconds of secondMs milliseconds each on the monotonic clock.
time_t monotonicSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  if (secondMs == kSecondMs) return ts.tv_sec;
  // Whole milliseconds first, so that a short test second still counts evenly: at 12.34 s with
  // secondMs 100 this is 12340 / 100 = 123.
  int64_t ms = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  return static_cast<time_t>(ms / secondMs);
}

zqConfirmClock_t confirmClock = monotonicSeconds;

// The transaction timer runs on the confirm clock: zqTimer_t's record,
// started and polled here, so that a test can move the clock. On the
// default clock this is exactly zqStartTimer and zqHasTimerPopped.
void startTimer(zqTimer_t* timer, uint32_t seconds) {
  timer->start = confirmClock();
  timer->duration = seconds;
  timer->active = 1;
}

// A pop rearms the timer from now, not from the moment it was due, so missed intervals are not
// made up: started at 100 for 10 seconds and polled at 135, it pops once and is next due at 145.
// It keeps its old duration until startTimer runs again. A duration of 0 never pops.
bool timerPopped(zqTimer_t* timer) {
  if (!timer->active || timer->duration <= 0.0) return false;
  time_t now = confirmClock();
  if (static_cast<double>(now - timer->start) < timer->duration) return false;
  timer->start = now;
  return true;
}

uint32_t regularInterval(const ConfirmSettings* s) {
  if (trTestVec[TT_CONFIRMTXNTIME].set) {
    uint32_t v = trTestVec[TT_CONFIRMTXNTIME].value;
    return v ? v : static_cast<uint32_t>(CONFIRM_REGULAR_DEFAULT);
  }
  if (s->commTimeout == 0) return CONFIRM_REGULAR_DEFAULT;
  // Must come before the subtraction, which is unsigned and would wrap for a time-out below the
  // margin. A time-out of 30 gives 20, one of 54 gives 44, and from 55 on the result stays at 45.
  if (s->commTimeout <= CONFIRM_TIMEOUT_MARGIN) return 0;
  if (s->commTimeout < CONFIRM_TIMEOUT_CAP) return s->commTimeout - CONFIRM_TIMEOUT_MARGIN;
  return CONFIRM_REGULAR_DEFAULT;
}

}  // namespace

uint32_t zqSessionCommTimeout(Sess_o* session) {
  // The 0 for an unannounced time-out makes regularInterval choose its default; it does not turn
  // confirms off.
  if (!session || !session->sessTestFuncMap(session, FM_ENHANCED)) return 0;
  return session->sessGetUint32(session, sfCommTimeout);
}

ConfirmSettings* zqCreateConfirmSettings(int compressionMode, uint32_t commTimeout, int largeVerbs) {
  auto* s = static_cast<ConfirmSettings*>(ZQV_CALLOC(1, sizeof(ConfirmSettings)));
  if (!s) return nullptr;
  s->compressionMode = compressionMode;
  s->commTimeout = commTimeout;
  s->largeVerbs = largeVerbs;
  return s;
}

void zqSetupConfirmThresholds(ConfirmSettings* s) {
  if (!s) return;
  s->initialInterval =
      trTestVec[TT_CONFIRMINIT].set ? trTestVec[TT_CONFIRMINIT].value : static_cast<uint32_t>(CONFIRM_INITIAL_DEFAULT);
  s->regularInterval = regularInterval(s);
  if (trTestVec[TT_CONFIRMTXNTIME].set)
    TRACE(TR_CONFIRM, "zqSetupConfirmThesholds(): Time betwen Txn cuConfirms = %d Seconds.\n",
          static_cast<int>(s->regularInterval));
  s->confirmsThisTxn = 0;
  s->firstPassed = 0;
  s->txnTimerRunning = 1;
  s->reserved1 = 1;
  // A second setup keeps the existing timer, and with it the old start and duration until the next
  // start. If no timer can be made, the pointer stays null and the start and poll routines return
  // early. confirmsTotal is left alone, since it counts over the record's whole life.
  if (!s->txnTimer) s->txnTimer = zqCreateTimer();
  TRACE(TR_CONFIRM,
        "zqSetupConfirmThesholds(): Confirm Parameters: \n\n"
        "   Calculation Method               : Total Txn Time\n"
        "   Compression Mode                 : %s\n"
        "   Extended Verbs Used              : %s\n"
        "   Server Comm Timeout              : %d Seconds\n"
        "   Time Before Initial cuConfirm    : %d Seconds\n"
        "   Maximum cuConfirm/cuEndtxn Time  : %d Seconds\n",
        s->compressionMode ? "On" : "Off", s->largeVerbs ? "Yes" : "No", static_cast<int>(s->commTimeout),
        static_cast<int>(s->initialInterval), static_cast<int>(s->regularInterval));
}

void zqStartTxnConfirmTimer(ConfirmSettings* s) {
  if (!s || !s->txnTimer || s->regularInterval == 0) return;
  startTimer(s->txnTimer, s->firstPassed ? s->regularInterval : s->initialInterval);
  s->txnTimerRunning = 1;
}

int zqHasTxnConfirmTimerPopped(ConfirmSettings* s) {
  if (!s || !s->txnTimer || !s->txnTimerRunning) return 0;
  if (!timerPopped(s->txnTimer)) return 0;
  s->firstPassed = 1;
  return 1;
}

void zqIncrNumberOfConfirmsDone(ConfirmSettings* s) {
  if (!s) return;
  s->confirmsThisTxn++;
  s->confirmsTotal++;
}

void zqInitNumberOfConfirmsDone(ConfirmSettings* s) {
  if (s) s->confirmsThisTxn = 0;
}

uint32_t zqGetNumberOfConfirmsDone(ConfirmSettings* s) { return s ? s->confirmsThisTxn : 0; }

uint32_t zqGetTotalConfirmsDone(ConfirmSettings* s) { return s ? s->confirmsTotal : 0; }

void zqStartObjConfirmTimer(ConfirmSettings* s) {
  if (!s || !s->objTimer || s->objInterval == 0) return;
  startTimer(s->objTimer, s->objInterval);
  s->objTimerRunning = 1;
}

int zqHasObjConfirmTimerPopped(ConfirmSettings* s) {
  if (!s || !s->objTimer || !s->objTimerRunning || s->objInterval == 0) return 0;
  return timerPopped(s->objTimer) ? 1 : 0;
}

void zqDestroyConfirmSettings(ConfirmSettings* s) {
  if (!s) return;
  zqDestroyTimer(s->objTimer);
  zqDestroyTimer(s->txnTimer);
  TRACE(TR_CONFIRM, "zqDestroyConfirmSettings(): Total cuConfirms issued: %d .\n", static_cast<int>(s->confirmsTotal));
  ZQV_FREE(s);
}

// The former clock is returned so that a test can put it back. Timers already started hold a stamp
// of the old clock, so start them again after a change.
zqConfirmClock_t zqSetConfirmClock(zqConfirmClock_t clock) {
  zqConfirmClock_t before = confirmClock;
  confirmClock = clock ? clock : monotonicSeconds;
  return before;
}

void zqSetConfirmSecondMs(int ms) { secondMs = ms > 0 ? ms : kSecondMs; }
