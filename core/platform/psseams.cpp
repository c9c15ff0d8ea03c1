// Installable hooks of the identity, password-file and mount-table code,
// and their defaults: no options set, no session behind a handle, no cipher.
#include "psseams.h"

namespace {

// Static storage starts both tables zeroed, so every slot is null and each wrapper below takes its
// default even when called before any install.
psOptionHooks_t optionHooks;
psSessionHooks_t sessionHooks;

}  // namespace

extern "C" {

// The table is copied whole, so the caller's struct need not outlive the call, but slots left null
// in it drop hooks installed earlier. An owner of only some slots reads the table with
// psGetOptionHooks, fills its own and installs the result.
void psSetOptionHooks(const psOptionHooks_t* h) { optionHooks = h ? *h : psOptionHooks_t{}; }
void psSetSessionHooks(const psSessionHooks_t* h) { sessionHooks = h ? *h : psSessionHooks_t{}; }
void psGetOptionHooks(psOptionHooks_t* out) {
  if (out) *out = optionHooks;
}
void psGetSessionHooks(psSessionHooks_t* out) {
  if (out) *out = sessionHooks;
}

// The slot is tested on each call, so a newly installed table takes effect at the next read. An
// installed reader's result is passed on as it is; "" stands in only for a null slot.
const char* psOptPasswordDir(void) { return optionHooks.passwordDir ? optionHooks.passwordDir() : ""; }
const char* psOptServerName(void) { return optionHooks.serverName ? optionHooks.serverName() : ""; }
const char* psOptMailProg(void) { return optionHooks.mailProg ? optionHooks.mailProg() : ""; }
const char* const* psOptVirtualMountPoints(void) {
  return optionHooks.virtualMountPoints ? optionHooks.virtualMountPoints() : nullptr;
}
int psOptCheckFsExclude(const char* fsName) {
  return optionHooks.checkFsExclude ? optionHooks.checkFsExclude(fsName) : 3;
}

void* psHookNewPswdFI(Sess_o* session, int pool, const char* path, const char* mailProg,
                      const unsigned char* fileKey, int needsAgent, int setFileOwner, unsigned savedFileUid,
                      unsigned savedFileGid) {
  if (!sessionHooks.newPswdFI) return nullptr;
  return sessionHooks.newPswdFI(session, pool, path, mailProg, fileKey, needsAgent, setFileOwner, savedFileUid,
                                  savedFileGid);
}
// With no hook installed, out is left untouched, so its fields mean something only after a return
// of 0.
int psHookGetPswdFileInfo(Sess_o* session, psPswdFileInfo_t* out) {
  return sessionHooks.getPswdFileInfo ? sessionHooks.getPswdFileInfo(session, out) : -1;
}
char* psHookGetPasswordAddr(Sess_o* session) {
  return sessionHooks.getPasswordAddr ? sessionHooks.getPasswordAddr(session) : nullptr;
}
int psHookInitTca(Sess_o* session) { return sessionHooks.initTca ? sessionHooks.initTca(session) : 131; }
int psHookIsServerFileSpace(Sess_o* session, void* fileSpaceTable, const char* node, const char* name) {
  return sessionHooks.isServerFileSpace ? sessionHooks.isServerFileSpace(session, fileSpaceTable, node, name)
                                          : 0;
}
void* psHookNewCipher(void) { return sessionHooks.newCipher ? sessionHooks.newCipher() : nullptr; }
void psHookDeleteCipher(void* cipher) {
  if (cipher && sessionHooks.deleteCipher) sessionHooks.deleteCipher(cipher);
}
// Nothing is returned here: with a null cipher or an empty slot, data keeps the bytes it came
// with. A caller learns that there is no cipher from psHookNewCipher returning null.
void psHookCipherData(void* cipher, int encipher, const unsigned char* key, unsigned char* data, int length) {
  if (cipher && sessionHooks.cipherData) sessionHooks.cipherData(cipher, encipher, key, data, length);
}

}
