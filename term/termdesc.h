// The line editor's key tables, one per terminal type chosen by TERM, and
// the matcher that turns the bytes of a key into its key code.
//
// A row: key code, the key's bytes (7, zero-padded), their count and a
// name. Each table stands in byte order of its sequences (the matcher
// relies on it); a row of length 0 is a placeholder that never matches,
// and a row whose bytes an earlier row already carries is never chosen.
#pragma once

#include <cstddef>

// Key codes. Several equal printable characters ('A' is 65, the up arrow's
// code): only a key that came from a table acts as an editing key.
enum : int {
  K_CTRL_C = 3,
  K_CTRL_D = 4,
  K_BEEP = 7,
  K_BACKSPACE = 8,
  K_TAB_RIGHT = 9,
  K_ENTER = 10,
  K_CTRL_L = 12,
  K_ENTER_2 = 13,
  K_CTRL_R = 18,
  K_CTRL_Z = 26,
  K_ESC = 27,
  K_INSERT = 51,
  K_END = 52,
  K_CTRL_LEFT = 53,
  K_CTRL_RIGHT = 54,
  K_F1 = 59,
  K_F3 = 61,
  K_UP = 65,
  K_DOWN = 66,
  K_RIGHT = 67,
  K_LEFT = 68,
  K_HOME = 72,
  K_DELETE = 80,
  K_TAB_LEFT = 90,
  K_CTRL_DELETE = 147,
};

constexpr int kTermSeqMax = 7;

struct termDesc_t {
  int code;
  unsigned char seq[kTermSeqMax];
  unsigned char len;
  const char* name;
};

// One terminal type: the TERM value that selects it and its table.
struct termType_t {
  const char* term;
  const termDesc_t* table;
  int size;
};

extern "C" {

// The table in use; set once per process by SetupTerm.
extern const termDesc_t* termDesc;
extern int termDescSize;

// Chooses the table by TERM (exact comparison); another value or no TERM
// gives the xterm table. Only the first call of the process chooses.
void SetupTerm(void);

}

// Every terminal type, xterm first.
const termType_t* termTypes(size_t* count);
// The type a TERM value selects: xterm for an unknown or null value.
const termType_t* termTypeFor(const char* term);

// The code of the first row whose sequence starts with byte, or -1.
int termLookupByte(const termDesc_t* table, int size, unsigned char byte);

// The key of an escape sequence whose escape byte has been read: further
// bytes come from next(ctx) (a byte, or -1 when none can be had). The code
// of the matching row, or -1 when no row matches.
int termMatchEscape(const termDesc_t* table, int size, int (*next)(void* ctx), void* ctx);
