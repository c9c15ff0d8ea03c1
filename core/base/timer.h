// Seconds timers for confirm and polling intervals, the wait loop built on
// them, and the microsecond clock of transfer rates. Both clocks are
// monotonic: a change of the wall clock must not fire or stall an interval.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <ctime>

#include "zqtypes.h"

struct zqTimer_t {
  time_t start;     // monotonic seconds
  double duration;  // seconds
  int active;
};

// op 0 before the wait, 1 poll (RC_ABORT_BY_USER ends the wait), 2 after a
// poll or when the time ran out, 3 the wait was ended, 4 the time ran out,
// 5 between polls.
typedef int (*zqSleepCallback_t)(int op, zqTimer_t* timer, void* user);

extern "C" {

// Every timer routine takes NULL as an inactive timer and then gives 0.
zqTimer_t* zqCreateTimer(void);
time_t zqStartTimer(zqTimer_t* timer, uint32_t seconds);
zqTimer_t* zqStopTimer(zqTimer_t* timer);
// 1 once per period of an active timer with a duration above 0; firing
// restarts the period.
int zqHasTimerPopped(zqTimer_t* timer);
double zqElapsedTime(zqTimer_t* timer);
double zqTimeRemaining(zqTimer_t* timer);
void zqFormatTime(double seconds, int* hours, int* minutes, int* secs);
void zqDestroyTimer(zqTimer_t* timer);

// 1 when the time ran out, 0 when the callback's poll ended the wait. The
// loop itself never sleeps: the callback's polls do the waiting.
int zqvSleep(uint32_t seconds, zqSleepCallback_t callback, void* user);
int timerSleep(uint32_t seconds);

void GetTod(struct timeval* tod);
// Microseconds from earlier to later. A later second count below the
// earlier one is taken to have passed midnight: 86400 is added to later.
double SubTod(struct timeval* later, const struct timeval* earlier);

}
