// Numbered message output: the program passes the message number and its
// inserts; the text comes from the message repository.
#pragma once

#include <cstdarg>
#include <cstdio>

extern "C" {

int nlprintf(unsigned msgNum, ...);
int nlfprintf(FILE* stream, unsigned msgNum, ...);
// Formats into buf, never writing more than size bytes (terminator included).
int nlsnprintf(char* buf, int size, unsigned msgNum, ...);
int nlvsnprintf(char* buf, int size, unsigned msgNum, va_list args);

}
