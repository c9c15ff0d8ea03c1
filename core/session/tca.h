// The trusted agent: a client that may not read the stored password file
// starts the set-user-id program zqvtca and lets it run the session. Both
// processes share the session pool (System V shared memory) and a set of
// two semaphores; one request at a time travels through the agent control
// block below, which lives in that pool (the session control block names
// it by its pool offset).
//
// Handshake: the client writes the request (and the verb), sets semaphore
// 0 to 1 and semaphore 1 to 0, and waits until semaphore 0 is 0 again; the
// agent, waiting until semaphore 1 is 0, performs the request, stores its
// code in the result word, sets semaphore 1 back to 1 and semaphore 0 to 0.
// Both waits are taken in bounded slices, between which each side checks
// that the other is still there.
//
// Start arguments of the agent, after argument 0:
//   1 the pool's shared-memory id, decimal
//   2 the 32-character marker text (two backspaces inside)
//   3 the offset of the session control block in the pool, decimal
//   4 the client's build date ("Mmm dd yyyy")
//   5 the client's build time ("hh:mm:ss")
//
// Agent control block (TcaObj), laid out for this machine, zeroed:
//   request, result, client pid, agent pid
//   semaphore record: set id (-1 until made; 0 is a valid id here), and
//     the two prepared operations
//   died, exited, signalled (set by the child-death handler)
//   debug flag (test flag 3), private-buffer flag, receive capacity,
//     where the client's own option blocks wait (its addresses)
//   option block and the option object's private data (moved here while
//     the session lives)
//   trace flags (60), trace descriptor, trace object
//   language (the repository path), error log name, installation
//     directory
//   private verb area (256): verbs that are not in the session buffer
// Everything in the pool is readable and writable by the user: the agent
// copies what it uses and checks it, and never puts a secret here.
#pragma once

#include <cstdint>

#include "clientoptions.h"
#include "optobject.h"
#include "platsvc.h"
#include "scb.h"
#include "trace.h"

struct Sess_o;

// Request codes.
enum tcaRequest_t : int32_t {
  TCA_REQ_INIT = 1,
  TCA_REQ_OPEN = 2,
  TCA_REQ_CLOSE = 3,
  TCA_REQ_TERMINATE = 4,
  TCA_REQ_RECV = 5,
  TCA_REQ_SEND = 6,
  TCA_REQ_FLUSH = 7,
  TCA_REQ_REOPEN = 8,  // reserved: the client never sends it
  TCA_REQ_NEGOTIATE = 9,
  TCA_REQ_PASSEXP = 10,
};

// Return codes of both sides.
enum {
  RC_TCA_START = 115,        // the agent cannot be started (or a third session)
  RC_TCA_NOT_TRUSTED = 138,  // the agent program, or the caller, is not the one expected
  RC_TCA_MISSING = 160,      // no agent program
  RC_TCA_NO_ACCESS = 161,    // the agent program may not be run
  RC_TCA_NO_FORK = 292,
  RC_TCA_DIED = 294,         // the agent is gone (or refused the client)
  RC_TCA_BAD_REQUEST = 295,
  RC_TCA_NO_SEMAPHORES = 297,
  RC_TCA_SEM_INIT = 298,
};

// Exit codes of the agent beside 0, 138 and 298.
enum {
  TCA_EXIT_NOT_OURS = 255,   // the marker did not match (exit(-1))
  TCA_EXIT_PARENT_GONE = 1,
  TCA_EXIT_NO_NLS = 104,
  TCA_EXIT_NO_POOL = 200,    // the pool cannot be attached or is not the parent's
};

constexpr int TCA_ARG_COUNT = 6;
constexpr int TCA_MARKER_LEN = 32;
constexpr int TCA_PRIVATE_VERB_SIZE = 256;
constexpr int TCA_TEXT_SIZE = 1024;
constexpr int TCA_LOG_NAME_SIZE = 1280;
constexpr int TCA_MAX_SESSIONS = 2;
constexpr char TCA_PROGRAM_NAME[] = "zqvtca";

