// The reader of the administrative response stream.
#include "admstream.h"

#include <cstring>

#include "admverbs.h"
#include "heap.h"
#include "session.h"
#include "verbframe.h"
#include "zqtypes.h"

// Presents a series of received verbs as one continuous run of bytes. A read uses up the current
// piece and asks the source for another only when nothing is left, so the position carries over
// between reads. That position points into the reader's own buffer, which is why a reset drops
// both together.
static const char trSrcFile[] = "admstream.cpp";

extern "C" {

void admStreamInit(admStream_t* st) {
  std::memset(st, 0, sizeof *st);
  st->next = admNextVerb;
}

void admStreamReset(admStream_t* st) {
  st->pos = nullptr;
  st->left = 0;
  if (st->buffer) zqvFree(st->buffer, trSrcFile, __LINE__);
  st->buffer = nullptr;
  st->capacity = 0;
}

int admNextVerb(admStream_t* st, Sess_o* s, const unsigned char** bytes, uint32_t* length) {
  uint32_t need = s->scb->verbBufferSize;
  // Growing throws the old bytes away; that loses nothing, because a read comes here only with
  // left at 0.
  if (st->capacity < need) {
    if (st->buffer) zqvFree(st->buffer, trSrcFile, __LINE__);
    st->buffer = static_cast<unsigned char*>(zqvMalloc(need, trSrcFile, __LINE__));
    st->capacity = st->buffer ? need : 0;
    if (!st->buffer) return RC_NO_MEMORY;
  }
  return cuGetAdmCmdResp(s, st->buffer, st->capacity, bytes, length);
}

int admStreamRead(admStream_t* st, Sess_o* s, void* buffer, uint32_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    if (st->left == 0) {
      const unsigned char* bytes = nullptr;
      uint32_t length = 0;
      int rc = st->next(st, s, &bytes, &length);
      if (rc != 0) {
        st->pos = nullptr;
        st->left = 0;
        return st->lost ? st->lost(st, s, rc) : rc;
      }
      st->pos = bytes;
      st->left = length;
      // Going round again also passes over a piece of length 0.
      continue;
    }
    // A read of 12 with 5 bytes left copies 5, fetches the next piece and takes 7 from it.
    uint32_t n = count < st->left ? count : st->left;
    if (out) {
      std::memcpy(out, st->pos, n);
      out += n;
    }
    st->pos += n;
    st->left -= n;
    count -= n;
  }
  return 0;
}

}
