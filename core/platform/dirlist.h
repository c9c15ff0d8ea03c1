#pragma once

#include <dirent.h>

#include "attrib.h"
#include "zqtypes.h"
#include "objectname.h"

extern "C" {

// Entries are the fixed part at this machine's widths plus the name; the
// scan reports that length.
struct DirEntNode {
  DirEntNode* next;
  Attrib attributes;
  uint8_t flags;       // bit 0: reading the entry failed
  char delimiter;
  char name[1];        // NUL-terminated, allocated to its length
};

enum {
  DIRENT_FAILED = 0x01,
  DIRENT_MAX_NAME = 258,
  FIO_SEL_DIRS = 1,
  FIO_SEL_OBJECTS = 2,
  FIO_SEL_FOLLOW = 4,
  RC_FIO_NO_DIR = 105,
};

struct fioScan_t;

int fioGetDirEntries2(void* policy, int dirPool, int objPool, fileSpec_t* dirSpec, DirEntNode** dirList,
                      DirEntNode** objList, int operation, int listMode, int sortObjects, int sortDirs, int spare);

int fioScanBegin(fileSpec_t* spec, int listMode, char* path, int pathLength, int selection, int spare,
                 fioScan_t** scan);
int fioScanDirEntry(fileSpec_t* spec, DirEntNode** entry, int* entryLength, fioScan_t* scan);
int fioScanEnd(fioScan_t* scan);

int fioDoSubdirsExist(fileSpec_t* spec, int mode);
int fioCheckDirExclude(void* policy, const char* path, int fileSystemKind);
int CmpDirEntNode(const void* a, const void* b, void* user);
int fioSetCompare(int mode);
int GetCaseSensitiveState(void);
void SetCaseSensitiveState(int state);
int fioCmpObjectName(const char* a, const char* b, int caseSensitive);
int IsVirtual(const char* path);

DIR* fioOpenDir(const char* path);
int fioReadDir(DIR* dir, char* name, int size);
int fioCloseDir(DIR* dir);

}
