// Acceptors over the option block of the session tests, contacts made by
// hand from an address of the loopback network, and the scheduler's wait
// for the server's call played as the scheduler plays it.
#pragma once

#include <arpa/inet.h>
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
#include "sessfixture.h"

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
    ssize_t n = recv(fd, b, sizeof b, 0);
    if (n <= 0) return true;
  }
  return false;
}

class AcceptorTest : public SessTest {
 protected:
  void SetUp() override {
    SessTest::SetUp();
    std::snprintf(options()->machineName, sizeof options()->machineName, "NODE1");
    options()->tcpClientPortNum = 0;  // any free port: tests run side by side
  }
  void TearDown() override {
    for (AcceptorObj* a : acceptors) delete_AcceptorObj(a);
    acceptors.clear();
    SessTest::TearDown();
  }
  // An acceptor over the option block, listening; null when it could not.
  AcceptorObj* listening(int nonBlocking = 0, const void* record = nullptr, int* rc = nullptr) {
    AcceptorObj* a = new_AcceptorObj(nullptr, nullptr, COMM_METHOD_TCPIP, nonBlocking, options());
    EXPECT_NE(a, nullptr);
    if (!a) return nullptr;
    acceptors.push_back(a);
    int r = a->acceptorInit(a, record);
    if (rc) *rc = r;
    return r == 0 ? a : nullptr;
  }
  static std::string value(AcceptorObj* a, int which) {
    char v[COMM_VALUE_SIZE] = "unset";
    a->acceptorGetValue(a, which, v);
    return v;
  }
  static int port(AcceptorObj* a) { return std::atoi(value(a, COMM_VALUE_LOCAL_PORT).c_str()); }

  // The scheduler's wait for the server's call on the session: closed, made
  // ready for an inbound connection, one contact accepted into it and its
  // prompt read; the connection is closed without a sign-off. The prompt's
  // code, or the failing step's.
  static int awaitPrompt(Sess_o* s, AcceptorObj* a) {
    int rc = cuInboundInit(s);
    if (rc == 0) rc = a->acceptOne(a, s->sessGetCommt(s));
    if (rc != 0) return rc;
    s->sessSetOpenState(s);
    rc = cuRecvSchedPing(s);
    s->sessSetUint8(s, sfAborted, 1);
    s->sessClose(s);
    return rc;
  }

  std::vector<AcceptorObj*> acceptors;
};

}  // namespace schedtest
