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
    const Faults& f = svc_.cfg.faults;
    if (refused_ < f.refuse) {
      refused_++;
      bool rst = f.closeForm == CloseForm::Rst;
      svc_.log.event(id, "refuse", Fields().add("peer", who).add("form", rst ? "rst" : "fin"));
      svc_.store.endSession(svc_.store.beginSession(id, who), {}, "refused");
      if (rst) {
        linger lg{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
      }
      close(fd);
      continue;
    }
    served_++;
    bool faulted = f.faultConns == 0 || served_ <= f.faultConns;
    conns_.push_back(std::make_unique<Conn>(fd, id, who, faulted, svc_));
  }
}

std::string Server::run(int stopFd) {
  auto deadline = svc_.cfg.lifetimeSeconds
                      ? std::optional(Clock::now() + std::chrono::seconds(svc_.cfg.lifetimeSeconds))
                      : std::nullopt;
  std::vector<pollfd> fds;
  std::vector<Conn*> polled;
  std::string why;
  while (why.empty()) {
    fds.assign({{stopFd, POLLIN, 0}, {listenFd_, POLLIN, 0}});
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
    int n = poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) {
      why = "error";
      break;
    }
    auto now = Clock::now();
    if (n > 0 && (fds[0].revents & POLLIN)) why = "signal";
    if (n > 0 && (fds[1].revents & POLLIN)) acceptAll();
    for (std::size_t i = 0; n > 0 && i < polled.size(); i++)
      if (fds[i + 2].revents) polled[i]->onEvents(fds[i + 2].revents);
    for (auto& c : conns_) c->tick(now);
    conns_.remove_if([](const auto& c) { return c->finished(); });
    if (why.empty() && deadline && now >= *deadline) why = "lifetime";
  }
  for (auto& c : conns_) c->end("shutdown");
  conns_.clear();
  return why;
}

}  // namespace zqs
