// Return-code messages of the interface library: each code selects a
// message of the repository, whose identifier at the front is replaced by
// the code, as in "(RC2041) ...".
#pragma once

#include <cstdint>

extern "C" {

// The message a code selects: the table's, 302 for 0, 322 for a code the
// table does not hold.
unsigned apiMsgForRc(int rc);

// Writes "(RC<code>)" over the start of text and blanks up to its eighth
// character; a longer form runs on over the ninth. text holds size bytes
// and stays terminated within them.
void SwapMsgNumWithRC(int16_t rc, char* text, int size);

// The decimal text of value, '-' first when negative (out: 7 bytes).
void ItoA(int16_t value, char* out);

}

// The codes of the table, for the tests that walk it.
int apiRcTableCodes(int* out, int capacity);
