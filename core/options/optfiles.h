// The client options file, the system options file and the include/exclude
// file: reading them into the option object, and the error record that tells
// the caller which line failed.
#pragma once

#include <cstdint>
#include <cstdio>

struct optionObject;

struct optError {
  char token[1024];      // keyword of the failing line (server name for 409)
  char line[1024];       // the failing line
  char fileName[1280];   // the file being read
  int32_t lineNumber;    // lines read so far, comments included
  int32_t rc;
  optError* (*newError)(void);
  void (*deleteError)(optError*);
  int (*reset)(optError*);
  void (*log)(optError*);
};

// Kinds of file for optProcessOptions.
enum {
  OPT_FILE_COMBINED = 0,
  OPT_FILE_USER = 1,
  OPT_FILE_SYSTEM = 2,
  OPT_FILE_UPDATE = 3
};

// Size of the path buffers that optProcessOptions and the open routines fill.
constexpr int optPathSize = 1280;

optError* new_optError(void);
void delete_optError(optError* error);
int optErrorReset(optError* error);
void optErrorLog(optError* error);

// path: the file name, or empty for the default; on return it holds the name
// used (the caller's buffer holds optPathSize bytes).  NULL means the default
// and nothing is returned.
int optProcessOptions(optionObject* obj, int type, char* path, uint8_t source,
                      optError* error);
FILE* optOpenUserOptionFile(optionObject* obj, char* path, const char* mode);
FILE* optOpenSystemOptionFile(optionObject* obj, char* path, const char* mode);
// out (outSize bytes) = dir, the delimiter when dir is not empty, then name;
// 0, or 400 when it does not fit.
int optBuildFullName(optionObject* obj, const char* dir, const char* name,
                     char delimiter, char* out, int outSize);

// Directories and file names from the environment. 0, RC_BAD_ARG for a bad
// object, or OPT_RC_ENV_TOO_LONG when a variable's value does not fit its
// field: the value is not taken (the installation directory stays the
// built-in one, so that its message repository can report the refusal,
// optReportEnvVarError) and the program must not go on.
int optEnvVarInit(optionObject* obj);
int optNwEnvVarInit(optionObject* obj, const char* path);
int optEnvVarInitialize(optionObject* obj, const char* programPath);
// The variable the last initialisation refused (null when none), and the
// longest value it takes.
const char* optEnvVarRefused(int* limit);
// Shows the refusal of a variable (message 1160) once the repository is
// open; 1 when rc was such a refusal and it was shown, else 0.
int optReportEnvVarError(int rc, FILE* stream);

// Reads the include/exclude file named by INCLEXCL (the DFS one when dfs).
int optProcIEFile(optionObject* obj, optError* error, int dfs);

// Query wildcards of the server queries, set when the client options file is
// read.
extern char gStrOSAnyMatch;
extern char gStrOSExactMatch;
