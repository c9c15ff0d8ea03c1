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

int fioMkDirPath(fileSpec_t* spec, char* errorPath);
int fioBuildPath(const char* path);
int fioMkRestorePath(fileSpec_t* spec, const Attrib* attrib);
int fioMakeDirectory(const char* path);
int fioCheckFileAccess(fileSpec_t* spec, int mode);
int fioDelete(fileSpec_t* spec);
int FIOChgAttrib(fileSpec_t* spec, const Attrib* attrib);
int FIOChgUtime(fileSpec_t* spec, const Attrib* attrib);
int fioResetAttrib(fileSpec_t* spec);
int fioIsSymlinkToNowhere(fileSpec_t* spec);

}
