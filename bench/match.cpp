// Pattern matching speed: 10^6 paths against 50 include/exclude patterns,
// each path tried against the patterns from the last to the first until one
// matches, as include/exclude processing does.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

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

void BM_IncludeExclude(benchmark::State& state) {
  mxSpecialChars sc{};
  mxSetSpecialChars(MX_NAMESPACE_UNIX, &sc);
  std::vector<std::vector<unsigned char>> progs;
  for (const char* pat : kPatterns) {
    std::vector<unsigned char> prog(2048);
    int len = 0;
    if (mxCompile(pat, prog.data(), 2048, &len, sc, MX_NAMESPACE_UNIX) != 0) state.SkipWithError(pat);
    progs.push_back(prog);
  }
  const auto& names = paths();
  long calls = 0, hits = 0;
  for (auto _ : state) {
    for (const auto& n : names) {
      for (int k = 49; k >= 0; k--) {
        calls++;
        if (mxMatch(progs[k].data(), n.c_str(), sc)) {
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

}  // namespace

BENCHMARK_MAIN();
