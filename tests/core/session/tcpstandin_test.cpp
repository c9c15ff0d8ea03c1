// The TCP/IP transport against the storage-server stand-in on 127.0.0.1:
// whole verbs in both directions through the communication object, and the
// stand-in's refusals, drops and bad frames as the client sees them. The
// stand-in has a verb codec of its own, so a framing fault on either side
// shows here.
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../support/standin.h"
#include "commfixture.h"
#include "sessiontest.h"
#include "tcpip.h"
#include "verbframe.h"
#include "zqtypes.h"

using namespace sesstest;

namespace {

// Socket routines that count what the transport asks of the system.
struct Counts {
  int sockets = 0;
  int connects = 0;
  int recvs = 0;
  int stalledRecvs = 0;  // receives left waiting for bytes that never came
  size_t recvBytes = 0;
  int sends = 0;
  size_t sendBytes = 0;
  int mss = -1;                     // what TCP_MAXSEG reads (-1: the system's; 0: it fails)
  std::vector<int> sendBufferSets;  // every SO_SNDBUF set
};
Counts cnt;
const psSocketFunctions& sys() { return *psSystemSocketFunctions(); }

int cSocket(int d, int t, int p) {
  ++cnt.sockets;
  return sys().socket(d, t, p);
}
int cConnect(int fd, const sockaddr* a, socklen_t l) {
  ++cnt.connects;
  return sys().connect(fd, a, l);
}
// A receive that would wait more than three seconds fails as a reset
// would, and is counted, so that a fault which leaves the client waiting
// for bytes that never come fails the test instead of hanging it.
ssize_t cRecv(int fd, void* b, size_t n, int f) {
  ++cnt.recvs;
  pollfd p{fd, POLLIN, 0};
  if (!(f & MSG_DONTWAIT) && poll(&p, 1, 3000) == 0) {
    ++cnt.stalledRecvs;
    errno = ECONNRESET;
    return -1;
  }
  ssize_t r = sys().recv(fd, b, n, f);
  if (r > 0) cnt.recvBytes += static_cast<size_t>(r);
  return r;
}

ssize_t cSend(int fd, const void* b, size_t n, int f) {
  ++cnt.sends;
  ssize_t r = sys().send(fd, b, n, f);
  if (r > 0) cnt.sendBytes += static_cast<size_t>(r);
  return r;
}
int cSetsockopt(int fd, int level, int name, const void* v, socklen_t l) {
  if (level == SOL_SOCKET && name == SO_SNDBUF) cnt.sendBufferSets.push_back(*static_cast<const int*>(v));
  return sys().setsockopt(fd, level, name, v, l);
}
int cGetsockopt(int fd, int level, int name, void* v, socklen_t* l) {
  if (level == IPPROTO_TCP && name == TCP_MAXSEG && cnt.mss >= 0) {
    if (cnt.mss == 0) {
      errno = ENOPROTOOPT;
      return -1;
    }
    *static_cast<int*>(v) = cnt.mss;
    return 0;
  }
  return sys().getsockopt(fd, level, name, v, l);
}

int readThrough(void* ctx, unsigned char* buf, int n) {
  auto* o = static_cast<commObj*>(ctx);
  return o->commRead(o, buf, n);
}

// A verb of the given code whose body is `body` bytes of a running pattern.
Bytes verbOf(uint32_t code, uint32_t body) {
  uint32_t hdr = code > 255 ? VERB_EXT_HDR_LEN : VERB_HDR_LEN;
  Bytes v(hdr + body);
  verbBuilder_t b;
  EXPECT_EQ(cuBeginVerb(&b, v.data(), static_cast<uint32_t>(v.size()), code, hdr), 0);
  if (body) {
    unsigned char* d = cuReserveData(&b, body);
    for (uint32_t i = 0; d && i < body; ++i) d[i] = static_cast<unsigned char>(i * 31 + 7);
  }
  uint32_t len = 0;
  EXPECT_EQ(cuEndVerb(&b, &len), 0);
  EXPECT_EQ(len, v.size());
  return v;
}

std::string text(const verbView_t& v, uint32_t pairAt) {
  const unsigned char* p = nullptr;
  uint32_t n = 0;
  EXPECT_EQ(cuGetField(&v, pairAt, &p, &n), 0);
  return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

std::string joined(const std::vector<zqtest::VerbLine>& log) {
  std::string s;
  for (const auto& l : log) s += l.raw + "\n";
  return s;
}

// Bytes that have arrived on the socket and not been taken, once `want`
// are there or half a second has gone.
int pendingBytes(int fd, int want) {
  int n = 0;
  for (int i = 0; i < 100; ++i) {
    if (ioctl(fd, FIONREAD, &n) != 0 || n >= want) break;
    usleep(5000);
  }
  return n;
}

// The stand-in stands still (SIGSTOP) while the test needs it to; it goes
// on again however the test ends.
struct Frozen {
  explicit Frozen(pid_t p) : pid(p) { ::kill(pid, SIGSTOP); }
  ~Frozen() { ::kill(pid, SIGCONT); }
  pid_t pid;
};

constexpr int kIdentifyRespFixed = 45;

class TcpStandIn : public CommTest {
 protected:
  void SetUp() override {
    CommTest::SetUp();
    cnt = Counts{};
    psSocketFunctions f = sys();
    f.socket = cSocket;
    f.connect = cConnect;
    f.recv = cRecv;
    f.send = cSend;
    f.setsockopt = cSetsockopt;
    f.getsockopt = cGetsockopt;
    psSetSocketFunctions(&f);
    // Short waits: a connect 400 ms, an empty read 200 ms of grace.
    psTcpLimits l = {400, 400, 200, 20, 20, 4, 5};
    psTcpSetLimits(&l);
  }

  commObj* open(const zqtest::StandIn& srv, int buffSize = 31744) {
    commObj* o = make(srv.port(), "127.0.0.1", buffSize);
    EXPECT_EQ(o->commOpen(o), 0);
    return o;
  }
  static int send(commObj* o, const Bytes& verb) {
    int rc = o->commWrite(o, verb.data(), static_cast<int>(verb.size()));
    return rc ? rc : o->commFlush(o);
  }
  static int read(commObj* o, Bytes& buffer, verbHeader_t* h) {
    return cuReadVerb(readThrough, o, buffer.data(), static_cast<uint32_t>(buffer.size()), h);
  }
};

// ---------------------------------------------------------------------------

TEST_F(TcpStandIn, IdentifyIsAnsweredWithTheServersIdentity) {
  zqtest::StandIn srv({"--server-name", "ALPHA", "--server-type", "Linux/x86_64", "--server-kind", "7",
                       "--codeset", "ascii", "--server-date", "2026-03-04T05:06:07", "--server-level",
                       "5.1.2.3"});
  ASSERT_TRUE(srv.ok()) << srv.error();
  commObj* o = open(srv);
  const uint32_t expected = kIdentifyRespFixed + 5 + 12;
  Bytes buffer(VERB_BUFFER_SIZE);
  // Twice on one connection: each read takes exactly one verb.
  for (int round = 1; round <= 2; ++round) {
    ASSERT_EQ(send(o, verbOf(VB_Identify, 0)), 0);
    verbHeader_t h{};
    ASSERT_EQ(read(o, buffer, &h), 0) << round;
    EXPECT_EQ(h.code, VB_IdentifyResp);
    ASSERT_EQ(h.length, expected);
    EXPECT_EQ(cnt.recvBytes, round * expected) << "nothing beyond the verb is taken";
    verbView_t v;
    ASSERT_EQ(cuOpenVerb(buffer.data(), h.length, kIdentifyRespFixed, &v), 0);
    EXPECT_EQ(buffer[4], 7);
    EXPECT_EQ(buffer[5], 21) << "ASCII";
    EXPECT_EQ(hex(buffer.data() + 6, 7), "07EA0304050607");
    EXPECT_EQ(text(v, 13), "ALPHA");
    EXPECT_EQ(text(v, 17), "Linux/x86_64");
    EXPECT_EQ(GetTwo(&buffer[21]), 5);
    EXPECT_EQ(GetTwo(&buffer[23]), 1);
    EXPECT_EQ(GetTwo(&buffer[25]), 2);
    EXPECT_EQ(GetTwo(&buffer[27]), 3);
  }
  ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "out", "IdentifyResp") == 2; }));
  auto log = srv.log();
  EXPECT_EQ(zqtest::count(log, "in", "Identify"), 2u);
  EXPECT_EQ(zqtest::find(log, "in", "Identify")->length, 4u);
  EXPECT_EQ(zqtest::find(log, "out", "IdentifyResp")->length, expected);
}

