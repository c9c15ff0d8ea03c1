// The verb frame: verbs read one after another from a byte stream, the
// checked view of a received verb and its field pairs, and the builder.
//
// Input: two parameter bytes, then the stream.
//   byte 0: the capacity of the receiving buffer, 4 + 8 * byte (255: the
//           session's verb buffer)
//   byte 1: the fixed length the views are opened with, 4 + byte % 64
// Oracles:
// - each verb is read as a plain reference frame reader reads it: the same
//   result, header and bytes, and no byte more taken from the stream than
//   the reference takes (nothing past a bad header, nothing past the verb);
// - a view opens exactly when the header, the fixed part and the length
//   allow it, and a field comes back exactly when its pair and bytes lie
//   inside; every byte it gives is read, inside a buffer of the verb's size;
// - the fields a view gives, built again with the builder at the same
//   pairs, read back the same from the new verb, whose length is the fixed
//   part and the fields; the builder refuses exactly what does not fit.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzzsupport.h"
#include "verbframe.h"
#include "zqtypes.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kShort = -50;  // the stream ended: what a lost connection gives
constexpr int kMaxVerbs = 64;

struct Source {
  const unsigned char* p;
  size_t left;
  size_t taken = 0;
};

int readExactly(void* ctx, unsigned char* buf, int length) {
  auto* s = static_cast<Source*>(ctx);
  FUZZ_CHECK(length >= 0, "a read of %d bytes", length);
  if (static_cast<size_t>(length) > s->left) return kShort;
  std::memcpy(buf, s->p, static_cast<size_t>(length));
  s->p += length;
  s->left -= static_cast<size_t>(length);
  s->taken += static_cast<size_t>(length);
  return 0;
}

uint32_t be16(const unsigned char* b) { return (uint32_t{b[0]} << 8) | b[1]; }
uint32_t be32(const unsigned char* b) { return (be16(b) << 16) | be16(b + 2); }

// What reading one verb from these bytes must give, and how many bytes it
// takes from the stream.
struct Expect {
  int rc;
  size_t taken;
  verbHeader_t h{};
};

Expect reference(const unsigned char* p, size_t left, uint32_t capacity) {
  if (left < 4) return {kShort, 0};
  if (p[3] != 0xA5) return {RC_PROTOCOL_ERROR, 4};
  verbHeader_t h{};
  h.headerLen = p[2] == 8 ? 12 : 4;
  if (h.headerLen == 12) {
    if (capacity < 12) return {RC_PROTOCOL_ERROR, 4};
    if (left < 12) return {kShort, 4};
    h.code = be32(p + 4);
    h.length = be32(p + 8);
  } else {
    h.code = p[2];
    h.length = be16(p);
  }
  if (h.length < h.headerLen || h.length > capacity) return {RC_PROTOCOL_ERROR, h.headerLen};
  if (left < h.length) return {kShort, h.headerLen};
  return {0, h.length, h};
}

bool sameHeader(const verbHeader_t& a, const verbHeader_t& b) {
  return a.code == b.code && a.length == b.length && a.headerLen == b.headerLen;
}

struct Field {
  uint32_t pairAt;
  Bytes bytes;
};

// Every field a view gives, checked against the pair rules; all of its
// bytes are read.
std::vector<Field> fieldsOf(const verbView_t& v, const unsigned char* verb) {
  std::vector<Field> out;
  for (uint32_t at = 0; at <= v.fixedLen && at < 80; ++at) {
    const unsigned char* data = nullptr;
    uint32_t len = 0;
    int rc = cuGetField(&v, at, &data, &len);
    bool pairInside = at >= v.headerLen && at + 4 <= v.fixedLen;
    bool ok = pairInside && uint64_t{v.fixedLen} + be16(verb + at) + be16(verb + at + 2) <= v.length;
    FUZZ_CHECK((rc == 0) == ok, "field at %u: rc %d", at, rc);
    if (rc != 0) continue;
    FUZZ_CHECK(len == be16(verb + at + 2), "field at %u: length %u", at, len);
    FUZZ_CHECK((len == 0) == (data == nullptr), "field at %u: pointer for length %u", at, len);
    if (len) {
      FUZZ_CHECK(data == verb + v.fixedLen + be16(verb + at), "field at %u: not where its pair says", at);
      unsigned sum = 0;
      for (uint32_t k = 0; k < len; ++k) sum += data[k];
      (void)sum;
    }
    // Pairs that do not overlap are built again; overlapping ones would
    // name the same bytes twice.
    if (at >= v.headerLen && (at - v.headerLen) % 4 == 0) out.push_back({at, Bytes(data, data + len)});
  }
  return out;
}

