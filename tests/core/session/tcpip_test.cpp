// The TCP/IP transport against peers inside the test, all on 127.0.0.1.
#include "tcpip.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "commfixture.h"
#include "optobject.h"
#include "securesock.h"
#include "sessiontest.h"
#include "verbframe.h"

using namespace sesstest;

namespace {

// ---------------------------------------------------------------------------
// Peers

int localSocket() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_GE(fd, 0);
  return fd;
}

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

int portOf(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

struct Listener {
  explicit Listener(int backlog = 16) : fd(localSocket()) {
    sockaddr_in a = loopback(0);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(fd, backlog), 0);
    port = portOf(fd);
  }
  ~Listener() { close(fd); }
  // One connection, waiting at most two seconds.
  int acceptOne() {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) return -1;
    return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  int fd;
  int port = 0;
};

// A port nothing listens on.
int closedPort() {
  int fd = localSocket();
  sockaddr_in a = loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int port = portOf(fd);
  close(fd);
  return port;
}

int connectTo(int port) {
  int fd = localSocket();
  sockaddr_in a = loopback(port);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

// Reads what arrives within the time: up to n bytes.
Bytes drain(int fd, size_t n, int ms = 2000) {
  Bytes out;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (out.size() < n) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    end - std::chrono::steady_clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) != 1) break;
    unsigned char buf[65536];
    ssize_t r = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    if (r <= 0) break;
    out.insert(out.end(), buf, buf + r);
  }
  return out;
}

