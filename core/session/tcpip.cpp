// The TCP/IP transport.
#include "tcpip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "heap.h"
#include "nls.h"
#include "optcommmethod.h"
#include "optobject.h"
#include "securesock.h"
#include "switchprocess.h"
#include "trace.h"

static const char trSrcFile[] = "tcpip.cpp";

namespace {

// Process-wide TCP/IP data, cleared by the first psTcpInit.
struct TcpGlobal {
  int initialised;
  int method;
  SslGlobalObj* ssl;
};
TcpGlobal tcpGlobal;

constexpr int kDumpAbbrevAbove = 192;
constexpr int kDumpPart = 96;

long long nowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepMs(long long ms) {
  if (ms <= 0) return;
  struct timespec req = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

const psTcpLimits& limits() { return *psTcpGetLimits(); }

tcpCommInfo* infoOf(commObj* obj) {
  return reinterpret_cast<tcpCommInfo*>(commGetCommInfo(obj));
}

bool wouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINPROGRESS; }

// Flags, receive size, poll time-out and socket routines for a new use.
void prepareUse(TcpState* s) {
  s->created = s->aborted = s->quiet = s->connected = 0;
  s->maxRecv = TCP_MAX_RECV;
  if (trTestVec[TT_MAXTCPRECVSIZE].set && trTestVec[TT_MAXTCPRECVSIZE].value > 0)
    s->maxRecv = trTestVec[TT_MAXTCPRECVSIZE].value;
  s->pollSec = 0;
  s->pollUsec = 500;
  if (trTestVec[TT_POLLDELAYTIME].set) {
    uint32_t v = trTestVec[TT_POLLDELAYTIME].value;
    s->pollSec = v >= 1000 ? static_cast<int>(v / 1000) : 0;
    s->pollUsec = static_cast<int>(v % 1000);
  }
  psLoadSocketFunctions(&s->fns);
  cuMaskReset(&s->maskWritten);
  cuMaskReset(&s->maskFlushed);
  cuMaskReset(&s->maskRead);
}

bool nonBlockingWanted(int force) {
  return psUseNonBlockingSockets(force) == 1 && !trTestVec[TT_DISABLENONBLOCKING].set;
}

// The send buffer and the receive buffer of a connection, TCPBUFFSIZE
// bytes each: 0, or RC_NO_MEMORY with neither taken.
int allocBuffers(TcpState* s, int size) {
  if (size <= 0) size = TCP_FALLBACK_WINDOW;
  s->sendBuf = static_cast<unsigned char*>(ZQV_MALLOC(size));
  if (!s->sendBuf) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_COMM, 20583, size);
    return RC_NO_MEMORY;
  }
  s->recvBuf = static_cast<unsigned char*>(ZQV_MALLOC(size));
  if (!s->recvBuf) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "TcpOpen(): The receive buffer of %d bytes cannot be allocated.\n",
                size);
    ZQV_FREE(s->sendBuf);
    s->sendBuf = nullptr;
    return RC_NO_MEMORY;
  }
  s->sendCap = s->recvCap = static_cast<uint32_t>(size);
  s->sendLen = s->sendCursor = 0;
  s->recvStart = s->recvEnd = 0;
  return 0;
}

// Follows the stream and, when data tracing is on, dumps the piece with
// its secret bytes masked.
void dumpData(int headerMsg, cuMaskStream* stream, const unsigned char* data, int length) {
  if (!data || length <= 0) return;
  if (!Trace[TR_COMMDETAIL] && !Trace[TR_COMMFULL]) {
    cuMaskStreamBytes(stream, data, nullptr, static_cast<size_t>(length));
    return;
  }
  std::vector<unsigned char> shown(static_cast<size_t>(length));
  cuMaskStreamBytes(stream, data, shown.data(), shown.size());
  trNlsPrintf(trSrcFile, __LINE__, headerMsg, length);
  if (Trace[TR_COMMDETAIL] && length > kDumpAbbrevAbove) {
    trNlsPrintf(trSrcFile, __LINE__, 20298);
    trPrintStr(shown.data(), kDumpPart, 3);
    trNlsPrintf(trSrcFile, __LINE__, 20299);
    trPrintStr(shown.data() + length - kDumpPart, kDumpPart, 3);
  } else {
    trPrintStr(shown.data(), length, 3);
  }
}

// Waits up to timeoutMs for the descriptor; 1 ready, 0 not, -1 poll failed.
int waitFd(const TcpState* s, int fd, short events, long long timeoutMs) {
  long long deadline = nowMs() + timeoutMs;
  for (;;) {
    struct pollfd p = {fd, events, 0};
    long long left = std::max(0LL, deadline - nowMs());
    int n = s->fns.poll(&p, 1, static_cast<int>(std::min(left, 1LL << 30)));
    if (n > 0) return 1;
    if (n == 0) return 0;
    if (errno != EINTR) return -1;
    // A signal: the program's yield hears of it before the wait goes on.
    SwitchProcess(0);
  }
}

// Waits in short polls, yielding between them, until the socket is ready.
// A failing poll ends the wait too, so that the next call reports the error.
void awaitReady(const TcpState* s, short events) {
  long long pollMs = s->pollSec * 1000LL + (s->pollUsec + 999) / 1000;
  while (waitFd(s, s->sock, events, pollMs) == 0) SwitchProcess(0);
}

