// The line editor of both command-line programs: one command line read from
// the terminal with in-place editing, cursor and word moves, insert and
// overwrite modes and a history of the last 20 lines. When input is not a
// terminal, or the EDITOR option is off, the same calls read plain lines.
#pragma once

#include "pseditor.h"

// One remembered line. The list always ends with an entry whose text is
// null: the place of the next line entered.
struct histEntry_t {
  char* text;
  histEntry_t* next;
  histEntry_t* prev;
};

struct editorHandle_t {
  histEntry_t* head;     // the oldest entry
  histEntry_t* current;  // the entry the last Up or Down showed; null until a line was entered
  int limit;             // 20
  int count;             // remembered lines, the empty last entry not counted
  psTerm_t term;
};

enum { EDIT_HISTORY_LIMIT = 20 };

extern "C" {

// Makes the handle with one empty entry and the plain-read flag (the
// driver passes clUtUseFget()). 0, or RC_NO_MEMORY with *handle null.
int StartEditor(editorHandle_t** handle, int plainRead);

// Reads one line into buffer (size bytes). A plain read keeps its newline
// and gives null at the end of input; an edited line has no newline. A
// lone escape key or F3 gives a line of the one escape character. Null
// when the terminal cannot be used. Lines that carry a password are never
// remembered.
char* Edit(editorHandle_t* handle, char* buffer, int size, int startColumn);

// Releases the history and the handle; null is accepted.
void EndEditor(editorHandle_t* handle);

}

// 1 when the line sets or passes a password (SET PASSWORD, or the PASSWORD
// option given on the line).
int edLineCarriesPassword(const char* line);
