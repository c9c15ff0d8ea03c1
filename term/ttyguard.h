// The terminal-mode guard of the console: while a password is read without
// echo or a line is edited in raw mode, the terminal's modes must come back
// whatever ends or stops the program.
//
// Between enter and leave the guard blocks the interrupt, quit, terminate,
// hang-up and terminal-stop signals (those the program does not ignore) and
// catches them; they are taken only while getByte waits, so none slips in
// between a check and a blocking read. A stop puts the saved modes back,
// stops the process, and sets the guarded modes again once it is continued.
// An ending signal puts the saved modes back before the program hears of
// it: getByte reports it, the caller leaves the guard and re-sends it.
#pragma once

#include <termios.h>

namespace cltty {

enum class Interrupt {
  Ends,       // the interrupt ends the read and is re-sent afterwards
  Swallowed,  // the interrupt is caught and forgotten
};

// What getByte reports besides a byte (1).
enum { kEndOfFile = 0, kReadError = -1, kEndedBySignal = -2 };

// Saves fd's modes, installs the catchers and sets use. intCatcher, when
// given, is the interrupt's catcher (it must call noteSignal). One guard at
// a time per process. false when the modes cannot be read or set; nothing
// then stays changed.
bool enter(int fd, const termios& use, Interrupt mode, void (*intCatcher)(int) = nullptr);

// Waits for and reads one byte of the guarded terminal: 1 with the byte,
// kEndOfFile, kReadError, or kEndedBySignal.
int getByte(unsigned char* byte);

// The number of bytes waiting on the guarded terminal, without waiting.
int pending(void);

// Puts back the modes, the signal actions and the signal mask of enter.
// Nothing when no guard is active.
void leave(void);

// The ending signal that getByte reported (0 for none). Re-sends it, once
// the guard has been left, so that the program's own action takes place.
int endingSignal(void);
void raiseEnding(void);

// Records a caught signal; for a catcher given to enter.
void noteSignal(int sig);

// The exit path's last resort: the saved modes of an active guard go back.
void restoreModes(void);

// The modes enter found, for a caller that must restore further streams.
const termios& savedModes(void);

}  // namespace cltty
