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

// Status states: which status message is shown.
enum {
  REST_STATE_INITIAL = 0,
  REST_STATE_RESTORING = 1,
  REST_STATE_AFTER_WAIT = 2,
  REST_STATE_WAITING_FILES = 4,
  REST_STATE_RECONNECTING = 5,
};

class DcgRestoreStats {
 public:
  // The zqBool_t is not used. fileSpaceTable may be null (a restartable
  // restore): the file-exists prompt then names no server file space.
  DcgRestoreStats(DcgBaseController* controller, Sess_o* session, cliFuncState_t operation, zqBool_t,
                  corrSTable_t* fileSpaceTable);
  virtual ~DcgRestoreStats();
  DcgRestoreStats(const DcgRestoreStats&) = delete;
  DcgRestoreStats& operator=(const DcgRestoreStats&) = delete;

  virtual void cgSetFailedListView(DFailedListView* view) { failedView = view; }
  // Attaches the progress window's controller and shows every field.
  virtual void cgSetActivityView(DcgActivityController* activity);
  virtual void cgDestroyActivityView();
  // Starts a run: counts, texts and timers back to 0, the status the
  // text of messageNumber when it is above 0.
  virtual void cgInitRestoreStatus(int messageNumber);
  // Once after the engine returned: the final status, the transfer rate
  // for later estimates, and the event-log lines of the run.
  virtual void cgFinalStats();
  // The progress window's Skip: 159 when the user confirms skipping the
  // object whose data is moving, else 0.
  virtual int cgHandleSkipButton(char* name, zqBool_t promptMode);
  virtual void cgRedisplayStats();

  // The engine's callback; user is the object.
  static int cgRestStatusCallbackInterface(int code, rCallBackData* data, void* user, int rc, zqUint64_t count,
                                           double time, int kind);
  int cgRestStatusCallbackRoutine(int code, rCallBackData* data, int rc, zqUint64_t count, double time, int kind);
  int cgAddToFailedList(rCallBackData* data, int rc);

  const DcgRestoreStatus& cgGetStatus() const { return status; }
  DFailedListView* cgGetFailedListView() const { return failedView; }

  static constexpr uint64_t kLargeThreshold = 32767;

 protected:
  int cgMsgStart(rCallBackData* data, int rc);
  int cgMsgRestoring(rCallBackData* data, int rc);
  int cgMsgRestored(rCallBackData* data, int rc);
  int cgMsgFailed(rCallBackData* data, int rc);
  int cgMsgFileExists(rCallBackData* data, int rc);
  int cgMsgDiskFull(rCallBackData* data, int rc);
  int cgMsgAccessDenied(rCallBackData* data, int rc);
  int cgMsgWait(rCallBackData* data, int rc);
  int cgMsgWakeup(rCallBackData* data, zqUint64_t count, double time, int kind);
  int cgMsgDataUnavailable(rCallBackData* data, int rc);
  int cgMsgFileReadonly(rCallBackData* data, int rc);
  int cgMsgDirRest(rCallBackData* data, int rc);
  int cgMsgSizeExceeded(rCallBackData* data, int rc);
  int cgMsgWaitMsg(rCallBackData* data, int rc);
  int cgMsgWaitForFiles(rCallBackData* data, int rc);
  int cgMsgRestartNotPossible(rCallBackData* data, int rc);
  int cgMsgReopen(int code, rCallBackData* data, int rc);

  // Hands a copy of the record and mask to the activity controller. Its
  // answer: 101 while the user's stop stands, else 140 — also when the
  // controller has no restore window to answer with (0): the engine ends a
  // restore on any answer but 140.
  int update(unsigned mask);
  void elapsedNow();
  // The file-exists prompt, with the wording for objects that cannot be
  // written when denied is TRUE.
  int askAboutExisting(rCallBackData* data, zqBool_t denied);
  // A failure the engine reports with the object's name: counted (and
  // processed when counted is true), listed with failedRc, its message
  // kept as the last message, and event the server's event-log message.
  void objectFailed(rCallBackData* data, int rc, int failedRc, int event, bool processedToo);
  void setText(char* field, size_t size, const char* text);
  void setStatusMessage(int msgNo);

  DcgRestoreStatus status{};
  DcgBaseController* controller;
  DcgActivityController* activity = nullptr;
  DFailedListView* failedView = nullptr;
  corrSTable_t* fileSpaceTable;
  zqUint64_t largeThreshold;
  struct timeval startTime {};
  struct timeval now {};
  double callbackTime = 0;
  int waitMessagePending = 0;
  int lastMountReply = 0;
  int waitingForFiles = 0;
  zqUint64_t objectBytes{};
  int lastCode = 0;
  int largeObject = 1;
  int diskFullReported = 0;
  int statusState = REST_STATE_INITIAL;
  int stopped = 0;
  int skipPending = 0;
  int fileExistsSeen = 0;
  Sess_o* session;
};
