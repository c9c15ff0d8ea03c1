#pragma once

// Options and policy services the file layer reads. The option object and
// the include/exclude binding install their readers; until then the values
// are the options' defaults and nothing is bound or excluded.

#include <cstdint>

extern "C" {

struct DirEntNode;

struct fioOptionReaders {
  int (*makeSparseFile)(void);                 // MAKESPARSEFILE (1 on)
  int (*followSymbolic)(void);                 // FOLLOWSYMBOLIC (1 on)
  int (*archSymlinkAsFile)(void);              // ARCHSYMLINKASFILE (1 on)
  int (*isVirtualMountPoint)(const char* path);  // 1 when a VIRTUALMOUNTPOINT entry
  int (*mfsDevFd)(void);                       // descriptor of migrated data
  uint64_t (*mfsDataSize)(void);               // bytes of migrated data
};

struct fioPolicyHooks {
  // 0 when a directory-exclude pattern of the policy matches, 3 otherwise.
  int (*checkDirExclude)(void* policy, const char* path, int fileSystemKind);
  // Bind an entry to its management class for the listing's operation; 0 or
  // an error that ends the listing.
  int (*dirBindWithName)(void* policy, DirEntNode* entry, const char* path, int operation);
  int (*fileBind)(void* policy, DirEntNode* entry, const char* path, int operation);
};

// Installs a copy of the table (the caller keeps its own); a slot left
// null, or a null table, gives that value's default below. The option
// object installs the readers (core/options/optreaders.cpp), the
// include/exclude binding the hooks (core/options/policybind.cpp), each
// once at start-up; tests install their own and put null back after.
void fioSetOptionReaders(const fioOptionReaders* readers);
void fioSetPolicyHooks(const fioPolicyHooks* hooks);

// What the file layer calls: the installed reader's answer, or the
// default: MAKESPARSEFILE 1 (on), FOLLOWSYMBOLIC and ARCHSYMLINKASFILE 0
// (off), no virtual mount points (0), no migrated data (descriptor -1, 0
// bytes).
int fioOptMakeSparseFile(void);
int fioOptFollowSymbolic(void);
int fioOptArchSymlinkAsFile(void);
int fioOptIsVirtualMountPoint(const char* path);
int fioOptMfsDevFd(void);
uint64_t fioOptMfsDataSize(void);

// The installed hook's answer, or the default: nothing excluded (3), and
// every entry bound without error (0). policy is the caller's policy
// object, passed through untouched.
int fioHookCheckDirExclude(void* policy, const char* path, int fileSystemKind);
int fioHookDirBind(void* policy, DirEntNode* entry, const char* path, int operation);
int fioHookFileBind(void* policy, DirEntNode* entry, const char* path, int operation);

}
