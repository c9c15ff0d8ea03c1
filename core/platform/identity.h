// Who the process is and who owns the program; the borrowed privilege of a
// set-user-id program, taken back only around password-file access; the
// user and group name cache; whether the process may prompt.
#pragma once

#include <cstdint>

#include "zqtypes.h"

struct Sess_o;

// Extended-privilege record; the system-information record refers to the
// process's one through psGetExtP().
struct psExtP_t {
  uint32_t savedruid;       // real uid at start
  uint32_t savedFileuid;    // owner of the executable (or the effective uid)
  uint32_t savedFilegid;    // group of the executable (or the effective gid)
  uint32_t nesting;         // open psExtPEnable calls
  uint32_t setFileUID;      // the program runs set-user-id
  uint32_t needSwitchUID;   // privilege is switched around password-file access
  uint32_t pswdAuthorized;  // the process may use the password file itself
};
static_assert(sizeof(psExtP_t) == 28);

// Longest user or group name kept (the owner field of the session).
constexpr int PS_ID_NAME_SIZE = 65;

struct idEntry_t;
struct idObject;
typedef int (*idObjGetName_t)(idObject* cache, uint32_t id, char* buffer, int isGroup);

struct idObject {
  idObjGetName_t idObjGetName;
  int userCount;
  idEntry_t* users;  // most recently used first, circular
  int groupCount;
  idEntry_t* groups;
};

constexpr int ID_CACHE_MAX = 128;

extern "C" {

// The full path of the running executable (a heap string in *path); -1 when
// it is not an executable regular file; 0 with no path for an empty argv0.
int psWhoAmI(const char* argv0, char** path);

// Fills the process's privilege record and drops the borrowed privilege,
// keeping the saved set-user-id; cuts programPath after its last '/'.
// 0, or -1 when privilege could not be dropped (the caller must not go on).
int psExtPConstructor(char* programPath);
void psExtPDestructor(void);
psExtP_t* psGetExtP(void);
// The program's directory as psExtPConstructor left it ("" before).
const char* psGetProgramDir(void);

int psExtPEnable(void);
int psExtPDisable(void);
int psGetpswdA(void);
void psSetpswdA(void);

// Chooses the password directory, derives the file key and makes the
// session's password-file information; the password object, or none.
void* psSetUpPswdFI(Sess_o* session, int pool);
// The directory part of psSetUpPswdFI: writes the directory followed by the
// SERVERNAME value into out (size bytes); *useTrustedAgent as decided.
// 0, or RC_PATH_TOO_LONG when it does not fit.
int psPswdFilePath(char* out, int size, int* useTrustedAgent);

int psGetOwner(char* buffer);
int GetSingleIDName(uint32_t id, char* buffer, int isGroup);
int GetIDFromOS(uint32_t id, int isGroup, char* buffer);

idObject* new_idObject(void);
void delete_idObject(idObject* cache);

int psCanPrompt(void);
int psPtrsInitTCA(Sess_o* session);
int psCreateSessionPool(int size, int shared);

}
