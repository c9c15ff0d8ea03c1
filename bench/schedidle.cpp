// An idle scheduler: the CPU time the scheduler spends over ten minutes of
// scheduled waiting, beside the CPU time of sleep(1) over the same real
// time. The clock is driven (each poll of the countdown moves it by a
// minute) while the waits between polls are the real one-second waits of
// the command-line client's countdown callback, so ten minutes of schedule
// take ten seconds. Output goes nowhere, as for a scheduler run in the
// background with its output in a log.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "clcsleep.h"
#include "clientoptions.h"
#include "heap.h"
#include "msgrepo.h"
#include "nls.h"
#include "optobject.h"
#include "schedobj.h"
#include "session.h"
#include "trace.h"
#include "zqvccb.h"

namespace {

constexpr uint32_t kDrivenStep = 60;   // clock seconds per poll
constexpr int kScheduledMinutes = 10;  // the wait measured

// The countdown loop of zqvSleep, over a clock that moves kDrivenStep
// seconds at every poll.
int drivenSleep(uint32_t seconds, zqSleepCallback_t cb, void* arg) {
  zqTimer_t* t = zqCreateTimer();
  zqStartTimer(t, seconds);
  cb(0, t, arg);
  for (uint32_t passed = 0; passed < seconds; passed += kDrivenStep) {
    if (cb(1, t, arg) == RC_ABORT_BY_USER) {
      cb(3, t, arg);
      zqDestroyTimer(t);
      return 0;
    }
    cb(2, t, arg);
    cb(5, t, arg);
  }
  cb(2, t, arg);
  cb(4, t, arg);
  zqDestroyTimer(t);
  return 1;
}

double cpuSeconds(int who) {
  struct rusage u;
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double wallSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main() {
  if (!freopen("/dev/null", "w", stdout)) return 1;
  zqCoreInit();
  nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, nullptr);
  optionObjectP = new_optionObject(ctCLBackup, nullptr);
  clientOptions* o = optGetOptionP(optionObjectP);
  Sess_o* s = new_SessionObject(o);
  zqvcCB_t cb{};
  cb.verbose = 1;
  cb.outputRedirected = 1;
  schedClock_t clock{drivenSleep};
  schedSetClock(&clock);
  SchedObj* sched = new_SchedObj(s, nullptr, nullptr, clcSleepCallbackFunc, &cb);
  sched->priv->state = SCHED_SLEEP_THEN_QUERY;
  sched->priv->sleepMinutes = kScheduledMinutes;

  double cpu0 = cpuSeconds(RUSAGE_SELF), wall0 = wallSeconds();
  sched->DoState(sched);
  double ours = cpuSeconds(RUSAGE_SELF) - cpu0, wall = wallSeconds() - wall0;

  double child0 = cpuSeconds(RUSAGE_CHILDREN), refWall0 = wallSeconds();
  pid_t pid = fork();
  if (pid == 0) {
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%d", static_cast<int>(wall + 0.5));
    execlp("sleep", "sleep", seconds, static_cast<char*>(nullptr));
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  double ref = cpuSeconds(RUSAGE_CHILDREN) - child0, refWall = wallSeconds() - refWall0;

  std::fprintf(stderr, "idle scheduler: %d scheduled minutes in %.1f s real, %.4f CPU s\n", kScheduledMinutes, wall,
               ours);
  std::fprintf(stderr, "sleep:          %.1f s real, %.4f CPU s\n", refWall, ref);
  std::fprintf(stderr, "ratio (scheduler / sleep CPU): %.2f\n", ref > 0 ? ours / ref : 0.0);
  delete_SchedObj(sched);
  delete_SessionObject(s);
  delete_optionObject(optionObjectP);
  nlterm();
  zqCoreCleanUp();
  return 0;
}
