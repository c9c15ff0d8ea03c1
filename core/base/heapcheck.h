// Diagnostics of the tracked heap: statistics, pointer checks and the
// whole-heap check that runs after every heap call while MEMORY is traced.
#pragma once

#include <cstdint>

// Usable bytes of one heap segment; larger requests get a block of their own.
constexpr int ZQ_SEG_SIZE = 65384;

struct zqvHeapStats {
  int32_t totalAlloced, totalFree, segCount, dirBlockCount, maxSegments, maxDirBlocks;
};

// Walks every segment and direct block, checks the links, sizes and the
// bucket bitmap, and refreshes the statistics. Returns 0.
int ZqvPoolCheck(void);
void zqvGetHeapStats(zqvHeapStats* st);
// 0 a busy block of this heap, 1 unknown, 2 a free block.
int zqvCheckPtr(void* p);
// The bytes a caller may use in a busy block.
int zqvUsableSize(void* p);
