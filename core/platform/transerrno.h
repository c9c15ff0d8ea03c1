// Translation of system-call errors into the client's return codes.
#pragma once

#include "zqtypes.h"

extern "C" {

// errno value the status calls report when the status program did not answer
// in time; no system error uses it.
enum { ZQV_ESTATTIMEDOUT = 151 };

// Return codes of the file layer beside the shared ones.
enum {
  RC_FIO_EXISTS = 108,
  RC_FIO_NO_SPACE = 111,
  RC_FIO_BUSY = 112,
  RC_FIO_IN_USE = 116,
  RC_FIO_TOO_MANY_LINKS = 118,
  RC_FIO_NAME_TOO_LONG = 119,
  RC_FIO_REMOTE = 163,
  RC_FIO_IO_ERROR = 164,
  RC_FIO_TOO_LARGE = 166,
  RC_FIO_STAT_TIMEOUT = 171,
  RC_FIO_NOT_SUPPORTED = 180,
};

// The return code for errnoValue; operation names the failed call for the
// trace and the error log.
int TransErrno(int errnoValue, const char* operation);

}