void checkRebuilt(const verbView_t& v, const std::vector<Field>& fields) {
  const uint32_t capacity = VERB_BUFFER_SIZE;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[capacity]);
  verbBuilder_t b;
  int rc = cuBeginVerb(&b, buf.get(), capacity, v.code, v.fixedLen);
  const bool extended = v.code > 0xFF || v.code == 8;
  const uint32_t headerLen = extended ? 12 : 4;
  if (v.fixedLen < headerLen) {
    FUZZ_CHECK(rc == RC_VERB_TOO_LONG, "a fixed part of %u bytes under a header of %u: rc %d", v.fixedLen, headerLen,
               rc);
    return;
  }
  FUZZ_CHECK(rc == 0, "begin: rc %d", rc);
  uint64_t total = v.fixedLen;
  for (const Field& f : fields) {
    cuAddField(&b, f.pairAt, f.bytes.data(), static_cast<uint32_t>(f.bytes.size()));
    total += f.bytes.size();
  }
  uint32_t length = 0;
  rc = cuEndVerb(&b, &length);
  const bool fits = total <= capacity && (extended || total <= VERB_MAX_SHORT_LEN);
  FUZZ_CHECK((rc == 0) == fits, "rebuilt verb of %llu bytes: rc %d", static_cast<unsigned long long>(total), rc);
  if (rc != 0) return;
  FUZZ_CHECK(length == total, "rebuilt length %u for %llu", length, static_cast<unsigned long long>(total));
  verbView_t w;
  FUZZ_CHECK(cuOpenVerb(buf.get(), length, v.fixedLen, &w) == 0, "the rebuilt verb does not open");
  FUZZ_CHECK(w.code == v.code && w.headerLen == headerLen && w.length == length, "rebuilt header");
  for (const Field& f : fields) {
    const unsigned char* data = nullptr;
    uint32_t len = 0;
    FUZZ_CHECK(cuGetField(&w, f.pairAt, &data, &len) == 0, "rebuilt field at %u", f.pairAt);
    FUZZ_CHECK(len == f.bytes.size() && (len == 0 || std::memcmp(data, f.bytes.data(), len) == 0),
               "rebuilt field at %u differs", f.pairAt);
  }
}

void checkViews(const Bytes& verb, const verbHeader_t& h, uint32_t fixedLen) {
  // Exactly the verb's bytes, so that a read past them is seen.
  std::unique_ptr<unsigned char[]> copy(new unsigned char[verb.size()]);
  std::memcpy(copy.get(), verb.data(), verb.size());
  const uint32_t have = static_cast<uint32_t>(verb.size());
  for (uint32_t fixed : {fixedLen, h.headerLen, h.length, h.length + 1}) {
    verbView_t v{};
    int rc = cuOpenVerb(copy.get(), have, fixed, &v);
    bool ok = fixed >= h.headerLen && h.length >= fixed;
    FUZZ_CHECK((rc == 0) == ok, "view with fixed %u of a verb of %u: rc %d", fixed, h.length, rc);
    if (rc != 0) continue;
    FUZZ_CHECK(v.verb == copy.get() && v.length == h.length && v.headerLen == h.headerLen && v.code == h.code &&
                   v.fixedLen == fixed,
               "view fields");
    std::vector<Field> fields = fieldsOf(v, copy.get());
    checkRebuilt(v, fields);
  }
  // One byte short of the verb: never opened.
  if (have > 4) {
    verbView_t v{};
    FUZZ_CHECK(cuOpenVerb(copy.get(), have - 1, h.headerLen, &v) != 0, "a verb one byte short opens");
  }
}

}  // namespace

FUZZ_START_CORE_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params in(data, size);
  const uint8_t c = in.byte();
  const uint32_t capacity = c == 255 ? VERB_BUFFER_SIZE : 4 + 8u * c;
  const uint32_t fixedLen = 4 + in.byte() % 64;
  Source src{in.data(), in.size()};
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[capacity]);
  for (int n = 0; n < kMaxVerbs; ++n) {
    const unsigned char* at = src.p;
    const size_t before = src.taken;
    Expect want = reference(src.p, src.left, capacity);
    verbHeader_t h{};
    int rc = cuReadVerb(readExactly, &src, buffer.get(), capacity, &h);
    FUZZ_CHECK(rc == want.rc, "verb %d: rc %d, the reference %d", n, rc, want.rc);
    FUZZ_CHECK(src.taken - before == want.taken, "verb %d: %zu bytes taken, the reference %zu", n,
               src.taken - before, want.taken);
    FUZZ_CHECK(std::memcmp(buffer.get(), at, src.taken - before) == 0, "verb %d: the buffer differs", n);
    if (rc != 0) break;
    FUZZ_CHECK(sameHeader(h, want.h), "verb %d: header", n);
    verbHeader_t again{};
    FUZZ_CHECK(cuParseVerbHeader(buffer.get(), h.length, capacity, &again) == 0 && sameHeader(again, h),
               "verb %d: the header parses otherwise", n);
    FUZZ_CHECK(cuVerbInfo(buffer.get(), &again) == 0 && sameHeader(again, h), "verb %d: verb info", n);
    checkViews(Bytes(buffer.get(), buffer.get() + h.length), h, fixedLen);
  }
  return 0;
}
