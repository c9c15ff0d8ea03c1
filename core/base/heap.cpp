// The tracked heap.
//
// Large segments are taken from the C library and cut into boundary-tagged
// blocks; free blocks live in 128 size classes found through a bitmap, and a
// "victim" lets runs of allocations carve one free block without searching.
// Requests too large for a segment are served by the C library directly but
// stay on a list of their own so that they can be checked and released.
//
// Layout on a 64-bit machine: the 8-byte block header is kept as it is
// (16-bit magic, 16-bit size of a free predecessor, 32-bit signed size) and
// placed so that every user pointer is 16-byte aligned: block sizes are
// multiples of 16 and every header sits at 8 modulo 16. A free block holds
// two 8-byte links after its header, so the smallest block is 32 bytes.
//
// Two things keep the common calls short:
// - A freed small block is first held back, unmerged, on a short list of
//   its exact size (magic QB_MAGVAL; to its neighbours it still looks busy),
//   and the next request of that size takes it straight back. The held-back
//   blocks are merged as usual before the heap would take a new segment,
//   before a segment is released, and when a block grows into one. The
//   newest segment holds none while more than SegMinCount exist, so that it
//   goes back to the system exactly when its last block is freed. For the
//   checks and the statistics a held-back block is a free block.
// - The classes of many sizes (96 and up) keep, for each size, where its
//   blocks begin in the class's ascending list and a bit for each size that
//   is present, so that filing a block and the best fit inside the class
//   take no walk.
//
// With AddressSanitizer the heap keeps the sanitizer's picture of its
// segments itself (this file is built without instrumentation there): a
// busy block's bytes beyond the size asked for, every header and all free
// space are poisoned, so that an overrun of a live block by a single byte
// is reported.
#include "heap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "heapcheck.h"
#include "heapimpl.h"
#include "pool.h"
#include "trace.h"
#include "zqtypes.h"

#if defined(ZQ_ASAN)
#include <sanitizer/asan_interface.h>
#endif

static const char trSrcFile[] = "heap.cpp";

// The components that zqCoreInit starts and zqCoreCleanUp ends live in other
// libraries (communication layer, file layer, message output); a program that
// links none of them has nothing to start, so they are weak references.
extern "C" {
void commInitGlobalFuncTable(void) __attribute__((weak));
void commMutexInit(void) __attribute__((weak));
void commGlobalTerminate(void) __attribute__((weak));
void commMutexDestroy(void) __attribute__((weak));
void fioMutexInit(void) __attribute__((weak));
void fioMutexDestroy(void) __attribute__((weak));
struct NlsGlobalObject;
NlsGlobalObject* newNlsGlobalObject(void (**callbacks)(char*)) __attribute__((weak));
void destroyNlsGlobalObject(void) __attribute__((weak));
}

using namespace heapimpl;

HeapState heapimpl::H;

