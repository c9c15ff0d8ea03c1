// The performance counters the progress displays keep: bytes and objects
// sent and received over a timer, turned into rates when reported. The
// platform offers no counter service here, so the counters never become
// active and the report and clean-up do nothing.
#pragma once

#include "int64.h"
#include "timer.h"

struct perfCounters_t {
  zqUint64_t bytesSent;
  zqUint64_t objectBytes;
  uint32_t objects;
  zqUint64_t bytesReceived;
  zqUint64_t restoredBytes;
  uint32_t restoredObjects;
  zqTimer_t* timer;
  double sentRate, objectByteRate, receivedRate, restoredByteRate;  // per second
  double objectRate, restoredObjectRate;
  int active;
};

extern "C" {

// Zeroes the record and asks whether the platform keeps counters; 1 when
// it does (the timer then runs).
int initPerformanceCounterData(perfCounters_t* record);
void reportPerformanceCounterData(perfCounters_t* record);
void cleanupPerformanceCounterData(perfCounters_t* record);

}
