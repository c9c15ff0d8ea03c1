// A relay between the agent and the stand-in on 127.0.0.1 that keeps what
// each side sent, so that a test can read the sign-on's enciphered
// data and, knowing the password, the session key in it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace tcatest {

// Copies bytes between one client at a time and a target port on the loopback address, and appends
// what it reads to a buffer per direction. The constructor binds, listens and starts a thread; run
// then accepts a client, connects to the target and passes data on until the destructor sets stop_
// and joins. The test's thread and the relay's share the two buffers under mutex_ and the atomic
// stop_.
inline sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

class Relay {
 public:
  // Listens on port (0: any).
  Relay(uint16_t target, uint16_t port) : target_(target) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(port);
    socklen_t n = sizeof a;
    // With port 0 the kernel picks one, and getsockname writes it back into a. On failure port()
    // stays 0 and no thread runs.
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 4) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~Relay() {
    stop_ = true;
    // Joined before listen_ is closed, because run still polls it. The 50 ms poll timeout lets an
    // idle run notice stop_.
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  uint16_t port() const { return port_; }
  // The bytes each side sent so far.
  std::vector<unsigned char> fromClient() {
    std::lock_guard<std::mutex> g(mutex_);
    return fromClient_;
  }
  std::vector<unsigned char> fromServer() {
    std::lock_guard<std::mutex> g(mutex_);
    return fromServer_;
  }

 private:
  void run() {
    int client = -1, server = -1;
    while (!stop_) {
      // Rebuilt every round: index 0 is the listener, 1 the client and 2 the server.
      std::vector<pollfd> p = {{listen_, POLLIN, 0}};
      if (client >= 0) p.push_back({client, POLLIN, 0}), p.push_back({server, POLLIN, 0});
      if (poll(p.data(), p.size(), 50) <= 0) continue;
      if ((p[0].revents & POLLIN) && client < 0) {
        client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(target_);
        if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
          close(client);
          close(server);
          client = server = -1;
        }
        // p was built before these sockets existed, so poll again.
        continue;
      }
      for (size_t i = 1; i < p.size(); ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        unsigned char buf[65536];
        ssize_t n = read(p[i].fd, buf, sizeof buf);
        if (n <= 0) {
          close(client);
          close(server);
          client = server = -1;
          // Both descriptors are closed now, so the remaining entries of p are stale.
          break;
        }
        int to = p[i].fd == client ? server : client;
        {
          // Recorded before it is forwarded, so bytes the receiver has seen are already in the
          // buffer.
          std::lock_guard<std::mutex> g(mutex_);
          auto& into = p[i].fd == client ? fromClient_ : fromServer_;
          into.insert(into.end(), buf, buf + n);
        }
        for (ssize_t off = 0; off < n;) {
          ssize_t w = write(to, buf + off, static_cast<size_t>(n - off));
          if (w <= 0) break;
          off += w;
        }
      }
    }
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }

  uint16_t target_;
  uint16_t port_ = 0;
  int listen_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  // Later connections append to the same buffers, with no mark between them.
  std::vector<unsigned char> fromClient_, fromServer_;
};

}  // namespace tcatest
