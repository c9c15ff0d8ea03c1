// The word scanners of the option and command-line parsers, and the
// counted-string and path-display helpers that take foreign text.
//
// Input: one byte giving the output size (1-64), then the text.
// Oracles: the scanners walk the text word by word as a plain reference
// does (blanks between words; a word in double or single quotes may hold
// blanks; a quote inside a bare word is an error and dropped), a word that
// does not fit is cut to the buffer and said to be; the counted strings
// and the shortened path stay inside their buffers and keep what fits.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "fuzzsupport.h"
#include "strutil.h"

namespace {

struct Word {
  std::string text;
  size_t end;  // cursor after the word
  bool quoteError;
};

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

Word referenceWord(const std::string& s, size_t pos, bool quotes) {
  Word w{"", pos, false};
  size_t i = pos;
  while (i < s.size() && blank(s[i])) ++i;
  if (quotes && i < s.size() && (s[i] == '"' || s[i] == '\'')) {
    char q = s[i++];
    size_t close = s.find(q, i);
    w.quoteError = close == std::string::npos;
    size_t stop = w.quoteError ? s.size() : close;
    w.text = s.substr(i, stop - i);
    w.end = w.quoteError ? s.size() : close + 1;
    return w;
  }
  while (i < s.size() && !blank(s[i])) {
    if (quotes && (s[i] == '"' || s[i] == '\'')) {
      w.quoteError = true;
    } else {
      w.text.push_back(s[i]);
    }
    ++i;
  }
  w.end = i;
  return w;
}

void checkScanner(const std::string& s, size_t outSize, bool quotes) {
  std::unique_ptr<char[]> out(new char[outSize]);
  const char* cursor = s.c_str();
  size_t pos = 0;
  for (int words = 0; words < 64; ++words) {
    std::memset(out.get(), 'Z', outSize);
    int rc = quotes ? GetQuotedToken(&cursor, out.get(), outSize) : GetToken(&cursor, out.get(), outSize);
    Word want = referenceWord(s, pos, quotes);
    const char* name = quotes ? "GetQuotedToken" : "GetToken";
    FUZZ_CHECK(static_cast<size_t>(cursor - s.c_str()) == want.end, "%s: cursor at %td, the reference at %zu",
               name, cursor - s.c_str(), want.end);
    const bool cut = want.text.size() > outSize - 1;
    std::string kept = want.text.substr(0, outSize - 1);
    FUZZ_CHECK(strnlen(out.get(), outSize) < outSize && out.get() == kept, "%s: word '%s', the reference '%s'",
               name, std::string(out.get(), strnlen(out.get(), outSize)).c_str(), kept.c_str());
    int wantRc = want.quoteError ? UT_RC_QUOTE : cut ? UT_RC_TOO_LONG : 0;
    FUZZ_CHECK(rc == wantRc, "%s: rc %d, the reference %d", name, rc, wantRc);
    pos = want.end;
    if (pos >= s.size()) break;
  }
}

}  // namespace

FUZZ_START_CORE_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params in(data, size);
  const size_t outSize = in.byte() % 64 + 1;
  std::string text(in.rest());
  text.resize(std::strlen(text.c_str()));

  checkScanner(text, outSize, false);
  checkScanner(text, outSize, true);

  {
    std::unique_ptr<unsigned char[]> counted(new unsigned char[outSize]);
    int n = utCopyCtoPstr(counted.get(), outSize, text.c_str());
    size_t want = std::min({text.size(), size_t{255}, outSize - 1});
    FUZZ_CHECK(n == static_cast<int>(want) && counted[0] == want &&
                   std::memcmp(counted.get() + 1, text.data(), want) == 0,
               "utCopyCtoPstr kept %d of %zu bytes", n, text.size());
    std::unique_ptr<char[]> back(new char[outSize]);
    int rc = utCopyPtoCstr(back.get(), outSize, counted.get());
    FUZZ_CHECK(rc == 0 && std::string(back.get()) == text.substr(0, want), "utCopyPtoCstr gives rc %d", rc);
    // A foreign counted string: its length byte claims what it likes.
    std::unique_ptr<unsigned char[]> foreign(new unsigned char[size + 1]);
    foreign[0] = static_cast<unsigned char>(std::min(size, size_t{255}));
    if (size) std::memcpy(foreign.get() + 1, data, size);
    rc = utCopyPtoCstr(back.get(), outSize, foreign.get());
    FUZZ_CHECK(rc == (foreign[0] > outSize - 1 ? UT_RC_TOO_LONG : 0), "utCopyPtoCstr of %u bytes into %zu: rc %d",
               foreign[0], outSize, rc);
  }
  {
    std::string path = text;
    strCompressPathName(path.data(), static_cast<unsigned short>(outSize));
    std::string shown(path.c_str());
    FUZZ_CHECK(shown.size() <= text.size(), "strCompressPathName made the path longer");
    if (shown != text) {
      // The first component, "...", and whole components from the end.
      size_t headEnd = text.find('/', 1);
      FUZZ_CHECK(headEnd != std::string::npos && shown.compare(0, headEnd, text, 0, headEnd) == 0 &&
                     shown.compare(headEnd, 3, "...") == 0,
                 "strCompressPathName: '%s' does not keep the head of the path", shown.c_str());
      std::string tail = shown.substr(headEnd + 3);
      FUZZ_CHECK(!tail.empty() && tail[0] == '/' && text.size() >= tail.size() &&
                     text.compare(text.size() - tail.size(), tail.size(), tail) == 0,
                 "strCompressPathName: '%s' does not end in whole components of the path", shown.c_str());
    }
  }
  return 0;
}
