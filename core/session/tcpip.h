// The TCP/IP transport: connects to the server, buffers outgoing verbs
// until a flush or a full buffer, reads exactly what the session asks for
// (taking into a receive buffer whatever else has arrived, so that small
// verbs cost no receive of their own), and listens for the connections the server opens towards the client
// acceptor. Every wait is split into short readiness polls with the
// cooperative yield between them, and connecting and name look-up are
// bounded in time (tcpseams.h).
//
// Return codes: 0 (or a count) for success; -50 a failed or lost
// connection; -53 a server address that cannot be resolved; -58 the
// transport was aborted; 101 the operator ended the acceptor's wait; 102
// out of memory.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "commmethod.h"
#include "tcpseams.h"
#include "verbmask.h"

enum {
  RC_TCP_LOST = -50,
  RC_TCP_NO_ADDRESS = -53,
  RC_TCP_ABORTED = -58,
};

constexpr uint32_t TCP_MAX_RECV = 1049600;     // the largest single receive
constexpr int TCP_CONNECT_ATTEMPTS = 5;        // when the server refuses
constexpr int TCP_DEFAULT_CLIENT_PORT = 1501;  // the acceptor's default port
constexpr int TCP_ACCEPT_BACKLOG = 16;
constexpr int TCP_FALLBACK_WINDOW = 32768;
constexpr int TCP_SEND_SEGMENTS = 4;           // segments the send buffer holds at least

struct SslSocketObj;

// The transport's state inside the communication object's private area.
struct TcpState {
  int sock;                  // -1 when closed
  unsigned char* sendBuf;    // TCPBUFFSIZE bytes from the heap while open
  uint32_t sendLen;          // bytes buffered
  uint32_t sendCap;
  uint32_t sendCursor;       // bytes of the buffer a flush has sent so far
  // Bytes that arrived ahead of what the reader asked for, TCPBUFFSIZE
  // from the heap while open: [recvStart, recvEnd) are still to be handed
  // out. They belong to this connection and go wherever its state goes.
  unsigned char* recvBuf;
  uint32_t recvCap;
  uint32_t recvStart, recvEnd;
  int created;
  int aborted;               // set by TcpAbort and psTcpShutDown; stops sending
  int quiet;                 // no close traces
  int connected;
  int pollSec, pollUsec;     // one readiness poll
  uint32_t maxRecv;
  int localPort;             // a listener's port, or an accepted peer's port
  SslSocketObj* ssl;         // never present here
  psSocketFunctions fns;
  // The three streams the data dumps show, followed so that the secret
  // fields of sign-on and password verbs never reach the trace.
  cuMaskStream maskWritten, maskFlushed, maskRead;
};
static_assert(sizeof(TcpState) <= COMM_PRIVATE_SIZE, "the state fits the private area");

extern "C" {

TcpState* TcpStateOf(commObj* obj);
// Marks the object closed without touching a socket (a fresh or moved-from object).
void TcpResetState(commObj* obj);

int TcpInit(int method);
int psTcpInit(void* globalData, int method);
int TcpEnd(int method);
int psTcpEnd(void);

// Connects to TCPSERVERADDRESS:TCPPORT of the information block.
int TcpOpen(commObj* obj);
// Exactly length bytes (flushing what is buffered first): 0 or a code.
// Served from the receive buffer first; a piece as large as that buffer is
// received straight into the caller's, a smaller one refills the buffer
// with all that has arrived. On failure the caller's bytes are undefined.
int TcpRead(commObj* obj, unsigned char* buffer, int length);
// Up to length bytes: what the receive buffer holds, else one receive; the
// count, 0 when the peer sent nothing in the grace time, negative on
// failure. *error: a flush failure, else 0.
int TcpReadAvailable(commObj* obj, unsigned char* buffer, int length, int* error);
// Copies into the send buffer, flushing whenever it is full.
int TcpWrite(commObj* obj, const unsigned char* data, int length);
int TcpFlush(commObj* obj);
// Looks at what the peer has sent without taking it: up to length bytes
// into buffer, what was read ahead first, then what waits on the socket
// (no wait). The count, 0 when nothing has come yet; -1 when nothing has
// come and nothing will (the peer left, the socket is closed or failed)
// and for a length below 1. A later read gets the same bytes.
int TcpPeek(commObj* obj, unsigned char* buffer, int length);
// Flushes (unless aborted), closes the socket, frees both buffers (what was
// read ahead goes with the connection); 0.
int TcpClose(commObj* obj);
// Closes without sending anything that is buffered.
void TcpAbort(commObj* obj);

// Listens on TCPCLIENTPORT, or on any free port when that port is the
// default or is in use.
int TcpInitInbound(commObj* listener);
// Waits for one connection from the server (TCPSERVERADDRESS; any other
// peer is refused and logged) and hands it to newObj.
int TcpAcceptInbound(commObj* listener, commObj* newObj, int nonBlocking);
int TcpTerminateInbound(commObj* obj);

// Values 1 to 3 (commmethod.h) into a buffer of COMM_VALUE_SIZE bytes: 1;
// any other number: 0 and the buffer untouched.
int TcpGetValue(commObj* obj, int which, char* buffer);
int TcpGetLastError(commObj* obj);
int psGetTcpErrno(commObj* obj);

int psTcpShutDown(commObj* obj);
int psUseNonBlockingSockets(int force);
int psTcpSetNonBlocking(commObj* obj);
// 1 when the socket is ready (direction 1 writable, 2 readable) within the
// time, 0 on time-out or error.
int psIsSocketReady(commObj* obj, int direction, int seconds, int microseconds);

// The address of a dotted number or a name (first address). 0, or -1.
int GetHostnameOrNumber(commObj* obj, const char* name, struct in_addr* address);

}
