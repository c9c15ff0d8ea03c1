// The option-set items of the server's OptQryResp verbs: the check of a
// response's records, their fields, the INCLEXCL item's rewriting, and the
// whole query as the option layer runs it.
//
// Input: one parameter byte, then the responses, each a u16 (big-endian)
// count of bytes and the item data (cut at the end of the input).
//   byte 0: bit 0 the server's code set is EBCDIC; bits 1-2 how the
//           exchange ends (commit, abort reason 2, abort reason 7, a lost
//           connection)
// Oracles:
// - a reference check of the records gives the same verdict and count;
//   the fields of a checked response cover it exactly;
// - INCLEXCL gives an include/exclude keyword and the statement's rest
//   (a tail of its text), or 0; other ids come back unchanged;
// - the query applies, in order, exactly the items of the responses before
//   the first malformed one, each converted from the code set and rewritten
//   as above, and ends with 136 after a malformed response, otherwise with
//   the exchange's own end.
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "nlsinfo.h"
#include "optserver.h"
#include "optsessseams.h"
#include "optsupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kEbcdic = 22;
constexpr int kEnds[] = {0, 2, 7, -50};

uint32_t be16(const unsigned char* b) { return (uint32_t{b[0]} << 8) | b[1]; }

int referenceCheck(const Bytes& r, int* count) {
  *count = 0;
  int n = 0;
  for (size_t at = 0; at < r.size();) {
    if (r.size() - at < 5) return RC_PROTOCOL_ERROR;
    const size_t len = be16(r.data() + at);
    if (len < 5 || len > r.size() - at) return RC_PROTOCOL_ERROR;
    at += len;
    ++n;
  }
  *count = n;
  return 0;
}

bool isInclExclKeyword(int id) { return (id >= 187 && id <= 194) || id == 223 || id == 224; }

void checkConvert(int id, const std::string& text) {
  std::string t = text;
  t.resize(std::strlen(t.c_str()));
  const std::string before = t;
  const int got = ConvertInclExcl(id, t.data());
  const std::string after(t.c_str());
  if (id != 222) {
    FUZZ_CHECK(got == id && after == before, "id %d changed by the INCLEXCL rewriting", id);
    return;
  }
  if (got == 0) return;
  FUZZ_CHECK(isInclExclKeyword(got), "INCLEXCL gave option %d", got);
  FUZZ_CHECK(before.size() >= after.size() && before.compare(before.size() - after.size(), after.size(), after) == 0,
             "INCLEXCL's rest is not a tail of its text");
}

struct Applied {
  int id;
  std::string text;
  int force;
  bool operator==(const Applied& o) const { return id == o.id && text == o.text && force == o.force; }
};

// What the query must apply: every item of the responses before the first
// malformed one, in order.
std::vector<Applied> referenceApplied(const std::vector<Bytes>& responses, int codeSet, bool* refused) {
  std::vector<Applied> out;
  *refused = false;
  for (const Bytes& r : responses) {
    int count = 0;
    if (referenceCheck(r, &count) != 0) {
      *refused = true;
      break;
    }
    for (size_t at = 0; at < r.size();) {
      const size_t len = be16(r.data() + at);
      const int id = static_cast<int>(be16(r.data() + at + 2));
      const int force = r[at + 4] ? 1 : 0;
      std::string text(reinterpret_cast<const char*>(r.data() + at + 5), len - 5);
      at += len;
      if (text.size() > static_cast<size_t>(optServerValueMax)) continue;
      if (codeSet == kEbcdic)
        for (char& c : text) c = static_cast<char>(ebcdictoascii[static_cast<unsigned char>(c)]);
      text.resize(std::strlen(text.c_str()));
      std::vector<char> value(text.begin(), text.end());
      value.push_back('\0');
      const int applyId = ConvertInclExcl(id, value.data());
      if (applyId != 0) out.push_back({applyId, value.data(), force});
    }
  }
  return out;
}

// The server of the exchange, and what the option object was asked to apply.
struct Exchange {
  std::vector<Bytes> responses;
  size_t next = 0;
  int end = 0;
  int codeSet = 21;
  std::unique_ptr<unsigned char[]> current;  // the response handed out, exactly its size
  std::vector<Applied> applied;
  int (*realApply)(optionObject*, int, const char*, int) = nullptr;

  static Exchange& get() {
    static Exchange e;
    return e;
  }
};

