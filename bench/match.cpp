// Pattern matching speed: 10^6 paths against 50 include/exclude patterns,
// each path tried against the patterns from the last to the first until one
// matches, as include/exclude processing does.
//
// Then mxMatch beside fnmatch(3) on the same paths and patterns, every pair
// tried by both, in rounds that alternate the two; the median of each and
// their ratio are printed. fnmatch has no directory wildcard, so its form of
// each pattern writes "..." as "*" and runs without FNM_PATHNAME (its "*"
// then crosses levels as ours does), and a relative pattern gets "*/" in
// front (ours matches it at any depth).
#include <benchmark/benchmark.h>

#include <fnmatch.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fnmatchform.h"
#include "match.h"

namespace {

const char* const kPatterns[50] = {
    "/usr/.../*.o", "*.tmp", "/home/*/core", "/var/log/.../*", "/tmp/.../*", "*.bak", "/home/.../.cache/.../*",
    "/opt/app/[a-c]*.dat", "/etc/*.conf", "/home/*/mail/*", "*~", "/var/spool/.../*", "/proc/.../*",
    "/usr/src/linux*/.../*.ko", "/home/.../*.mp3", "/home/.../*.iso", "/data/db?/*.log", "/srv/*/cache/*",
    "*.swp", "/root/.../*", "/home/*/.ssh/*", "/var/cache/.../*", "/build/.../obj/*", "/u?r/lib*/*.a",
    "/home/.../node_modules/.../*", "/mnt/*", "/media/.../*", "/home/*/Downloads/*", "/var/tmp/*",
    "/opt/*/logs/*.[0-9]", "/etc/ssl/private/*", "/home/.../*.pyc", "/home/.../__pycache__/*",
    "/var/lib/docker/.../*", "/home/*/.local/share/Trash/.../*", "/usr/share/doc/.../*", "*.part",
    "/home/.../*.o", "/srv/www/.../*.gz", "/var/backups/*", "/home/*/tmp/.../*", "/opt/.../*.jar",
    "/home/.../.git/objects/.../*", "/lost+found/*", "*.lock", "/var/run/*", "/home/*/core.[0-9]*",
    "/usr/local/.../*.la", "/data/.../*.parquet", "/home/.../*.class"};

const std::vector<std::string>& paths() {
  static const std::vector<std::string> p = [] {
    std::mt19937 rng(17);
    const char* dirs[] = {"home", "usr", "var", "opt", "data", "srv", "etc", "tmp", "ann", "bob",
                          "src", "lib", "log", "cache", "project", "docs", ".git", "objects", "build", "obj"};
    const char* files[] = {"main.c", "main.o", "notes.txt", "a.tmp", "core", "report.pdf", "x.bak",
                           "data.dat", "song.mp3", "lib.a", "run.log", "index.html", "Makefile", "f.pyc"};
    std::vector<std::string> v;
    v.reserve(1000000);
    for (int i = 0; i < 1000000; i++) {
      std::string s;
      int depth = 1 + static_cast<int>(rng() % 7);
      for (int d = 0; d < depth; d++) s += std::string("/") + dirs[rng() % 20];
      s += std::string("/") + files[rng() % 14];
      v.push_back(std::move(s));
    }
    return v;
  }();
  return p;
}

struct Programs {
  mxSpecialChars sc{};
  std::vector<std::vector<unsigned char>> progs;
  bool ok = true;
};

const Programs& programs() {
  static const Programs p = [] {
    Programs r;
    mxSetSpecialChars(MX_NAMESPACE_UNIX, &r.sc);
    for (const char* pat : kPatterns) {
      std::vector<unsigned char> prog(2048);
      int len = 0;
      if (mxCompile(pat, prog.data(), 2048, &len, r.sc, MX_NAMESPACE_UNIX) != 0) r.ok = false;
      r.progs.push_back(prog);
    }
    return r;
  }();
  return p;
}

void BM_IncludeExclude(benchmark::State& state) {
  const Programs& p = programs();
  if (!p.ok) state.SkipWithError("a pattern did not compile");
  const auto& names = paths();
  long calls = 0, hits = 0;
  for (auto _ : state) {
    for (const auto& n : names) {
      for (int k = 49; k >= 0; k--) {
        calls++;
        if (mxMatch(p.progs[k].data(), n.c_str(), p.sc)) {
          hits++;
          break;
        }
      }
    }
  }
  state.SetItemsProcessed(calls);
  state.counters["paths/s"] = benchmark::Counter(static_cast<double>(state.iterations() * names.size()),
                                                 benchmark::Counter::kIsRate);
  state.counters["hit share"] = static_cast<double>(hits) / (state.iterations() * names.size());
}

BENCHMARK(BM_IncludeExclude)->Unit(benchmark::kMillisecond)->Iterations(2);

// Patterns with many directory wildcards against a deep name that fits
// none of them, the case that once took minutes (each wildcard extended
// against every other): the time of one match.
void BM_ManyDirectoryWildcards(benchmark::State& state) {
  const Programs& p = programs();
  auto repeat = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
  };
  const std::string pattern = repeat("/.../a", static_cast<int>(state.range(0))) + "/.../b";
  const std::string name = repeat("/a", 40) + "/c";
  std::vector<unsigned char> prog(2048);
  int len = 0;
  if (mxCompile(pattern.c_str(), prog.data(), 2048, &len, p.sc, MX_NAMESPACE_UNIX) != 0)
    state.SkipWithError("the pattern did not compile");
  for (auto _ : state) benchmark::DoNotOptimize(mxMatch(prog.data(), name.c_str(), p.sc));
}

BENCHMARK(BM_ManyDirectoryWildcards)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);

// Nanoseconds per call over every pair of the first `count` paths and the patterns.
template <typename F>
double perCall(size_t count, long* hits, F match) {
  const auto& names = paths();
  long h = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (size_t i = 0; i < count; i++)
    for (int k = 0; k < 50; k++) h += match(k, names[i].c_str());
  auto t1 = std::chrono::steady_clock::now();
  *hits = h;
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / (count * 50.0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void compareWithFnmatch() {
  const Programs& p = programs();
  std::vector<std::string> fn;
  for (const char* pat : kPatterns) fn.push_back(bench::fnmatchForm(pat));
  constexpr size_t kPaths = 100000;
  constexpr int kRounds = 7;
  std::vector<double> ours, theirs;
  long oursHits = 0, theirHits = 0;
  auto runOurs = [&] {
    ours.push_back(perCall(kPaths, &oursHits, [&](int k, const char* n) {
      return mxMatch(p.progs[k].data(), n, p.sc);
    }));
  };
  auto runTheirs = [&] {
    theirs.push_back(perCall(kPaths, &theirHits, [&](int k, const char* n) {
      return fnmatch(fn[k].c_str(), n, 0) == 0 ? 1 : 0;
    }));
  };
  for (int r = 0; r < kRounds; r++) {
    // Alternate which goes first, so that neither always meets a warm cache.
    if (r % 2) {
      runTheirs();
      runOurs();
    } else {
      runOurs();
      runTheirs();
    }
  }
  double a = median(ours), b = median(theirs);
  std::printf("\nmxMatch beside fnmatch(3), %zu paths x 50 patterns, median of %d rounds:\n", kPaths, kRounds);
  std::printf("  mxMatch  %7.1f ns/call  (%ld hits)\n", a, oursHits);
  std::printf("  fnmatch  %7.1f ns/call  (%ld hits)\n", b, theirHits);
  std::printf("  ratio mxMatch/fnmatch = %.2f\n", a / b);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  compareWithFnmatch();
  return 0;
}
