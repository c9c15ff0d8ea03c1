// Diagnostics of the tracked heap: the pointer check, the whole-heap check
// that runs after every heap call while MEMORY is traced, and the
// statistics that it refreshes.
#include "heapcheck.h"

#include <cstdint>

#include "heapimpl.h"
#include "trace.h"

// Two views of the heap's state H. The pointer check classifies one address, either from its
// header alone or by looking for it among the blocks the heap knows. The pool check walks the
// segments, the held-back lists, the direct blocks and the bucket bitmap in turn, rebuilding the
// totals in H as it goes. The statistics call then merely copies those figures, so they are not
// recounted when asked for.
static const char trSrcFile[] = "heapcheck.cpp";

using namespace heapimpl;

// Answers 0 for a busy block, 2 for a free or held-back one and 1 for anything else. Without full
// checks the header in front of p is read directly, so p must point at readable memory; the full
// walk compares addresses and never reads through p.
int heapimpl::ZqvCheckPtr(void* p) {
  if (!fullChecks()) {
    CBlkHead* h = hdrOf(p);
    // Zero is accepted beside negative sizes because a direct block carries bSize 0.
    if (h->magic == CB_MAGVAL && h->bSize <= 0) return 0;
    if (h->magic == FB_MAGVAL && h->bSize > 0) return 2;
    if (h->magic == QB_MAGVAL && h->bSize < 0) return 2;
    return 1;
  }
  char* cp = static_cast<char*>(p);
  for (SegLink* s = H.SegList.next; s != &H.SegList; s = s->next) {
    char* lo = reinterpret_cast<char*>(segFirst(s));
    char* hi = lo + SegBlock;
    // A user pointer lies behind its block's header, so it can never equal the segment's first
    // block address.
    if (cp <= lo || cp > hi) continue;
    for (CBlkHead* b = segFirst(s); b->bSize != EMark;) {
      if (!notFree(b) && b->magic != FB_MAGVAL) trPrintf(trSrcFile, __LINE__, "(Magic value overwritten)\n");
      int sz = b->bSize < 0 ? -b->bSize : b->bSize;
      if (userOf(b) == p) return b->magic == FB_MAGVAL || b->magic == QB_MAGVAL ? 2 : 0;
      // A size of 0 would keep the walk on the same block forever, and one reaching past hi would
      // lead it out of the segment.
      if (sz <= 0 || reinterpret_cast<char*>(b) + sz > hi) break;
      b = nextHdr(b, sz);
    }
    // An address inside this segment that starts no block reached by the walk cannot be a direct
    // block, so that list is not searched.
    return 1;
  }
  for (DirHead* d = H.DirBlockList.next; d != &H.DirBlockList; d = d->next)
    if (userOf(&d->h) == p) return 0;
  return 1;
}

namespace {

// The held-back lists against what the segment walk found: every entry a
// held-back block of its list's size, and as many as counted.
bool quickListsSound(int32_t heldInSegments) {
  int32_t listed = 0;
  for (int i = 0; i < QuickSizes; ++i) {
    int k = 0;
    for (QuickBlk* q = H.quick[i].top; q; q = q->next, ++k) {
      // Testing k against the count first ends the walk even when damaged links form a ring. List
      // i holds one size only, stored negative: for i = 2 that is -(MinBlock + 2 * Grain).
      if (k == H.quick[i].count || q->h.magic != QB_MAGVAL || q->h.bSize != -(MinBlock + i * Grain)) return false;
    }
    if (k != H.quick[i].count) return false;
    listed += k;
  }
  // Both comparisons are needed: the first finds a held-back block that is in a segment but on no
  // list, the second a wrong overall counter.
  return listed == heldInSegments && listed == H.quickHeld;
}

}  // namespace

