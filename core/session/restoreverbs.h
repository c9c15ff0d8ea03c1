// The restore and retrieve verbs: the request for listed objects, the
// no-query restore request, the query for remembered (restartable)
// restores and its response, the verb that forgets one, and the two
// routines that drain a stream the client no longer wants. The data verbs
// of the stream itself are read by the restore engine. Offsets count from
// the first header byte; each pair is a u16 offset from the end of the
// fixed part and a u16 length.
//
// ObjRtrv (72)          length 10 + 8 x count: 4 copy type (10 archive, 11
//                       backup), 5 media wait (2 may wait for a mount, 1
//                       not), 6/8 the identifier list, each identifier
//                       high word then low word
// NoQueryRestore (83)   fixed 58: 4/6 node (upper-cased), 8 fsID, 12
//                       object type (1 file, 2 directory, 5 any), 13/15
//                       owner pattern ("*" when empty), 17 point in time
//                       (7), 24 0, 25 inactive versions too (1), 26 0,
//                       27 mount prompt (1 prompt, 2 not), 28 u16 count of
//                       name entries (1), 30 u16 offset of the name entry,
//                       32 2, 33 restart (1), 34 transaction byte limit, 38
//                       confirm file size, 42/44 options block, 46-57 0.
//                       The name entry: u16 length and the high-level
//                       pattern ending with the delimiter (unless it ends
//                       with "*"), u16 length and the low-level pattern
//                       without its leading delimiter; names never
//                       converted. Variable area: node, owner, name entry,
//                       options block.
// RestQry (98)          fixed 20: 4/6 node (upper-cased), 8/10 owner
//                       pattern ("*" when empty), 12-19 0
// RestQryResp (99)      fixed 65: 4/6 node, 12 object type, 13/15 owner,
//                       17 date of the request (7), 24 a second date (7),
//                       31-34 the request's bytes 24-27, 39 its byte 32,
//                       41 its byte limit, 45 its confirm size, 49/51 the
//                       stored options block, 53 restore number
// CancelRestore (100)   length 26: 4 restore number, 8 the date of the
//                       request (7), 15-25 0
//
// Nodes and owners travel in the server's code set; owners are patterns.
// A failed send is logged and its code returned (negative: the connection
// is lost).
#pragma once

#include <cstddef>
#include <cstdint>

#include "date.h"
#include "int64.h"

struct Sess_o;
struct fileSpec_t;

enum {
  CU_COPY_ALL = 1,          // copy types of ObjRtrv and FSDel
  CU_COPY_ARCHIVE = 10,
  CU_COPY_BACKUP = 11,
  CU_COPY_ANYMATCH = 12,
  CU_COPY_DISASTER = 13,
  CU_NQR_OBJ_ANY = 5,       // NoQueryRestore's object type for any object
  CU_MOUNT_PROMPT = 1,      // NoQueryRestore byte 27
  CU_MOUNT_NO_PROMPT = 2,
};

// What the engine gives the no-query request beside names and the block.
struct cuNqrParams_t {
  uint8_t objType;           // 1, 2 or 5
  uint8_t inactive;          // 1: inactive versions too (byte 25, as the engine chooses)
  uint8_t mountPrompt;       // CU_MOUNT_PROMPT or CU_MOUNT_NO_PROMPT
  uint32_t txnByteLimit;     // the TXNBYTELIMIT option
  uint32_t confirmFileSize;  // the CONFIRMFILESIZE option
};

// One remembered restore as RestQryResp gives it: the request's values as
// the server kept them.
struct cuRestQryResp_t {
  uint8_t objType;
  nfDate date;               // the request's point in time; sent back to cancel it
  nfDate secondDate;
  uint8_t bytes24to27[4];    // the request's bytes 24-27 (27 the mount prompt)
  uint8_t byte32;
  uint32_t txnByteLimit;
  uint32_t confirmFileSize;
  uint32_t restoreNumber;
};

extern "C" {

// Asks for count objects by identifier; mediaWait is MEDIA_WAIT_YES or
// MEDIA_WAIT_NO (backupverbs.h). 113 when the list does not fit a verb;
// 131 for an empty list, which is sent to no server.
int cuObjRtrv(Sess_o* session, const zqUint64_t* ids, uint32_t count, uint8_t copyType,
              uint8_t mediaWait);

// The no-query request for the given names (its fsID must not be 0: an
// assertion, and 131 when assertions are off). owner null or empty asks
// for every owner; date null is minus infinity; restart 1 asks the server
// to continue a remembered restore. block may be null when blockLength is 0.
int cuNoQryRestore(Sess_o* session, const fileSpec_t* spec, const char* node, const char* owner,
                   const cuNqrParams_t* params, uint8_t restart, const unsigned char* block,
                   uint32_t blockLength, const nfDate* date);

// The query for the node's remembered restores; the caller has begun the
// transaction.
int cuRestQry(Sess_o* session, const char* node, const char* owner);

// The next remembered restore: 0 with node and owner (terminated, in the
// client's code set; an owner beginning with the match-any marker is "*"),
// the request's values, and the stored options block as a pointer into
// the session's verb buffer (valid until the next verb is received); 121
// at the end; the server's reason when it aborts (157 without one); 136
// for a verb out of sequence or malformed, or a node or owner that does
// not fit its buffer; the session's code. Each output may be null.
int cuGetRestQryResp(Sess_o* session, char* node, size_t nodeSize, char* owner, size_t ownerSize,
                     cuRestQryResp_t* request, const unsigned char** block, uint32_t* blockLength);
// Parses a RestQryResp of length bytes in place, as the reader does.
// The bytes alone, as a fuzz target takes them.
int cuParseRestQryResp(const unsigned char* verb, uint32_t length, int codeSet, char* node,
                       size_t nodeSize, char* owner, size_t ownerSize, cuRestQryResp_t* request,
                       const unsigned char** block, uint32_t* blockLength);

// Forgets a remembered restore in a transaction of its own: 0, the
// server's reason when it refuses (157 without one), or the session's code.
int cuCancelRestore(Sess_o* session, uint32_t restoreNumber, const nfDate* date);

// Drain a stream the client no longer wants, up to and including its end
// and nothing past it. cuFlushServerStream (a query or a retrieve) answers
// each Confirm with stop and ends at EndTxn; cuFlushServer (a no-query
// restore) answers Confirm, MediaMount (only while the session's mount
// switch is on) and EndTxn with stop and ends at EndNoQueryRestore. 0, or
// the code of the failed send or receive.
int cuFlushServerStream(Sess_o* session);
int cuFlushServer(Sess_o* session);

// The trace text of a copy type: "ALL", "ARCHIVE", "BACKUP", "ANYMATCH",
// "DISASTERBACKUP", else "???".
const char* cuCopyTypeName(int copyType);

}
