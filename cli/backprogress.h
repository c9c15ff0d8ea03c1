// The backup progress display: the engine's backup callback for the
// command-line client. It keeps the statistics record, prints a line per
// object (verbose) with a moving percentage for large files, counts and
// reports failures, deletes what an archive with DELETEFILES committed,
// asks for tape mounts, shows the reconnection notices, and lets the user
// stop the command with Q typed twice.
#pragma once

#include <cstdint>

#include "backupobj.h"
#include "int64.h"
#include "perfcount.h"
#include "timer.h"
#include "zqvccb.h"

struct Sess_o;

// The per-command state of the callback; the command owns it between
// cgInitBackupStatus and cgCleanupBackupStatus.
struct CgBackupStatus {
  zqvcStat_t* stats;
  zqUint64_t currentSize;  // of the object being sent (from its start report)
  zqUint64_t currentSent;  // bytes of it sent so far
  uint8_t verbosity;       // QUIET/VERBOSE at set-up: 0 quiet, 4 verbose
  uint16_t indicatorStyle; // 0 to 3: the next picture of progressStyles
  int spare1;
  int outputRedirected;
  int lastMountAnswer;     // RC_CONTINUE at set-up
  int fsFailures;          // objects failed since the command cleared it
  zqTimer_t* indicatorTimer;
  int screenRows;
  int screenColumns;
  zqTimer_t* keyTimer;
  int* mountWait;          // the control block's mount wait setting
  int* noFailure;          // the control block's word the commands set to 1, cleared on a failure
  Sess_o* session;
  int spare2;
  int perfOn;              // test flag PERFMON was set
  perfCounters_t perf;
};

// The pictures of the percentage indicator, used in turn.
constexpr int CG_STYLE_COUNT = 4;
constexpr int CG_STYLE_SIZE = 20;
extern const char progressStyles[CG_STYLE_COUNT][CG_STYLE_SIZE];

// Seconds between two indicator pictures and between two key checks.
constexpr uint32_t CG_TIMER_SECONDS = 3;
// The inspected count shows every this many objects (verbose).
constexpr uint32_t CG_INSPECTED_EVERY = 500;

extern "C" {

// The engine's backup callback: RC_CONTINUE (140), RC_ABORT_BY_USER (101)
// when the user stopped, 131 for a code it does not handle, or the answer
// of a mount prompt or the session error that followed it.
int BackNotifyFunc(int code, TxnBlock* record, void* statusBlock);

// Fills the block from the options, zqvcCB and zqvcStatVar, with both
// timers made (null: nothing).
void cgInitBackupStatus(CgBackupStatus* status);
// Destroys the timers and the performance counters (null: nothing).
void cgCleanupBackupStatus(CgBackupStatus* status);

// The progress displays' shared steps: a Q pending and a second Q typed
// after the notice (the stop request); the next indicator picture for done
// of total, the cursor left where it was.
bool cgStopKeyTyped(void);
void cgDrawIndicator(uint16_t* style, zqUint64_t done, zqUint64_t total);

int cgMsgStart(TxnBlock* item, CgBackupStatus* status);
int cgMsgCommitted(TxnBlock* item, CgBackupStatus* status);
int cgMsgFailed(TxnBlock* item, CgBackupStatus* status);
int cgMsgTimer(TimerBlock* report, CgBackupStatus* status);
int cgMsgProcessed(TxnBlock* item, CgBackupStatus* status);
int cgMsgSent(TxnBlock* item, CgBackupStatus* status);
int cgMsgWait(TxnBlock* item, CgBackupStatus* status);
int cgMsgReopen(int code, TxnReopenRecord* report, CgBackupStatus* status);
int cgMsgStatus(TxnPrepRecord* report, CgBackupStatus* status);

}
