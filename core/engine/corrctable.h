// The client file-system table: the local file systems that a backup,
// selective backup or archive command works on, one entry per mounted file
// system (or virtual mount point) with what the file layer reports of it.
// Each entry is its own correlation identifier; the engine links a server
// file-space number to it. The table never talks to the server; the server
// file-space table (corrstable.h) is a different object with slots of the
// same names and other arguments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "int64.h"
#include "linkedlist.h"

struct fileSpec_t;
struct fsInfo_t;

// Kinds of entry that ctGetNextItem selects.
enum {
  CT_KIND_LOCAL = 1,      // neither remote nor removable
  CT_KIND_REMOTE = 2,
  CT_KIND_REMOVABLE = 4,
  CT_KIND_ANY = 0xFF,
};

// One local file system. Strings live in the table's pool.
struct _CorrCInfo {
  llNode_t* listItem;
  _CorrCInfo* corrCID;  // the entry's own address
  char* fsName;         // file-space name the file layer reports
  char* fsType;
  char delimiter;
  uint16_t fsInfoU16;
  char driveLetter;     // 0 on this platform
  zqUint64_t capacity;  // bytes
  zqUint64_t occupancy;
  double capacityKB;
  uint32_t blockSize;
  uint32_t percentUsed;
  uint32_t remote;
  uint32_t removable;
  uint32_t one2;        // the file-system information's second always-one word
  uint32_t one1;        // and its first: the entry has a name of its own
  uint32_t dupName;     // another entry has this name under another access name
  uint32_t zero;
  uint32_t driveType;   // 2 remote, 5 removable, 0 otherwise
  uint32_t isVirtual;   // a virtual mount point
  uint64_t rootInode;
  uint32_t assocFsID;   // the server's file-space number, 0 until linked
  char* accessName;     // the file space as the user named it
  char* serverName;     // empty on this platform
  char* targetService;  // empty on this platform
  uint32_t trailing;
  uint32_t clusterDisk;
  char* olderName;      // the name the file space had before, or null
};

struct corrCPrivate_t;

struct corrCTable_t {
  int (*ctGetTable)(corrCTable_t* table, int typeMask);                                   // 0
  int (*ctRemTable)(corrCTable_t* table);                                                 // 1
  int (*ctCheckAddFileSpace)(corrCTable_t* table, fileSpec_t* spec, _CorrCInfo** idOut);  // 2
  int (*ctGetNumEntries)(corrCTable_t* table);                                            // 3
  _CorrCInfo* (*ctGetNextItem)(corrCTable_t* table, _CorrCInfo* entry, int kinds);        // 4
  _CorrCInfo* (*ctFindItem)(corrCTable_t* table, _CorrCInfo* entry, const char* name,
                            const char* accessName);                                     // 5
  _CorrCInfo* (*ctGetcorrCID)(corrCTable_t* table, _CorrCInfo* entry);                    // 6
  const char* (*ctGetFilespaceName)(corrCTable_t* table, _CorrCInfo* entry);              // 7
  const char* (*ctGetFilespaceAccess)(corrCTable_t* table, _CorrCInfo* entry);            // 8
  const char* (*ctGetFilespaceType)(corrCTable_t* table, _CorrCInfo* entry);              // 9
  void (*ctGetDriveLetter)(corrCTable_t* table, _CorrCInfo* entry, char out[3]);          // 10
  uint32_t (*ctGetAssociatedFsID)(corrCTable_t* table, _CorrCInfo* entry);                // 11
  uint32_t (*ctSetAssociatedFsID)(corrCTable_t* table, _CorrCInfo* entry, uint32_t fsID); // 12
  uint32_t (*ctIsClusterDisk)(corrCTable_t* table, _CorrCInfo* entry);                    // 13
  corrCPrivate_t* priv;                                                                   // 14
};
static_assert(offsetof(corrCTable_t, priv) == 14 * sizeof(void*), "the private data follows the 14 slots");

extern "C" {

// A new, empty table; null (everything freed) when memory runs out.
corrCTable_t* new_CorrCTable(void);
// Empties and frees the table; its entries and their strings go with it.
void delete_CorrCTable(corrCTable_t* table);

// Adds one entry from a file system's description and the file name record
// that named it, and makes the entry that record's correlation entry; the
// identifier into idOut when given. Marks the entry and every other one that has its name
// under another access name as duplicates. 0 or RC_NO_MEMORY.
int AddCorrItem(corrCTable_t* table, const fsInfo_t* info, fileSpec_t* spec, _CorrCInfo** idOut);

// From the entry after start (the first when null), the first entry of the
// given kinds with entry's name and another access name, or null.
_CorrCInfo* CheckDupFSNameEntryInCorrT(corrCTable_t* table, _CorrCInfo* entry, _CorrCInfo* start, int kinds);

}

// The slots, for a table's own use and for callers that hold no table yet:
//
// ctGetTable(table, typeMask): adds an entry for every file system of the
//   mount list whose type code is in the mask; 0, RC_NO_MEMORY when the
//   list or the scratch file name record cannot be made, or the first error
//   of adding.
// ctRemTable(table): empties the table; only its deletion uses it.
// ctCheckAddFileSpace(table, names, idOut): the entry whose access name is
//   the file space of the names, or a new one from fioStatFS of it (124
//   when the file system cannot be described).
// ctGetNextItem(table, entry, kinds): the next entry of the kinds after
//   entry (from the first when null). With CLUSTERNODE on, kind 1 takes only
//   cluster disks and kinds 2 and 4 take nothing; otherwise kind 1 takes only
//   entries that are not cluster disks.
// ctFindItem(table, entry, name, accessName): entry itself when given; else
//   the first entry of that name, or, without a name, of that access name;
//   null when nothing matches (with neither key, message 20630 is logged).