// Returns 0 whatever it finds; irregularities show up only through the trace or HASSERT. The
// detail flag adds printing, while the checks and the totals run either way.
int ZqvPoolCheck(void) {
  const bool detail = Trace[TR_MEMDETAIL];
  H.TotalAlloced = H.TotalFree = 0;
  int32_t segs = 0, dirs = 0, held = 0;
  if (detail) {
    trPrintf(trSrcFile, __LINE__, "ZQVEM(v) Pool validation started\n");
    trPrintf(trSrcFile, __LINE__, "****    Memory Dump    ****\n");
    trPrintf(trSrcFile, __LINE__, "\t\t---- Segments dump ----\n");
  }
  for (SegLink* s = H.SegList.next; s != &H.SegList; s = s->next) {
    HASSERT(s->next->prev == s);  // SEG_NEXTPREV(seg) == seg
    ++segs;
    if (detail) trPrintf(trSrcFile, __LINE__, "\tSegment at %p\n", static_cast<void*>(s));
    int prevFreeSize = 0;
    CBlkHead* b = segFirst(s);
    while (b->bSize != EMark) {
      int sz = b->bSize < 0 ? -b->bSize : b->bSize;
      HASSERT(sz > 0 && sz <= SegBlock);
      // Each header records the size of the block before it if that one is free, otherwise 0.
      // After a free block of 64 bytes the next header must hold 64; after a busy one, 0.
      HASSERT(b->prevFree == prevFreeSize);
      if (b->bSize < 0 && b->magic != QB_MAGVAL) {
        if (b->magic != CB_MAGVAL) trPrintf(trSrcFile, __LINE__, "(Magic value overwritten)\n");
        H.TotalAlloced += sz;
        if (detail)
          trPrintf(trSrcFile, __LINE__, "\t\tBusy block at %p(%p): size %6ld bytes.\n", userOf(b),
                   static_cast<void*>(b), static_cast<long>(sz));
        prevFreeSize = 0;
      } else {
        if (b->bSize < 0) {
          // Held back: free to the caller, busy to its neighbours.
          if (sz > QuickMax) trPrintf(trSrcFile, __LINE__, "(Magic value overwritten)\n");
          ++held;
          prevFreeSize = 0;
        } else {
          if (b->magic != FB_MAGVAL) trPrintf(trSrcFile, __LINE__, "(Magic value overwritten)\n");
          FreeBlk* fb = asFree(b);
          // Both neighbours must point back at this block, or unlinking it would corrupt the list.
          if (fb->next->prev != fb || fb->prev->next != fb)
            trPrintf(trSrcFile, __LINE__, "%s\n", "  (Bad free list links)");
          prevFreeSize = sz;
        }
        H.TotalFree += sz;
        if (detail)
          trPrintf(trSrcFile, __LINE__, "\t\tFree block at %p(%p): size %6ld bytes.%s\n", userOf(b),
                   static_cast<void*>(b), static_cast<long>(sz), "");
      }
      b = nextHdr(b, sz);
    }
    // The end mark is a header too: it bears the busy magic, sits exactly SegBlock bytes after the
    // first block and records whether the last block is free.
    HASSERT(b->magic == CB_MAGVAL);
    HASSERT(reinterpret_cast<char*>(b) == reinterpret_cast<char*>(segFirst(s)) + SegBlock);
    HASSERT(b->prevFree == prevFreeSize);
  }
  if (!quickListsSound(held)) trPrintf(trSrcFile, __LINE__, "%s\n", "  (Bad free list links)");
  if (detail) trPrintf(trSrcFile, __LINE__, "\t\t---- Direct allocated blocks dump ----\n");
  for (DirHead* d = H.DirBlockList.next; d != &H.DirBlockList; d = d->next) {
    HASSERT(d->next->prev == d && d->prev->next == d);
    ++dirs;
    // The total includes the direct header, just as segment sizes include theirs, so TotalAlloced
    // exceeds what callers can use.
    H.TotalAlloced += static_cast<int32_t>(d->total);
    if (detail)
      trPrintf(trSrcFile, __LINE__, "Direct block at %p(%p),prev %p,next %p,Size %ld\n", userOf(&d->h),
               static_cast<void*>(d), static_cast<void*>(d->prev), static_cast<void*>(d->next),
               static_cast<long>(d->total));
  }
  H.SegCount = segs;
  H.DirBlockCount = dirs;
  if (segs > H.MaxSegments) H.MaxSegments = segs;
  if (dirs > H.MaxDirBlocks) H.MaxDirBlocks = dirs;
  for (int i = 0; i < NumBuckets; ++i) {
    bool nonEmpty = H.fbTable[i].next != &H.fbTable[i];
    // One bit per bucket, 32 to a word: bucket 37 is bit 5 of word 1. The bit must be set exactly
    // when the bucket's circular list holds something besides its own head.
    bool marked = (H.fbMask[i >> 5] >> (i & 31)) & 1u;
    if (nonEmpty && !marked) trLogPrintf(trSrcFile, __LINE__, TR_MEMORY, "Hash table error: bit %d not marked\n", i);
    if (!nonEmpty && marked) trLogPrintf(trSrcFile, __LINE__, TR_MEMORY, "Hash table error: bit %d marked\n", i);
  }
  if (detail) {
    trPrintf(trSrcFile, __LINE__, "****    End of memory dump    ****\n\n");
    trPrintf(trSrcFile, __LINE__, "ZQVEM(v) Pool validation finished. RC = %d\n", 0);
    trPrintf(trSrcFile, __LINE__, "ZQVEM(v) Memory statistics\n");
    trPrintf(trSrcFile, __LINE__, "  Total memory allocated: %ld\n", static_cast<long>(H.TotalAlloced));
    trPrintf(trSrcFile, __LINE__, "  Total memory free     : %ld\n", static_cast<long>(H.TotalFree));
    trPrintf(trSrcFile, __LINE__, "  Segments count        : %ld\n", static_cast<long>(H.SegCount));
    trPrintf(trSrcFile, __LINE__, "  Direct blocks count   : %ld\n", static_cast<long>(H.DirBlockCount));
    trPrintf(trSrcFile, __LINE__, "Max of segments         : %ld\n", static_cast<long>(H.MaxSegments));
    trPrintf(trSrcFile, __LINE__, "Max of direct blocks    : %ld\n", static_cast<long>(H.MaxDirBlocks));
  }
  return 0;
}

void zqvGetHeapStats(zqvHeapStats* st) {
  ensureReady();
  st->totalAlloced = H.TotalAlloced;
  st->totalFree = H.TotalFree;
  st->segCount = H.SegCount;
  st->dirBlockCount = H.DirBlockCount;
  st->maxSegments = H.MaxSegments;
  st->maxDirBlocks = H.MaxDirBlocks;
}

int zqvCheckPtr(void* p) {
  ensureReady();
  return ZqvCheckPtr(p);
}

// Expects the user pointer of a busy block, since the header is read unchecked. A bSize of -96
// gives 96 - HdrSize; 0 marks a direct block, whose size is in its DirHead.
int zqvUsableSize(void* p) {
  CBlkHead* h = hdrOf(p);
  if (h->bSize == 0) return static_cast<int>(dirOf(h)->total - DirHdr);
  return -h->bSize - HdrSize;
}
