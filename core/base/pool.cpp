// Interim pools: one C-library block per piece until the real pools land.
#include "pool.h"

#include <cstdlib>
#include <cstring>
#include <vector>

static std::vector<std::vector<void*>>* pools;

void mpPoolInit(void) {}
int mpCreate(int) {
  if (!pools) pools = new std::vector<std::vector<void*>>(1);
  pools->emplace_back();
  return static_cast<int>(pools->size()) - 1;
}
void* mpAlloc(int h, int size) {
  if (!pools || h < 1 || h >= static_cast<int>(pools->size()) || size < 1) return nullptr;
  void* p = std::calloc(1, (size + 3) & ~3);
  (*pools)[h].push_back(p);
  return p;
}
char* mpStrDup(int h, const char* s) {
  char* p = static_cast<char*>(mpAlloc(h, static_cast<int>(std::strlen(s)) + 1));
  if (p) std::strcpy(p, s);
  return p;
}
void mpDestroy(int h) {
  if (!pools || h < 1 || h >= static_cast<int>(pools->size())) return;
  for (void* p : (*pools)[h]) std::free(p);
  (*pools)[h].clear();
}
void mpDestroyAll(void) {
  if (!pools) return;
  for (size_t h = 1; h < pools->size(); ++h) mpDestroy(static_cast<int>(h));
  delete pools;
  pools = nullptr;
}
void mpSetShmPoolBit(int) {}
int mpGetShmPoolID(int) { return -1; }
void* mpGetShmPoolAddr(int) { return nullptr; }
void* pkShmMalloc(int, int*) { return nullptr; }
void pkReleaseShrMem(int, void*) {}
