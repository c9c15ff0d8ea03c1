// What the TCP/IP transport costs on loopback, beside plain socket calls
// against the same storage-server stand-in in the same run.
//
// 1. Throughput: 1 GiB of data verbs (Data in 32,776-byte verbs,
//    ExtendedData in 1,048,584-byte verbs) written through the
//    communication object with the default options, and the same bytes
//    sent by plain send() calls, one verb each, on a socket with the
//    system's default buffers. A Ping sent behind the data ends each run
//    when its answer comes back, so the stand-in has taken every verb.
// 2. Transactions per second: a verb and its answer (Ping/Ping,
//    Identify/IdentifyResp, and a Data verb longer than the send buffer
//    followed by a Ping), with and without TCP_NODELAY on the client socket
//    (the transport itself never sets it).
// 3. Reading: pipelined streams of answers from the stand-in (Ping, a small
//    and a large IdentifyResp) read through the frame reader, with the recv
//    calls counted through the socket-routine seam, beside plain recv calls
//    into a large buffer taking the same stream.
// 4. Receiving data: 1 GiB of Data and of ExtendedData verbs read whole
//    through the frame reader from a plain sender (the stand-in sends no
//    data), beside plain recv calls of the same stream.
//
// The two sides of each comparison alternate; medians are printed, and the
// ratio is the median of the per-round ratios (transport speed over plain).
//
//   bench_tcpip [rounds]     (default 5)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commmethod.h"
#include "heap.h"
#include "optcommmethod.h"
#include "pool.h"
#include "rawsock.h"
#include "standin.h"
#include "tcpip.h"
#include "verbframe.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

constexpr uint64_t kVolume = 1ull << 30;
constexpr int kDefaultBuffSize = 31744;    // TCPBUFFSIZE's default
constexpr int kLargestBuffSize = 524287;   // TCPBUFFSIZE 512
constexpr int kDefaultWindow = 32768;      // TCPWINDOWSIZE's default
constexpr int kLargestWindow = 2097152;    // TCPWINDOWSIZE 2048

int pool = -1;
uint64_t recvCalls = 0;

ssize_t countingRecv(int fd, void* b, size_t n, int f) {
  ++recvCalls;
  return ::recv(fd, b, n, f);
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_tcpip: %s\n", what.c_str());
  std::exit(1);
}

double seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

Bytes verbOf(uint32_t code, uint32_t total) {
  uint32_t hdr = code > 255 ? VERB_EXT_HDR_LEN : VERB_HDR_LEN;
  Bytes v(total);
  verbBuilder_t b;
  uint32_t len = 0;
  if (cuBeginVerb(&b, v.data(), total, code, hdr) != 0) fail("verb");
  if (total > hdr) {
    unsigned char* d = cuReserveData(&b, total - hdr);
    for (uint32_t i = 0; d && i < total - hdr; ++i) d[i] = static_cast<unsigned char>(i * 131 + 17);
  }
  if (cuEndVerb(&b, &len) != 0 || len != total) fail("verb");
  return v;
}

commObj* openComm(int port, int buffSize, int window) {
  commObj* o = commNewCommMethod(pool, nullptr);
  if (!o) fail("no communication object");
  auto* ci = reinterpret_cast<tcpCommInfo*>(commGetCommInfo(o));
  ci->serverPort = port;
  std::strcpy(ci->serverAddr, "127.0.0.1");
  ci->buffSize = buffSize;
  ci->windowSize = window;
  if (commLoad(o, COMM_METHOD_TCPIP) != 0 || o->commOpen(o) != 0) fail("cannot connect to the stand-in");
  return o;
}

int readThrough(void* ctx, unsigned char* buf, int n) {
  auto* o = static_cast<commObj*>(ctx);
  return o->commRead(o, buf, n);
}

void readVerb(commObj* o, Bytes& buffer, uint32_t code) {
  verbHeader_t h;
  if (cuReadVerb(readThrough, o, buffer.data(), static_cast<uint32_t>(buffer.size()), &h) != 0 || h.code != code)
    fail("no answer from the stand-in");
}

// ---------------------------------------------------------------------------
// Plain sockets

int rawConnect(int port) {
  int fd = bench::rawConnect(port);
  if (fd < 0) fail("raw connect");
  return fd;
}

void rawSend(int fd, const unsigned char* p, size_t n) {
  if (!bench::rawSend(fd, p, n)) fail("raw send");
}

void rawRecv(int fd, unsigned char* p, size_t n) {
  if (!bench::rawRecv(fd, p, n)) fail("raw recv");
}

