// The stored password file: the node password enciphered under a key of
// this machine, one 9-byte record per 8 characters after a text line:
//   header    message 11342 and a newline (a reader skips up to 255 bytes
//             through the first newline)
//   records   one per piece of up to 8 characters, in order: the ASCII
//             digit '1'..'8' giving the piece's length n, then the piece
//             zero-padded to 8 bytes and DES-CBC enciphered alone under
//             the file key and the cipher layer's vector
// The last record is the first with fewer than 8 characters (a length that
// is a multiple of 8 ends with its last full record); reading stops at the
// end of the file or at the first byte that is no length digit.
//
// Records are enciphered by the session layer's DES, reached through the
// session hooks (psseams.h): without them, or without memory for a cipher
// object, reading gives 102 and writing fails (message 1075).
#pragma once

#include "psseams.h"
#include "zqtypes.h"

struct Sess_o;

// The session's password field holds at most this many characters.
constexpr int PS_PASSWORD_MAX = 64;

extern "C" {

// Derives the 8-byte file key from the host name (gethostname when
// hostName is null); 0, or -1 when the system's crypt routine fails.
int psSetUpDesKey(unsigned char* key, const char* hostName);

// Session forms: the password-file information and the password field come
// from the session.
int psReadPswdFile(Sess_o* session);
int psWritePswdFile(Sess_o* session);
void psDeletePasswordFile(Sess_o* session);
void psMailPswd(Sess_o* session);

// While a generated password is not yet known to have reached the server,
// the password it replaces is kept beside the file: same format, same
// owner, the file's path with ".prev" appended.
// Writes it (as the file is written): 0, or -1 (logged).
int psWritePrevPswdFile(Sess_o* session, const char* password);
// Reads it into the session's password field: 0, 168 when none is kept,
// or the reader's refusal.
int psReadPrevPswdFile(Sess_o* session);
// Makes it the stored password again, renamed over the file: 0, or -1.
int psRestorePrevPswdFile(Sess_o* session);
// Removes it; failures are ignored.
void psDeletePrevPswdFile(Sess_o* session);

// The same on explicit information; password holds PS_PASSWORD_MAX + 1 bytes.
int psReadPswdFileFI(const psPswdFileInfo_t* fi, char* password);
int psWritePswdFileFI(const psPswdFileInfo_t* fi, const char* password);
// Starts the mail program and returns at once; the pid of the process
// that reports on it (already reaped), or -1.
int psMailPswdFI(const psPswdFileInfo_t* fi);

}
