// Memory pools: pieces are carved from blocks and never freed one by one;
// the whole pool goes at once. Pools are known by small handles into one
// process-wide table. A pool may take its single block from a System V
// shared segment, so that a second process can attach the same memory.
//
// On a 64-bit machine a piece is rounded to 8 bytes (not 4) so that any
// structure holding pointers can live in a pool; the block header is the
// 16 bytes of used count, free count and link.
#include "pool.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include "heap.h"
#include "trace.h"

static const char trSrcFile[] = "pool.cpp";

namespace {

constexpr int PoolTableSize = 512;
constexpr int BlockHdr = 16;
constexpr int PieceAlign = 8;

struct PoolBlock {
  int used;
  int free;
  PoolBlock* next;
};
static_assert(sizeof(PoolBlock) == BlockHdr, "pool block header is 16 bytes");

struct PoolEntry {
  int incSize;        // 0 marks a free entry
  int blockDataSize;  // data bytes of a new block
  PoolBlock* blocks;  // descending by free bytes, ended by ListSentry
  PoolEntry* nextFree;
  int shared;
  int shmId;
  int full;
  int handle;
};

PoolEntry* PoolTable;
PoolEntry* FreeEntryList;
int PoolEntryCount;
PoolBlock ListSentry;
int MemFull;
char EmptyString[1];

[[noreturn]] void poolAssertFail(const char* cond, int line) {
  std::fprintf(stderr, "%s(%d): pool assertion failed: %s\n", trSrcFile, line, cond);
  std::abort();
}
#define PASSERT(c) ((c) ? (void)0 : poolAssertFail(#c, __LINE__))

inline char* dataOf(PoolBlock* b) { return reinterpret_cast<char*>(b) + BlockHdr; }

bool liveHandle(int handle) {
  return handle >= 1 && handle < PoolEntryCount && PoolTable[handle].incSize > 0;
}

PoolEntry* checkedEntry(int handle) {
  if (!liveHandle(handle)) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_MEMORY, 21156, handle);
    return nullptr;
  }
  return &PoolTable[handle];
}

// Keeps the list in descending order of free bytes after b shrank.
void reorder(PoolEntry* e, PoolBlock* prev, PoolBlock* b) {
  if (b->free >= b->next->free || b->next == &ListSentry) return;
  if (prev)
    prev->next = b->next;
  else
    e->blocks = b->next;
  PoolBlock* at = b->next;
  while (at->next != &ListSentry && at->next->free > b->free) at = at->next;
  b->next = at->next;
  at->next = b;
}

void* PoolGet(int handle, int size) {
  PoolEntry* e = checkedEntry(handle);
  if (!e) return nullptr;
  if (size < 1) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_MEMORY, 21155, handle);
    return nullptr;
  }
  if (e->full) return nullptr;
  if (size > 0x7FFFFFFF - PieceAlign - BlockHdr) return nullptr;
  int b = (size + PieceAlign - 1) / PieceAlign * PieceAlign;

  PoolBlock* prev = nullptr;
  PoolBlock* blk = e->blocks;
  if (blk->free < b) {
    int data = b >= e->blockDataSize ? b : e->blockDataSize;
    PoolBlock* nb = nullptr;
    if (e->shared) {
      // A shared pool is one segment, which the other process knows by its
      // id and address: it never grows a second block.
      if (e->blocks == &ListSentry && b <= e->blockDataSize) {
        int id = -1;
        nb = static_cast<PoolBlock*>(pkShmMalloc(e->incSize, &id));
        if (nb) e->shmId = id;
      }
    } else {
      nb = static_cast<PoolBlock*>(zqvMalloc(data + BlockHdr, trSrcFile, __LINE__));
    }
    if (!nb) {
      if (!e->shared || e->blocks == &ListSentry) {
        e->full = 1;
        MemFull = 1;
      }
      return nullptr;
    }
    nb->used = 0;
    nb->free = data;
    nb->next = e->blocks;
    e->blocks = nb;
    blk = nb;
  } else {
    // The last block that still has room: the fewest sufficient free bytes.
    PoolBlock* p = nullptr;
    for (PoolBlock* at = e->blocks; at != &ListSentry && at->free >= b; p = at, at = at->next) {
      prev = p;
      blk = at;
    }
  }
  void* piece = dataOf(blk) + blk->used;
  blk->used += b;
  blk->free -= b;
  reorder(e, prev, blk);
  return piece;
}

}  // namespace