namespace {

// The sanitizer's picture of heap memory. This file is not instrumented,
// so the heap itself may touch headers and free space; memcpy and memset
// are still checked, so the ranges they touch are opened first.
#if defined(ZQ_ASAN)
inline void poison(const void* p, int64_t n) {
  if (n > 0) __asan_poison_memory_region(p, static_cast<size_t>(n));
}
inline void unpoison(const void* p, int64_t n) {
  if (n > 0) __asan_unpoison_memory_region(p, static_cast<size_t>(n));
}
#else
inline void poison(const void*, int64_t) {}
inline void unpoison(const void*, int64_t) {}
#endif

// A block handed to a caller: only the bytes asked for are open; its
// header and the rest of the block are a red zone.
void openBlock(void* p, int64_t asked) {
  CBlkHead* h = hdrOf(p);
  if (h->bSize == 0) {
    DirHead* d = dirOf(h);
    poison(h, d->total - (DirHdr - HdrSize));  // not the links, as for segments
  } else {
    poison(h, -static_cast<int64_t>(h->bSize));
  }
  unpoison(p, asked);
}

inline void copyContent(void* to, void* from, int64_t n) {
  unpoison(to, n);
  unpoison(from, n);
  std::memcpy(to, from, static_cast<size_t>(n));
}

int bucketOf(int64_t s) {
  int64_t b = (s - Grain) / Grain;
  if (b <= 95) return b < 0 ? 0 : static_cast<int>(b);
  b = 96 + (s - Grain) / 2048;
  return b > 127 ? 127 : static_cast<int>(b);
}

void setBit(int b) { H.fbMask[b >> 5] |= 1u << (b & 31); }
void clearBit(int b) { H.fbMask[b >> 5] &= ~(1u << (b & 31)); }

inline int rangeSlot(int s) { return (s - Grain) / Grain % RangeSizes; }

// The first block of the smallest size at or above slot's that the class
// holds, or nullptr.
FreeBlk* rangeFirstFrom(const RangeIndex& r, int slot) {
  int w = slot >> 6;
  uint64_t bits = r.mask[w] & (~0ull << (slot & 63));
  if (!bits && w == 0) {
    w = 1;
    bits = r.mask[1];
  }
  return bits ? r.first[(w << 6) + __builtin_ctzll(bits)] : nullptr;
}

void resetBuckets() {
  for (int i = 0; i < NumBuckets; ++i) {
    FreeBlk& head = H.fbTable[i];
    head.h.magic = FB_MAGVAL;
    head.h.prevFree = static_cast<uint16_t>(i);
    head.h.bSize = BucketHeadSize;
    head.next = head.prev = &head;
  }
  for (int w = 0; w < 5; ++w) H.fbMask[w] = 0;
  H.fbMask[5] = 0xFFFFFFFFu;
  H.NoVictim.h.magic = FB_MAGVAL;
  H.NoVictim.h.prevFree = 0;
  H.NoVictim.h.bSize = 0;
  H.NoVictim.next = H.NoVictim.prev = &H.NoVictim;
  H.Victim = &H.NoVictim;
  for (QuickList& q : H.quick) q = {nullptr, 0};
  H.quickHeld = 0;
  for (RangeIndex& r : H.range) r.mask[0] = r.mask[1] = 0;
}

}  // namespace

void heapimpl::initStatics() {
  resetBuckets();
  H.SegList.next = H.SegList.prev = &H.SegList;
  H.DirBlockList.total = 0;
  H.DirBlockList.next = H.DirBlockList.prev = &H.DirBlockList;
  H.DirBlockList.h = {CB_MAGVAL, 0, 0};
  H.TotalAlloced = H.TotalFree = H.SegCount = H.DirBlockCount = H.MaxSegments = H.MaxDirBlocks = 0;
  H.SegMinCount = 2;
  H.SrcFile = "";
  H.SrcLine = 0;
  H.ready = true;
}

