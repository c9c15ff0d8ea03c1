// File systems and the mount table: which file systems are file spaces, what
// each one is (kind, capacity, occupancy), the mount entries that flag mount
// points, and the split of a path into its file space and the rest.
#pragma once

#include <cstdint>

#include "zqtypes.h"

struct Sess_o;
struct fileSpec_t;
struct volSpec_t;

// File-system kinds of the mount list.
enum {
  FS_TYPE_LOCAL = 1,
  FS_TYPE_REMOTE = 2,
  FS_TYPE_REMOVABLE = 4,
  FS_TYPE_OTHER = 256,  // excluded entries and every other type
};

constexpr int FS_NAME_SIZE = 1024;  // file-space names, terminator included
constexpr int FS_TYPE_SIZE = 64;

// Description of one file system.
struct fsInfo_t {
  char fsDelimiter;  // '/'
  uint16_t fsReserved0;
  uint64_t fsCapacity;   // bytes
  uint64_t fsOccupancy;  // bytes
  double fsCapacityKB;
  uint32_t fsBlockSize;  // fragment size
  uint32_t fsPercntUsed;
  uint32_t fsReserved1;
  uint32_t fsOne1, fsOne2;  // always 1
  uint32_t fsZero;
  uint32_t fsRemote;
  uint32_t fsRemovable;
  // The name the file space had before, when the platform knows one (the
  // engine then carries the file space over to its current name); never
  // set on this platform.
  char fsReservedSpace[FS_NAME_SIZE];
  char fsName[FS_NAME_SIZE];
  char fsType[FS_TYPE_SIZE];  // the type name, upper case
  uint64_t fsInode;           // of the file-space root
  uint64_t fsDevice;
  uint32_t fsDriveType;  // 2 remote, 5 removable, 0 otherwise
  uint32_t fsIsVirtual;
  uint32_t fsCompareByName;
  uint32_t fsReserved2[2];
};

// How a mount shows its tree (see the rule in fsinfo.cpp).
enum {
  MOUNT_OWN_TREE = 0,   // a file space of its own
  MOUNT_VIEW = 1,       // shows a tree another mount shows already: no file
                        // space, and only its own path marks a mount point
  MOUNT_COVERED = 2,    // hidden by a later mount, or laid over the very
                        // directory it shows: neither a file space nor a
                        // mount point
};

// One item of the mount list (strings in the list's pool).
struct mountListItem_t {
  char* special;
  char* mountPoint;
  char* fsType;
  char* options;
  uint32_t isVirtual;
  uint32_t excluded;  // set for every view and covered mount too
  uint32_t view;      // MOUNT_*
};

// One mount entry (in the caller's pool), for flagging mount points.
struct mountEntry_t {
  mountEntry_t* next;
  uint64_t inode;
  uint64_t device;
  uint32_t driveType;
  uint32_t isVirtual;
  uint32_t remote;
  uint32_t compareByName;  // 1 for a view (MOUNT_VIEW): matched by its path alone
  char* mountPoint;
};

// State of a walk over the mount list.
struct mountListState_t {
  uint16_t typeMask;
  int position;
  int count;
  int pool;
  mountListItem_t** items;  // null-terminated
};

struct FileSpaceList;
typedef int (*fsGetNextFileSpace_t)(FileSpaceList* list, fsInfo_t* fsInfo, fileSpec_t* spec);
struct FileSpaceList {
  fsGetNextFileSpace_t fsGetNextFileSpace;
  mountListState_t state;
};

extern "C" {

// The mount table read (for the tests: a file in the same format), and the
// kernel's fuller list beside it, whose device and root of each mount decide
// which mounts show a tree of their own. Entries of the table that the
// second list does not show are taken as trees of their own.
extern const char* fsMountTablePath;
extern const char* fsMountInfoPath;

int DetermineMntType(const char* type);

int GetMountList(mountListState_t* state);
int GetNextFSName(mountListState_t* state, char** name, fsInfo_t* fsInfo);
int GetFSInfo(const char* path, fsInfo_t* fsInfo);
char** GetFSList(int mask);
void FreeFSList(char** list);

FileSpaceList* new_FileSpaceList(int mask);
void delete_FileSpaceList(FileSpaceList* list);

int fsGetMountEntries(mountEntry_t** entries, int pool);
// Sub-kind of a directory from a list of mount entries (never null).
int fsMountDirSubKind(const void* mountEntries, const char* fullName, uint64_t device, uint64_t inode);
int fioStatFS(fileSpec_t* spec, fsInfo_t* fsInfo);
int fsIsFSTypeSupported(char delimiter, const char* typeName);

// fsOut holds FS_NAME_SIZE bytes, restOut PATH_MAX; 0, or RC_PATH_TOO_LONG
// for a path longer than that.
int psParseLocalFS(const char* path, char* fsOut, char* restOut, volSpec_t* volSpec);
int psParseServerFS(volSpec_t* volSpec, Sess_o* session, void* fileSpaceTable, const char* node,
                    const char* path, char* fsOut, char* fsForm, char* restOut);
int psIsFSCaseInsensitive(const char* name);
int fioFileSpaceExpand(const char* name, char* out);
int fioDfsIsPathMountPoint(const char* path);
int getAfsMountPoint(const char* path, char* out);
int getDfsMountPoint(const char* path, char* out);
void setMntPntFlag(void);

}
