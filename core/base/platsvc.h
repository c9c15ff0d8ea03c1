// Small services above the operating system: the process's system
// information record, shell commands, sleeps and short delays, a key read
// without waiting, signal handlers and semaphore-set removal.
#pragma once

#include <signal.h>
#include <sys/sem.h>
#include <sys/types.h>

extern "C" {

// One per process, reached only through zqGetSystemInfo.
struct gosSystemInfo {
  int osKind;              // 1: this UNIX
  int platformFlag1;       // 0
  int platformFlag2;       // 0
  char osLevel[10];        // "qlz" and the system release, cut to 9 characters
  char** argv;             // the program's argument vector
  void* extPriv;           // extended-privilege record; a zeroed record until psInitialization
  int reserved[5];         // 0
  char* programPath;       // the program's own path; null until psInitialization
};

// A semaphore set with its two prepared operations, as the trusted-agent
// block and the status segment keep them.
struct pkSemRecord_t {
  int semId;               // -1 (or 0 in the agent block) while none exists
  struct sembuf waitOp;    // semaphore 0, wait for zero
  struct sembuf agentOp;   // semaphore 1, for the peer's use
};

// Size of the zeroed extended-privilege record held until psInitialization.
enum { PS_EXTPRIV_SIZE = 28 };

gosSystemInfo* zqGetSystemInfo(void);

enum {
  PS_RC_NO_PROCESS = 901,  // the command's process cannot be created
  PS_RC_NO_SHELL = 902     // the shell cannot be started in it
};

// Runs command through /bin/sh -c. Waiting: the child's wait status; not
// waiting: 0 at once. PS_RC_NO_PROCESS or PS_RC_NO_SHELL when it cannot run.
int psCmdExecute(const char* command, int wait);
// The same with the environment given (none for null) in place of the
// program's, and no descriptor but the standard three left open in the
// command.
int psCmdExecuteClean(const char* command, int wait, char* const* environment);
// Sleeps whole seconds; returns the seconds left when interrupted.
unsigned psSuspendCPU(int seconds);
// Waits microseconds (below one second; other values return at once).
void psDelay(int microseconds);
// 1 and the key when a key waits at the terminal, else 0; never blocks.
int psKeyhit(char* key);
// Waits for a key, asking once a second and yielding between (so that a
// program ending on a signal ends); -1 when there is no terminal to ask.
int psGetkey(void);

typedef void (*psSigHandler_t)(int);
// Installs handler with an empty mask and no flags; it stays installed.
int pkInstallSignalHandler(int signal, psSigHandler_t handler);
// Hands a signal on to the action a handler replaced (none when that was
// the default, ignoring, or the handler itself). Safe in a handler.
void pkChainSignal(const struct sigaction* previous, int signal, psSigHandler_t self);
// The child-ended handler of commands started without waiting.
void DeadSchedChild(int signal);

// Removes the semaphore set of the record unless its id is -1.
int pkDeleteSemaphores(pkSemRecord_t* record);

int psPrepareSystemDriveForBackup(void);
void psbmMutexInit(void);
void psbmMutexDestroy(void);
// The file layer's mutexes: nothing to do in a single-threaded core. They
// live here so that core start-up calls them without reaching up a layer.
void fioMutexInit(void);
void fioMutexDestroy(void);

}
