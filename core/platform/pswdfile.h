// The stored password file: the node password enciphered under a key of
// this machine, one 9-byte record per 8 characters after a text line.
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

// The same on explicit information; password holds PS_PASSWORD_MAX + 1 bytes.
int psReadPswdFileFI(const psPswdFileInfo_t* fi, char* password);
int psWritePswdFileFI(const psPswdFileInfo_t* fi, const char* password);
// Starts the mail program and returns at once; the pid of the process
// that reports on it (already reaped), or -1.
int psMailPswdFI(const psPswdFileInfo_t* fi);

}