int getResponse(Sess_o*, const unsigned char** data, uint32_t* length) {
  Exchange& x = Exchange::get();
  *data = nullptr;
  *length = 0;
  if (x.next >= x.responses.size()) return x.end;
  const Bytes& r = x.responses[x.next++];
  x.current.reset(new unsigned char[r.size() + 1]);
  if (!r.empty()) std::memcpy(x.current.get(), r.data(), r.size());
  *data = r.empty() ? nullptr : x.current.get();
  *length = static_cast<uint32_t>(r.size());
  return RC_CONTINUE;
}

int toClient(int codeSet, unsigned char* buf, int length) {
  if (codeSet == kEbcdic)
    for (int i = 0; i < length; ++i) buf[i] = ebcdictoascii[buf[i]];
  return length;
}

// Records the item, and lets the option object apply it unless the value
// would act on the machine the fuzzer runs on.
int recordApply(optionObject* obj, int id, const char* text, int force) {
  Exchange& x = Exchange::get();
  x.applied.push_back({id, text ? text : "", force});
  const optSharedTableEntry* row = optSTGetEntry(obj->sharedTable, id);
  std::string line = std::string(row && row->keyword ? row->keyword : "?") + " " + (text ? text : "");
  if (fuzz::actsOnTheMachine(line)) return 0;
  return x.realApply(obj, id, text, force);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startOptions();
  static const optSessionSeams seams{
      [](Sess_o*) { return 0; }, getResponse, nullptr, nullptr,
      [](Sess_o*) { return Exchange::get().codeSet; }, nullptr, nullptr, toClient,
  };
  optSetSessionSeams(&seams);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params in(data, size);
  const uint8_t p = in.byte();
  Exchange& x = Exchange::get();
  x = Exchange{};
  x.codeSet = p & 1 ? kEbcdic : 21;
  x.end = kEnds[(p >> 1) & 3];
  for (int k = 0; k < 8 && in.size() > 0; ++k) {
    const size_t hi = in.byte();
    const size_t count = hi << 8 | in.byte();
    const size_t n = std::min(count, in.size());
    x.responses.emplace_back(in.data(), in.data() + n);
    for (size_t i = 0; i < n; ++i) in.byte();
  }
  fuzz::HeapBalance heap;

  for (const Bytes& r : x.responses) {
    int wantCount = 0, count = -1;
    const int want = referenceCheck(r, &wantCount);
    std::unique_ptr<unsigned char[]> exact(new unsigned char[r.size() + 1]);
    if (!r.empty()) std::memcpy(exact.get(), r.data(), r.size());
    const int rc = optCheckOptItems(r.empty() ? nullptr : exact.get(), static_cast<uint32_t>(r.size()), &count);
    FUZZ_CHECK(rc == want && count == wantCount, "check rc %d count %d, the reference %d and %d", rc, count, want,
               wantCount);
    if (rc != 0) continue;
    size_t covered = 0;
    for (int k = 0; k < count; ++k) {
      int id = -1, length = 0, force = -1, textLength = -1;
      const char* text = nullptr;
      const unsigned char* item = exact.get() + covered;
      GetItemFields(item, &id, &length, &force, &text, &textLength);
      FUZZ_CHECK(length >= 5 && covered + static_cast<size_t>(length) <= r.size(), "item %d of %d bytes", k, length);
      FUZZ_CHECK(id == static_cast<int>(be16(item + 2)) && force == (item[4] ? 1 : 0) &&
                     text == reinterpret_cast<const char*>(item + 5) && textLength == length - 5,
                 "item %d fields", k);
      if (textLength <= optServerValueMax) checkConvert(id, std::string(text, static_cast<size_t>(textLength)));
      covered += static_cast<size_t>(length);
    }
    FUZZ_CHECK(covered == r.size(), "the items cover %zu of %zu bytes", covered, r.size());
  }

  bool refused = false;
  const std::vector<Applied> want = referenceApplied(x.responses, x.codeSet, &refused);
  {
    fuzz::Options o;
    x.realApply = o.obj()->applyServerOption;
    o.obj()->applyServerOption = recordApply;
    const int rc = optSendQuery(nullptr);
    const int wantRc = refused && x.end >= 0 ? RC_PROTOCOL_ERROR : x.end;
    FUZZ_CHECK(rc == wantRc, "query rc %d, the reference %d", rc, wantRc);
    FUZZ_CHECK(x.next == x.responses.size(), "the query stopped after %zu of %zu responses", x.next,
               x.responses.size());
    FUZZ_CHECK(x.applied == want, "%zu items applied, the reference %zu", x.applied.size(), want.size());
  }
  x.current.reset();
  x.applied.clear();
  x.applied.shrink_to_fit();
  heap.check();
  return 0;
}
