// Compression and expansion speed on 100 MB of mixed data (text, binary
// records, already-compressed bytes), beside compress -b 12 and gzip -1 on
// the same bytes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "lzw.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr size_t kTotal = 100u << 20;
constexpr unsigned kVerb = 32764;  // the data verb's payload

const Bytes& mixedData() {
  static const Bytes data = [] {
    Bytes b;
    b.reserve(kTotal);
    std::mt19937 rng(42);
    static const char* words[] = {"backup ", "archive ", "restore ", "the ", "file ", "space ",
                                  "server\n", "node ", "2026-12-21 ", "policy ", "management ",
                                  "class ", "/home/ann/", "error ", "transaction "};
    const size_t third = kTotal / 3;
    while (b.size() < third) {
      const char* w = words[rng() % 15];
      b.insert(b.end(), w, w + std::strlen(w));
    }
    // Binary records: small integers, counters and a few random fields.
    for (uint32_t i = 0; b.size() < 2 * third; i++) {
      uint32_t rec[8] = {i, i * 7, 0, 0x1000 + (i & 0xFF), static_cast<uint32_t>(rng() & 0xFFFF),
                         0xFFFFFFFFu, i >> 4, 0};
      const unsigned char* p = reinterpret_cast<const unsigned char*>(rec);
      b.insert(b.end(), p, p + sizeof rec);
    }
    // Already-compressed data looks random to LZW.
    while (b.size() < kTotal) b.push_back(static_cast<unsigned char>(rng()));
    b.resize(kTotal);
    return b;
  }();
  return data;
}

Bytes compressAll(const Bytes& data) {
  cmCompression* c = cmNewCompression();
  c->init(c, 12);
  Bytes stream;
  stream.reserve(data.size() + data.size() / 4);
  Bytes out(kVerb);
  size_t pos = 0;
  bool ended = false;
  unsigned inLen = static_cast<unsigned>(std::min<size_t>(kVerb, data.size()));
  for (;;) {
    unsigned got = 0;
    int status = 0;
    int rc = c->compress(c, ended ? nullptr : data.data() + pos, ended ? 0 : inLen, out.data(), kVerb, &got,
                         &status);
    if (rc) break;
    stream.insert(stream.end(), out.begin(), out.begin() + got);
    if (status == CM_STATUS_NEED_INPUT) {
      pos += inLen;
      if (pos >= data.size()) ended = true;
      else inLen = static_cast<unsigned>(std::min<size_t>(kVerb, data.size() - pos));
    }
  }
  cmDeleteCompression(c);
  return stream;
}

size_t expandAll(const Bytes& stream) {
  cmExpansion* e = cmNewExpansion();
  e->init(e, 16);
  Bytes out(0xFFFF4);  // the restore side's receive buffer
  size_t total = 0, pos = 0;
  bool ended = false;
  unsigned inLen = static_cast<unsigned>(std::min<size_t>(kVerb, stream.size()));
  for (;;) {
    unsigned got = 0;
    int status = 0;
    int rc = e->expand(e, ended ? nullptr : stream.data() + pos, ended ? 0 : inLen, out.data(),
                       static_cast<unsigned>(out.size()), &got, &status);
    if (rc) break;
    if (status == CM_STATUS_OUTPUT_READY) {
      total += got;
      continue;
    }
    pos += inLen;
    if (pos >= stream.size()) ended = true;
    else inLen = static_cast<unsigned>(std::min<size_t>(kVerb, stream.size() - pos));
  }
  cmDeleteExpansion(e);
  return total;
}

void BM_Compress(benchmark::State& state) {
  const Bytes& data = mixedData();
  size_t outSize = 0;
  for (auto _ : state) outSize = compressAll(data).size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  state.counters["ratio"] = static_cast<double>(outSize) / data.size();
}

void BM_Expand(benchmark::State& state) {
  const Bytes& data = mixedData();
  Bytes stream = compressAll(data);
  size_t n = 0;
  for (auto _ : state) n = expandAll(stream);
  if (n != data.size()) state.SkipWithError("expansion lost data");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

bool dataFileMade = false;

std::string dataFile() {
  static const std::string path = [] {
    dataFileMade = true;
    std::string p = "/tmp/bench_lzw_" + std::to_string(getpid()) + ".bin";
    const Bytes& d = mixedData();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), d.size());
    return p;
  }();
  return path;
}

void runTool(benchmark::State& state, const std::string& cmd) {
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError(cmd.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * mixedData().size()));
}

// Runs a compressing tool and reports its output size beside ours.
void runCompressingTool(benchmark::State& state, const std::string& tool) {
  std::string out = dataFile() + ".out";
  runTool(state, tool + " < " + dataFile() + " > " + out);
  std::ifstream in(out, std::ios::binary | std::ios::ate);
  state.counters["ratio"] = static_cast<double>(in.tellg()) / mixedData().size();
  std::remove(out.c_str());
}

void BM_CompressTool(benchmark::State& state) { runCompressingTool(state, "compress -b 12 -c"); }
void BM_GzipTool(benchmark::State& state) { runCompressingTool(state, "gzip -1 -c"); }
void BM_UncompressTool(benchmark::State& state) {
  std::string z = dataFile() + ".Z";
  if (std::system(("compress -b 12 -c < " + dataFile() + " > " + z).c_str()) != 0) state.SkipWithError("compress");
  runTool(state, "compress -dc < " + z + " > /dev/null");
  std::remove(z.c_str());
}
void BM_GunzipTool(benchmark::State& state) {
  std::string gz = dataFile() + ".gz";
  if (std::system(("gzip -1 -c < " + dataFile() + " > " + gz).c_str()) != 0) state.SkipWithError("gzip");
  runTool(state, "gzip -dc < " + gz + " > /dev/null");
  std::remove(gz.c_str());
}

BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompressTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GzipTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Expand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UncompressTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GunzipTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (dataFileMade) std::remove(dataFile().c_str());
  return 0;
}
