#include "pattern.h"

namespace zqs {

// The greedy walk with one point to come back to: after a mismatch the
// last any-string marker takes one more byte. Each step moves the text on
// or the backtrack point on, so the walk ends within pattern x text steps.
bool matchPattern(std::span<const std::uint8_t> p, std::span<const std::uint8_t> t) {
  std::size_t pi = 0, ti = 0;
  std::size_t starP = p.size(), starT = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == kAnyOne || (p[pi] != kAnyString && p[pi] == t[ti]))) {
      pi++, ti++;
    } else if (pi < p.size() && p[pi] == kAnyString) {
      starP = pi++;
      starT = ti;
    } else if (starP != p.size()) {
      pi = starP + 1;
      ti = ++starT;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == kAnyString) pi++;
  return pi == p.size();
}

}  // namespace zqs