namespace {

// File a free block in its bucket, in ascending size order, in front of
// the blocks of its own size.
void fbAdd(FreeBlk* fb) {
  int s = fb->h.bSize;
  int b = bucketOf(s);
  FreeBlk* head = &H.fbTable[b];
  FreeBlk* at = head->next;  // a class of one size: in front
  if (b >= FirstRange) {
    RangeIndex& r = H.range[b - FirstRange];
    int slot = rangeSlot(s);
    FreeBlk* f = rangeFirstFrom(r, slot);
    at = f ? f : head;
    r.first[slot] = fb;
    r.mask[slot >> 6] |= 1ull << (slot & 63);
  }
  fb->next = at;
  fb->prev = at->prev;
  at->prev->next = fb;
  at->prev = fb;
  setBit(b);
  if (s > H.Victim->h.bSize) H.Victim = fb;
}

void fbRemove(FreeBlk* fb) {
  HASSERT(fb->h.magic == FB_MAGVAL);
  fb->prev->next = fb->next;
  fb->next->prev = fb->prev;
  int b = bucketOf(fb->h.bSize);
  FreeBlk* head = &H.fbTable[b];
  if (b >= FirstRange) {
    RangeIndex& r = H.range[b - FirstRange];
    int slot = rangeSlot(fb->h.bSize);
    if (r.first[slot] == fb) {
      if (fb->next != head && fb->next->h.bSize == fb->h.bSize)
        r.first[slot] = fb->next;
      else
        r.mask[slot >> 6] &= ~(1ull << (slot & 63));
    }
  }
  if (head->next == head) clearBit(b);
  H.Victim = &H.NoVictim;
}

FreeBlk* fbHashScan(int n) {
  int i = bucketOf(n);
  FreeBlk* head = &H.fbTable[i];
  if (head->next != head) {
    // A class of one size holds only blocks of exactly n; in the others the
    // best fit is the first block of the smallest size that is enough.
    if (i < FirstRange) return head->next;
    if (FreeBlk* fb = rangeFirstFrom(H.range[i - FirstRange], rangeSlot(n))) return fb;
  }
  if (H.Victim->h.bSize >= n) return H.Victim;
  int w = i >> 5;
  uint32_t bits = (i & 31) == 31 ? 0 : H.fbMask[w] & (~0u << ((i & 31) + 1));
  while (bits == 0) bits = H.fbMask[++w];
  if (w >= 4) return nullptr;
  int b = (w << 5) + __builtin_ctz(bits);
  return H.fbTable[b].next;
}

// System allocation with the no-memory handler's protocol.
void* sysAlloc(size_t n) {
  for (;;) {
    void* p = std::malloc(n);
    if (p) return p;
    if (!H.pfnCallIfNoMem) return nullptr;
    int r = H.pfnCallIfNoMem();
    if (r == 1) return nullptr;
    if (r == 2 && H.pfnCallIfAbort) H.pfnCallIfAbort();
  }
}

void* sysRealloc(void* old, size_t n) {
  for (;;) {
    void* p = std::realloc(old, n);
    if (p) return p;
    if (!H.pfnCallIfNoMem) return nullptr;
    int r = H.pfnCallIfNoMem();
    if (r == 1) return nullptr;
    if (r == 2 && H.pfnCallIfAbort) H.pfnCallIfAbort();
  }
}

FreeBlk* ZqvSegAlloc() {
  char* base = static_cast<char*>(sysAlloc(SegTotal));
  if (!base) return nullptr;
  SegLink* seg = reinterpret_cast<SegLink*>(base);
  seg->next = H.SegList.next;
  seg->prev = &H.SegList;
  H.SegList.next->prev = seg;
  H.SegList.next = seg;
  if (++H.SegCount > H.MaxSegments) H.MaxSegments = H.SegCount;
  CBlkHead* fb = segFirst(seg);
  fb->magic = FB_MAGVAL;
  fb->prevFree = 0;
  fb->bSize = SegBlock;
  CBlkHead* end = nextHdr(fb, SegBlock);
  end->magic = CB_MAGVAL;
  end->prevFree = static_cast<uint16_t>(SegBlock);
  end->bSize = EMark;
  fbAdd(asFree(fb));
  // The links stay readable: the leak checker follows no pointer that lies
  // in poisoned memory.
  poison(fb, SegTotal - SegFirst);
  return asFree(fb);
}

void* ZqvDirAlloc(int64_t usable) {
  int64_t total = usable + DirHdr;
  if (total < 2 * DirHdr) total = 2 * DirHdr;
  DirHead* d = static_cast<DirHead*>(sysAlloc(static_cast<size_t>(total)));
  if (!d) return nullptr;
  d->total = total;
  d->next = H.DirBlockList.next;
  d->prev = &H.DirBlockList;
  H.DirBlockList.next->prev = d;
  H.DirBlockList.next = d;
  d->h = {CB_MAGVAL, 0, 0};
  if (++H.DirBlockCount > H.MaxDirBlocks) H.MaxDirBlocks = H.DirBlockCount;
  return userOf(&d->h);
}

// Whole block size for a request of size bytes (user data + header, rounded).
inline int64_t blockSizeFor(int64_t size) {
  int64_t n = (size + HdrSize + Grain - 1) / Grain * Grain;
  return n < MinBlock ? MinBlock : n;
}

// Merges a free successor into the free block fb, tells the block after it
// fb's size and files fb in its bucket.
void absorbNextAndFile(CBlkHead* fb) {
  CBlkHead* nx = nextHdr(fb, fb->bSize);
  if (nx->magic == FB_MAGVAL) {
    HASSERT(nx->bSize > 0);
    fbRemove(asFree(nx));
    fb->bSize += nx->bSize;
    nx = nextHdr(fb, fb->bSize);
  }
  HASSERT(notFree(nx));
  nx->prevFree = static_cast<uint16_t>(fb->bSize);
  fbAdd(asFree(fb));
  poison(fb, fb->bSize);
}

// Turns the busy block h into free space, merged with its free neighbours,
// and files it; returns the merged block.
CBlkHead* mergeFree(CBlkHead* h) {
  int size = -h->bSize;
  CBlkHead* merged = h;
  if (h->prevFree != 0) {
    CBlkHead* pv = prevHdr(h, h->prevFree);
    HASSERT(pv->magic == FB_MAGVAL);
    HASSERT(pv->bSize == h->prevFree);
    fbRemove(asFree(pv));
    pv->bSize += size;
    merged = pv;
  } else {
    h->bSize = size;
    h->magic = FB_MAGVAL;
  }
  absorbNextAndFile(merged);
  return merged;
}

inline int quickIndex(int whole) { return (whole - MinBlock) / Grain; }

inline bool inNewestSegment(const CBlkHead* h) {
  uintptr_t lo = reinterpret_cast<uintptr_t>(segFirst(H.SegList.next));
  uintptr_t at = reinterpret_cast<uintptr_t>(h);
  return at >= lo && at < lo + SegBlock;
}

// Holds a freed block back unmerged; false when it must merge now.
bool quickPut(CBlkHead* h, int whole) {
  if (whole > QuickMax) return false;
  QuickList& q = H.quick[quickIndex(whole)];
  if (q.count >= QuickDepth) return false;
  // The newest segment must be able to go back the moment it is empty.
  if (H.SegCount > H.SegMinCount && inNewestSegment(h)) return false;
  QuickBlk* qb = asQuick(h);
  qb->h.magic = QB_MAGVAL;
  qb->next = q.top;
  q.top = qb;
  ++q.count;
  ++H.quickHeld;
  poison(h, whole);
  return true;
}

// A held-back block of exactly this whole size, now busy, or nullptr.
CBlkHead* quickTake(int whole) {
  if (whole > QuickMax) return nullptr;
  QuickList& q = H.quick[quickIndex(whole)];
  QuickBlk* qb = q.top;
  if (!qb) return nullptr;
  HASSERT(qb->h.magic == QB_MAGVAL && qb->h.bSize == -whole);
  q.top = qb->next;
  --q.count;
  --H.quickHeld;
  qb->h.magic = CB_MAGVAL;
  return &qb->h;
}

// Every held-back block merges with its free neighbours, as it would have
// when it was freed.
void quickFlush() {
  for (QuickList& q : H.quick) {
    while (QuickBlk* qb = q.top) {
      HASSERT(qb->h.magic == QB_MAGVAL);
      q.top = qb->next;
      qb->h.magic = CB_MAGVAL;
      mergeFree(&qb->h);
    }
    q.count = 0;
  }
  H.quickHeld = 0;
}

// Merges one held-back block now (a neighbour wants to grow into it).
void quickRelease(CBlkHead* h) {
  QuickList& q = H.quick[quickIndex(-h->bSize)];
  QuickBlk** at = &q.top;
  while (*at && &(*at)->h != h) at = &(*at)->next;
  HASSERT(*at != nullptr);
  *at = (*at)->next;
  --q.count;
  --H.quickHeld;
  h->magic = CB_MAGVAL;
  mergeFree(h);
}

void* ZqvBlockAlloc(int64_t size) {
  int64_t n64 = blockSizeFor(size);
  if (n64 - HdrSize > ZQ_SEG_SIZE) return ZqvDirAlloc(n64 - HdrSize);
  int n = static_cast<int>(n64);
  if (CBlkHead* q = quickTake(n)) return userOf(q);
  FreeBlk* fb = fbHashScan(n);
  if (!fb && H.quickHeld) {
    // Before the heap grows, what is held back merges and is searched too.
    quickFlush();
    fb = fbHashScan(n);
  }
  if (!fb) {
    fb = ZqvSegAlloc();
    if (!fb) return nullptr;
  }
  HASSERT(fb->h.bSize >= n);
  int fsize = fb->h.bSize;
  if (fsize - n <= 16) {
    fbRemove(fb);
    fb->h.magic = CB_MAGVAL;
    fb->h.bSize = -fsize;
    CBlkHead* nx = nextHdr(&fb->h, fsize);
    HASSERT(notFree(nx));
    HASSERT(nx->prevFree == fsize);
    nx->prevFree = 0;
    return userOf(&fb->h);
  }
  // Cut the busy block from the end of the free block.
  fbRemove(fb);
  int rest = fsize - n;
  fb->h.bSize = rest;
  fbAdd(fb);
  CBlkHead* b = nextHdr(&fb->h, rest);
  b->magic = CB_MAGVAL;
  b->prevFree = static_cast<uint16_t>(rest);
  b->bSize = -n;
  CBlkHead* nx = nextHdr(b, n);
  HASSERT(notFree(nx));
  nx->prevFree = 0;
  return userOf(b);
}

void ZqvSegFree() {
  while (H.SegList.next != &H.SegList && H.SegCount > H.SegMinCount) {
    // The segment next in line may hold blocks held back while it was not
    // the newest; merged, it may be wholly free.
    if (H.quickHeld) quickFlush();
    SegLink* seg = H.SegList.next;
    CBlkHead* first = segFirst(seg);
    if (first->magic != FB_MAGVAL || first->bSize != SegBlock) return;
    fbRemove(asFree(first));
    seg->prev->next = seg->next;
    seg->next->prev = seg->prev;
    --H.SegCount;
    unpoison(seg, SegTotal);
    std::free(seg);
  }
}

void releaseDirect(DirHead* d) {
  HASSERT(d->next->prev == d && d->prev->next == d);
  d->prev->next = d->next;
  d->next->prev = d->prev;
  --H.DirBlockCount;
  unpoison(d, d->total);
  std::free(d);
}

void ZqvBlockFree(void* p) {
  CBlkHead* h = hdrOf(p);
  if (h->magic != CB_MAGVAL) {
    trLogPrintf(trSrcFile, __LINE__, TR_MEMORY, "Attempt to free unknown pointer. Addr %p, File %s, Line %d\n",
                p, H.SrcFile, H.SrcLine);
    return;
  }
  if (h->bSize == 0) {
    releaseDirect(dirOf(h));
    return;
  }
  HASSERT(h->bSize < 0);
  if (quickPut(h, -h->bSize)) return;
  CBlkHead* merged = mergeFree(h);
  if (merged->bSize == SegBlock) {
    // A wholly free segment goes back only when it is the newest one.
    if (H.SegList.next == segOfWhole(merged)) ZqvSegFree();
  }
}

// Resize of a segment block; nullptr leaves the old block as it was.
void* ZqvBlockRealloc(void* p, int64_t size) {
  CBlkHead* h = hdrOf(p);
  int64_t n64 = blockSizeFor(size);
  int64_t a = n64 - HdrSize;
  int oldWhole = -h->bSize;
  int64_t o = oldWhole - HdrSize;
  if (a > o) {
    if (a > ZQ_SEG_SIZE) {
      void* np = ZqvDirAlloc(a);
      if (!np) return nullptr;
      copyContent(np, p, o);
      ZqvBlockFree(p);
      return np;
    }
    CBlkHead* nx = nextHdr(h, oldWhole);
    if (nx->magic == QB_MAGVAL) quickRelease(nx);  // free to the caller's eyes
    if (nx->magic == FB_MAGVAL && o + nx->bSize >= a) {
      int nsize = nx->bSize;
      int n = static_cast<int>(n64);
      fbRemove(asFree(nx));
      int surplus = oldWhole + nsize - n;
      if (surplus <= 16) {
        h->bSize = -(oldWhole + nsize);
        CBlkHead* after = nextHdr(h, oldWhole + nsize);
        HASSERT(notFree(after));
        after->prevFree = 0;
      } else {
        h->bSize = -n;
        CBlkHead* rest = nextHdr(h, n);
        rest->magic = FB_MAGVAL;
        rest->prevFree = 0;
        rest->bSize = surplus;
        CBlkHead* after = nextHdr(rest, surplus);
        HASSERT(notFree(after));
        after->prevFree = static_cast<uint16_t>(surplus);
        fbAdd(asFree(rest));
        poison(rest, surplus);
      }
      return p;
    }
    void* np = ZqvBlockAlloc(size);
    if (!np) return nullptr;
    copyContent(np, p, o);
    ZqvBlockFree(p);
    return np;
  }
  if (o - a >= MinBlock) {
    // The tail becomes a free block, merged with a free successor.
    int n = static_cast<int>(n64);
    int tail = oldWhole - n;
    h->bSize = -n;
    CBlkHead* t = nextHdr(h, n);
    t->magic = FB_MAGVAL;
    t->prevFree = 0;
    t->bSize = tail;
    absorbNextAndFile(t);
  }
  return p;
}

void* ZqvDirRealloc(void* p, int64_t size) {
  CBlkHead* h = hdrOf(p);
  DirHead* d = dirOf(h);
  int64_t a = blockSizeFor(size) - HdrSize;
  int64_t u = d->total - DirHdr;
  if (a > u || (a > ZQ_SEG_SIZE && u - a >= 1024)) {
    DirHead* nd = static_cast<DirHead*>(sysRealloc(d, static_cast<size_t>(a + DirHdr)));
    if (!nd) return nullptr;
    nd->total = a + DirHdr;
    nd->next->prev = nd;
    nd->prev->next = nd;
    return userOf(&nd->h);
  }
  if (a <= ZQ_SEG_SIZE) {
    void* np = ZqvBlockAlloc(size);
    if (!np) return nullptr;
    copyContent(np, p, a);
    ZqvBlockFree(p);
    return np;
  }
  return p;
}

// Sets the call context for the diagnostics and runs the whole-heap check
// after the call while MEMORY is traced.
struct CallCtx {
  CallCtx(const char* file, int line) {
    ensureReady();
    H.SrcFile = file ? file : "";
    H.SrcLine = line;
  }
  ~CallCtx() {
    if (Trace[TR_MEMORY]) ZqvPoolCheck();
    H.SrcFile = "";
    H.SrcLine = 0;
  }
};

}  // namespace

