// The client acceptor: where it listens, which contacts it lets in and
// which it closes without stalling, the operator's stop, and the accept
// loop that hands each connection on.
#include "acceptor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "heap.h"
#include "optcommmethod.h"
#include "pool.h"
#include "schedfixture.h"
#include "sessfixture.h"
#include "tcpip.h"
#include "tcpseams.h"

using schedtest::closedByPeer;
using schedtest::contactFrom;
using schedtest::port;
using schedtest::value;

namespace {

// The prompt of node NODE1, whole.
const std::vector<unsigned char> kPrompt = {0x00, 0x0D, 0x26, 0xA5, 0x00, 0x00, 0x00, 0x05, 'N', 'O', 'D', 'E', '1'};

// Keys the operator types at a non-blocking wait, one a look; none once
// they run out.
std::string keys;
int scriptedKey(char* key) {
  if (keys.empty()) return 0;
  *key = keys[0];
  keys.erase(0, 1);
  return 1;
}

class Acceptor : public SessTest {
 protected:
  void SetUp() override {
    SessTest::SetUp();
    options()->tcpClientPortNum = 0;  // any free port: tests run side by side
    keys.clear();
    psSocketFunctions f = *psSystemSocketFunctions();
    f.keyhit = scriptedKey;
    psSetSocketFunctions(&f);
    psTcpLimits l = *psTcpGetLimits();
    l.acceptSleepMs = 20;
    psTcpSetLimits(&l);
  }
  void TearDown() override {
    for (commObj* c : conns) TcpAbort(c);
    conns.clear();
    acceptors.clear();
    psSetSocketFunctions(nullptr);
    SessTest::TearDown();
  }
  AcceptorObj* listening(int nonBlocking = 0, const void* record = nullptr, int* rc = nullptr) {
    return acceptors.listening(options(), nonBlocking, record, rc);
  }
  // A connection object of its own, as a session would hand one in.
  commObj* connection() {
    int pool = mpCreate(16);
    commObj* c = commNewCommMethod(pool, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(commLoad(c, COMM_METHOD_TCPIP), 0);
    setCommInfo(commGetCommInfo(c), options(), COMM_METHOD_TCPIP);
    conns.push_back(c);
    return c;
  }
  static std::string boundAddress(AcceptorObj* a) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(TcpStateOf(a->priv->listener)->sock, reinterpret_cast<sockaddr*>(&addr), &len);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    return text;
  }
  // The contacts the acceptor has closed for want of a whole first verb.
  size_t closedContacts() const {
    const std::string log = errorLog();
    size_t n = 0;
    for (size_t at = log.find("acceptOne: Closed the contact"); at != std::string::npos;
         at = log.find("acceptOne: Closed the contact", at + 1))
      ++n;
    return n;
  }
  std::vector<commObj*> conns;
  schedtest::Acceptors acceptors;
};

// TCPCLIENTADDRESS narrows the listener to that address, port fallback
// included, and no bind of anyone else is changed for it.
TEST_F(Acceptor, ItListensOnTheClientAddressWhenOneIsSet) {
  int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len);
  const int takenPort = ntohs(a.sin_port);
  struct Case {
    const char* label;
    const char* address;
    bool portTaken;
    int rc;
    const char* bound;
  } cases[] = {
      {"no client address: every address", "", false, 0, "0.0.0.0"},
      {"the client address", "127.0.0.1", false, 0, "127.0.0.1"},
      {"the client address, on another port", "127.0.0.1", true, 0, "127.0.0.1"},
      // Not an address of this machine: no listening anywhere else instead.
      {"an address elsewhere", "192.0.2.1", false, RC_TCP_LOST, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::snprintf(options()->tcpClientAddr, sizeof options()->tcpClientAddr, "%s", c.address);
    options()->tcpClientPortNum = c.portTaken ? takenPort : 0;
    int rc = -1;
    AcceptorObj* acc = listening(0, nullptr, &rc);
    EXPECT_EQ(rc, c.rc);
    psSocketFunctions now;
    psLoadSocketFunctions(&now);
    EXPECT_EQ(now.bind, psSystemSocketFunctions()->bind) << "the socket routines are as they were";
    if (!acc) continue;
    EXPECT_EQ(boundAddress(acc), c.bound);
    EXPECT_EQ(value(acc, COMM_VALUE_CLIENT_ADDR), c.address);
    EXPECT_GT(port(acc), 0);
    EXPECT_NE(port(acc), takenPort);
    EXPECT_EQ(value(acc, 7), "unset") << "no other value";
  }
  close(taken);
}

TEST_F(Acceptor, OptionsComeFromARecordOrTheOptionBlock) {
  tcpCommInfo r{};
  std::snprintf(r.clientAddr, sizeof r.clientAddr, "127.0.0.1");
  std::snprintf(r.serverAddr, sizeof r.serverAddr, "127.0.0.1");
  r.buffSize = 32768;
  options()->tcpClientAddr[0] = '\0';  // the block would listen everywhere
  AcceptorObj* a = listening(0, &r);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(boundAddress(a), "127.0.0.1");

  // TREMS takes TCP/IP options, but no transport binds it here.
  for (const void* record : {static_cast<const void*>(nullptr), static_cast<const void*>(&r)}) {
    AcceptorObj* trems = acceptors.keep(new_AcceptorObj(nullptr, nullptr, 12, 0, options()));
    ASSERT_NE(trems, nullptr);
    EXPECT_EQ(trems->acceptorInit(trems, record), RC_COMM_NOT_AVAILABLE);
  }
  EXPECT_NE(errorLog().find("acceptorInit: Error 156 loading comm object."), std::string::npos);
}

// Each contact comes before one from the server that speaks: the one let
// in is the one whose bytes the session reads; a closed one sees its end.
TEST_F(Acceptor, ContactsThatMayNotOrDoNotSpeakAreClosed) {
  const std::vector<unsigned char> longer = {0xFF, 0xFF, 0x26, 0xA5, 0, 0, 0, 5};
  const std::vector<unsigned char> badMagic = {0x00, 0x0D, 0x26, 0x00};
  struct Case {
    const char* label;
    const char* from;
    std::vector<unsigned char> sent;
    bool letIn;
  } cases[] = {
      {"silent", "127.0.0.1", {}, false},
      {"half a header", "127.0.0.1", {0x00, 0x0D, 0x26}, false},
      {"a header without its body", "127.0.0.1", {0x00, 0x0D, 0x26, 0xA5, 0x00, 0x00}, false},
      {"another address", "127.0.0.2", kPrompt, false},
      {"the prompt", "127.0.0.1", kPrompt, true},
      // Refused by the session at its first bytes: nothing more to wait for.
      {"a bad magic byte", "127.0.0.1", badMagic, true},
      {"longer than a session takes", "127.0.0.1", longer, true},
  };
  for (int nonBlocking : {0, 1}) {
    AcceptorObj* a = listening(nonBlocking);
    ASSERT_NE(a, nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (nonBlocking ? ", not blocking" : ""));
      int contact = contactFrom(c.from, port(a));
      ASSERT_GE(contact, 0);
      if (!c.sent.empty()) {
        ASSERT_EQ(send(contact, c.sent.data(), c.sent.size(), 0), static_cast<ssize_t>(c.sent.size()));
      }
      int server = contactFrom("127.0.0.1", port(a));
      ASSERT_EQ(send(server, kPrompt.data(), kPrompt.size(), 0), static_cast<ssize_t>(kPrompt.size()));
      commObj* into = connection();
      const size_t closedBefore = closedContacts();
      ASSERT_EQ(a->acceptOne(a, into), 0);
      // A contact of the server's address kept out was closed once, after
      // its grace (another address is refused before it gets one); the
      // server's came in next without one of its own.
      EXPECT_EQ(closedContacts() - closedBefore, !c.letIn && std::string(c.from) == "127.0.0.1" ? 1u : 0u);
      const auto& expected = c.letIn ? c.sent : kPrompt;
      std::vector<unsigned char> got(expected.size());
      ASSERT_EQ(into->commRead(into, got.data(), static_cast<int>(got.size())), 0);
      EXPECT_EQ(got, expected);
      if (!c.letIn) {
        EXPECT_TRUE(closedByPeer(contact));
      }
      TcpAbort(into);
      if (c.letIn) {
        // The server's contact is the next one in.
        ASSERT_EQ(a->acceptOne(a, into), 0);
        TcpAbort(into);
      }
      close(contact);
      close(server);
    }
  }
  std::string log = errorLog();
  size_t closed = 0;
  for (size_t at = 0; (at = log.find("acceptOne: Closed the contact from 127.0.0.1", at)) != std::string::npos; ++at)
    ++closed;
  EXPECT_EQ(closed, 6u) << "three kinds, twice";
  EXPECT_NE(log.find("Refused a connection from 127.0.0.2"), std::string::npos);
}

