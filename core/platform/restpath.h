#pragma once

#include "attrib.h"
#include "zqtypes.h"
#include "objectname.h"

extern "C" {

enum {
  RC_FIO_NO_DELIMITER = 124,
  RC_FIO_NOT_A_DIR = 126,
  RC_FIO_MKDIR_DENIED = 167,
  RC_FIO_ROOT_READONLY = 907,
  FIO_MAX_PATH = 1023,
};

// Makes every missing directory of the full path of the names (file space and
// high-level name). 0, RC_PATH_TOO_LONG (over FIO_MAX_PATH), RC_FIO_NOT_A_DIR,
// RC_FIO_NO_DELIMITER, RC_FIO_MKDIR_DENIED, or the translated error; errorPath
// (FIO_MAX_PATH + 1 bytes, or null) gets the path concerned.
int fioMkDirPath(fileSpec_t* spec, char* errorPath);
// Makes path and its missing parents, split at '/'. 0, -1 for a null or
// empty path or one without '/', or the translated error of the failed mkdir.
int fioBuildPath(const char* path);
// When the object is missing, makes what it needs: a directory object itself,
// else its parent path. The access check's result when the object exists or
// cannot be checked; else as fioMkDirPath, or RC_PATH_TOO_LONG and
// RC_FIO_NO_DELIMITER for a directory.
int fioMkRestorePath(fileSpec_t* spec, const Attrib* attrib);
// One directory, mode 0777 less the creation mask; 0 or the translated error.
int fioMakeDirectory(const char* path);
// W_OK: may a restore write over the object? RC_ACCESS_DENIED (for the
// superuser RC_FIO_ROOT_READONLY) when its owner-write bit is clear, else 0
// with its size remembered with the names. Other modes as access(2). A failed call
// gives RC_ACCESS_DENIED for EACCES, else RC_NOT_FOUND.
int fioCheckFileAccess(fileSpec_t* spec, int mode);
// Removes a file, link or special file; a directory is left, with 0. 0, the
// attribute reader's error, or the translated unlink error.
int fioDelete(fileSpec_t* spec);
// Puts owner (where allowed), mode and times on a restored object, without
// following a link; set-id bits stay only with the owner. Failures are only
// traced: always 0.
int FIOChgAttrib(fileSpec_t* spec, const Attrib* attrib);
// Access and modification times only, nothing when the stored mtime is 0;
// always 0.
int FIOChgUtime(fileSpec_t* spec, const Attrib* attrib);
// Mode 0600, so that a read-only file can be written; 0 or the translated
// error.
int fioResetAttrib(fileSpec_t* spec);
// 1 when the name is a symbolic link whose target is missing, else 0.
int fioIsSymlinkToNowhere(fileSpec_t* spec);

}
