// Stand-in for the outside status program zqvstat, built in three manners:
//   ZQVSTAT_ANSWER  serves every request
//   ZQVSTAT_HANG    says it is ready, then never answers (and ignores
//                   SIGTERM, as a process stuck in a remote call would)
//   ZQVSTAT_EXIT    ends at once without a word
//   ZQVSTAT_MUTE    attaches and never says it is ready
// Each manner notes its start in the file ZQVSTAT_STARTS names, when set.
// It speaks the segment protocol the client expects: attach the segment named
// by the only argument, bring semaphore 0 to zero with result 0 when ready,
// then for each request (semaphore 1 brought to zero by the client) perform
// the call, store errno, the result and the record, and bring semaphore 0 to
// zero. A removed semaphore set ends it.
#include <signal.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nfsstat.h"

union semun {
  int val;
  struct semid_ds* buf;
  unsigned short* array;
};

#if !defined(ZQVSTAT_EXIT)
static int setSem(int semId, int num, int value) {
  union semun arg;
  arg.val = value;
  return semctl(semId, num, SETVAL, arg);
}
#endif

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  // A test that counts the starts names a file for them: one line each.
  if (const char* starts = std::getenv("ZQVSTAT_STARTS")) {
    if (FILE* f = std::fopen(starts, "a")) {
      std::fputs("start\n", f);
      std::fclose(f);
    }
  }
#if defined(ZQVSTAT_EXIT)
  (void)argv;
  return 1;
#else
  int shmId = std::atoi(argv[1]);
  void* addr = shmat(shmId, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) return 3;
  auto* seg = static_cast<zqvStatSeg_t*>(addr);
  int semId = seg->semId;
#if defined(ZQVSTAT_HANG) || defined(ZQVSTAT_MUTE)
  signal(SIGTERM, SIG_IGN);
#endif
#if defined(ZQVSTAT_MUTE)
  for (;;) pause();
#endif
  if (setSem(semId, 1, 1) != 0) return 4;
  seg->err = 0;
  seg->result = 0;
  if (setSem(semId, 0, 0) != 0) return 4;
  for (;;) {
    struct sembuf wait = seg->op1;
    if (semop(semId, &wait, 1) != 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    setSem(semId, 1, 1);
#if defined(ZQVSTAT_HANG)
    for (;;) pause();
#endif
    int rc;
    errno = 0;
    switch (seg->kind) {
      case NFS_STATVFS64:
      case NFS_STATVFS: rc = statvfs(seg->path, reinterpret_cast<struct statvfs*>(seg->record)); break;
      case NFS_STAT64: rc = stat(seg->path, reinterpret_cast<struct stat*>(seg->record)); break;
      case NFS_LSTAT64: rc = lstat(seg->path, reinterpret_cast<struct stat*>(seg->record)); break;
      default: rc = -1; errno = EINVAL; break;
    }
    seg->err = rc == 0 ? 0 : errno;
    seg->result = rc;
    setSem(semId, 0, 0);
  }
#endif
}