ssize_t sendSome(TcpState* s, const unsigned char* data, size_t length) {
  if (s->ssl) return s->ssl->send(s->ssl, data, static_cast<int>(length));
  // The library must never raise SIGPIPE in the program that links it.
  return s->fns.send(s->sock, data, length, MSG_NOSIGNAL);
}

ssize_t recvSome(TcpState* s, unsigned char* buffer, size_t length, int flags) {
  if (s->ssl) return s->ssl->recv(s->ssl, buffer, static_cast<int>(length));
  return s->fns.recv(s->sock, buffer, length, flags);
}

// Sends length bytes, going on after partial sends and waiting out a full
// socket; *cursor counts what has gone. 0, RC_TCP_ABORTED, or RC_TCP_LOST
// after logging the error.
int sendAll(commObj* obj, TcpState* s, const unsigned char* data, uint32_t length, uint32_t* cursor) {
  if (s->aborted) return RC_TCP_ABORTED;
  dumpData(20604, &s->maskFlushed, data, static_cast<int>(length));
  *cursor = 0;
  while (*cursor < length) {
    if (s->aborted) return RC_TCP_ABORTED;
    ssize_t n = sendSome(s, data + *cursor, length - *cursor);
    if (n > 0) {
      *cursor += static_cast<uint32_t>(n);
      if (Trace[TR_COMM])
        trNlsPrintf(trSrcFile, __LINE__, 20602, static_cast<int>(*cursor), static_cast<int>(length));
      continue;
    }
    int e = n == 0 ? EAGAIN : psGetTcpErrno(obj);
    if (wouldBlock(e)) {
      awaitReady(s, POLLOUT);
      continue;
    }
    if (e == EINTR) {
      SwitchProcess(0);
      continue;
    }
    trNlsLogPrintf(trSrcFile, __LINE__, TR_COMM, 20601, e, s->sock);
    return RC_TCP_LOST;
  }
  if (Trace[TR_COMM]) trNlsPrintf(trSrcFile, __LINE__, 20603, static_cast<int>(length), s->sock);
  return 0;
}

// A peer that sent nothing gets a grace period, looked at once a tick,
// before the connection counts as lost: what recv gave then.
ssize_t recoverEmptyRead(commObj* obj, TcpState* s, unsigned char* buffer, size_t length) {
  if (Trace[TR_COMM]) trPrintf(trSrcFile, __LINE__, "Attempting to recover from 0 byte read...\n");
  ssize_t r = 0;
  long long start = nowMs(), deadline = start + limits().emptyReadGraceMs;
  while (r == 0 && nowMs() < deadline) {
    long long slot = std::min<long long>(limits().tickMs, deadline - nowMs()), slotStart = nowMs();
    if (waitFd(s, s->sock, POLLIN, slot) == 1) {
      r = recvSome(s, buffer, length, MSG_DONTWAIT);
      if (r < 0 && wouldBlock(psGetTcpErrno(obj))) r = 0;
      if (r != 0) break;
    }
    sleepMs(slot - (nowMs() - slotStart));
  }
  int waited = static_cast<int>((nowMs() - start) / 1000);
  if (r > 0 && Trace[TR_COMM])
    trPrintf(trSrcFile, __LINE__, "Successfully recovered from 0 byte read; Waited %d seconds for data.\n",
             waited);
  if (r == 0) {
    if (Trace[TR_COMM])
      trPrintf(trSrcFile, __LINE__, "Unable to recover from 0 byte read; Waited %d seconds for data.\n",
               waited);
    trNlsLogPrintf(trSrcFile, __LINE__, TR_COMM, 20596);
  }
  return r;
}

// One receive of up to length bytes, waiting out a socket that has nothing
// yet and giving a silent peer its grace: the count, 0 when nothing came,
// negative on failure (the error number kept).
ssize_t receiveSome(commObj* obj, TcpState* s, unsigned char* buffer, size_t length) {
  ssize_t r;
  for (;;) {
    r = recvSome(s, buffer, length, 0);
    if (Trace[TR_COMM]) trNlsPrintf(trSrcFile, __LINE__, 20594, static_cast<int>(length), static_cast<int>(r));
    if (r >= 0 || !wouldBlock(psGetTcpErrno(obj))) break;
    awaitReady(s, POLLIN);
  }
  if (r == 0) r = recoverEmptyRead(obj, s, buffer, length);
  if (r < 0) trNlsLogPrintf(trSrcFile, __LINE__, TR_COMM, 22001, obj->lastError);
  // Traced as it comes off the wire, so the masking follows the stream.
  if (r > 0) dumpData(20598, &s->maskRead, buffer, static_cast<int>(r));
  return r;
}

// Hands out up to n bytes that were read ahead: the count.
uint32_t takeAhead(TcpState* s, unsigned char* out, uint32_t n) {
  uint32_t k = std::min(n, s->recvEnd - s->recvStart);
  std::memcpy(out, s->recvBuf + s->recvStart, k);
  s->recvStart += k;
  if (s->recvStart == s->recvEnd) s->recvStart = s->recvEnd = 0;
  return k;
}

