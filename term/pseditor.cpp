// Terminal layer of the line editor.
#include "pseditor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "heap.h"
#include "platsvc.h"
#include "termdesc.h"
#include "ttyguard.h"
#include "zqtypes.h"

static const char trSrcFile[] = "pseditor.cpp";

namespace {

constexpr char kTerminal[] = "/dev/tty";
// How long a lone escape byte waits for the rest of a sequence.
constexpr int kEscapeWaitMicroseconds = 800;

int nextByte(void* term) { return psGetch(static_cast<psTerm_t*>(term)); }

bool stdinIsRegularFile() {
  struct stat st;
  return fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

void release(psTerm_t* term) {
  if (term->ttyFd >= 0) close(term->ttyFd);
  term->ttyFd = -1;
  ZQV_FREE(term->state);
  term->state = nullptr;
}

}  // namespace

int psInitialize(psTerm_t* term) {
  if (stdinIsRegularFile()) {
    term->plainRead = 1;
    return PS_RC_STDIN_FILE;
  }
  term->ttyFd = open(kTerminal, O_RDONLY | O_CLOEXEC);
  if (term->ttyFd < 0) return RC_NO_MEMORY;
  term->state = static_cast<psTermState*>(ZQV_CALLOC(1, sizeof(psTermState)));
  if (!term->state) {
    release(term);
    return RC_NO_MEMORY;
  }
  psTermState* st = term->state;
  if (tcgetattr(term->ttyFd, &st->savedTerm) != 0) {
    release(term);
    return -1;
  }
  st->outIsTerminal = tcgetattr(STDOUT_FILENO, &st->savedOut) == 0;
  st->savedOut2 = st->savedOut;
  st->use = st->savedTerm;
  st->use.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  st->use.c_cc[VMIN] = 1;
  st->use.c_cc[VTIME] = 0;
  // The guard swallows the interrupt and puts the modes back on every
  // signal that stops or ends the program.
  if (!cltty::enter(term->ttyFd, st->use, cltty::Interrupt::Swallowed)) {
    release(term);
    return -1;
  }
  SetupTerm();
  return 0;
}

void psCleanUp(psTerm_t* term) {
  if (term->state && term->state->outIsTerminal)
    tcsetattr(STDOUT_FILENO, TCSANOW, &term->state->savedOut);
  // The terminal's own modes go back last: standard output is usually the
  // same terminal.
  cltty::leave();
  release(term);
}

int psGetch(psTerm_t* term) {
  if (term->ttyFd < 0) return -1;
  unsigned char c;
  return cltty::getByte(&c) == 1 ? c : -1;
}

void psPreDetermineControl(int key, psKeyFlags_t* flags) {
  switch (key) {
    case K_CTRL_D:
    case K_CTRL_L:
    case K_CTRL_R:
    case K_CTRL_DELETE:
      flags->special = 1;
      break;
    case K_CTRL_Z:
      // The guard sees the stop, puts the modes back and stops the
      // process; editing goes on once it is continued.
      kill(getpid(), SIGTSTP);
      break;
    default:
      break;
  }
}

int psRemapControlChar(psTerm_t* term, int key, psKeyFlags_t* flags) {
  if (key == K_ESC) {
    if (psRemainingBytes(term->ttyFd) == 0) {
      psDelay(kEscapeWaitMicroseconds);
      if (psRemainingBytes(term->ttyFd) == 0) return key;  // a lone escape key
    }
    flags->mapped = 1;
    key = termMatchEscape(termDesc, termDescSize, nextByte, term);
    if (key < 0) {
      psScarf(term->ttyFd);
      std::fputc(K_BEEP, stdout);
      key = K_BEEP;
    }
  } else {
    int code = termLookupByte(termDesc, termDescSize, static_cast<unsigned char>(key));
    if (code < 0) return key;
    flags->mapped = 1;
    key = code;
  }
  flags->special = 1;
  return key == K_ENTER_2 ? K_ENTER : key;
}

void psPostDetermineControl(psKeyFlags_t* flags) {
  flags->special = 0;
  flags->mapped = 0;
}

int psRemainingBytes(int fd) {
  int n = 0;
  if (fd < 0 || ioctl(fd, FIONREAD, &n) != 0) return 0;
  return n;
}

void psScarf(int fd) {
  char drop[64];
  for (int n; (n = psRemainingBytes(fd)) > 0;) {
    if (read(fd, drop, n < static_cast<int>(sizeof drop) ? static_cast<size_t>(n) : sizeof drop) <= 0)
      return;
  }
}

void psLineUp(void) { std::fputs("\x1b[A", stdout); }
void MoveFwd(char c) { std::fputc(c, stdout); }

void psDisplayInputCursor(void) {}
void psHideInputCursor(void) {}
int psGetCursorSize(void) { return 0; }
int psGetCursorShape(void) { return 0; }
void psSetCursorShape(int) {}