// A forked peer that runs body on a descriptor and ends; the parent reaps
// it by pid within a bounded time.
struct Peer {
  Peer(int fd, const std::function<int(int)>& body) {
    pid = fork();
    if (pid == 0) _exit(body(fd));
    close(fd);
  }
  int wait(int ms = 5000) {
    int st = 0;
    for (int i = 0; i < ms / 10; ++i) {
      if (waitpid(pid, &st, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    pid = -1;
    return -1;
  }
  ~Peer() {
    if (pid > 0) wait();
  }
  pid_t pid;
};

void pause(int ms) {
  timespec t{0, ms * 1000000L};
  nanosleep(&t, nullptr);
}

Bytes verbOf(uint32_t code, const Bytes& body) {
  Bytes v(4);
  SetTwo(v.data(), static_cast<unsigned>(4 + body.size()));
  v[2] = static_cast<unsigned char>(code);
  v[3] = 0xA5;
  v.insert(v.end(), body.begin(), body.end());
  return v;
}

Bytes extendedVerbOf(uint32_t code, uint32_t body) {
  Bytes v(VERB_EXT_HDR_LEN + body);
  verbBuilder_t b;
  EXPECT_EQ(cuBeginVerb(&b, v.data(), static_cast<uint32_t>(v.size()), code, VERB_EXT_HDR_LEN), 0);
  unsigned char* d = cuReserveData(&b, body);
  for (uint32_t i = 0; d && i < body; ++i) d[i] = static_cast<unsigned char>(i * 13 + 5);
  uint32_t len = 0;
  EXPECT_EQ(cuEndVerb(&b, &len), 0);
  return v;
}

int readThrough(void* ctx, unsigned char* buf, int n) {
  auto* o = static_cast<commObj*>(ctx);
  return o->commRead(o, buf, n);
}

// ---------------------------------------------------------------------------
// Socket routines that count and misbehave on request

struct Fakes {
  int sockets = 0, connects = 0, lookups = 0, recvs = 0, accepts = 0;
  int connectErr = 0;   // connect fails with this
  int soError = -1;     // SO_ERROR reports this (with a connect in progress)
  int acceptErr = 0;    // accept fails with this
  int bindErr = 0;      // bind of a given port fails with this
  int foreignFd = -2;   // the first accepted descriptor looks as if from 192.0.2.7
  bool foreignNext = false;
  int grantHalf = 0;    // buffer sizes read back at half of what was set
  std::vector<std::pair<int, int>> bufferSets;  // (option, value) of every set
  int lookupAgain = 0;  // EAI_AGAIN answers before the real one
  std::string keys;     // what the keyboard gives, one key per look
  // A stream served in place of the socket's: the first receive gives at
  // most `cut` bytes, later ones all that is asked; the end reads as a
  // peer that left.
  bool scripted = false;
  Bytes script;
  size_t at = 0, cut = 0;
  int served = 0, kitReads = 0;
};
Fakes fk;
const psSocketFunctions& sys() { return *psSystemSocketFunctions(); }

int fSocket(int d, int t, int p) {
  ++fk.sockets;
  return sys().socket(d, t, p);
}
int fConnect(int fd, const sockaddr* a, socklen_t l) {
  ++fk.connects;
  if (fk.connectErr) {
    errno = fk.connectErr;
    return -1;
  }
  return sys().connect(fd, a, l);
}
int fBind(int fd, const sockaddr* a, socklen_t l) {
  if (fk.bindErr && reinterpret_cast<const sockaddr_in*>(a)->sin_port != 0) {
    errno = fk.bindErr;
    return -1;
  }
  return sys().bind(fd, a, l);
}
int fAccept(int fd, sockaddr* a, socklen_t* l) {
  ++fk.accepts;
  if (fk.acceptErr) {
    errno = fk.acceptErr;
    return -1;
  }
  int r = sys().accept(fd, a, l);
  if (r >= 0 && fk.foreignNext) {
    fk.foreignFd = r;
    fk.foreignNext = false;
  }
  return r;
}
ssize_t serveScript(void* b, size_t n) {
  size_t k = std::min(n, fk.script.size() - fk.at);
  if (fk.served++ == 0) k = std::min(k, fk.cut);
  std::memcpy(b, fk.script.data() + fk.at, k);
  fk.at += k;
  return static_cast<ssize_t>(k);
}
ssize_t fRecv(int fd, void* b, size_t n, int f) {
  ++fk.recvs;
  return fk.scripted ? serveScript(b, n) : sys().recv(fd, b, n, f);
}
// A secure-socket object whose kit reads the script.
int kitRecv(SslSocketObj*, void* b, int n) {
  ++fk.kitReads;
  return static_cast<int>(serveScript(b, static_cast<size_t>(n)));
}
int kitSend(SslSocketObj*, const void*, int n) { return n; }
int fSetsockopt(int fd, int level, int name, const void* v, socklen_t l) {
  if (level == SOL_SOCKET && (name == SO_SNDBUF || name == SO_RCVBUF))
    fk.bufferSets.emplace_back(name, *static_cast<const int*>(v));
  return sys().setsockopt(fd, level, name, v, l);
}
int fGetsockopt(int fd, int level, int name, void* v, socklen_t* l) {
  if (level == SOL_SOCKET && name == SO_ERROR && fk.soError >= 0) {
    *static_cast<int*>(v) = fk.soError;
    return 0;
  }
  if (level == SOL_SOCKET && (name == SO_SNDBUF || name == SO_RCVBUF) && fk.grantHalf) {
    int last = 0;
    for (auto& [opt, val] : fk.bufferSets)
      if (opt == name) last = val;
    *static_cast<int*>(v) = last / 2;
    return 0;
  }
  return sys().getsockopt(fd, level, name, v, l);
}
int fGetpeername(int fd, sockaddr* a, socklen_t* l) {
  int r = sys().getpeername(fd, a, l);
  if (r == 0 && fd == fk.foreignFd) {
    inet_pton(AF_INET, "192.0.2.7", &reinterpret_cast<sockaddr_in*>(a)->sin_addr);
    fk.foreignFd = -2;  // the descriptor number comes round again
  }
  return r;
}
int fGetaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
  ++fk.lookups;
  if (fk.lookupAgain > 0) {
    --fk.lookupAgain;
    return EAI_AGAIN;
  }
  // Names of the test resolve to the loopback address without a resolver.
  if (std::string(node) == "server.test") return sys().getaddrinfo("127.0.0.1", service, hints, res);
  return EAI_NONAME;
}
int fKeyhit(char* key) {
  if (fk.keys.empty()) return 0;
  *key = fk.keys[0];
  fk.keys.erase(0, 1);
  return 1;
}

// Keys for a non-blocking accept that must not wait long: nothing for a
// while, then the operator's stop.
std::string stopAfter(int looks) { return std::string(static_cast<size_t>(looks), '.') + "qq"; }

class Tcp : public CommTest {
 protected:
  void SetUp() override {
    CommTest::SetUp();
    fk = Fakes{};
    psSocketFunctions f = sys();
    f.socket = fSocket;
    f.connect = fConnect;
    f.bind = fBind;
    f.accept = fAccept;
    f.recv = fRecv;
    f.setsockopt = fSetsockopt;
    f.getsockopt = fGetsockopt;
    f.getpeername = fGetpeername;
    f.getaddrinfo = fGetaddrinfo;
    f.keyhit = fKeyhit;
    psSetSocketFunctions(&f);
    psTcpLimits l = {400, 400, 200, 20, 20, 4, 5};
    psTcpSetLimits(&l);
  }
  void TearDown() override {
    useGuiClient(false);
    CommTest::TearDown();
  }
  // The graphical client types run their sockets without blocking.
  void useGuiClient(bool on) {
    if (on && !gui) {
      gui = new_optionObject(ctGUIBackup, nullptr);
      ASSERT_NE(gui, nullptr);
      optionObjectP = gui;
    } else if (!on && gui) {
      optionObjectP = nullptr;
      delete_optionObject(gui);
      gui = nullptr;
    }
  }
  // A connected client object and the server side's descriptor.
  commObj* connected(Listener& l, int* serverFd, int buffSize = 31744) {
    commObj* o = make(l.port, "127.0.0.1", buffSize);
    EXPECT_EQ(o->commOpen(o), 0);
    *serverFd = l.acceptOne();
    EXPECT_GE(*serverFd, 0);
    return o;
  }
  optionObject* gui = nullptr;
};

// ---------------------------------------------------------------------------
// Connecting

TEST_F(Tcp, ARefusedConnectionIsTriedFiveTimes) {
  TraceCapture trace({TR_COMM});
  commObj* o = make(closedPort());
  EXPECT_EQ(o->commOpen(o), RC_TCP_LOST);
  EXPECT_EQ(fk.sockets, 5);
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(trace.count("ECONNREFUSED. Re-trying connect " + std::to_string(i) + "\n"), 1) << i;
  EXPECT_EQ(trace.count("ECONNREFUSED after 5 attempts"), 1);
  EXPECT_EQ(o->lastError, ECONNREFUSED) << "the reason the user is told";
  EXPECT_EQ(TcpStateOf(o)->sock, -1);
  EXPECT_EQ(TcpStateOf(o)->sendBuf, nullptr);
}

// A connect in progress ends when the socket polls writable; only the
// socket's error says whether it worked.
TEST_F(Tcp, AnAttemptThatEndsWritableIsJudgedBySoError) {
  Listener l;
  struct {
    int soError;
    int rc;
    int attempts;
  } cases[] = {{ECONNREFUSED, RC_TCP_LOST, 5}, {EHOSTUNREACH, RC_TCP_LOST, 1}, {ENETUNREACH, RC_TCP_LOST, 1}};
  for (const auto& c : cases) {
    fk.sockets = 0;
    fk.connectErr = EINPROGRESS;
    fk.soError = c.soError;
    commObj* o = make(l.port);
    EXPECT_EQ(o->commOpen(o), c.rc) << c.soError;
    EXPECT_EQ(fk.sockets, c.attempts) << c.soError;
    EXPECT_EQ(TcpStateOf(o)->connected, 0);
  }
}

TEST_F(Tcp, AServerThatNeverCompletesTimesOut) {
  Listener l(0);
  int filler = localSocket();  // takes the one place in the queue
  fcntl(filler, F_SETFL, O_NONBLOCK);
  sockaddr_in a = loopback(l.port);
  connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a);
  pause(50);
  commObj* o = make(l.port);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(o->commOpen(o), RC_TCP_LOST);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(ms, 350) << "the attempt ran to its time limit";
  // One attempt, tried once: a time-out is not a refusal.
  EXPECT_EQ(fk.sockets, 1);
  EXPECT_EQ(fk.connects, 1);
  EXPECT_EQ(o->lastError, ETIMEDOUT);
  close(filler);
}

TEST_F(Tcp, ServerAddressLookup) {
  Listener l;
  struct {
    const char* address;
    int again;
    int rc;
    int lookups;
  } cases[] = {
      {"127.0.0.1", 0, 0, 0},
      {"server.test", 0, 0, 1},
      {"server.test", 2, 0, 3},
      {"nosuch.test", 0, RC_TCP_NO_ADDRESS, 1},
      {"server.test", 1000, RC_TCP_NO_ADDRESS, -1},  // the resolver never gets ready
  };
  for (const auto& c : cases) {
    fk.lookups = 0;
    fk.lookupAgain = c.again;
    commObj* o = make(l.port, c.address);
    EXPECT_EQ(o->commOpen(o), c.rc) << c.address << " " << c.again;
    // A failed look-up keeps the resolver's own (negative) code as the reason.
    if (c.rc == RC_TCP_NO_ADDRESS) {
      EXPECT_LT(o->lastError, 0) << c.address;
    } else {
      EXPECT_EQ(o->lastError, 0) << c.address;
    }
    if (c.lookups >= 0) {
      EXPECT_EQ(fk.lookups, c.lookups) << c.address << " " << c.again;
    }
    if (c.rc == 0) close(l.acceptOne());
    TcpClose(o);
  }
}

TEST_F(Tcp, AnUnsupportedWindowFallsBackTo32K) {
  TraceCapture trace({TR_COMM});
  Listener l;
  fk.grantHalf = 1;
  commObj* o = make(l.port);
  info(o)->windowSize = 70000;
  ASSERT_EQ(o->commOpen(o), 0);
  EXPECT_EQ(info(o)->windowSize, 32768);
  std::vector<std::pair<int, int>> expected = {
      {SO_SNDBUF, 70000}, {SO_RCVBUF, 70000}, {SO_SNDBUF, 32768}, {SO_RCVBUF, 32768}};
  // Behind these, loopback's large segments may raise the send buffer.
  ASSERT_GE(fk.bufferSets.size(), expected.size());
  fk.bufferSets.resize(expected.size());
  EXPECT_EQ(fk.bufferSets, expected);
  EXPECT_EQ(trace.count("is not supported by your system"), 1);
  close(l.acceptOne());
}

// ---------------------------------------------------------------------------
// Sending

TEST_F(Tcp, AWriteLargerThanTheBufferSendsOnlyFullBuffers) {
  Listener l;
  int server = -1;
  commObj* o = connected(l, &server, 1000);
  Bytes data(1500);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
  ASSERT_EQ(o->commWrite(o, data.data(), 1500), 0);
  EXPECT_EQ(drain(server, 1500, 200).size(), 1000u) << "the first full buffer went out";
  EXPECT_EQ(TcpStateOf(o)->sendLen, 500u);
  ASSERT_EQ(o->commFlush(o), 0);
  EXPECT_EQ(drain(server, 500), Bytes(data.begin() + 1000, data.end()));
  close(server);
}

// Far more than the socket buffers hold: a reader at the other end gets
// every byte in order.
TEST_F(Tcp, ALargeTransferArrivesWhole) {
  for (bool gui : {false, true}) {
    useGuiClient(gui);
    Listener l;
    int server = -1;
    commObj* o = connected(l, &server, 31744);
    Bytes data(3 * 1024 * 1024 + 17);
    std::mt19937 rng(gui ? 2 : 1);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    Peer reader(server, [&](int fd) {
      Bytes got = drain(fd, data.size(), 20000);
      return got == data ? 0 : 1;
    });
    for (size_t at = 0; at < data.size(); at += 50000)
      ASSERT_EQ(o->commWrite(o, data.data() + at, static_cast<int>(std::min<size_t>(50000, data.size() - at))), 0);
    ASSERT_EQ(o->commFlush(o), 0);
    EXPECT_EQ(reader.wait(20000), 0) << (gui ? "non-blocking" : "blocking");
    TcpClose(o);
  }
}

TEST_F(Tcp, SendingToAPeerThatLeftFailsWithoutSigpipe) {
  Listener l;
  int server = -1;
  commObj* o = connected(l, &server);
  close(server);
  Bytes chunk(4096, 'x');
  int rc = 0;
  for (int i = 0; i < 100 && rc == 0; ++i) {
    ASSERT_EQ(o->commWrite(o, chunk.data(), 4096), 0);
    rc = o->commFlush(o);
    if (rc == 0) pause(5);
  }
  EXPECT_EQ(rc, RC_TCP_LOST) << "still alive: no SIGPIPE";
  // After the close nothing can be sent or read.
  EXPECT_EQ(o->commClose(o), 0);
  EXPECT_EQ(o->commWrite(o, chunk.data(), 10), RC_TCP_LOST);
  EXPECT_EQ(o->commFlush(o), 0) << "nothing is buffered";
  unsigned char b[4];
  EXPECT_EQ(o->commRead(o, b, 4), RC_TCP_LOST);
}

TEST_F(Tcp, AnAbortedTransportNeitherSendsNorReceives) {
  Listener l;
  int server = -1;
  commObj* o = connected(l, &server);
  ASSERT_EQ(o->commWrite(o, reinterpret_cast<const unsigned char*>("held"), 4), 0);
  EXPECT_EQ(psTcpShutDown(o), 0);
  EXPECT_EQ(o->commFlush(o), RC_TCP_ABORTED);
  unsigned char b[4];
  int before = fk.recvs;
  EXPECT_EQ(o->commRead(o, b, 4), RC_TCP_ABORTED);
  EXPECT_EQ(fk.recvs, before);
  o->commAbort(o);
  EXPECT_EQ(TcpStateOf(o)->sock, -1);
  EXPECT_EQ(o->commRead(o, b, 4), RC_TCP_ABORTED);
  EXPECT_EQ(fk.recvs, before) << "no recv after the abort";
  EXPECT_TRUE(drain(server, 4, 100).empty()) << "what was buffered never went out";
  close(server);
}

// ---------------------------------------------------------------------------
// Receiving

TEST_F(Tcp, AVerbSentOneByteAtATimeArrivesWhole) {
  for (bool gui : {false, true}) {
    useGuiClient(gui);
    Listener l;
    int server = -1;
    commObj* o = connected(l, &server);
    Bytes verb = verbOf(VB_SignOnResp, bytesOf("0123456789abcdefghijklmnopqrstuvwxyz"));
    Peer writer(server, [&](int fd) {
      for (unsigned char c : verb) {
        if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) return 1;
        pause(1);
      }
      return 0;
    });
    Bytes buffer(VERB_BUFFER_SIZE);
    verbHeader_t h;
    ASSERT_EQ(cuReadVerb(readThrough, o, buffer.data(), VERB_BUFFER_SIZE, &h), 0);
    EXPECT_EQ(h.length, verb.size());
    EXPECT_TRUE(std::equal(verb.begin(), verb.end(), buffer.begin()));
    EXPECT_EQ(writer.wait(), 0);
    TcpClose(o);
  }
}

