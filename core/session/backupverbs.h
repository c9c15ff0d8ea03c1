// The backup verbs: store, expire, rebind, update and rename backup
// versions, and ask for them. Each builder fills the session's verb buffer
// from a zeroed fixed part and sends it; none reads a reply (a change is
// answered at the transaction's end, a query by the response stream that
// queryresp.h reads). Offsets count from the first header byte; each pair
// is a u16 offset from the end of the fixed part and a u16 length.
//
// BackIns (141)        fixed 43: 4 fsID, 8 object type, 9/11 high-level
//                      name, 13/15 low-level name, 17 copy group, 21
//                      management class, 25/27 owner, 29/31 attribute
//                      record, 33 size high, 37 size low, 41 reserved,
//                      42 media-wait flag (2 may wait for a mount, 1 not)
// BackDel (140)        fixed 21: 4 fsID, 8 type, 9/11 and 13/15 names,
//                      17 copy group
// BackRebind (144)     fixed 25: as BackDel, 21 new management class
// BackUpd (145)        fixed 31: as BackDel, 21 u16 update selector,
//                      23/25 owner and 27/29 attribute record, each pair
//                      written only when the field is given
// BackRename (150)     fixed 25: 4 fsID, 8 type, 9/11 and 13/15 old
//                      names, 17/19 and 21/23 new names
// BackActiveQry (96)   length 9: 4 fsID, 8 type
// BackQry (71)         fixed 43: 4/6 node (upper-cased), 8 fsID, 12 type
//                      (1, 2 or 255), 13/15 and 17/19 name patterns, 21
//                      second and 25 first filter word, 29/31 owner
//                      pattern ("*" when empty), 33 version state (1
//                      active, 2 inactive, else both), 34 reserved, 35
//                      purpose switch, 36 point in time (7)
//
// Names are never code-set converted and carry the delimiter shift of
// verbstring.h; owners and nodes are converted to the server's code set;
// patterns are wildcard-encoded. A zero file-space identifier, copy group
// or management class where one is required is the caller's fault: an
// assertion, and 131 when assertions are off. A failed send is logged and
// its code returned (negative: the connection is lost).
#pragma once

#include <cstdint>

#include "date.h"

struct Sess_o;
struct fileSpec_t;

enum {
  BACK_STATE_ACTIVE = 1,    // BackQry version state
  BACK_STATE_INACTIVE = 2,
  BACK_STATE_ANY = 255,
  MEDIA_WAIT_NO = 1,        // media-wait flag of the inserts
  MEDIA_WAIT_YES = 2,
  BACK_UPD_ATTRIBS = 2,     // the update selector the backup engine sends
};

extern "C" {

int cuBackIns(Sess_o* session, const fileSpec_t* spec, uint8_t objType, uint32_t mcNum, uint32_t cgNum,
              const char* owner, const unsigned char* attrib, uint32_t attribLen, uint32_t sizeHi,
              uint32_t sizeLo, uint8_t mediaWait);
int cuBackDel(Sess_o* session, const fileSpec_t* spec, uint8_t objType, uint32_t cgNum);
int cuBackRebind(Sess_o* session, const fileSpec_t* spec, uint8_t objType, uint32_t cgNum, uint32_t newMcNum);
// owner and attrib may each be null (not sent); the selector tells the
// server which are there.
int cuBackUpd(Sess_o* session, const fileSpec_t* spec, uint8_t objType, uint32_t cgNum, const char* owner,
              const unsigned char* attrib, uint32_t attribLen, uint16_t selector);
// Sends nothing and returns 0 when the new names equal the old ones.
int cuBackRename(Sess_o* session, uint32_t fsID, uint8_t objType, const char* oldHl, const char* oldLl,
                 const char* newHl, const char* newLl);
int cuBackActiveQry(Sess_o* session, uint32_t fsID, uint8_t objType);
// pointInTime null, or minus infinity, asks for no point in time.
int cuBackQry(Sess_o* session, const char* node, const fileSpec_t* spec, uint8_t objType, uint32_t filter1,
              uint32_t filter2, const char* owner, uint8_t versionState, uint8_t purpose,
              const nfDate* pointInTime);

// The trace text of an object type: "FILE", "DIR", else "AGGR".
const char* cuObjTypeName(int objType);

}
