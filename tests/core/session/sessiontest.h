// Small pieces shared by the session-layer tests: byte strings, an
// exact-size heap copy of a verb (so that ASan sees any read past the bytes
// received), and a trace capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "trace.h"

namespace sesstest {

using Bytes = std::vector<unsigned char>;

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline std::string hex(const unsigned char* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02X", p[i]);
    s += b;
  }
  return s;
}
inline std::string hex(const Bytes& b) { return hex(b.data(), b.size()); }

// A heap block of exactly the verb's size.
struct ExactBytes {
  explicit ExactBytes(const Bytes& b) : size(b.size()), p(new unsigned char[b.empty() ? 1 : b.size()]) {
    if (!b.empty()) std::copy(b.begin(), b.end(), p.get());
  }
  size_t size;
  std::unique_ptr<unsigned char[]> p;
};

// Trace lines of the given flags go to a temporary file until text() reads it.
class TraceCapture {
 public:
  explicit TraceCapture(std::initializer_list<int> flags) {
    EXPECT_EQ(new_TraceObject(), 0);
    file_ = std::tmpfile();
    trSet(file_);
    trStartTracing();
    for (int f : flags) Trace[f] = 1;
  }
  ~TraceCapture() { delete_TraceObject(); }  // also closes the file and clears the flags
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) s.append(buf, n);
    std::fseek(file_, 0, SEEK_END);
    return s;
  }
  int count(const std::string& what) {
    std::string t = text();
    int n = 0;
    for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) ++n;
    return n;
  }

 private:
  FILE* file_;
};

}  // namespace sesstest
