// Listing one local directory: every entry with its attribute block, as two
// lists (directories, other objects) in pools the caller owns, sorted in the
// order the backup engine compares with.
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

// What the caller of fioGetDirEntries2 is doing; it decides which entries are
// bound and whether links are followed.
enum {
  FIO_OP_SELECTIVE = 0,      // selective backup, or browsing
  FIO_OP_INCREMENTAL = 1,    // incremental backup
  FIO_OP_ARCHIVE = 3,        // archive: no directory excludes, links per ARCHSYMLINKASFILE
  FIO_OP_LIST_UNBOUND = 10,  // files are listed without binding
};

struct fioScan_t;

// Lists the directory at dirSpec's full path (listMode 1), or reports the
// object dirSpec names (listMode 0). Directories go to *dirList in dirPool,
// other objects to *objList in objPool; a null list is not wanted, and one
// pointer passed twice gets one mixed list (in objPool). operation is one of
// FIO_OP_*; sortObjects / sortDirs 1 sort the lists. Returns 0 (also for an empty directory); the error of opening the
// directory (106 no access, 105 missing) with nothing listed; or the code
// that ended the reading (128, 102, a binding error), with the entries
// appended so far left in the pools. The caller destroys the pools; dirSpec
// is left as it was given.
int fioGetDirEntries2(void* policy, int dirPool, int objPool, fileSpec_t* dirSpec, DirEntNode** dirList,
                      DirEntNode** objList, int operation, int listMode, int sortObjects, int sortDirs, int spare);

// The scanner under fioGetDirEntries2. fioScanBegin copies path (the
// directory, pathLength bytes) and makes *scan, which fioScanEnd frees (null
// accepted); 0, 128 for a path too long, 102. Each fioScanDirEntry points
// *entry at the scan's own working entry, valid until the next call, and
// gives its length: 0 for an accepted entry, 121 at the end, or the entry's
// read error with the entry as read. Their low-level name follows the
// entries and is put back by fioScanEnd.
int fioScanBegin(fileSpec_t* spec, int listMode, char* path, int pathLength, int selection, int spare,
                 fioScan_t** scan);
int fioScanDirEntry(fileSpec_t* spec, DirEntNode** entry, int* entryLength, fioScan_t* scan);
int fioScanEnd(fioScan_t* scan);

// 1 when the directory of the names holds a subdirectory (mode 1: any entry), else 0.
int fioDoSubdirsExist(fileSpec_t* spec, int mode);
// 0 when a directory-exclude pattern of the policy matches path, 3 when none does.
int fioCheckDirExclude(void* policy, const char* path, int fileSystemKind);
// The listing's name order (case-sensitive or not, per the process-wide
// setting); greater than 0 when a belongs after b.
int CmpDirEntNode(const void* a, const void* b, void* user);
// mode 1 case-sensitive, 2 case-insensitive, others change nothing; returns
// the setting before.
int fioSetCompare(int mode);
// Read and write that setting directly.
int GetCaseSensitiveState(void);
void SetCaseSensitiveState(int state);
// Compares two object names (caseSensitive 1: by case); a missing name sorts
// after a present one.
int fioCmpObjectName(const char* a, const char* b, int caseSensitive);
// 1 when path is a VIRTUALMOUNTPOINT of the options.
int IsVirtual(const char* path);

// Thin wrappers over the directory stream. fioReadDir copies the next name
// into name (size bytes): 0, or 121 at the end.
DIR* fioOpenDir(const char* path);
int fioReadDir(DIR* dir, char* name, int size);
int fioCloseDir(DIR* dir);

}
