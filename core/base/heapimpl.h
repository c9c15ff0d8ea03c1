// The tracked heap's private layout, shared by the heap itself (heap.cpp,
// which describes it) and its diagnostics (heapcheck.cpp) and included by
// nothing else. With AddressSanitizer both files are built without
// instrumentation: they read headers and free space that the heap keeps
// poisoned.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "heapcheck.h"
#include "trace.h"

// Hidden, so that no shared library that links the heap exports its state.
namespace heapimpl __attribute__((visibility("hidden"))) {

constexpr uint16_t CB_MAGVAL = 0x3917;
constexpr uint16_t FB_MAGVAL = 0x5386;
constexpr uint16_t QB_MAGVAL = 0x5A1E;  // freed, held back unmerged
constexpr int32_t EMark = static_cast<int32_t>(0x80000000u);
constexpr int32_t BucketHeadSize = 0x7FFFFFFF;
constexpr int NumBuckets = 128;

constexpr int Grain = 16;           // block sizes are multiples of this
constexpr int HdrSize = 8;          // the block header
constexpr int MinBlock = 32;        // header + two links, rounded to the grain
constexpr int SegBlock = ZQ_SEG_SIZE + HdrSize;  // the single free block of a new segment
constexpr int SegFirst = 24;        // offset of the first block header in a segment
constexpr int SegTotal = SegFirst + SegBlock + HdrSize;  // + end mark
constexpr int DirHdr = 32;          // direct-block header, user data follows

static_assert(SegBlock % Grain == 0, "segment block must be a whole number of grains");
static_assert(SegBlock <= 0xFFFF, "a segment's free block must fit the 16-bit prevFree");

// Classes from FirstRange on hold many sizes: 2048 bytes' worth each.
constexpr int FirstRange = 96;
constexpr int RangeClasses = NumBuckets - FirstRange;
constexpr int RangeSizes = 2048 / Grain;
static_assert(RangeSizes == 128, "a class of many sizes has two mask words");
static_assert((SegBlock - Grain) / Grain - (RangeClasses - 1) * RangeSizes < RangeSizes,
              "the last class, which takes every larger size, still has one slot a size");

// Freed blocks held back unmerged: sizes up to QuickMax, QuickDepth a size.
constexpr int QuickMax = 1024;
constexpr int QuickDepth = 16;
constexpr int QuickSizes = (QuickMax - MinBlock) / Grain + 1;
static_assert(QuickMax < FirstRange * Grain, "held-back sizes are sizes of one-size classes");

struct CBlkHead {
  uint16_t magic;
  uint16_t prevFree;
  int32_t bSize;
};
static_assert(sizeof(CBlkHead) == 8, "block header is 8 bytes");

struct FreeBlk {
  CBlkHead h;
  FreeBlk* next;
  FreeBlk* prev;
};

// A held-back block: to its neighbours a busy block (negative size).
struct QuickBlk {
  CBlkHead h;
  QuickBlk* next;
};

struct QuickList {
  QuickBlk* top;
  int count;
};

// Where each size begins in the ascending list of a class of many sizes.
struct RangeIndex {
  uint64_t mask[2];  // bit s: some block of slot s's size is in the class
  FreeBlk* first[RangeSizes];
};

struct SegLink {
  SegLink* next;
  SegLink* prev;
};

struct DirHead {
  int64_t total;  // whole size of the system allocation
  DirHead* next;
  DirHead* prev;
  CBlkHead h;
};
static_assert(sizeof(DirHead) == DirHdr, "direct-block header is 32 bytes");

struct HeapState {
  FreeBlk fbTable[NumBuckets];
  uint32_t fbMask[6];
  FreeBlk NoVictim;
  FreeBlk* Victim;
  SegLink SegList;
  DirHead DirBlockList;
  int32_t TotalAlloced, TotalFree, SegCount, DirBlockCount, MaxSegments, MaxDirBlocks;
  int SegMinCount;
  const char* SrcFile;
  int SrcLine;
  int (*pfnCallIfNoMem)(void);
  void (*pfnCallIfAbort)(void);
  bool ready;
  QuickList quick[QuickSizes];
  int quickHeld;
  RangeIndex range[RangeClasses];
};

extern HeapState H;

// Each file that asserts names itself in the message.
[[noreturn]] inline void heapAssertFail(const char* file, const char* cond, int line) {
  std::fprintf(stderr, "%s(%d): heap assertion failed: %s\n", file, line, cond);
  std::abort();
}
#define HASSERT(c) ((c) ? (void)0 : heapimpl::heapAssertFail(trSrcFile, #c, __LINE__))

inline CBlkHead* hdrOf(void* user) { return reinterpret_cast<CBlkHead*>(static_cast<char*>(user) - HdrSize); }
inline void* userOf(CBlkHead* h) { return reinterpret_cast<char*>(h) + HdrSize; }
inline CBlkHead* nextHdr(CBlkHead* h, int size) { return reinterpret_cast<CBlkHead*>(reinterpret_cast<char*>(h) + size); }
inline CBlkHead* prevHdr(CBlkHead* h, int size) { return reinterpret_cast<CBlkHead*>(reinterpret_cast<char*>(h) - size); }
inline FreeBlk* asFree(CBlkHead* h) { return reinterpret_cast<FreeBlk*>(h); }
inline QuickBlk* asQuick(CBlkHead* h) { return reinterpret_cast<QuickBlk*>(h); }
inline CBlkHead* segFirst(SegLink* s) { return reinterpret_cast<CBlkHead*>(reinterpret_cast<char*>(s) + SegFirst); }
inline SegLink* segOfWhole(CBlkHead* h) { return reinterpret_cast<SegLink*>(reinterpret_cast<char*>(h) - SegFirst); }
inline DirHead* dirOf(CBlkHead* h) {
  return reinterpret_cast<DirHead*>(reinterpret_cast<char*>(h) - (DirHdr - HdrSize));
}

// A block that a freed neighbour must not merge with: busy, held back, or the end mark.
inline bool notFree(const CBlkHead* h) { return h->magic == CB_MAGVAL || h->magic == QB_MAGVAL; }

// The state is set up by the first call that needs it.
void initStatics();
inline void ensureReady() {
  if (!H.ready) initStatics();
}

// Pointers are checked against the whole heap while MEMORY or ERROR is traced.
inline bool fullChecks() { return Trace[TR_MEMORY] || Trace[TR_ERROR]; }

// 0 busy block of this heap, 1 unknown, 2 free block (held back or not).
int ZqvCheckPtr(void* p);

}  // namespace heapimpl