// Every IPv4 address of a dotted number or a name. 0, or -1 after logging.
int lookupAll(commObj* obj, const char* name, std::vector<in_addr>& out) {
  out.clear();
  struct in_addr a;
  if (name && inet_pton(AF_INET, name, &a) == 1) {
    out.push_back(a);
    return 0;
  }
  TcpState* s = TcpStateOf(obj);
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* list = nullptr;
  long long deadline = nowMs() + limits().lookupMs;
  int rc;
  // A resolver that is not ready yet may answer EAI_AGAIN for a while.
  while ((rc = s->fns.getaddrinfo(name ? name : "", nullptr, &hints, &list)) == EAI_AGAIN &&
         nowMs() < deadline)
    sleepMs(std::min<long long>(limits().tickMs, deadline - nowMs()));
  if (rc != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "GetHostnameOrNumber(): getaddrinfo(): %s.\n",
                gai_strerror(rc));
    // The look-up's own codes are negative, apart from every errno.
    obj->lastError = rc == EAI_SYSTEM ? errno : rc;
    return -1;
  }
  for (struct addrinfo* p = list; p; p = p->ai_next)
    if (p->ai_family == AF_INET && p->ai_addr)
      out.push_back(reinterpret_cast<struct sockaddr_in*>(p->ai_addr)->sin_addr);
  s->fns.freeaddrinfo(list);
  if (out.empty()) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "GetHostnameOrNumber(): no IPv4 address for %s.\n",
                name ? name : "");
    obj->lastError = EAI_ADDRFAMILY;
    return -1;
  }
  return 0;
}

void addrText(const struct in_addr& a, char* buffer, size_t size) {
  if (!inet_ntop(AF_INET, &a, buffer, static_cast<socklen_t>(size)) && size) buffer[0] = '\0';
}

// Sets one buffer size and reads back what the system granted.
int setBufferSize(TcpState* s, int name, int bytes, bool* failed) {
  if (s->fns.setsockopt(s->sock, SOL_SOCKET, name, &bytes, sizeof bytes) != 0) *failed = true;
  int got = 0;
  socklen_t len = sizeof got;
  if (s->fns.getsockopt(s->sock, SOL_SOCKET, name, &got, &len) != 0) *failed = true;
  return got;
}

void applySocketOptions(TcpState* s, tcpCommInfo* ci) {
  bool failed = false;
  if (ci->debug) {
    int on = 1;
    if (s->fns.setsockopt(s->sock, SOL_SOCKET, SO_DEBUG, &on, sizeof on) != 0) {
      trLogPrintf(trSrcFile, __LINE__, TR_COMM, "TcpOpen(): setsockopt(SO_DEBUG): errno = %d \n", errno);
      failed = true;
    }
  }
  if (ci->windowSize > 0) {
    int snd = setBufferSize(s, SO_SNDBUF, ci->windowSize, &failed);
    int rcv = setBufferSize(s, SO_RCVBUF, ci->windowSize, &failed);
    if (snd < ci->windowSize || rcv < ci->windowSize) {
      ci->windowSize = TCP_FALLBACK_WINDOW;
      setBufferSize(s, SO_SNDBUF, ci->windowSize, &failed);
      setBufferSize(s, SO_RCVBUF, ci->windowSize, &failed);
      trLogPrintf(trSrcFile, __LINE__, TR_COMM,
                  "TcpOpen(): Warning. The TCP window size defined to TAVO is not supported by your system.\n"
                  " It will be to set default size - %d \n",
                  TCP_FALLBACK_WINDOW);
    }
  }
  if (failed)
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "TcpOpen(): setsockopt failed on one or more options\n");
  if (Trace[TR_COMM]) trNlsPrintf(trSrcFile, __LINE__, 20586, ci->windowSize);
}

// A send buffer that holds fewer than two of the connection's segments
// makes each segment wait for the peer's delayed acknowledgement. On
// loopback, whose segments come near 64 KB, the default window of 32 KB
// cut the transfer rate to a few per cent; there the buffer is raised to
// TCP_SEND_SEGMENTS segments. With ordinary segment sizes the window stands.
void fitSendBuffer(TcpState* s, const tcpCommInfo* ci) {
  if (ci->windowSize <= 0) return;  // the system sizes the buffer itself
  int mss = 0;
  socklen_t len = sizeof mss;
  if (s->fns.getsockopt(s->sock, IPPROTO_TCP, TCP_MAXSEG, &mss, &len) != 0) return;
  // A segment is below 64 KB; anything else is not believed.
  if (mss <= 0 || mss > 0xFFFF || ci->windowSize >= mss * TCP_SEND_SEGMENTS) return;
  int want = mss * TCP_SEND_SEGMENTS;
  if (s->fns.setsockopt(s->sock, SOL_SOCKET, SO_SNDBUF, &want, sizeof want) == 0 && Trace[TR_COMM])
    trPrintf(trSrcFile, __LINE__, "TcpOpen(): send buffer raised to %d bytes for segments of %d bytes.\n",
             want, mss);
}

