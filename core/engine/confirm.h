// Confirm timers: while a transaction is open the server expects to hear
// from the client before its communication time-out runs out, so the data
// senders exchange a confirm verb whenever the transaction timer pops: the
// first time after a short initial interval, then at a regular interval
// below the server's time-out. The transaction list owns one record; the
// interface library uses the same routines for its own transactions.
//
// Intervals (zqSetupConfirmThresholds):
//   initial   the CONFIRMINIT test flag's value when set, else 10 seconds
//   regular   the CONFIRMTXNTIME test flag's value when set (45 when 0);
//             else 45 seconds, or commTimeout - 10 when the server gave a
//             time-out below 55 seconds, or 0 (no confirms at all) when it
//             gave one of 10 seconds or less
// Once the timer has popped, every later start of the record uses the
// regular interval, in later transactions too.
//
// Every routine takes a null record and then does nothing (getters give 0).
// The timers run on the monotonic clock: a change of the wall clock must
// neither hold a confirm back nor bring one forward.
#pragma once

#include <cstdint>
#include <ctime>

#include "timer.h"

struct ConfirmSettings {
  uint32_t reserved0[3];     // 0
  uint32_t objInterval;      // seconds of the object timer; never set
  uint32_t regularInterval;  // seconds between confirms after the first; 0: none
  uint32_t initialInterval;  // seconds before the first confirm of a transaction
  zqTimer_t* objTimer;       // never made: the object-timer routines do nothing
  zqTimer_t* txnTimer;       // the transaction timer
  int32_t objTimerRunning;
  int32_t txnTimerRunning;   // 1 once the thresholds are set up
  int32_t compressionMode;   // the COMPRESSION option, for the trace
  int32_t largeVerbs;        // extended verbs in use, for the trace
  int32_t firstPassed;       // 1 after the transaction timer popped once
  int32_t reserved1;         // 1 after the setup
  uint32_t confirmsThisTxn;
  uint32_t confirmsTotal;
  uint32_t commTimeout;      // the server's time-out in seconds, 0 when it gives none
};

enum {
  CONFIRM_INITIAL_DEFAULT = 10,   // seconds
  CONFIRM_REGULAR_DEFAULT = 45,
  CONFIRM_TIMEOUT_MARGIN = 10,    // a confirm comes this long before the server's time-out
  CONFIRM_TIMEOUT_CAP = 55,       // time-outs from here on keep the default interval
};

// The clock of the confirm timers, in whole seconds; tests replace it.
typedef time_t (*zqConfirmClock_t)(void);

struct Sess_o;

extern "C" {

// The time-out the confirm intervals derive from: the session's
// communication time-out when the server announced it (bit 6 of its
// function map), else 0.
uint32_t zqSessionCommTimeout(Sess_o* session);
// A zeroed record with the three values; null when memory is short.
ConfirmSettings* zqCreateConfirmSettings(int compressionMode, uint32_t commTimeout, int largeVerbs);
// Sets the intervals, clears the transaction's confirm count and firstPassed,
// makes the transaction timer (once) and marks it running.
void zqSetupConfirmThresholds(ConfirmSettings* settings);
// Starts the transaction timer for the initial interval, or the regular one
// once firstPassed is set; nothing when the regular interval is 0.
void zqStartTxnConfirmTimer(ConfirmSettings* settings);
// 1 when the started timer's interval has run out (and sets firstPassed).
int zqHasTxnConfirmTimerPopped(ConfirmSettings* settings);
void zqIncrNumberOfConfirmsDone(ConfirmSettings* settings);
void zqInitNumberOfConfirmsDone(ConfirmSettings* settings);
uint32_t zqGetNumberOfConfirmsDone(ConfirmSettings* settings);
uint32_t zqGetTotalConfirmsDone(ConfirmSettings* settings);
// The object timer is never made: both do nothing and report 0.
void zqStartObjConfirmTimer(ConfirmSettings* settings);
int zqHasObjConfirmTimerPopped(ConfirmSettings* settings);
// Destroys the timers, traces the total under CONFIRM, frees the record.
void zqDestroyConfirmSettings(ConfirmSettings* settings);

// The clock in use, and its replacement (null: the monotonic clock again).
zqConfirmClock_t zqSetConfirmClock(zqConfirmClock_t clock);
// How long one second of the monotonic clock's timers lasts, in
// milliseconds (1000; 0 or less puts that back). For tests against a
// server, which cannot wait out real intervals.
void zqSetConfirmSecondMs(int ms);

}
