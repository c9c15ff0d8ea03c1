// Descriptor and byte helpers of the logs, the file layer and the password
// file: keeping errno, owning a descriptor, writing a whole buffer, making a
// directory with its parents, big-endian record fields, and the numeric
// fields of 1, 2 or 4 bytes that the option block holds.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fdutil {

// Keeps errno across a scope, for routines whose callers read errno after them.
struct ErrnoGuard {
  int saved = errno;
  ErrnoGuard() = default;
  ErrnoGuard(const ErrnoGuard&) = delete;
  ErrnoGuard& operator=(const ErrnoGuard&) = delete;
  ~ErrnoGuard() { errno = saved; }
};

// Owns a descriptor (-1: none) and closes it on the way out.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset(int f = -1) {
    if (fd >= 0) close(fd);
    fd = f;
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// Writes all n bytes, again after an interrupted call. 0, or the errno of
// the write that failed (EIO for one that took nothing).
inline int writeAll(int fd, const void* data, size_t n) {
  auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

inline int writeAll(int fd, const std::string& s) { return writeAll(fd, s.data(), s.size()); }

// Makes dir after its missing parents, split at '/' (trailing ones are
// dropped), each through makeOne(name), which gives 0 or a code. A name that
// stat finds counts as there, whatever it is; a missing name with no '/'
// left is handed to makeOne as it is. 0, or the code of the first failure.
template <typename MakeOne>
int makeDirs(std::string dir, MakeOne&& makeOne) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return 0;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  size_t at = dir.rfind('/');
  if (at != std::string::npos && at > 0) {
    std::string parent = dir.substr(0, at);
    if (stat(parent.c_str(), &st) != 0) {
      int rc = makeDirs(parent, makeOne);
      if (rc != 0) return rc;
    }
  }
  return makeOne(dir.c_str());
}

// Big-endian fields of stored records, most significant byte first.
inline void put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
inline void put32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
inline uint32_t get16(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }
inline uint32_t get32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// A number in a field of the machine's own layout, 1, 2 or 4 bytes wide and
// at any alignment. Reading another width gives 0; storing one writes
// nothing; a stored value keeps its low bytes.
inline int64_t loadField(const void* f, uint32_t width, bool isSigned) {
  // Each branch widens on its own: a conditional of int32_t and uint32_t
  // would read a negative word as unsigned.
  switch (width) {
    case 1: { uint8_t x; std::memcpy(&x, f, 1); return isSigned ? int64_t{static_cast<int8_t>(x)} : int64_t{x}; }
    case 2: { uint16_t x; std::memcpy(&x, f, 2); return isSigned ? int64_t{static_cast<int16_t>(x)} : int64_t{x}; }
    case 4: { uint32_t x; std::memcpy(&x, f, 4); return isSigned ? int64_t{static_cast<int32_t>(x)} : int64_t{x}; }
    default: return 0;
  }
}
inline void storeField(void* f, uint32_t width, int64_t v) {
  switch (width) {
    case 1: { uint8_t x = static_cast<uint8_t>(v); std::memcpy(f, &x, 1); break; }
    case 2: { uint16_t x = static_cast<uint16_t>(v); std::memcpy(f, &x, 2); break; }
    case 4: { uint32_t x = static_cast<uint32_t>(v); std::memcpy(f, &x, 4); break; }
    default: break;
  }
}

}  // namespace fdutil
