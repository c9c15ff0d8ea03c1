// The handles through which a program drives the restore side of the
// engine: the restore object (one per command, with the program's progress
// callback), the restore request (one per operand), the callback
// record, the entries of the restore list, and the list of the node's
// interrupted (restartable) no-query restores.
//
// The progress callback: int callback(int msg, rCallBackData* data, void*
// userData, int rc, zqUint64_t count, double seconds, int stage). It is
// called synchronously from inside the engine's loops; RC_CONTINUE (140)
// lets the engine go on and RC_ABORT_BY_USER (101) stops it. The codes
// (REST_CB_*) and the replies each takes:
//
//   msg  when                                        replies beside 140/101
//   1    a restore run starts                        anything but 101 goes on
//   2    an object is about to be written            other: not written, returned
//   3    an object was restored                      other: stream drained, returned
//   4    an object failed or was skipped (rc 159)    other: returned
//   5    the target exists (rc 108; 0 while the      141 replace one, 142 skip,
//        list is built, with replaceState 3)         904 replace all, 905 skip all
//   6    the disk is full (rc 111)                   143 retry, 144 skip, 111 fail
//   7    writing is refused (rc 106)                 143 retry read-only, 904 retry
//                                                    and replace all, 144 skip,
//                                                    905 skip and skip all denied
//   8    the server needs a volume mounted           908/909/910/911/912
//   9    a restore run ended (rc the final code)     ignored
//   10   object data progress (count, seconds,       159 skips the object
//        stage 0 first, 1 plain, 2 expanded, 3 compressed)
//   11   the server has the data unavailable (14)    other: returned
//   14   the object is too large for the file system
//   15   the client waits for a volume mount
//   16   a no-query restore was accepted
//   17   the server cannot continue a restore (37)   143 starts it anew
//   18   every 1000 query responses (count)
//   19   an object ended with code 180
//   20-24 reconnection: start, waiting (reopenText), reopened but must stop,
//        reopened, given up
#pragma once

#include <cstdint>

#include "attrib.h"
#include "backupobj.h"
#include "date.h"
#include "int64.h"
#include "linkedlist.h"
#include "objectname.h"
#include "queryresp.h"
#include "restoreverbs.h"

struct Sess_o;
struct DirTree;
struct hsHashTable;
struct cmExpansion;
struct idObject;
struct corrSTable_t;
struct rCallBackData;
struct RestReplacedLinks;

// Callback codes.
enum {
  REST_CB_START = 1,
  REST_CB_BEFORE_WRITE = 2,
  REST_CB_RESTORED = 3,
  REST_CB_FAILED = 4,
  REST_CB_EXISTS = 5,
  REST_CB_DISK_FULL = 6,
  REST_CB_ACCESS = 7,
  REST_CB_MOUNT = 8,
  REST_CB_END = 9,
  REST_CB_PROGRESS = 10,
  REST_CB_UNAVAILABLE = 11,
  REST_CB_READONLY = 12,      // in the vocabulary; never sent
  REST_CB_DIR_RESTORED = 13,  // in the vocabulary; never sent
  REST_CB_TOO_LARGE = 14,
  REST_CB_MOUNT_WAIT = 15,
  REST_CB_NQR_ACCEPTED = 16,
  REST_CB_NQR_CANNOT_CONTINUE = 17,
  REST_CB_QUERY_COUNT = 18,
  REST_CB_ENDED_180 = 19,
  REST_CB_REOPEN_START = 20,
  REST_CB_REOPEN_WAITING = 21,
  REST_CB_REOPEN_STOP = 22,
  REST_CB_REOPENED = 23,
  REST_CB_REOPEN_GAVE_UP = 24,
};

// Replies and codes of the restore side beside the shared ones
// (RC_OBJ_SKIPPED, 159, is the backup side's).
enum {
  RC_REPLACE = 141,
  RC_SKIP = 142,
  RC_RETRY = 143,
  RC_SKIP_DENIED = 144,
  RC_REPLACE_ALL = 904,
  RC_SKIP_ALL = 905,
  RC_REQUEST_AGAIN = 907,   // the caller requests the object again, letting the server wait
  RC_RESTORE_RUNNING = 113, // a second run or an abort while the list runs
  RC_RESTART_BAD_SOURCE = 133,
  RC_NO_DATA = 5,           // the server's reason: it has no data for the object
  RC_VOLUME_MOUNT = 9,      // the server's reason: a volume must be mounted
  RC_DATA_UNAVAILABLE = 14, // the server's reason: the data is unavailable
};

// Media-wait modes, which are also the replies to callback 8.
enum {
  MEDIA_MODE_ASK = RC_MOUNT_WAIT,
  MEDIA_MODE_WAIT = RC_MOUNT_WAIT_ALWAYS,
  MEDIA_MODE_SKIP_ASK = RC_MOUNT_SKIP,
  MEDIA_MODE_SKIP_VOLUME = RC_MOUNT_SKIP_VOLUME,
  MEDIA_MODE_SKIP = RC_MOUNT_SKIP_ALWAYS,
};

