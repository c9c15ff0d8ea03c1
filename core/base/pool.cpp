// Memory pools: pieces are carved from blocks and never freed one by one;
// the whole pool goes at once. Pools are known by small handles into one
// process-wide table. A pool may take its single block from a System V
// shared segment, so that a second process can attach the same memory.
//
// On a 64-bit machine a piece is rounded to 8 bytes (not 4) so that any
// structure holding pointers can live in a pool; the block header is the
// 16 bytes of used count, free count and link.
//
// The block list (descending free bytes) is also a skip list, so that
// finding the best fit and the place that a carved block moves to take a
// few steps a level instead of a walk over the blocks. Behind its data
// area a block carries its number of levels (drawn at random, one in four
// goes a level higher) and its links above the list; a block of a single
// oversized piece (never any free bytes, so never passed by a search) has
// only the list, and the single block of a shared pool carries nothing.
// The same place holds the block made before it: a pool is freed in the
// order its blocks were made, which the heap takes back far faster than
// the order of the list.
// Most pieces land near the front and move a short way: a few steps along
// the list itself are tried before the levels above it.
#include "pool.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include "heap.h"
#include "trace.h"

#if defined(ZQ_ASAN)
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

static const char trSrcFile[] = "pool.cpp";

namespace {

constexpr int PoolTableSize = 512;
constexpr int BlockHdr = 16;
constexpr int PieceAlign = 8;
constexpr int MaxLevel = 12;  // a quarter of the blocks each level up: 4^12 blocks

struct PoolBlock {
  int used;
  int free;
  PoolBlock* next;
};
static_assert(sizeof(PoolBlock) == BlockHdr, "pool block header is 16 bytes");

struct PoolEntry {
  int incSize;        // 0 marks a free entry
  int blockDataSize;  // data bytes of a new block
  PoolEntry* nextFree;
  int shared;
  int shmId;
  int full;
  int handle;
  int levels;  // skip-list levels in use, the list itself included
  PoolBlock* newest;  // the block made last; each tower names the one before
  // The head of the skip list: a block with no data whose tower holds the
  // first block of each level. Its next is the block list, descending by
  // free bytes and ended by ListSentry.
  PoolBlock head;
  PoolBlock* headTower[MaxLevel];  // [0] unused: a tower's levels and the block made before
};
static_assert(offsetof(PoolEntry, headTower) == offsetof(PoolEntry, head) + sizeof(PoolBlock),
              "the head's tower lies where a block's would");

PoolEntry* PoolTable;
PoolEntry* FreeEntryList;
int PoolEntryCount;
PoolBlock ListSentry;  // 0 free bytes: every search stops at it
int MemFull;
char EmptyString[1];
uint32_t LevelSeed = 0x9E3779B9u;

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

// ---- the skip list ----

// Behind a block's data area lies its tower: the block made before it with
// the number of its levels in the low bits (the heap's blocks are 16-byte
// aligned), then its links on levels 1 and up. The single block of a shared
// pool has none; it never moves and nothing passes it.
constexpr uintptr_t LevelBits = 15;
static_assert(MaxLevel <= static_cast<int>(LevelBits), "a count of levels fits below a block's alignment");

inline char* towerOf(PoolBlock* b) {
  return dataOf(b) + (b->used + b->free + PieceAlign - 1) / PieceAlign * PieceAlign;
}
inline uintptr_t& towerFoot(PoolBlock* b) { return *reinterpret_cast<uintptr_t*>(towerOf(b)); }
inline int levelsOf(PoolBlock* b) { return static_cast<int>(towerFoot(b) & LevelBits); }
inline PoolBlock* madeBefore(PoolBlock* b) { return reinterpret_cast<PoolBlock*>(towerFoot(b) & ~LevelBits); }
inline PoolBlock*& link(PoolBlock* x, int i) {
  return i == 0 ? x->next : reinterpret_cast<PoolBlock**>(towerOf(x))[i];
}

int drawLevels() {
  LevelSeed ^= LevelSeed << 13;
  LevelSeed ^= LevelSeed >> 17;
  LevelSeed ^= LevelSeed << 5;
  int h = 1;
  for (uint32_t r = LevelSeed; h < MaxLevel && (r & 3) == 0; r >>= 2) ++h;
  return h;
}

// Climbing from the head: the highest level whose first block still
// passes, so that the search from there takes a few steps a level.
template <class Pass>
int climb(PoolEntry* e, Pass pass) {
  int top = 0;
  while (top + 1 < e->levels && pass(link(&e->head, top + 1))) ++top;
  return top;
}

// Links b (h levels, unlinked, its free bytes already cut) in after the
// last block whose free bytes exceed its own: in front of those that have
// as many.
void insertBlock(PoolEntry* e, PoolBlock* b, int h) {
  for (; e->levels < h; ++e->levels) link(&e->head, e->levels) = &ListSentry;
  auto before = [b](const PoolBlock* y) { return y->free > b->free; };
  int top = climb(e, before);
  PoolBlock* x = &e->head;
  for (int i = h - 1; i > top; --i) {  // levels whose first block has no more
    link(b, i) = link(x, i);
    link(x, i) = b;
  }
  for (int i = top; i >= 0; --i) {
    for (PoolBlock* y; before(y = link(x, i));) x = y;
    if (i < h) {
      link(b, i) = link(x, i);
      link(x, i) = b;
    }
  }
}

// The last block with at least n free bytes (there is one); at[i] gets the
// last block (or the head) on level i with at least n: the block itself on
// its own levels.
PoolBlock* findFit(PoolEntry* e, int n, PoolBlock** at) {
  auto fits = [n](const PoolBlock* y) { return y->free >= n; };
  int top = climb(e, fits);
  PoolBlock* x = &e->head;
  for (int i = e->levels - 1; i > top; --i) at[i] = x;
  for (int i = top; i >= 0; --i) {
    for (PoolBlock* y; fits(y = link(x, i));) x = y;
    at[i] = x;
  }
  return x;
}

// Unlinks z, found by findFit with at[]; returns its number of levels.
int unlinkBlock(PoolEntry* e, PoolBlock* z, PoolBlock** at) {
  int h = 0;
  while (h < e->levels && at[h] == z) ++h;
  PASSERT(h == levelsOf(z));  // else the levels above the list are out of order
  PoolBlock* from = h < e->levels ? at[h] : &e->head;  // before z, on level h
  for (int i = h - 1; i >= 0; --i) {
    while (link(from, i) != z) from = link(from, i);
    link(from, i) = link(z, i);
  }
  return h;
}

// Steps along the list itself before the levels above it are used.
constexpr int ShortWalk = 8;

// Moves z (on the list only, prev before it) behind the blocks that have
// more than `left` free bytes, when they are few; false when they are not.
bool shortMove(PoolBlock* prev, PoolBlock* z, int left) {
  PoolBlock* y = z->next;
  for (int k = 0; k < ShortWalk && y->next->free > left; ++k) y = y->next;
  if (y->next->free > left) return false;
  prev->next = z->next;
  z->next = y->next;
  y->next = z;
  return true;
}

PoolBlock* newBlock(PoolEntry* e, int b) {
  int data = b >= e->blockDataSize ? b : e->blockDataSize;
  PoolBlock* nb = nullptr;
  int h = 1;
  if (e->shared) {
    // A shared pool is one segment, which the other process knows by its
    // id and address: it never grows a second block.
    if (e->head.next == &ListSentry && b <= e->blockDataSize) {
      int id = -1;
      nb = static_cast<PoolBlock*>(pkShmMalloc(e->incSize, &id));
      if (nb) e->shmId = id;
    }
  } else {
    // A piece's own block (no free bytes ever) needs no levels above the list.
    if (data == e->blockDataSize) h = drawLevels();
    int tower = h * static_cast<int>(sizeof(PoolBlock*));
    nb = static_cast<PoolBlock*>(
        zqvMalloc(BlockHdr + (data + PieceAlign - 1) / PieceAlign * PieceAlign + tower, trSrcFile, __LINE__));
  }
  if (!nb) {
    if (!e->shared || e->head.next == &ListSentry) {
      e->full = 1;
      MemFull = 1;
    }
    return nullptr;
  }
  nb->used = 0;
  nb->free = data;
  if (!e->shared) {
    PASSERT((reinterpret_cast<uintptr_t>(nb) & LevelBits) == 0);
    towerFoot(nb) = reinterpret_cast<uintptr_t>(e->newest) | static_cast<uintptr_t>(h);
    e->newest = nb;
  }
  POISON(dataOf(nb), data);
  return nb;
}

void* PoolGet(int handle, int size) {
  PoolEntry* e = checkedEntry(handle);
  if (!e) return nullptr;
  if (size < 1) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_MEMORY, 21155, handle);
    return nullptr;
  }
  if (e->full) return nullptr;
  // Room for the header and a lone block's tower as well.
  if (size > 0x7FFFFFFF - PieceAlign - BlockHdr - static_cast<int>(sizeof(PoolBlock*))) return nullptr;
  int b = (size + PieceAlign - 1) / PieceAlign * PieceAlign;

  PoolBlock* blk;
  int h = 0;  // levels of a block to link in after carving
  if (e->head.next->free < b) {
    blk = newBlock(e, b);
    if (!blk) return nullptr;
    h = e->shared ? 1 : levelsOf(blk);
  } else {
    // The last block that still has room: the fewest sufficient free bytes.
    PoolBlock* prev = &e->head;
    blk = e->head.next;
    for (int k = 0; k < ShortWalk && blk->next->free >= b; ++k) {
      prev = blk;
      blk = blk->next;
    }
    const bool near = blk->next->free < b;
    PoolBlock* at[MaxLevel];
    if (!near) blk = findFit(e, b, at);
    // It keeps its place unless it now has fewer free bytes than the next.
    int left = blk->free - b;
    if (left < blk->next->free && !(near && levelsOf(blk) == 1 && shortMove(prev, blk, left))) {
      if (near) findFit(e, b, at);
      h = unlinkBlock(e, blk, at);
    }
  }
  void* piece = dataOf(blk) + blk->used;
  blk->used += b;
  blk->free -= b;
  if (h) insertBlock(e, blk, h);
  UNPOISON(piece, size);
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
      e = {0, 0, i + 1 < PoolTableSize ? &PoolTable[i + 1] : nullptr, 0, -1, 0, i, 1, nullptr, {0, 0, &ListSentry}, {}};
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
  e->head.next = &ListSentry;
  e->levels = 1;
  e->newest = nullptr;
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
    for (PoolBlock* b = e->head.next; b != &ListSentry; b = b->next, ++n) {
      trNlsPrintf(trSrcFile, __LINE__, 21162, n, b->used + b->free, b->free);
      held += b->used + b->free + BlockHdr;
      data += b->used + b->free;
      freeb += b->free;
      used += b->used;
    }
    trNlsPrintf(trSrcFile, __LINE__, 21163, held, data, freeb, used);
  }
  if (e->shared) {
    if (e->head.next != &ListSentry) {
      UNPOISON(e->head.next, e->incSize);
      pkReleaseShrMem(e->shmId, e->head.next);
    }
  } else if (Trace[TR_MEMORY]) {
    // The heap's trace lines of the frees follow the block lines above.
    for (PoolBlock* b = e->head.next; b != &ListSentry;) {
      PoolBlock* nx = b->next;
      zqvFree(b, trSrcFile, __LINE__);
      b = nx;
    }
  } else {
    // Newest first: once pieces of many sizes have sorted the list, it leaps
    // all over the pool's memory, while blocks in the order made lie side by
    // side in the heap and each merges with the one freed just before.
    for (PoolBlock* b = e->newest; b;) {
      PoolBlock* before = madeBefore(b);
      zqvFree(b, trSrcFile, __LINE__);
      b = before;
    }
  }
  e->incSize = 0;
  e->blockDataSize = 0;
  e->shared = 0;
  e->shmId = -1;
  e->full = 0;
  e->head.next = &ListSentry;
  e->levels = 1;
  e->newest = nullptr;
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
  PoolBlock* b = PoolTable[handle].head.next;
  return b == &ListSentry ? nullptr : b;
}

int mpGetPoolInfo(int handle, struct mpPoolInfo* info) {
  if (!liveHandle(handle)) return -1;
  const PoolEntry& e = PoolTable[handle];
  *info = {e.incSize, e.blockDataSize, 0, e.full, 0};
  for (PoolBlock* b = e.head.next; b != &ListSentry; b = b->next) {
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
