// DES-CBC throughput, and what the round-key cache saves when one key
// enciphers many small buffers (the password-file records).
#include "cipher.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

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

BENCHMARK_MAIN();
