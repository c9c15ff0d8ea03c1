// The signal routine and its wake-up pipe.
#include "unxsignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include "appinitandcleanup.h"
#include "platsvc.h"

namespace {

volatile sig_atomic_t pendingSignal = 0;
int wakeFd[2] = {-1, -1};
XtInputId wakeInput = 0;

// Empties the pipe before checking, so that old wake-up bytes do not fire the input again. The
// loop ends because the read end is non-blocking.
void drainAndCheck(XtPointer, int* fd, XtInputId*) {
  char buf[16];
  while (read(*fd, buf, sizeof buf) > 0) {
  }
  unxCheckSignal();
}

}  // namespace

int unxPreInitialize(int*, char***, void (*handler)(int)) {
  pendingSignal = 0;
  // The pipe is made before the handlers are installed, and kept on a second call. If it fails,
  // signals are still recorded but wait for a call of unxCheckSignal.
  if (wakeFd[0] < 0 && pipe2(wakeFd, O_CLOEXEC | O_NONBLOCK) != 0) wakeFd[0] = wakeFd[1] = -1;
  for (int sig : {SIGINT, SIGQUIT, SIGTERM}) pkInstallSignalHandler(sig, handler);
  for (int sig : {SIGPIPE, SIGUSR1, SIGXFSZ}) pkInstallSignalHandler(sig, SIG_IGN);
  return 0;
}

void CleanUp(int sig) {
  // The write may change errno, which the interrupted code may be about to read.
  int saved = errno;
  if (pendingSignal == 0) pendingSignal = sig;
  if (wakeFd[1] >= 0) {
    ssize_t n = write(wakeFd[1], "s", 1);
    (void)n;  // a full pipe already holds a wake-up
  }
  errno = saved;
}

void unxWatchSignals(XtAppContext context) {
  // Needs the pipe from unxPreInitialize; a repeated call adds no second input.
  if (wakeInput || wakeFd[0] < 0 || !context) return;
  wakeInput = XtAppAddInput(context, wakeFd[0], reinterpret_cast<XtPointer>(XtInputReadMask), drainAndCheck, nullptr);
}

int unxPendingSignal(void) { return pendingSignal; }

void unxCheckSignal(void) {
  if (pendingSignal == 0 || DcgAppInitAndCleanup::cgIsShuttingDown()) return;
  DcgAppInitAndCleanup::cgPrepareToExitApplication();
  std::exit(-1);
}
