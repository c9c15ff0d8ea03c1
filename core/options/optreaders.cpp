// The option values that the platform layer reads, taken from the program's
// option object.
#include "optobject.h"
#include "platopts.h"

namespace {

int nfsTimeout(void) {
  clientOptions* b = optGetThreadOptionP();
  return b ? b->NFStimeout : 10;
}

int clientType(int* type) {
  return optGetClientType(optGetThreadOptionObjectP(), type);
}

// Neither file-system family is part of this build's environment.
int dfsSupport(void) {
  optionObject* obj = optGetThreadOptionObjectP();
  uint32_t env = 0;
  if (!obj || optGetEnvironmentType(obj, &env) != 0) return 0;
  return (env & (ENV_AFSACL | ENV_DFS)) ? 1 : 0;
}

constexpr psOptionReaders kReaders = {nfsTimeout, clientType, dfsSupport};

}  // namespace

void optInstallPlatformReaders(void) { psSetOptionReaders(&kReaders); }
