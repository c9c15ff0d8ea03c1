// Return codes of option processing, beside the common ones (RC_NO_MEMORY;
// RC_BAD_ARG for a bad object or argument and an unknown keyword).
#pragma once

#include "zqtypes.h"

enum {
  OPT_RC_ENV_UNDEFINED = 144,    // undefined environment variable in a value
  OPT_RC_OPTFILE = 292,          // OPTFILE inside a file or in option text
  OPT_RC_INVALID = 400,          // invalid value, option not allowed here
  OPT_RC_BAD_QUOTES = 402,
  OPT_RC_USER_AUTHORISED = 403,  // the user check's two answers
  OPT_RC_USER_REFUSED = 404,
  OPT_RC_NO_TCPSERVERADDR = 405,
  OPT_RC_FILE_NOT_FOUND = 406,
  OPT_RC_BAD_NODENAME = 407,
  OPT_RC_VIRTUAL_IS_HOST = 408,
  OPT_RC_NO_STANZA = 409,
  OPT_RC_BEFORE_STANZA = 410,
  OPT_RC_INCLEXCL_411 = 411,
  OPT_RC_INCLEXCL_412 = 412,
  OPT_RC_NOT_SERVER_SETTABLE = 417,
  OPT_RC_SET_LOCALLY = 418,
  OPT_RC_INCLEXCL_FILE = 420,
  OPT_RC_CLUSTER_421 = 421,
  OPT_RC_CLUSTER_422 = 422,
  OPT_RC_ENV_TOO_LONG = 430,     // an environment variable too long for its field
  OPT_RC_NOT_A_FILE = 431,       // the client options file is a directory or other non-file
  OPT_RC_EVENT_EMPTY = 616,
  OPT_RC_EVENT_TOO_LONG = 623
};
