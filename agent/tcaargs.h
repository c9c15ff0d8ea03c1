// The agent's start arguments (layout in core/session/tca.h).
#pragma once

#include <cstdint>

extern "C" {

// The checks made before anything else: the marker, the count, the
// effective user and the client's build. 0 to go on, else the exit code;
// the lines a refusal asks for are written on standard error. *disabled
// tells that the build check was turned off (test builds only).
int tcaCheckArgs(int argc, char** argv, int* disabled);

// A decimal number of at most max: 0 and the value, or -1.
int tcaParseNumber(const char* text, uint64_t max, uint64_t* out);

}
