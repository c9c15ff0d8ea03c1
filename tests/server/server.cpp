#include "server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace zqs {
namespace {

// The wake pipe, the listener and standard input come first in the poll set.
constexpr std::size_t kFixedFds = 3;

// Whatever comes on standard input is passed over; only its end counts.
bool stdinEnded() {
  char buf[256];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
}

}  // namespace

Server::~Server() {
  if (listenFd_ >= 0) close(listenFd_);
}

std::uint16_t Server::listen(std::string& err) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    err = std::string("socket: ") + std::strerror(errno);
    return 0;
  }
  // A restart on the port of the last run must not wait for its closed connections.
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(svc_.cfg.port);
  socklen_t len = sizeof a;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 16) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    err = "127.0.0.1:" + std::to_string(svc_.cfg.port) + ": " + std::strerror(errno);
    return 0;
  }
  return ntohs(a.sin_port);
}

void Server::acceptAll() {
  for (;;) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN, or a connection that went away before it was taken
    char addr[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, addr, sizeof addr);
    std::string who = std::string(addr) + ":" + std::to_string(ntohs(peer.sin_port));
    int id = nextId_++;
    const RunConfig& cfg = svc_.cfg;
    bool refused = refused_ < cfg.refuse;
    if (refused) refused_++;
    // A refused connection closes in the run's close form.
    const Faults* faults = refused ? &cfg.faults : cfg.faultsFor(++served_);
    conns_.push_back(std::make_unique<Conn>(fd, id, who, faults, refused, svc_));
  }
}

// What the signal handlers asked: true when one asked to stop.
bool Server::readWake(int wakeFd) {
  bool stop = false;
  char bytes[64];
  ssize_t n;
  while ((n = read(wakeFd, bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < n; i++) {
      if (bytes[i] == kWakeEndStalls)
        for (auto& c : conns_) c->endStall();
      else
        stop = true;
    }
  }
  return stop;
}

std::string Server::run(int wakeFd) {
  auto deadline = svc_.cfg.lifetimeSeconds
                      ? std::optional(Clock::now() + std::chrono::seconds(svc_.cfg.lifetimeSeconds))
                      : std::nullopt;
  std::vector<pollfd> fds;
  std::vector<Conn*> polled;
  std::string why;
  while (why.empty()) {
    fds.assign({{wakeFd, POLLIN, 0}, {listenFd_, POLLIN, 0}, {svc_.cfg.watchStdin ? STDIN_FILENO : -1, POLLIN, 0}});
    polled.clear();
    auto wake = deadline;
    for (auto& c : conns_) {
      if (short ev = c->pollEvents()) {
        fds.push_back({c->fd(), ev, 0});
        polled.push_back(c.get());
      }
      if (auto w = c->wakeAt()) wake = wake ? std::min(*wake, *w) : *w;
    }
    int timeout = -1;
    if (wake) {
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<decltype(ms)>(ms, 0, 60000));
    }
    // What one turn wrote goes in, and its log lines out, before the loop waits.
    svc_.store.endTurn();
    svc_.log.flush();
    int n = poll(fds.data(), fds.size(), timeout);
    svc_.store.beginTurn();
    if (n < 0 && errno != EINTR) {
      why = "error";
      break;
    }
    auto now = Clock::now();
    if (n > 0 && (fds[0].revents & POLLIN) && readWake(wakeFd)) why = "signal";
    if (n > 0 && (fds[1].revents & POLLIN)) acceptAll();
    if (n > 0 && fds[2].revents && stdinEnded()) why = "stdin";
    for (std::size_t i = 0; n > 0 && i < polled.size(); i++)
      if (fds[i + kFixedFds].revents) polled[i]->onEvents(fds[i + kFixedFds].revents);
    for (auto& c : conns_) c->tick(now);
    conns_.remove_if([](const auto& c) { return c->finished(); });
    if (why.empty() && deadline && now >= *deadline) why = "lifetime";
  }
  for (auto& c : conns_) c->end("shutdown");
  conns_.clear();
  svc_.store.endTurn();
  svc_.log.flush();
  return why;
}

}  // namespace zqs
