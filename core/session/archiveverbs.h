// The archive verbs: store, delete and update archive copies, and ask for
// them and for the node's distinct descriptions. Built as the backup verbs
// are (backupverbs.h): in the session's verb buffer, from a zeroed fixed
// part, no reply read. Offsets count from the first header byte.
//
// ArchIns (137)      fixed 47: 4 fsID, 8 object type, 9/11 and 13/15
//                    names, 17 copy group, 21 management class, 25/27
//                    owner, 29/31 description, 33/35 attribute record, 37
//                    size high, 41 size low, 45 reserved, 46 media-wait
//                    flag; the owner and description pairs are written
//                    even when empty
// ArchDel (136)      length 12: 4 object id high, 8 low
// ArchUpd (138)      fixed 26: 4 object id high, 8 low, 12 u16 update
//                    selector, 14/16 owner, 18/20 attribute record, 22/24
//                    description (wildcard-encoded), each pair written
//                    only when the field is given
// ArchQry (70)       fixed 67: 4/6 node (upper-cased), 8 fsID, 12 type,
//                    13/15 and 17/19 name patterns, 21 second and 25 first
//                    filter word, 29/31 owner pattern ("*" when empty), 33
//                    purpose switch, 34 and 41 insertion date bounds, 48
//                    and 55 second date bounds (7 each), 62/64
//                    description pattern (empty when none)
// ArchDescQry (69)   fixed 46: 4/6 node (upper-cased), 8/10 description
//                    pattern, 12/14 owner pattern, 16 and 23 insertion
//                    date bounds, 30-45 zero
//
// Descriptions are never code-set converted; owners and nodes are; names
// and patterns as in the backup verbs.
#pragma once

#include <cstdint>

#include "date.h"

struct Sess_o;
struct fileSpec_t;

// The description query's code has no trace name of its own.
constexpr uint32_t VB_ArchDescQry = 69;

enum {
  RC_SERVER_DOWNLEVEL = 58,  // the server is too old for the verb; nothing was sent
  ARCH_QRY_RETRIEVE = 1,     // ArchQry purpose switch: the copies are to be retrieved
  ARCH_QRY_LIST = 2,         // for deletion and queries
};

extern "C" {

int cuArchIns(Sess_o* session, const fileSpec_t* spec, uint8_t objType, uint32_t mcNum, uint32_t cgNum,
              const char* owner, const char* description, const unsigned char* attrib, uint32_t attribLen,
              uint32_t sizeHi, uint32_t sizeLo, uint8_t mediaWait);
int cuArchDel(Sess_o* session, uint32_t objIdHi, uint32_t objIdLo);
// owner, attrib and description may each be null (not sent). Needs a
// server of level 3.1.2.1 or later, else 58 without sending. objType is
// not sent.
int cuArchUpd(Sess_o* session, uint32_t objIdHi, uint32_t objIdLo, uint8_t objType, const char* owner,
              const unsigned char* attrib, uint32_t attribLen, const char* description, uint16_t selector);
// A null date is minus infinity; callers give plus infinity for an open
// upper bound. description null sends an empty pattern.
int cuArchQry(Sess_o* session, const char* node, const fileSpec_t* spec, uint8_t objType, uint32_t filter1,
              uint32_t filter2, const char* owner, uint8_t purpose, const nfDate* insLower,
              const nfDate* insUpper, const nfDate* expLower, const nfDate* expUpper,
              const char* description);
int cuArchDescQry(Sess_o* session, const char* node, const char* owner, const nfDate* insLower,
                  const nfDate* insUpper, const char* description);

}