// RestSpec values.
enum {
  REST_FUNC_RESTORE = 0,
  REST_FUNC_RETRIEVE = 1,
  REST_FUNC_ARCH_DELETE = 2,
  REST_TYPE_BACKUP = 0,
  REST_TYPE_ARCHIVE = 1,
  REPLACE_PROMPT = 1,
  REPLACE_YES = 2,
  REPLACE_NO = 3,
  REPLACE_ALL = 4,
  OPEN_CREATE = 0,
  OPEN_REPLACE = 1,
  OPEN_REPLACE_READONLY = 2,
  PRESERVE_NONE = 0,
  PRESERVE_SUBTREE = 1,
  PRESERVE_COMPLETE = 2,
  PRESERVE_NOBASE = 3,
  REST_OBJSEL_DIRS = 2,
  REST_OBJSEL_FILES = 1,
  REST_OBJSEL_ALL = 255,
  REST_LIST_STEP = 1024,
  REST_NAME_BUCKETS = 499,
  REST_POOL_SIZE = 52,
  REST_RECV_LARGE = 0xFFFF4,
  REST_RECV_SMALL = 0x8000,
  REST_MAX_UNAVAIL = 20,
};

typedef int (*RestoreStatusCallback)(int msg, rCallBackData* data, void* userData, int rc, zqUint64_t count,
                                     double seconds, int stage);

struct rCallBackData {
  uint32_t fsID;
  char* hl;
  char* ll;
  char* destFs;
  char* destHl;
  char* destLl;
  Attrib* attrib;
  zqUint64_t count;
  uint8_t replaceState;
  int32_t skipAllDenied;
  int32_t volumeSkipAllowed;
  int32_t reserved;
  char* volumeName;
  char* deviceName;
  Sess_o* session;
  char* reopenText;
  int32_t destGiven;
  fileSpec_t* destSpec;
  // With callback 4 for an object whose names the server sent are refused
  // (RC_PROTOCOL_ERROR): why, for the program to show with the names.
  // Null with every other callback.
  const char* refusal;
};

struct RestListEntry {
  uint32_t objIdHi, objIdLo;
  uint32_t restOrder[5];
  Attrib attrib;
  uint32_t fsID;
  char* hl;
  char* ll;
  char* destFs;
  char* destHl;
  char* destLl;
  uint32_t connection;
  uint8_t tsaType;
  uint8_t nameSpace;
  int32_t done;
  int32_t mountWait;
  int32_t active;
  int32_t destGiven;
  RestListEntry* nextLink;
};

// One hard-link group: its first entry's index in the list.
struct RestLinkGroup {
  RestLinkGroup* next;
  uint32_t first;
};

struct RestoreObj_t {
  Sess_o* session;
  int32_t restType;
  int32_t versionState;
  int32_t objTypeSel;
  RestListEntry** list;
  hsHashTable* names;
  rCallBackData* cbData;
  void* userData;
  RestListEntry** pickList;
  RestLinkGroup* linkGroups;
  int32_t running;
  uint32_t count;
  uint32_t capacity;
  uint32_t pickCount;
  uint32_t linkCount;
  int pool;
  cmExpansion* expander;
  unsigned char* recvBuf;
  uint32_t recvBufSize;
  DirTree* dirTree;
  uint32_t unavailRetries;
  uint32_t reserved;
  int32_t mediaMode;
  char skipVolume[101];
  char skipDevice[107];
  idObject* idCache;
  RestoreStatusCallback callback;
  // For the caller's closing note: names the list builder refused, and
  // targets replaced whose other hard links keep the old content.
  uint32_t refusedNames;
  uint32_t replacedLinked;
  // Objects the server had no data for although they are not empty: each
  // was reported failed (callback 4, RC_NO_DATA).
  uint32_t noDataObjects;
  // Targets with further hard links replaced during the run (restrelink.h);
  // owned, null when none.
  RestReplacedLinks* replaced;
};

struct RestSpec {
  fileSpec_t* source;
  fileSpec_t* dest;
  int32_t function;
  uint8_t replace;
  uint8_t openMode;
  int32_t mountPrompt;
  int32_t subdirs;
  int32_t volInfo;
  int32_t reserved1;
  int32_t pick;
  int32_t latest;
  int32_t noQuery;
  int32_t inactive;
  int32_t filesOnly;
  int32_t dirsOnly;
  uint8_t reserved2;
  int32_t detail;
  int32_t ifNewer;
  int32_t restartable;
  int32_t followSymbolic;
  int32_t wildcards;
  int32_t wholeDir;
  int32_t fromDateSet, toDateSet, pitSet;
  nfDate fromDate, toDate, pitDate;
  int32_t preservePath;
  int32_t found;
  int32_t flatten;
  int32_t useDirTree;
  uint32_t existLen;
  char description[255];
  char node[65];
  char owner[65];
  char operandText[1027];
};

