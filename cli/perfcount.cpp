// Performance counters of the progress displays.
#include "perfcount.h"

#include <cstring>

namespace {

// The platform's counter service: none on this system.
int psInitPerformanceCounterData(perfCounters_t*) { return 0; }
// Stays empty while psInitPerformanceCounterData returns 0, since its one caller returns early on
// an inactive record.
void psReportPerformanceCounterData(perfCounters_t*) {}
void psCleanupPerformanceCounterData(perfCounters_t*) {}

}  // namespace

int initPerformanceCounterData(perfCounters_t* r) {
  if (!r) return 0;
  std::memset(r, 0, sizeof *r);
  r->active = psInitPerformanceCounterData(r);
  // The timer exists only while active is set, so the other two functions test active before
  // touching it.
  if (r->active) r->timer = zqCreateTimer();
  return r->active;
}

void reportPerformanceCounterData(perfCounters_t* r) {
  if (!r || !r->active) return;
  double t = zqElapsedTime(r->timer);
  auto secs = static_cast<uint32_t>(t);
  // Whole seconds: a run shorter than one second skips the divisions, which avoids dividing by
  // zero and leaves the earlier rates standing.
  if (secs > 0) {
    r->sentRate = Div64byU32(r->bytesSent, secs);
    r->objectByteRate = Div64byU32(r->objectBytes, secs);
    r->receivedRate = Div64byU32(r->bytesReceived, secs);
    r->restoredByteRate = Div64byU32(r->restoredBytes, secs);
    // The division is done in integers: 7 objects in 2 seconds give 3.0.
    r->objectRate = static_cast<double>(r->objects / secs);
    r->restoredObjectRate = static_cast<double>(r->restoredObjects / secs);
  }
  psReportPerformanceCounterData(r);
}

void cleanupPerformanceCounterData(perfCounters_t* r) {
  if (!r || !r->active) return;
  // Cleared first, so a second clean-up or a late report returns at once.
  r->active = 0;
  zqDestroyTimer(r->timer);
  r->timer = nullptr;
  psCleanupPerformanceCounterData(r);
}