TEST_F(Tcp, AConnectionDroppedMidVerbIsLost) {
  TraceCapture trace({TR_COMM});
  Listener l;
  int server = -1;
  commObj* o = connected(l, &server);
  Bytes verb = verbOf(VB_Data, Bytes(96, 0x11));
  Peer dropper(server, [&](int fd) {
    send(fd, verb.data(), 54, MSG_NOSIGNAL);
    return 0;  // the descriptor closes with the process
  });
  EXPECT_EQ(dropper.wait(), 0);
  Bytes buffer(VERB_BUFFER_SIZE);
  verbHeader_t h;
  EXPECT_EQ(cuReadVerb(readThrough, o, buffer.data(), VERB_BUFFER_SIZE, &h), RC_TCP_LOST);
  // Given up once, after the one grace the silent end gets.
  EXPECT_EQ(trace.count("Attempting to recover from 0 byte read"), 1);
  EXPECT_EQ(trace.count("Unable to recover from 0 byte read"), 1);
}

// Verbs of every framing, as one stream cut in two at every byte: each
// verb is read whole and once, whatever the receive buffer's size, the
// largest receive or the route (the secure socket's kit). With the default
// buffer a small verb costs no receive of its own: one for the whole
// stream, two when it is cut.
TEST_F(Tcp, AStreamCutAtAnyByteIsReadVerbByVerb) {
  const std::vector<Bytes> verbs = {verbOf(VB_Ping, {}), verbOf(VB_SignOnResp, Bytes(40, 0x3c)),
                                    extendedVerbOf(VB_ExtendedData, 60), verbOf(VB_Data, Bytes(100, 0x5a))};
  Bytes stream;
  for (const auto& v : verbs) stream.insert(stream.end(), v.begin(), v.end());
  struct {
    int buffSize;
    uint32_t maxRecv;  // the test flag's largest receive; 0: the default
    bool kit;
  } cases[] = {{31744, 0, false}, {16, 0, false}, {31744, 3, false}, {31744, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("buffer " + std::to_string(c.buffSize) + " receive " + std::to_string(c.maxRecv) +
                 (c.kit ? " kit" : ""));
    trTestVec[TT_MAXTCPRECVSIZE] = trTestEntry{};
    if (c.maxRecv) {
      trTestVec[TT_MAXTCPRECVSIZE].set = 1;
      trTestVec[TT_MAXTCPRECVSIZE].value = c.maxRecv;
    }
    Listener l;
    int server = -1;
    commObj* o = connected(l, &server, c.buffSize);
    if (c.kit) {
      auto* k = static_cast<SslSocketObj*>(zqvCalloc(1, sizeof(SslSocketObj), __FILE__, __LINE__));
      k->recv = kitRecv;
      k->send = kitSend;
      TcpStateOf(o)->ssl = k;  // freed by the close
    }
    fk.scripted = true;
    fk.script = stream;
    for (size_t cut = 1; cut <= stream.size(); ++cut) {
      fk.at = 0;
      fk.cut = cut;
      fk.served = fk.recvs = fk.kitReads = 0;
      Bytes buffer(VERB_BUFFER_SIZE);
      for (const auto& v : verbs) {
        verbHeader_t h{};
        ASSERT_EQ(cuReadVerb(readThrough, o, buffer.data(), VERB_BUFFER_SIZE, &h), 0) << cut;
        ASSERT_EQ(h.length, v.size()) << cut;
        ASSERT_TRUE(std::equal(v.begin(), v.end(), buffer.begin())) << cut;
      }
      EXPECT_EQ(fk.at, stream.size()) << cut;
      EXPECT_EQ(TcpStateOf(o)->recvStart, TcpStateOf(o)->recvEnd) << "nothing left over at " << cut;
      EXPECT_EQ(c.kit ? fk.recvs : fk.kitReads, 0) << cut;
      if (c.buffSize == 31744 && !c.maxRecv && !c.kit) {
        EXPECT_EQ(fk.recvs, cut < stream.size() ? 2 : 1) << cut;
      }
    }
    fk.scripted = false;
    TcpClose(o);
    close(server);
  }
}

// The peer leaves inside the second verb, whose start came in the same
// receive as the whole first: the first is served, the second is lost.
TEST_F(Tcp, APeerLeavingInsideAVerbLosesOnlyThatVerb) {
  const Bytes first = verbOf(VB_Ping, {}), second = verbOf(VB_SignOnResp, Bytes(40, 0x3c));
  for (size_t part : {size_t{2}, size_t{20}}) {
    SCOPED_TRACE(part);
    Listener l;
    int server = -1;
    commObj* o = connected(l, &server);
    fk.scripted = true;
    fk.script = first;
    fk.script.insert(fk.script.end(), second.begin(), second.begin() + static_cast<long>(part));
    fk.at = fk.served = 0;
    fk.cut = fk.script.size();
    Bytes buffer(VERB_BUFFER_SIZE);
    verbHeader_t h{};
    ASSERT_EQ(cuReadVerb(readThrough, o, buffer.data(), VERB_BUFFER_SIZE, &h), 0);
    EXPECT_EQ(h.code, VB_Ping);
    EXPECT_EQ(cuReadVerb(readThrough, o, buffer.data(), VERB_BUFFER_SIZE, &h), RC_TCP_LOST);
    fk.scripted = false;
    TcpClose(o);
    close(server);
  }
}

// The connection moves to another object with verbs read ahead: they are
// served there, in order and once, without a receive; the object it left
// is closed and serves nothing.
TEST_F(Tcp, VerbsReadAheadMoveWithTheConnection) {
  Listener l;
  int server = -1;
  commObj* from = connected(l, &server);
  commObj* to = make(l.port);
  const std::vector<Bytes> verbs = {verbOf(VB_Ping, {}), verbOf(VB_SignOnResp, bytesOf("moved along")),
                                    extendedVerbOf(VB_ExtendedData, 30), verbOf(VB_Identify, {})};
  Bytes three;
  for (int i = 0; i < 3; ++i) three.insert(three.end(), verbs[i].begin(), verbs[i].end());
  ASSERT_EQ(send(server, three.data(), three.size(), MSG_NOSIGNAL), static_cast<ssize_t>(three.size()));
  pollfd p{TcpStateOf(from)->sock, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  pause(20);  // all three are in
  Bytes buffer(VERB_BUFFER_SIZE);
  verbHeader_t h{};
  ASSERT_EQ(cuReadVerb(readThrough, from, buffer.data(), VERB_BUFFER_SIZE, &h), 0);
  EXPECT_EQ(h.code, VB_Ping);
  EXPECT_EQ(fk.recvs, 1);
  commCopyComm(from, to);
  for (int i = 1; i < 3; ++i) {
    ASSERT_EQ(cuReadVerb(readThrough, to, buffer.data(), VERB_BUFFER_SIZE, &h), 0) << i;
    ASSERT_EQ(h.length, verbs[i].size()) << i;
    EXPECT_TRUE(std::equal(verbs[i].begin(), verbs[i].end(), buffer.begin())) << i;
  }
  EXPECT_EQ(fk.recvs, 1) << "served from what was read ahead";
  EXPECT_EQ(from->commRead(from, buffer.data(), 4), RC_TCP_LOST);
  EXPECT_EQ(fk.recvs, 1);
  ASSERT_EQ(send(server, verbs[3].data(), verbs[3].size(), MSG_NOSIGNAL), 4);
  ASSERT_EQ(cuReadVerb(readThrough, to, buffer.data(), VERB_BUFFER_SIZE, &h), 0);
  EXPECT_EQ(h.code, VB_Identify);
  close(server);
}

// A look at what arrived takes nothing: what was read ahead comes first,
// then what waits on the socket, and the reads that follow get it all; a
// peer that left is told from one that has sent nothing yet.
TEST_F(Tcp, APeekTakesNothing) {
  Listener l;
  int server = -1;
  commObj* o = connected(l, &server);
  unsigned char seen[32] = {};
  EXPECT_EQ(TcpPeek(o, seen, sizeof seen), 0) << "nothing sent yet";
  const Bytes sent = bytesOf("abcdefgh");
  ASSERT_EQ(send(server, sent.data(), 5, MSG_NOSIGNAL), 5);
  ASSERT_EQ(psIsSocketReady(o, 2, 2, 0), 1);
  pause(20);
  Bytes two(2);
  fk.recvs = 0;
  ASSERT_EQ(o->commRead(o, two.data(), 2), 0);
  EXPECT_EQ(fk.recvs, 1) << "\"cde\" stays read ahead";
  ASSERT_EQ(send(server, sent.data() + 5, 3, MSG_NOSIGNAL), 3);
  ASSERT_EQ(psIsSocketReady(o, 2, 2, 0), 1);
  pause(20);
  EXPECT_EQ(TcpPeek(o, seen, 2), 2);
  EXPECT_EQ(std::string(seen, seen + 2), "cd");
  EXPECT_EQ(TcpPeek(o, seen, sizeof seen), 6);
  EXPECT_EQ(std::string(seen, seen + 6), "cdefgh");
  Bytes rest(6);
  ASSERT_EQ(o->commRead(o, rest.data(), 6), 0);
  EXPECT_EQ(rest, bytesOf("cdefgh"));
  close(server);
  ASSERT_EQ(psIsSocketReady(o, 2, 2, 0), 1);
  EXPECT_EQ(TcpPeek(o, seen, sizeof seen), -1) << "the peer left";
  o->commClose(o);
  EXPECT_EQ(TcpPeek(o, seen, sizeof seen), -1) << "closed";
}

// ---------------------------------------------------------------------------
// The client acceptor

TEST_F(Tcp, TheAcceptorTakesAnyPortWhenItsOwnIsTaken) {
  Listener taken;
  commObj* lst = make(0);
  info(lst)->clientPort = taken.port;
  ASSERT_EQ(lst->commInitInbound(lst), 0);
  char value[COMM_VALUE_SIZE];
  ASSERT_EQ(lst->commGetValue(lst, COMM_VALUE_LOCAL_PORT, value), 1);
  int port = std::atoi(value);
  EXPECT_GT(port, 0);
  EXPECT_NE(port, taken.port);

  int client = connectTo(port);
  commObj* conn = make(0);
  fk.keys = stopAfter(100);
  ASSERT_EQ(lst->commAcceptInbound(lst, conn, 1), 0);
  ASSERT_EQ(conn->commGetValue(conn, COMM_VALUE_PEER_ADDR, value), 1);
  EXPECT_STREQ(value, "127.0.0.1");
  ASSERT_EQ(conn->commGetValue(conn, COMM_VALUE_LOCAL_PORT, value), 1);
  EXPECT_EQ(std::atoi(value), portOf(client)) << "an accepted object keeps the peer's port";
  ASSERT_EQ(conn->commWrite(conn, reinterpret_cast<const unsigned char*>("hello"), 5), 0);
  ASSERT_EQ(conn->commFlush(conn), 0);
  EXPECT_EQ(drain(client, 5), bytesOf("hello"));
  close(client);
  EXPECT_EQ(lst->commTerminateInbound(lst), 0);
  EXPECT_EQ(TcpStateOf(lst)->sock, -1);
}

TEST_F(Tcp, BindFailuresOfTheAcceptor) {
  struct {
    int port;
    int err;
    int rc;
  } cases[] = {
      {TCP_DEFAULT_CLIENT_PORT, EACCES, 0},  // the default port: any other will do
      {TCP_DEFAULT_CLIENT_PORT, EADDRINUSE, 0},
      {5000, EADDRINUSE, 0},
      {5000, EACCES, RC_TCP_LOST},
  };
  for (const auto& c : cases) {
    fk.bindErr = c.err;
    commObj* lst = make(0);
    info(lst)->clientPort = c.port;
    EXPECT_EQ(lst->commInitInbound(lst), c.rc) << c.port << " " << c.err;
    char value[COMM_VALUE_SIZE];
    lst->commGetValue(lst, COMM_VALUE_LOCAL_PORT, value);
    if (c.rc == 0) {
      EXPECT_NE(std::atoi(value), 0);
    } else {
      EXPECT_EQ(TcpStateOf(lst)->sock, -1);
    }
    TcpTerminateInbound(lst);
  }
}

TEST_F(Tcp, TheAcceptorRefusesPeersOtherThanTheServer) {
  TraceCapture trace({TR_COMM});
  commObj* lst = make(0);
  info(lst)->clientPort = 0;
  ASSERT_EQ(lst->commInitInbound(lst), 0);
  int port = TcpStateOf(lst)->localPort;
  int stranger = connectTo(port);
  int server = connectTo(port);
  fk.foreignNext = true;
  commObj* conn = make(0);
  fk.keys = stopAfter(100);
  ASSERT_EQ(lst->commAcceptInbound(lst, conn, 1), 0);
  EXPECT_EQ(trace.count("Refused a connection from 192.0.2.7"), 1);
  EXPECT_TRUE(drain(stranger, 1, 1000).empty()) << "the stranger's connection is closed";
  ASSERT_EQ(conn->commWrite(conn, reinterpret_cast<const unsigned char*>("ok"), 2), 0);
  ASSERT_EQ(conn->commFlush(conn), 0);
  EXPECT_EQ(drain(server, 2), bytesOf("ok"));
  close(stranger);
  close(server);
}

// The operator ends the wait with Q twice; Q and another key go on waiting.
TEST_F(Tcp, TheAcceptorWaitEndsOnQuitTwice) {
  struct {
    std::string keys;
    bool contact;  // a contact arrives once the keys have been read
    int rc;
  } cases[] = {
      {"Qq", false, RC_ABORT_BY_USER},
      {"x.qq", false, RC_ABORT_BY_USER},
      {"qx" + stopAfter(200), true, 0},
  };
  for (const auto& c : cases) {
    commObj* lst = make(0);
    info(lst)->clientPort = 0;
    ASSERT_EQ(lst->commInitInbound(lst), 0);
    int port = TcpStateOf(lst)->localPort;
    fk.keys = c.keys;
    std::unique_ptr<Peer> caller;
    if (c.contact)
      caller = std::make_unique<Peer>(-1, [port](int) {
        pause(300);
        int fd = connectTo(port);
        pause(300);
        close(fd);
        return 0;
      });
    commObj* conn = make(0);
    int rc = lst->commAcceptInbound(lst, conn, 1);
    EXPECT_EQ(rc, c.rc) << c.keys;
    if (rc == RC_ABORT_BY_USER) {
      EXPECT_EQ(TcpStateOf(lst)->sock, -1) << "the listener is closed";
    }
    if (c.contact) {
      EXPECT_EQ(fk.keys.substr(0, 2), "..") << "the wait went on after q and x";
      EXPECT_EQ(caller->wait(), 0);
    }
    TcpTerminateInbound(lst);
  }
}

TEST_F(Tcp, AnAcceptorOutOfDescriptorsGivesUp) {
  TraceCapture trace({TR_COMM});
  commObj* lst = make(0);
  info(lst)->clientPort = 0;
  ASSERT_EQ(lst->commInitInbound(lst), 0);
  for (int err : {EMFILE, EBADF}) {
    fk.accepts = 0;
    fk.acceptErr = err;
    commObj* conn = make(0);
    EXPECT_EQ(lst->commAcceptInbound(lst, conn, 0), RC_TCP_LOST) << err;
    EXPECT_EQ(fk.accepts, 4) << err;  // the limit of failures in a row, no more
  }
  EXPECT_EQ(trace.count("trying to accept connection from server"), 8);
}

// ---------------------------------------------------------------------------
// Values and modes

TEST_F(Tcp, ValuesOfTheObject) {
  struct {
    const char* clientAddr;
    const char* expected;
  } cases[] = {{"", ""}, {"10.1.2.3", "10.1.2.3"}, {"server.test", "127.0.0.1"}, {"nosuch.test", ""}};
  for (const auto& c : cases) {
    commObj* o = make(0);
    std::strcpy(info(o)->clientAddr, c.clientAddr);
    char value[COMM_VALUE_SIZE] = "junk";
    EXPECT_EQ(o->commGetValue(o, COMM_VALUE_CLIENT_ADDR, value), 1);
    EXPECT_STREQ(value, c.expected) << c.clientAddr;
  }
  commObj* o = make(0);
  char value[COMM_VALUE_SIZE] = "junk";
  EXPECT_EQ(o->commGetValue(o, 9, value), 0);
  EXPECT_STREQ(value, "junk");
  EXPECT_EQ(o->commGetValue(o, COMM_VALUE_PEER_ADDR, value), 1);
  EXPECT_STREQ(value, "") << "no peer yet";
}

TEST_F(Tcp, OnlyTheGraphicalClientsUseNonBlockingSockets) {
  EXPECT_EQ(psUseNonBlockingSockets(1), 1);
  EXPECT_EQ(psUseNonBlockingSockets(0), 0) << "no option object";
  useGuiClient(true);
  EXPECT_EQ(psUseNonBlockingSockets(0), 1);
  for (int kind : {ctCLBackup, ctCLAdmin, ctCLAPI, ctGUIAdmin}) {
    ASSERT_EQ(gui->setClientType(gui, kind), 0);
    EXPECT_EQ(psUseNonBlockingSockets(0), kind == ctGUIAdmin ? 1 : 0) << kind;
  }
}

// Method 13 cannot start: there is no secure-socket kit, so no process
// object, and callers go on without it.
TEST_F(Tcp, TheSecureSocketPathReportsItselfUnavailable) {
  skitRoutines kit{};
  kit.init = reinterpret_cast<int (*)(skitInitData*)>(1);
  EXPECT_EQ(psSkitInit(&kit), -1);
  EXPECT_EQ(kit.init, nullptr);
  EXPECT_EQ(psSkitTerm(), 0);
  for (const char* password : {static_cast<const char*>(nullptr), "secret"}) {
    sslSetKeyringPassword(password);
    EXPECT_EQ(new_SslGlobalObj(), nullptr);
  }
  EXPECT_EQ(TcpInit(COMM_METHOD_SSL), RC_TCP_LOST);
  EXPECT_EQ(TcpInit(COMM_METHOD_TCPIP), 0);
  EXPECT_EQ(new_SslSocketObj(3, SslRecvCallback, SslSendCallback), nullptr);
  EXPECT_EQ(sslSocketRecv(nullptr, nullptr, 0), -50);
  EXPECT_EQ(sslSocketSend(nullptr, nullptr, 0), -50);
  delete_SslSocketObj(nullptr);
  delete_SslGlobalObj();
}

}  // namespace
