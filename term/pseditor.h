// The terminal layer of the line editor: raw mode for one edited line, key
// reading with the key table chosen by TERM, key remapping, and the cursor
// hooks (which do nothing on this platform).
#pragma once

#include <termios.h>

// Allocated for one edited line.
struct psTermState {
  termios use;        // the modes of the edited line
  termios savedTerm;  // the terminal's modes before
  termios savedOut;   // standard output's modes before (when it is a terminal)
  termios savedOut2;
  int outIsTerminal;
};

// The terminal part of the editor handle.
struct psTerm_t {
  int plainRead;       // 1: every line is a plain read from standard input
  int ttyFd;           // the controlling terminal during one line, else -1
  psTermState* state;  // during one line, else null
};

struct psKeyFlags_t {
  int special;  // the key came from the key table
  int mapped;   // the key was consumed as an editing key
};

enum {
  PS_RC_STDIN_FILE = 921,  // standard input is a regular file: plain reads from now on
};

extern "C" {

// Raw mode on the controlling terminal for one line. 0; PS_RC_STDIN_FILE
// (the plain-read flag is then set); RC_NO_MEMORY when the terminal cannot
// be opened or memory is short; -1 when its modes cannot be read or set.
int psInitialize(psTerm_t* term);
// Puts the modes of standard output and of the terminal back and closes it.
void psCleanUp(psTerm_t* term);
// The next byte of the terminal, or -1 when it ended, failed, or a signal
// ended the read.
int psGetch(psTerm_t* term);

void psPreDetermineControl(int key, psKeyFlags_t* flags);
// The key code of a byte just read: a table row's code (mapped) or the
// byte itself; an escape sequence no row matches rings the bell and gives
// the bell's code.
int psRemapControlChar(psTerm_t* term, int key, psKeyFlags_t* flags);
void psPostDetermineControl(psKeyFlags_t* flags);

// Bytes waiting on the descriptor; reading and dropping all of them.
int psRemainingBytes(int fd);
void psScarf(int fd);

// The cursor-up sequence, and the character that moves the cursor forward.
void psLineUp(void);
void MoveFwd(char c);

void psDisplayInputCursor(void);
void psHideInputCursor(void);
int psGetCursorSize(void);
int psGetCursorShape(void);
void psSetCursorShape(int shape);

}