// A port where the stand-in listened and no longer does: five attempts,
// then -50. The same port served again takes the connection.
TEST_F(TcpStandIn, AClosedPortIsTriedFiveTimes) {
  TraceCapture trace({TR_COMM});
  zqtest::StandIn srv;
  ASSERT_TRUE(srv.ok()) << srv.error();
  const int port = srv.port();
  srv.stop();
  commObj* o = make(port);
  EXPECT_EQ(o->commOpen(o), RC_TCP_LOST);
  EXPECT_EQ(cnt.connects, 5);
  EXPECT_EQ(cnt.sockets, 5);
  EXPECT_EQ(TcpGetLastError(o), ECONNREFUSED);
  EXPECT_EQ(trace.count("ECONNREFUSED after 5 attempts"), 1);
  EXPECT_EQ(TcpStateOf(o)->sock, -1);

  ASSERT_TRUE(srv.restart(true)) << srv.error();
  cnt = Counts{};
  ASSERT_EQ(o->commOpen(o), 0);
  EXPECT_EQ(cnt.connects, 1);
  ASSERT_EQ(send(o, verbOf(VB_Ping, 0)), 0);
  Bytes buffer(VERB_BUFFER_SIZE);
  verbHeader_t h{};
  ASSERT_EQ(read(o, buffer, &h), 0);
  EXPECT_EQ(h.code, VB_Ping);
}

