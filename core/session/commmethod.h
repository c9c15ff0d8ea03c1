// The communication object: the session reaches its connection through a
// fixed set of generic entries, each of which calls the routine that the
// bound method put in the object's method table, or answers neutrally when
// the method has none. Only TCP/IP (method 1) can be bound here; every
// other method is refused with 156.
//
// The object and its 164-byte information block (the method's options,
// filled by setCommInfo) live in one memory pool, which may be shared with
// the trusted agent and mapped there at another address. The block is
// therefore found through an offset from the object itself, and a process
// that maps an existing object reinstalls the routines (commNewCommLoad).
#pragma once

#include <cstdint>

#include "zqtypes.h"

struct Sess_o;
struct commObj;

enum {
  COMM_METHOD_TCPIP = 1,
  COMM_METHOD_TREMS = 12,    // takes the TCP/IP options; cannot be bound here
  COMM_METHOD_SSL = 13,      // the secure-socket variant of TCP/IP
  COMM_METHOD_MAX = 13,
  COMM_PRIVATE_SIZE = 1024,  // the method's own state
  COMM_VALUE_SIZE = 32,      // a value buffer of commGetValue holds at least this
};

// What commGetValue answers.
enum {
  COMM_VALUE_CLIENT_ADDR = 1,  // TCPCLIENTADDRESS as a dotted number
  COMM_VALUE_LOCAL_PORT = 2,   // the listening port, decimal
  COMM_VALUE_PEER_ADDR = 3,    // the peer as a dotted number
};

// The routines a method binds. Lengths are bytes; read fills exactly
// length bytes, readAvailable up to length.
struct commMethodTable {
  void* spare;
  int (*init)(int method);
  int (*open)(commObj* obj);
  int (*read)(commObj* obj, unsigned char* buffer, int length);
  int (*readAvailable)(commObj* obj, unsigned char* buffer, int length, int* error);
  int (*write)(commObj* obj, const unsigned char* data, int length);
  int (*flush)(commObj* obj);
  int (*close)(commObj* obj);
  void (*abort)(commObj* obj);
  int (*terminate)(int method);
  int (*initInbound)(commObj* listener);
  int (*acceptInbound)(commObj* listener, commObj* newObj, int nonBlocking);
  int (*terminateInbound)(commObj* obj);
  int (*getValue)(commObj* obj, int which, char* buffer);
  void (*loadOptions)(commObj* obj, const void* record);
  int (*setOption)(commObj* obj, int number, const void* value);
  int (*getOption)(commObj* obj, int number, void* out);
  int (*getLastError)(commObj* obj);
};

struct commObj {
  // The method's state (for TCP/IP the socket, send buffer and flags).
  // Pools align pieces to 8 bytes, which is all the state needs.
  alignas(8) unsigned char methodPrivate[COMM_PRIVATE_SIZE];
  Sess_o* session;  // none for the acceptor's objects

  // Generic entries; callers always call through these.
  int (*commLoad)(commObj* obj, int method);
  int (*commInit)(commObj* obj);
  int (*commOpen)(commObj* obj);
  int (*commRead)(commObj* obj, unsigned char* buffer, int length);
  int (*commReadAvailable)(commObj* obj, unsigned char* buffer, int length, int* error);
  int (*commWrite)(commObj* obj, const unsigned char* data, int length);
  int (*commFlush)(commObj* obj);
  int (*commClose)(commObj* obj);
  void (*commAbort)(commObj* obj);
  int (*commTerminate)(commObj* obj);
  int (*commInitInbound)(commObj* listener);
  int (*commAcceptInbound)(commObj* listener, commObj* newObj, int nonBlocking);
  int (*commTerminateInbound)(commObj* obj);
  int (*commGetValue)(commObj* obj, unsigned char which, char* buffer);
  void (*commLoadCommOptions)(commObj* obj, const void* record);
  int (*commSetCommOption)(commObj* obj, unsigned char number, const void* value);
  int (*commGetCommOption)(commObj* obj, unsigned char number, void* out);
  int (*commGetLastError)(commObj* obj);

  commMethodTable method;

  int64_t infoOffset;     // the information block, from this object's address; 0: none
  uint16_t methodId;
  int32_t largeBuffers;   // session field 40
  uint8_t abortFlag;      // session field 31, read by the transport's close
  int32_t poolHandle;
  int32_t lastError;      // errno as the transport last saw it
};

extern "C" {

// A zeroed object and its information block from the pool, with the owning
// session (or none) and the generic entries; no method bound. Null when
// either allocation fails (what was taken dies with the pool).
commObj* commNewCommMethod(int poolHandle, Sess_o* session);
// Clears the method table and installs the generic entries again.
void commNewCommLoad(commObj* obj);
void commSetSessPtr(commObj* obj, Sess_o* session);
// Moves the connection state and copies the information block into `to`,
// after closing what `to` held. The state names a socket, a send buffer and
// the bytes read ahead of the reader, which only one object may own: they
// go to `to` whole, and `from` is left closed.
void commCopyComm(commObj* from, commObj* to);
// The information block (164 bytes), or null. setCommInfo and the TCP/IP
// option routines of the option layer take this block.
unsigned char* commGetCommInfo(commObj* obj);
int commDestroyCommMethod(void);
void commMutexInit(void);
void commMutexDestroy(void);

// Binds the method's routines. Method 1: 0, or the result of the method's
// one-time initialisation when this is the first bind of the process; any
// other method: every slot empty and 156.
int commLoad(commObj* obj, int method);

// The process-wide initialisation and termination routines of methods 1 to
// 13. which: 0 initialisation, 1 termination. 1 when installed, 0 when the
// place was taken.
int commInstallGlobalFunc(int method, int which, int (*routine)(int method));
int commInit(int method);
int commTerminate(int method);
void commInitGlobalFuncTable(void);
void commGlobalTerminate(void);

}
