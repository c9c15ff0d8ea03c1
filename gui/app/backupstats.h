// The receiver of the engine's backup progress callback (codes 64 to 83)
// for backup by tree, the domain's incremental, archive and archive
// delete: it keeps the run's statistics in a status record, hands a copy
// of the record with a change mask to the progress window through the
// activity controller, keeps the list of failed objects, answers the
// engine (go on, stop, skip, mount) and at the end sends the summary to
// the server's event log.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "backupobj.h"
#include "basetree.h"
#include "date.h"
#include "int64.h"
#include "zqtypes.h"

struct LinkedList_t;
struct Sess_o;
class DcgActivityController;
class DcgBaseController;
class DFailedListView;

// The running statistics of one run, passed by value.
struct DcgBackupStatus {
  cliFuncState_t operation;       // 2 backup (both roads), 3 archive, 4 archive delete
  uint32_t objectsInspected;
  uint32_t objectsExpired;        // committed with kind 5
  uint32_t objectsSent;
  uint32_t objectsFailed;         // excluded objects are not counted
  LinkedList_t* failedList;       // of FailedObjInfo; null until the first failure
  int failedListPool;             // -1 while there is none
  uint32_t objectsDeleted;        // kind 7, and 25, 28, 32 whose local object was deleted
  uint32_t objectsRebound;
  uint32_t objectsUpdated;
  nfDate elapsedTime;             // in its hour, minute and second bytes
  double elapsedMicroseconds;
  double transferMicroseconds;    // the engine's data transfer times
  zqUint64_t bytesTransferred;
  zqUint64_t currentObjectSize;
  zqUint64_t bytesSentCommitted;  // after compression
  zqUint64_t bytesOriginalCommitted;
  char currentFilespace[1024];
  char currentPath[1024];
  char currentName[257];
  char lastErrorText[501];
  char statusText[3586];
  int currentObjectPercent;
  int compressionPercent;         // may be negative when compression grew the data
};

// Change mask: a set bit asks the window to show its field(s) again.
enum : unsigned {
  BST_INSPECTED = 0x00001,
  BST_EXPIRED = 0x00002,
  BST_SENT = 0x00004,
  BST_FAILED = 0x00008,       // also enables the failed-objects button when non-zero
  BST_ELAPSED = 0x00020,
  BST_FILESPACE = 0x00040,
  BST_DIRECTORY = 0x00080,    // file space and path
  BST_NAME = 0x00100,
  BST_OBJECT_SIZE = 0x00200,
  BST_BYTES = 0x00400,
  BST_RATES = 0x00800,
  BST_BAR_RESET = 0x01000,
  BST_BAR = 0x02000,
  BST_COMPRESSION = 0x04000,
  BST_LAST_ERROR = 0x08000,
  BST_STATUS = 0x10000,
  BST_UPDATED = 0x20000,
  BST_REBOUND = 0x40000,
  BST_DELETED = 0x80000,
  BST_ALL = 0xfefff,          // every field, the bar left where it is
};

// One failed object, in the failed list's pool.
struct FailedObjInfo {
  int msgNo;        // the failure's code through the return-code map
  char* text;       // that message's text
  char* name;       // the object's full name
};

// Status phases.
enum { BST_PHASE_NONE = 0, BST_PHASE_SENDING = 1, BST_PHASE_AFTER_WAIT = 2, BST_PHASE_INSPECTING = 3,
       BST_PHASE_RECONNECTING = 4 };

class DcgBackupStats {
 public:
  DcgBackupStats(DcgBaseController* controller, Sess_o* session, cliFuncState_t operation);
  // Destroys the failed list and its pool.
  virtual ~DcgBackupStats();
  DcgBackupStats(const DcgBackupStats&) = delete;
  DcgBackupStats& operator=(const DcgBackupStats&) = delete;

  // Keeps a, gives the session a's feedback routine, tells a the
  // operation and sends a full redisplay.
  virtual void cgSetActivityView(DcgActivityController* a);
  // Takes the feedback routine back and lets the activity controller
  // destroy its window.
  virtual void cgDestroyActivityView();
  virtual void cgSetFailedListView(DFailedListView* view);
  virtual void cgInitBackupStatus();
  // The final status, and the summary lines to the server's event log.
  virtual void cgFinalStats();
  // Asks whether the object being sent is to be skipped: 159 when the
  // user said yes, else 0 (and nothing is asked while no data is sent).
  virtual int cgHandleSkipButton(char* name);
  virtual void cgRedisplayStats();

  // The engine's callback; userData is the statistics object.
  static int cgBackStatusCallbackInterface(int code, TxnBlock* item, void* userData);
  int cgBackStatusCallbackRoutine(uint16_t code, TxnBlock* item);

  const DcgBackupStatus& cgGetStatus() const { return status; }
  LinkedList_t* cgGetFailedList() const { return status.failedList; }

  // Updates reach the window at most once in this many microseconds,
  // except for those that change the run's state (status text, failures,
  // errors), whose bits carry the ones held back; 0 sends every one. The
  // window of a run of 10^5 small files must not cost more than the files.
  static double updateIntervalMicroseconds;

  // Objects of at least this size move the progress bar.
  static constexpr uint32_t kLargeObject = 32767;
  static constexpr int kRefreshEvery = 50;

 protected:
  int cgMsgStart(TxnBlock* item);
  int cgMsgCommitted(TxnBlock* item);
  int cgMsgFailed(TxnBlock* item);
  int cgMsgTimer(TimerBlock* record);
  int cgMsgProcessed(TxnBlock* item);
  int cgMsgSent(TxnBlock* item);
  int cgMsgWait(TxnBlock* item);
  int cgMsgReopen(uint16_t code, TxnReopenRecord* record);
  int cgMsgStatus(TxnPrepRecord* record);

  // Sends a copy of the record with the mask (coalesced, see above):
  // the window's answer, 140 when there is no window to answer.
  int send(unsigned mask);
  void yield();
  void refreshNames(const TxnBlock* item);
  void refreshTimes();
  void setStatusText(int msgNo);
  // Counts, lists and logs one failure of the object under code rc; 102
  // when the list cannot be made, else 0.
  int recordFailure(const TxnBlock* item, int rc);
  void logFailure(const TxnBlock* item, int msgNo, int rc);

  DcgBackupStatus status{};
  DcgBaseController* controller;
  DcgActivityController* activity = nullptr;
  DFailedListView* failedView = nullptr;
  zqUint64_t threshold;
  struct timeval startTime {};
  struct timeval currentTime {};
  uint32_t inspectedAtRefresh = 0;
  int mediaWait = 0;
  int mountAnswer = RC_CONTINUE;
  int phase = BST_PHASE_NONE;
  zqUint64_t currentBytes{};
  uint16_t lastCode = 0;
  // The kind of the last timing record: the record itself lives only
  // during its callback, and the skip button may be pressed later.
  int32_t lastTimerKind = 0;
  int largeObject = 1;
  int stopped = 0;
  int skipRequested = 0;
  Sess_o* session;

  // Coalescing of updates.
  unsigned pendingMask = 0;
  int lastAnswer = RC_CONTINUE;
  double lastSendAt = -1e18;
};
