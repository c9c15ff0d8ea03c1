// zqvtca, the trusted communication agent: installed set-user-id to the
// super-user, started by a client that may not read the stored password
// file, it runs that client's session (tca.h for the handshake, the
// arguments and the control block).
//
// Start, in order: harden the process; check the arguments; give up the
// super-user's rights but for the saved user id; check and attach the
// client's segment and semaphores; close every other descriptor; trace
// (for the super-user's own clients only); the options and messages of the
// installation; set semaphore 1 and wake the client. Then the request loop
// until the terminate request (exit 0) or the parent's end (exit 1).
//
// Exit codes: 0; 255 (-1) not started by a client of this system; 138
// wrong argument count, not installed set-user-id to the super-user, a
// client of another build, or an installation that may not be trusted;
// 200 the segment is not the parent's or does not hold what it must; 104
// no message repository; 298 (seen as 42: exit statuses have 8 bits) the
// semaphores are not the parent's or cannot be set; 1 the parent is gone.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "heap.h"
#include "msgrepo.h"
#include "optobject.h"
#include "psinit.h"
#include "tca.h"
#include "tcaargs.h"
#include "tcainstall.h"
#include "tcaloop.h"
#include "tcapriv.h"
#include "tcaserver.h"
#include "trace.h"

static const char trSrcFile[] = "zqvtca.cpp";

namespace {

constexpr uint64_t kMaxShmId = INT_MAX;
constexpr uint64_t kMaxOffset = 1ull << 40;

void onAlarm(int) {}

void installSignals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onAlarm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // the wait must end, not go on
  sigaction(SIGALRM, &sa, nullptr);
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);
}

// Every descriptor but the standard three, and the trace's for a client of
// the super-user.
void closeDescriptors(int keep) {
  if (keep < 3) {
    close_range(3, ~0u, 0);
    return;
  }
  if (keep > 3) close_range(3, static_cast<unsigned>(keep) - 1, 0);
  close_range(static_cast<unsigned>(keep) + 1, ~0u, 0);
}

// The trace of a client that the super-user runs; another user's trace
// flags, descriptor and debug stop are not honoured.
int startTrace(const tcaLayout_t& layout) {
  if (getuid() != 0) return -1;
  if (layout.debug) {
    std::printf("+++ Debug Delay in PID %d +++\n", static_cast<int>(getpid()));
    std::fflush(stdout);
    pause();
    std::printf("now continuing... \n");
  }
  if (new_TraceObject() != 0) return -1;
  int fd = layout.traceFd >= 3 && fcntl(layout.traceFd, F_GETFD) != -1 ? layout.traceFd : -1;
  if (fd >= 0) {
    if (FILE* f = fdopen(fd, "a")) trSet(f);
  }
  std::memcpy(Trace, layout.traceFlags, sizeof Trace);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  tcaHarden();
  if (zqCoreInit() != 0) return RC_TCA_START;
  int unchecked = 0;
  int rc = tcaCheckArgs(argc, argv, &unchecked);
  if (rc != 0) return rc;
  std::memset(argv[2], 0, std::strlen(argv[2]));

  // From here on the real user's rights, the super-user's kept aside.
  if (psInitialization(argv) != 0) return RC_TCA_NOT_TRUSTED;
  std::string install;
  if (tcaFindInstallation(&install) != 0) return RC_TCA_NOT_TRUSTED;
  const uid_t user = getuid();
  const pid_t parent = getppid();
  installSignals();
  if (tcaWatchParent(parent) != 0) return TCA_EXIT_PARENT_GONE;

  uint64_t shmId = 0, offset = 0;
  if (tcaParseNumber(argv[1], kMaxShmId, &shmId) != 0 || tcaParseNumber(argv[3], kMaxOffset, &offset) != 0)
    return TCA_EXIT_NO_POOL;
  tcaServer_t server{};
  server.shmId = static_cast<int>(shmId);
  rc = tcaAttachSegment(server.shmId, offset, user, parent, &server.base, &server.layout);
  if (rc != 0) return rc;

  int traceFd = startTrace(server.layout);
  closeDescriptors(traceFd);
  rc = tcaLoadOptions(install, server.layout, &server.options);
  if (rc == 0) rc = tcaOpenMessages(install, server.layout);
  if (rc != 0) {
    trPrintf(trSrcFile, __LINE__, "TCA: NLS initialization failed, terminating.\n");
    return rc == TCA_EXIT_NO_NLS ? static_cast<int>(TCA_EXIT_NO_NLS) : static_cast<int>(RC_TCA_NOT_TRUSTED);
  }
  if (traceFd >= 0 || getuid() == 0) {
    trStartTracing();
    if (Trace[TR_GENERAL]) {
      if (unchecked) {
        trPrintf(trSrcFile, __LINE__, "TCA: BUILDDATE and BUILDTIME checking disabled\n");
        trPrintf(trSrcFile, __LINE__, "TCA: for AFS and DFS clients.\n");
      } else {
        trPrintf(trSrcFile, __LINE__, "TCA: BUILDDATE:%s\n", tcaBuildDate());
        trPrintf(trSrcFile, __LINE__, "TCA: BUILDTIME:%s\n", tcaBuildTime());
      }
    }
  }

  if (tcaSetSem(server.layout.semId, 1, 1) != 0) {
    trPrintf(trSrcFile, __LINE__, "TCA: Error setting semaphore, errno = %d.\n", errno);
    return RC_TCA_SEM_INIT;
  }
  if (Trace[TR_TRUSTED] || Trace[TR_GENERAL])
    trPrintf(trSrcFile, __LINE__, "TCA: Value of memPoolAddr (shrMemP): %p\n", static_cast<void*>(server.base));
  int32_t ready = 0;
  tcaCopyIn(server.base, server.layout.size, server.layout.tcaAt + offsetof(TcaObj, result), &ready, sizeof ready);
  if (WakeUpClient(&server) != 0) return RC_TCA_SEM_INIT;

  rc = tcaRequestLoop(&server);
  tcaServerEnd(&server);
  if (server.options) delete_optionObject(server.options);
  optionObjectP = nullptr;
  nlterm();
  delete_TraceObject();
  psUnInitialization();
  zqCoreCleanUp();
  return rc;
}
