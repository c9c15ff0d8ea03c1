// Hooks by which the identity, password-file and mount-table code reaches
// components that sit above it: the option object, and the session,
// password and cipher objects. Each owner installs its table at start-up
// with one call; until then, and for a null slot, the defaults below apply
// (no options set, no session behind the handle, no cipher).
#pragma once

struct Sess_o;

// What the password-file routines need of a session's password-file
// information (kept by the password object in the session pool).
struct psPswdFileInfo_t {
  const char* path;       // full path of the file
  const char* mailProg;   // MAILPROG command, or none
  unsigned char key[8];   // file key
  unsigned savedFileuid;  // owner to give the file when setFileUID
  unsigned savedFilegid;
  int setFileUID;
};

struct psOptionHooks_t {
  const char* (*passwordDir)(void);  // PASSWORDDIR, "" when unset
  const char* (*serverName)(void);   // SERVERNAME, "" when unset
  const char* (*mailProg)(void);     // MAILPROG, "" when unset
  // VIRTUALMOUNTPOINT entries in option order, null-terminated (or null).
  const char* const* (*virtualMountPoints)(void);
  // The EXCLUDE.FS test: 0 when the file space is excluded, 3 otherwise.
  int (*checkFsExclude)(const char* fsName);
};

struct psSessionHooks_t {
  // The password object's constructor; returns the object or none.
  void* (*newPswdFI)(Sess_o* session, int pool, const char* path, const char* mailProg,
                     const unsigned char* fileKey, int needsAgent, int setFileOwner,
                     unsigned savedFileUid, unsigned savedFileGid);
  // Fills out from the session's password-file information; 0 or -1.
  int (*getPswdFileInfo)(Sess_o* session, psPswdFileInfo_t* out);
  // The session's password field (65 bytes with its terminator).
  char* (*getPasswordAddr)(Sess_o* session);
  // Replaces the session's transport slots with the trusted agent's.
  int (*initTca)(Sess_o* session);
  // Loads a node's server file spaces; 1 when name is one of them.
  int (*isServerFileSpace)(Sess_o* session, void* fileSpaceTable, const char* node, const char* name);
  // The session layer's DES, which enciphers the password file's records:
  // a cipher object (none when memory is short), its release, and DES-CBC
  // of length bytes in place (encipher 1, decipher 0) under key with the
  // cipher layer's fixed initialisation vector.
  void* (*newCipher)(void);
  void (*deleteCipher)(void* cipher);
  void (*cipherData)(void* cipher, int encipher, const unsigned char* key, unsigned char* data, int length);
};

extern "C" {

// Install a table (NULL: every default again).
void psSetOptionHooks(const psOptionHooks_t* hooks);
void psSetSessionHooks(const psSessionHooks_t* hooks);
// Copy the table as installed, for an owner that fills only its own slots
// and for a test that puts it back afterwards.
void psGetOptionHooks(psOptionHooks_t* out);
void psGetSessionHooks(psSessionHooks_t* out);

const char* psOptPasswordDir(void);                // ""
const char* psOptServerName(void);                 // ""
const char* psOptMailProg(void);                   // ""
const char* const* psOptVirtualMountPoints(void);  // none
int psOptCheckFsExclude(const char* fsName);       // 3: not excluded

void* psHookNewPswdFI(Sess_o* session, int pool, const char* path, const char* mailProg,
                      const unsigned char* fileKey, int needsAgent, int setFileOwner,
                      unsigned savedFileUid, unsigned savedFileGid);  // none
int psHookGetPswdFileInfo(Sess_o* session, psPswdFileInfo_t* out);   // -1
char* psHookGetPasswordAddr(Sess_o* session);                        // none
int psHookInitTca(Sess_o* session);                                  // 131
int psHookIsServerFileSpace(Sess_o* session, void* fileSpaceTable, const char* node,
                            const char* name);                       // 0
void* psHookNewCipher(void);                                         // none
void psHookDeleteCipher(void* cipher);                               // nothing
void psHookCipherData(void* cipher, int encipher, const unsigned char* key, unsigned char* data,
                      int length);                                   // nothing
}
