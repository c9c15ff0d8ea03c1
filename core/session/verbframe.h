// The frame every verb shares, the integer routines through which every
// field is written and read, the verb buffers' sizes and the verb codes.
//
// Header (4 bytes):           0 u16 total length, header included
//                             2 u8  verb code
//                             3 u8  0xA5
// Extended header (12 bytes): 0 u16 0 (not used)
//                             2 u8  8
//                             3 u8  0xA5
//                             4 u32 verb code (256 ExtendedData)
//                             8 u32 total length, the 12 bytes included
// Integers are big-endian and unaligned. The fixed part follows the header
// (the fixed lengths below always count the header too); each variable
// field is named in the fixed part by a u16 offset and a u16 length, the
// offset counting from the end of the fixed part. Builders lay the fields
// out in pair order from offset 0; an absent field has length 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "int64.h"

constexpr uint32_t VERB_MAGIC = 0xA5;
constexpr uint32_t VERB_HDR_LEN = 4;
constexpr uint32_t VERB_EXT_HDR_LEN = 12;
constexpr uint32_t VERB_EXT_CODE_BYTE = 8;
constexpr uint32_t VERB_MAX_SHORT_LEN = 0xFFFF;
constexpr uint32_t VERB_MAX_FIELD = 0xFFFF;          // pair offsets and lengths are u16
constexpr uint32_t VERB_BUFFER_SIZE = 32776;         // the session's verb buffer
constexpr uint32_t VERB_LARGE_BUFFER_SIZE = 1048584; // the same with LARGECOMMBUFFERS

// Verb codes with a name in the trace.
enum verbCode : uint32_t {
  VB_AuthDel = 3, VB_AuthQry = 4, VB_Data = 7, VB_Confirm = 9, VB_ConfirmResp = 10,
  VB_ArchQryResp = 13, VB_BackQryResp = 14, VB_ArchDescQryResp = 15, VB_AuthResult = 17,
  VB_BeginTxn = 18, VB_EndTxn = 19, VB_SignOff = 20, VB_SignOnAuth = 22, VB_Ping = 24,
  VB_SignOn = 26, VB_SignOnEnhanced = 27, VB_SignOnResp = 28, VB_Identify = 29,
  VB_IdentifyResp = 30, VB_SignOnEResp = 31, VB_CSQryPending = 32, VB_CSQryPendResp = 33,
  VB_CSStartOp = 34, VB_CSResults = 35, VB_CSQrySchedules = 36, VB_CSQrySchedResp = 37,
  VB_SignOnAsAdmin = 39, VB_SignOnAsAdminResp = 40, VB_MigrIns = 48, VB_MigrUpd = 49,
  VB_MigrRebind = 50, VB_MigrDel = 51, VB_MigrQryAll = 52, VB_MigrQryItem = 53,
  VB_MigrQryResp = 54, VB_MigrRtrv = 55, VB_MigrBeginData = 56, VB_MigrEndData = 57,
  VB_ArchQry = 70, VB_BackQry = 71, VB_ObjRtrv = 72, VB_ObjRtrvPartial = 73,
  VB_BeginObjData = 80, VB_EndObjData = 81, VB_PartialObjData = 82, VB_NoQueryRestore = 83,
  VB_EndTxnResp = 84, VB_EndNoQueryRestore = 85, VB_ConfirmRespNum = 86, VB_MediaMount = 87,
  VB_MediaMountResp = 88, VB_BackQryRespEnhanced2 = 89, VB_BackActiveQry = 96,
  VB_BackActiveQryResp = 97, VB_RestoreQry = 98, VB_RestoreQryResp = 99,
  VB_CancelRestore = 100, VB_XIArchive = 112, VB_XIBackup = 113, VB_XISpaceMg = 114,
  VB_XIAuth = 115, VB_XIFSImport = 116, VB_XIInsertResp = 117, VB_XIPrepExport = 118,
  VB_XIPrepExportResp = 119, VB_XIQryDefn = 120, VB_XIQryDefnResp = 121, VB_XIQryObject = 122,
  VB_XIQryObjectResp = 123, VB_ArchDel = 136, VB_ArchIns = 137, VB_ArchUpd = 138,
  VB_ArchMigr = 139, VB_BackDel = 140, VB_BackIns = 141, VB_BackMigr = 142,
  VB_BackInsNorm = 143, VB_BackRebind = 144, VB_BackUpd = 145, VB_ArchInsNorm = 146,
  VB_MigrInsNorm = 147, VB_BackUpdAttr = 148, VB_BackRename = 150, VB_PSQry = 160,
  VB_PSQryResp = 161, VB_OptQry = 162, VB_OptQryResp = 163, VB_FSAdd = 176, VB_FSUpd = 177,
  VB_FSDel = 178, VB_FSQry = 179, VB_FSQryResp = 180, VB_AuthDef = 193, VB_AuthQryResp = 194,
  VB_ArchQryRespEnhanced2 = 195, VB_BeginTxnEnhanced = 196, VB_VerUpd = 218, VB_OpenReg = 221,
  VB_EventLog = 224, VB_AdmCmd = 240, VB_AdmCmdResp = 241, VB_ExtendedData = 256,
};

