// The restore progress display: the engine's restore callback for the
// command-line client. It prints a line per object (verbose) with a moving
// percentage, keeps the restore counters, asks what to do with an object
// that exists, a full disk or a refused write, asks for tape mounts, shows
// the reconnection notices, and lets the user stop with Q typed twice.
#pragma once

#include <cstdint>

#include "int64.h"
#include "perfcount.h"
#include "restoreobj.h"
#include "timer.h"
#include "zqvccb.h"

// The per-command state of the callback; zeroed by the command, set up by
// cgInitRestoreStatus.
struct CgRestoreStatus {
  char operation[256];      // RESTORE or RETRIEVE, from the start report
  zqUint64_t currentSize;   // of the object being restored
  zqUint64_t currentRecv;   // bytes of it received so far
  uint16_t indicatorStyle;  // 0 to 3: the next picture of progressStyles
  zqTimer_t* indicatorTimer;
  zqTimer_t* keyTimer;
  uint8_t verbosity;        // 0 quiet, 4 verbose
  int command;              // ZQC_CMD_RESTORE or ZQC_CMD_RETRIEVE
  int perfOn;
  perfCounters_t perf;
};

extern "C" {

// The engine's restore callback: RC_CONTINUE (140), RC_ABORT_BY_USER
// (101), or the answer of a prompt as the engine's reply code.
int RestNotifyFunc(int code, rCallBackData* item, void* statusBlock, int result, zqUint64_t bytes, double seconds,
                   int kind);

// Verbosity from the options, the command from zqvcCB (null: nothing).
void cgInitRestoreStatus(CgRestoreStatus* status);
// Destroys the timers and the performance counters (null: nothing).
void cgCleanupRestoreStatus(CgRestoreStatus* status);

}
