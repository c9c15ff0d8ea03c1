// The system's socket routines and the transport's time limits, with the
// calls that replace them.
#include "tcpseams.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platsvc.h"

namespace {

int sysSocket(int domain, int type, int protocol) {
  // No program the client starts (the agent, shell commands) inherits it.
  return ::socket(domain, type | SOCK_CLOEXEC, protocol);
}
int sysAccept(int fd, struct sockaddr* addr, socklen_t* len) {
  return ::accept4(fd, addr, len, SOCK_CLOEXEC);
}
int sysSetNonBlocking(int fd, int on) { return ::ioctl(fd, FIONBIO, &on); }

constexpr psSocketFunctions kSystem = {
    sysSocket,     ::connect,     ::bind,        ::listen,   sysAccept,
    ::close,       ::send,        ::recv,        ::setsockopt, ::getsockopt,
    ::getpeername, ::getsockname, ::shutdown,    sysSetNonBlocking, ::poll,
    ::getaddrinfo, ::freeaddrinfo, psKeyhit,
};

constexpr psTcpLimits kDefaultLimits = {30000, 30000, 10000, 1000, 1000, 10, 50};

psSocketFunctions installed = kSystem;
psTcpLimits limits = kDefaultLimits;

}  // namespace

extern "C" {

void psSetSocketFunctions(const psSocketFunctions* f) { installed = f ? *f : kSystem; }
void psLoadSocketFunctions(psSocketFunctions* out) {
  if (out) *out = installed;
}
const psSocketFunctions* psSystemSocketFunctions(void) { return &kSystem; }

void psTcpSetLimits(const psTcpLimits* l) { limits = l ? *l : kDefaultLimits; }
const psTcpLimits* psTcpGetLimits(void) { return &limits; }

}
