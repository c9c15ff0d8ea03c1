#include "verblog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "verbnames.h"

namespace zqs {

namespace {
constexpr char kHex[] = "0123456789ABCDEF";
}

std::string hexText(std::span<const std::uint8_t> bytes) {
  std::string s;
  for (std::uint8_t b : bytes) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

Fields& Fields::add(std::string_view key, std::string_view value) {
  text_ += ' ';
  text_ += key;
  text_ += '=';
  for (unsigned char c : value) {
    if (c > ' ' && c <= '~' && c != '%') {
      text_ += static_cast<char>(c);
    } else {
      text_ += '%';
      text_ += kHex[c >> 4];
      text_ += kHex[c & 15];
    }
  }
  return *this;
}

Fields& Fields::add(std::string_view key, std::uint64_t value) { return add(key, std::to_string(value)); }

VerbLog::~VerbLog() {
  if (ownFd_) close(fd_);
}

bool VerbLog::open(const std::string& path) {
  if (path.empty()) {
    fd_ = STDOUT_FILENO;
    return true;
  }
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  ownFd_ = fd_ >= 0;
  return ownFd_;
}

void VerbLog::verb(int conn, std::string_view dir, std::uint32_t code, std::size_t length, const Fields& fields) {
  write(std::to_string(conn) + ' ' + std::string(dir) + ' ' + verbName(code) + ' ' + std::to_string(code) + ' ' +
        std::to_string(length) + fields.text());
}

void VerbLog::event(int conn, std::string_view what, const Fields& fields) {
  write(std::to_string(conn) + " ev " + std::string(what) + fields.text());
}

void VerbLog::write(std::string line) {
  line += '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a lost log line must not stop the server
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace zqs
