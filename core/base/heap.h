// The tracked heap: every dynamic allocation of the core goes through these
// calls, which carry the caller's source file and line for the diagnostics.
#pragma once

#include <cstddef>

extern "C" {

int zqCoreInit(void);
int zqCoreCleanUp(void);

void* zqvMalloc(int size, const char* file, int line);
void* zqvCalloc(int count, int size, const char* file, int line);
void* zqvRealloc(void* p, int size, const char* file, int line);
char* zqvStrdup(const char* s, const char* file, int line);
void zqvFree(void* p, const char* file, int line);

void zqvSetNoMemHandler(int (*handler)(void));
void zqvSetAbortHandler(void (*handler)(void));
void zqvFreeMemoryList(void);

}

// The usual way to call the heap from a source file that defines trSrcFile.
#define ZQV_MALLOC(n) zqvMalloc((n), trSrcFile, __LINE__)
#define ZQV_CALLOC(c, n) zqvCalloc((c), (n), trSrcFile, __LINE__)
#define ZQV_REALLOC(p, n) zqvRealloc((p), (n), trSrcFile, __LINE__)
#define ZQV_STRDUP(s) zqvStrdup((s), trSrcFile, __LINE__)
#define ZQV_FREE(p) zqvFree((p), trSrcFile, __LINE__)