extern "C" {

int zqCoreInit(void) {
  initStatics();
  mpPoolInit();
  if (commInitGlobalFuncTable) commInitGlobalFuncTable();
  if (commMutexInit) commMutexInit();
  if (fioMutexInit) fioMutexInit();
  if (newNlsGlobalObject && !newNlsGlobalObject(nullptr)) return RC_NO_MEMORY;
  return 0;
}

int zqCoreCleanUp(void) {
  if (commGlobalTerminate) commGlobalTerminate();
  if (destroyNlsGlobalObject) destroyNlsGlobalObject();
  if (commMutexDestroy) commMutexDestroy();
  if (fioMutexDestroy) fioMutexDestroy();
  mpDestroyAll();
  zqvFreeMemoryList();
  return 0;
}

void* zqvMalloc(int size, const char* file, int line) {
  CallCtx ctx(file, line);
  if (size <= 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_MEMORY, "Wrong Alloc call: Size %ld File %s Line %d\n",
                static_cast<long>(size), H.SrcFile, line);
    return nullptr;
  }
  void* p = ZqvBlockAlloc(size);
  if (p) openBlock(p, size);
  if (Trace[TR_MEMORY]) {
    if (p)
      trPrintf(trSrcFile, __LINE__, "ZQVEM(+) Addr %p Size %ld File %s Line %d\n", p, static_cast<long>(size),
               H.SrcFile, line);
    else
      trPrintf(trSrcFile, __LINE__, "Alloc failed: Size %ld File %s Line %d\n", static_cast<long>(size), H.SrcFile,
               line);
  }
  return p;
}