// A server that takes no more connections (its queue full while it stands
// still) gets one attempt that ends at the connect time limit.
TEST_F(TcpStandIn, AConnectToAServerThatTakesNoMoreTimesOut) {
  zqtest::StandIn srv;
  ASSERT_TRUE(srv.ok()) << srv.error();
  Frozen frozen(srv.pid());
  // Fill the stand-in's queue: a connection that does not complete within
  // 200 ms means that it is full.
  std::vector<int> fillers;
  bool full = false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(srv.port());
  for (int i = 0; i < 64 && !full; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    fillers.push_back(fd);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    pollfd p{fd, POLLOUT, 0};
    full = poll(&p, 1, 200) == 0;
  }
  ASSERT_TRUE(full) << "the queue never filled";
  commObj* o = make(srv.port());
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(o->commOpen(o), RC_TCP_LOST);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(ms, 350) << "the attempt ran to its time limit";
  EXPECT_EQ(cnt.sockets, 1) << "a time-out is not a refusal";
  EXPECT_EQ(cnt.connects, 1);
  EXPECT_EQ(TcpGetLastError(o), ETIMEDOUT);
  EXPECT_EQ(TcpStateOf(o)->sock, -1);
  for (int fd : fillers) close(fd);
}

// One write of more than the send buffer holds: the stand-in receives each
// verb whole, with all of its data.
TEST_F(TcpStandIn, VerbsLargerThanTheSendBufferArriveWhole) {
  struct {
    uint32_t code;
    uint32_t length;
    int buffSize;
  } cases[] = {
      {VB_Data, VERB_BUFFER_SIZE, 31744},
      {VB_Data, VERB_BUFFER_SIZE, 512},
      {VB_ExtendedData, VERB_LARGE_BUFFER_SIZE, 31744},
      {VB_ExtendedData, VERB_LARGE_BUFFER_SIZE, 524287},
  };
  constexpr int kVerbs = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " in a buffer of " + std::to_string(c.buffSize));
    zqtest::StandIn srv;
    ASSERT_TRUE(srv.ok()) << srv.error();
    commObj* o = open(srv, c.buffSize);
    const uint32_t hdr = c.code > 255 ? VERB_EXT_HDR_LEN : VERB_HDR_LEN;
    Bytes verb = verbOf(c.code, c.length - hdr);
    for (int i = 0; i < kVerbs; ++i) ASSERT_EQ(o->commWrite(o, verb.data(), static_cast<int>(verb.size())), 0);
    EXPECT_LT(TcpStateOf(o)->sendLen, static_cast<uint32_t>(c.buffSize)) << "full buffers went out";
    ASSERT_EQ(o->commFlush(o), 0);
    const char* name = SessVerbType(static_cast<int>(c.code));
    ASSERT_TRUE(srv.waitFor([&](const auto& log) { return zqtest::count(log, "in", name) == kVerbs; }))
        << joined(srv.log());
    uint64_t total = 0;
    for (const auto& l : srv.log()) {
      if (!l.is("in", name)) continue;
      total += c.length - hdr;
      EXPECT_EQ(l.length, c.length);
      EXPECT_EQ(l.num("data"), c.length - hdr);
      EXPECT_EQ(l.num("total"), total);
    }
    TcpClose(o);
  }
}