// After connect said it goes on: the socket's verdict, or ETIMEDOUT when the
// time ran out first.
int awaitConnect(commObj* obj, TcpState* s, long long deadline) {
  while (nowMs() < deadline) {
    if (psIsSocketReady(obj, 1, s->pollSec, s->pollUsec)) {
      int err = 0;
      socklen_t len = sizeof err;
      // Writable only says the attempt ended; whether it worked is here.
      if (s->fns.getsockopt(s->sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      return err;
    }
    SwitchProcess(0);
  }
  return ETIMEDOUT;
}

// One connection attempt within the time limit: 0, or the errno that ended it.
int connectWithin(commObj* obj, TcpState* s, const struct sockaddr_in& addr) {
  long long deadline = nowMs() + limits().connectMs;
  for (;;) {
    int err = 0;
    if (s->fns.connect(s->sock, reinterpret_cast<const struct sockaddr*>(&addr), sizeof addr) != 0)
      err = errno;
    if (err == EINPROGRESS || err == EAGAIN || err == EALREADY || err == EINTR)
      err = awaitConnect(obj, s, deadline);
    if (err == 0 || err == EISCONN) return 0;
    SwitchProcess(0);
    if (err != ETIMEDOUT || nowMs() >= deadline) return err;
  }
}

// Steps up to the connect of one attempt: 0, or the code TcpOpen returns.
int prepareAttempt(commObj* obj, TcpState* s, tcpCommInfo* ci, struct sockaddr_in* addr) {
  prepareUse(s);
  int rc = allocBuffers(s, ci->buffSize);
  if (rc) return rc;
  s->sock = s->fns.socket(AF_INET, SOCK_STREAM, 0);
  if (s->sock < 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "TcpOpen(): socket(): errno = %d\n", errno);
    trNlsLogPrintf(trSrcFile, __LINE__, TR_COMM, 20584);
    TcpClose(obj);
    return RC_TCP_LOST;
  }
  s->created = 1;
  if (Trace[TR_COMM]) trNlsPrintf(trSrcFile, __LINE__, 20585, s->sock);
  applySocketOptions(s, ci);
  struct in_addr server;
  if (GetHostnameOrNumber(obj, ci->serverAddr, &server) != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_COMM, 20587, ci->serverAddr);
    TcpAbort(obj);
    return RC_TCP_NO_ADDRESS;
  }
  std::memset(addr, 0, sizeof *addr);
  addr->sin_family = AF_INET;
  addr->sin_addr = server;
  addr->sin_port = htons(static_cast<uint16_t>(ci->serverPort));
  if (Trace[TR_COMM]) {
    char text[INET_ADDRSTRLEN];
    addrText(server, text, sizeof text);
    trNlsPrintf(trSrcFile, __LINE__, 20588);
    trNlsPrintf(trSrcFile, __LINE__, 20589, text);
    trNlsPrintf(trSrcFile, __LINE__, 20590, ci->serverPort);
  }
  // Connecting is always done without blocking, so that the time limit
  // holds; the socket returns to blocking mode afterwards unless the
  // program wants it otherwise.
  rc = psTcpSetNonBlocking(obj);
  if (rc != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "Error setting socket to be nonblocking: rc %ld\n",
                static_cast<long>(rc));
    TcpAbort(obj);
    return rc;
  }
  return 0;
}

// Binds the listener to the client port, or to any free port when that is
// the default one or in use. 0, or -1 after the messages.
int bindListener(TcpState* s, int port) {
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  auto bindTo = [&]() {
    return s->fns.bind(s->sock, reinterpret_cast<const struct sockaddr*>(&addr), sizeof addr);
  };
  if (bindTo() == 0) return 0;
  int e = errno;
  if (port != TCP_DEFAULT_CLIENT_PORT && e != EADDRINUSE) {
    std::fprintf(stderr, "TCP/IP Acceptor was unable to bind port %hd ", static_cast<short>(port));
    std::fprintf(stderr, "to the master socket.\n");
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "TcpInitInbound(): bind(): errno = %d\n", e);
    return -1;
  }
  trLogPrintf(trSrcFile, __LINE__, TR_COMM,
              "Re-trying bind with any port after finding default port number in-use.\n");
  addr.sin_port = 0;
  if (bindTo() != 0) {
    e = errno;
    std::fprintf(stderr, "TCP/IP Acceptor was unable to obtain a port \n");
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "TcpInitInbound(): bind(): errno = %d\n", e);
    return -1;
  }
  trLogPrintf(trSrcFile, __LINE__, TR_COMM, "Obtained new port number on which to listen.\n");
  return 0;
}

// A key typed at the acceptor's wait: 101 when the operator stops it.
int checkQuitKey(commObj* listener, TcpState* ls) {
  char c = 0;
  if (!ls->fns.keyhit(&c) || (c != 'q' && c != 'Q')) return 0;
  nlprintf(11350);
  std::fflush(stdout);
  char again = 0;
  while (!ls->fns.keyhit(&again)) sleepMs(limits().acceptSleepMs);
  if (again == 'q' || again == 'Q') {
    TcpTerminateInbound(listener);
    return RC_ABORT_BY_USER;
  }
  nlprintf(11338);
  return 0;
}

