#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <regex>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "heap.h"
#include "heapcheck.h"
#include "nls_fixture.h"
#include "pool.h"
#include "trace.h"

#if defined(ZQ_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(Trace, 0, sizeof Trace);
    ASSERT_EQ(zqCoreInit(), 0);
  }
  void TearDown() override { zqCoreCleanUp(); }
  static mpPoolInfo info(int h) {
    mpPoolInfo i{};
    EXPECT_EQ(mpGetPoolInfo(h, &i), 0);
    return i;
  }
};

bool segmentExists(int id) {
  struct shmid_ds ds;
  return shmctl(id, IPC_STAT, &ds) == 0;
}

TEST_F(PoolTest, IncrementAndBlockDataSizes) {
  struct Case {
    int kb, inc, data;
  } cases[] = {{0, 2048, 2032}, {1, 2048, 2028}, {2, 2048, 2024}, {8, 8192, 8144}, {64, 65536, 65264}};
  for (const Case& c : cases) {
    int h = mpCreate(c.kb);
    ASSERT_GT(h, 0);
    mpPoolInfo i = info(h);
    EXPECT_EQ(i.incSize, c.inc) << c.kb;
    EXPECT_EQ(i.blockDataSize, c.data) << c.kb;
    mpDestroy(h);
  }
}

TEST_F(PoolTest, HandlesRunFromOneTo511) {
  std::vector<int> hs;
  for (int i = 0; i < 511; ++i) {
    int h = mpCreate(0);
    ASSERT_EQ(h, i + 1);
    hs.push_back(h);
  }
  EXPECT_EQ(mpCreate(0), -1);
  mpDestroy(200);
  EXPECT_EQ(mpCreate(0), 200);  // a destroyed entry is reused first
}

TEST_F(PoolTest, PiecesAreRoundedAndCarvedInOrder) {
  int h = mpCreate(8);
  char* a = static_cast<char*>(mpAlloc(h, 1));
  char* b = static_cast<char*>(mpAlloc(h, 1));
  char* c = static_cast<char*>(mpAlloc(h, 9));
  char* d = static_cast<char*>(mpAlloc(h, 3));
  EXPECT_EQ(b - a, 8);
  EXPECT_EQ(c - b, 8);
  EXPECT_EQ(d - c, 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  EXPECT_EQ(mpAlloc(h, 0), nullptr);
  EXPECT_EQ(mpAlloc(h, -3), nullptr);
  EXPECT_EQ(info(h).freeBytes, 8144 - 40);
  mpDestroy(h);
}

TEST_F(PoolTest, BlocksStayOrderedByFreeBytesAndBestFitIsTaken) {
  int h = mpCreate(2);  // 2024 data bytes a block
  char* big = static_cast<char*>(mpAlloc(h, 5000));  // a block of its own, 0 free
  ASSERT_NE(big, nullptr);
  mpPoolInfo i = info(h);
  EXPECT_EQ(i.blockCount, 1);
  EXPECT_EQ(i.freeBytes, 0);
  char* p = static_cast<char*>(mpAlloc(h, 2000));  // new block, 24 left
  char* q = static_cast<char*>(mpAlloc(h, 1000));  // new block, 1024 left
  char* r = static_cast<char*>(mpAlloc(h, 16));    // best fit: the block with 24 free
  EXPECT_EQ(r, p + 2000);
  char* s = static_cast<char*>(mpAlloc(h, 16));    // now only q's block has room
  EXPECT_EQ(s, q + 1000);
  i = info(h);
  EXPECT_EQ(i.blockCount, 3);
  EXPECT_EQ(i.freeBytes, 8 + 1008);
  mpDestroy(h);
}

// What the heap holds in busy blocks, after a whole-heap check.
zqvHeapStats heapStats() {
  ZqvPoolCheck();
  zqvHeapStats s;
  zqvGetHeapStats(&s);
  return s;
}

// Destroying a pool gives every block back to the heap: blocks of the
// increment, blocks of a single oversized piece, and pieces too large for
// a heap segment, in pools made one after another so that their blocks
// lie among each other's.
TEST_F(PoolTest, DestroyGivesEveryBlockBack) {
  struct Case {
    int kb, lo, hi, pieces;
    int bigEvery;  // every so many pieces one of big bytes; 0 for none
    int big;
  } cases[] = {
      {2, 1, 300, 20000, 0, 0},      {2, 1, 300, 5000, 97, 2100},  {8, 16, 256, 5000, 50, 100000},
      {1, 1, 2028, 3000, 0, 0},      {0, 1, 8, 3000, 7, 2033},     {64, 100, 4000, 3000, 11, 70000},
  };
  mpDestroy(mpCreate(0));  // the table stays: it is not the pools'
  const zqvHeapStats before = heapStats();
  std::vector<int> pools;
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    int h = mpCreate(c.kb);
    ASSERT_GT(h, 0);
    pools.push_back(h);
    for (int i = 1; i <= c.pieces; ++i) {
      int size = c.bigEvery && i % c.bigEvery == 0 ? c.big
                                                    : c.lo + static_cast<int>(rng() % static_cast<unsigned>(c.hi - c.lo + 1));
      ASSERT_NE(mpAlloc(h, size), nullptr) << c.kb << " " << i;
    }
  }
  EXPECT_GT(heapStats().totalAlloced, before.totalAlloced);
  // Every other pool first, then the rest, so that neighbours go at different times.
  for (size_t i = 0; i < pools.size(); i += 2) mpDestroy(pools[i]);
  for (size_t i = 1; i < pools.size(); i += 2) mpDestroy(pools[i]);
  const zqvHeapStats after = heapStats();
  EXPECT_EQ(after.totalAlloced, before.totalAlloced);
  EXPECT_EQ(after.dirBlockCount, before.dirBlockCount);
}

