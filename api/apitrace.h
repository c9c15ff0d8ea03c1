// The entry and exit lines of the entry points, under the trace class API.
#pragma once

#include <cstdint>

extern "C" {

// Formats the entry line into a block of the tracked heap, traces it and
// frees it: 0, or 102 when the block cannot be had (the entry point then
// returns 102 at once). Nothing is done while the class is off.
int apiTraceEntry(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The name of a library code ("ZQV_RC_BAD_CALL_SEQUENCE"), or none.
const char* apiRcName(int rc);

// Traces "<entry point> EXIT: <name or rc> = ><rc><." and gives rc back as
// the entry point returns it.
int16_t apiExit(const char* entryPoint, int rc);

}

#define API_ENTRY(...) apiTraceEntry(trSrcFile, __LINE__, __VA_ARGS__)
