// Writing one restored object from the data verbs of the server's stream:
// the target is opened as the replace setting allows (asking the program
// through the restore callback when it exists, is read-only or the disk is
// full), compressed data is expanded, the object data stream goes through
// the file layer, which rebuilds the file and its attributes, and the
// directory written into keeps its times.
//
// The target is confined (resttarget.h): reached from the destination or
// the file space's mount point without following links, written to a
// private file beside it and renamed over it only when the object arrived
// whole. A failed, skipped or stopped object leaves no partial file.
//
// Per object the caller (the restore stream) sets dest and attrib and
// firstData 1, then for each data verb points verb at it and calls
// rcWriteFile; at the end of the object's data it calls rcWriteFile once
// more with flushExpander 1 when the data was compressed, then
// rcCloseFileHandle, or rcDeletePartialFile when the server said the data
// is incomplete. At the end of a request it calls rcPutParentTimes, and
// rcFreeRestData when the record is done with. Symbolic links and the
// further names of a hard-linked file are made by the restore stream, not
// here.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "attrib.h"
#include "fileobj.h"
#include "restoreobj.h"

struct Sess_o;

struct RestData {
  uint32_t verbCode;
  unsigned char* verb;
  uint32_t verbLen;
  int32_t extended;
  uint32_t headerLen;
  uint32_t outCount;
  double recvEnd, recvStart;  // monotonic seconds around the current verb's receive
  double objStart, objEnd;
  uint32_t dataOffset;
  unsigned char* data;
  int32_t expandStatus;
  uint32_t written;
  int32_t compressed;
  char hl[1024];
  char ll[257];
  char fullName[1283];
  Attrib attrib;
  fioHandle_t* file;
  Attrib parentAttrib;
  fileSpec_t* parent;
  fileSpec_t* dest;
  int32_t firstData;
  int32_t receiving;
  int32_t findRestart;
  int32_t restartFound;
  int32_t skipped;
  double elapsed;
  char lastName[1284];
  int32_t callbacks;
  int32_t noQuery;
  int32_t writeFailed;
  uint32_t fsID;
  int32_t linkVerdict;
  fileSpec_t* linkSource;
  int32_t flushExpander;
  // The confined target of the open object.
  RestoreObj_t* owner;        // the restore object the record belongs to
  const RestSpec* spec;       // whose destination is the trusted root
  int32_t targetLinked;       // the target exists with other hard links
  struct stat targetStatus;   // ... and its status then
  int dirFd;                  // the directory holding the target, or -1
  int objFd;                  // a directory object itself, or -1
  int parentFd;               // the remembered parent directory, or -1
  int32_t replaceTarget;      // the target may be replaced when the object is whole
  fileSpec_t* tempSpec;       // the private file's name for the file layer
  int tempLockFd;             // holds the private file locked while it is ours, or -1
  char tempName[48];
  char lastComponent[257];
};

extern "C" {

// Clears the record for a new request or stream.
int rcSetupRestData(RestoreObj_t* obj, RestSpec* spec, RestData* restData);
// Reads the header of the verb at restData->verb: code, length, header
// length. RC_PROTOCOL_ERROR when it is not a verb header.
int rcTakeVerb(RestData* restData);
// Processes one data verb (or, with flushExpander, the expander's rest).
// 0; 159 (skipped, nothing kept), 144, 101, 143 (the partial file was
// deleted: the object must be asked for again), or the failure, which was
// reported with callback 4.
int rcWriteFile(RestoreObj_t* obj, RestSpec* spec, RestData* restData);
// Opens the target as openMode allows. 0; 108 when it exists and openMode
// is create-only; 106 when it may not be written; RC_FIO_NOT_A_DIR when a
// component of its path is a link or no directory; RC_PROTOCOL_ERROR when
// its name does not lie below the trusted root; or the file layer's code.
int rcOpenForRestore(RestoreObj_t* obj, RestSpec* spec, RestData* restData);
// Makes an empty file or a directory with its attributes: 140, or the
// failure (the callback's reply when it said other than go on).
int rcCreateZeroLengthFile(RestoreObj_t* obj, RestSpec* spec, RestData* restData);
// When the target's directory differs from the remembered one, puts the
// remembered one's times back and forgets it. 0.
int rcSetupParentFileSpec(RestData* restData);
// Puts the remembered parent's times back (the end of a request).
void rcPutParentTimes(RestData* restData);
int rcHandleFileExistsCallBack(RestoreObj_t* obj, RestSpec* spec, RestData* restData);
int rcHandleAccessCallBack(RestoreObj_t* obj, RestSpec* spec, RestData* restData);
int rcHandleDiskFullCallBack(RestoreObj_t* obj, RestSpec* spec, RestData* restData);
// Whether the stored object is too large for the local file system, as
// its size says (only in the attribute form whose layout marker is 2, and
// not for the sizes that mean unknown): it is left out with callback 14.
int rcIsTooLarge(const Attrib* attrib);
// The reconnect loop's callback: kinds 1 to 5 become callbacks 20 to 24.
int rcHandleReopenCallBack(Sess_o* session, unsigned char kind, void* obj, char* text);
// Closes the target. A file written whole (no block of its stream cut short, nothing
// failed) is renamed over the target; anything else is deleted. 0, or the
// close's, rename's or incomplete stream's code.
int rcCloseFileHandle(RestData* restData);
// Closes and deletes a partly written file; 0.
int rcDeletePartialFile(RestData* restData);
// Closes what the record holds and frees its file name records.
void rcFreeRestData(RestData* restData);

}

#include <string>

struct rtDir;

// Where a target lies: the trusted root it is reached from, the
// directories between (rel) and its own last component (last, empty when
// the target is the root itself). 0, RC_PATH_TOO_LONG, or
// RC_PROTOCOL_ERROR when it does not lie below the root or its names are
// not sound.
int rcTargetPlace(const RestSpec* spec, const fileSpec_t* target, std::string* root, std::string* rel,
                  std::string* last);
// Opens the directory that holds target, walked from the trusted root
// without following links (missing directories made when make is set),
// and gives target's last component. The codes of rcTargetPlace and
// rtWalk; RC_PROTOCOL_ERROR for the root itself.
int rcReachTargetDir(const RestSpec* spec, const fileSpec_t* target, bool make, rtDir* dir, std::string* last);
// The status of target, reached as rcReachTargetDir does without making
// anything and without following links: 0, RC_NOT_FOUND, or the codes of
// rcReachTargetDir.
int rcTargetStat(const RestSpec* spec, const fileSpec_t* target, struct stat* st);