TEST_F(PoolTest, StrDupAndTheSharedEmptyString) {
  int h1 = mpCreate(0);
  int h2 = mpCreate(0);
  char* s = mpStrDup(h1, "/home/user");
  EXPECT_STREQ(s, "/home/user");
  char* e1 = mpStrDup(h1, "");
  char* e2 = mpStrDup(h2, "");
  EXPECT_EQ(e1, e2);
  EXPECT_STREQ(e1, "");
  EXPECT_EQ(info(h2).blockCount, 0);  // took no pool memory
  mpDestroy(h1);
  mpDestroy(h2);
}

TEST_F(PoolTest, DestroyedAndBadHandlesGiveNothing) {
  int h = mpCreate(0);
  ASSERT_NE(mpAlloc(h, 10), nullptr);
  mpDestroy(h);
  EXPECT_EQ(mpAlloc(h, 10), nullptr);
  EXPECT_EQ(mpStrDup(h, "x"), nullptr);
  EXPECT_EQ(mpAlloc(0, 10), nullptr);
  EXPECT_EQ(mpAlloc(600, 10), nullptr);
  mpDestroy(h);  // twice: logged, nothing else
}

TEST_F(PoolTest, AFullPoolFailsAtOnceUntilSomePoolIsDestroyed) {
  int shared = mpCreate(4);
  mpSetShmPoolBit(shared);
  int other = mpCreate(0);
  // A shared pool is one segment: a piece larger than its block cannot be had.
  EXPECT_EQ(mpAlloc(shared, 100000), nullptr);
  EXPECT_EQ(info(shared).full, 1);
  EXPECT_EQ(mpAlloc(shared, 8), nullptr);
  mpDestroy(other);
  EXPECT_EQ(info(shared).full, 0);
  EXPECT_NE(mpAlloc(shared, 8), nullptr);
  mpDestroy(shared);
}

TEST_F(PoolTest, SharedPoolIsReadByASecondProcessAndLeavesNoSegment) {
  int h = mpCreate(4);
  mpSetShmPoolBit(h);
  char* text = mpStrDup(h, "session control block");
  ASSERT_NE(text, nullptr);
  int id = mpGetShmPoolID(h);
  char* base = static_cast<char*>(mpGetShmPoolAddr(h));
  ASSERT_NE(id, -1);
  ASSERT_NE(base, nullptr);
  ptrdiff_t off = text - base;  // pointers into the pool travel as offsets

  struct shmid_ds ds;
  ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);
  EXPECT_EQ(ds.shm_perm.uid, getuid());

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Attach by id, as the agent does, at whatever address the system picks.
    void* mine = shmat(id, nullptr, SHM_RDONLY);
    if (mine == reinterpret_cast<void*>(-1)) _exit(2);
    _exit(std::strcmp(static_cast<char*>(mine) + off, "session control block") == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  mpDestroy(h);
  EXPECT_FALSE(segmentExists(id));
}

TEST_F(PoolTest, DestroyAllReleasesSharedSegments) {
  int h = mpCreate(2);
  mpSetShmPoolBit(h);
  ASSERT_NE(mpAlloc(h, 64), nullptr);
  int id = mpGetShmPoolID(h);
  ASSERT_TRUE(segmentExists(id));
  mpDestroyAll();
  EXPECT_FALSE(segmentExists(id));
  EXPECT_GT(mpCreate(0), 0);  // the table comes back on demand
}

