// The server file-space table: the file spaces the server holds for one
// node, filled from the file-space query on demand, looked up by number or
// name, and grown when a local file space is registered. It hands out each
// file space's type, delimiter, drive letter and the dates of its last
// incremental backup. The client file-system table (corrctable.h) is a
// different object with slots of the same names and other arguments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "date.h"
#include "linkedlist.h"

struct Sess_o;
struct fileSpec_t;

constexpr int CT_FS_NAME_MAX = 1025;  // longer server names are cut there
constexpr int CT_FS_INFO_SIZE = 8;    // information bytes kept; the last is the drive number

// One file space of the server. Strings live in the table's pool, which
// every emptying destroys: entries and strings handed out before become
// invalid then.
struct _CorrSInfo {
  llNode_t* listItem;
  uint32_t fsID;     // the server's number
  char* fsName;
  char* fsAccess;    // the same string as the name
  char* fsType;
  char delimiter;
  uint16_t fsInfoU16;
  nfDate backStartDate;     // start of the last incremental backup
  nfDate backCompleteDate;  // its completion
  unsigned char info[CT_FS_INFO_SIZE];
  uint32_t reserved;
};

struct corrSPrivate_t;

struct corrSTable_t {
  int (*ctGetTable)(corrSTable_t* table);                                                  // 0
  int (*ctRemTable)(corrSTable_t* table);                                                  // 1
  int (*ctCheckAddFileSpace)(corrSTable_t* table, const char* fsName, uint8_t driveNumber,
                             uint32_t* fsNumberOut, fileSpec_t* spec);                     // 2
  int (*ctGetNumEntries)(corrSTable_t* table);                                             // 3
  _CorrSInfo* (*ctGetNextItem)(corrSTable_t* table, _CorrSInfo* entry);                    // 4
  _CorrSInfo* (*ctFindItem)(corrSTable_t* table, uint32_t fsNumber, const char* fsName);   // 5
  uint32_t (*ctGetfsID)(corrSTable_t* table, _CorrSInfo* entry);                           // 6
  const char* (*ctGetFilespaceName)(corrSTable_t* table, _CorrSInfo* entry);               // 7
  const char* (*ctGetFsAccess)(corrSTable_t* table, _CorrSInfo* entry);                    // 8
  const char* (*ctGetFilespaceType)(corrSTable_t* table, _CorrSInfo* entry);               // 9
  void (*ctGetDriveLetter)(corrSTable_t* table, _CorrSInfo* entry, char out[3]);           // 10
  nfDate (*ctGetBackStartDate)(corrSTable_t* table, _CorrSInfo* entry);                    // 11
  nfDate (*ctGetBackCompleteDate)(corrSTable_t* table, _CorrSInfo* entry);                 // 12
  _CorrSInfo** (*ctMakeIndexArray)(corrSTable_t* table);                                   // 13
  corrSPrivate_t* priv;                                                                    // 14
};
static_assert(offsetof(corrSTable_t, priv) == 14 * sizeof(void*), "the private data follows the 14 slots");

extern "C" {

// An empty table that talks through session for nodeName's file spaces
// (copied); null, with everything freed, when memory runs out. It also
// lets the server-path parser of the file layer find the node's file
// spaces through a table.
corrSTable_t* new_CorrSTable(Sess_o* session, const char* nodeName);
// Empties and frees the table.
void delete_CorrSTable(corrSTable_t* table);
// Points the table at another session and node; the next ctGetTable lists
// that node's file spaces. Returns the table's copy of the node name, or
// null when it cannot be made (the table then shows no node).
const char* ctTempSetFromNode(corrSTable_t* table, Sess_o* session, const char* nodeName);

// The server-path parser's question: whether name is one of the node's
// file spaces, loading the table for that session and node first unless
// it holds them already (psSessionHooks.isServerFileSpace).
int ctIsServerFileSpace(Sess_o* session, void* table, const char* node, const char* name);

}

// The slots:
//
// ctGetTable(table): empties the table and fills it from the server's
//   file-space query for the node; file spaces of types this client cannot
//   handle are passed over. 0, RC_NO_MEMORY (the table left empty) or the
//   query's error (the table left empty).
// ctRemTable(table): empties the table; 0.
// ctCheckAddFileSpace(table, fsName, driveNumber, fsNumberOut, names):
//   registers the file space of the names on the server (fsCheckAdd) and
//   makes sure the table holds it; the number into fsNumberOut. 0, 162 when the server
//   still has no such file space, or the registration's error.
// ctFindItem(table, fsNumber, fsName): by number when it is not 0, else by
//   name; null when there is none (with neither key, message 20630).
// ctGetfsID, ctGetFilespaceName, ctGetFsAccess, ctGetFilespaceType: the
//   entry's field; 0 or null for a null entry.
// ctGetDriveLetter(table, entry, out): the letter of the drive number
//   (1 is "A"), ':' and a terminator.
// ctGetBackStartDate, ctGetBackCompleteDate: the entry's date by value.
// ctMakeIndexArray(table): a heap array of the entries sorted by name,
//   which the caller frees; null for an empty table or without memory.