void* zqvCalloc(int count, int size, const char* file, int line) {
  CallCtx ctx(file, line);
  // The product is checked before it is formed: one that does not fit an int
  // would otherwise wrap and hand out a short block.
  if (count <= 0 || size <= 0 || count > std::numeric_limits<int>::max() / size) {
    trLogPrintf(trSrcFile, __LINE__, TR_MEMORY, "Wrong Calloc call: Size %ld Count %ld File %s Line %d\n",
                static_cast<long>(size), static_cast<long>(count), H.SrcFile, line);
    return nullptr;
  }
  void* p = ZqvBlockAlloc(static_cast<int64_t>(count) * size);
  if (!p) {
    trLogPrintf(trSrcFile, __LINE__, TR_MEMORY, "Calloc failed: Size %ld File %s Line %d\n",
                static_cast<long>(size), H.SrcFile, line);
    return nullptr;
  }
  int usable = zqvUsableSize(p);
  unpoison(p, usable);
  std::memset(p, 0, static_cast<size_t>(usable));
  openBlock(p, static_cast<int64_t>(count) * size);
  if (Trace[TR_MEMORY])
    trPrintf(trSrcFile, __LINE__, "ZQVEM(c+) Addr %p Size %ld Count %ld File %s Line %d\n", p,
             static_cast<long>(size), static_cast<long>(count), H.SrcFile, line);
  return p;
}

