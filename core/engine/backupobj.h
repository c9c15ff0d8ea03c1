// The handles through which a program drives the backup side of the
// engine: the backup object (one per command, with the program's progress
// callback), the backup request (one per operand), and the records
// the progress callback receives.
//
// The progress callback: int callback(int code, TxnBlock* record, void*
// userData). It is called synchronously from inside the engine's loops and
// answers RC_CONTINUE (140) to let the engine go on; RC_ABORT_BY_USER (101)
// ends the operation after any open transaction was aborted. What each code
// carries, and what the engine does with other answers:
//
//   code  when                                  record
//   64    an object of a group is to be sent    the TxnBlock
//   65    its transaction was committed         the TxnBlock
//   66    it failed or was refused (state)      the TxnBlock
//   67    transfer statistics                   TimerBlock
//   68    a local object was examined           a TxnBlock prefix: type 1,
//                                               retries 0, fileSpec, attrib
//   69    the object's verbs were sent          the TxnBlock
//   70    the server needs a volume mounted     the TxnBlock (state 0 asks,
//                                               1 says the engine waits)
//   71    a flush failed, the txn was aborted   TxnErrorRecord
//   72    the session was lost, reconnecting    TxnReopenRecord
//   73    reconnection waits                    TxnReopenRecord
//   80    reopened, but the operation stops     TxnReopenRecord
//   81    the session was reopened              TxnReopenRecord
//   82    reconnection gave up                  TxnReopenRecord
//   83    system-drive preparation              TxnPrepRecord
//
// Codes 67 and 71 to 83 hand a record of another type through the
// TxnBlock pointer: baRecordAs<T>(record) gives it back typed. On this
// 64-bit machine these records are typed structures, not words: a text
// pointer does not fit where the 32-bit layout kept it.
#pragma once

#include <cstdint>

#include "attrib.h"
#include "int64.h"
#include "objectname.h"

struct Sess_o;
struct TxnList;
struct DirTree;
struct TxnBlock;

// What a backup request asks for (BackupSpec::backType).
enum zqBackType_t : int32_t {
  BACK_TYPE_INCREMENTAL = 0,   // full incremental
  BACK_TYPE_INCR_BY_DATE = 1,  // incremental by date
  BACK_TYPE_SELECTIVE = 2,
  BACK_TYPE_ARCHIVE = 3,
};

// Object kinds (TxnBlock::type): what is queued and sent.
enum {
  BA_OBJ_FILE = 1,             // file or special file, backup insert and data
  BA_OBJ_DIR = 2,              // directory, backup insert of object type 2
  BA_OBJ_SYMLINK = 4,          // symbolic link, backup insert and the link text
  BA_OBJ_EXPIRE = 5,           // expire the active version of a name gone locally
  BA_OBJ_ARCH_FILE = 6,        // file, archive insert with description and data
  BA_OBJ_ARCH_DELETE = 7,      // delete an archive copy by object id
  BA_OBJ_REBIND = 8,           // rebind the backup versions to another class
  BA_OBJ_UPDATE = 9,           // update the attributes of the active version
  BA_OBJ_MIGRATE = 21,         // 21 to 24 and 26 to 28: space management only
  BA_OBJ_MIGR_DELETE = 22,
  BA_OBJ_MIGR_BACKUP = 23,
  BA_OBJ_MIGR_ARCHIVE = 24,
  BA_OBJ_ARCH_FILE_DEL = 25,   // as 6, then the program deletes the local file
  BA_OBJ_MIGR_26 = 26,
  BA_OBJ_MIGR_27 = 27,
  BA_OBJ_MIGR_28 = 28,
  BA_OBJ_ARCH_DIR = 29,        // directory, archive insert of object type 2
  BA_OBJ_MOUNTPOINT = 30,      // mount point of a distributed file system
  BA_OBJ_ARCH_SYMLINK = 31,    // symbolic link, archive
  BA_OBJ_ARCH_SYMLINK_DEL = 32,  // as 31, then the program deletes the local link
};

