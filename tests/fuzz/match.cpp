// The pattern compiler and matcher of include/exclude statements, and the
// single-component matcher.
//
// Input: one parameter byte (the room given to a second compile and to the
// display), then lines: the pattern, then up to eight names.
// Oracles:
// - a compile with less room gives the same program or says there is no
//   room; the display stays inside its buffer;
// - for patterns without character classes, mxMatch agrees with a plain
//   reference matcher over these rules (a pattern that does not start at
//   the root matches at any depth, as if "/.../" stood before it):
//     *    any run of characters within one directory level
//     ?    any one character but the separator
//     /.../  one separator, or a separator, anything, and a separator
// - Match agrees with a reference for its two wildcards (0x18 any run,
//   0x19 any one character), which know no separator.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "match.h"
#include "refmatch.h"

namespace {

using refmatch::Token;

// The reference reading of a class-free pattern; false where the compiler
// must refuse it (a "..." without separators on both sides).
bool tokens(std::string p, std::vector<Token>* out) {
  if (!p.empty() && p[0] != '/') p = "/.../" + p;
  for (size_t i = 0; i < p.size();) {
    if (p.compare(i, 3, "...") == 0) {
      if (out->empty() || out->back().kind != Token::kLit || out->back().chars != "/") return false;
      if (i + 3 >= p.size() || p[i + 3] != '/') return false;
      // The separator before it is part of the wildcard: "/.../" matches a
      // lone separator too.
      out->back() = Token{Token::kDirWild};
      i += 3;
      continue;
    }
    char c = p[i++];
    out->push_back(c == '*' ? Token{Token::kStar} : c == '?' ? Token{Token::kOne} : Token{Token::kLit, {c}});
  }
  return true;
}

bool referenceComponentMatch(const std::string& name, const std::string& pat) {
  const size_t n = name.size();
  std::vector<char> at(n + 1, 0), next(n + 1);
  at[0] = 1;
  for (unsigned char c : pat) {
    std::fill(next.begin(), next.end(), 0);
    bool run = false;
    for (size_t i = 0; i <= n; ++i) {
      if (c == 0x18) {
        run = run || at[i];
        if (run) next[i] = 1;
      } else if (at[i] && i < n && (c == 0x19 || static_cast<unsigned char>(name[i]) == c)) {
        next[i + 1] = 1;
      }
    }
    at.swap(next);
  }
  return at[n] != 0;
}

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (out.size() < 9) {
    size_t nl = text.find('\n', pos);
    std::string line(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    line.resize(std::strlen(line.c_str()));  // the routines read C strings
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return out;
}

}  // namespace

FUZZ_START_CORE_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::HeapBalance heap;
  fuzz::Params in(data, size);
  const uint8_t room = in.byte();
  std::vector<std::string> text = lines(in.rest());
  const std::string& pattern = text[0];

  mxSpecialChars sc{};
  FUZZ_CHECK(mxSetSpecialChars(MX_NAMESPACE_UNIX, &sc) == 0, "special characters");
  // A class takes 33 bytes for three pattern characters; the rest take fewer.
  const int full = static_cast<int>(12 * pattern.size() + 64);
  std::unique_ptr<mxPattern[]> program(new mxPattern[static_cast<size_t>(full)]);
  int length = -1;
  const int rc = mxCompile(pattern.c_str(), program.get(), full, &length, sc, MX_NAMESPACE_UNIX);
  FUZZ_CHECK(rc != MX_RC_NO_ROOM, "no room in %d bytes for %zu pattern bytes", full, pattern.size());
  if (rc == 0) FUZZ_CHECK(length > 4 && length <= full, "program length %d", length);

  const int small = room % (rc == 0 ? length + 2 : 64) + 1;
  std::unique_ptr<mxPattern[]> shortProgram(new mxPattern[static_cast<size_t>(small)]);
  int shortLength = -1;
  int shortRc = mxCompile(pattern.c_str(), shortProgram.get(), small, &shortLength, sc, MX_NAMESPACE_UNIX);
  if (rc == 0 && small >= length) {
    FUZZ_CHECK(shortRc == 0 && shortLength == length &&
                   std::memcmp(shortProgram.get(), program.get(), static_cast<size_t>(length)) == 0,
               "with %d bytes of room the program differs", small);
  } else {
    FUZZ_CHECK(shortRc == MX_RC_NO_ROOM || (rc != 0 && shortRc == rc),
               "with %d bytes of room rc %d (with enough room %d)", small, shortRc, rc);
  }

  std::vector<Token> toks;
  const bool classFree = pattern.find('[') == std::string::npos;
  const bool refOk = classFree && tokens(pattern, &toks);
  if (classFree) FUZZ_CHECK((rc == 0) == refOk, "compile rc %d where the reference %s it", rc,
                            refOk ? "takes" : "refuses");

  if (rc == 0) {
    const int shown = room % 128 + 1;
    std::unique_ptr<char[]> display(new char[static_cast<size_t>(shown)]);
    int drc = mxDisplayPattern(program.get(), display.get(), shown);
    FUZZ_CHECK(drc == 0 || drc == MX_RC_NO_ROOM, "display rc %d", drc);
    FUZZ_CHECK(strnlen(display.get(), static_cast<size_t>(shown)) < static_cast<size_t>(shown),
               "display not terminated in %d bytes", shown);
  }

  std::string component = pattern;
  for (char& c : component) c = c == '*' ? '\x18' : c == '?' ? '\x19' : c;
  for (size_t k = 1; k < text.size(); ++k) {
    const std::string& name = text[k];
    if (rc == 0) {
      int got = mxMatch(program.get(), name.c_str(), sc);
      if (refOk) FUZZ_CHECK(got == (refmatch::matches(toks, name) ? 1 : 0), "pattern and name %zu: mxMatch says %d",
                            k, got);
    }
    int got = Match(name.data(), static_cast<int>(name.size()), component.data(), static_cast<int>(component.size()));
    FUZZ_CHECK(got == (referenceComponentMatch(name, component) ? 1 : 0), "component match of name %zu says %d", k,
               got);
  }
  heap.check();
  return 0;
}