// Waits for a contact on a non-blocking listener: 0 to accept, or 101.
int awaitContact(commObj* listener, TcpState* ls) {
  long long keyAt = nowMs() + limits().acceptSleepMs;
  for (;;) {
    int ready = waitFd(ls, ls->sock, POLLIN, ls->pollSec * 1000LL + (ls->pollUsec + 999) / 1000);
    if (ready != 0) return 0;  // a contact, or an error that accept will report
    SwitchProcess(0);
    sleepMs(limits().acceptSleepMs);
    if (nowMs() >= keyAt) {
      keyAt = nowMs() + limits().acceptSleepMs;
      int rc = checkQuitKey(listener, ls);
      if (rc) return rc;
    }
  }
}

// The server's own address is the only peer the acceptor takes.
bool peerAllowed(commObj* listener, TcpState* ls, int fd, std::vector<in_addr>& allowed,
                 bool& resolved) {
  struct sockaddr_in peer;
  socklen_t len = sizeof peer;
  std::memset(&peer, 0, sizeof peer);
  char text[INET_ADDRSTRLEN] = "?";
  tcpCommInfo* ci = infoOf(listener);
  if (ls->fns.getpeername(fd, reinterpret_cast<struct sockaddr*>(&peer), &len) == 0 &&
      peer.sin_family == AF_INET) {
    addrText(peer.sin_addr, text, sizeof text);
    if (!resolved && ci) {
      resolved = true;
      lookupAll(listener, ci->serverAddr, allowed);
    }
    for (const auto& a : allowed)
      if (a.s_addr == peer.sin_addr.s_addr) return true;
  }
  trLogPrintf(trSrcFile, __LINE__, TR_COMM,
              "TcpAcceptInbound(): Refused a connection from %s: not the server address '%s'.\n",
              text, ci ? ci->serverAddr : "");
  return false;
}

// Makes the accepted socket the new object's connection.
int adoptConnection(commObj* listener, commObj* newObj, TcpState* ns, int fd, bool nonBlocking) {
  struct sockaddr_in peer;
  socklen_t len = sizeof peer;
  std::memset(&peer, 0, sizeof peer);
  ns->fns.getpeername(fd, reinterpret_cast<struct sockaddr*>(&peer), &len);
  ns->sock = fd;
  ns->created = ns->connected = 1;
  tcpCommInfo* ci = infoOf(newObj);
  if (!ci || ci->buffSize <= 0) ci = infoOf(listener);
  int rc = allocBuffers(ns, ci ? ci->buffSize : 0);
  if (rc) {
    TcpAbort(newObj);
    return rc;
  }
  ns->localPort = ntohs(peer.sin_port);
  // Accepted sockets do not inherit the listener's mode here as they did
  // on the systems the client was first written for.
  if (nonBlocking) psTcpSetNonBlocking(newObj);
  if (tcpGlobal.ssl) {
    ns->ssl = new_SslSocketObj(fd, SslRecvCallback, SslSendCallback);
    if (!ns->ssl) {
      TcpAbort(newObj);
      return -1;
    }
  }
  return 0;
}

}  // namespace

extern "C" {

TcpState* TcpStateOf(commObj* obj) {
  return obj ? reinterpret_cast<TcpState*>(obj->methodPrivate) : nullptr;
}

void TcpResetState(commObj* obj) {
  TcpState* s = TcpStateOf(obj);
  if (!s) return;
  std::memset(s, 0, sizeof *s);
  s->sock = -1;
  prepareUse(s);
}

int psTcpInit(void* globalData, int method) {
  auto* g = static_cast<TcpGlobal*>(globalData);
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "enter fucntion: psTcpInit: commMethod = %d\n", method);
  if (!g->initialised) {
    *g = TcpGlobal{};
    g->initialised = 1;
  }
  g->method = method;
  if (method == COMM_METHOD_SSL) {
    if (!g->ssl) g->ssl = new_SslGlobalObj();
    if (!g->ssl) return RC_TCP_LOST;
  }
  if (Trace[TR_COMM]) trPrintf(trSrcFile, __LINE__, "psTcpInit: function pointers loaded!\n");
  return 0;
}

int TcpInit(int method) { return psTcpInit(&tcpGlobal, method); }

int psTcpEnd(void) {
  if (tcpGlobal.ssl) delete_SslGlobalObj();
  tcpGlobal = TcpGlobal{};
  return 0;
}

int TcpEnd(int) { return psTcpEnd(); }