// A write goes into the send buffer, and a full buffer out before more is
// taken in. The whole buffers' worth of a write into an empty buffer leave
// in one send, straight from the caller's bytes; what stays buffered is what
// filling and flushing would have left. Both verbs reach the stand-in whole.
TEST_F(TcpStandIn, WholeBuffersOfAWriteLeaveInOneSend) {
  struct {
    int buffSize;
    uint32_t before;  // a Data verb of this length buffered first
    uint32_t verb;    // then one write of a Data verb of this length
    int sends;        // send calls during the write
    size_t sent;
  } cases[] = {
      {31744, 0, VERB_BUFFER_SIZE, 1, 31744},
      {1000, 0, 1000, 0, 0},      // a full buffer waits for more
      {1000, 0, 2000, 1, 1000},   // the last full buffer stays
      {1000, 0, 2001, 1, 2000},
      {1000, 300, 700, 0, 0},
      {1000, 300, 2500, 2, 2000},  // the filled buffer, then one whole buffer
      {1000, 300, 3701, 2, 4000},
  };
  zqtest::StandIn srv;
  ASSERT_TRUE(srv.ok()) << srv.error();
  int conn = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.buffSize) + ": " + std::to_string(c.before) + " + " + std::to_string(c.verb));
    commObj* o = open(srv, c.buffSize);
    ++conn;
    Bytes first = verbOf(VB_Data, c.before ? c.before - VERB_HDR_LEN : 0);
    if (c.before) {
      ASSERT_EQ(o->commWrite(o, first.data(), static_cast<int>(first.size())), 0);
    }
    Bytes second = verbOf(VB_Data, c.verb - VERB_HDR_LEN);
    cnt.sends = 0;
    cnt.sendBytes = 0;
    ASSERT_EQ(o->commWrite(o, second.data(), static_cast<int>(second.size())), 0);
    EXPECT_EQ(cnt.sends, c.sends);
    EXPECT_EQ(cnt.sendBytes, c.sent);
    EXPECT_EQ(TcpStateOf(o)->sendLen, c.before + c.verb - c.sent);
    ASSERT_EQ(o->commFlush(o), 0);
    const size_t verbs = c.before ? 2 : 1;
    ASSERT_TRUE(srv.waitFor([&](const auto& log) {
      return zqtest::count(log, "in", "Data", conn) == verbs || zqtest::count(log, "ev", "reject") > 0;
    })) << joined(srv.log());
    auto log = srv.log();
    EXPECT_EQ(zqtest::count(log, "ev", "reject"), 0u) << joined(log);
    std::vector<uint64_t> lengths, expected;
    for (const auto& l : log)
      if (l.is("in", "Data") && l.conn == conn) lengths.push_back(l.length);
    if (c.before) expected.push_back(c.before);
    expected.push_back(c.verb);
    EXPECT_EQ(lengths, expected);
    TcpClose(o);
  }
}