enum {
  RC_VERB_TOO_LONG = 113,  // a verb being built would not fit its buffer or its fields
};

// A verb's header as read: code, total length and header length (4 or 12).
struct verbHeader_t {
  uint32_t code;
  uint32_t length;
  uint32_t headerLen;
};

// A received verb whose header and fixed part have been checked. Every read
// through it stays inside the first `length` bytes.
struct verbView_t {
  const unsigned char* verb;
  uint32_t length;
  uint32_t headerLen;
  uint32_t code;
  uint32_t fixedLen;  // header included
};

// A verb being built into a caller's buffer. The first failure sticks: the
// later calls do nothing and cuEndVerb returns it.
struct verbBuilder_t {
  unsigned char* buf;
  uint32_t capacity;
  uint32_t code;
  uint32_t headerLen;
  uint32_t fixedLen;  // header included
  uint32_t varLen;    // bytes of the variable area so far
  int rc;
};

// The verb-name routine of the session's slot 68.
typedef const char* (*sessVerbName_t)(int code);

// Reads exactly length bytes into buf: 0, or the transport's (negative) code.
typedef int (*cuVerbReader_t)(void* ctx, unsigned char* buf, int length);

extern "C" {

void SetTwo(unsigned char* buffer, unsigned value);
uint16_t GetTwo(const unsigned char* buffer);
void SetFour(unsigned char* buffer, uint32_t value);
uint32_t GetFour(const unsigned char* buffer);
// 64-bit values travel as two halves, high word first.
void SetEight(unsigned char* buffer, zqUint64_t value);
zqUint64_t GetEight(const unsigned char* buffer);

// The name that traces print for a verb code; "(Unknown)" for every code
// that has none. Never null.
const char* SessVerbType(int code);

// From the first four bytes of a verb: the length of its header (4, or 12
// when the code byte is 8). 136 for a magic byte other than 0xA5, in which
// case nothing more may be read.
int cuVerbHeaderLen(const unsigned char* first4, uint32_t* headerLen);

// Parses a header of which `have` bytes are present (4 or 12 are needed) and
// checks header length <= total length <= capacity. 0, or 136.
int cuParseVerbHeader(const unsigned char* buf, uint32_t have, uint32_t capacity,
                      verbHeader_t* out);

// Reads one verb into buffer through read: the 4 header bytes, 8 more for
// the extended header, then the rest behind the header. 136 for a bad magic
// byte (before more is read) or a length outside header..capacity (before
// the body is read); a failure of read is returned as it is. The header
// bytes stay in the buffer on every path, for the caller's trace.
int cuReadVerb(cuVerbReader_t read, void* ctx, unsigned char* buffer, uint32_t capacity,
               verbHeader_t* hdr);

// A verb of our own making, for the send routine: its code and lengths by
// the rule of the reader. 136 when its header is not a verb header.
int cuVerbInfo(const unsigned char* verb, verbHeader_t* hdr);

// Checks a received verb of `have` bytes: a valid header whose length is at
// most `have` and at least fixedLen, the whole fixed part being present.
// 0 and the view, or 136. Entry point of the frame fuzz target.
int cuOpenVerb(const unsigned char* bytes, uint32_t have, uint32_t fixedLen, verbView_t* view);

// The bytes of the variable field whose pair sits at pairAt of the fixed
// part: 136 when the pair lies outside the fixed part or the field outside
// the verb. A field of length 0 gives a null pointer.
int cuGetField(const verbView_t* view, uint32_t pairAt, const unsigned char** data,
               uint32_t* length);

// Starts a verb in buf: zeroes the header and the fixed part (fixedLen
// bytes, header included), so that absent pairs and reserved bytes go out
// as 0 and nothing of an earlier verb is sent. Codes above 255 (and 8) take
// the extended header. 0, or RC_VERB_TOO_LONG when the fixed part does not fit.
int cuBeginVerb(verbBuilder_t* b, unsigned char* buf, uint32_t capacity, uint32_t code,
                uint32_t fixedLen);
// Appends length bytes to the variable area, writes their pair at pairAt
// and returns where they go (the caller fills them); null on failure and
// for length 0, whose pair still carries the current offset.
unsigned char* cuReserveField(verbBuilder_t* b, uint32_t pairAt, uint32_t length);
// As cuReserveField, copying data in.
int cuAddField(verbBuilder_t* b, uint32_t pairAt, const void* data, uint32_t length);
// Appends bytes that no pair names (the data of a data verb).
unsigned char* cuReserveData(verbBuilder_t* b, uint32_t length);
// Writes the header; 0 and the total length, or the first failure.
int cuEndVerb(verbBuilder_t* b, uint32_t* length);

// Writes the header of a data verb of total bytes (header included) at
// verb: Data, or ExtendedData with the 12-byte header when extended.
void cuPutDataHeader(unsigned char* verb, uint32_t total, bool extended);

}
