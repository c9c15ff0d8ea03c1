// A raw socket client for the stand-in's own tests: bytes in, bytes out,
// with every wait bounded. It knows the frame only as far as reading one
// whole verb needs, and builds test verbs by hand.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/tcp.h>  // the kernel's tcp_info, with its segment counts
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace rawc {

using Bytes = std::vector<std::uint8_t>;

// "00 36 1e a5 ..." (blanks ignored) to bytes.
inline Bytes hex(const std::string& text) {
  Bytes b;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return b;
}

inline std::string toHex(const Bytes& b) {
  std::string s;
  char x[4];
  for (std::size_t i = 0; i < b.size(); i++) {
    std::snprintf(x, sizeof x, i ? " %02x" : "%02x", b[i]);
    s += x;
  }
  return s;
}

// The pieces one after another.
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The two header-only verbs the tests send most.
inline const Bytes kIdentify = {0x00, 0x04, 0x1d, 0xa5};
inline const Bytes kPing = {0x00, 0x04, 0x18, 0xa5};

// A plain verb of the given total length; the body counts up from 0.
inline Bytes plainVerb(std::uint8_t code, std::size_t total = 4) {
  Bytes v(total);
  v[0] = static_cast<std::uint8_t>(total >> 8);
  v[1] = static_cast<std::uint8_t>(total);
  v[2] = code;
  v[3] = 0xA5;
  for (std::size_t i = 4; i < total; i++) v[i] = static_cast<std::uint8_t>(i);
  return v;
}

// A verb under the extended header, total length given.
inline Bytes extVerb(std::uint32_t code, std::uint32_t total) {
  Bytes v(total < 12 ? 12 : total);
  v[2] = 8;
  v[3] = 0xA5;
  for (int i = 0; i < 4; i++) {
    v[4 + i] = static_cast<std::uint8_t>(code >> (24 - 8 * i));
    v[8 + i] = static_cast<std::uint8_t>(total >> (24 - 8 * i));
  }
  for (std::size_t i = 12; i < v.size(); i++) v[i] = static_cast<std::uint8_t>(i);
  return v;
}

class RawClient {
 public:
  enum class End { Open, Eof, Reset };

  explicit RawClient(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawClient() {
    if (fd_ >= 0) close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool send(const Bytes& b) {
    std::size_t done = 0;
    while (done < b.size()) {
      ssize_t n = ::send(fd_, b.data() + done, b.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0) noteError(errno);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Up to n bytes: fewer when the connection ends or the time is up.
  Bytes recvExact(std::size_t n, int timeoutMs = 10000) {
    Bytes b;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (b.size() < n) {
      if (!waitReadable(end)) break;
      std::uint8_t buf[65536];
      ssize_t got = recv(fd_, buf, std::min(sizeof buf, n - b.size()), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        lastErrno_ = got < 0 ? errno : 0;
        if (got < 0) noteError(errno);
        break;
      }
      b.insert(b.end(), buf, buf + got);
    }
    return b;
  }

  // One whole verb, read by its header; none when it does not come whole.
  std::optional<Bytes> recvFrame(int timeoutMs = 10000) {
    Bytes v = recvExact(4, timeoutMs);
    if (v.size() < 4) return std::nullopt;
    std::size_t total = (std::size_t{v[0]} << 8) | v[1];
    if (v[2] == 8) {
      v = cat({v, recvExact(8, timeoutMs)});
      if (v.size() < 12) return std::nullopt;
      total = (std::size_t{v[8]} << 24) | (std::size_t{v[9]} << 16) | (std::size_t{v[10]} << 8) | v[11];
    }
    if (total < v.size()) return std::nullopt;
    v = cat({v, recvExact(total - v.size(), timeoutMs)});
    if (v.size() != total) return std::nullopt;
    return v;
  }

  // Waits for the peer to end the connection, passing over any data. The
  // kernel reports a reset once, to whichever call comes first: one a send
  // or a read here already took counts, as the socket then reads as ended.
  End waitEnd(int timeoutMs = 10000) {
    if (resetSeen_) return End::Reset;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (!waitReadable(end)) return End::Open;
      std::uint8_t buf[4096];
      ssize_t got = recv(fd_, buf, sizeof buf, 0);
      if (got == 0) return End::Eof;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return errno == ECONNRESET ? End::Reset : End::Open;
    }
  }

  // True once a send or a read here has met a reset.
  bool resetSeen() const { return resetSeen_; }

  // True when nothing arrives (and the connection stays) for ms.
  bool quietFor(int ms) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, ms) == 0;
  }

  // Data segments this socket has received (the kernel's own count).
  std::uint32_t dataSegmentsIn() const {
    tcp_info info{};
    socklen_t len = sizeof info;
    getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len);
    return info.tcpi_data_segs_in;
  }

 private:
  bool waitReadable(std::chrono::steady_clock::time_point end) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left < 0) return false;
      pollfd p{fd_, POLLIN, 0};
      int r = poll(&p, 1, static_cast<int>(left));
      if (r > 0) return true;
      if (r == 0 || errno != EINTR) return false;
    }
  }

  void noteError(int err) {
    if (err == ECONNRESET) resetSeen_ = true;
  }

  int fd_ = -1;
  int lastErrno_ = 0;
  bool resetSeen_ = false;
};

}  // namespace rawc
