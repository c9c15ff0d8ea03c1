// The transaction list: turns the backup and archive drivers' stream of
// objects into server transactions. Each queued object becomes a TxnBlock
// of the current group; the group goes to the server as one transaction
// when the next object would not fit (the byte limit, the server's object
// limit, another destination storage pool) or when the driver asks.
//
// Sending a group: begin a transaction, send each object after asking the
// program (callback 64), end with the client's vote and read the server's.
// What fails is sorted out object by object (tlFindNextState after the
// object's own error, tlFindAbortState after the server's abort): sent
// again, alone or first in a later transaction, failed and reported (66),
// or the end of the operation. A lost connection is reopened and the
// objects not yet committed are sent again. The list also makes sure that
// the parent directories of queued objects exist on the server (the sparse
// tree).
//
// Return codes of the list, besides those it passes on: 101 the program
// stopped it, 102 memory, 131 an object kind it cannot send, 500 the
// connection was lost and could not be reopened (the session's own
// negative code is returned then).
#pragma once

#include <cstdint>

#include "attrib.h"
#include "backupobj.h"
#include "int64.h"

struct Sess_o;
struct ConfirmSettings;
struct DirTree;
struct idObject;

// Progress bits of a TxnBlock while its group is sent.
enum {
  TL_PENDING = 0x01,     // still to be sent
  TL_DONE = 0x02,        // committed, or reported as failed
  TL_FIRST_ONLY = 0x04,  // sent only as the first object of a transaction
  TL_NEW_TXN = 0x08,     // must open a transaction of its own
  TL_FAILED = 0x10,      // to be reported with callback 66
  TL_SENT = 0x80,        // sent in the current transaction
};

// What becomes of an object after an error (its new flags), or
// TL_OUTCOME_END: the operation ends with the code given beside it.
enum {
  TL_AGAIN = TL_PENDING,
  TL_AGAIN_FIRST = TL_PENDING | TL_FIRST_ONLY,
  TL_AGAIN_NEW_TXN = TL_PENDING | TL_NEW_TXN,
  TL_FAIL = TL_FAILED,
  TL_OUTCOME_END = -1,
};

// Transaction types (TxnList::txnType).
enum {
  TL_TXN_INCREMENTAL = 1,
  TL_TXN_SELECTIVE = 2,
  TL_TXN_ARCHIVE = 3,
  TL_TXN_ARCHIVE_DELETE = 5,
  TL_TXN_SPACEMGMT = 6,
};

// Sparse-tree kinds.
enum { TL_SPARSE_ARCHIVE = 10, TL_SPARSE_BACKUP = 11 };

enum {
  TL_COMPRESS_LZW = 2,            // compress objects larger than the threshold
  TL_COMPRESS_THRESHOLD = 1024,   // estimated stream bytes an object must pass
  TL_RETRIES_MAX = 4,             // sent at most this many times plus one for errors
  TL_AVERAGE_FLOOR = 307200,      // the size test's average while few objects were committed
  TL_ABORTS_MAX = 3,              // server aborts for the size the list takes
};

// Reasons the list and its callers see.
enum {
  RC_NOT_AUTHORISED = 175,
  RC_NO_BACKUP_CG = 184,
  RC_EXCLUDED = 185,
  RC_NO_ARCHIVE_CG = 186,
  RC_MIGR_TECHNIQUE_NONE = 191,  // the class does no space management
  RC_MIGR_NOT_CHOSEN = 192,      // bound to the default class by no statement
  RC_MIGR_EXCLUDED = 821,        // excluded implicitly for space management
};

// The server's abort reasons that the list treats by name.
enum {
  TL_REASON_NO_MATCH = 2,
  TL_REASON_CLIENT = 3,
  TL_REASON_MOUNT = 9,
  TL_REASON_SIZE = 11,
  TL_REASON_SIZE12 = 12,
  TL_REASON_ESTIMATE = 13,
};

typedef int (*tlSpaceMgmtCallback)(int code, TxnBlock* block, void* userData);

