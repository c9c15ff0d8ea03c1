// Canonical paths, the component walk, network names, the operand array
// and the command-line pre-scan.
#include "operandtext.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "heap.h"
#include "nls.h"
#include "nlsinfo.h"
#include "strutil.h"
#include "zqtypes.h"

static const char trSrcFile[] = "operandtext.cpp";

namespace {

constexpr int kParsingSlots = 20;  // the operand array grows by this many

size_t charSize(const char* p) {
  size_t n = static_cast<size_t>(nlsInfoOrDefault()->charSize());
  // A multi-byte character never runs past the terminator.
  size_t len = 1;
  while (len < n && p[len]) len++;
  return len;
}

bool isSpace(const char* p) { return nlsInfoOrDefault()->isSpace(p) != 0; }

const char* skipSpace(const char* p) {
  while (*p && isSpace(p)) p += charSize(p);
  return p;
}

const char* skipWord(const char* p) {
  while (*p && !isSpace(p)) p += charSize(p);
  return p;
}

}  // namespace

extern "C" void DoCanon(char* path, char delimiter) {
  if (!path || !*path) return;
  std::string_view in(path);
  bool trailing = in.back() == delimiter;
  // Two leading delimiters name a network volume; more than two are one.
  size_t lead = 0;
  while (lead < in.size() && in[lead] == delimiter) lead++;
  std::string out(lead == 2 ? 2 : (lead ? 1 : 0), delimiter);
  size_t prefix = out.size();

  std::vector<std::string_view> parts;
  size_t i = lead, start = lead;
  auto take = [&](size_t end) {
    std::string_view c = in.substr(start, end - start);
    if (c.empty() || c == ".") return;
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
      return;
    }
    parts.push_back(c);
  };
  while (i < in.size()) {
    // Only a single-byte delimiter cuts: a double-byte character is one step.
    size_t n = charSize(path + i);
    if (n == 1 && in[i] == delimiter) {
      take(i);
      start = i + 1;
    }
    i += n;
  }
  take(in.size());

  for (size_t k = 0; k < parts.size(); k++) {
    if (k) out += delimiter;
    out += parts[k];
  }
  // The root keeps its one delimiter: "/a/../" is "/", not "//".
  if (trailing && out.size() > prefix) out += delimiter;
  std::memcpy(path, out.c_str(), out.size() + 1);
}

extern "C" char* parsePath(parsePathState_t* st, const char* path) {
  if (!st) return nullptr;
  if (path) {
    size_t n = std::strlen(path);
    st->cursor = 0;
    st->component[0] = '\0';
    st->tooLong = n >= sizeof st->path;
    st->path[0] = '\0';
    st->delimiter = *path;
    if (!st->tooLong) std::memcpy(st->path, path, n + 1);
    return nullptr;
  }
  if (st->tooLong) return nullptr;
  const char* p = st->path + st->cursor;
  // Consecutive delimiters hold no component between them.
  while (*p == st->delimiter && p[1] == st->delimiter) p++;
  if (!*p || (*p == st->delimiter && !p[1])) {
    st->cursor = std::strlen(st->path);
    return nullptr;
  }
  const char* begin = p;
  if (*p == st->delimiter) p++;
  while (*p && !(*p == st->delimiter && charSize(p) == 1)) p += charSize(p);
  size_t len = static_cast<size_t>(p - begin);
  std::memcpy(st->component, begin, len);
  st->component[len] = '\0';
  st->cursor = static_cast<size_t>(p - st->path);
  return st->component;
}

extern "C" int parseUncName(const char* text, char* server, size_t serverSize, char* share, size_t shareSize,
                            const char** rest) {
  std::string_view t = text ? text : "";
  size_t s1 = t.find('/');
  std::string_view srv = t.substr(0, s1);
  std::string_view shr;
  size_t end = t.size();
  if (s1 != std::string_view::npos) {
    size_t s2 = t.find('/', s1 + 1);
    shr = t.substr(s1 + 1, s2 == std::string_view::npos ? std::string_view::npos : s2 - s1 - 1);
    if (s2 != std::string_view::npos) end = s2;
  }
  if (!server || !share || srv.size() >= serverSize || shr.size() >= shareSize) return RC_PATH_TOO_LONG;
  srv.copy(server, srv.size());
  server[srv.size()] = '\0';
  shr.copy(share, shr.size());
  share[shr.size()] = '\0';
  StrLower(server);
  StrLower(share);
  if (rest) *rest = text ? text + end : nullptr;
  return 0;
}

extern "C" int getParsingSpace(char*** array, int* used, int* capacity) {
  if (*array && *used < *capacity) return 0;
  int grown = (*array ? *capacity : 0) + kParsingSlots;
  // The first growth allocates: the heap logs a resize of no block as a fault.
  size_t bytes = static_cast<size_t>(grown) * sizeof(char*);
  auto** p = static_cast<char**>(*array ? ZQV_REALLOC(*array, bytes) : ZQV_MALLOC(bytes));
  if (!p) {
    ZQV_FREE(*array);
    *array = nullptr;
    *used = 0;
    *capacity = 0;
    return RC_NO_MEMORY;
  }
  for (int i = *array ? *capacity : 0; i < grown; i++) p[i] = nullptr;
  if (!*array) *used = 0;
  *array = p;
  *capacity = grown;
  return 0;
}

namespace {

// The value of "-name=value" that starts at p (just after the '='); the
// cursor ends behind it. 0 or UT_RC_QUOTE.
int readValue(const char** p, std::string& value) {
  value.clear();
  // "-name=" followed by a blank has an empty value, not the next word.
  if (!**p || isSpace(*p)) return 0;
  std::vector<char> buf(std::strlen(*p) + 1);
  int rc = GetQuotedToken(p, buf.data(), buf.size());
  value = buf.data();
  return rc;
}

int storeValue(preScanEntry_t& row, const std::string& value) {
  char* copy = ZQV_STRDUP(value.c_str());
  if (!copy) return RC_NO_MEMORY;
  ZQV_FREE(row.value);  // a later word for the same option wins
  row.value = copy;
  return 0;
}

int quoteError(const std::string& word) {
  nlfprintf(stderr, 1125, word.c_str());
  return 1;
}

}  // namespace

extern "C" int clPreScan(preScanEntry_t* table, const char* text) {
  if (!table) return 0;
  for (preScanEntry_t* r = table; r->optName; r++) r->value = nullptr;
  const char* p = text ? text : "";
  for (p = skipSpace(p); *p; p = skipSpace(p)) {
    if (*p == '"') {
      const char* start = p;
      std::vector<char> buf(std::strlen(p) + 1);
      if (GetQuotedToken(&p, buf.data(), buf.size()) == UT_RC_QUOTE) return quoteError(start);
      continue;
    }
    if (*p != '-') {
      p = skipWord(p);
      continue;
    }
    const char* nameStart = ++p;
    while (*p && *p != '=' && !isSpace(p)) p += charSize(p);
    std::string name(nameStart, static_cast<size_t>(p - nameStart));
    std::string value;
    if (*p == '=') {
      const char* valueStart = ++p;
      if (readValue(&p, value) == UT_RC_QUOTE) return quoteError(valueStart);
    }
    StrUpper(name.data());
    for (preScanEntry_t* r = table; r->optName; r++) {
      if (!Abbrev(name.c_str(), r->optName, r->minLen)) continue;
      if (storeValue(*r, value) != 0) return RC_NO_MEMORY;
      break;
    }
  }
  return 0;
}