#if defined(ZQ_ASAN)
TEST_F(PoolTest, OnlyThePiecesAskedForAreOpen) {
  int h = mpCreate(2);
  char* a = static_cast<char*>(mpAlloc(h, 5));
  char* b = static_cast<char*>(mpAlloc(h, 16));
  char* big = static_cast<char*>(mpAlloc(h, 3000));  // a block of its own
  EXPECT_FALSE(__asan_region_is_poisoned(a, 5));
  EXPECT_TRUE(__asan_address_is_poisoned(a + 5));   // the rounding
  EXPECT_TRUE(__asan_address_is_poisoned(b + 16));  // the block's free rest
  EXPECT_FALSE(__asan_region_is_poisoned(big, 3000));
  EXPECT_DEATH(b[16] = 1, "use-after-poison");
  mpDestroy(h);
}
#endif

// The list rule written out plainly, as a walk over a list: descending free
// bytes; a piece from the last block with room; the carved block moved
// after the last one, from its old successor on, with more free bytes.
struct ListModel {
  struct Blk {
    int id, data, used, free;
  };
  std::vector<Blk> list;
  int blockData;
  int made = 0;

  std::pair<int, int> alloc(int size) {  // block id, offset of the piece
    int b = (size + 7) / 8 * 8;
    size_t at = 0;
    if (list.empty() || list.front().free < b) {
      int data = std::max(b, blockData);
      list.insert(list.begin(), Blk{made++, data, 0, data});
    } else {
      for (size_t i = 0; i < list.size() && list[i].free >= b; ++i) at = i;
    }
    Blk blk = list[at];
    int off = blk.used;
    blk.used += b;
    blk.free -= b;
    list.erase(list.begin() + static_cast<long>(at));
    size_t pos = at;
    if (pos < list.size() && blk.free < list[pos].free)
      while (pos < list.size() && list[pos].free > blk.free) ++pos;
    list.insert(list.begin() + static_cast<long>(pos), blk);
    return {blk.id, off};
  }
};

class PoolTrace : public testnls::NlsTest {
 protected:
  std::string file;
  void SetUp() override {
    NlsTest::SetUp();
    std::memset(Trace, 0, sizeof Trace);
    repoPath = std::string(ZQ_BINARY_DIR) + "/zqcameng.txt";
    ASSERT_EQ(nlinit(repoPath.c_str(), 50, errLog.c_str()), 0);
    ASSERT_EQ(new_TraceObject(), 0);
    file = (dir / "trace.out").string();
    ASSERT_EQ(trBegin(file.c_str()), 0);
  }
  void TearDown() override {
    std::memset(Trace, 0, sizeof Trace);
    trClose();
    delete_TraceObject();
    NlsTest::TearDown();
  }
};

// Where every piece lands, and the order in which the destroy trace lists
// the blocks, against the model, for many blocks with equal free bytes.
TEST_F(PoolTrace, PlacementAndListOrderFollowTheListRule) {
  struct Case {
    int kb;
    unsigned seed;
  } cases[] = {{1, 1}, {8, 2}, {2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kb);
    int h = mpCreate(c.kb);
    mpPoolInfo info{};
    ASSERT_EQ(mpGetPoolInfo(h, &info), 0);
    ListModel model{{}, info.blockDataSize};
    std::vector<char*> base;
    std::mt19937 rng(c.seed);
    for (int i = 0; i < 4000; ++i) {
      int pick = static_cast<int>(rng() % 100);
      int size = pick < 90 ? 1 + static_cast<int>(rng() % 120) : pick < 99 ? 200 + static_cast<int>(rng() % 800)
                                                                             : info.blockDataSize + 1;
      char* piece = static_cast<char*>(mpAlloc(h, size));
      ASSERT_NE(piece, nullptr);
      auto [id, off] = model.alloc(size);
      if (id == static_cast<int>(base.size())) base.push_back(piece - off);
      ASSERT_EQ(piece, base[static_cast<size_t>(id)] + off) << "piece " << i << " of " << size << " bytes";
    }
    ASSERT_EQ(mpGetShmPoolAddr(h), base[static_cast<size_t>(model.list.front().id)] - 16);

    Trace[TR_TIMESTAMP] = Trace[TR_PREFIX] = 0;
    Trace[TR_MEMORY] = 1;
    long before = static_cast<long>(testnls::readFile(file).size());
    mpDestroy(h);
    Trace[TR_MEMORY] = 0;
    std::string out = testnls::readFile(file).substr(static_cast<size_t>(before));
    std::regex line("block (\\d+): (\\d+) data bytes, (\\d+) free");
    size_t n = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it, ++n) {
      ASSERT_LT(n, model.list.size());
      const auto& m = *it;
      EXPECT_EQ(std::stoul(m[1]), n + 1);
      EXPECT_EQ(std::stoi(m[2]), model.list[n].data) << "block " << n + 1;
      EXPECT_EQ(std::stoi(m[3]), model.list[n].free) << "block " << n + 1;
    }
    EXPECT_EQ(n, model.list.size());
  }
}

}  // namespace
