// Programs of the build that a test runs as another user. The build tree
// may lie under a directory that user cannot enter (a checkout in a
// private home directory, or under a temporary directory of mode 0700), so
// the test copies what it runs, and the shared libraries of the build that
// the program loads, into a directory it made and that user can reach; the
// copy finds those libraries through LD_LIBRARY_PATH naming that directory.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zqtest {

// file copied into dir under its own name with mode; the copy's path, or
// an empty string when it cannot be made.
inline std::string copyInto(const std::string& file, const std::string& dir, mode_t mode = 0755) {
  namespace fs = std::filesystem;
  fs::path to = fs::path(dir) / fs::path(file).filename();
  std::error_code ec;
  if (!fs::copy_file(file, to, fs::copy_options::overwrite_existing, ec)) return {};
  if (chmod(to.c_str(), mode) != 0) return {};
  return to.string();
}

}  // namespace zqtest