int TcpOpen(commObj* obj) {
  TcpState* s = TcpStateOf(obj);
  tcpCommInfo* ci = infoOf(obj);
  if (!s || !ci) return RC_TCP_LOST;
  if (s->sock >= 0) TcpAbort(obj);  // a leftover connection is never reused
  obj->lastError = 0;
  for (int attempt = 1;; ++attempt) {
    struct sockaddr_in addr;
    int rc = prepareAttempt(obj, s, ci, &addr);
    if (rc) return rc;
    int err = connectWithin(obj, s, addr);
    if (err == 0) {
      if (!nonBlockingWanted(0)) s->fns.setNonBlocking(s->sock, 0);
      fitSendBuffer(s, ci);
      s->connected = 1;
      if (Trace[TR_COMM]) trNlsPrintf(trSrcFile, __LINE__, 20593);
      return 0;
    }
    obj->lastError = err;
    if (err == ECONNREFUSED && attempt < TCP_CONNECT_ATTEMPTS) {
      if (Trace[TR_COMM])
        trPrintf(trSrcFile, __LINE__,
                 "TcpOpen(): connect(): errno = ECONNREFUSED. Re-trying connect %d\n", attempt);
      TcpAbort(obj);
      continue;
    }
    if (err == ECONNREFUSED && Trace[TR_COMM])
      trPrintf(trSrcFile, __LINE__, "TcpOpen(): connect(): errno = ECONNREFUSED after %d attempts\n",
               attempt);
    if (Trace[TR_COMM]) trNlsPrintf(trSrcFile, __LINE__, 20613, err);
    trNlsLogPrintf(trSrcFile, __LINE__, TR_COMM, 20591);
    if (Trace[TR_COMM]) trNlsPrintf(trSrcFile, __LINE__, 20592, std::strerror(err));
    TcpAbort(obj);
    return RC_TCP_LOST;
  }
}

int TcpWrite(commObj* obj, const unsigned char* data, int length) {
  TcpState* s = TcpStateOf(obj);
  if (!s) return RC_TCP_LOST;
  if (Trace[TR_COMM] && !s->connected) trNlsPrintf(trSrcFile, __LINE__, 22002);
  if (!s->sendBuf || s->sock < 0) return RC_TCP_LOST;
  if (!data || length <= 0) return 0;
  dumpData(20600, &s->maskWritten, data, length);
  int left = length;
  while (left > 0) {
    if (s->sendLen == s->sendCap && TcpFlush(obj) != 0) return RC_TCP_LOST;
    // Into an empty buffer, the whole buffers' worth that filling and
    // flushing would send go out in one send from the caller's bytes; at
    // least the last byte stays buffered, as it would have.
    uint32_t whole = static_cast<uint32_t>(left - 1) / s->sendCap * s->sendCap;
    if (s->sendLen == 0 && whole > 0) {
      uint32_t cursor = 0;
      if (sendAll(obj, s, data + (length - left), whole, &cursor) != 0) return RC_TCP_LOST;
      left -= static_cast<int>(whole);
      continue;
    }
    uint32_t n = std::min(static_cast<uint32_t>(left), s->sendCap - s->sendLen);
    std::memcpy(s->sendBuf + s->sendLen, data + (length - left), n);
    s->sendLen += n;
    left -= static_cast<int>(n);
  }
  if (Trace[TR_COMM]) trNlsPrintf(trSrcFile, __LINE__, 20599, length, static_cast<int>(s->sendLen));
  return 0;
}

int TcpFlush(commObj* obj) {
  TcpState* s = TcpStateOf(obj);
  if (!s) return RC_TCP_LOST;
  if (!s->sendBuf || s->sendLen == 0) return 0;
  int rc = sendAll(obj, s, s->sendBuf, s->sendLen, &s->sendCursor);
  if (rc == RC_TCP_ABORTED) return rc;
  // After a failure the connection is gone: nothing buffered can be sent
  // any more. What was buffered is not kept either: it may have carried a
  // password.
  explicit_bzero(s->sendBuf, s->sendLen);
  s->sendLen = s->sendCursor = 0;
  return rc;
}

int TcpReadAvailable(commObj* obj, unsigned char* buffer, int length, int* error) {
  TcpState* s = TcpStateOf(obj);
  if (error) *error = 0;
  if (!s || !buffer || length <= 0) return -1;
  int rc = TcpFlush(obj);
  if (rc != 0) {
    if (error) *error = rc;
    return -1;
  }
  if (s->recvStart < s->recvEnd) return static_cast<int>(takeAhead(s, buffer, static_cast<uint32_t>(length)));
  if (s->sock < 0) {
    obj->lastError = EBADF;
    return -1;
  }
  return static_cast<int>(receiveSome(obj, s, buffer, static_cast<size_t>(length)));
}

