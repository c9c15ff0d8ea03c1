// Interim heap: forwards to the C library until the segment heap lands.
#include "heap.h"
#include "pool.h"

#include <cstdlib>
#include <cstring>

int zqCoreInit(void) { mpPoolInit(); return 0; }
int zqCoreCleanUp(void) { mpDestroyAll(); return 0; }
void* zqvMalloc(int size, const char*, int) { return size > 0 ? std::malloc(size) : nullptr; }
void* zqvCalloc(int count, int size, const char*, int) {
  if (count <= 0 || size <= 0) return nullptr;
  return std::calloc(count, size);
}
void* zqvRealloc(void* p, int size, const char*, int) {
  if (size <= 0) { std::free(p); return nullptr; }
  return std::realloc(p, size);
}
char* zqvStrdup(const char* s, const char*, int) { return s ? strdup(s) : nullptr; }
void zqvFree(void* p, const char*, int) { std::free(p); }
void zqvSetNoMemHandler(int (*)(void)) {}
void zqvSetAbortHandler(void (*)(void)) {}
void zqvFreeMemoryList(void) {}
