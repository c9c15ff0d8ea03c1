/*
 * A program of C alone with children of its own, run by a user without
 * privileges, so that the trusted agent runs its session: it keeps SIGCHLD
 * blocked and reaps its children by their pids in a handler of its own.
 * It signs on with the stored password (no node, owner or password given),
 * starts a child of its own during the session, and looks at its SIGCHLD
 * handling after zqvTerminate.
 *
 *   apichildren DIRECTORY LOGDIRECTORY
 *
 * Prints one "name value" line per fact; exits with the first failing
 * code's low byte, or 0.
 */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "zqvapi.h"

static volatile pid_t ownPid = 0;
static volatile sig_atomic_t ownReaped = 0;
static volatile sig_atomic_t ownStatus = -1;

static void ownHandler(int signal) {
  int status = 0;
  (void)signal;
  if (ownPid > 0 && waitpid(ownPid, &status, WNOHANG) == ownPid) {
    ownStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    ownReaped = 1;
  }
}

static int failed(const char* call, int rc) {
  printf("%s failed %d\n", call, rc);
  return rc & 0xFF ? rc & 0xFF : 1;
}

static int childBlocked(void) {
  sigset_t now;
  sigprocmask(SIG_SETMASK, NULL, &now);
  return sigismember(&now, SIGCHLD) == 1;
}

static void setChildBlocked(int on) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, SIGCHLD);
  sigprocmask(on ? SIG_BLOCK : SIG_UNBLOCK, &one, NULL);
}

/* Starts a child that exits with code and waits up to ten seconds for the
   handler to reap it; its exit code, or -1. */
static int ownChild(int code) {
  struct timespec ms10 = {0, 10000000};
  int i;
  pid_t pid;
  ownReaped = 0;
  ownStatus = -1;
  setChildBlocked(1);
  pid = fork();
  if (pid == 0) _exit(code);
  ownPid = pid;
  setChildBlocked(0);
  for (i = 0; i < 1000 && !ownReaped; ++i) nanosleep(&ms10, NULL);
  if (!ownReaped) {
    waitpid(pid, NULL, 0);
    return -1;
  }
  return ownStatus;
}

int main(int argc, char** argv) {
  ApiSetUpBlock setup;
  ApiVersion version;
  ApiInfoBlock info;
  struct sigaction mine, now;
  uint32_t handle = 0;
  int16_t rc;

  if (argc != 3) {
    fprintf(stderr, "usage: apichildren DIRECTORY LOGDIRECTORY\n");
    return 2;
  }
  memset(&mine, 0, sizeof mine);
  mine.sa_handler = ownHandler;
  sigemptyset(&mine.sa_mask);
  mine.sa_flags = SA_RESTART;
  sigaction(SIGCHLD, &mine, NULL);
  setChildBlocked(1);

  memset(&setup, 0, sizeof setup);
  setup.version = 1;
  snprintf(setup.zqviDir, sizeof setup.zqviDir, "%s", argv[1]);
  snprintf(setup.zqviLog, sizeof setup.zqviLog, "%s", argv[2]);
  setup.argv = argv;
  if ((rc = zqvSetUp(0, &setup)) != ZQV_RC_OK) return failed("zqvSetUp", rc);
  zqvQueryApiVersion(&version);
  if ((rc = zqvInit(&handle, &version, NULL, NULL, NULL, NULL, NULL, NULL)) != ZQV_RC_OK)
    return failed("zqvInit", rc);
  printf("blocked-during %d\n", childBlocked());
  printf("own-child-during %d\n", ownChild(7));

  memset(&info, 0, sizeof info);
  info.version = 2;
  if ((rc = zqvQuerySessInfo(handle, &info)) != ZQV_RC_OK) return failed("zqvQuerySessInfo", rc);
  printf("node %s\n", info.id);
  printf("owner %s\n", info.owner);

  if ((rc = zqvTerminate(handle)) != ZQV_RC_OK) return failed("zqvTerminate", rc);
  sigaction(SIGCHLD, NULL, &now);
  printf("action-restored %d\n", !(now.sa_flags & SA_SIGINFO) && now.sa_handler == ownHandler);
  printf("blocked-after %d\n", childBlocked());
  printf("own-child-after %d\n", ownChild(9));
  if ((rc = zqvCleanUp(0)) != ZQV_RC_OK) return failed("zqvCleanUp", rc);
  printf("done\n");
  return 0;
}