int TcpPeek(commObj* obj, unsigned char* buffer, int length) {
  TcpState* s = TcpStateOf(obj);
  // A secure socket's bytes are not the verbs yet: nothing to look at.
  if (!s || !buffer || length <= 0 || s->ssl) return -1;
  const auto want = static_cast<uint32_t>(length);
  uint32_t have = std::min(want, s->recvEnd - s->recvStart);
  if (have > 0) std::memcpy(buffer, s->recvBuf + s->recvStart, have);
  if (have == want) return static_cast<int>(have);
  bool open = s->sock >= 0;
  if (open) {
    ssize_t n = s->fns.recv(s->sock, buffer + have, want - have, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return static_cast<int>(have + static_cast<uint32_t>(n));
    // Nothing yet leaves the connection open; the peer gone (0) or a failure does not.
    open = n < 0 && (wouldBlock(psGetTcpErrno(obj)) || obj->lastError == EINTR);
  }
  return have > 0 || open ? static_cast<int>(have) : -1;
}

int TcpRead(commObj* obj, unsigned char* buffer, int length) {
  TcpState* s = TcpStateOf(obj);
  if (!s) return RC_TCP_LOST;
  if (s->aborted) return RC_TCP_ABORTED;
  if (length <= 0) return 0;
  if (!buffer) return RC_TCP_LOST;
  int rc = TcpFlush(obj);
  if (rc != 0) return rc;
  uint32_t got = 0, total = static_cast<uint32_t>(length);
  while (got < total) {
    uint32_t want = total - got;
    if (s->recvStart < s->recvEnd) {
      got += takeAhead(s, buffer + got, want);
      if (Trace[TR_COMM]) trNlsPrintf(trSrcFile, __LINE__, 20597, static_cast<int>(got), length);
      continue;
    }
    if (s->sock < 0) {
      obj->lastError = EBADF;
      return RC_TCP_LOST;
    }
    // A piece the buffer could not hold goes straight to the caller; a
    // smaller one refills the buffer, and what else has arrived comes along.
    bool direct = !s->recvBuf || want >= s->recvCap;
    unsigned char* into = direct ? buffer + got : s->recvBuf;
    uint32_t ask = std::min(direct ? want : s->recvCap, s->maxRecv);
    ssize_t r = receiveSome(obj, s, into, ask);
    if (s->aborted) return RC_TCP_ABORTED;
    if (r == 0) return RC_TCP_LOST;
    if (r < 0) {
      if (obj->lastError == EINTR) {
        SwitchProcess(0);
        continue;
      }
      return RC_TCP_LOST;
    }
    if (!direct) {
      s->recvStart = 0;
      s->recvEnd = static_cast<uint32_t>(r);
      continue;
    }
    got += static_cast<uint32_t>(r);
    if (Trace[TR_COMM]) trNlsPrintf(trSrcFile, __LINE__, 20597, static_cast<int>(got), length);
  }
  return 0;
}

int TcpClose(commObj* obj) {
  TcpState* s = TcpStateOf(obj);
  if (!s) return 0;
  if (!s->aborted && !obj->abortFlag) TcpFlush(obj);
  if (s->ssl) {
    delete_SslSocketObj(s->ssl);
    s->ssl = nullptr;
  }
  if (s->sock >= 0) {
    s->fns.close(s->sock);
    if (Trace[TR_COMM] && !s->quiet) trNlsPrintf(trSrcFile, __LINE__, 22006, s->sock);
  }
  s->sock = -1;
  s->connected = s->created = 0;
  if (s->sendBuf) {
    ZQV_FREE(s->sendBuf);
    if (Trace[TR_COMM] && !s->quiet) trNlsPrintf(trSrcFile, __LINE__, 22008);
  }
  s->sendBuf = nullptr;
  s->sendLen = s->sendCap = s->sendCursor = 0;
  if (s->recvBuf) ZQV_FREE(s->recvBuf);
  s->recvBuf = nullptr;
  s->recvCap = s->recvStart = s->recvEnd = 0;
  return 0;
}

void TcpAbort(commObj* obj) {
  TcpState* s = TcpStateOf(obj);
  if (!s) return;
  s->aborted = s->quiet = 1;
  TcpClose(obj);
}

int TcpInitInbound(commObj* listener) {
  TcpState* s = TcpStateOf(listener);
  tcpCommInfo* ci = infoOf(listener);
  if (!s || !ci) return RC_TCP_LOST;
  if (s->sock >= 0) TcpAbort(listener);
  prepareUse(s);
  s->sock = s->fns.socket(AF_INET, SOCK_STREAM, 0);
  if (s->sock < 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "Error creating TCP/IP acceptor socket, errno = %d\n", errno);
    std::printf("Error creating TCP/IP acceptor socket\n");
    return RC_TCP_LOST;
  }
  s->created = 1;
  if (bindListener(s, ci->clientPort) != 0) {
    TcpAbort(listener);
    return RC_TCP_LOST;
  }
  if (s->fns.listen(s->sock, TCP_ACCEPT_BACKLOG) != 0) {
    int e = errno;
    std::printf("Error establishing queue length for TCP/IP acceptor socket.\n");
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "TcpInitInbound(): listen(): errno = %d\n", e);
    TcpAbort(listener);
    return RC_TCP_LOST;
  }
  struct sockaddr_in addr;
  socklen_t len = sizeof addr;
  if (s->fns.getsockname(s->sock, reinterpret_cast<struct sockaddr*>(&addr), &len) == 0)
    s->localPort = ntohs(addr.sin_port);
  if (Trace[TR_COMM])
    trPrintf(trSrcFile, __LINE__, "TCP Driver Ready for connections on Port %hd \n",
             static_cast<short>(s->localPort));
  return 0;
}

