// Sending a built verb, receiving one, and viewing what was received.
#include "verbio.h"

#include "session.h"
#include "trace.h"

// Joins the verb builder and the checked view to the session's send and receive slots. A built
// verb is ended, then sent from the builder's own buffer. cuViewReceived takes the length from the
// verb's own header, so its buffer must already hold a verb that was received whole.
static const char trSrcFile[] = "verbio.cpp";

extern "C" {

int cuSendBuilt(Sess_o* s, verbBuilder_t* b) {
  int rc = cuEndVerb(b, nullptr);
  if (rc != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "cuSendBuilt(): verb %u does not fit its buffer.\n", b->code);
    return rc;
  }
  return s->sessSendVerb(s, b->buf);
}

int cuReceive(Sess_o* s, unsigned char* buffer, uint32_t capacity, uint32_t* code) {
  // A null buffer also replaces the capacity passed in, so such callers can give 0.
  if (!buffer) {
    buffer = s->sessGetBufferP(s);
    capacity = s->scb->verbBufferSize;
  }
  int rc = s->sessRecvVerb(s, buffer, capacity);
  if (rc != 0) return rc;
  verbHeader_t hdr{};
  cuVerbInfo(buffer, &hdr);
  if (code) *code = hdr.code;
  return 0;
}

int cuViewReceived(const unsigned char* buffer, uint32_t fixedLen, verbView_t* view) {
  verbHeader_t hdr{};
  if (cuVerbInfo(buffer, &hdr) == 0 && cuOpenVerb(buffer, hdr.length, fixedLen, view) == 0) return 0;
  trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "Verb %u of %u bytes is shorter than its fixed part of %u bytes.\n",
              hdr.code, hdr.length, fixedLen);
  return RC_PROTOCOL_ERROR;
}

}
