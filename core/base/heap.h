// The tracked heap: every dynamic allocation of the core goes through these
// calls, which carry the caller's source file and line for the diagnostics.
#pragma once

#include <cstddef>

extern "C" {

// Prepares the heap, the pool table and the process-wide objects of the
// layers a program links (communication table, locks, the NLS object).
// 0, or RC_NO_MEMORY when the NLS object cannot be made. Called once at
// start-up, before any other call of the core.
int zqCoreInit(void);
// Releases what zqCoreInit set up: the communication methods, the NLS
// object, every pool and every segment of the heap. Always 0. Every
// pointer the heap or a pool handed out is invalid afterwards.
int zqCoreCleanUp(void);

// Allocation. Each returns memory aligned to 16 bytes, or null for a size
// (or count) of 0 or less, a product that does not fit an int, or no
// memory (after the no-memory handler, below, gave up); a refused call is
// logged under MEMORY with file and line, the caller's. The caller frees
// the block with zqvFree (ZQV_FREE); nothing else may free it.
void* zqvMalloc(int size, const char* file, int line);
// As zqvMalloc, the count * size bytes zeroed.
void* zqvCalloc(int count, int size, const char* file, int line);
// Resizes p's block, keeping its content up to the smaller size; the
// result replaces p (it may move). A null p allocates; size 0 frees p and
// returns null (a negative size only returns null); a pointer that is not a busy block of this heap is logged
// and left alone (null returned). On failure p stays valid and the
// caller's.
void* zqvRealloc(void* p, int size, const char* file, int line);
// A heap copy of s (null for a null s), freed by the caller with zqvFree.
char* zqvStrdup(const char* s, const char* file, int line);
// Frees a block of this heap. Null is logged and ignored; while MEMORY or
// ERROR is traced, a pointer that is not a busy block is logged and left
// alone as well.
void zqvFree(void* p, const char* file, int line);

// The handler the heap calls when the system has no memory for it: 1 makes
// the allocation fail, 2 calls the abort handler and tries again, any other
// answer tries again. Without a handler the allocation fails at once.
void zqvSetNoMemHandler(int (*handler)(void));
// The routine the no-memory handler's answer 2 runs (the program's last
// word before it ends, typically).
void zqvSetAbortHandler(void (*handler)(void));
// Gives every segment and every large block back to the system at once and
// empties the heap (the two handlers are kept). For the final clean-up:
// every pointer the heap handed out is invalid afterwards.
void zqvFreeMemoryList(void);

}

// The usual way to call the heap from a source file that defines trSrcFile.
#define ZQV_MALLOC(n) zqvMalloc((n), trSrcFile, __LINE__)
#define ZQV_CALLOC(c, n) zqvCalloc((c), (n), trSrcFile, __LINE__)
#define ZQV_REALLOC(p, n) zqvRealloc((p), (n), trSrcFile, __LINE__)
#define ZQV_STRDUP(s) zqvStrdup((s), trSrcFile, __LINE__)
#define ZQV_FREE(p) zqvFree((p), trSrcFile, __LINE__)
