// The client acceptor over the transport's listener.
#include "acceptor.h"

#include <netinet/in.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "commmethod.h"
#include "heap.h"
#include "optcommmethod.h"
#include "pool.h"
#include "switchprocess.h"
#include "tcpip.h"
#include "tcpseams.h"
#include "trace.h"
#include "verbframe.h"

static const char trSrcFile[] = "acceptor.cpp";

namespace {

// The pool holds the listening object and its information block.
constexpr int kPoolExtra = 2227;
// How often a contact that has sent part of its first verb is looked at.
constexpr int kPartSliceMs = 10;

long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleepMs(long long ms) {
  struct timespec req = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

int poolKb() { return (sizeofCommInfo() + kPoolExtra) / 1024; }

bool takesTcpOptions(int method) {
  return method == COMM_METHOD_TCPIP || method == COMM_METHOD_TREMS || method == COMM_METHOD_SSL;
}

// The address the listener's one bind goes to while acceptorInit starts
// it, and the socket routines that were installed before.
struct ClientBind {
  psSocketFunctions outer;
  struct in_addr address;
};
ClientBind* clientBind = nullptr;

int bindClientAddress(int fd, const struct sockaddr* addr, socklen_t len) {
  if (!clientBind) {
    psSocketFunctions installed;
    psLoadSocketFunctions(&installed);
    return installed.bind(fd, addr, len);
  }
  if (!addr || addr->sa_family != AF_INET || len < sizeof(struct sockaddr_in))
    return clientBind->outer.bind(fd, addr, len);
  struct sockaddr_in a;
  std::memcpy(&a, addr, sizeof a);
  a.sin_addr = clientBind->address;
  return clientBind->outer.bind(fd, reinterpret_cast<const struct sockaddr*>(&a), sizeof a);
}

// Starts listening. The transport binds every local address; with
// TCPCLIENTADDRESS set, its bind is narrowed to that address through the
// socket routines for the time the listener is made, port fallback
// included. An address that cannot be resolved is no reason to listen
// everywhere: -50.
int startListening(commObj* listener) {
  auto* ci = reinterpret_cast<tcpCommInfo*>(commGetCommInfo(listener));
  if (!ci || !ci->clientAddr[0]) return listener->commInitInbound(listener);
  ClientBind bind;
  if (GetHostnameOrNumber(listener, ci->clientAddr, &bind.address) != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "acceptorInit: The client address %s cannot be resolved.\n",
                ci->clientAddr);
    return RC_TCP_LOST;
  }
  psLoadSocketFunctions(&bind.outer);
  psSocketFunctions narrowed = bind.outer;
  narrowed.bind = bindClientAddress;
  clientBind = &bind;
  psSetSocketFunctions(&narrowed);
  int rc = listener->commInitInbound(listener);
  psSetSocketFunctions(&bind.outer);
  clientBind = nullptr;
  return rc;
}

// Binds the method into comm and gives it its options: record's, or the
// option block's. 0, 156, or the load's error.
int loadComm(const acceptorPriv_t* p, commObj* comm, const void* record) {
  int rc = comm->commLoad(comm, p->method);
  if (rc != 0) return rc;
  if (record) {
    if (!takesTcpOptions(p->method)) return RC_COMM_NOT_AVAILABLE;
    comm->commLoadCommOptions(comm, record);
    return 0;
  }
  if (!p->options) return RC_UNEXPECTED;
  return setCommInfo(commGetCommInfo(comm), p->options, p->method);
}

// How much of the first verb the session reads before it either takes it
// or refuses it: the header, and the body of a header it takes.
uint32_t firstVerbLength(const unsigned char* b, uint32_t have, uint32_t capacity) {
  uint32_t headerLen = 0;
  if (cuVerbHeaderLen(b, &headerLen) != 0 || have < headerLen) return std::max(headerLen, VERB_HDR_LEN);
  verbHeader_t h{};
  if (cuParseVerbHeader(b, headerLen, capacity, &h) != 0) return headerLen;
  return h.length;
}

// Whether the contact's first verb arrives whole in time: looked at
// without taking it, so that the session then reads it as sent.
bool contactSpeaks(commObj* c) {
  const psTcpLimits* l = psTcpGetLimits();
  long long deadline = nowMs() + l->emptyReadGraceMs;
  uint32_t capacity = c->largeBuffers ? VERB_LARGE_BUFFER_SIZE : VERB_BUFFER_SIZE;
  std::vector<unsigned char> seen(VERB_EXT_HDR_LEN);
  uint32_t need = VERB_HDR_LEN;
  for (;;) {
    if (seen.size() < need) seen.resize(need);
    int n = TcpPeek(c, seen.data(), static_cast<int>(need));
    if (n < 0) return false;  // gone without a whole verb
    auto have = static_cast<uint32_t>(n);
    if (have >= need) {
      uint32_t whole = firstVerbLength(seen.data(), have, capacity);
      if (whole <= have) return true;
      need = whole;
      continue;
    }
    long long left = deadline - nowMs();
    if (left <= 0) return false;
    if (have == 0) {
      auto ms = static_cast<int>(std::min<long long>(left, std::max(l->tickMs, 1)));
      psIsSocketReady(c, 2, ms / 1000, ms % 1000 * 1000);
    } else {
      sleepMs(std::min<long long>(left, kPartSliceMs));
    }
    SwitchProcess(0);
  }
}

int acceptorInit(AcceptorObj* a, const void* record) {
  acceptorPriv_t* p = a->priv;
  int rc = loadComm(p, p->listener, record);
  if (rc != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "acceptorInit: Error %d loading comm object.\n", rc);
    return rc;
  }
  rc = startListening(p->listener);
  if (rc != 0) trLogPrintf(trSrcFile, __LINE__, TR_COMM, "acceptorInit: Error %d initializing comm object.\n", rc);
  return rc;
}