int TcpAcceptInbound(commObj* listener, commObj* newObj, int nonBlocking) {
  TcpState* ls = TcpStateOf(listener);
  TcpState* ns = TcpStateOf(newObj);
  if (!ls || !ns || ls->sock < 0) return RC_TCP_LOST;
  if (ns->sock >= 0) TcpAbort(newObj);
  prepareUse(ns);
  bool nb = nonBlocking == 1 && !trTestVec[TT_DISABLENONBLOCKING].set;
  if (nb) {
    int rc = psTcpSetNonBlocking(listener);
    if (rc != 0) {
      trLogPrintf(trSrcFile, __LINE__, TR_COMM, "Error setting socket to be nonblocking: rc %ld\n",
                  static_cast<long>(rc));
      TcpAbort(listener);
      return rc;
    }
  }
  ls->fns = ns->fns;
  ls->pollSec = ns->pollSec;
  ls->pollUsec = ns->pollUsec;
  std::vector<in_addr> allowed;
  bool resolved = false;
  int failures = 0;
  long long backoff = limits().acceptBackoffMs;
  for (;;) {
    int fd = ls->fns.accept(ls->sock, nullptr, nullptr);
    if (fd >= 0) {
      failures = 0;
      backoff = limits().acceptBackoffMs;
      if (peerAllowed(listener, ls, fd, allowed, resolved))
        return adoptConnection(listener, newObj, ns, fd, nb);
      ls->fns.close(fd);
      continue;
    }
    int e = psGetTcpErrno(listener);
    if (e == EAGAIN || e == EWOULDBLOCK) {
      int rc = awaitContact(listener, ls);
      if (rc) return rc;
      continue;
    }
    if (e == 0 || e == EINTR) continue;
    trLogPrintf(trSrcFile, __LINE__, TR_COMM,
                "TCP/IP received rc %d trying to accept connection from server.\n", e);
    // Out of descriptors, or a listener gone bad, does not mend at once:
    // wait longer each time and give up like the acceptor's other failures.
    if (++failures >= limits().acceptTries) return RC_TCP_LOST;
    sleepMs(backoff);
    backoff = std::min<long long>(backoff * 2, std::max(limits().acceptSleepMs, 1));
  }
}

int TcpTerminateInbound(commObj* obj) {
  TcpClose(obj);
  return 0;
}

int TcpGetValue(commObj* obj, int which, char* buffer) {
  TcpState* s = TcpStateOf(obj);
  if (!s || !buffer) return 0;
  switch (which) {
    case COMM_VALUE_CLIENT_ADDR: {
      tcpCommInfo* ci = infoOf(obj);
      buffer[0] = '\0';
      if (!ci || !ci->clientAddr[0]) return 1;
      struct in_addr a;
      if (GetHostnameOrNumber(obj, ci->clientAddr, &a) == 0) {
        addrText(a, buffer, COMM_VALUE_SIZE);
      } else {
        trLogPrintf(trSrcFile, __LINE__, TR_COMM,
                    "TcpCSPmtGetClientAddress: Unable to resolve client address.\n");
      }
      return 1;
    }
    case COMM_VALUE_LOCAL_PORT:
      std::memset(buffer, 0, COMM_VALUE_SIZE);
      std::snprintf(buffer, COMM_VALUE_SIZE, "%d", s->localPort);
      return 1;
    case COMM_VALUE_PEER_ADDR: {
      struct sockaddr_in peer;
      socklen_t len = sizeof peer;
      buffer[0] = '\0';
      if (s->sock >= 0 &&
          s->fns.getpeername(s->sock, reinterpret_cast<struct sockaddr*>(&peer), &len) == 0 &&
          peer.sin_family == AF_INET)
        addrText(peer.sin_addr, buffer, COMM_VALUE_SIZE);
      return 1;
    }
    default:
      return 0;
  }
}

int TcpGetLastError(commObj* obj) { return obj ? obj->lastError : 0; }

int psGetTcpErrno(commObj* obj) {
  int e = errno;
  if (obj) obj->lastError = e;
  return e;
}

int psTcpShutDown(commObj* obj) {
  TcpState* s = TcpStateOf(obj);
  if (!s) return -1;
  int rc = s->sock >= 0 ? s->fns.shutdown(s->sock, SHUT_RDWR) : -1;
  s->aborted = 1;
  return rc;
}

int psUseNonBlockingSockets(int force) {
  if (force) return 1;
  int kind = -1;
  if (optionObjectP && optionObjectP->getClientType &&
      optionObjectP->getClientType(optionObjectP, &kind) == 0)
    return kind >= ctGUIBackup && kind <= ctGUISched ? 1 : 0;
  return 0;
}

int psTcpSetNonBlocking(commObj* obj) {
  TcpState* s = TcpStateOf(obj);
  if (!s || s->sock < 0) return -1;
  int rc = s->fns.setNonBlocking(s->sock, 1);
  if (rc == 0 && Trace[TR_COMM])
    trPrintf(trSrcFile, __LINE__, "psTcpSetNonBlocking: successfully set socket to be non-blocking.\n");
  return rc;
}

int psIsSocketReady(commObj* obj, int direction, int seconds, int microseconds) {
  TcpState* s = TcpStateOf(obj);
  if (!s || s->sock < 0) return 0;
  short events = direction == 1 ? POLLOUT : POLLIN;
  long long ms = seconds * 1000LL + (microseconds + 999) / 1000;
  int rc = waitFd(s, s->sock, events, ms);
  if (rc < 0) psGetTcpErrno(obj);
  return rc == 1 ? 1 : 0;
}

int GetHostnameOrNumber(commObj* obj, const char* name, struct in_addr* address) {
  std::vector<in_addr> all;
  if (!obj || !address || lookupAll(obj, name, all) != 0) return -1;
  *address = all.front();
  return 0;
}

}
