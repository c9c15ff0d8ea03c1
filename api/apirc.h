// The library's codes that the interface gives no name, under names of
// the library's own; the others are ZQV_RC_* of zqvapi.h and the core's.
#pragma once

enum {
  API_RC_ABORT_NO_MATCH = 2,      // the server's abort reason of a query that found nothing
  API_RC_NO_PENDING_STATE = 115,  // a commit without a pending state
  API_RC_BAD_PATH = 2017,         // the joined name is empty or does not begin with '/'
  API_RC_BAD_LLNAME = 2018,       // the low-level name does not begin with '/'
  API_RC_BAD_HLNAME = 2028,       // the high-level name begins with another character than '/', '*', '?'
  API_RC_FS_REGISTERED = 2062,    // the file space is registered already
  API_RC_ACCESS_QUERY = 2111,     // the check of an access rule could not ask the server
};
