// The library's readers of the answers to its archive, backup,
// active-backup and file-space queries. Each call reads exactly one verb.
// The verbs' layouts are the session layer's (queryresp.h,
// filespaceverbs.h); the FSQryResp fields the session layer passes over
// that these read:
//   37 occupancy (u32 high, u32 low)   45 capacity (u32 high, u32 low)
//
// The object information of an archive or backup answer begins with a
// header in one of two forms, told by its first byte:
//   form 3: 0 3, 2 u16 length; the information from byte 4, no size
//   form 5: 0 5, 3 u16 length, 7 2, 8 u32 size high, 12 u32 size low;
//           the information from byte 20 (the header that sending writes)
//
// Return codes of the three readers: 0 one answer read; 121 the server
// ended the list with a commit; its abort reason (157 when it gave none)
// when it ended it with an abort; 122 an object-information header of
// neither form; 136 a verb of another kind, or one whose offsets and
// lengths reach past its bytes or whose object information does not fit
// its 255 bytes; the session's code.
#pragma once

#include <cstdint>

#include "date.h"
#include "int64.h"
#include "queryresp.h"

struct Sess_o;

constexpr uint32_t kApiObjInfoMax = 255;   // bytes of object information
constexpr uint32_t kApiOwnerSize = 64;     // ApiQueryAttrib::owner
constexpr uint32_t kApiDescrSize = 256;    // description output
constexpr uint32_t kApiFsTypeSize = 33;    // file-space type output
constexpr uint32_t kApiFsInfoRawMax = 512; // raw file-space information kept: the header and 500 bytes

// The object information of one answer. objInfo is the caller's buffer of
// kApiObjInfoMax bytes (or none, to skip the bytes).
struct ApiQueryObjInfo {
  uint16_t objInfoLen;
  char* objInfo;
  zqUint64_t sizeEst;
};

// What the interface's result records carry besides the server attributes.
struct ApiQueryAttrib {
  uint32_t mcNum;
  uint32_t cgNum;
  nfDate insDate;
  uint8_t mediaClass;
  char owner[kApiOwnerSize];   // cut to 63 characters
  zqUint64_t sizeEst;
};

extern "C" {

// Reads an object-information header of the answer; available is the
// number of bytes the answer holds from header on. 0; 122 a header of
// neither form; 136 a header or information that runs past the answer or
// information longer than kApiObjInfoMax.
int ApiNetToAttrib(ApiQueryObjInfo* objInfo, const unsigned char* header, uint32_t available);

// The next archive answer (13 or 195). hl takes 1025 bytes, ll 257,
// descr kApiDescrSize (or none); names that do not fit are refused with
// 136, owner and description are cut to their fields.
int apicuGetArchQryResp(Sess_o* sess, uint32_t* fsID, char* hl, char* ll, ApiQueryObjInfo* objInfo,
                        ServerAttrib* sAttr, char* descr, ApiQueryAttrib* qAttr);
// The next backup or active-backup answer (14, 89 or 97); an active-backup
// answer leaves fsID and the file-space identifier, type, identifier,
// restore order and expiration date of sAttr alone.
int apicuGetBackQryResp(Sess_o* sess, uint32_t* fsID, char* hl, char* ll, ApiQueryObjInfo* objInfo,
                        ServerAttrib* sAttr, ApiQueryAttrib* qAttr);
// The next file-space answer. Any output may be none. fsName takes 1025
// bytes and fsType kApiFsTypeSize (both cut to fit), fsInfo
// kApiFsInfoRawMax (longer information is cut there, and *fsInfoLen says
// how much was kept; fsInfoLen must be given with fsInfo).
int apicuGetFSQryResp(Sess_o* sess, char* fsName, uint32_t* fsID, char* fsType, unsigned char* fsInfo,
                      uint32_t* fsInfoLen, zqUint64_t* occupancy, zqUint64_t* capacity, zqDate_t* backStartDate,
                      zqDate_t* backCompleteDate);

// The same, over a verb already received (length bytes): for the fuzz
// target and the tables of malformed answers. codeSet is the server's.
int apiParseObjQryResp(const unsigned char* verb, uint32_t length, int codeSet, bool archive, uint32_t* fsID,
                       char* hl, char* ll, ApiQueryObjInfo* objInfo, ServerAttrib* sAttr, char* descr,
                       ApiQueryAttrib* qAttr);
int apiParseFSQryResp(const unsigned char* verb, uint32_t length, int codeSet, char* fsName, uint32_t* fsID,
                      char* fsType, unsigned char* fsInfo, uint32_t* fsInfoLen, zqUint64_t* occupancy,
                      zqUint64_t* capacity, zqDate_t* backStartDate, zqDate_t* backCompleteDate);

}
