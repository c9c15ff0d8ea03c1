// Memory pools: the cost per piece when one pool holds 10^3 to 2*10^6
// pieces of mixed sizes (taking them and destroying the pool), set against
// the C library taking and freeing the same pieces in the same run. The
// growth column is the cost per piece over the cost at 10^3 pieces. Pieces
// of 16-256 bytes in 8 KB blocks leave many blocks with a little room
// that most requests cannot use: there a walk over the blocks shows.
// Pieces of 1-300 bytes, as the names of files come, in the small blocks
// of the file layer's pools leave gaps of every length in many blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <random>
#include <vector>

#include "heap.h"
#include "pool.h"
#include "sidebyside.h"

namespace {

std::vector<int> pieceSizes(int n, int lo, int hi) {
  std::mt19937 rng(5);
  std::vector<int> v(static_cast<size_t>(n));
  for (int& s : v) s = lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
  return v;
}

double pool(const std::vector<int>& sz, int kb) {
  double ns = bench::timeNs([&] {
    int h = mpCreate(kb);
    for (int s : sz) benchmark::DoNotOptimize(mpAlloc(h, s));
    mpDestroy(h);
  });
  return ns / static_cast<double>(sz.size());
}

double system(const std::vector<int>& sz) {
  std::vector<void*> v(sz.size());
  double ns = bench::timeNs([&] {
    for (size_t i = 0; i < sz.size(); ++i) benchmark::DoNotOptimize(v[i] = std::malloc(static_cast<size_t>(sz[i])));
    for (void* p : v) std::free(p);
  });
  return ns / static_cast<double>(sz.size());
}

}  // namespace

int main() {
  // Freed memory stays with the C library instead of going back to the
  // system, so that rounds measure the pool and not page faults.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  struct Config {
    int kb, lo, hi;
    std::vector<int> counts;
  };
  const std::vector<int> upTo2M = {1000, 10000, 100000, 1000000, 2000000};
  const std::vector<int> upTo1M = {1000, 10000, 100000, 1000000};
  const Config configs[] = {
      {8, 16, 256, upTo2M}, {32, 2, 63, upTo2M}, {2, 1, 300, upTo1M}, {4, 1, 300, upTo1M}, {16, 1, 300, upTo1M}};
  for (const Config& c : configs) {
    const int kb = c.kb;
    std::printf("pool of %d KB blocks, pieces of %d-%d B: ns per piece\n", kb, c.lo, c.hi);
    std::printf("%10s %9s %9s %7s %7s\n", "pieces", "pool", "malloc", "ratio", "growth");
    double base = 0;
    for (int n : c.counts) {
      const auto sz = pieceSizes(n, c.lo, c.hi);
      int rounds = n >= 1000000 ? 3 : 7;
      // Small counts are repeated inside a round so that each round is long
      // enough to time.
      int reps = std::max(1, 1000000 / n);
      bench::Pair p = bench::sideBySide(
          rounds,
          [&] {
            // The core starts once, as in a program: the pool table is made
            // by the first pool, outside the timing.
            zqCoreInit();
            mpDestroy(mpCreate(kb));
            double t = 0;
            for (int r = 0; r < reps; ++r) t += pool(sz, kb);
            zqCoreCleanUp();
            return t / reps;
          },
          [&] {
            double t = 0;
            for (int r = 0; r < reps; ++r) t += system(sz);
            return t / reps;
          });
      if (base == 0) base = p.ours;
      std::printf("%10d %9.1f %9.1f %7.2f %7.2f\n", n, p.ours, p.ref, p.ratio, p.ours / base);
    }
    std::printf("\n");
  }
  return 0;
}
