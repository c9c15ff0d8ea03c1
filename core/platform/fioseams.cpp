// Installable option readers and policy hooks of the file layer.

#include "fioseams.h"

// Holds two tables of function pointers and sends each query through its slot, tested on every
// call, or returns a fixed default. Static storage starts all slots null, so queries work before
// anything is installed.
static fioOptionReaders options;
static fioPolicyHooks policyHooks;

// Replaces the whole table: a second call that fills one slot drops the readers installed before
// it.
void fioSetOptionReaders(const fioOptionReaders* r) { options = r ? *r : fioOptionReaders{}; }
void fioSetPolicyHooks(const fioPolicyHooks* h) { policyHooks = h ? *h : fioPolicyHooks{}; }

int fioOptMakeSparseFile(void) { return options.makeSparseFile ? options.makeSparseFile() : 1; }
int fioOptFollowSymbolic(void) { return options.followSymbolic ? options.followSymbolic() : 0; }
int fioOptArchSymlinkAsFile(void) { return options.archSymlinkAsFile ? options.archSymlinkAsFile() : 0; }
int fioOptIsVirtualMountPoint(const char* path) {
  return options.isVirtualMountPoint ? options.isVirtualMountPoint(path) : 0;
}
// The default is -1 because 0 is a valid descriptor.
int fioOptMfsDevFd(void) { return options.mfsDevFd ? options.mfsDevFd() : -1; }
uint64_t fioOptMfsDataSize(void) { return options.mfsDataSize ? options.mfsDataSize() : 0; }

// Here 0 means excluded, so the default has to be 3, while 0 means success for the bind hooks
// below.
int fioHookCheckDirExclude(void* policy, const char* path, int kind) {
  return policyHooks.checkDirExclude ? policyHooks.checkDirExclude(policy, path, kind) : 3;
}
int fioHookDirBind(void* policy, DirEntNode* entry, const char* path, int operation) {
  return policyHooks.dirBindWithName ? policyHooks.dirBindWithName(policy, entry, path, operation) : 0;
}
int fioHookFileBind(void* policy, DirEntNode* entry, const char* path, int operation) {
  return policyHooks.fileBind ? policyHooks.fileBind(policy, entry, path, operation) : 0;
}
