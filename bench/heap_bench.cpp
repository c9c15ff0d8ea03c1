// The tracked heap against the C library's malloc and free, side by side in
// one run: small-block churn (the ratio that matters), a churn of mixed
// sizes, and a growth table for many free blocks of one large size class,
// where filing and finding a block must not walk the class.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "heap.h"
#include "sidebyside.h"

namespace {

// Allocate and free through either heap with the same code.
struct Tracked {
  static void* alloc(int n) { return zqvMalloc(n, "bench", 1); }
  static void release(void* p) { zqvFree(p, "bench", 1); }
  static void begin() { zqCoreInit(); }
  static void end() { zqCoreCleanUp(); }
};
struct System {
  static void* alloc(int n) { return std::malloc(static_cast<size_t>(n)); }
  static void release(void* p) { std::free(p); }
  static void begin() {}
  static void end() {}
};

std::vector<int> sizes(int lo, int hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<int> v(1 << 16);
  for (int& s : v) s = lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
  return v;
}

// Live blocks kept in a ring: each step frees the oldest and takes a new one.
template <class A>
double churn(const std::vector<int>& sz, int live, long ops) {
  A::begin();
  std::vector<void*> slots(static_cast<size_t>(live));
  size_t k = 0;
  for (void*& s : slots) s = A::alloc(sz[k++ & 0xFFFF]);
  double ns = bench::timeNs([&] {
    for (long j = 0; j < ops; ++j, ++k) {
      size_t i = k % slots.size();
      A::release(slots[i]);
      slots[i] = A::alloc(sz[k & 0xFFFF]);
      benchmark::DoNotOptimize(slots[i]);
    }
  });
  for (void* p : slots) A::release(p);
  A::end();
  return ns / static_cast<double>(ops);
}

// n free blocks of one large size class, each held apart by a small busy
// block so that none merge; then each step takes one of these sizes and
// gives it back.
template <class A>
double sparseClass(int n, long ops) {
  A::begin();
  std::mt19937 rng(11);
  auto pick = [&] { return 1552 + static_cast<int>(rng() % 480); };
  std::vector<void*> big(static_cast<size_t>(n)), spacer(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    big[i] = A::alloc(pick());
    spacer[i] = A::alloc(8);
  }
  for (void* p : big) A::release(p);
  double ns = bench::timeNs([&] {
    for (long j = 0; j < ops; ++j) {
      void* p = A::alloc(pick());
      benchmark::DoNotOptimize(p);
      A::release(p);
    }
  });
  for (void* p : spacer) A::release(p);
  A::end();
  return ns / static_cast<double>(ops);
}

void row(const char* name, const bench::Pair& p) {
  std::printf("%-34s %9.1f %9.1f %7.2f\n", name, p.ours, p.ref, p.ratio);
}

}  // namespace

int main(int argc, char** argv) {
  // An optional argument caps the growth table (its largest row is slow
  // where filing walks the class).
  const int maxN = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::printf("%-34s %9s %9s %7s\n", "ns per step", "tracked", "malloc", "ratio");
  const auto small = sizes(8, 255, 7);
  row("small-block churn (8-255 B)", bench::sideBySide(
                                         9, [&] { return churn<Tracked>(small, 4096, 2000000); },
                                         [&] { return churn<System>(small, 4096, 2000000); }));
  const auto mixed = sizes(8, 4000, 9);
  row("mixed churn (8-4000 B)", bench::sideBySide(
                                    9, [&] { return churn<Tracked>(mixed, 4096, 1000000); },
                                    [&] { return churn<System>(mixed, 4096, 1000000); }));

  std::printf("\ngrowth: n free blocks of 1552-2031 B, one take and give back a step\n");
  std::printf("%-34s %9s %9s %7s %7s\n", "n", "tracked", "malloc", "ratio", "growth");
  double base = 0;
  for (int n : {1000, 10000, 100000}) {
    if (n > maxN) break;
    long ops = std::max(2000L, 20000000L / n);
    bench::Pair p = bench::sideBySide(
        n >= 100000 ? 3 : 5, [&] { return sparseClass<Tracked>(n, ops); }, [&] { return sparseClass<System>(n, ops); });
    if (base == 0) base = p.ours;
    char name[32];
    std::snprintf(name, sizeof name, "%d", n);
    std::printf("%-34s %9.1f %9.1f %7.2f %7.2f\n", name, p.ours, p.ref, p.ratio, p.ours / base);
  }
  return 0;
}