// Every verb the stand-in writes one byte at a time is read whole, and the
// next verb starts exactly where the last ended.
TEST_F(TcpStandIn, OneByteWritesAreReadExactly) {
  zqtest::StandIn srv({"--byte-writes", "--server-name", std::string(150, 'N')});
  ASSERT_TRUE(srv.ok()) << srv.error();
  commObj* o = open(srv);
  Bytes out = verbOf(VB_Identify, 0);
  for (uint32_t code : {VB_Ping, VB_Identify}) {
    Bytes v = verbOf(code, 0);
    out.insert(out.end(), v.begin(), v.end());
  }
  ASSERT_EQ(send(o, out), 0);
  Bytes buffer(VERB_BUFFER_SIZE);
  size_t taken = 0;
  for (uint32_t code : {VB_IdentifyResp, VB_Ping, VB_IdentifyResp}) {
    verbHeader_t h{};
    ASSERT_EQ(read(o, buffer, &h), 0) << code;
    EXPECT_EQ(h.code, code);
    taken += h.length;
    const TcpState* st = TcpStateOf(o);
    EXPECT_EQ(cnt.recvBytes - (st->recvEnd - st->recvStart), taken) << "what was handed out ends with the verb";
    if (code == VB_IdentifyResp) {
      verbView_t v;
      ASSERT_EQ(cuOpenVerb(buffer.data(), h.length, kIdentifyRespFixed, &v), 0);
      EXPECT_EQ(text(v, 13), std::string(150, 'N'));
    }
  }
}

// Answers the client cannot take whole: a connection that ends before or
// inside the verb gives -50, a bad frame 136 once its header is read; no
// case takes a verb, and nothing behind a bad header is handed out: it is
// still held, read ahead or on the socket.
TEST_F(TcpStandIn, AnswersThatCannotBeTakenWhole) {
  using Args = std::vector<std::string>;
  struct {
    Args args;
    uint32_t capacity;
    int rc;
    size_t taken;  // bytes handed to the reader
  } cases[] = {
      {{"--refuse", "1"}, VERB_BUFFER_SIZE, RC_TCP_LOST, 0},
      {{"--drop-after-verbs", "1"}, VERB_BUFFER_SIZE, RC_TCP_LOST, 0},
      {{"--drop-after-sent", "2"}, VERB_BUFFER_SIZE, RC_TCP_LOST, 2},
      {{"--drop-after-sent", "4"}, VERB_BUFFER_SIZE, RC_TCP_LOST, 4},
      {{"--drop-after-sent", "30"}, VERB_BUFFER_SIZE, RC_TCP_LOST, 30},
      {{"--drop-after-sent", "30", "--close-form", "fin"}, VERB_BUFFER_SIZE, RC_TCP_LOST, 30},
      {{"--drop-after-sent", "61"}, VERB_BUFFER_SIZE, RC_TCP_LOST, 61},  // one byte short
      {{"--bad-frame", "magic"}, VERB_BUFFER_SIZE, RC_PROTOCOL_ERROR, 4},
      {{"--bad-frame", "long"}, VERB_BUFFER_SIZE, RC_PROTOCOL_ERROR, 4},
      {{"--bad-frame", "xlong"}, VERB_LARGE_BUFFER_SIZE, RC_PROTOCOL_ERROR, 12},
      {{"--bad-frame", "short"}, VERB_BUFFER_SIZE, RC_PROTOCOL_ERROR, 4},
      {{"--bad-frame", "xshort"}, VERB_BUFFER_SIZE, RC_PROTOCOL_ERROR, 12},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    SCOPED_TRACE(what);
    Args args = {"--server-name", "ALPHA", "--server-type", "Linux/x86_64", "--close-form", "rst"};
    args.insert(args.end(), c.args.begin(), c.args.end());  // a later --close-form wins
    zqtest::StandIn srv(args);
    ASSERT_TRUE(srv.ok()) << srv.error();
    cnt = Counts{};
    commObj* o = open(srv);
    ASSERT_EQ(send(o, verbOf(VB_Identify, 0)), 0);
    Bytes buffer(c.capacity);
    verbHeader_t h{0, 0, 0};
    EXPECT_EQ(read(o, buffer, &h), c.rc);
    EXPECT_EQ(cnt.stalledRecvs, 0) << "the read ended on the drop or the bad frame, not by waiting";
    EXPECT_EQ(h.length, 0u) << "no verb was taken";
    const TcpState* st = TcpStateOf(o);
    const int ahead = static_cast<int>(st->recvEnd - st->recvStart);
    EXPECT_EQ(cnt.recvBytes - static_cast<size_t>(ahead), c.taken);
    if (c.rc == RC_PROTOCOL_ERROR) {
      // The rest of the bad verb is still held.
      auto resp = zqtest::find(srv.log(), "out", "IdentifyResp");
      ASSERT_TRUE(resp) << joined(srv.log());
      const int rest = static_cast<int>(resp->length) - 4;  // also behind an extended header
      EXPECT_EQ(ahead + pendingBytes(st->sock, rest - ahead), rest);
    } else {
      EXPECT_EQ(ahead, 0) << "all that came was handed out";
    }
    TcpAbort(o);
  }
}

