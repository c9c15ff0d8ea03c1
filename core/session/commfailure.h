// What the user is told when the server cannot be reached or the
// connection to it is lost: which server, at which address and port, and
// the system's reason (connection refused, timed out, no such host).
#pragma once

#include <cstddef>

struct Sess_o;

enum : unsigned {
  COMM_MSG_FAILED = 1017,      // a connection that failed or was lost (code -50)
  COMM_MSG_NO_ADDRESS = 1033,  // a server address that cannot be found (code -53)
};

// The message's inserts, in its order.
struct sessCommFailure_t {
  unsigned msg;
  char server[65];    // the stanza's name (SERVERNAME)
  char address[65];   // TCPSERVERADDRESS
  int port;           // TCPPORT
  char reason[256];   // the system's text
};

extern "C" {

// Fills *out when code is a failure these messages tell: 1, else 0. The
// server's name, address and port come from the session's options (the
// program's when the session is null); the reason is the one the
// transport last saw, "not known" without a session.
int sessGetCommFailure(Sess_o* session, int code, sessCommFailure_t* out);

// The same message formatted into out (size bytes), ending with a line
// end: its number, or 0 when code is not such a failure (out untouched).
unsigned sessCommFailureText(Sess_o* session, int code, char* out, size_t size);

}