char* zqvStrdup(const char* s, const char* file, int line) {
  CallCtx ctx(file, line);
  if (!s) return nullptr;
  size_t len = std::strlen(s);
  if (len == 0 && Trace[TR_MEMORY])
    trLogPrintf(trSrcFile, __LINE__, TR_MEMORY, "Wrong Strdup call: String length is 0. File %s Line %d\n",
                H.SrcFile, line);
  char* p = len < static_cast<size_t>(std::numeric_limits<int>::max())
                ? static_cast<char*>(ZqvBlockAlloc(static_cast<int64_t>(len) + 1))
                : nullptr;
  if (!p) {
    if (Trace[TR_MEMORY] || Trace[TR_ERROR])
      trLogPrintf(trSrcFile, __LINE__, TR_MEMORY, "Strdup fail. Old addr %p Size %ld File %s Line %d\n",
                  static_cast<const void*>(s), static_cast<long>(len + 1), H.SrcFile, line);
    return nullptr;
  }
  openBlock(p, static_cast<int64_t>(len) + 1);
  std::memcpy(p, s, len + 1);
  if (Trace[TR_MEMORY])
    trPrintf(trSrcFile, __LINE__, "ZQVEM(s+) addr %p oaddr %p Size %ld File %s Line %d\n", static_cast<void*>(p),
             static_cast<const void*>(s), static_cast<long>(len + 1), H.SrcFile, line);
  return p;
}