// On loopback a segment is near 64 KB, and a send buffer of the default
// 32 KB window would make every segment wait for the peer's delayed
// acknowledgement: the buffer is raised to hold four segments. A window
// that holds them already, a path with ordinary segments, an unknown
// segment size and a window left to the system keep the buffer as set.
TEST_F(TcpStandIn, TheSendBufferHoldsFourSegmentsOfTheConnection) {
  zqtest::StandIn srv;
  ASSERT_TRUE(srv.ok()) << srv.error();
  struct {
    int window;
    int mss;  // -1 the connection's own
    bool raised;
  } cases[] = {
      {32768, -1, true}, {2097152, -1, false}, {32768, 1448, false}, {32768, 0, false}, {0, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("window " + std::to_string(c.window) + " segment " + std::to_string(c.mss));
    cnt = Counts{};
    cnt.mss = c.mss;
    commObj* o = make(srv.port());
    info(o)->windowSize = c.window;
    ASSERT_EQ(o->commOpen(o), 0);
    int fd = TcpStateOf(o)->sock, mss = 0, granted = 0;
    socklen_t len = sizeof mss;
    ASSERT_EQ(sys().getsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &mss, &len), 0);
    len = sizeof granted;
    ASSERT_EQ(sys().getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &granted, &len), 0);
    std::vector<int> expected;
    if (c.window) expected.push_back(c.window);
    if (c.raised) {
      ASSERT_LT(c.window, 4 * mss) << "loopback's segments are large";
      expected.push_back(4 * mss);
      EXPECT_GE(granted, 4 * mss);
    }
    EXPECT_EQ(cnt.sendBufferSets, expected);
    // The connection works as before.
    ASSERT_EQ(send(o, verbOf(VB_Ping, 0)), 0);
    Bytes buffer(VERB_BUFFER_SIZE);
    verbHeader_t h{};
    EXPECT_EQ(read(o, buffer, &h), 0);
    TcpClose(o);
  }
}

// The stand-in has reset the connection: sending fails with -50 however
// often it is tried, and SIGPIPE, at its default disposition, never ends
// the program.
TEST_F(TcpStandIn, SendingAfterTheServerLeftFailsWithoutSigpipe) {
  struct sigaction now;
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &now), 0);
  ASSERT_EQ(now.sa_handler, SIG_DFL);
  zqtest::StandIn srv({"--drop-after-verbs", "1", "--close-form", "rst"});
  ASSERT_TRUE(srv.ok()) << srv.error();
  commObj* o = open(srv);
  ASSERT_EQ(send(o, verbOf(VB_Identify, 0)), 0);
  ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "ev", "close") == 1; }));
  Bytes data = verbOf(VB_Data, 4092);
  int failures = 0;
  for (int i = 0; i < 100 && failures < 3; ++i) {
    if (send(o, data) == RC_TCP_LOST) ++failures;
    else usleep(2000);
  }
  EXPECT_EQ(failures, 3) << "still alive: no SIGPIPE";
  Bytes buffer(VERB_BUFFER_SIZE);
  verbHeader_t h{};
  EXPECT_EQ(read(o, buffer, &h), RC_TCP_LOST);
  EXPECT_EQ(o->commClose(o), 0);
  EXPECT_EQ(o->commWrite(o, data.data(), static_cast<int>(data.size())), RC_TCP_LOST);
}

}  // namespace
