// File-space registration: before anything of a local file space is
// stored, the server must know the file space. Registration looks it up by
// name on the server, adds it when it is missing, keeps its delimiter,
// capacity and occupancy current when it exists, and gives the file name record
// the server's number. The server's dates of each file space's last
// incremental backup are recorded here as well, and single fields of a
// file space found by name changed (type, delimiter, name). The node is
// the session's own (its node-name field).
//
// The server takes a queried name as a pattern, so a name holding '*' or
// '?' also brings back other file spaces: only an answer under the very
// name counts, and the answers are always read to the end of the query.
#pragma once

#include <cstddef>
#include <cstdint>

#include "date.h"
#include "filespaceverbs.h"  // the update selectors

struct Sess_o;
struct fileSpec_t;
struct fsInfo_t;

enum {
  FS_REG_TYPE_SIZE = 256,  // the type buffer of a registration record
  FS_REG_INFO_SIZE = 8,    // its information bytes; the last is the drive number
  RC_FS_REG_BAD_SELECTOR = 113,
  RC_FS_REG_NOT_THIS_NUMBER = 124,  // the name is not the given file space's on the server
  RC_FS_REG_NO_FILESPACE = 133,     // the server has no file space of that name
};

// Filled by the caller (name, drive number, delimiter and the two buffers)
// and by registration, then made a server file-space table entry.
struct fsRegRecord_t {
  const char* fsName;
  uint8_t driveNumber;     // stored as the eighth information byte of a new file space
  uint32_t fsID;           // the server's number
  char* fsType;            // FS_REG_TYPE_SIZE bytes
  unsigned char* info;     // FS_REG_INFO_SIZE bytes
  nfDate backStartDate;    // from the server, zero for a file space added now
  nfDate backCompleteDate;
  char delimiter;
  uint16_t fsInfoU16;
  uint32_t addedNow;       // registration added the file space
};

extern "C" {

// Registers or refreshes the file space of the names: a file space the server
// lacks is added (FSQry, FSAdd, FSQry); one it has gets its delimiter,
// capacity and occupancy (FSQry, FSUpd 224). Sets its file-space number.
// 0; the file layer's error when the file system cannot be described; 2
// when the server still has no such file space after adding it; 136 when
// the server answers the name twice; the verbs' errors.
int fsCheckAdd(Sess_o* session, fsRegRecord_t* record, fileSpec_t* spec);

// Carries a local file space that the server knows under its older name
// (fsInfo's reserved area) over to its current name (its file space):
// renamed when the server has the older name on the same drive and not the
// current one. Messages 1053, 1054, 1055 and 1057 go to the error log. 0
// (also when there is nothing to carry over), or a verb's error.
int fsNameMigrate(Sess_o* session, fileSpec_t* spec, const fsInfo_t* fsInfo);

// Records on the server the start (FS_UPD_BACK_START) or the completion
// (FS_UPD_BACK_COMPLETE) of an incremental backup of the file space, by
// the server's clock; with dateOut, reads the date the server then holds
// for fsName back into it (zero when the server has no such file space).
// 0; 113 for another selector (nothing is sent); the verbs' errors; 136
// when the server answers the name twice.
int fsIncrDateUpdate(Sess_o* session, uint32_t fsNumber, const char* fsName, int selector, nfDate* dateOut);

// Gives the node's file space called fsName the type newType (FSQry,
// FSUpd 2). 0; 133 when the server has no file space of that name, with
// nothing sent; 136 when it answers the name twice or with number 0; 109
// for a null name or type; the verbs' errors.
int fsTypeUpdate(Sess_o* session, const char* fsName, const char* newType);

// The same for the directory delimiter, the first byte of
// delimiterSource (FSQry, FSUpd 128).
int fsDirDelimiterUpdate(Sess_o* session, const char* fsName, const char* delimiterSource);

// Sends newName (FSUpd 1) for file space fsNumber once the server confirms
// that newName is that file space's: exactly one answer under newName,
// carrying fsNumber. 0; 124 (message 21619) when no file space is under
// newName or another one is; 136 when the server answers newName twice
// (21618) or with number 0; 109 for a null name; the verbs' errors.
int fsNameUpdate(Sess_o* session, uint32_t fsNumber, const char* newName);

// File spaces have no drive here: logs 21626 and gives 131.
int fsDriveUpdate(void);

// Volume labels and the option file's file-space name list belong to other
// platforms: each of these does nothing and gives 0. fsGetLabel leaves an
// empty label in a buffer that is given.
int fsGetLabel(const char* fsName, char* label, size_t labelSize);
int fsCheckLabel(Sess_o* session, const char* fsName);
int fsCheckDupLabel(Sess_o* session, const char* label);
int fsUpdFSnameEntry(const char* fsName);
int fsDelFSnameEntry(const char* fsName);

}
