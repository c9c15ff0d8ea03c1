// The agent's side of the handshake, the parent check and the request
// loop. The agent waits until semaphore 1 is 0; each wait lasts at most
// the parent-check period, and the parent's end (SIGALRM, asked of the
// kernel) cuts it short. A parent that is gone leaves its segment and
// semaphores behind: the agent, their owner's process, removes them and
// ends with 1.
#pragma once

#include "tcaserver.h"

constexpr int TCA_PARENT_CHECK_SECONDS = 60;

extern "C" {

// 0 when a request is there; TCA_EXIT_PARENT_GONE when the parent is gone
// or the semaphores were removed.
int WaitForClient(tcaServer_t* server);
// Semaphore 0 to 0, again after an interrupted call.
int WakeUpClient(tcaServer_t* server);
// 0 while the parent is there; TCA_EXIT_PARENT_GONE once it is gone.
int CheckForClient(tcaServer_t* server);
// Removes the client's segment and semaphores, whose client is gone.
void tcaRemoveLeftovers(tcaServer_t* server);

// Serves requests until the terminate request has run: the exit code.
int tcaRequestLoop(tcaServer_t* server);

}
