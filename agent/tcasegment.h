// The agent's view of the client's shared session pool. The user can read
// and rewrite every byte of it at any time, so nothing in it is followed
// or called: the pieces the agent works with are found once, at start, and
// checked against the segment's size; every value is copied out before it
// is looked at, and used from the copy alone; writes go only to the
// places found at start.
//
// Offsets count from the segment's first byte (the pool base): the session
// control block at the offset of start argument 3, the agent control block
// and the session verb buffer at the references the control block holds.
#pragma once

#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "scb.h"
#include "tca.h"

// Where the pieces lie, and the values of the client that are read once.
struct tcaLayout_t {
  size_t size;        // bytes of the segment
  size_t scbAt;       // session control block
  size_t tcaAt;       // agent control block
  size_t verbAt;      // session verb buffer
  uint32_t verbSize;  // its bytes: one of the two verb buffer sizes
  int semId;
  int clientType;
  int largeBuffers;
  int debug;
  int traceFd;
  unsigned char traceFlags[TR_NUM_FLAGS];
  char serverName[SESS_NAME_SIZE];     // SERVERNAME of the client, checked
  char errorLogName[TCA_LOG_NAME_SIZE];
  char repository[256];                // the last part of LANGUAGE
};

extern "C" {

// The segment must belong to the real user, have been made by that user
// from the parent process, and be open to nobody else. 0, or
// TCA_EXIT_NO_POOL.
int tcaCheckSegmentOwner(const struct shmid_ds* ds, uid_t user, pid_t parent);
// The semaphore set must be a set of two that the real user made and owns
// and that nobody else may use. 0, or RC_TCA_SEM_INIT.
int tcaCheckSemOwner(const struct semid_ds* ds, uid_t user);
// Finds the pieces in the size bytes at base and reads the client's
// values; the agent control block must name parent as its client. 0, or
// TCA_EXIT_NO_POOL.
int tcaCheckLayout(const unsigned char* base, size_t size, uint64_t scbOffset, pid_t parent, tcaLayout_t* out);

// Attaches the client's segment as the real user after checking whose it
// is, finds its pieces and checks the semaphore set they name. 0 with the
// segment's address; TCA_EXIT_NO_POOL or RC_TCA_SEM_INIT (nothing stays
// attached then).
int tcaAttachSegment(int shmId, uint64_t scbOffset, uid_t user, pid_t parent, unsigned char** base,
                     tcaLayout_t* layout);

// A copy of n bytes from the segment at offset at (zeroes when the range
// is not inside it). The copy is final: nothing is read twice.
void tcaCopyOut(const unsigned char* base, size_t size, size_t at, void* to, size_t n);
// Writes n bytes into the segment at offset at when the range is inside it.
void tcaCopyIn(unsigned char* base, size_t size, size_t at, const void* from, size_t n);

// A text behind a pool reference: 0 and the text when the reference lies
// inside the segment and the text ends within max characters, else -1.
int tcaReadText(const unsigned char* base, size_t size, sessRef_t ref, size_t max, std::string* out);

}
