// Memory pools: many small pieces released together with their pool.
// A pool is known by a small handle (1 and up) into one process-wide table
// of 511 pools; its blocks come from the tracked heap, or, for a shared
// pool, from one System V segment that another process can attach.
// Nothing is freed piece by piece: the pool owns every piece, and
// mpDestroy releases them all.
#pragma once

extern "C" {

// Empties the pool table without freeing it (zqCoreInit calls it first).
void mpPoolInit(void);
// A new pool whose blocks are kb kilobytes (at least 2, at most 1 GB):
// its handle, or -1 when the table is full or cannot be made.
int mpCreate(int kb);
// size bytes from the pool, 8-byte aligned and not zeroed: null for a size
// below 1, a handle without a pool (logged), or no memory (the pool is then
// marked full and refuses further pieces until some pool is destroyed).
void* mpAlloc(int handle, int size);
// A copy of s in the pool; the empty string (a shared constant, not to be
// written) for a null or empty s; null as mpAlloc.
char* mpStrDup(int handle, const char* s);
// Releases the pool and every piece of it (a shared pool's segment is
// removed); the handle may be given out again. A handle without a pool is
// logged and ignored.
void mpDestroy(int handle);
// Destroys every pool and frees the table (zqCoreCleanUp calls it).
void mpDestroyAll(void);
// Makes a new pool a shared one, before its first piece: that piece takes
// a System V segment of the pool's block size, the pool's only block.
void mpSetShmPoolBit(int handle);
// A shared pool's segment id (-1 before its first piece), and the address
// of its block (null before its first piece); the handle must be valid.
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

// A private System V segment of size bytes (mode 0600, owned by the real
// user), attached: its address with *id set, or null. The caller releases
// it with pkReleaseShrMem.
void* pkShmMalloc(int size, int* id);
// Detaches addr (when given) and removes segment id; nothing for id -1.
void pkReleaseShrMem(int id, void* addr);

}
