// The terminal-mode guard: saved modes come back on every signal that ends
// or stops the program while the console has changed them.
#include "ttyguard.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace cltty {
namespace {

constexpr std::array<int, 5> kGuarded = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};

struct Slot {
  bool installed = false;
  struct sigaction prev {};
};

struct State {
  bool active = false;
  int fd = -1;
  termios saved{};
  termios use{};
  Interrupt mode = Interrupt::Ends;
  void (*intCatcher)(int) = nullptr;
  sigset_t outerMask{};
  std::array<Slot, kGuarded.size()> slots{};
  int ending = 0;
};

State g;
// One bit per entry of kGuarded; written by the catchers.
volatile sig_atomic_t caughtBits = 0;

int indexOf(int sig) {
  for (size_t i = 0; i < kGuarded.size(); ++i)
    if (kGuarded[i] == sig) return static_cast<int>(i);
  return -1;
}

void recordSignal(int sig) { noteSignal(sig); }

void install(size_t i) {
  struct sigaction sa {};
  sa.sa_handler = (kGuarded[i] == SIGINT && g.intCatcher) ? g.intCatcher : recordSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: the wait must see the signal
  sigaction(kGuarded[i], &sa, nullptr);
}

void restoreActions() {
  for (size_t i = 0; i < kGuarded.size(); ++i)
    if (g.slots[i].installed) sigaction(kGuarded[i], &g.slots[i].prev, nullptr);
}

bool taken(int sig) {
  int i = indexOf(sig);
  int bit = 1 << i;
  if (!(caughtBits & bit)) return false;
  caughtBits = caughtBits & ~bit;
  return true;
}

// The stop the user asked for, with the terminal as the shell expects it;
// the program's own stop action (usually the default) does the stopping.
void stopHere() {
  tcsetattr(g.fd, TCSANOW, &g.saved);
  int i = indexOf(SIGTSTP);
  sigaction(SIGTSTP, &g.slots[i].prev, nullptr);
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &s, nullptr);  // the stop happens here
  sigprocmask(SIG_BLOCK, &s, nullptr);
  install(static_cast<size_t>(i));
  tcsetattr(g.fd, TCSANOW, &g.use);
}

// Handles what the catchers recorded; true when the read must end.
bool endedBySignal() {
  if (taken(SIGTSTP)) stopHere();
  for (int sig : {SIGQUIT, SIGTERM, SIGHUP, SIGINT}) {
    if (!taken(sig)) continue;
    if (sig == SIGINT && g.mode == Interrupt::Swallowed) continue;
    g.ending = sig;
    tcsetattr(g.fd, TCSANOW, &g.saved);
    return true;
  }
  return false;
}

}  // namespace

void noteSignal(int sig) {
  int i = indexOf(sig);
  if (i >= 0) caughtBits = caughtBits | (1 << i);
}

bool enter(int fd, const termios& use, Interrupt mode, void (*intCatcher)(int)) {
  if (g.active) return false;
  termios saved;
  if (tcgetattr(fd, &saved) != 0) return false;
  g.fd = fd;
  g.saved = saved;
  g.use = use;
  g.mode = mode;
  g.intCatcher = intCatcher;
  g.ending = 0;
  caughtBits = 0;

  // Blocked first, so that a signal between here and the first wait is
  // kept for the wait. A signal the program ignores stays ignored.
  sigset_t block;
  sigemptyset(&block);
  for (size_t i = 0; i < kGuarded.size(); ++i) {
    Slot& s = g.slots[i];
    s.installed = false;
    if (sigaction(kGuarded[i], nullptr, &s.prev) != 0) continue;
    if (!(s.prev.sa_flags & SA_SIGINFO) && s.prev.sa_handler == SIG_IGN) continue;
    s.installed = true;
    sigaddset(&block, kGuarded[i]);
  }
  sigprocmask(SIG_BLOCK, &block, &g.outerMask);
  for (size_t i = 0; i < kGuarded.size(); ++i)
    if (g.slots[i].installed) install(i);

  if (tcsetattr(fd, TCSANOW, &use) != 0) {
    restoreActions();
    sigprocmask(SIG_SETMASK, &g.outerMask, nullptr);
    return false;
  }
  g.active = true;
  return true;
}

int getByte(unsigned char* byte) {
  if (!g.active) return kReadError;
  for (;;) {
    if (endedBySignal()) return kEndedBySignal;
    pollfd p{g.fd, POLLIN, 0};
    // The outer mask lets the guarded signals in during the wait only.
    int r = ppoll(&p, 1, nullptr, &g.outerMask);
    if (r < 0) {
      if (errno == EINTR) continue;
      return kReadError;
    }
    if (r == 0) continue;
    ssize_t n = read(g.fd, byte, 1);
    if (n == 1) return 1;
    if (n == 0) return kEndOfFile;
    if (errno == EINTR || errno == EAGAIN) continue;
    return kReadError;
  }
}

int pending(void) {
  int n = 0;
  if (!g.active || ioctl(g.fd, FIONREAD, &n) != 0) return 0;
  return n;
}

void leave(void) {
  if (!g.active) return;
  tcsetattr(g.fd, TCSANOW, &g.saved);
  restoreActions();
  g.active = false;
  // A guarded signal that came after the last wait is still pending: it
  // reaches the program's own action now, with the terminal already back.
  sigprocmask(SIG_SETMASK, &g.outerMask, nullptr);
}

int endingSignal(void) { return g.ending; }

void raiseEnding(void) {
  int sig = g.ending;
  g.ending = 0;
  if (sig && !g.active) raise(sig);
}

void restoreModes(void) {
  if (g.active) tcsetattr(g.fd, TCSANOW, &g.saved);
}

const termios& savedModes(void) { return g.saved; }

}  // namespace cltty
