// The request loop.
#include "tcaloop.h"

#include <sys/sem.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "tcapriv.h"
#include "trace.h"

// Runs the agent's half of a two-semaphore handshake. WaitForClient sleeps until semaphore 1 is
// zero, then the loop copies the request number out of the shared block, has tcaServe carry it out
// and copies the result back. It then rearms semaphore 1 and clears semaphore 0 to release the
// client. Waits are broken up by checks on the parent, and its leftover segment and semaphores are
// removed once it is gone.
static const char trSrcFile[] = "tcaloop.cpp";

extern "C" {

void tcaRemoveLeftovers(tcaServer_t* sv) {
  // Only what still is the client's: an id may have been given anew.
  uid_t user = getuid();
  struct shmid_ds ds;
  // IPC_RMID only marks the segment; the memory lasts until its last user detaches, so sv->base
  // stays mapped in this process.
  if (sv->shmId != -1 && shmctl(sv->shmId, IPC_STAT, &ds) == 0 && tcaCheckSegmentOwner(&ds, user, tcaParent()) == 0)
    shmctl(sv->shmId, IPC_RMID, nullptr);
  struct semid_ds sd;
  tcaSemArg arg;
  arg.buf = &sd;
  if (sv->layout.semId == -1 || semctl(sv->layout.semId, 0, IPC_STAT, arg) != 0 || tcaCheckSemOwner(&sd, user) != 0)
    return;
  // GETPID names the last process that operated on semaphore 1. A set last used by any other
  // process is left in place.
  int last = semctl(sv->layout.semId, 1, GETPID);
  if (last == getpid() || last == tcaParent()) semctl(sv->layout.semId, 0, IPC_RMID);
}

int CheckForClient(tcaServer_t* sv) {
  if (getppid() != tcaParent()) {
    TRACE(TR_TRUSTED, "TCA: CheckForClient: client terminated, cleaning up and exiting.\n");
    tcaRemoveLeftovers(sv);
    return TCA_EXIT_PARENT_GONE;
  }
  TRACE(TR_TRUSTED, "TCA: CheckForClient: client is still around, reinstalling alarm.\n");
  return 0;
}

int WaitForClient(tcaServer_t* sv) {
  // An operation of 0 on semaphore 1 waits for zero and does not change the value, so the request
  // loop must raise it again itself.
  struct sembuf op = {1, 0, 0};
  // A parent that ended while the rights were taken up sent no signal.
  if (getppid() != tcaParent()) return CheckForClient(sv);
  for (;;) {
    struct timespec period = {TCA_PARENT_CHECK_SECONDS, 0};
    if (semtimedop(sv->layout.semId, &op, 1, &period) == 0) return 0;
    // EAGAIN is the period running out and EINTR a caught signal. Both lead to the parent check
    // and, if the parent is there, to a new full period.
    if (errno != EINTR && errno != EAGAIN) {
      // The set is gone: its client wants no more.
      if (getppid() != tcaParent()) tcaRemoveLeftovers(sv);
      return TCA_EXIT_PARENT_GONE;
    }
    int rc = CheckForClient(sv);
    if (rc != 0) return rc;
  }
}

int WakeUpClient(tcaServer_t* sv) {
  TRACE(TR_TRUSTED, "TCA: Waking up client process.\n");
  return tcaSetSem(sv->layout.semId, 0, 0);
}

int tcaRequestLoop(tcaServer_t* sv) {
  while (!sv->done) {
    int rc = WaitForClient(sv);
    if (rc != 0) return rc;
    int32_t request = 0;
    tcaCopyOut(sv->base, sv->layout.size, sv->layout.tcaAt + offsetof(TcaObj, request), &request, sizeof request);
    int32_t result = tcaServe(sv, request);
    tcaCopyIn(sv->base, sv->layout.size, sv->layout.tcaAt + offsetof(TcaObj, result), &result, sizeof result);
    // Semaphore 1 must be raised before the client is woken. In the other order the client could
    // post its next request first, this call would overwrite its zero, and both sides would wait.
    if (tcaSetSem(sv->layout.semId, 1, 1) != 0 || WakeUpClient(sv) != 0) {
      if (getppid() != tcaParent()) tcaRemoveLeftovers(sv);
      return TCA_EXIT_PARENT_GONE;
    }
  }
  return 0;
}

}