void* zqvRealloc(void* p, int size, const char* file, int line) {
  CallCtx ctx(file, line);
  if (size <= 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_MEMORY, "Wrong Realloc call: Size %ld File %s Line %d\n",
                static_cast<long>(size), H.SrcFile, line);
    if (size == 0 && p) {
      if (ZqvCheckPtr(p) == 0) ZqvBlockFree(p);
    }
    return nullptr;
  }
  if (!p) {
    trLogPrintf(trSrcFile, __LINE__, TR_MEMORY, "Attempt to realloc NULL pointer. File %s Line %d\n", H.SrcFile,
                line);
    void* np = ZqvBlockAlloc(size);
    if (np) openBlock(np, size);
    return np;
  }
  switch (ZqvCheckPtr(p)) {
    case 1:
      trLogPrintf(trSrcFile, __LINE__, TR_MEMORY, "Attempt to realloc unknown pointer. Addr %p, File %s, Line %d\n",
                  p, H.SrcFile, line);
      return nullptr;
    case 2:
      // A free block holds no content to keep: handing out a fresh block
      // would look to the caller as if its data had moved.
      trLogPrintf(trSrcFile, __LINE__, TR_MEMORY, "Attempt to realloc free pointer. Addr %p, File %s, Line %d\n", p,
                  H.SrcFile, line);
      return nullptr;
    default:
      break;
  }
  void* np = hdrOf(p)->bSize == 0 ? ZqvDirRealloc(p, size) : ZqvBlockRealloc(p, size);
  if (np) openBlock(np, size);
  if (!np)
    trLogPrintf(trSrcFile, __LINE__, TR_MEMORY, "Realloc failed: Old addr %p New Size %ld File %s Line %d\n", p,
                static_cast<long>(size), H.SrcFile, line);
  if (Trace[TR_MEMORY])
    trPrintf(trSrcFile, __LINE__, "ZQVEM(r+) naddr %p oaddr %p nsize %ld File %s Line %d\n", np, p,
             static_cast<long>(size), H.SrcFile, line);
  return np;
}

