#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#if defined(ZQ_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#include "heap.h"
#include "heapcheck.h"
#include "trace.h"

namespace {

// Whole size of a block that a request of n bytes takes (header and rounding);
// the layout keeps user pointers 16-byte aligned.
constexpr int SegBlock = ZQ_SEG_SIZE + 8;

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(Trace, 0, sizeof Trace);
    ASSERT_EQ(zqCoreInit(), 0);
  }
  void TearDown() override {
    std::memset(Trace, 0, sizeof Trace);
    zqCoreCleanUp();
  }
  static zqvHeapStats stats() {
    ZqvPoolCheck();
    zqvHeapStats s;
    zqvGetHeapStats(&s);
    return s;
  }
  void* M(int n) { return zqvMalloc(n, "heap_test", __LINE__); }
  void F(void* p) { zqvFree(p, "heap_test", __LINE__); }
  void* R(void* p, int n) { return zqvRealloc(p, n, "heap_test", __LINE__); }
};

TEST_F(HeapTest, RequestSizesAndAlignment) {
  struct Case {
    int size;
    int usable;  // 0: the call fails
  } cases[] = {{1, 24}, {8, 24}, {24, 24}, {25, 40}, {40, 40}, {41, 56}, {1000, 1000}, {1001, 1016},
               {ZQ_SEG_SIZE, ZQ_SEG_SIZE}, {0, 0}, {-5, 0}};
  for (const Case& c : cases) {
    void* p = M(c.size);
    if (c.usable == 0) {
      EXPECT_EQ(p, nullptr) << c.size;
      continue;
    }
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << c.size;
    EXPECT_EQ(zqvUsableSize(p), c.usable) << c.size;
    F(p);
  }
}

TEST_F(HeapTest, SegmentSizedRequestFillsANewSegmentAndOneMoreIsDirect) {
  void* small = M(100);
  void* whole = M(ZQ_SEG_SIZE);
  zqvHeapStats s = stats();
  EXPECT_EQ(s.segCount, 2);
  EXPECT_EQ(s.dirBlockCount, 0);
  EXPECT_EQ(s.totalAlloced + s.totalFree, 2 * SegBlock);
  EXPECT_EQ(s.totalFree, SegBlock - 112);  // the new segment has no free block left

  void* direct = M(ZQ_SEG_SIZE + 1);
  s = stats();
  EXPECT_EQ(s.segCount, 2);
  EXPECT_EQ(s.dirBlockCount, 1);
  EXPECT_EQ(zqvCheckPtr(direct), 0);
  F(direct);
  F(whole);
  F(small);
  EXPECT_EQ(stats().dirBlockCount, 0);
}

TEST_F(HeapTest, OnlyTheNewestEmptySegmentGoesBackAndTwoAlwaysStay) {
  void* a = M(ZQ_SEG_SIZE);  // oldest
  void* b = M(ZQ_SEG_SIZE);
  void* c = M(ZQ_SEG_SIZE);  // newest
  ASSERT_EQ(stats().segCount, 3);
  F(a);  // an emptied older segment stays
  EXPECT_EQ(stats().segCount, 3);
  F(c);  // the newest goes back
  EXPECT_EQ(stats().segCount, 2);
  F(b);  // two always stay
  EXPECT_EQ(stats().segCount, 2);
  EXPECT_EQ(stats().totalFree, 2 * SegBlock);
}

TEST_F(HeapTest, FreeingTheNewestReleasesFollowingEmptySegmentsToo) {
  void* a = M(ZQ_SEG_SIZE);
  void* b = M(ZQ_SEG_SIZE);
  void* c = M(ZQ_SEG_SIZE);
  void* d = M(ZQ_SEG_SIZE);
  F(c);  // not the newest: stays
  EXPECT_EQ(stats().segCount, 4);
  F(d);  // the newest, then the one behind it is wholly free as well
  EXPECT_EQ(stats().segCount, 2);
  F(a);
  F(b);
}

// Fills a fresh segment exactly so that the only free block is the one
// the test frees: the victim then points at it.
TEST_F(HeapTest, SurplusOfSixteenIsHandedOutWholeAndThirtyTwoIsSplit) {
  for (int surplus : {16, 32}) {
    SCOPED_TRACE(surplus);
    void* p1 = M(100);  // 112
    void* p2 = M(200);  // 208
    void* p3 = M(100);  // 112
    void* rest = M(SegBlock - 432 - 8);
    ASSERT_EQ(stats().totalFree, 0);
    F(p2);
    void* q = M(208 - surplus - 8);
    if (surplus == 16) {
      EXPECT_EQ(q, p2);
      EXPECT_EQ(zqvUsableSize(q), 200);
      EXPECT_EQ(stats().totalFree, 0);
    } else {
      EXPECT_EQ(q, static_cast<char*>(p2) + surplus);  // cut from the end
      EXPECT_EQ(stats().totalFree, surplus);
    }
    F(q);
    F(p1);
    F(p3);
    F(rest);
    zqvFreeMemoryList();
  }
}