// ---------------------------------------------------------------------------
// 1. Throughput

struct Flow {
  const char* name;
  uint32_t code;
  uint32_t verbLen;
  int buffSize;
  int window;
};

// Seconds for kVolume bytes of verbs and the closing Ping.
double throughTransport(int port, const Flow& f, const Bytes& verb, const Bytes& ping) {
  commObj* o = openComm(port, f.buffSize, f.window);
  Bytes answer(VERB_BUFFER_SIZE);
  auto t0 = Clock::now();
  for (uint64_t sent = 0; sent < kVolume; sent += verb.size())
    if (o->commWrite(o, verb.data(), static_cast<int>(verb.size())) != 0) fail("transport write");
  if (o->commWrite(o, ping.data(), static_cast<int>(ping.size())) != 0) fail("transport write");
  readVerb(o, answer, VB_Ping);
  double s = seconds(t0);
  o->commClose(o);
  return s;
}

double throughRaw(int port, const Bytes& verb, const Bytes& ping) {
  int fd = rawConnect(port);
  unsigned char answer[4];
  auto t0 = Clock::now();
  for (uint64_t sent = 0; sent < kVolume; sent += verb.size()) rawSend(fd, verb.data(), verb.size());
  rawSend(fd, ping.data(), ping.size());
  rawRecv(fd, answer, sizeof answer);
  double s = seconds(t0);
  close(fd);
  return s;
}

void throughput(int port, int rounds) {
  const Flow flows[] = {
      {"Data", VB_Data, VERB_BUFFER_SIZE, kDefaultBuffSize, kDefaultWindow},
      {"ExtendedData", VB_ExtendedData, VERB_LARGE_BUFFER_SIZE, kDefaultBuffSize, kDefaultWindow},
      {"ExtendedData", VB_ExtendedData, VERB_LARGE_BUFFER_SIZE, kLargestBuffSize, kDefaultWindow},
  };
  const Bytes ping = verbOf(VB_Ping, VERB_HDR_LEN);
  std::printf("1 GiB of data verbs to the stand-in, median of %d alternating rounds\n", rounds);
  for (const Flow& f : flows) {
    const Bytes verb = verbOf(f.code, f.verbLen);
    std::vector<double> ours, raw, ratio;
    for (int r = 0; r < rounds; ++r) {
      // Each goes first in every other round.
      double a = 0, b = 0;
      if (r % 2) b = throughRaw(port, verb, ping);
      a = throughTransport(port, f, verb, ping);
      if (r % 2 == 0) b = throughRaw(port, verb, ping);
      ours.push_back(a);
      raw.push_back(b);
      ratio.push_back(b / a);
    }
    const double mb = static_cast<double>(kVolume) / (1 << 20);
    std::printf("  %-12s %8u-byte verbs, TCPBUFFSIZE %d, window %d: transport %7.0f MB/s, raw send %7.0f MB/s, "
                "ratio %.2f\n",
                f.name, f.verbLen, f.buffSize, f.window, mb / median(ours), mb / median(raw), median(ratio));
  }
}

// ---------------------------------------------------------------------------
// 2. Transactions

struct Transaction {
  const char* name;
  uint32_t leadLen;  // a Data verb of this length goes before the asking verb; 0: none
  uint32_t ask, answer;
  int count;
};