TEST_F(Acceptor, TheOperatorEndsTheWait) {
  AcceptorObj* a = listening(1);
  ASSERT_NE(a, nullptr);
  keys = "qq";
  EXPECT_EQ(a->acceptOne(a, connection()), RC_ABORT_BY_USER);
  EXPECT_EQ(TcpStateOf(a->priv->listener)->sock, -1) << "the listener is closed";
  EXPECT_EQ(errorLog().find("acceptOne: Error"), std::string::npos) << "a stop is no error";
  // Listening again, as after a failed listener, takes the next contact.
  ASSERT_EQ(a->acceptorInit(a, nullptr), 0);
  int contact = contactFrom("127.0.0.1", port(a));
  ASSERT_EQ(send(contact, kPrompt.data(), kPrompt.size(), 0), static_cast<ssize_t>(kPrompt.size()));
  EXPECT_EQ(a->acceptOne(a, connection()), 0);
  close(contact);
}

// The accept loop: the first connection is taken, the second refused by
// the starter (and closed), the third taken, and its starter closes the
// listener, which ends the loop.
struct Starter {
  AcceptorObj* acceptor = nullptr;
  std::vector<acceptorConn_t*> kept;
  std::vector<std::string> names;
  std::vector<int> flags;
  int calls = 0;
  static int start(void* context, acceptorConn_t* conn, int flag, const char* name) {
    auto* st = static_cast<Starter*>(context);
    st->names.push_back(name);
    st->flags.push_back(flag);
    if (++st->calls == 2) return 5;
    if (st->calls == 3) st->acceptor->acceptorTerm(st->acceptor);
    st->kept.push_back(conn);
    return 0;
  }
};

