// Option values of the platform layer, read through installable readers.
#include "platopts.h"

#include "optseam.h"

static psOptionReaders readers;

void psSetOptionReaders(const psOptionReaders* r) {
  readers = r ? *r : psOptionReaders{};
}

int psOptNfsTimeout(void) { return readers.nfsTimeout ? readers.nfsTimeout() : 10; }

int psOptClientType(int* type) {
  if (readers.clientType) return readers.clientType(type);
  // The client type the option object hands to the message layer.
  if (type) *type = optSeamClientType();
  return 0;
}

// Neither file-system family exists on this platform.
int psOptDfsSupport(void) { return readers.dfsSupport ? readers.dfsSupport() : 0; }
