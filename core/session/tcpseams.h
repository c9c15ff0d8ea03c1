// The socket routines through which the TCP/IP transport reaches the
// system, and its time limits. Each connection copies the installed table
// before it opens or accepts (psLoadSocketFunctions); tests install their
// own routines and shorter limits, and restore the defaults with null.
#pragma once

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

extern "C" {

struct psSocketFunctions {
  int (*socket)(int domain, int type, int protocol);
  int (*connect)(int fd, const struct sockaddr* addr, socklen_t len);
  int (*bind)(int fd, const struct sockaddr* addr, socklen_t len);
  int (*listen)(int fd, int backlog);
  int (*accept)(int fd, struct sockaddr* addr, socklen_t* len);
  int (*close)(int fd);
  ssize_t (*send)(int fd, const void* data, size_t length, int flags);
  ssize_t (*recv)(int fd, void* buffer, size_t length, int flags);
  int (*setsockopt)(int fd, int level, int name, const void* value, socklen_t len);
  int (*getsockopt)(int fd, int level, int name, void* value, socklen_t* len);
  int (*getpeername)(int fd, struct sockaddr* addr, socklen_t* len);
  int (*getsockname)(int fd, struct sockaddr* addr, socklen_t* len);
  int (*shutdown)(int fd, int how);
  int (*setNonBlocking)(int fd, int on);  // FIONBIO
  int (*poll)(struct pollfd* fds, nfds_t count, int timeoutMs);
  int (*getaddrinfo)(const char* node, const char* service, const struct addrinfo* hints,
                     struct addrinfo** result);
  void (*freeaddrinfo)(struct addrinfo* list);
  int (*keyhit)(char* key);  // the acceptor's look for a typed key
};

// Time limits in milliseconds, and the acceptor's back-off.
struct psTcpLimits {
  int connectMs;         // one connection attempt: 30 s
  int lookupMs;          // a name look-up that the resolver asks to repeat: 30 s
  int emptyReadGraceMs;  // waiting for data after an empty receive: 10 s
  int tickMs;            // the step of those two waits: 1 s
  int acceptSleepMs;     // between two looks at a non-blocking listener: 1 s
  int acceptTries;       // accept failures in a row before the acceptor gives up: 10
  int acceptBackoffMs;   // the first wait after a failure, doubled up to acceptSleepMs
};

// Installs a table (null: the system's routines); every slot must be set.
void psSetSocketFunctions(const psSocketFunctions* functions);
// Copies the installed table.
void psLoadSocketFunctions(psSocketFunctions* out);
// The system's routines, for tests that wrap some of them.
const psSocketFunctions* psSystemSocketFunctions(void);

void psTcpSetLimits(const psTcpLimits* limits);  // null: the defaults
const psTcpLimits* psTcpGetLimits(void);

}
