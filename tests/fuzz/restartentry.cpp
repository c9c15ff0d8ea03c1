// The options block of a remembered restore, as the server hands it back.
//
// Input: the whole block.
// Oracles:
// - the entry is read exactly when a reference reading of the block (three
//   bytes, two big-endian counted names that fit their fields, an optional
//   ifNewer byte) succeeds, with the same fields. A name is counted with
//   its terminating 0 byte, as the client writes it, which is not part of
//   the name; any other 0 byte in it makes the block damaged;
// - nothing is read past the block (it is copied to a buffer of its size).
#include <cstring>
#include <memory>
#include <string>

#include "fuzzsupport.h"
#include "restoreobj.h"

namespace {

struct Reference {
  bool ok = false;
  uint8_t head[3] = {};
  std::string source, dest;
  uint8_t ifNewer = 0;
};

Reference read(const uint8_t* p, size_t n) {
  Reference r;
  if (n < 3) return r;
  std::memcpy(r.head, p, 3);
  size_t at = 3;
  for (std::string* name : {&r.source, &r.dest}) {
    if (n - at < 2) return r;
    size_t len = (size_t{p[at]} << 8) | p[at + 1];
    at += 2;
    if (n - at < len) return r;
    name->assign(reinterpret_cast<const char*>(p + at), len);
    at += len;
    if (!name->empty() && name->back() == '\0') name->pop_back();
    if (name->find('\0') != std::string::npos) return r;
  }
  if (r.source.size() >= sizeof RestartEntry_t{}.sourceName || r.dest.size() >= sizeof RestartEntry_t{}.destName)
    return r;
  r.ifNewer = at < n ? p[at] : 0;
  r.ok = true;
  return r;
}

}  // namespace

FUZZ_START_CORE_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::HeapBalance heap;
  std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(block.get(), data, size);
  cuRestQryResp_t response{};
  response.restoreNumber = 5;
  RestartEntry_t e{};
  int rc = createRestartEntry(&e, &response, size ? block.get() : nullptr, static_cast<uint32_t>(size), "N", "O");
  Reference want = read(data, size);
  FUZZ_CHECK((rc == 0) == want.ok, "a block of %zu bytes: rc %d", size, rc);
  if (rc == 0) {
    FUZZ_CHECK(e.preservePath == want.head[0] && e.replace == want.head[1] && e.subdirs == want.head[2], "head");
    FUZZ_CHECK(e.sourceName == want.source && e.destName == want.dest, "names");
    FUZZ_CHECK(e.ifNewer == want.ifNewer, "ifNewer");
  }
  heap.check();
  return 0;
}
