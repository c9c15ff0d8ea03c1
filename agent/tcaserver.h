// The requests. The agent's own session, made in its private memory at the
// first initialise request with the installation's options, does all the
// work: it holds the connection, the password and the session key. The
// client's control block only carries the request, the verb and the
// session's public settings:
//   taken from the client (at initialise, open, close, negotiate and the
//     password change): session type, client kind, administrative option,
//     wildcard characters, client function map, language, the no-retry,
//     media-wait and no-timing flags, and at close the aborted flag; the
//     node name must be the installation's (the password is that node's);
//   given back after every request: what the server told the sign-on
//     (names, kinds, levels, function map, settings, event vector, dates,
//     time-out), the owner, port, state, aborted, authenticated and
//     large-buffers flags. Never the password or the session key.
#pragma once

#include <cstdint>

#include "tcasegment.h"

struct Sess_o;
struct optionObject;

struct tcaServer_t {
  int shmId;
  unsigned char* base;  // the attached segment
  tcaLayout_t layout;
  optionObject* options;  // the agent's own
  Sess_o* session;        // none until the first initialise request
  int done;               // the terminate request has run
};

extern "C" {

// Performs one request and gives its result.
int tcaServe(tcaServer_t* server, int request);
// Releases the agent's session; what it held is wiped.
void tcaServerEnd(tcaServer_t* server);

// The password object's prompt hook of this program: the agent never
// prompts.
int tcaGetVer(Sess_o* session);

}
