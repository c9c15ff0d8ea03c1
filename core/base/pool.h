// Memory pools: many small pieces released together with their pool.
#pragma once

extern "C" {

void mpPoolInit(void);
int mpCreate(int kb);
void* mpAlloc(int handle, int size);
char* mpStrDup(int handle, const char* s);
void mpDestroy(int handle);
void mpDestroyAll(void);
void mpSetShmPoolBit(int handle);
int mpGetShmPoolID(int handle);
void* mpGetShmPoolAddr(int handle);

// What a pool holds, for diagnostics: 0, or -1 for a handle without a pool.
struct mpPoolInfo {
  int incSize;
  int blockDataSize;
  int blockCount;
  int full;
  long freeBytes;  // free bytes of all blocks
};
int mpGetPoolInfo(int handle, struct mpPoolInfo* info);

void* pkShmMalloc(int size, int* id);
void pkReleaseShrMem(int id, void* addr);

}
