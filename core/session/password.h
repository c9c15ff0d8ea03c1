// The password object: what one session needs to keep its node password
// in the stored password file (PASSWORDACCESS generate): the file's path
// and key, the mail program, the saved prompt routine and two pending
// actions. It lives in the session pool; its texts are pool references.
// Reading and writing the file itself is the platform layer's.
//
// Generated passwords: 8 characters from this set of 41, each drawn
// uniformly from the system's strong random source:
//   A-Z 0-9 _ . - + &
#pragma once

#include <cstdint>

#include "scb.h"
#include "session.h"

constexpr int PSWD_GENERATED_LEN = 8;
// Room the path keeps behind itself for the hashed server name and ".PWD".
constexpr int PSWD_NAME_ROOM = 12;

struct pswdFI {
  sessRef_t path;      // the password directory and the SERVERNAME value
  sessRef_t mailProg;  // MAILPROG, or none when it is empty
  unsigned char fileKey[8];
  sessRoutine_t savedPrompt;  // the session's slot-10 routine
  uint32_t savedFileUid;
  uint32_t savedFileGid;
  int32_t setFileOwner;
  int32_t needsAgent;
  int32_t writePending;
  int32_t mailPending;
  // The getter's last call found no password to offer: a 137 that follows
  // is this client's own, not the server's refusal.
  int32_t noneToOffer;
};

extern "C" {

// Slot 50: makes the object through the platform layer, records whether
// the trusted agent must run the session (field 24) and, when it need not,
// makes the object's getter the session's password getter (slot 9). 0;
// 102 when no object could be made; the agent switch's own failure.
int sessNewpswdFI(Sess_o* session);

// The object in the session pool, its texts copied there; none when the
// pool is full.
pswdFI* pswdFIconstructor(Sess_o* session, int poolHandle, const char* path, const char* mailProgram,
                          const unsigned char* fileKey, int needsAgent, int setFileOwner,
                          unsigned savedFileUid, unsigned savedFileGid);
int pswdFIgetneedTA(const pswdFI* object);  // 0 for no object
void pswdFIsetWritePswd(pswdFI* object);
void pswdFIsetMailPswd(pswdFI* object);
void pswdFIresetMailPswd(pswdFI* object);
void pswdFISetGetVer(pswdFI* object, sessRoutine_t routine);

// The session's password getter while a password object exists: the
// password already held, else the file's, else (when the process may use
// the file) the prompt's, which is then due to be written.
int pswdFGetPassword(Sess_o* session);
// Writes a password that is due, mails a new one when asked, and forgets
// a password read from the file. The write's result: 0, or -1.
int pswdFCleanUp(Sess_o* session);
// While the path is still a bare directory, appends the 8-digit hashed
// name of the server's own name and ".PWD". 0, or 113 when the server
// name is too long to hash.
int pswdFAddserverName(Sess_o* session);
// Eight characters and the terminator into buffer (9 bytes).
void pswdFGeneratePswd(char* buffer);
// The path (also stored in *out when out is given), or none.
const char* pswdFGetPswdFileName(Sess_o* session, const char** out);

// While a generated password is not yet known to the server, the password
// it replaces is kept beside the file, so that neither a refusal of the
// change nor a lost answer to it leaves the node without the password the
// server holds. The first sign-on that succeeds with one of the two settles
// it.
// Stores generated as the password file's password, keeping current beside
// it first: 0, or -1 (nothing changed then).
int pswdFStoreGenerated(Sess_o* session, const char* current, const char* generated);
// After a sign-on was refused (137): when a previous password is kept, it
// becomes the session password (as read from the file) and 1 is returned.
int pswdFUsePrevious(Sess_o* session);
// After a sign-on succeeded: with usedPrevious the kept password becomes the
// stored one again, otherwise the kept one is dropped.
void pswdFSettle(Sess_o* session, int usedPrevious);
// 1 when the last 137 was the server's refusal of a password this client
// offered, 0 when the getter had none to offer.
int pswdFRefused(Sess_o* session);
// Removes the password file and a kept previous password.
void pswdFDeleteFiles(Sess_o* session);

// Slots 9 and 10 without a password object: the password already held,
// else the program's answer to a password prompt (login callback type 3).
int GetPassword(Sess_o* session);

// Gives the platform layer's password-file routines their session forms.
void sessInstallPlatformHooks(void);

}
