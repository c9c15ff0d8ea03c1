// The no-query restore: one request names a whole directory's backup
// versions and the server chooses the objects and streams them in its own
// order, each behind an insert verb with its names and attributes. The
// server keeps such a restore as restartable while it runs; after a lost
// session the request is sent again with the restartable flag and the
// objects before the last one begun are passed over.
//
// The server chooses the names here, so each is checked against the
// requested file space and operand before anything is made of it, and
// every target is reached through the writer's confined walk.
//
// The options block the server keeps with a restartable restore (integers
// big-endian): 0 preservePath, 1 replace, 2 subdirs, 3 u16 S and the
// source full name with its NUL, u16 D and the destination full name with
// its NUL (D 0 without a destination; a destination directory ends with
// the delimiter), then the ifNewer byte: 8 + S + D bytes.
#pragma once

#include <cstdint>

#include "restoreobj.h"
#include "restwrite.h"

enum {
  RC_NQR_CANNOT_RESTART = 37,  // the server has no such restartable restore
  RC_NQR_END = 85,             // the stream's end verb
  NQR_OPTIONS_MAX = 8 + 2 * 1284,
};

extern "C" {

// Runs a no-query restore of the names (also a restartable one prepared by
// rmInitRestartObjs). 0, 101 when stopped, 2 when the server found
// nothing, or the code that ended it.
int nqrNoQryRestore(RestoreObj_t* obj, RestSpec* spec);
// The request's values beside names and the options block.
int InitOptionsInfo(RestoreObj_t* obj, RestSpec* spec, cuNqrParams_t* params);
// Fills block (NQR_OPTIONS_MAX bytes) and *length. 0, RC_PATH_TOO_LONG.
int buildOptionsInfo(RestoreObj_t* obj, RestSpec* spec, unsigned char* block, uint32_t* length);
// Processes the server's stream up to its end verb. restartName (1284
// bytes) names on entry the object to skip to (empty: none), and on
// return the last object begun. 0, or the code that ended the stream.
int RestoreFiles(RestoreObj_t* obj, RestSpec* spec, double startTime, char* restartName);
// The target of an object of the stream: the destination's (or the
// source's) file space, with the object's path placed by preservePath.
// Null when memory is short or the name does not fit.
fileSpec_t* SetDestination(RestSpec* spec, const char* hl, const char* ll, const Attrib* attrib);
// Which codes of one object let the stream go on (0); others end it.
int HandleMapRestoreRC(RestoreObj_t* obj, RestData* restData, int rc);

}