double roundTrips(int port, bool noDelay, const Transaction& t) {
  commObj* o = openComm(port, kDefaultBuffSize, kDefaultWindow);
  int on = 1;
  if (noDelay && setsockopt(TcpStateOf(o)->sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
    fail("TCP_NODELAY");
  const Bytes lead = t.leadLen ? verbOf(VB_Data, t.leadLen) : Bytes();
  const Bytes verb = verbOf(t.ask, VERB_HDR_LEN);
  Bytes buffer(VERB_BUFFER_SIZE);
  auto t0 = Clock::now();
  for (int i = 0; i < t.count; ++i) {
    if (!lead.empty() && o->commWrite(o, lead.data(), static_cast<int>(lead.size())) != 0) fail("transport write");
    if (o->commWrite(o, verb.data(), static_cast<int>(verb.size())) != 0) fail("transport write");
    readVerb(o, buffer, t.answer);  // the read flushes the verbs first
  }
  double perSecond = t.count / seconds(t0);
  o->commClose(o);
  return perSecond;
}

void transactions(int port, int rounds) {
  const Transaction kinds[] = {
      {"Ping/Ping", 0, VB_Ping, VB_Ping, 5000},
      {"Identify/IdentifyResp", 0, VB_Identify, VB_IdentifyResp, 5000},
      // The verb is longer than the send buffer: its tail leaves at the flush.
      {"Data 32776, Ping/Ping", VERB_BUFFER_SIZE, VB_Ping, VB_Ping, 50},
  };
  std::printf("Transactions per second: a verb and its answer, median of %d alternating rounds\n", rounds);
  for (const auto& k : kinds) {
    std::vector<double> plain, noDelay;
    for (int r = 0; r < rounds; ++r) {
      // Each goes first in every other round.
      for (bool nd : {r % 2 == 0, r % 2 != 0}) (nd ? noDelay : plain).push_back(roundTrips(port, nd, k));
    }
    std::printf("  %-22s as the transport leaves it %8.0f/s, with TCP_NODELAY %8.0f/s\n", k.name, median(plain),
                median(noDelay));
  }
}

// ---------------------------------------------------------------------------
// 3. Reading

struct Stream {
  const char* name;
  std::vector<std::string> args;
  uint32_t ask;
  uint32_t answer;
  int count;
};

Bytes repeated(const Bytes& verb, int count) {
  Bytes all;
  for (int i = 0; i < count; ++i) all.insert(all.end(), verb.begin(), verb.end());
  return all;
}

// Reads the answers through the frame reader: seconds, and the recv calls
// and bytes of the stream.
double readThroughTransport(int port, const Stream& s, const Bytes& asks, uint64_t* calls, uint64_t* bytes) {
  psSocketFunctions f = *psSystemSocketFunctions();
  f.recv = countingRecv;
  psSetSocketFunctions(&f);
  commObj* o = openComm(port, kDefaultBuffSize, kDefaultWindow);
  psSetSocketFunctions(nullptr);
  Bytes buffer(VERB_BUFFER_SIZE);
  auto t0 = Clock::now();
  if (o->commWrite(o, asks.data(), static_cast<int>(asks.size())) != 0 || o->commFlush(o) != 0)
    fail("transport write");
  recvCalls = 0;
  *bytes = 0;
  for (int i = 0; i < s.count; ++i) {
    verbHeader_t h;
    if (cuReadVerb(readThrough, o, buffer.data(), VERB_BUFFER_SIZE, &h) != 0 || h.code != s.answer)
      fail("stream from the stand-in");
    *bytes += h.length;
  }
  double sec = seconds(t0);
  *calls = recvCalls;
  o->commClose(o);
  return sec;
}

// The same stream taken by plain recv calls into a large buffer.
double readRaw(int port, const Bytes& asks, uint64_t bytes) {
  int fd = rawConnect(port);
  Bytes buffer(1 << 20);
  auto t0 = Clock::now();
  rawSend(fd, asks.data(), asks.size());
  for (uint64_t got = 0; got < bytes;) {
    ssize_t r = ::recv(fd, buffer.data(), std::min<uint64_t>(buffer.size(), bytes - got), 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) fail("raw recv");
    got += static_cast<uint64_t>(r);
  }
  double sec = seconds(t0);
  close(fd);
  return sec;
}

void reading(int rounds) {
  const Stream streams[] = {
      {"Ping", {}, VB_Ping, VB_Ping, 20000},
      {"IdentifyResp, small", {"--server-name", "ALPHA"}, VB_Identify, VB_IdentifyResp, 20000},
      {"IdentifyResp, large",
       {"--server-name", std::string(16000, 'N'), "--server-type", std::string(16000, 'T')},
       VB_Identify, VB_IdentifyResp, 8000},
  };
  std::printf("Answers read by the client: pipelined streams from the stand-in, median of %d alternating rounds\n",
              rounds);
  for (const auto& s : streams) {
    zqtest::StandIn srv(s.args, zqtest::StandIn::Store::Memory);
    if (!srv.ok()) fail(srv.error());
    const Bytes asks = repeated(verbOf(s.ask, VERB_HDR_LEN), s.count);
    std::vector<double> perVerb, ours, raw, ratio;
    uint64_t bytes = 0;
    for (int r = 0; r < rounds; ++r) {
      uint64_t calls = 0;
      double a = readThroughTransport(srv.port(), s, asks, &calls, &bytes);
      double b = readRaw(srv.port(), asks, bytes);
      perVerb.push_back(static_cast<double>(calls) / s.count);
      ours.push_back(a);
      raw.push_back(b);
      ratio.push_back(b / a);
    }
    std::printf("  %-20s %6llu bytes: %.2f recv calls per verb; transport %8.0f verbs/s, plain recv %8.0f verbs/s, "
                "ratio %.2f\n",
                s.name, static_cast<unsigned long long>(bytes / s.count), median(perVerb), s.count / median(ours),
                s.count / median(raw), median(ratio));
  }
}

// ---------------------------------------------------------------------------
// 4. Receiving data

// The stand-in sends no data verbs, so a child process serves the stream:
// it accepts one connection, sends kVolume bytes of the verb and waits for
// the reader to close.
pid_t serveStream(int listener, const Bytes& verb) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int fd = accept(listener, nullptr, nullptr);
  if (fd < 0) _exit(1);
  for (uint64_t sent = 0; sent < kVolume; sent += verb.size()) rawSend(fd, verb.data(), verb.size());
  char c;
  while (::recv(fd, &c, 1, 0) > 0) {
  }
  _exit(0);
}

void reap(pid_t pid) {
  int st = 0;
  if (pid < 0 || waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0) fail("stream sender");
}

double receiveThroughTransport(int listener, int port, const Bytes& verb, int window, double* callsPerVerb) {
  psSocketFunctions f = *psSystemSocketFunctions();
  f.recv = countingRecv;
  psSetSocketFunctions(&f);
  pid_t pid = serveStream(listener, verb);
  commObj* o = openComm(port, kDefaultBuffSize, window);
  psSetSocketFunctions(nullptr);
  Bytes buffer(VERB_LARGE_BUFFER_SIZE);
  recvCalls = 0;
  uint64_t verbs = 0;
  auto t0 = Clock::now();
  for (uint64_t got = 0; got < kVolume; ++verbs) {
    verbHeader_t h;
    if (cuReadVerb(readThrough, o, buffer.data(), VERB_LARGE_BUFFER_SIZE, &h) != 0) fail("data stream");
    got += h.length;
  }
  double sec = seconds(t0);
  *callsPerVerb = static_cast<double>(recvCalls) / static_cast<double>(verbs);
  o->commClose(o);
  reap(pid);
  return sec;
}

void receiving(int rounds) {
  int port = 0;
  const int listener = bench::rawListen(4, &port);
  if (listener < 0) fail("listener");
  // The window bounds what the sender may have in flight: the default's,
  // and the largest TCPWINDOWSIZE's.
  const struct {
    const char* name;
    uint32_t code, verbLen;
    int window;
  } flows[] = {{"Data", VB_Data, VERB_BUFFER_SIZE, kDefaultWindow},
               {"ExtendedData", VB_ExtendedData, VERB_LARGE_BUFFER_SIZE, kDefaultWindow},
               {"Data", VB_Data, VERB_BUFFER_SIZE, kLargestWindow},
               {"ExtendedData", VB_ExtendedData, VERB_LARGE_BUFFER_SIZE, kLargestWindow}};
  std::printf("1 GiB of data verbs read by the client from a plain sender, median of %d alternating rounds\n",
              rounds);
  for (const auto& fl : flows) {
    const Bytes verb = verbOf(fl.code, fl.verbLen);
    std::vector<double> ours, raw, ratio, calls;
    for (int r = 0; r < rounds; ++r) {
      double perVerb = 0;
      double x = receiveThroughTransport(listener, port, verb, fl.window, &perVerb);
      pid_t pid = serveStream(listener, verb);
      int fd = rawConnect(port);
      Bytes buffer(1 << 20);
      auto t0 = Clock::now();
      for (uint64_t got = 0; got < kVolume;) {
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("raw recv");
        got += static_cast<uint64_t>(n);
      }
      double y = seconds(t0);
      close(fd);
      reap(pid);
      ours.push_back(x);
      raw.push_back(y);
      ratio.push_back(y / x);
      calls.push_back(perVerb);
    }
    const double mb = static_cast<double>(kVolume) / (1 << 20);
    std::printf("  %-12s %8u-byte verbs, window %7d: %5.2f recv calls per verb; transport %7.0f MB/s, plain recv "
                "%7.0f MB/s, ratio %.2f\n",
                fl.name, fl.verbLen, fl.window, median(calls), mb / median(ours), mb / median(raw),
                median(ratio));
  }
  close(listener);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (zqCoreInit() != 0) fail("core start-up");
  pool = mpCreate(16);
  if (pool < 0) fail("pool");
  {
    zqtest::StandIn srv({"--server-name", "ALPHA"}, zqtest::StandIn::Store::Memory);
    if (!srv.ok()) fail(srv.error());
    throughput(srv.port(), rounds);
    transactions(srv.port(), rounds);
  }
  reading(rounds);
  receiving(rounds);
  mpDestroy(pool);
  zqCoreCleanUp();
  return 0;
}
