// The file-space verbs: query, add, update and delete the server's record
// of a node's file spaces. Offsets count from the first header byte; each
// pair is a u16 offset from the end of the fixed part and a u16 length.
//
// FSQry (179)      fixed 12: 4/6 node (upper-cased), 8/10 file-space name
//                  pattern
// FSQryResp (180)  fixed 53: 4/6 name, 8 number, 12/14 type, 16/18
//                  information bytes, 20 delimiter, 21 u16 of the
//                  file-system information, 23 start and 30 completion
//                  date of the last incremental backup (7 each), 37-52
//                  not read
// FSAdd (176)      fixed 35: 4/6 name, 8/10 type, 12/14 information bytes,
//                  16 delimiter, 17 u16, 19/23 occupancy high and low, 27/31
//                  capacity high and low
// FSUpd (177)      fixed 39: 4 number, 8 u16 selector, 10/12 name, 14/16
//                  type, 18/20 information bytes, 22 delimiter, 23/27
//                  occupancy, 31/35 capacity; a field not given is left 0
// FSDel (178)      length 9: 4 number, 8 what (1 all, 10 archive copies,
//                  11 backup versions)
//
// Names and types travel in the server's code set; the information bytes
// are not converted. Each change runs in a transaction of its own and
// gives the server's reason when it aborts (157 without one), else 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "date.h"
#include "int64.h"

struct Sess_o;

enum {
  FS_UPD_NAME = 1,           // update selector bits
  FS_UPD_TYPE = 2,
  FS_UPD_BACK_START = 8,     // the server takes its own clock
  FS_UPD_BACK_COMPLETE = 16,
  FS_UPD_DELIMITER = 128,
  FS_UPD_SIZES = 224,        // delimiter, occupancy and capacity together
  FS_INFO_KEPT = 8,          // information bytes a response hands over
  RC_FS_NONE = 2,            // a query that found no file space
};

extern "C" {

// Begins a transaction and asks for the node's file spaces that match the
// pattern; the answers are read with cuGetFSQryResp.
int cuFSQry(Sess_o* session, const char* node, const char* pattern);

// The next file space of the query: 0 with the outputs that are given
// (name and type terminated, in the client's code set; the information
// length as the server sent it and at most its first FS_INFO_KEPT bytes
// into info); at the end 121 when this session's query delivered a file
// space and 2 when it delivered none; the server's reason when it aborts
// (157 without one); 136 for a verb out of sequence or malformed, or a
// name or type that does not fit its buffer; the session's code.
int cuGetFSQryResp(Sess_o* session, char* name, size_t nameSize, uint32_t* number, char* type,
                   size_t typeSize, unsigned char* info, uint16_t* infoLength, char* delimiter,
                   uint16_t* fsInfo, nfDate* backStart, nfDate* backComplete);
// Parses an FSQryResp of length bytes in place, as the reader does.
// The bytes alone, as a fuzz target takes them.
int cuParseFSQryResp(const unsigned char* verb, uint32_t length, int codeSet, char* name, size_t nameSize,
                     uint32_t* number, char* type, size_t typeSize, unsigned char* info,
                     uint16_t* infoLength, char* delimiter, uint16_t* fsInfo, nfDate* backStart,
                     nfDate* backComplete);

// Capacity comes before occupancy here; on the wire occupancy comes first.
int cuFSAdd(Sess_o* session, const char* name, const char* type, const unsigned char* info,
            uint16_t infoLength, char delimiter, uint16_t fsInfo, uint32_t capacityHi, uint32_t capacityLo,
            uint32_t occupancyHi, uint32_t occupancyLo);
// Each of name, type, info, capacity, occupancy and delimiter may be null
// (not sent); the selector tells the server what to take. number must not
// be 0 (an assertion, and 131 when assertions are off).
int cuFSUpd(Sess_o* session, uint32_t number, uint16_t selector, const char* name, const char* type,
            const unsigned char* info, uint16_t infoLength, const zqUint64_t* capacity,
            const zqUint64_t* occupancy, const char* delimiter);
// what: CU_COPY_ALL, CU_COPY_ARCHIVE or CU_COPY_BACKUP (restoreverbs.h).
int cuFSDel(Sess_o* session, uint32_t number, uint8_t what);

}
