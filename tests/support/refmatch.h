// A reference matcher for include/exclude patterns, for the tests and the
// fuzz target of the compiled matcher: the set of name positions reachable
// after each element, one element at a time, so that it stays polynomial
// however many wildcards a pattern holds.
//   literal   its one byte
//   one       any one byte but the separator
//   class     one of its member bytes
//   star      any run of bytes within one directory level
//   dirWild   nothing, or a separator and anything after it: the separator
//             before "..." belongs to the wildcard and the one after it is
//             a literal, so that "/.../" is one separator, or a separator,
//             anything and a separator
// A pattern that does not start at the root is matched as if "/.../" stood
// before it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace refmatch {

struct Token {
  enum Kind { kLit, kOne, kClass, kStar, kDirWild } kind;
  std::string chars = {};  // the literal byte, or the class members
};

inline bool matches(const std::vector<Token>& toks, const std::string& name) {
  const size_t n = name.size();
  std::vector<char> at(n + 1, 0), next(n + 1);
  at[0] = 1;
  for (const Token& t : toks) {
    std::fill(next.begin(), next.end(), 0);
    bool run = false;        // star: a reachable start in this level so far
    bool slashSeen = false;  // dirWild: a reachable start at a separator so far
    for (size_t i = 0; i <= n; ++i) {
      const bool more = i < n;
      switch (t.kind) {
        case Token::kLit:
          if (at[i] && more && name[i] == t.chars[0]) next[i + 1] = 1;
          break;
        case Token::kOne:
          if (at[i] && more && name[i] != '/') next[i + 1] = 1;
          break;
        case Token::kClass:
          if (at[i] && more && t.chars.find(name[i]) != std::string::npos) next[i + 1] = 1;
          break;
        case Token::kStar:
          run = run || at[i];
          if (run) next[i] = 1;
          if (more && name[i] == '/') run = false;
          break;
        case Token::kDirWild:
          if (at[i] || slashSeen) next[i] = 1;
          if (at[i] && more && name[i] == '/') slashSeen = true;
          break;
      }
    }
    at.swap(next);
  }
  return at[n] != 0;
}

}  // namespace refmatch
