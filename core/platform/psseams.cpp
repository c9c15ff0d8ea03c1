// Installable hooks of the identity, password-file and mount-table code,
// and their defaults: no options set, no session behind a handle.
#include "psseams.h"

extern "C" {

psOptionHooks_t psOptionHooks = {};
psSessionHooks_t psSessionHooks = {};

void psSetOptionHooks(const psOptionHooks_t* h) { psOptionHooks = h ? *h : psOptionHooks_t{}; }
void psSetSessionHooks(const psSessionHooks_t* h) { psSessionHooks = h ? *h : psSessionHooks_t{}; }

const char* psOptPasswordDir(void) { return psOptionHooks.passwordDir ? psOptionHooks.passwordDir() : ""; }
const char* psOptServerName(void) { return psOptionHooks.serverName ? psOptionHooks.serverName() : ""; }
const char* psOptMailProg(void) { return psOptionHooks.mailProg ? psOptionHooks.mailProg() : ""; }
const char* const* psOptVirtualMountPoints(void) {
  return psOptionHooks.virtualMountPoints ? psOptionHooks.virtualMountPoints() : nullptr;
}
int psOptCheckFsExclude(const char* fsName) {
  return psOptionHooks.checkFsExclude ? psOptionHooks.checkFsExclude(fsName) : 3;
}

void* psHookNewPswdFI(Sess_o* session, int pool, const char* path, const char* mailProg,
                      const unsigned char* fileKey, int needsAgent, int setFileOwner, unsigned savedFileUid,
                      unsigned savedFileGid) {
  if (!psSessionHooks.newPswdFI) return nullptr;
  return psSessionHooks.newPswdFI(session, pool, path, mailProg, fileKey, needsAgent, setFileOwner, savedFileUid,
                                  savedFileGid);
}
int psHookGetPswdFileInfo(Sess_o* session, psPswdFileInfo_t* out) {
  return psSessionHooks.getPswdFileInfo ? psSessionHooks.getPswdFileInfo(session, out) : -1;
}
char* psHookGetPasswordAddr(Sess_o* session) {
  return psSessionHooks.getPasswordAddr ? psSessionHooks.getPasswordAddr(session) : nullptr;
}
int psHookInitTca(Sess_o* session) { return psSessionHooks.initTca ? psSessionHooks.initTca(session) : 131; }
int psHookIsServerFileSpace(Sess_o* session, void* fileSpaceTable, const char* node, const char* name) {
  return psSessionHooks.isServerFileSpace ? psSessionHooks.isServerFileSpace(session, fileSpaceTable, node, name)
                                          : 0;
}

}
