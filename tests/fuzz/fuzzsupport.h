// Shared pieces of the fuzz targets: a check that stops the run, a reader
// of the fuzz input's parameter bytes, a scratch directory, the start-up of
// the core, and a guard that finds blocks a run left behind in the tracked
// heap.
//
// The targets are built twice: with libFuzzer (clang) to search, and with
// the plain seed driver (any compiler) so that CI replays the seed corpus.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "heap.h"
#include "heapcheck.h"
#include "nls.h"
#include "pool.h"

// A broken oracle is a finding: say which and stop, so that the fuzzer
// keeps the input.
#define FUZZ_CHECK(cond, ...)                                                  \
  do {                                                                         \
    if (!(cond)) {                                                             \
      std::fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__,    \
                   #cond);                                                     \
      std::fprintf(stderr, __VA_ARGS__);                                       \
      std::fputc('\n', stderr);                                                \
      std::abort();                                                            \
    }                                                                          \
  } while (0)

// The start of a target that needs only the core: libFuzzer and the seed
// driver call it once before the first input.
#define FUZZ_START_CORE_ONCE()                             \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {     \
    fuzz::startCore();                                     \
    return 0;                                              \
  }

namespace fuzz {

// Takes parameter bytes from the front of the input; past its end every
// byte reads as 0, so that short inputs still make whole runs.
class Params {
 public:
  Params(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  uint8_t byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
  uint32_t u32() { return u16() | (static_cast<uint32_t>(u16()) << 16); }
  // The rest of the input.
  const uint8_t* data() const { return p_; }
  size_t size() const { return n_; }
  std::string_view rest() const { return {reinterpret_cast<const char*>(p_), n_}; }

 private:
  const uint8_t* p_;
  size_t n_;
};

inline void quietOutput(char*) {}

// Starts the core once for the process; the messages that parsers show on
// failure are dropped, they would only slow the search.
inline void startCore() {
  static bool started = false;
  if (started) return;
  started = true;
  if (zqCoreInit() != 0) {
    std::fprintf(stderr, "zqCoreInit failed\n");
    std::abort();
  }
  if (NlsGlobalObject* g = getNlsGlobalObjectHandle())
    for (auto& cb : g->outputCallbacks) cb = quietOutput;
  // The pool table is made at the first pool and kept for the process:
  // made here, it does not count against the first run.
  mpDestroy(mpCreate(1));
}

// A private directory for the files a target writes, removed at exit. It
// lies in memory where the machine has /dev/shm.
inline const std::string& scratchDir() {
  static std::string dir = [] {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/zqfuzzXXXXXX";
    if (!mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    static std::string removeCmd;
    removeCmd = "rm -rf '" + tmpl + "'";
    std::atexit([] { (void)!std::system(removeCmd.c_str()); });
    return tmpl;
  }();
  return dir;
}

inline std::string scratchPath(const char* name) { return scratchDir() + "/" + name; }

inline void writeFile(const std::string& path, const void* data, size_t size, mode_t mode = 0600) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  FUZZ_CHECK(fd >= 0, "cannot create %s", path.c_str());
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t w = write(fd, p, size);
    FUZZ_CHECK(w > 0, "cannot write %s", path.c_str());
    p += w;
    size -= static_cast<size_t>(w);
  }
  close(fd);
}

inline std::string readFile(const std::string& path, bool* exists = nullptr) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (exists) *exists = fd >= 0;
  if (fd < 0) return out;
  char buf[8192];
  for (ssize_t r; (r = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(r));
  close(fd);
  return out;
}

// The busy bytes of the tracked heap must be the same after a run as
// before it: whatever a parser takes there for one input it gives back.
class HeapBalance {
 public:
  HeapBalance() : before_(busy()) {}
  void check() const {
    int32_t after = busy();
    FUZZ_CHECK(after == before_, "the run left %ld bytes in the tracked heap",
               static_cast<long>(after) - before_);
  }

 private:
  static int32_t busy() {
    ZqvPoolCheck();
    zqvHeapStats s;
    zqvGetHeapStats(&s);
    return s.totalAlloced;
  }
  int32_t before_;
};

}  // namespace fuzz