TEST_F(HeapTest, WrongCallsLeaveTheHeapAlone) {
  Trace[TR_MEMORY] = 1;
  void* p = M(64);
  void* keep = M(64);
  F(p);
  zqvHeapStats before = stats();
  F(p);  // twice
  F(nullptr);
  EXPECT_EQ(zqvCheckPtr(p), 2);
  EXPECT_EQ(zqvCheckPtr(static_cast<char*>(keep) + 16), 1);  // not a block's start
  EXPECT_EQ(R(p, 100), nullptr);  // a free block is not resized or replaced
  zqvHeapStats after = stats();
  EXPECT_EQ(before.totalAlloced, after.totalAlloced);
  EXPECT_EQ(before.totalFree, after.totalFree);
  // A count x size product that does not fit is refused, not wrapped.
  EXPECT_EQ(zqvCalloc(65536, 65537, "heap_test", __LINE__), nullptr);
  // Just past the edge: 2^31 and 2^31 + 1 bytes would turn negative as ints.
  EXPECT_EQ(zqvCalloc(2, 1 << 30, "heap_test", __LINE__), nullptr);
  EXPECT_EQ(zqvCalloc(1 << 30, 2, "heap_test", __LINE__), nullptr);
  EXPECT_EQ(zqvCalloc(3, 715827883, "heap_test", __LINE__), nullptr);
  EXPECT_EQ(zqvCalloc(0, 8, "heap_test", __LINE__), nullptr);
  F(keep);
}

TEST_F(HeapTest, ReallocKeepsOrMovesAsItShould) {
  char* p = static_cast<char*>(M(1000));
  std::memset(p, 'x', 1000);
  EXPECT_EQ(R(p, 980), p);  // shrink by less than a free block: unchanged
  EXPECT_EQ(zqvUsableSize(p), 1000);
  EXPECT_EQ(R(p, 900), p);  // shrink: the tail becomes free
  EXPECT_EQ(zqvUsableSize(p), 904);

  // Grow into a free neighbour without moving.
  char* a = static_cast<char*>(M(100));
  char* b = static_cast<char*>(M(100));  // lies just before a
  ASSERT_EQ(b + 112, a);
  F(a);
  EXPECT_EQ(R(b, 200), b);
  EXPECT_EQ(zqvUsableSize(b), 216);  // a surplus of 16 is absorbed whole

  // Grow past a segment: becomes a direct block with the content kept.
  char* big = static_cast<char*>(R(p, ZQ_SEG_SIZE + 100));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(stats().dirBlockCount, 1);
  for (int i = 0; i < 900; ++i) ASSERT_EQ(big[i], 'x') << i;
  // A direct block shrunk to segment size moves back into a segment.
  char* back = static_cast<char*>(R(big, 500));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(stats().dirBlockCount, 0);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(back[i], 'x') << i;
  // Size 0 frees.
  EXPECT_EQ(R(back, 0), nullptr);
  Trace[TR_ERROR] = 1;  // the full check: a freed header may lie inside a merged free block
  EXPECT_NE(zqvCheckPtr(back), 0);
  Trace[TR_ERROR] = 0;
  F(b);
}

TEST_F(HeapTest, CallocClearsTheWholeBlockAndStrdupCopies) {
  char* p = static_cast<char*>(M(40));
  std::memset(p, 0xAB, 40);
  F(p);
  char* c = static_cast<char*>(zqvCalloc(5, 8, "heap_test", __LINE__));
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < zqvUsableSize(c); ++i) ASSERT_EQ(c[i], 0) << i;
  char* s = zqvStrdup("segment", "heap_test", __LINE__);
  EXPECT_STREQ(s, "segment");
  char* e = zqvStrdup("", "heap_test", __LINE__);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(*e, '\0');
  F(c);
  F(s);
  F(e);
}

