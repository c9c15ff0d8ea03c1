// The message repository reader on a foreign repository file.
//
// Input: the repository file. Byte 23 of its control record (unused by the
// reader) gives the cache size - 1 (0-7), byte 24 the size of the caller's
// buffer for the formatted texts (1-256).
// Each message the index names among the first 48 is fetched forwards and
// backwards, and formatted with the arguments its number takes.
// Oracles: a message fetched again (from the cache or, once evicted, from
// the file) is the one fetched first; a formatted
// text stays inside the caller's buffer and is terminated there.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "msgrepo.h"
#include "msgsig.h"
#include "nlsinfo.h"
#include "optseam.h"

namespace {

// Argument lists the formatting is tried with; message n takes kSignatures[n % kCount].
constexpr const char* kSignatures[] = {"", "s", "i", "l", "d", "p", "is", "si", "ss", "iis", "sid", "lll", "iiiis"};
constexpr unsigned kCount = sizeof kSignatures / sizeof kSignatures[0];

const char* signatureOf(unsigned number) { return kSignatures[number % kCount]; }

int format(char* buf, int size, unsigned n) {
  const char* s1 = "first";
  const char* s2 = "second insert";
  switch (n % kCount) {
    case 0: return nlsnprintf(buf, size, n);
    case 1: return nlsnprintf(buf, size, n, s1);
    case 2: return nlsnprintf(buf, size, n, 42);
    case 3: return nlsnprintf(buf, size, n, 1234567890123LL);
    case 4: return nlsnprintf(buf, size, n, 2.5);
    case 5: return nlsnprintf(buf, size, n, static_cast<void*>(buf));
    case 6: return nlsnprintf(buf, size, n, -7, s1);
    case 7: return nlsnprintf(buf, size, n, s2, 9);
    case 8: return nlsnprintf(buf, size, n, s1, s2);
    case 9: return nlsnprintf(buf, size, n, 12, 3, s2);
    case 10: return nlsnprintf(buf, size, n, s1, 65, 1e300);
    case 11: return nlsnprintf(buf, size, n, -1LL, 0LL, 9223372036854775807LL);
    default: return nlsnprintf(buf, size, n, 1, 2, 3, 4, s2);
  }
}

struct Copy {
  bool found = false;
  int severity = 0;
  std::string response;
  std::string text;
};

Copy copyOf(const nlsMsg* e) {
  Copy c;
  if (!e) return c;
  c.found = true;
  c.severity = e->severity;
  c.response.assign(e->response, strnlen(e->response, sizeof e->response));
  c.text.assign(e->text, e->textLen);
  FUZZ_CHECK(e->text[e->textLen] == '\0', "message %u is not terminated", e->number);
  return c;
}

// The formats nlinit takes from the control record, put back after each run.
struct SavedFormats {
  int date = optSeamDateFormat(), time = optSeamTimeFormat(), number = optSeamNumberFormat();
  ~SavedFormats() {
    optSeamSetDateFormat(date);
    optSeamSetTimeFormat(time);
    optSeamSetNumberFormat(number);
    NlsGlobalObject* g = getNlsGlobalObjectHandle();
    setDateFmt(g->nlsInfo, date);
    setTimeFmt(g->nlsInfo, time);
    setNumberFmt(g->nlsInfo, number ? number : 1);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startCore();
  static const msgSignatureReaders readers{signatureOf};
  msgSetSignatureReaders(&readers);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::HeapBalance heap;
  static const std::string path = fuzz::scratchPath("repository");
  fuzz::writeFile(path, data, size);
  const int cacheSize = size > 23 ? (data[23] & 7) + 1 : 1;
  const int outSize = size > 24 ? data[24] + 1 : 64;
  {
    SavedFormats saved;
    if (nlinit(path.c_str(), cacheSize, nullptr) == 0) {
      std::vector<unsigned> numbers;
      for (unsigned n = 1; n <= 48 && 63 + 2 * n < size; ++n)
        if (data[62 + 2 * n] || data[63 + 2 * n]) numbers.push_back(n);
      // Forwards the cache fills and evicts; backwards some come from it.
      std::vector<Copy> first;
      for (unsigned n : numbers) first.push_back(copyOf(GetMsg(static_cast<int>(n))));
      std::unique_ptr<char[]> buf(new char[static_cast<size_t>(outSize)]);
      for (size_t i = numbers.size(); i-- > 0;) {
        const unsigned n = numbers[i];
        Copy again = copyOf(GetMsg(static_cast<int>(n)));
        FUZZ_CHECK(again.found == first[i].found && again.severity == first[i].severity &&
                       again.response == first[i].response && again.text == first[i].text,
                   "message %u differs between two fetches", n);
        if (!again.found) continue;
        std::memset(buf.get(), 'Z', static_cast<size_t>(outSize));
        int len = format(buf.get(), outSize, n);
        size_t shown = strnlen(buf.get(), static_cast<size_t>(outSize));
        FUZZ_CHECK(shown < static_cast<size_t>(outSize), "message %u fills its buffer without a terminator", n);
        FUZZ_CHECK(len >= 0 && static_cast<size_t>(len) <= shown, "message %u: length %d for %zu bytes", n, len,
                   shown);
      }
    }
    FlushNLSCache();
    nlterm();
  }
  heap.check();
  return 0;
}
