// File name record: an object's name split into file space, high-level
// (directory) and low-level (last component) parts, with the delimiters and
// name-space codes that rebuild it. Every string lives in the
// record's own pool; an unset string is "" and never null.
#pragma once

#include <cstdint>

#include "int64.h"

extern "C" {

struct fileSpec_t {
  int pool;                  // the record's own pool
  uint32_t fsID;             // the server's file-space identifier, 0 until known
  char* aggrName;            // empty on this platform
  char* fs;
  char* hl;                  // begins with the delimiter, may be empty
  char* ll;                  // last component with its leading delimiter, may be empty
  char dirDelimiter;
  char volDelimiter[3];
  char dirDelimiterStr[2];
  char srvDelimiter;
  char srvDelimiterStr[2];
  char* volume;
  char* serverName;
  char* targetService;
  int connection;
  uint16_t tsaType;          // 9: none
  int nameSpace;             // 1 colon form, 8 dotted reversed form, else slash form
  char* fullName;            // caches of the name builders
  char* ntwFullName;
  char* fullPath;
  int fullNameValid;
  int fullPathValid;
  int ntwNameValid;
  int reserved1;
  int reserved2;
  int reverse;               // 1 for the dotted reversed name space
  int further1;
  int further2;
  int nwremoteSrv;
  void* corrEntry;           // client file-system table entry of the file space
  void* mountEntry;          // head of the mount-entry list
  char driveLetter;          // upper case, 0 none
  int fsIsUncName;
  int fsIsLocal;
  int fnIsRoot;
  int sizeCheck;             // set by the write-access check
  zqUint64_t rememberedSize; // size of the existing file found by that check
  int longNameInfo;
  int serverNameSpace;
  char* altPathName;
  char* altFileName;
  int useAltName;
  int doRename;
  char* newPathName;
  char* newFileName;
  int renameToNameSpace;
  // The buffers the low-level name and the full-name cache were last written
  // to and their sizes, so that a record renamed for entry after entry (the
  // directory listing) rewrites them in place instead of growing its pool.
  // A buffer is reused only while the field still points at it.
  char* llBuffer;
  int llRoom;
  char* fullNameBuffer;
  int fullNameRoom;
};

struct volSpec_t {
  int pool;
  int reserved0;
  char* fs;
  char dirDelimiter;
  char volDelimiter[3];
  char dirDelimiterStr[2];
  char* volume;
  char* serverName;
  char* agentName;
  int connection;
  uint16_t tsaType;
  int nameSpace;
  int reverse;
  int fsIsUncName;
  int fsIsLocal;
  char driveLetter;
  int reserved1;
  int reserved2;
};

// Parts for fmConCat.
enum { FM_PART_FS = 0, FM_PART_HL = 1, FM_PART_LL = 2, FM_PART_ALTPATH = 5, FM_PART_ALTFILE = 6 };

// Construction and release
fileSpec_t* fmNewFileSpec(const char* fs, const char* hl, const char* ll);
void fmDeleteFileSpec(fileSpec_t* spec);
fileSpec_t* fmFileSpecDup(const fileSpec_t* spec);
// A copy in the source's own pool: never released on its own, gone with its source.
fileSpec_t* fmCopyFileSpec(const fileSpec_t* spec);
fileSpec_t* fmMPNewFileSpec(int pool, const char* aggrName, const char* fs, const char* hl, const char* ll);
fileSpec_t* fmMPCopyFileSpec(int pool, const fileSpec_t* spec);
volSpec_t* fmNewVolSpec(const char* fs);
void fmDeleteVolSpec(volSpec_t* volSpec);

// Name setters: 0, or RC_NO_MEMORY when the pool is exhausted. fmSetFileName and
// fmzSetFileName write into the record's low-level name buffer when it is
// large enough, so a string that ll pointed at before may change.
int fmSetFileSpace(fileSpec_t* spec, const char* s);
int fmSetPathName(fileSpec_t* spec, const char* s);
int fmzSetPathName(fileSpec_t* spec, const char* s, int length);
int fmSetFileName(fileSpec_t* spec, const char* s);
int fmzSetFileName(fileSpec_t* spec, const char* s, int length);
int fmSetAggrName(fileSpec_t* spec, const char* s);
int fmSetVolume(fileSpec_t* spec, const char* s);
int fmSetNTWServer(fileSpec_t* spec, const char* s);
int fmSetNTWAgent(fileSpec_t* spec, const char* s);
int fmSetDirDelimiter(fileSpec_t* spec, char ch);
int fmSetSrvDelimiter(fileSpec_t* spec, char ch);
int fmSetVolDelimiter(fileSpec_t* spec, const char* s);
int fmSetAltPathName(fileSpec_t* spec, const char* s);
int fmSetAltFileName(fileSpec_t* spec, const char* s);
int fmSetNewPathName(fileSpec_t* spec, const char* s);
int fmSetNewFileName(fileSpec_t* spec, const char* s);

int fmMPSetAggrName(int pool, fileSpec_t* spec, const char* s);
int fmMPSetFileSpace(int pool, fileSpec_t* spec, const char* s);
int fmMPSetPathName(int pool, fileSpec_t* spec, const char* s);
int fmMPSetFileName(int pool, fileSpec_t* spec, const char* s);
int fmMPSetVolume(int pool, fileSpec_t* spec, const char* s);
int fmMPSetNTWServer(int pool, fileSpec_t* spec, const char* s);
int fmMPSetNTWAgent(int pool, fileSpec_t* spec, const char* s);

// Word setters
int fmSetfsID(fileSpec_t* spec, uint32_t id);
int fmSetConnection(fileSpec_t* spec, int v);
int fmSetTsaType(fileSpec_t* spec, uint16_t v);
int fmSetNameSpace(fileSpec_t* spec, int v);
int fmSetLocalNameSpace(fileSpec_t* spec, int v);
int fmSetServerNameSpace(fileSpec_t* spec, int v);
int fmSetRenameToNameSpace(fileSpec_t* spec, int v);
int fmSetCorrEntry(fileSpec_t* spec, void* entry);
int fmSetMountEntry(fileSpec_t* spec, void* entries);
int fmSetFsIsUncName(fileSpec_t* spec, int v);
int fmSetFsIsLocal(fileSpec_t* spec, int v);
int fmSetFnIsRoot(fileSpec_t* spec, int v);
int fmSetLongNameInfo(fileSpec_t* spec, int v);
int fmSetUseAltName(fileSpec_t* spec, int v);
int fmSetDoRename(fileSpec_t* spec, int v);
int fmSetnwremoteSrv(fileSpec_t* spec, int v);
int fmSetDriveLetter(fileSpec_t* spec, char ch);

// Volume name setters
int fmSetVolFileSpace(volSpec_t* vs, const char* s);
int fmSetVolumeName(volSpec_t* vs, const char* s);
int fmSetVolNTWServer(volSpec_t* vs, const char* s);
int fmSetVolNTWAgent(volSpec_t* vs, const char* s);
int fmSetVolConnection(volSpec_t* vs, int v);
int fmSetVolTsaType(volSpec_t* vs, uint16_t v);
int fmSetVolNameSpace(volSpec_t* vs, int v);
int fmSetVolDirDelimiter(volSpec_t* vs, char ch);
int fmSetVolVolDelimiter(volSpec_t* vs, const char* s);
int fmSetVolDriveLetter(volSpec_t* vs, char ch);
int fmSetVolFsIsUncName(volSpec_t* vs, int v);
int fmSetVolFsIsLocal(volSpec_t* vs, int v);
int fmSetVolDelimiters(volSpec_t* vs, int nameSpace);

// Name building (cached; null when the pool is exhausted). A rebuilt full
// name reuses the buffer of the one before.
char* fmGetFullName(fileSpec_t* spec);
char* fmGetFullPath(fileSpec_t* spec);
char* fmGetNTWFullName(fileSpec_t* spec);

int fmConCat(fileSpec_t* spec, const char* text, int part);
int fmMPConCat(int pool, fileSpec_t* spec, const char* text, int part);
int fmMoveHLtoLL(fileSpec_t* spec);
int fmSwapAltName(fileSpec_t* spec);
int fmSetDelimiters(fileSpec_t* spec, int nameSpace);
// When the record has no volume: splits its file space at the mount point
// that holds it and takes the file space, server name, volume, drive letter
// and the network-name and local flags from that split. A file space below
// its mount point gives the rest of it to the high-level name, so that the
// full name stays the same. 0, RC_NO_MEMORY, or RC_PATH_TOO_LONG for a
// file space longer than the mount table's names.
int fmParseUncName(fileSpec_t* spec);

// Small operations
int fmCountDelimiters(const char* text, char ch);
const char* fmDirectoryAtCount(const char* text, int n, char ch);
void fmConvertCharacter(char* text, int length, char from, char to);
int fmNDSReverse(char* name);
void fmUpperCaseFullName(fileSpec_t* spec);
void fmPrintFileSpec(const fileSpec_t* spec);

}