extern "C" {

// One file space the sparse tree has seen.
struct tlSparseRecord {
  tlSparseRecord* next;
  uint32_t fsID;
  DirTree* tree;
};

struct TxnList {
  Sess_o* session;                        // not owned
  BackupStatusCallback callback;          // may be null
  void* userData;                         // handed back with every callback
  tlSpaceMgmtCallback spaceMgmtCallback;  // asked only for transaction type 6
  uint32_t txnType;                       // TL_TXN_*
  TxnErrorRecord errorRecord;             // the record of callback 71
  TimerBlock timerRecord;                 // the record of callback 67 at a transaction's end
  TxnBlock* items;                        // maxObjects blocks, zeroed at allocation
  uint16_t count;                         // objects in the group
  uint16_t renameCount;                   // ... whose file name record has doRename set
  zqUint64_t groupBytes;                  // their estimated sizes
  int pool;                               // the group's pool; -1 when none
  char* lastDest;                         // destination pool of the group's first object with data
  char* spaceMgmtFs;
  int32_t txnOpen;                        // 1 while a transaction is open on the server
  uint32_t byteLimit;                     // TXNBYTELIMIT in bytes
  uint16_t maxObjects;                    // the server's maximum objects per transaction
  uint8_t msgMode;                        // 0 quiet, 4 verbose
  uint8_t compress;                       // TL_COMPRESS_LZW, or 0 never
  uint32_t compressAlways;                // COMPRESSALWAYS, handed to every send
  zqUint64_t smallest, largest;           // bytes sent for one committed object
  int32_t abortCount;                     // server aborts met by the size test
  zqUint64_t sentTotal;                   // bytes sent for committed objects with data
  int32_t committedCount;                 // committed objects with data
  zqUint64_t readTotal;                   // bytes read for them
  uint32_t lastAbortReason;               // 11 after an object failed for reason 11
  uint32_t commTimeout;                   // the server's, when it offers function bit 6
  int32_t notType6;                       // bit 6 and a client type other than 6
  int32_t waitAlone;                      // after a server abort: objects waiting for a mount go alone
  int32_t enhanced;                       // transactions begin with the group's byte count
  int32_t mountAnswer;                    // the last answer about waiting for a mount
  int32_t mountAsked;                     // the program was asked since the last server abort
  ConfirmSettings* confirm;
  uint32_t sparseTree;                    // 1: parent directories are looked up first
  tlSparseRecord* sparseList;
  int sparsePool;                         // -1 when none
  idObject* idCache;
  void* reserved;                         // a list head no one uses here
};

// A new list for the session, or null when memory is short.
TxnList* tlNewTransaction(Sess_o* session, BackupStatusCallback callback, uint32_t sparseTree, void* userData);
// Sizes the list: the byte limit, the server's maximum objects (at least
// one is kept room for) and the message mode. The zeroed array, or null.
TxnBlock* tlInitialzeEx(TxnList* list, uint32_t byteLimit, uint16_t maxObjects, uint8_t msgMode);
// Starts a new, empty group; 0 or 102.
int tlInit(TxnList* list);
// Frees everything the list holds, and the list; null is ignored.
void tlDeleteTransaction(TxnList* list);

void tlSetTxnType(TxnList* list, uint32_t type);
void tlSetSparseTree(TxnList* list, uint32_t flag);
idObject* tlGetIdObject(TxnList* list);
Sess_o* tlGetSessP(TxnList* list);
void tlDestroyMP(TxnList* list);
void** tlGetbmLL(TxnList* list);
// The compress decision with compress in place of the COMPRESSION option;
// keeps compressAlways. Returns the decision (TL_COMPRESS_LZW or 0).
int tlSetCompressStates(TxnList* list, int compress, int compressAlways);

// Queue one object; 0, or the code that ended the operation (the list was
// aborted and callback 71 told, unless a refusal's answer ended it).
// tlBackObj: types 1, 2, 4, 5, 9, 23, 30; tlArchFile: 6, 25, 29, 31, 32.
int tlBackObj(TxnList* list, int type, fileSpec_t* spec, const Attrib* attrib);
int tlBackUpdAttr(TxnList* list, int type, fileSpec_t* spec, const Attrib* attrib, int param);
int tlBackRebind(TxnList* list, fileSpec_t* spec, const Attrib* attrib, int newClass);
int tlArchFile(TxnList* list, int type, fileSpec_t* spec, const Attrib* attrib, const char* description);
int tlArchDel(TxnList* list, fileSpec_t* spec, const Attrib* attrib, uint32_t objectIdHigh, uint32_t objectIdLow);

// Send the group now; 0 or the code (the list aborted, callback 71 told).
int tlFlush(TxnList* list);
// Send the last group and close the list for this operation; 11 when an
// object failed for the server's size reason 11.
int tlEnd(TxnList* list);
// Abandon the group; an open transaction ends with the abort vote.
void tlAbort(TxnList* list);

// Queue the parent directories of the names that the server lacks (kind
// TL_SPARSE_BACKUP or TL_SPARSE_ARCHIVE); 0 or a code.
int tlSolveSparseTree(TxnList* list, Sess_o* session, fileSpec_t* spec, int kind, const char* description);

// The list's reconnection callback (owner is the list): the events become
// callback codes 72, 73, 80, 81 and 82 with the text in their record; the
// program's answer is returned, 140 without a callback.
int tlHandleReopenCallBack(Sess_o* session, unsigned char event, void* owner, char* text);

// Space management: sets the second callback while the type is 6; 102
// without a group pool.
int tlRegMigrCB(TxnList* list, tlSpaceMgmtCallback callback);
// Space management's objects. Type 21 (migrate) is sent at once in a
// transaction of its own and *stateOut (may be null) gets its state: 0
// sent and committed, a refusal (191, 192, 185, 821) with nothing sent, or
// the code it failed with. Type 26 is queued as tlBackObj queues, type 22
// (the deletion) as an archive deletion is. The return is as tlBackObj's;
// another type is 109.
int tlMigrObj(TxnList* list, int type, fileSpec_t* spec, const Attrib* attrib, int param, int* stateOut);
int tlMigrDel(TxnList* list, fileSpec_t* spec, const Attrib* attrib);

// The outcome tables, for the flush and its tests. tlFindNextState gives
// the new flags, or TL_OUTCOME_END with *endCode; it may clear the block's
// compress value. tlFindAbortState may ask for the mount dialogue or the
// size test, and so needs the list.
int tlFindNextState(TxnBlock* block, int* endCode);
int tlFindAbortState(TxnList* list, TxnBlock* block, int reason, int sentInTxn, int* endCode);

}
