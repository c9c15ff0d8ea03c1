// DES-CBC throughput, and what the round-key cache saves when one key
// enciphers many small buffers (the password-file records).
//
// Then DES-CBC on 4096-byte buffers beside `openssl speed -evp des-cbc`
// (OpenSSL 3 keeps DES in its legacy provider), in alternating rounds:
// ours timed on this thread's processor time, openssl by its own count,
// which divides by its processor time as well. The medians and the median
// of the per-round ratios are printed.
#include "cipher.h"

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sidebyside.h"

static void BM_CipherData(benchmark::State& state) {
  CryptObj* obj = new_CryptObj();
  const unsigned char key[8] = {1, 2, 3, 4, 5, 6, 7, 8}, iv[8] = {};
  std::vector<unsigned char> buf(static_cast<size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    obj->desCipherData(obj, 1, key, iv, buf.data(), static_cast<int>(buf.size()));
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  delete_CryptObj(obj);
}
BENCHMARK(BM_CipherData)->Arg(8)->Arg(64)->Arg(4096);

// Alternating keys defeat the cache: every call prepares round keys.
static void BM_CipherDataNewKey(benchmark::State& state) {
  CryptObj* obj = new_CryptObj();
  unsigned char keys[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}};
  const unsigned char iv[8] = {};
  unsigned char buf[8] = {};
  int i = 0;
  for (auto _ : state) {
    obj->desCipherData(obj, 1, keys[i ^= 1], iv, buf, 8);
    benchmark::DoNotOptimize(buf);
  }
  delete_CryptObj(obj);
}
BENCHMARK(BM_CipherDataNewKey);

static void BM_EncKey(benchmark::State& state) {
  CryptObj* obj = new_CryptObj();
  const unsigned char text[] = "A PASSWORD TEXT";
  unsigned char key[8];
  for (auto _ : state) benchmark::DoNotOptimize(obj->desUtEncKey(obj, text, 15, key));
  delete_CryptObj(obj);
}
BENCHMARK(BM_EncKey);

namespace {

constexpr int kBlock = 4096;

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Nanoseconds per byte of ours over about half a second.
double oursNsPerByte() {
  CryptObj* obj = new_CryptObj();
  const unsigned char key[8] = {1, 2, 3, 4, 5, 6, 7, 8}, iv[8] = {};
  std::vector<unsigned char> buf(kBlock, 0x5A);
  long bytes = 0;
  double t0 = threadSeconds(), t = t0;
  while (t - t0 < 0.5) {
    for (int i = 0; i < 64; i++) obj->desCipherData(obj, 1, key, iv, buf.data(), kBlock);
    bytes += 64L * kBlock;
    t = threadSeconds();
  }
  delete_CryptObj(obj);
  return (t - t0) * 1e9 / static_cast<double>(bytes);
}

// Nanoseconds per byte that openssl speed reports; 0 when it cannot run.
double opensslNsPerByte() {
  FILE* p = popen("openssl speed -mr -seconds 1 -bytes 4096 -provider legacy -provider default -evp des-cbc 2>/dev/null",
                  "r");
  if (p == nullptr) return 0;
  char line[512];
  double rate = 0;
  while (std::fgets(line, sizeof line, p) != nullptr) {
    // "+F:<n>:DES-CBC:<bytes per second>"
    std::string l(line);
    if (l.rfind("+F:", 0) != 0) continue;
    size_t colon = l.rfind(':');
    if (colon != std::string::npos) rate = std::strtod(l.c_str() + colon + 1, nullptr);
  }
  pclose(p);
  return rate > 0 ? 1e9 / rate : 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (opensslNsPerByte() == 0) {
    std::printf("\nopenssl speed with the legacy provider did not run: no comparison\n");
    return 0;
  }
  bench::Pair r = bench::sideBySide(5, oursNsPerByte, opensslNsPerByte);
  std::printf("\nDES-CBC on %d-byte buffers beside openssl speed -evp des-cbc (legacy provider), 5 rounds:\n", kBlock);
  std::printf("  ours     %7.2f ns/byte (%6.1f MB/s)\n", r.ours, 1e3 / r.ours);
  std::printf("  openssl  %7.2f ns/byte (%6.1f MB/s)\n", r.ref, 1e3 / r.ref);
  std::printf("  ratio ours/openssl (time per byte) %.2f\n", r.ratio);
  return 0;
}
