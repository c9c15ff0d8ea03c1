// The object data stream as restore reads it: a version byte, then typed
// blocks with big-endian lengths, written into a real file.
//
// Input: one parameter byte (bits 0-5 the piece size - 1 of the second
// run, bit 6 restores in create mode), then the stream.
// Oracles: the stream fed in pieces restores the same file with the same
// result as fed whole; the file holds exactly the bytes of the data blocks
// (type 2), and the result is the one the stream's shape calls for; backing
// the restored file up gives a stream that restores the same file again.
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "attrib.h"
#include "fileobj.h"
#include "fuzzsupport.h"
#include "zqtypes.h"

namespace {

fileSpec_t* specOf(const std::string& full) {
  auto slash = full.rfind('/');
  std::string hl = full.substr(0, slash);
  return fmNewFileSpec("/", hl.c_str(), full.substr(slash).c_str());
}

const Attrib& sourceAttrib() {
  static Attrib a = [] {
    std::string src = fuzz::scratchPath("source");
    fuzz::writeFile(src, "x", 1, 0600);
    Attrib attr{};
    fileSpec_t* spec = specOf(src);
    FUZZ_CHECK(fioGetAttrib(spec, &attr, 1) == 0, "attributes of %s", src.c_str());
    fmDeleteFileSpec(spec);
    return attr;
  }();
  return a;
}

struct Restored {
  int rc = 0;
  bool exists = false;
  std::string content;
};

// Feeds the stream to a restore of target in pieces; the first error ends it.
Restored restore(const std::string& target, const std::string& stream, size_t piece, int mode) {
  unlink(target.c_str());
  Restored r;
  fileSpec_t* spec = specOf(target);
  fioHandle_t* h = nullptr;
  r.rc = fioOpen(spec, &sourceAttrib(), mode, 0, &h);
  if (r.rc == 0) {
    for (size_t at = 0; at < stream.size() && r.rc == 0; at += piece) {
      size_t n = std::min(piece, stream.size() - at);
      uint32_t used = 0;
      r.rc = fioWrite(h, reinterpret_cast<const unsigned char*>(stream.data() + at), static_cast<uint32_t>(n),
                      &used);
      FUZZ_CHECK(used <= n, "fioWrite used %u of %zu bytes", used, n);
      if (r.rc == 0) FUZZ_CHECK(used == n, "fioWrite took %u of %zu bytes without an error", used, n);
    }
    int crc = fioClose(h);
    if (r.rc == 0) r.rc = crc;
  }
  fmDeleteFileSpec(spec);
  r.content = fuzz::readFile(target, &r.exists);
  return r;
}

// What the stream says: the data blocks' bytes and the result restore
// must give. Blocks of other types are skipped; type 0 ends the stream.
Restored reference(const std::string& s) {
  Restored r;
  r.exists = true;
  if (s.empty()) return r;
  unsigned version = static_cast<unsigned char>(s[0]);
  if (version < 1 || version > 4) {
    r.rc = RC_FIO_BAD_VERSION;
    r.exists = false;  // nothing was written: the caller looks at rc alone
    return r;
  }
  const size_t headerLen = version == 1 ? 5 : 9;
  size_t pos = 1;
  while (pos < s.size()) {
    if (s.size() - pos < headerLen) return r;  // a header cut short waits for more
    auto byte = [&](size_t k) { return static_cast<uint64_t>(static_cast<unsigned char>(s[pos + k])); };
    int type = static_cast<int>(byte(0));
    uint64_t length = 0;
    for (size_t k = 1; k < headerLen; ++k) length = (length << 8) | byte(k);
    pos += headerLen;
    if (type == 0) {
      if (pos < s.size()) r.rc = RC_UNEXPECTED;
      return r;
    }
    size_t n = static_cast<size_t>(std::min<uint64_t>(length, s.size() - pos));
    if (type == 2) r.content.append(s, pos, n);
    pos += n;
  }
  return r;
}

// The backup stream of a file, read through the same layer.
std::string backup(const std::string& file) {
  fileSpec_t* spec = specOf(file);
  fioHandle_t* h = nullptr;
  FUZZ_CHECK(fioOpen(spec, nullptr, FIO_MODE_READ, 0, &h) == 0, "open %s for backup", file.c_str());
  std::string out;
  unsigned char buf[4096];
  for (;;) {
    uint32_t got = 0;
    int rc = fioRead(h, buf, sizeof buf, &got);
    if (rc == RC_FINISHED) break;
    FUZZ_CHECK(rc == 0, "backup read rc %d", rc);
    out.append(reinterpret_cast<char*>(buf), got);
  }
  FUZZ_CHECK(fioClose(h) == 0, "backup close");
  fmDeleteFileSpec(spec);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startCore();
  sourceAttrib();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::HeapBalance heap;
  fuzz::Params in(data, size);
  uint8_t p = in.byte();
  const size_t piece = (p & 0x3F) + 1u;
  const int mode = (p & 0x40) ? FIO_MODE_CREATE : FIO_MODE_WRITE;
  const std::string stream(in.rest());
  const std::string target = fuzz::scratchPath("target");

  Restored whole = restore(target, stream, stream.size() + 1, mode);
  Restored split = restore(target, stream, piece, mode);
  FUZZ_CHECK(whole.rc == split.rc, "whole rc %d, in pieces rc %d", whole.rc, split.rc);
  FUZZ_CHECK(whole.exists == split.exists && whole.content == split.content,
             "in pieces the file differs (%zu bytes against %zu)", split.content.size(), whole.content.size());

  Restored want = reference(stream);
  FUZZ_CHECK(whole.rc == want.rc, "rc %d where the stream calls for %d", whole.rc, want.rc);
  if (want.rc == 0 || want.rc == RC_UNEXPECTED) {
    FUZZ_CHECK(whole.exists, "no file restored");
    FUZZ_CHECK(whole.content == want.content, "the file holds %zu bytes, the data blocks %zu",
               whole.content.size(), want.content.size());
  }

  if (whole.rc == 0) {
    std::string again = backup(target);
    Restored copy = restore(fuzz::scratchPath("copy"), again, again.size() + 1, FIO_MODE_WRITE);
    FUZZ_CHECK(copy.rc == 0 && copy.content == whole.content, "the backup of the restored file restores "
               "other bytes (rc %d)", copy.rc);
  }
  heap.check();
  return 0;
}
