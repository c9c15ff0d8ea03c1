// The icon tests' working directory and library bytes: each test runs in a
// fresh temporary directory (the library is "icons.ncc" in the working
// directory) and builds libraries byte by byte where the layout matters.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace icontest {

using Bytes = std::vector<unsigned char>;

inline void putInt(Bytes* b, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<unsigned char>(u >> (8 * i)));
}

inline Bytes magic() { return Bytes{'N', 'C', 'C', '-', '1', '7', '0', '1'}; }

// One record as the layout gives it: record length, live length, name
// length, name, kind, data.
inline Bytes record(const std::string& name, int kind, const Bytes& data, bool live = true) {
  Bytes r;
  int n = static_cast<int>(name.size()) + 1;
  int d = static_cast<int>(data.size());
  putInt(&r, 12 + n + d);
  putInt(&r, live ? 8 + n + d : 0);
  putInt(&r, n);
  r.insert(r.end(), name.begin(), name.end());
  r.push_back(0);
  putInt(&r, kind);
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

// Indexed picture data: sizes, colour count, palette, indices.
inline Bytes indexedData(int w, int h, int colours, unsigned char fill) {
  Bytes d;
  putInt(&d, w);
  putInt(&d, h);
  putInt(&d, colours);
  d.insert(d.end(), 768, 0);
  d.insert(d.end(), static_cast<std::size_t>(w) * h, fill);
  return d;
}

inline Bytes library(const std::vector<Bytes>& records) {
  Bytes b = magic();
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  putInt(&b, 0);
  return b;
}

inline Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Runs each test in a temporary directory of its own.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqicons.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Files of the directory other than the library.
  std::vector<std::string> strayFiles() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      std::string n = e.path().filename().string();
      if (n != "icons.ncc") out.push_back(n);
    }
    return out;
  }
  std::string dir_;
  std::filesystem::path old_;
};

}  // namespace icontest
