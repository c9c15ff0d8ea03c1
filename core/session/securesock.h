// The secure-socket variant of the TCP/IP transport (method 13): a kit
// object for the process, opened with a keyring file, and one kit handle
// per connection. This platform has no kit: its start always fails, so no
// global object is ever made, method 13 cannot open or accept, and callers
// go on without it.
//
// The keyring password is a setting without a default: without one the
// path stays unavailable even where a kit exists.
#pragma once

#include <sys/types.h>

#include <cstdint>

extern "C" {

struct skitInitData;

typedef ssize_t (*sslIoCallback_t)(int fd, void* buffer, size_t length, int flags);

// The plain transfer callbacks a kit handle is given: recv and send.
ssize_t SslRecvCallback(int fd, void* buffer, size_t length, int flags);
ssize_t SslSendCallback(int fd, void* data, size_t length, int flags);

// The kit's five routines, cleared by its start.
struct skitRoutines {
  int (*init)(skitInitData* data);
  int (*open)(void* handleRecord);
  int (*read)(void* handle, void* buffer, int length);
  int (*write)(void* handle, const void* data, int length);
  int (*close)(void* handle);
};

// The kit's initialisation record.
struct skitInitData {
  const char* secTypes;  // "ALL"
  char* keyring;         // the keyring file's path
  char* password;        // the keyring password
  int v2Timeout;         // 100
  int v3Timeout;         // 100
};

struct SslGlobalObj {
  skitRoutines kit;
  skitInitData* init;
};

// Per connection: the kit handle record and the two transfer routines.
struct SslHandleRecord {
  int fd;
  int one;               // 1
  const char* keyLabel;  // none
  int zero;              // 0
  const char* v2Ciphers; // "24"
  const char* v3Ciphers; // "030609"
  sslIoCallback_t recvCallback;
  sslIoCallback_t sendCallback;
  void* kitHandle;
  int error;
  skitInitData* init;
};

struct SslSocketObj {
  int (*recv)(SslSocketObj* obj, void* buffer, int length);
  int (*send)(SslSocketObj* obj, const void* data, int length);
  SslHandleRecord record;
};

// Clears the table; -1: there is no kit here.
int psSkitInit(skitRoutines* table);
int psSkitTerm(void);

// The keyring password (null forgets it). Kept until the global object is
// deleted or another is set; never written to a trace or log.
void sslSetKeyringPassword(const char* password);

// The process's kit object, or null (always null here).
SslGlobalObj* new_SslGlobalObj(void);
void delete_SslGlobalObj(void);

// A kit handle for a connected socket, or null (always null here).
SslSocketObj* new_SslSocketObj(int fd, sslIoCallback_t receive, sslIoCallback_t send);
void delete_SslSocketObj(SslSocketObj* obj);
// The kit's read or write; -50 when the kit fails.
int sslSocketRecv(SslSocketObj* obj, void* buffer, int length);
int sslSocketSend(SslSocketObj* obj, const void* data, int length);

}
