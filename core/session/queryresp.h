// The responses to the backup, active-version, archive and description
// queries. The server sends one verb per object and ends the stream with
// EndTxn. Offsets count from the first header byte; each pair is a u16
// offset from the end of the fixed part and a u16 length.
//
// BackQryResp (14)            fixed 66: 4 fsID, 8 object type, 9/11 and
//                             13/15 names, 17 copy group, 21 management
//                             class, 25/27 owner, 29 object id high, 33
//                             low, 37 and 41 restore-order words four and
//                             five, 45 media class, 46 state, 47 insertion
//                             date (7), 54 second date (7), 61 flag byte,
//                             62/64 attribute record
// BackQryRespEnhanced2 (89)   fixed 94: 4-36 as above, 37-56 the five
//                             restore-order words, 57 media class, 58
//                             state, 59 insertion date, 66 second date,
//                             73 flag byte, 74/76 attribute record, 78-93
//                             not read
// BackActiveQryResp (97)      fixed 36: 4/6 and 8/10 names, 12 copy group,
//                             16 management class, 20/22 owner, 24
//                             insertion date, 31 flag byte, 32/34
//                             attribute record; no fsID, type or server
//                             attributes
// ArchQryResp (13)            fixed 69: 4-36 as BackQryResp (25/27 owner
//                             not read), 37 and 41 restore-order words
//                             four and five, 45 media class, 46 insertion
//                             date, 53 second date, 60/62 description, 64
//                             flag byte, 65/67 attribute record
// ArchQryRespEnhanced2 (195)  fixed 97: 4-36 as above, 37-56 the five
//                             restore-order words, 57 media class, 58
//                             insertion date, 65 second date, 72/74
//                             description, 76 flag byte, 77/79 attribute
//                             record, 81-96 not read
// ArchDescQryResp (15)        fixed 44: 4/6 description, 8/10 a second
//                             text, 12 u32 number, 16/18 a third text, 20
//                             date (7), 27 u8, 28-43 not read
//
// The high-level field of every name ends with the delimiter that the
// reader moves back to the front of the low-level name. Owners and the
// two texts of a description response are in the server's code set;
// names and descriptions are never converted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "attrib.h"
#include "date.h"
#include "int64.h"

struct Sess_o;

// The server's view of one stored object.
struct ServerAttrib {
  zqUint64_t objId;          // the stored copy's identifier
  uint8_t objState;          // 1 active version, 2 inactive; archive copies 1
  nfDate insDate;            // when the copy was stored
  nfDate expDate;            // the second date the server sends; not interpreted here
  uint8_t objType;           // 1 file, 2 directory
  zqUint160_t restoreOrder;  // the order the restore engine asks in
};
static_assert(sizeof(ServerAttrib) == 44, "the block callers copy whole");

// A field of a received verb, inside the bytes received.
struct cuFieldRef {
  const unsigned char* data;  // null for an empty field
  uint32_t length;
};

// One backup or archive response, parsed in place.
struct cuQryResp_t {
  uint32_t code;
  uint32_t fsID;     // 0 in BackActiveQryResp
  uint8_t objType;   // 0 in BackActiveQryResp
  cuFieldRef hl, ll, owner, description, attrib;
  uint32_t cgNum;
  uint32_t mcNum;
  zqUint64_t objId;
  zqUint160_t restoreOrder;  // words one to three 0 in the plain forms
  uint8_t mediaClass;
  uint8_t state;             // 1 for archive copies, 0 in BackActiveQryResp
  uint8_t flag;
  nfDate insDate;
  nfDate expDate;
};

// One description response, parsed in place.
struct cuArchDescResp_t {
  cuFieldRef description, text2, text3;
  uint32_t number;
  nfDate date;
  uint8_t byte;
};

enum {
  RC_QRY_STOPPED = 907,  // the description stream ended after the client asked to stop
  MEDIA_FIXED = 16,
  MEDIA_LIBRARY = 32,
  MEDIA_NETWORK = 48,
  MEDIA_SHELF = 64,
  MEDIA_OFFSITE = 80,
  MEDIA_UNAVAILABLE = 240,
};

extern "C" {

// Parse a verb of length bytes (its header's length must match): 0 and
// the fields, or 136 for another code, a verb shorter than its fixed part
// or a pair outside the verb. Every field lies inside the length bytes.
// Entry points of the response fuzz target.
int cuParseQryResp(const unsigned char* verb, uint32_t length, cuQryResp_t* out);
int cuParseArchDescResp(const unsigned char* verb, uint32_t length, cuArchDescResp_t* out);

// Read the next object of a backup (or active-version) query, or of an
// archive query. 0 with the object: its names, terminated, in hl and ll
// (hlSize and llSize bytes), its attribute block and server attributes
// (all zero for BackActiveQryResp, which also leaves *fsID alone); 121 at
// the normal end; the server's reason when it aborts the stream (157 for
// an abort without one); 136 for a verb out of sequence or malformed, or a
// name or description that does not fit its buffer; the session's code.
// An object whose attribute record this client cannot read is logged and
// skipped within the same call. fsID and serverAttrib may be null; the
// archive reader stores the description only when description is given.
int cuGetBackQryResp(Sess_o* session, uint32_t* fsID, char* hl, size_t hlSize, char* ll, size_t llSize,
                     Attrib* attrib, ServerAttrib* serverAttrib);
int cuGetArchQryResp(Sess_o* session, uint32_t* fsID, char* hl, size_t hlSize, char* ll, size_t llSize,
                     Attrib* attrib, ServerAttrib* serverAttrib, char* description, size_t descriptionSize);

// Read the next description. A Confirm from the server is answered 1 when
// continueFlag is 1, else 2, and the reading goes on. Each output may be
// null; the texts are terminated, the second and third converted back to
// the client's code set. 0, 121 at the end, 907 at the end after the
// client asked to stop, the server's reason, 136, or the session's code.
int cuGetArchDescQryResp(Sess_o* session, char* description, size_t descriptionSize, char* text2,
                         size_t text2Size, uint32_t* number, char* text3, size_t text3Size, nfDate* date,
                         uint8_t* byte, int continueFlag);

// The trace text of a media class byte; "UNKNOWN" for any other value.
const char* GetMediaClassName(int mediaClass);

}