int acceptOne(AcceptorObj* a, commObj* into) {
  acceptorPriv_t* p = a->priv;
  for (;;) {
    int rc = p->listener->commAcceptInbound(p->listener, into, p->nonBlocking);
    if (rc == RC_ABORT_BY_USER) return rc;
    if (rc != 0) {
      trLogPrintf(trSrcFile, __LINE__, TR_COMM, "acceptOne: Error %d accepting inbound connection\n", rc);
      return rc;
    }
    if (contactSpeaks(into)) return 0;
    char peer[COMM_VALUE_SIZE] = "";
    into->commGetValue(into, COMM_VALUE_PEER_ADDR, peer);
    trLogPrintf(trSrcFile, __LINE__, TR_COMM,
                "acceptOne: Closed the contact from %s: no whole verb came within %d ms.\n", peer,
                psTcpGetLimits()->emptyReadGraceMs);
    into->commAbort(into);
  }
}

int acceptor(AcceptorObj* a, acceptorSessStart_t starter, const void* record) {
  acceptorPriv_t* p = a->priv;
  for (;;) {
    int pool = mpCreate(poolKb());
    if (pool < 0) {
      trLogPrintf(trSrcFile, __LINE__, TR_COMM, "createInboundCommObject: Error allocating memory pool\n");
      return RC_NO_MEMORY;
    }
    commObj* c = commNewCommMethod(pool, nullptr);
    if (!c) {
      trLogPrintf(trSrcFile, __LINE__, TR_COMM,
                  "createInboundCommObject: Error: Insufficient memory to allocate comm object.\n");
      mpDestroy(pool);
      return RC_NO_MEMORY;
    }
    int rc = loadComm(p, c, record);
    if (rc != 0) {
      trLogPrintf(trSrcFile, __LINE__, TR_COMM, "createInboundCommObject: Error %d loading comm object.\n", rc);
      mpDestroy(pool);
      return rc;
    }
    auto* conn = static_cast<acceptorConn_t*>(ZQV_MALLOC(sizeof(acceptorConn_t)));
    if (!conn) {
      mpDestroy(pool);
      return RC_NO_MEMORY;
    }
    *conn = acceptorConn_t{c, pool, p->value};
    rc = a->acceptOne(a, c);
    if (rc != 0) {
      trLogPrintf(trSrcFile, __LINE__, TR_COMM, "Error %d accepting inbound connection\n", rc);
      acceptorFreeConn(conn);
      // Neither an operator's stop nor a listener gone mends by waiting.
      if (rc == RC_ABORT_BY_USER || rc == RC_TCP_LOST) return rc;
      continue;
    }
    TRACE(TR_COMM, "Incoming connection accepted\n");
    rc = starter ? starter(p->context, conn, 0, "Session Function") : RC_UNEXPECTED;
    if (rc != 0) {
      acceptorFreeConn(conn);
      trLogPrintf(trSrcFile, __LINE__, TR_COMM, "Error %d starting session thread.\n", rc);
    }
  }
}

