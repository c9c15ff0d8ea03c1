// The option values that the platform layer reads, taken from the program's
// option object.
#include "optinclexcl.h"
#include "optobject.h"
#include "platopts.h"
#include "psseams.h"

#include <vector>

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

// The password file's directory, server stanza and mail program, and the
// virtual mount points of the mount list.
const char* passwordDir(void) {
  clientOptions* b = optGetThreadOptionP();
  return b ? b->zq_pw : "";
}

const char* serverName(void) {
  clientOptions* b = optGetThreadOptionP();
  return b ? b->serverName : "";
}

const char* mailProg(void) {
  clientOptions* b = optGetThreadOptionP();
  return b ? b->mailprog : "";
}

// Valid until the next call; the mount list copies what it keeps.
const char* const* virtualMountPoints(void) {
  static std::vector<const char*> list;
  list.clear();
  clientOptions* b = optGetThreadOptionP();
  for (DomainEntry* e = b ? b->fileSpaceList : nullptr; e; e = e->next) list.push_back(e->name);
  list.push_back(nullptr);
  return list.data();
}

int checkFsExclude(const char* fsName) {
  optionObject* obj = optGetThreadOptionObjectP();
  return obj ? optCheckFsExclude(obj, fsName) : 3;
}

}  // namespace

void optInstallPlatformReaders(void) {
  psSetOptionReaders(&kReaders);
  psOptionHooks.passwordDir = passwordDir;
  psOptionHooks.serverName = serverName;
  psOptionHooks.mailProg = mailProg;
  psOptionHooks.virtualMountPoints = virtualMountPoints;
  psOptionHooks.checkFsExclude = checkFsExclude;
}