TEST_F(Acceptor, TheAcceptLoopHandsOnEachConnection) {
  Starter st;
  int tag = 0;
  AcceptorObj* a = acceptors.keep(new_AcceptorObj(&st, &tag, COMM_METHOD_TCPIP, 0, options()));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->acceptorInit(a, nullptr), 0);
  st.acceptor = a;
  int contacts[3];
  for (int& c : contacts) {
    c = contactFrom("127.0.0.1", port(a));
    ASSERT_EQ(send(c, kPrompt.data(), kPrompt.size(), 0), static_cast<ssize_t>(kPrompt.size()));
  }
  EXPECT_EQ(a->acceptor(a, Starter::start, nullptr), RC_TCP_LOST);
  EXPECT_EQ(st.calls, 3);
  EXPECT_EQ(st.names, std::vector<std::string>(3, "Session Function"));
  EXPECT_EQ(st.flags, std::vector<int>(3, 0));
  ASSERT_EQ(st.kept.size(), 2u);
  EXPECT_TRUE(closedByPeer(contacts[1])) << "the refused connection is closed";
  for (acceptorConn_t* conn : st.kept) {
    EXPECT_EQ(conn->value, &tag);
    std::vector<unsigned char> got(kPrompt.size());
    ASSERT_EQ(conn->comm->commRead(conn->comm, got.data(), static_cast<int>(got.size())), 0);
    EXPECT_EQ(got, kPrompt);
    acceptorFreeConn(conn);
  }
  EXPECT_TRUE(closedByPeer(contacts[0]));
  for (int c : contacts) close(c);
  EXPECT_NE(errorLog().find("Error 5 starting session thread."), std::string::npos);
}

}  // namespace
