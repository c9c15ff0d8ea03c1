// File and file-system status calls, made through the outside status
// program zqvstat so that a remote file system that stops answering cannot
// hang the client: the call is bounded by the NFSTIMEOUT option.
#pragma once

#include <sys/sem.h>

#include <cstddef>
#include <cstdint>

extern "C" {

// Status call kinds.
enum {
  NFS_STATVFS64 = 0,  // file-system status with 64-bit counts
  NFS_STATVFS = 1,    // file-system status
  NFS_STAT64 = 2,     // stat with 64-bit sizes
  NFS_LSTAT64 = 3,    // lstat with 64-bit sizes
};

// The segment the client shares with zqvstat (machine byte order). The
// status record is this machine's struct statvfs (kinds 0 and 1) or struct
// stat (kinds 2 and 3).
struct zqvStatSeg_t {
  int32_t semId;          // the set of two semaphores
  int32_t kind;
  int32_t argument;       // 0 from every caller
  int32_t err;            // errno of the call, written by the program
  int32_t result;         // result of the call, written by the program
  struct sembuf op0;      // semaphore 0, wait for zero: the reply is in
  struct sembuf op1;      // semaphore 1, wait for zero: a request is in
  unsigned char record[180];
  char path[1024];        // NUL-terminated
};
static_assert(sizeof(struct sembuf) == 6, "semaphore operations are 6 bytes");
static_assert(offsetof(zqvStatSeg_t, op0) == 20 && offsetof(zqvStatSeg_t, op1) == 26, "segment layout");
static_assert(offsetof(zqvStatSeg_t, record) == 32 && offsetof(zqvStatSeg_t, path) == 212, "segment layout");
static_assert(sizeof(zqvStatSeg_t) == 1236, "status segment is 1236 bytes");

// Performs status call kind on path into record (a struct statvfs or struct
// stat). Returns the call's result (0 or -1) with errno set; -1 with errno
// ZQV_ESTATTIMEDOUT when the status program did not answer in time.
int zqvNFSsyscalls(const char* path, int argument, void* record, int kind);

// Stat (kind NFS_STAT64) or lstat (NFS_LSTAT64) of the entry name of the
// open directory dirFd, whose full name is path. While no status process is
// in use the call is made relative to the directory, which spares the kernel
// resolving the whole path again; otherwise it goes to the status process by
// path. Results as zqvNFSsyscalls.
int zqvNFSstatAt(int dirFd, const char* name, const char* path, void* record, int kind);

// The status program's path into path (size bytes); 0 when it exists.
int GetProgramPath(char* path, int size);
// Creates and attaches the segment and the semaphore set (semaphore 0 at 1,
// semaphore 1 at 0); 0, or -1 with the failure logged and nothing left.
int establishShrMem(void);
// Starts the status program on the segment; it ends when the calling
// process ends, however that ends. 0, or -1 with everything removed.
int forkZqvstat(const char* path);
// Waits up to seconds for semaphore 0 to reach zero: 0 when it did; -1 with
// errno ZQV_ESTATTIMEDOUT when the time ran out, EIO when the status process
// ended first. Leaves SIGALRM and the interval timer alone.
int WaitForstatFS(int semaphoreSet, int seconds);
// The SIGCHLD action: reaps the status process without blocking.
void zqvDeadChild(int signal);
// Ends the status program and removes the segment and the semaphores.
void zqvcleanUpShared(void);
// The programs' exit hook.
void psCleanUpatExit(void);

// The running status program (-1 when none) and the ids of the segment and
// the semaphore set (-1 when none), for diagnostics.
int zqvNFSStatusPid(void);
void zqvNFSSharedIds(int* shmId, int* semId);

}