// Progress callback codes.
enum {
  BACK_CB_START = 64,
  BACK_CB_COMMITTED = 65,
  BACK_CB_FAILED = 66,
  BACK_CB_STATS = 67,
  BACK_CB_EXAMINED = 68,
  BACK_CB_SENT = 69,
  BACK_CB_MOUNT_WAIT = 70,
  BACK_CB_FLUSH_FAILED = 71,
  BACK_CB_REOPEN_START = 72,
  BACK_CB_REOPEN_WAIT = 73,
  BACK_CB_REOPEN_STOP = 80,
  BACK_CB_REOPENED = 81,
  BACK_CB_REOPEN_GAVE_UP = 82,
  BACK_CB_SYSTEM_DRIVE = 83,
};

// What the drivers return besides 0, 101, 102 and the codes they pass on.
enum {
  RC_SOME_FAILED = 4,            // the operand was done, but some objects failed
  RC_ARCH_DESC_WILDCARDS = 924,  // an archive description holds '*' or '?'
};

// Answers beyond RC_CONTINUE and RC_ABORT_BY_USER.
enum {
  RC_OBJ_SKIPPED = 159,      // to 64: do not send the object, fail it
  RC_MOUNT_WAIT = 908,       // to 70: wait for the volume, ask again
  RC_MOUNT_WAIT_ALWAYS = 909,  // wait, and do not ask again
  RC_MOUNT_SKIP = 910,
  RC_MOUNT_SKIP_VOLUME = 911,
  RC_MOUNT_SKIP_ALWAYS = 912,
};

// TimerBlock::code
enum {
  TIMER_DATA_VERB = 16,    // a data verb was sent
  TIMER_TXN_END = 17,      // a transaction ended
  TIMER_PROGRESS = 18,     // data was read, or query responses were counted
};

// TimerBlock::stage
enum {
  TIMER_STAGE_PLAIN = 1,       // uncompressed data verb
  TIMER_STAGE_READ = 2,        // data read for compression
  TIMER_STAGE_COMPRESSED = 3,  // compressed data verb
};

// TxnPrepRecord::stage
enum { PREP_STAGE_START = 4, PREP_STAGE_DONE = 5, PREP_STAGE_FAILED = 6 };

// BackupSpec::listMode
enum {
  LIST_MODE_ALL = 1,       // every active version of the file space at once
  LIST_MODE_PER_DIR = 2,   // the directories at once, each one's files when it is processed
};

// The callback of every backup-side operation.
typedef int (*BackupStatusCallback)(int code, TxnBlock* record, void* userData);

// One object queued in a transaction group, and the record of most
// callback codes. The transaction list holds an array of them.
struct TxnBlock {
  int32_t type;              // BA_OBJ_*
  int32_t retries;           // attempts not ended by the file found changed
  fileSpec_t* fileSpec;      // copy in the group's pool
  Attrib attrib;             // copy, with its management-class binding
  int32_t param;             // a word of the space-management entry points, else 0
  int32_t newClass;          // rebind: the class to bind the versions to
  int32_t state;             // result of the last attempt, 0 or a reason
  zqUint64_t bytesSent;      // after compression
  zqUint64_t bytesRead;      // before compression
  char* description;         // archive description (group pool), or null
  zqUint64_t objectId;       // archive deletion: the copy's id on the server
  uint8_t compress;          // 2 send LZW-compressed, 0 uncompressed
  int32_t flags;             // progress bits of the object in its group
  int32_t mountWait;         // 2 the server may wait for a mount, 1 not
  int32_t changeRetries;     // attempts that ended with the file changed (153)
  uint8_t serialization;     // of the copy group: 1 static, 2 shared static,
                             // 3 shared dynamic, 4 dynamic, 0 none
  int32_t bigEstimate;       // 1 after the server refused the size estimate
  int32_t changedSent;       // 1: the data of the last send was read while the
                             // file changed, and stands (dynamic serialization)
};

// Code 67.
struct TimerBlock {
  int32_t code;         // TIMER_*
  int32_t reserved;     // 0
  zqUint64_t bytes;     // the verb's length, the transaction's bytes, or the bytes read
  double elapsed;       // microseconds the verb or the transaction took; 0 for 18
  uint8_t stage;        // TIMER_STAGE_*; not set for 17
};

// Code 71.
struct TxnErrorRecord {
  int32_t type;      // 0
  int32_t reserved;  // 0
  int32_t rc;        // why the flush failed
};

// Codes 72, 73, 80, 81 and 82.
struct TxnReopenRecord {
  int32_t type;        // 0
  int32_t reserved[2];
  const char* text;    // what to show; never null
};

