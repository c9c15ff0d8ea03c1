// Start-up and end of the process's identity facts in the system
// information record: the program's own path and the privilege record.
#pragma once

extern "C" {

// Stores argv, finds the program's own path and builds the privilege record
// from it (dropping borrowed privilege). Returns psWhoAmI's result (0 on
// success), or -1 when privilege could not be dropped.
int psInitialization(char** argv);
// Frees the path and the privilege record; the zeroed record comes back.
void psUnInitialization(void);

}
