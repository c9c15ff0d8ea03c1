// The working blocks of the library's data path: the class binding that a
// send needs, the open transaction, the object being sent and the
// objects being got, with the routines the entry points share.
//
// The object data stream (what the data verbs of one object carry):
//   0      lead byte: 0 the rest as it is, 2 the rest is an LZW stream
//   1      structured data type, 2
//   2      segment header: segment type 2, then the segment length as a
//          u64 big-endian; always all ones (one segment to the end)
//   11...  the caller's data
// A byte range is counted from the caller's data: the server is asked
// for offset + 11.
//
// Attribute record of an object (its insert verb's attributes): a 20-byte
// header, then the caller's objInfo:
//   0 5, 1 5, 2 20 (the header length), 3 u16 objInfoLen, 5 12, 6 0xFF,
//   7 2, 8 u32 sizeEst high, 12 u32 sizeEst low, 16 u16 1, 18 u16 0
#pragma once

#include <cstdint>

#include "zqvapi.h"

struct ApiAnchor;
struct fileSpec_t;
struct cmCompression;
struct cmExpansion;
struct ConfirmSettings;

constexpr uint32_t kApiAttribHeaderLen = 20;
constexpr uint32_t kApiStreamHeaderLen = 10;   // structured data type and segment header
constexpr uint32_t kApiStreamPrefixLen = 11;   // with the lead byte
constexpr uint8_t kApiStructuredType = 2;
constexpr uint8_t kApiSegmentType = 2;
constexpr uint8_t kApiLeadPlain = 0;
constexpr uint8_t kApiLeadLzw = 2;
constexpr uint32_t kApiDataMax = 32764;          // data bytes of a Data verb
constexpr uint32_t kApiDataMaxLarge = 1048564;   // of an ExtendedData verb

// Item types of an object: the kind of insert.
enum : uint16_t { API_ITEM_BACKFILE = 1, API_ITEM_BACKDIR = 2, API_ITEM_ARCHFILE = 6, API_ITEM_ARCHDIR = 29 };

struct ApiCopyGroup {
  uint32_t number;
  char* name;          // 31 bytes
  char* destination;   // 31 bytes
};

struct ApiBindBlock {
  ApiObjectName* name;   // the bound name
  uint32_t mcNum;
  char* mcName;          // 31 bytes
  uint32_t bindCode;     // 0 excluded, 1 included, 2 default class, 4 implicitly excluded
  ApiCopyGroup* cg;      // none when the class lacks the copy group needed
  ApiCopyGroup* cgStore; // the block cg points at when there is one
};

struct ApiTxnInfo {
  uint16_t objCount;
  char* destination;      // of the first file sent
  uint32_t commTimeout;
  ConfirmSettings* confirm;
  // Something went to the server for an object that was never finished
  // (a send that failed after its insert verb): a commit must not follow.
  uint32_t doomed;
  uint32_t serverOpen;    // the server began it: an end of the handle aborts it
};

struct ApiTxnItem {
  uint16_t type;           // API_ITEM_*
  fileSpec_t* spec;        // during zqvSendObj only
  uint8_t objType;
  char owner[ZQV_NAME_SIZE];
  zqUint64_t sizeEst;
  uint32_t objCompressed;
  uint16_t objInfoLen;
  const char* objInfo;     // the caller's, during zqvSendObj only
  uint32_t bytesTaken;
  char* description;
  uint16_t compressType;   // kApiLeadPlain or kApiLeadLzw
  uint16_t mountWait;      // MEDIA_WAIT_NO or MEDIA_WAIT_YES
};

struct ApiSendInfo {
  uint32_t headerWritten;
  unsigned char* staging;  // the compressing sender's input, one verb's data
  uint64_t bytesIn;
  uint64_t bytesOut;
  uint16_t leadPending;
  ApiTxnItem* item;
  cmCompression* compressor;
  uint32_t stagingLen;     // bytes in staging not yet given to the compressor
  uint32_t outLen;         // compressed bytes held in the verb buffer
  uint32_t grewTraced;
};

struct ApiGetDataInfo {
  uint16_t firstDataPending;
  uint16_t compressType;
  uint32_t pendingOffset;
  unsigned char* expBuf;
  uint32_t pendingCode;
  uint32_t pendingLength;
  uint32_t expCount;
  uint32_t txnOpen;
  uint32_t segHeaderDone;
  uint32_t structTypeSeen;
  uint32_t mountWait;
  unsigned char segAcc[9];
  uint16_t segAccCount;
  uint64_t segRemaining;
  uint16_t structType;
  uint16_t leadPending;
  uint32_t expStatus;
  uint32_t expBufSize;
  cmExpansion* expander;
  uint32_t objEnded;       // the object's end was handed over: nothing more comes
};

extern "C" {

// The per-handle blocks that a handle's end still finds: an open
// transaction ended, the send and get blocks and the binding freed.
void apiFreeDataBlocks(ApiAnchor* anchor);

// Releases the transaction block and the send block's item; 0.
int apiEndTxn(ApiAnchor* anchor);
// Frees the send block with its staging buffer, compressor and item.
void apiFreeSendInfo(ApiAnchor* anchor);
// Frees the get block with its buffers.
void apiFreeGetInfo(ApiAnchor* anchor);
// Frees the binding block.
void apiFreeBindBlock(ApiAnchor* anchor);
// The argument checks of zqvSendObj: 0 or the first refusal.
int apiSendParmCheck(ApiAnchor* anchor, const ApiObjectName* n, const ApiObjectAttributes* attr,
                     const char* description, int sendType);
// Frees the query block with its file name record.
void apiFreeQueryInfo(ApiAnchor* anchor);

// The binding exists and is for exactly this object: 0, else 2301.
int IsBindMcDone(ApiAnchor* anchor, const ApiObjectName* name);
// 0 when one more object (a file when isFile) may join the transaction,
// else 2070.
int apiAdmitObject(ApiAnchor* anchor, bool isFile);
// After a file's insert: the transaction's destination, once. 0 or 102.
int apiNoteDestination(ApiAnchor* anchor);

// Writes the 20-byte header of the attribute record; *length := 20.
void ApiAttribToNet(unsigned char* out, uint16_t objInfoLen, uint32_t sizeHigh, uint32_t sizeLow, uint16_t* length);

// The stream parser of the get path (exposed for its tests): parses count
// bytes of the object data stream after the lead byte and copies the
// caller's data into the block. 0 when all were taken, 2200 when the
// buffer filled first (the rest stays pending), 150 for a structured
// type other than 2.
int ApiWrite(ApiAnchor* anchor, const unsigned char* bytes, uint32_t count, DataBlk* dataBlk, uint32_t code,
             uint32_t length);

}