TEST_F(HeapTest, FreeMemoryListEmptiesAndTheHeapStartsAgain) {
  for (int i = 0; i < 100; ++i) M(5000);
  M(ZQ_SEG_SIZE * 3);
  zqvFreeMemoryList();
  zqvHeapStats s = stats();
  EXPECT_EQ(s.segCount, 0);
  EXPECT_EQ(s.dirBlockCount, 0);
  void* p = M(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(stats().segCount, 1);
  F(p);
}

TEST_F(HeapTest, FullPointerValidationWalksTheSegments) {
  Trace[TR_ERROR] = 1;
  char* a = static_cast<char*>(M(50));
  char* b = static_cast<char*>(M(50));
  void* x = M(50);  // keeps b from merging with the free rest of the segment
  void* d = M(ZQ_SEG_SIZE * 2);
  EXPECT_EQ(zqvCheckPtr(a), 0);
  EXPECT_EQ(zqvCheckPtr(d), 0);
  EXPECT_EQ(zqvCheckPtr(a + 16), 1);
  int local = 0;
  EXPECT_EQ(zqvCheckPtr(&local), 1);
  F(b);
  EXPECT_EQ(zqvCheckPtr(b), 2);
  F(a);
  F(x);
  F(d);
}

// Random allocate, grow, shrink and free with fill patterns, checking the
// whole heap after every step.
TEST_F(HeapTest, RandomizedModel) {
  std::mt19937 rng(12345);
  std::map<char*, std::pair<int, unsigned char>> live;  // pointer -> size, fill byte
  auto pickSize = [&]() -> int {
    switch (rng() % 8) {
      case 0: return 1 + rng() % 16;
      case 1: return ZQ_SEG_SIZE - 40 + static_cast<int>(rng() % 80);  // around the segment size
      case 2: return ZQ_SEG_SIZE * 2 + static_cast<int>(rng() % 5000);
      case 3: return 1 + rng() % 20000;
      default: return 1 + rng() % 600;
    }
  };
  auto fill = [](char* p, int n, unsigned char v) { std::memset(p, v, n); };
  auto check = [](char* p, int n, unsigned char v) {
    for (int i = 0; i < n; ++i)
      if (static_cast<unsigned char>(p[i]) != v) return false;
    return true;
  };
  for (int step = 0; step < 4000; ++step) {
    int op = rng() % 10;
    if (op < 4 || live.empty()) {
      int n = pickSize();
      char* p = static_cast<char*>(M(n));
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(live.count(p), 0u);
      unsigned char v = static_cast<unsigned char>(rng());
      fill(p, n, v);
      live[p] = {n, v};
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      char* p = it->first;
      auto [n, v] = it->second;
      ASSERT_TRUE(check(p, n, v)) << "step " << step;
      live.erase(it);
      if (op < 7) {
        F(p);
      } else {
        int m = pickSize();
        char* q = static_cast<char*>(R(p, m));
        ASSERT_NE(q, nullptr);
        ASSERT_TRUE(check(q, std::min(n, m), v)) << "step " << step;
        unsigned char w = static_cast<unsigned char>(rng());
        fill(q, m, w);
        live[q] = {m, w};
      }
    }
    zqvHeapStats s = stats();
    ASSERT_GE(s.totalFree, 0);
  }
  for (auto& [p, sv] : live) {
    ASSERT_TRUE(check(p, sv.first, sv.second));
    F(p);
  }
  zqvHeapStats s = stats();
  EXPECT_EQ(s.dirBlockCount, 0);
  EXPECT_EQ(s.totalAlloced, 0);
}

// A freed small block is held back unmerged for the next request of its
// size; none of that may show in the rules on segments and free space.
TEST_F(HeapTest, HeldBackBlocksStillFollowTheSegmentRules) {
  void* a = M(ZQ_SEG_SIZE);
  void* b = M(ZQ_SEG_SIZE);
  std::vector<void*> small;
  for (int i = 0; i < 40; ++i) small.push_back(M(40 + 16 * (i % 3)));  // in a third segment
  ASSERT_EQ(stats().segCount, 3);
  // The newest of three segments goes back when its last small block does.
  for (void* p : small) F(p);
  EXPECT_EQ(stats().segCount, 2);

  // Small blocks freed in an older segment are free space for the check and
  // merge in time for the release that follows the newest segment's.
  small.clear();
  for (int i = 0; i < 40; ++i) small.push_back(M(40 + 16 * (i % 3)));
  void* d = M(ZQ_SEG_SIZE);  // a fourth segment, the newest
  ASSERT_EQ(stats().segCount, 4);
  for (void* p : small) F(p);
  zqvHeapStats s = stats();
  EXPECT_EQ(s.segCount, 4);
  EXPECT_EQ(s.totalFree, SegBlock);
  EXPECT_EQ(s.totalAlloced, 3 * SegBlock);
  F(d);
  EXPECT_EQ(stats().segCount, 2);
  F(a);
  F(b);
}

TEST_F(HeapTest, HeldBackBlocksMergeBeforeTheHeapGrows) {
  // Two segments full of 32-byte blocks: the one that opened a third goes
  // back with it.
  std::vector<char*> v;
  auto segments = [] {  // kept up to date by the heap itself, no check needed
    zqvHeapStats st;
    zqvGetHeapStats(&st);
    return st.segCount;
  };
  while (segments() < 3) v.push_back(static_cast<char*>(M(24)));
  F(v.back());
  v.pop_back();
  ASSERT_EQ(stats().segCount, 2);
  ASSERT_LT(stats().totalFree, 128);
  // Eight neighbours, each held back alone and none enough for 200 bytes;
  // merged they are, and the heap takes no new segment.
  ASSERT_EQ(v[100] - 7 * 32, v[107]);
  for (int i = 100; i < 108; ++i) F(v[i]);
  char* p = static_cast<char*>(M(200));
  EXPECT_EQ(stats().segCount, 2);
  EXPECT_EQ(p, v[107] + 256 - 208);  // cut from the end of the merged block
  F(p);
  for (size_t i = 0; i < v.size(); ++i)
    if (i < 100 || i >= 108) F(v[i]);
}

TEST_F(HeapTest, HeldBackBlockFreedTwiceWithoutChecksIsRefused) {
  void* p = M(64);
  F(p);
  F(p);  // quick form only: logged as unknown, nothing happens
  void* a = M(64);
  void* b = M(64);
  EXPECT_NE(a, b);
  EXPECT_EQ(zqvCheckPtr(b), 0);
  F(a);
  F(b);
}

// Classes from 1552 bytes on hold many sizes: the best fit is the smallest
// that is enough, and among equal ones the one filed last.
TEST_F(HeapTest, BestFitInAClassOfManySizes) {
  const int sizes[] = {1600, 1712, 1808, 1712};  // whole block sizes
  char* blk[4];
  void* spacer[5];
  spacer[0] = M(8);
  for (int i = 0; i < 4; ++i) {
    blk[i] = static_cast<char*>(M(sizes[i] - 8));
    spacer[i + 1] = M(8);  // keeps the freed blocks apart
  }
  for (char* b : blk) F(b);
  struct Case {
    int request;  // user bytes
    char* expect;
  } cases[] = {
      {1656, blk[3] + 48},  // 1664 wanted: the 1712 filed last, cut from its end
      {1656, blk[1] + 48},  // then the other one
      {1800, blk[2]},       // exactly 1808: handed out whole
      {1500, blk[0] + 80},  // 1520 fits only in the 1600 one
  };
  std::vector<void*> got;
  for (const Case& c : cases) {
    got.push_back(M(c.request));
    EXPECT_EQ(got.back(), c.expect) << c.request;
  }
  for (void* p : got) F(p);
  for (void* p : spacer) F(p);
}

#if defined(ZQ_ASAN)
// Every way of getting a block opens exactly the bytes asked for.
TEST_F(HeapTest, OnlyTheBytesAskedForAreOpen) {
  auto open = [](void* p, int n) {
    char* c = static_cast<char*>(p);
    return !__asan_region_is_poisoned(c, n) && __asan_address_is_poisoned(c + n) &&
           __asan_address_is_poisoned(c - 1);
  };
  void* next = M(64);
  void* m = M(24);  // ends where next's header begins
  EXPECT_TRUE(open(m, 24));
  void* slack = M(100);
  EXPECT_TRUE(open(slack, 100));
  void* c = zqvCalloc(3, 7, "heap_test", __LINE__);
  EXPECT_TRUE(open(c, 21));
  char* s = zqvStrdup("abc", "heap_test", __LINE__);
  EXPECT_TRUE(open(s, 4));
  void* r = R(M(10), 300);
  EXPECT_TRUE(open(r, 300));
  r = R(r, 120);
  EXPECT_TRUE(open(r, 120));
  void* d = M(ZQ_SEG_SIZE + 5);
  EXPECT_TRUE(open(d, ZQ_SEG_SIZE + 5));
  F(m);
  EXPECT_TRUE(__asan_address_is_poisoned(m));
  for (void* p : {next, slack, c, static_cast<void*>(s), r, d}) F(p);
}

TEST_F(HeapTest, OneByteOverrunOfALiveBlockIsReported) {
  char* after = static_cast<char*>(M(64));
  char* p = static_cast<char*>(M(24));
  ASSERT_EQ(p + 24 + 8, after);  // p's last byte is next to after's header
  p[23] = 1;
  EXPECT_DEATH(p[24] = 1, "use-after-poison");
  F(p);
  F(after);
}

TEST_F(HeapTest, FreeSpaceInsideASegmentIsPoisoned) {
  EXPECT_DEATH(
      {
        char* p = static_cast<char*>(M(400));
        char* guard = static_cast<char*>(M(400));
        F(p);
        p[200] = 1;  // a write into freed memory inside the segment
        F(guard);
      },
      "use-after-poison");
}
#endif

}  // namespace