extern "C" {

void mpPoolInit(void) {
  PoolTable = nullptr;
  FreeEntryList = nullptr;
  PoolEntryCount = 0;
  ListSentry = {0, 0, nullptr};
  MemFull = 0;
}

int mpCreate(int kb) {
  if (!FreeEntryList && PoolTable) {
    if (Trace[TR_MEMORY]) trNlsPrintf(trSrcFile, __LINE__, 21152);
    return -1;
  }
  if (!PoolTable) {
    PoolTable = static_cast<PoolEntry*>(zqvCalloc(PoolTableSize, sizeof(PoolEntry), trSrcFile, __LINE__));
    if (!PoolTable) {
      trNlsLogPrintf(trSrcFile, __LINE__, TR_MEMORY, 21150);
      return -1;
    }
    for (int i = 0; i < PoolTableSize; ++i) {
      PoolEntry& e = PoolTable[i];
      e = {0, 0, &ListSentry, i + 1 < PoolTableSize ? &PoolTable[i + 1] : nullptr, 0, -1, 0, i};
    }
    PoolEntryCount = PoolTableSize;
    FreeEntryList = &PoolTable[1];
  }
  PoolEntry* e = FreeEntryList;
  FreeEntryList = e->nextFree;
  e->nextFree = nullptr;
  if (kb < 0) kb = 0;
  if (kb > 1024 * 1024) kb = 1024 * 1024;  // keeps kb x 1024 inside an int
  e->incSize = kb >= 2 ? kb * 1024 : 2048;
  e->blockDataSize = e->incSize - BlockHdr - 4 * kb;
  e->blocks = &ListSentry;
  e->full = 0;
  e->shared = 0;
  e->shmId = -1;
  if (Trace[TR_MEMORY]) trNlsPrintf(trSrcFile, __LINE__, 21151, e->handle, e->incSize);
  return e->handle;
}

void* mpAlloc(int handle, int size) {
  void* p = PoolGet(handle, size);
  if (p) {
    if (Trace[TR_MEMORY]) trNlsPrintf(trSrcFile, __LINE__, 21158, size, handle);
  } else if (Trace[TR_MEMORY] || Trace[TR_GENERAL]) {
    trNlsPrintf(trSrcFile, __LINE__, 21157, handle, size);
  }
  return p;
}

char* mpStrDup(int handle, const char* s) {
  if (!checkedEntry(handle)) return nullptr;
  size_t len = s ? std::strlen(s) : 0;
  if (len == 0) return EmptyString;
  char* p = len < 0x7FFFFFF0u ? static_cast<char*>(PoolGet(handle, static_cast<int>(len) + 1)) : nullptr;
  if (!p) {
    if (Trace[TR_MEMORY] || Trace[TR_GENERAL]) trNlsPrintf(trSrcFile, __LINE__, 21159, s, handle);
    return nullptr;
  }
  std::memcpy(p, s, len + 1);
  return p;
}

void mpDestroy(int handle) {
  if (!liveHandle(handle)) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_MEMORY, 21153, handle);
    return;
  }
  PoolEntry* e = &PoolTable[handle];
  if (Trace[TR_MEMORY]) {
    trNlsPrintf(trSrcFile, __LINE__, 21154, handle, 32);
    trNlsPrintf(trSrcFile, __LINE__, 21161, e->incSize, 45);
    long held = 0, data = 0, freeb = 0, used = 0;
    int n = 1;
    for (PoolBlock* b = e->blocks; b != &ListSentry; b = b->next, ++n) {
      trNlsPrintf(trSrcFile, __LINE__, 21162, n, b->used + b->free, b->free);
      held += b->used + b->free + BlockHdr;
      data += b->used + b->free;
      freeb += b->free;
      used += b->used;
    }
    trNlsPrintf(trSrcFile, __LINE__, 21163, held, data, freeb, used);
  }
  if (e->shared) {
    if (e->blocks != &ListSentry) pkReleaseShrMem(e->shmId, e->blocks);
  } else {
    for (PoolBlock* b = e->blocks; b != &ListSentry;) {
      PoolBlock* nx = b->next;
      zqvFree(b, trSrcFile, __LINE__);
      b = nx;
    }
  }
  e->incSize = 0;
  e->blockDataSize = 0;
  e->shared = 0;
  e->shmId = -1;
  e->full = 0;
  e->blocks = &ListSentry;
  e->nextFree = FreeEntryList;
  FreeEntryList = e;
  if (MemFull) {
    for (int i = 1; i < PoolEntryCount; ++i) PoolTable[i].full = 0;
    MemFull = 0;
  }
}

void mpDestroyAll(void) {
  if (!PoolTable) return;
  for (int i = 1; i < PoolEntryCount; ++i)
    if (PoolTable[i].incSize != 0) mpDestroy(i);
  zqvFree(PoolTable, trSrcFile, __LINE__);
  PoolTable = nullptr;
  FreeEntryList = nullptr;
  PoolEntryCount = 0;
}

void mpSetShmPoolBit(int handle) {
  PASSERT(handle >= 1 && handle < PoolEntryCount);
  PoolTable[handle].shared = 1;
}

int mpGetShmPoolID(int handle) {
  PASSERT(handle >= 1 && handle < PoolEntryCount);
  return PoolTable[handle].shmId;
}

void* mpGetShmPoolAddr(int handle) {
  PASSERT(handle >= 1 && handle < PoolEntryCount);
  PoolBlock* b = PoolTable[handle].blocks;
  return b == &ListSentry ? nullptr : b;
}

int mpGetPoolInfo(int handle, struct mpPoolInfo* info) {
  if (!liveHandle(handle)) return -1;
  const PoolEntry& e = PoolTable[handle];
  *info = {e.incSize, e.blockDataSize, 0, e.full, 0};
  for (PoolBlock* b = e.blocks; b != &ListSentry; b = b->next) {
    ++info->blockCount;
    info->freeBytes += b->free;
  }
  return 0;
}

void* pkShmMalloc(int size, int* id) {
  int shmId = shmget(IPC_PRIVATE, static_cast<size_t>(size), IPC_CREAT | IPC_EXCL | 0600);
  if (shmId == -1) return nullptr;
  struct shmid_ds ds;
  if (shmctl(shmId, IPC_STAT, &ds) == 0) {
    ds.shm_perm.uid = getuid();
    shmctl(shmId, IPC_SET, &ds);
  }
  void* addr = shmat(shmId, nullptr, 0);
  if (Trace[TR_TRUSTED] || Trace[TR_GENERAL])
    trPrintf(trSrcFile, __LINE__, "Value of shrMemP (sys-client): %p\n", addr);
  if (addr == reinterpret_cast<void*>(-1)) {
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "Unable to attach shared memory block, errno = %d.\n", errno);
    shmctl(shmId, IPC_RMID, nullptr);
    return nullptr;
  }
  *id = shmId;
  return addr;
}

void pkReleaseShrMem(int id, void* addr) {
  if (id == -1) return;
  if (addr) shmdt(addr);
  shmctl(id, IPC_RMID, nullptr);
}

}  // extern "C"
