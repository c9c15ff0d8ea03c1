// Timing helpers for benchmarks that set our code against an outside
// reference: both run in turns within one process, round after round, and
// the medians are compared, so that a busy machine slows both alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

// Nanoseconds that fn takes.
inline double timeNs(const std::function<void()>& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Pair {
  double ours;    // median ns per unit
  double ref;     // median ns per unit of the reference
  double ratio;   // median of the per-round ratios
};

// Runs ours and ref in turns for the given rounds; each returns the
// nanoseconds per unit of one round.
inline Pair sideBySide(int rounds, const std::function<double()>& ours, const std::function<double()>& ref) {
  std::vector<double> a, b, r;
  for (int i = 0; i < rounds; ++i) {
    double x, y;
    if (i % 2 == 0) {  // alternate which one goes first
      y = ours();
      x = ref();
    } else {
      x = ref();
      y = ours();
    }
    a.push_back(y);
    b.push_back(x);
    r.push_back(y / x);
  }
  return {median(a), median(b), median(r)};
}

}  // namespace bench