struct TcaObj {
  int32_t request;
  int32_t result;
  int32_t clientPid;
  int32_t agentPid;
  pkSemRecord_t sem;
  int32_t died;
  int32_t exited;
  int32_t signalled;
  int32_t debug;
  int32_t privateBuffer;  // the verb lies in privateVerb, not in the session buffer
  uint32_t recvCapacity;  // bytes the receiving buffer holds
  clientOptions* homeOptions;   // the client's own blocks, kept aside while
  optPrivateData* homePrivate;  //   the copies here are used (its addresses)
  clientOptions options;
  optPrivateData optPrivate;
  unsigned char traceFlags[TR_NUM_FLAGS];
  int32_t traceFd;
  TraceObject traceObject;
  char language[TCA_TEXT_SIZE];
  char errorLogName[TCA_LOG_NAME_SIZE];
  char installDir[TCA_TEXT_SIZE];
  alignas(8) unsigned char privateVerb[TCA_PRIVATE_VERB_SIZE];
};

// The fourth argument of semctl, which each program declares itself.
union tcaSemArg {
  int val;
  struct semid_ds* buf;
  unsigned short* array;
};

extern "C" {

// Sets one semaphore of a set, again after an interrupted call: 0, or -1.
// Safe in a signal handler.
int tcaSetSem(int semId, int number, int value);

// The marker text of argument 2 and this build's date and time texts,
// the same in the client and in the agent of one build.
const char* tcaMarker(void);
const char* tcaBuildDate(void);
const char* tcaBuildTime(void);

// Replaces the session's slots 0 to 6, 11, 12 and 71 with the agent's.
int tcaPtrsInit(Sess_o* session);
// Lets psPtrsInitTCA of the platform layer reach tcaPtrsInit.
void tcaInstallPlatformHook(void);

// Slot 71: the control block in the session pool, with a copy of the
// options. While no other agent session holds them, the program's option
// object (optionObjectP) works on that copy until the session is deleted:
// its caller reads optionObjectP->optP afresh. 0, or 102 when the pool is
// full.
int NewTcaObj(Sess_o* session);
// The session's control block, or none.
TcaObj* tcaGetObj(Sess_o* session);

// The replaced slots.
int TcaSessInit(Sess_o* session);
int TcaSessOpen(Sess_o* session);
int TcaSessRecvVerb(Sess_o* session, unsigned char* buffer, uint32_t capacity);
int TcaSessSendVerb(Sess_o* session, const unsigned char* verb);
int TcaSessFlushVerb(Sess_o* session);
int TcaSessClose(Sess_o* session);
int TcaSessTerminate(Sess_o* session);
int TcaSessNegotiate(Sess_o* session);
int TcaPassExpGenerate(Sess_o* session);

// Posts the request written into the block and waits for its result; 294
// when there is no block or the agent is gone.
int WakeUpTCAandWait(TcaObj* block);
// Waits until semaphore 0 is 0 or the agent is gone: 0, or 294.
int WaitForTCA(TcaObj* block);
// The SIGCHLD handler: reaps the registered agents (by their pids alone)
// and hands the signal on to the handler it replaced. Each session puts it
// in when it starts its agent; the handling it replaced comes back when
// the last such session ends.
void DeadChild(int signal);

// The agent program (the status program has the name GetProgramPath
// here): the option block's installation directory for the
// interface library, else the running program's; opened and checked
// (regular, owned by the super-user, set-user-id). 0 with the open
// descriptor in *fd (close-on-exec) and the path in path (size bytes);
// 160 missing, 161 not accessible, 138 not trusted, 128 path too long.
int tcaGetProgramPath(Sess_o* session, const char* name, char* path, int size, int* fd);

// Puts the options back where they came from, so that they outlive the
// pool.
void tcaReleaseOptions(Sess_o* session);
// Session deletion: removes the semaphores, waits a bounded time for an
// agent still running, and puts the options back.
void tcaDeleteObj(Sess_o* session);

}
