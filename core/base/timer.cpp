// Seconds timers, the wait loop and the microsecond clock.
#include "timer.h"

#include <unistd.h>

#include <cmath>

#include "heap.h"

static const char trSrcFile[] = "timer.cpp";

namespace {

// Fractions are dropped, so an interval can end up to almost a second early: started at 10.9, a
// timer counts one second at 11.0.
time_t nowSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec;
}

}  // namespace

zqTimer_t* zqCreateTimer(void) {
  auto* timer = static_cast<zqTimer_t*>(ZQV_MALLOC(sizeof(zqTimer_t)));
  if (!timer) return nullptr;
  timer->start = nowSeconds();
  timer->duration = 0.0;
  timer->active = 0;
  return timer;
}

time_t zqStartTimer(zqTimer_t* timer, uint32_t seconds) {
  if (!timer) return 0;
  timer->start = nowSeconds();
  timer->duration = seconds;
  timer->active = 1;
  return timer->start;
}

zqTimer_t* zqStopTimer(zqTimer_t* timer) {
  if (timer) timer->active = 0;
  return timer;
}

double zqElapsedTime(zqTimer_t* timer) {
  if (!timer) return 0.0;
  return std::difftime(nowSeconds(), timer->start);
}

int zqHasTimerPopped(zqTimer_t* timer) {
  if (!timer || !timer->active || timer->duration <= 0.0) return 0;
  if (zqElapsedTime(timer) < timer->duration) return 0;
  // The new period starts now, not when the old one was due. With a duration of 10 started at 0
  // and first polled at 25, it fires once and is next due at 35.
  timer->start = nowSeconds();
  return 1;
}

double zqTimeRemaining(zqTimer_t* timer) {
  if (!timer || !timer->active) return 0.0;
  double left = timer->duration - zqElapsedTime(timer);
  return left > 0.0 ? left : 0.0;
}

// 3725.9 gives 1 hour, 2 minutes and 5 seconds. Each output may be NULL.
void zqFormatTime(double seconds, int* hours, int* minutes, int* secs) {
  // Negative or absurd inputs show as 0 rather than as a garbage split.
  long long s = 0;
  if (std::isfinite(seconds) && seconds > 0.0)
    s = seconds < 9.0e15 ? static_cast<long long>(seconds) : 9000000000000000LL;
  if (hours) *hours = static_cast<int>(s / 3600 > INT32_MAX ? INT32_MAX : s / 3600);
  if (minutes) *minutes = static_cast<int>((s % 3600) / 60);
  if (secs) *secs = static_cast<int>(s % 60);
}

void zqDestroyTimer(zqTimer_t* timer) {
  if (timer) ZQV_FREE(timer);
}

int zqvSleep(uint32_t seconds, zqSleepCallback_t callback, void* user) {
  zqTimer_t* timer = zqCreateTimer();
  if (callback) callback(0, timer, user);
  // Started after the op 0 call, so time spent there does not count.
  zqStartTimer(timer, seconds);
  for (;;) {
    // The time is tested before each poll, so once it has run out op 1 is not called again; the
    // callback gets 2, then 4.
    if (zqHasTimerPopped(timer)) {
      if (callback) {
        callback(2, timer, user);
        callback(4, timer, user);
      }
      zqDestroyTimer(timer);
      return 1;
    }
    int rc = callback ? callback(1, timer, user) : 0;
    if (rc == RC_ABORT_BY_USER) {
      callback(3, timer, user);
      zqDestroyTimer(timer);
      return 0;
    }
    if (callback) {
      callback(2, timer, user);
      callback(5, timer, user);
    }
  }
}

int timerSleep(uint32_t seconds) {
  if (seconds != 0) sleep(seconds);
  return 1;
}

// The value is monotonic, not a time of day: only the difference of two readings means something.
void GetTod(struct timeval* tod) {
  if (!tod) return;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  tod->tv_sec = ts.tv_sec;
  tod->tv_usec = ts.tv_nsec / 1000;
}

double SubTod(struct timeval* later, const struct timeval* earlier) {
  if (!later || !earlier) return 0.0;
  // This changes the caller's later value, not a copy.
  if (later->tv_sec < earlier->tv_sec) later->tv_sec += 86400;
  // The microsecond part may be negative and still adds up: 5 s 900000 to 7 s 100000 is -800000 +
  // 2000000 = 1200000.
  return static_cast<double>(later->tv_usec - earlier->tv_usec) +
         1000000.0 * static_cast<double>(later->tv_sec - earlier->tv_sec);
}
