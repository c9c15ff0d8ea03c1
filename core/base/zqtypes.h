// Basic types shared by every part of the client.
#pragma once

#include <cstdint>

typedef int zqBool_t;

#ifndef bTrue
#define bTrue 1
#define bFalse 0
#endif

// Common return codes.
enum {
  RC_OK = 0,
  RC_ABORT_BY_USER = 101,
  RC_NO_MEMORY = 102,
  RC_NOT_FOUND = 104,
  RC_ACCESS_DENIED = 106,
  RC_BAD_ARG = 109,
  RC_WRONG_HANDLE = 110,
  RC_FINISHED = 121,
  RC_PATH_TOO_LONG = 128,
  RC_UNEXPECTED = 131,
  RC_PROTOCOL_ERROR = 136,
  RC_AUTH_FAILED = 137,
  RC_COMM_NOT_AVAILABLE = 156,
  RC_CONTINUE = 140,
  RC_PSWD_FILE_MISSING = 168,
};