// One interrupted no-query restore as the server remembers it.
struct RestartEntry_t {
  llNode_t* node;
  char nodeName[65];
  char owner[65];
  nfDate pitDate;          // the request's point in time; cuCancelRestore sends it back
  nfDate restoreDate;      // the answer's second date (when the restore began)
  uint8_t objType;
  uint8_t mountPrompt;
  uint8_t optBytes[4];     // kept as received
  uint32_t word1, word2;   // kept as received (byte limit, confirm size)
  uint8_t preservePath;
  uint8_t replace;
  uint8_t subdirs;
  uint8_t ifNewer;
  uint32_t restoreId;      // sent back by cuCancelRestore
  char sourceName[1025];
  char destName[1027];
};

struct RestartPriv_t {
  LinkedList_t* tableHandle;
  int pool;
  int spare;
};

struct RestartList_t {
  uint16_t (*GetNumEntries)(RestartList_t* list);
  RestartEntry_t* (*GetItemAt)(RestartList_t* list, int index);
  RestartEntry_t* (*AddRestartItem)(RestartList_t* list, const cuRestQryResp_t* response,
                                    const unsigned char* optionsBlock, uint32_t blockLength, const char* node,
                                    const char* owner);
  RestartPriv_t* privData;
};

extern "C" {

// The object for one command; null when any allocation fails. restType is
// REST_TYPE_BACKUP or REST_TYPE_ARCHIVE.
RestoreObj_t* new_RestoreObj(Sess_o* session, int restType, RestoreStatusCallback callback, void* userData);
// Frees the object and everything it owns; null is ignored.
void delete_RestoreObj(RestoreObj_t* obj);
void rmSetrpType(RestoreObj_t* obj, int restType);
void rmSetCallback(RestoreObj_t* obj, RestoreStatusCallback callback);
void rmSetactiveState(RestoreObj_t* obj, int versionState);
// Destroys the names table and the list's pool (pool back to -1).
void rmDestroyMemPool(RestoreObj_t* obj);

// Clears the request and fills it from the session and the two file name records
// (copied; dest may be null). 0, or RC_NO_MEMORY.
int rmInitDefaultSpec(RestoreObj_t* obj, RestSpec* spec, const fileSpec_t* source, const fileSpec_t* dest,
                      int function);
// Derives the selectors from the switches the caller set, makes the
// directory tree of the source file space and measures the existing part
// of the target path. 0, or RC_NO_MEMORY.
int rmInitFinalSpec(RestoreObj_t* obj, RestSpec* spec);
// 1 when the target's directory path exists (len its length), else 0 with
// len the length of its longest existing leading directory.
int DoesTargetPathExist(const fileSpec_t* source, const fileSpec_t* dest, uint32_t* len);
// Deletes both file name records and clears the request; null is ignored.
void rmDestroyRestSpec(RestSpec* spec);
// openMode from replace: YES gives OPEN_REPLACE, ALL OPEN_REPLACE_READONLY,
// others OPEN_CREATE.
void rcSetOverWrite(RestSpec* spec);

RestartList_t* new_RestartList(void);
void delete_RestartList(RestartList_t* list);
// Fills an entry from one response and the options block it carries:
// byte 0 preservePath, byte 1 replace, byte 2 subdirs, u16 length and the
// source name, u16 length and the destination name, then the ifNewer byte.
// 0, or RC_PROTOCOL_ERROR for a block shorter than its lengths or a name
// longer than its field (nothing is cut).
int createRestartEntry(RestartEntry_t* entry, const cuRestQryResp_t* response, const unsigned char* block,
                       uint32_t blockLength, const char* node, const char* owner);
// Asks the server for the node's remembered restores and adds one entry
// each. 0 when at least one was added, 2 when there are none; the query's
// send error, and any error reading the responses other than their end,
// as it came (the entries read so far stay on the list); -1 when an entry
// could not be added. The caller deletes the list in every case.
int rmGetRestartList(Sess_o* session, const char* node, const char* owner, RestartList_t* list);
// Turns an entry back into a restore request for the no-query restore; 0,
// RC_RESTART_BAD_SOURCE when its source names no known file space.
int rmInitRestartObjs(RestoreObj_t* obj, RestSpec* spec, RestartEntry_t* entry, corrSTable_t* serverFsTable);

}

// Sends one callback with the object's record as the caller filled it;
// RC_CONTINUE when the program gave none.
int rmCallback(RestoreObj_t* obj, int msg, int rc, uint64_t count = 0, double seconds = 0.0, int stage = 0);
// Callback 4 (RC_PROTOCOL_ERROR) for the object the record names, whose
// names are refused for the reason why; the record carries why for this
// callback alone.
int rmRefusedCallback(RestoreObj_t* obj, const char* why);

struct clientOptions;
// The option block the session reads, else the global one; null when none.
clientOptions* rmOptions(Sess_o* session);
// The client runs quiet (QUIET rather than VERBOSE).
bool rmQuiet(Sess_o* session);