void zqvFree(void* p, const char* file, int line) {
  CallCtx ctx(file, line);
  if (!p) {
    trLogPrintf(trSrcFile, __LINE__, TR_MEMORY, "Attempt to free NULL pointer. File %s Line %d\n", H.SrcFile, line);
    return;
  }
  if (fullChecks()) {
    int r = ZqvCheckPtr(p);
    if (r == 1) {
      trLogPrintf(trSrcFile, __LINE__, TR_MEMORY, "Attempt to free unknown pointer. Addr %p, File %s, Line %d\n", p,
                  H.SrcFile, line);
      return;
    }
    if (r == 2) {
      trLogPrintf(trSrcFile, __LINE__, TR_MEMORY,
                  "Attempt to free pointer to a free block. Addr %p, File %s, Line %d\n", p, H.SrcFile, line);
      return;
    }
  }
  if (Trace[TR_MEMORY]) trPrintf(trSrcFile, __LINE__, "ZQVEM(-) Addr %p File %s Line %d\n", p, H.SrcFile, line);
  ZqvBlockFree(p);
}

void zqvSetNoMemHandler(int (*handler)(void)) {
  ensureReady();
  H.pfnCallIfNoMem = handler;
}

void zqvSetAbortHandler(void (*handler)(void)) {
  ensureReady();
  H.pfnCallIfAbort = handler;
}

void zqvFreeMemoryList(void) {
  ensureReady();
  for (SegLink* s = H.SegList.next; s != &H.SegList;) {
    SegLink* nx = s->next;
    unpoison(s, SegTotal);
    std::free(s);
    s = nx;
  }
  for (DirHead* d = H.DirBlockList.next; d != &H.DirBlockList;) {
    DirHead* nx = d->next;
    unpoison(d, d->total);
    std::free(d);
    d = nx;
  }
  auto noMem = H.pfnCallIfNoMem;
  auto abortFn = H.pfnCallIfAbort;
  initStatics();
  H.pfnCallIfNoMem = noMem;
  H.pfnCallIfAbort = abortFn;
}

}  // extern "C"