// Code 83.
struct TxnPrepRecord {
  int32_t type;      // 1
  int32_t reserved;  // 0
  int32_t stage;     // PREP_STAGE_*
};

// A record of codes 67 and 71 to 83 as it is handed to the callback, and
// back again on the callback's side.
template <class Record>
inline TxnBlock* baAsTxnBlock(Record* record) {
  return reinterpret_cast<TxnBlock*>(record);
}
template <class Record>
inline Record* baRecordAs(TxnBlock* record) {
  return reinterpret_cast<Record*>(record);
}

// The backup object: heap, owned by the caller between baNewBackupObj and
// baDeleteBackupObj. It lives for one command and serves its operands in
// turn.
struct BAObj {
  Sess_o* session;                // signed on; not owned
  BackupStatusCallback callback;  // the program's progress callback
  void* userData;                 // handed back with every callback
  TxnList* txnList;               // owned
  uint16_t examined;              // objects examined since the server was last pinged
  DirTree* dirTree;               // the tree of the file space an incremental works on
  char* pattern;                  // heap copy of the operand's encoded match pattern; owned
  uint32_t failed;                // objects of the current operand that failed or could not be read
};

// One operand: what to back up or archive, and how. A plain value; the
// caller owns the file name record it points to.
struct BackupSpec {
  fileSpec_t* fileSpec;    // the operand; pointed at working copies during a run, restored after
  zqBackType_t backType;
  int32_t baseDir;         // 1: the operand names a directory's contents; that directory first
  int32_t wildcards;       // 1: read each directory whole and match its names
  int32_t subdirs;         // 1: descend into sub-directories
  int32_t rootDir;         // 1: process the file space's root directory itself
  int32_t dirsOnly;        // 1: files are not processed
  int32_t filesOnly;       // 1: directories are not processed (but descended into)
  int32_t sparseTree;      // 1: missing parent directories are sent first
  char* description;       // archive only; not owned
  int32_t deleteFiles;     // archive only: delete each local file once its copy is committed
  int32_t processed;       // set by the engine when the root or a selected object was processed
  int32_t wholeFs;         // 1: the operand is a whole file space; no pattern
  int32_t topLevel;        // 1: the operand lies directly under the file-space root
  uint8_t listMode;        // LIST_MODE_*, incremental only
};

// The server is pinged once every BA_PING_EVERY examined objects.
constexpr int BA_PING_AFTER = 500;
constexpr int BA_PING_EVERY = BA_PING_AFTER + 1;

extern "C" {

// A new backup object with its transaction list made and sized from the
// options (TXNBYTELIMIT, QUIET/VERBOSE) and the session's maximum objects
// per transaction; null when memory is short (the caller reports 102).
// The list reports through the object, which counts the objects that
// fail (code 66) and hands every report to callback with userData. The
// fourth argument is not used.
BAObj* baNewBackupObj(Sess_o* session, BackupStatusCallback callback, void* userData, void* unused);
// Frees the pattern, the transaction list and the object; null is ignored.
void baDeleteBackupObj(BAObj* obj);
// Starts the object afresh for new user data: the examined counter and the
// tree pointer cleared, a new transaction list. Null when the list cannot
// be made (the object has none then; delete it).
BAObj* baResetBAObj(BAObj* obj, void* userData);
void* baGetCallbackDataP(BAObj* obj);
// The default backup request of an operand (see BackupSpec): sparseTree 1,
// listMode 2, every other switch 0.
BackupSpec baInitDefaultSpec(fileSpec_t* fileSpec, zqBackType_t backType);
// Hands both values to the transaction list: compress decides when the
// server leaves compression to the client, compressAlways goes to every
// data send. Returns the list's decision.
int baSetCompressStates(BAObj* obj, int compress, int compressAlways);

// Reports an examined object with code 68 and counts it (baCountExamined).
// Returns the callback's answer when it is not RC_CONTINUE, else a failed
// ping's code, else RC_CONTINUE. Without a callback the answer is
// RC_CONTINUE.
int baReportExamined(BAObj* obj, TxnBlock* record);
// Counts one examined object: the 501st since the last ping resets the
// counter and pings the server. 0, or the ping's code.
int baCountExamined(BAObj* obj);

}