int acceptorTerm(AcceptorObj* a) {
  commObj* l = a->priv->listener;
  int rc = l->commTerminateInbound(l);
  if (rc != 0) trLogPrintf(trSrcFile, __LINE__, TR_COMM, "acceptorTerm: Error %d terminating connection\n", rc);
  return rc;
}

int acceptorGetValue(AcceptorObj* a, int which, char* buffer) {
  if (which != COMM_VALUE_CLIENT_ADDR && which != COMM_VALUE_LOCAL_PORT) return 0;
  commObj* l = a->priv->listener;
  return l->commGetValue(l, static_cast<unsigned char>(which), buffer);
}

// The object and its private data in one allocation.
struct AcceptorBlock {
  AcceptorObj object;
  acceptorPriv_t priv;
};

}  // namespace

extern "C" {

AcceptorObj* new_AcceptorObj(void* context, void* value, uint16_t method, int nonBlocking, clientOptions* options) {
  int pool = mpCreate(poolKb());
  if (pool < 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM, "new_AcceptorObj: Error allocating memory pool\n");
    return nullptr;
  }
  auto* block = static_cast<AcceptorBlock*>(ZQV_CALLOC(1, sizeof(AcceptorBlock)));
  commObj* listener = block ? commNewCommMethod(pool, nullptr) : nullptr;
  if (!listener) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMM,
                block ? "new_AcceptorObj: Error: Insufficient memory to allocate comm object.\n"
                      : "new_AcceptorObj: Error: Insufficient memory to allocate the acceptor.\n");
    if (block) ZQV_FREE(block);
    mpDestroy(pool);
    return nullptr;
  }
  AcceptorObj* a = &block->object;
  a->acceptorInit = acceptorInit;
  a->acceptOne = acceptOne;
  a->acceptor = acceptor;
  a->acceptorTerm = acceptorTerm;
  a->acceptorGetValue = acceptorGetValue;
  a->priv = &block->priv;
  *a->priv = acceptorPriv_t{listener, context, value, pool, method, nonBlocking, options};
  return a;
}

void delete_AcceptorObj(AcceptorObj* a) {
  if (!a) return;
  commObj* l = a->priv->listener;
  // The socket must not outlive the object whose pool holds its state;
  // closing a listener that is not open does nothing.
  l->commTerminateInbound(l);
  mpDestroy(a->priv->poolId);
  ZQV_FREE(reinterpret_cast<AcceptorBlock*>(a));
}

void acceptorFreeConn(acceptorConn_t* conn) {
  if (!conn) return;
  // Closing frees the send buffer, which lives outside the pool.
  if (conn->comm) conn->comm->commAbort(conn->comm);
  mpDestroy(conn->poolId);
  ZQV_FREE(conn);
}

}
