// Acceptors over an option block, contacts made by hand from an address of
// the loopback network, and the scheduler's wait for the server's call
// played as the scheduler plays it.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "acceptor.h"
#include "commmethod.h"
#include "cusched.h"
#include "session.h"

namespace schedtest {

// A contact towards port on 127.0.0.1 from the address given; its descriptor.
inline int contactFrom(const char* from, int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in me{}, to{};
  me.sin_family = to.sin_family = AF_INET;
  inet_pton(AF_INET, from, &me.sin_addr);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the peer closed fd within ms (what it sent before is passed over).
inline bool closedByPeer(int fd, int ms = 3000) {
  for (int waited = 0; waited < ms; waited += 20) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) != 1) continue;
    char b[256];
    if (recv(fd, b, sizeof b, 0) <= 0) return true;
  }
  return false;
}

inline std::string value(AcceptorObj* a, int which) {
  char v[COMM_VALUE_SIZE] = "unset";
  a->acceptorGetValue(a, which, v);
  return v;
}
inline int port(AcceptorObj* a) { return std::atoi(value(a, COMM_VALUE_LOCAL_PORT).c_str()); }

// The acceptors of a test, deleted before the core goes.
class Acceptors {
 public:
  Acceptors() = default;
  Acceptors(const Acceptors&) = delete;
  Acceptors& operator=(const Acceptors&) = delete;
  ~Acceptors() { clear(); }
  AcceptorObj* keep(AcceptorObj* a) {
    EXPECT_NE(a, nullptr);
    if (a) made_.push_back(a);
    return a;
  }
  // An acceptor over the option block, listening; null when it could not.
  AcceptorObj* listening(clientOptions* options, int nonBlocking = 0, const void* record = nullptr,
                         int* rc = nullptr) {
    AcceptorObj* a = keep(new_AcceptorObj(nullptr, nullptr, COMM_METHOD_TCPIP, nonBlocking, options));
    if (!a) return nullptr;
    int r = a->acceptorInit(a, record);
    if (rc) *rc = r;
    return r == 0 ? a : nullptr;
  }
  void clear() {
    for (AcceptorObj* a : made_) delete_AcceptorObj(a);
    made_.clear();
  }

 private:
  std::vector<AcceptorObj*> made_;
};

// The scheduler's wait for the server's call on the session: made ready
// for an inbound connection, one contact accepted into it and its prompt
// read; the connection is closed without a sign-off. The prompt's code, or
// the failing step's.
inline int awaitPrompt(Sess_o* s, AcceptorObj* a) {
  int rc = cuInboundInit(s);
  if (rc == 0) rc = a->acceptOne(a, s->sessGetCommt(s));
  if (rc != 0) return rc;
  s->sessSetOpenState(s);
  rc = cuRecvSchedPing(s);
  s->sessSetUint8(s, sfAborted, 1);
  s->sessClose(s);
  return rc;
}

}  // namespace schedtest
