/*
 * Builds log lines in memory and writes them out in batches. Fields turns values into an escaped
 * tail, verb and event put the head of a line before it, and write ends the line and flushes once
 * the buffer is large. The destructor flushes what is left.
 */
#include "verblog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "verbnames.h"

namespace zqs {

namespace {
constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::size_t kFlushAt = 1 << 16;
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
    // Escaping '%' itself keeps the text reversible: "a b%" becomes "a%20b%25".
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
  flush();
  if (ownFd_) close(fd_);
}

bool VerbLog::open(const std::string& path) {
  if (path.empty()) {
    // ownFd_ stays false here, so the destructor leaves standard output open.
    fd_ = STDOUT_FILENO;
    return true;
  }
  // Appending keeps writers that share the file from overwriting each other, and a symbolic link
  // as the last part of the path makes the open fail.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  ownFd_ = fd_ >= 0;
  return ownFd_;
}

void VerbLog::verb(int conn, std::string_view dir, std::uint32_t code, std::size_t length, const Fields& fields) {
  pending_ += std::to_string(conn);
  pending_ += ' ';
  pending_ += dir;
  pending_ += ' ';
  pending_ += verbName(code);
  pending_ += ' ';
  pending_ += std::to_string(code);
  pending_ += ' ';
  pending_ += std::to_string(length);
  write(fields.text());
}

void VerbLog::event(int conn, std::string_view what, const Fields& fields) {
  pending_ += std::to_string(conn);
  pending_ += " ev ";
  pending_ += what;
  write(fields.text());
}

void VerbLog::write(std::string_view tail) {
  pending_ += tail;
  pending_ += '\n';
  // A long stretch without a wait (a large restore) goes out as it grows.
  if (pending_.size() >= kFlushAt) flush();
}

void VerbLog::flush() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    // A write may take only part of the buffer; the next round goes on from done.
    ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a lost log line must not stop the server
    done += static_cast<std::size_t>(n);
  }
  // Lines left after a failed write are dropped here too, not tried again.
  pending_.clear();
}

}  // namespace zqs
