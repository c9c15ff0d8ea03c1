// The text side of operand parsing: the canonical form of a path, its walk
// component by component, the split of a network (server/share) name, the
// growable operand array of the command parser, and the pre-scan of a
// command line for the few options wanted before the option files are read.
// The parsers that turn an operand into a file name record sit above the
// file layer and the server file-space table (core/engine/operands.h).
#pragma once

#include <cstddef>
#include <cstdint>

// Room of a path that parsePath walks and of its component buffer, the
// terminator included.
constexpr int PARSE_PATH_SIZE = 1024;

// State of a parsePath walk (the caller's, on its stack or in its record).
struct parsePathState_t {
  char path[PARSE_PATH_SIZE];       // the copy being walked
  char component[PARSE_PATH_SIZE];  // the current component, delimiter first
  size_t cursor;                    // into path
  char delimiter;                   // the first character of the path
  int tooLong;                      // the path did not fit: the walk is empty
};

// One row of a pre-scan table; a row whose optName is null ends the table.
struct preScanEntry_t {
  const char* optName;  // upper case, without the leading '-'
  char* value;          // out: a heap copy of the value found, or null
  uint16_t minLen;      // shortest abbreviation taken
};

extern "C" {

// Removes empty, "." and ".." components of path in place; a leading
// single delimiter or pair of delimiters (a network name) and a trailing
// delimiter stay. ".." at the top is dropped. The result is never longer
// than the path.
void DoCanon(char* path, char delimiter);

// The first call (with a path) stores it and returns null; each later call
// (with null) returns the next component with its leading delimiter, in the
// state's own buffer, and null at the end. The delimiter is the path's first
// character, so the path must begin with it. A path of PARSE_PATH_SIZE
// bytes or more is not walked: tooLong is set and every call returns null.
char* parsePath(parsePathState_t* state, const char* path);

// Splits "server/share/rest" (the text after the network prefix) at the
// directory delimiter into server and share, both lower-cased, each into a
// buffer of the given size; rest, when given, points at the delimiter that
// follows the share, or at the end. 0, or RC_PATH_TOO_LONG when a part does
// not fit its buffer (nothing is written then).
int parseUncName(const char* text, char* server, size_t serverSize, char* share, size_t shareSize,
                 const char** rest);

// Makes room for one more operand pointer: when *used equals *capacity the
// array grows by 20 null slots (the first call makes 20). 0, or RC_NO_MEMORY,
// after which the array is freed (not the operands it pointed at), *array is
// null and *used and *capacity are 0.
int getParsingSpace(char*** array, int* used, int* capacity);

// Sets every value of the table to null, then finds the table's options in
// the command text: words "-name=value" (the value possibly quoted) whose
// upper-cased name abbreviates a row's option name to at least its minimum
// length; the first such row gets a heap copy of the value (the caller frees
// it). Quoted words are skipped. 0; 1 for a quoted word or value without
// its closing quote (message 1125 with the word on standard error);
// RC_NO_MEMORY.
int clPreScan(preScanEntry_t* table, const char* text);

}
