// Console layer: the clUt routines of both command-line programs.
#include "clutlunx.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fdutil.h"
#include "nlsinfo.h"
#include "optobject.h"
#include "platsvc.h"
#include "psinit.h"
#include "ttyguard.h"

volatile sig_atomic_t intrupt = 0;

namespace {

constexpr char kTerminal[] = "/dev/tty";
constexpr char kConsole[] = "/dev/console";

bool isFileOrPipe(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode);
}

// Reads the rest of a password line: the first length - 1 characters are
// kept. Returns the guard's last answer (1 for a newline).
int readHidden(char* buffer, unsigned length, unsigned* stored) {
  *stored = 0;
  for (;;) {
    unsigned char c;
    int r = cltty::getByte(&c);
    if (r != 1) return r;
    if (c == '\n') return 1;
    if (*stored + 1 < length) buffer[(*stored)++] = static_cast<char>(c);
  }
}

}  // namespace

void Catch(int sig) {
  intrupt = 1;
  cltty::noteSignal(sig);
}

int clUtPreInitialize(int, char** argv, void (*cleanUp)(int)) {
  psInitialization(argv);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM}) pkInstallSignalHandler(sig, cleanUp);
  for (int sig : {SIGPIPE, SIGUSR1, SIGXFSZ}) pkInstallSignalHandler(sig, SIG_IGN);
  return 0;
}

int clUtPostInitialize(void) { return 0; }

int clUtIsStdinRedirected(void) { return isFileOrPipe(STDIN_FILENO) ? 1 : 0; }
int clUtIsStdoutRedirected(void) { return isFileOrPipe(STDOUT_FILENO) ? 1 : 0; }

int clUtUseFget(void) {
  clientOptions* opts = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  bool editorOn = opts ? opts->editor != 0 : true;
  return (!editorOn || clUtIsStdinRedirected()) ? 1 : 0;
}

int clUtExitingNotification(void) { return 0; }

int clUtReadPassword(char* buffer, int length) {
  std::fflush(stdout);
  unsigned len = static_cast<unsigned>(length) & 0xFFFFu;
  fdutil::Fd tty(open(kTerminal, O_RDONLY | O_CLOEXEC));
  if (tty.fd < 0) return -1;
  intrupt = 0;
  termios modes;
  if (tcgetattr(tty.fd, &modes) != 0) return -1;
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (!cltty::enter(tty.fd, modes, cltty::Interrupt::Ends, Catch)) return -1;

  unsigned stored = 0;
  int r = readHidden(buffer, len, &stored);
  cltty::leave();
  tty.reset();
  if (len > 0) buffer[stored] = '\0';
  if (r == cltty::kEndedBySignal) {
    // The program hears of the signal now, with echo back on.
    cltty::raiseEnding();
    return -1;
  }
  // Nothing typed before the input ended is no answer: a caller that asked
  // again would wait on an ended input for ever.
  if (r != 1 && stored == 0) return -1;
  if (len > 0) nlsInfoOrDefault()->strUpper(buffer);
  return 0;
}

void clUtGetScreenSize(int* rows, int* columns) {
  if (!rows || !columns) return;
  struct stat console {}, out {};
  bool haveConsole = stat(kConsole, &console) == 0;
  bool haveOut = fstat(STDOUT_FILENO, &out) == 0;
  // The same file, not merely the same inode number on another file system.
  bool onConsole = haveConsole && haveOut && out.st_dev == console.st_dev && out.st_ino == console.st_ino;
  if (haveOut && (S_ISREG(out.st_mode) || S_ISFIFO(out.st_mode) || onConsole)) {
    *rows = 23;
    *columns = 1024;
    return;
  }
  *rows = 23;
  *columns = 79;
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row != 0 && ws.ws_col != 0) {
    *rows = ws.ws_row - 1;
    *columns = ws.ws_col - 1;
  }
}

void clUtCleanUp(void) {
  for (int sig : {SIGINT, SIGQUIT, SIGTERM}) pkInstallSignalHandler(sig, SIG_IGN);
}

void clUtExit(int status) {
  cltty::restoreModes();
  std::exit(status);
}

int clUtCanPrintInCleanUp(void) { return 1; }
