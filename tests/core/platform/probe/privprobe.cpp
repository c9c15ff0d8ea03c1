// Run set-user-id root by an unprivileged user: checks that the status
// program is not taken from the environment and that it runs without the
// borrowed privilege. Exit 0 when both hold; 77 when the set-user-id bit did
// not take effect; another code names the failed step.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "nfsstat.h"
#include "platopts.h"

static int fiveSeconds() { return 5; }

int main(int argc, char** argv) {
  if (argc != 3) return 90;
  const char* program = argv[1];    // an answering status program
  const char* protectedFile = argv[2];  // readable only with privilege
  uid_t r, e, s;
  getresuid(&r, &e, &s);
  if (e != 0 || r == 0) return 77;

  std::string dir(program);
  dir.resize(dir.rfind('/'));
  setenv("ZQV_DIR", dir.c_str(), 1);  // chosen by the caller, so not to be trusted
  char path[1100];
  GetProgramPath(path, sizeof path);
  if (std::strcmp(path, ZQ_INSTALL_FULL_DIR "/zqvstat") != 0) return 1;

  struct stat st;
  if (stat(protectedFile, &st) != 0) return 2;  // privilege reaches the file

  psOptionReaders readers{};
  readers.nfsTimeout = fiveSeconds;
  psSetOptionReaders(&readers);
  if (establishShrMem() != 0) return 3;
  if (forkZqvstat(program) != 0) return 4;
  int shm, sem;
  zqvNFSSharedIds(&shm, &sem);
  if (WaitForstatFS(sem, 5) != 0) return 5;
  if (zqvNFSStatusPid() <= 0) return 6;
  errno = 0;
  int rc = zqvNFSsyscalls(protectedFile, 0, &st, NFS_STAT64);
  int err = errno;
  psCleanUpatExit();
  if (rc != -1 || err != EACCES) return 7;  // the program ran as the real user
  return 0;
}
