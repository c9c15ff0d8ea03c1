// The graphical client's answer to the engine's restore progress callback:
// one object per restore or retrieve run. It counts and names what the
// engine reports in a status record that it hands, with a mask of the
// fields changed, to the activity controller for the progress window, asks
// the user about existing objects, read-only objects and volume mounts,
// lists the objects that failed, and sends the run's statistics to the
// server's event log.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "basetree.h"
#include "date.h"
#include "int64.h"
#include "zqtypes.h"

struct LinkedList_t;
struct Sess_o;
struct corrSTable_t;
struct rCallBackData;
class DcgActivityController;
class DcgBaseController;
class DFailedListView;

// Fields of DcgRestoreStatus that an update changed.
enum : unsigned {
  REST_MASK_PROCESSED = 1,
  REST_MASK_LAST_MESSAGE = 2,
  REST_MASK_RESTORED = 4,
  REST_MASK_FAILED = 8,
  REST_MASK_ELAPSED_TIME = 32,
  REST_MASK_FILE_SPACE = 64,
  REST_MASK_PATH = 128,
  REST_MASK_NAME = 256,
  REST_MASK_OBJECT_SIZE = 512,
  REST_MASK_BYTES = 1024,
  REST_MASK_RATES = 2048,
  REST_MASK_NEW_OBJECT = 4096,  // the progress bar goes back to 0
  REST_MASK_PERCENT = 8192,
  REST_MASK_STATUS = 16384,
  REST_MASK_ALL = 28671,        // every field: a complete redisplay
};

struct DcgRestoreStatus {
  cliFuncState_t operation;  // cliRestore or cliRetrieve
  unsigned int processed;    // restored, failed, or skipped at a prompt
  unsigned int restored;
  unsigned int failed;
  LinkedList_t* failedList;  // FailedObjInfo records (backupstats.h); null until the first failure
  int failedPool;            // their pool; -1 while none
  nfDate elapsedTime;        // hour, minute and second since the start
  double elapsed;            // microseconds since the start
  double transferTime;       // microseconds spent receiving object data
  zqUint64_t bytes;          // object data received
  zqUint64_t objectSize;     // of the current object
  char fileSpace[1024];      // the current object's file-space text
  char path[1024];
  char name[257];
  char lastMessage[500];     // of the last failure or reconnection
  char status[3583];         // the progress window's heading
  int percent;               // of the current object (large objects only)
};
// (interim: the statistics class itself comes with the restore controller)
