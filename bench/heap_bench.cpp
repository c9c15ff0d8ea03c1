// Small-block churn in the tracked heap against the C library, and pool
// allocation against both.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "heap.h"
#include "pool.h"

namespace {

constexpr int Live = 4096;

std::vector<int> sizes() {
  std::mt19937 rng(7);
  std::vector<int> v(1 << 16);
  for (int& s : v) s = 8 + static_cast<int>(rng() % 248);
  return v;
}

void BM_HeapChurn(benchmark::State& state) {
  zqCoreInit();
  auto sz = sizes();
  std::vector<void*> slots(Live, nullptr);
  size_t k = 0;
  for (auto _ : state) {
    size_t i = k % Live;
    if (slots[i]) zqvFree(slots[i], "bench", 1);
    slots[i] = zqvMalloc(sz[k & 0xFFFF], "bench", 1);
    benchmark::DoNotOptimize(slots[i]);
    ++k;
  }
  for (void* p : slots)
    if (p) zqvFree(p, "bench", 1);
  zqCoreCleanUp();
}
BENCHMARK(BM_HeapChurn);

void BM_SystemChurn(benchmark::State& state) {
  auto sz = sizes();
  std::vector<void*> slots(Live, nullptr);
  size_t k = 0;
  for (auto _ : state) {
    size_t i = k % Live;
    std::free(slots[i]);
    slots[i] = std::malloc(sz[k & 0xFFFF]);
    benchmark::DoNotOptimize(slots[i]);
    ++k;
  }
  for (void* p : slots) std::free(p);
}
BENCHMARK(BM_SystemChurn);

// 10000 small pieces, then the whole lot released.
void BM_PoolAllocate(benchmark::State& state) {
  zqCoreInit();
  auto sz = sizes();
  for (auto _ : state) {
    int h = mpCreate(32);
    for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(mpAlloc(h, sz[i] / 4));
    mpDestroy(h);
  }
  zqCoreCleanUp();
}
BENCHMARK(BM_PoolAllocate);

void BM_SystemAllocateAndFree(benchmark::State& state) {
  auto sz = sizes();
  std::vector<void*> v(10000);
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(v[i] = std::malloc(sz[i] / 4));
    for (void* p : v) std::free(p);
  }
}
BENCHMARK(BM_SystemAllocateAndFree);

}  // namespace

BENCHMARK_MAIN();
