// The form of an include/exclude pattern that fnmatch(3) reads the same
// way, for the benchmarks that set our matching beside it. fnmatch has no
// directory wildcard, so "..." becomes "*" and the reference runs without
// FNM_PATHNAME (its "*" then crosses levels as ours does there); a relative
// pattern gets "*/" in front, since ours matches it at any depth.
#pragma once

#include <string>
#include <string_view>

namespace bench {

inline std::string fnmatchForm(std::string_view pat) {
  std::string out = !pat.empty() && pat[0] == '/' ? "" : "*/";
  for (size_t i = 0; i < pat.size(); i++) {
    if (pat.substr(i, 3) == "...") {
      out += '*';
      i += 2;
    } else {
      out += pat[i];
    }
  }
  return out;
}

}  // namespace bench
