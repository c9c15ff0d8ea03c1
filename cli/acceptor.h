// The client acceptor: the listening socket through which the server calls
// the client in prompted scheduling mode. The scheduler makes it, reports
// its address and port in every schedule query, and accepts one server
// connection at a time into the session's own communication object. A
// general accept loop that hands each connection to a session starter
// comes with it; zqvc does not use that loop.
//
// The transport listens on TCPCLIENTPORT (any free port when that is the
// default and taken, or in use) and takes connections from the server's
// address (TCPSERVERADDRESS) alone. Above it the acceptor
//   - binds TCPCLIENTADDRESS when it is set, not every local address;
//   - lets a contact in only once its first verb has arrived whole (as
//     much of it as the session will read), within the grace the
//     transport gives a silent peer (psTcpLimits.emptyReadGraceMs);
//     a contact that stays silent, or stops halfway, is closed and the
//     wait goes on, so that nobody can stall the scheduler's read.
#pragma once

#include <cstdint>

struct commObj;
struct clientOptions;
struct AcceptorObj;

// What the accept loop hands the session starter for one connection. The
// starter owns it once it answers 0 (acceptorFreeConn releases it).
struct acceptorConn_t {
  commObj* comm;  // the accepted connection
  int poolId;     // the pool that holds comm
  void* value;    // the per-connection value given to new_AcceptorObj
};

// 0 when it took the connection; any other answer closes it.
typedef int (*acceptorSessStart_t)(void* context, acceptorConn_t* conn, int flag, const char* name);

struct acceptorPriv_t {
  commObj* listener;       // made with no owning session
  void* context;           // the session starter's context
  void* value;             // handed to each connection
  int poolId;              // of the listener
  uint16_t method;         // COMMMETHOD
  int nonBlocking;
  clientOptions* options;  // where the communication options come from
};

struct AcceptorObj {
  // Loads the method and its options (from record, a tcpCommInfo, or
  // else from the option block) and starts listening. 0, 156 for a method
  // without TCP/IP options, or the code of the failing step (-50 when the
  // listener cannot be had).
  int (*acceptorInit)(AcceptorObj* object, const void* record);
  // Waits for one contact and accepts it into comm (the session's). 0,
  // 101 when the operator ended the wait, -50 when the listener failed,
  // or another error of the transport.
  int (*acceptOne)(AcceptorObj* object, commObj* comm);
  // Accepts for ever, each connection into a pool and an object of its
  // own handed to starter. Returns the error that ends it: 102 when a
  // connection cannot be set up, the code of loading it, or 101 or -50
  // from the wait.
  int (*acceptor)(AcceptorObj* object, acceptorSessStart_t starter, const void* record);
  // Closes the listening socket; 0 or the transport's error.
  int (*acceptorTerm)(AcceptorObj* object);
  // which 1: the listening address (TCPCLIENTADDRESS as a dotted number,
  // empty when not set); 2: the listening port; into buffer, which holds
  // COMM_VALUE_SIZE bytes. What the transport answers; 0 for another which.
  int (*acceptorGetValue)(AcceptorObj* object, int which, char* buffer);
  acceptorPriv_t* priv;
};

extern "C" {

// The acceptor, its pool and its listening object; null, with the reason
// in the error log and nothing left allocated, when memory is short.
AcceptorObj* new_AcceptorObj(void* context, void* value, uint16_t method, int nonBlocking,
                             clientOptions* options);
// Closes a listener still open and releases everything; null accepted.
void delete_AcceptorObj(AcceptorObj* object);
// Closes the connection and releases its pool and the record; null accepted.
void acceptorFreeConn(acceptorConn_t* conn);

}
