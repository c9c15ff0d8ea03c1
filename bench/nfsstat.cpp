// What a status call through the status program costs beside a direct stat
// of the same path, measured side by side: each iteration times a batch of
// direct calls and then a batch through the program, so that both see the
// same machine load. Argument 1 keeps the client and the program on one CPU:
// the round trip is then two context switches, without the wake-up of an
// idle CPU, which on a virtual machine can outweigh everything else.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "heap.h"
#include "nfsstat.h"
#include "platopts.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 64;
const char* const kPath = "/tmp";

int tenSeconds() { return 10; }

void BM_StatThroughProgram(benchmark::State& state) {
  cpu_set_t before;
  sched_getaffinity(0, sizeof before, &before);
  if (state.range(0) == 1) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);  // the program, started below, inherits it
  }
  zqCoreInit();
  psOptionReaders readers{};
  readers.nfsTimeout = tenSeconds;
  psSetOptionReaders(&readers);
  setenv("ZQV_DIR", ZQVSTAT_BENCH_DIR, 1);
  struct stat st;
  if (zqvNFSsyscalls(kPath, 0, &st, NFS_STAT64) != 0 || zqvNFSStatusPid() <= 0) {
    state.SkipWithError("the status program stand-in did not start");
    sched_setaffinity(0, sizeof before, &before);
    return;
  }
  double direct = 0, program = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(stat(kPath, &st));
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(zqvNFSsyscalls(kPath, 0, &st, NFS_STAT64));
    auto t2 = Clock::now();
    direct += std::chrono::duration<double, std::nano>(t1 - t0).count();
    program += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  double calls = static_cast<double>(state.iterations()) * kBatch;
  state.counters["direct ns"] = direct / calls;
  state.counters["program ns"] = program / calls;
  state.counters["ratio"] = program / direct;
  psCleanUpatExit();
  psSetOptionReaders(nullptr);
  zqCoreCleanUp();
  sched_setaffinity(0, sizeof before, &before);
}
BENCHMARK(BM_StatThroughProgram)->ArgName("oneCPU")->Arg(0)->Arg(1)->UseRealTime()->MinTime(1.0)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
