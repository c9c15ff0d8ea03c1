// The reader of the administrative response stream: the bytes of the
// AdmCmdResp verbs one after another, as if the verbs were not there. Its
// position in the current verb and the bytes left in it persist from one
// read to the next and across commands, so a record may run over any
// number of verbs. The verbs are received into the reader's own buffer,
// which the next command built in the session's verb buffer cannot touch.
#pragma once

#include <cstdint>

struct Sess_o;
struct admStream_t;

// Gives the bytes of the next piece of the stream (one AdmCmdResp verb's
// worth): 0, or an error.
typedef int (*admStreamNext_t)(admStream_t* stream, Sess_o* session, const unsigned char** bytes, uint32_t* length);
// Told that getting the next piece failed with rc; returns the code the
// read is to give back (the program reconnects or ends here).
typedef int (*admStreamLost_t)(admStream_t* stream, Sess_o* session, int rc);

struct admStream_t {
  admStreamNext_t next;  // admNextVerb unless replaced
  admStreamLost_t lost;  // none: the error is given back as it is
  const unsigned char* pos;
  uint32_t left;
  unsigned char* buffer;  // for admNextVerb; tracked heap
  uint32_t capacity;
  void* user;  // for a replacement of next
};

extern "C" {

// A reader in its first state, with admNextVerb as its source.
void admStreamInit(admStream_t* stream);
// Forgets what is left of the current verb and frees the buffer.
void admStreamReset(admStream_t* stream);

// The default source: the next AdmCmdResp from the session (cuGetAdmCmdResp)
// into the reader's buffer, sized for the session's largest verb.
int admNextVerb(admStream_t* stream, Sess_o* session, const unsigned char** bytes, uint32_t* length);

// Copies count bytes of the stream into buffer (none: they are skipped),
// taking pieces from the source as each is used up: 0, or the source's
// error as the lost routine returns it.
int admStreamRead(admStream_t* stream, Sess_o* session, void* buffer, uint32_t count);

}
