// Following a verb stream to mask the secret fields of its verbs.
#include "verbmask.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "trace.h"
#include "verbframe.h"

namespace {

// Follows a verb stream byte by byte through one cuMaskStream and writes a copy in which secret
// bytes become '*'. headerByte collects the header and sets the code, the length and the fixed
// length; the body loop then stores the fixed part in head, from which findRanges works out the
// secret ranges once per verb. All progress is in the stream state, so a verb may be split
// anywhere between calls, but the state must be reset before the first one.
constexpr unsigned char kMask = '*';

// The fixed length of a verb whose variable area holds secrets, else 0.
uint32_t secretFixedLen(uint32_t code) {
  switch (code) {
    case VB_SignOnAuth: return 8;
    case VB_SignOnAsAdmin: return 20;
    case VB_VerUpd: return 12;
    case VB_OpenReg: return 12;
    default: return 0;
  }
}

// Positions count from the start of the verb. For a VerUpd of 28 bytes, a pair with offset 8 and
// length 8 gives 12 + 8 = 20 and the range [20, 28). Both ends are cut to the verb's length,
// whatever the pair claims.
void addField(cuMaskStream* m, uint32_t pairAt) {
  uint32_t begin = m->fixedLen + GetTwo(m->head + pairAt);
  uint32_t end = begin + GetTwo(m->head + pairAt + 2);
  m->ranges[m->nRanges][0] = std::min(begin, m->length);
  m->ranges[m->nRanges][1] = std::min(end, m->length);
  ++m->nRanges;
}

// Where the secrets are, now that the fixed part is in.
void findRanges(cuMaskStream* m) {
  m->nRanges = 0;
  switch (m->code) {
    case VB_SignOnAuth:
      // No pair is consulted here: everything behind the 8 fixed bytes is masked.
      m->ranges[0][0] = m->fixedLen;
      m->ranges[0][1] = m->length;
      m->nRanges = 1;
      break;
    case VB_SignOnAsAdmin: addField(m, 8); break;
    case VB_VerUpd: addField(m, 4); addField(m, 8); break;
    case VB_OpenReg: addField(m, 4); break;
    default: break;
  }
}

bool isSecret(const cuMaskStream* m, uint32_t at) {
  for (int i = 0; i < m->nRanges; ++i)
    if (at >= m->ranges[i][0] && at < m->ranges[i][1]) return true;
  return false;
}

void nextVerb(cuMaskStream* m) {
  int lost = m->lost;
  cuMaskReset(m);
  m->lost = lost;
}

// A header byte; the header is complete when headerLen bytes are in.
void headerByte(cuMaskStream* m, unsigned char c) {
  m->head[m->pos++] = c;
  if (m->pos == VERB_HDR_LEN) {
    if (m->head[3] != VERB_MAGIC) {
      m->lost = 1;
      return;
    }
    m->headerLen = m->head[2] == VERB_EXT_CODE_BYTE ? VERB_EXT_HDR_LEN : VERB_HDR_LEN;
  }
  if (m->headerLen == 0 || m->pos < m->headerLen) return;
  bool ext = m->headerLen == VERB_EXT_HDR_LEN;
  m->code = ext ? GetFour(m->head + 4) : m->head[2];
  m->length = ext ? GetFour(m->head + 8) : GetTwo(m->head);
  if (m->length < m->headerLen) {
    m->lost = 1;
    return;
  }
  m->fixedLen = secretFixedLen(m->code);
  // A verb that is only a header has no body to wait for, so the next byte starts a new header.
  if (m->length == m->headerLen) nextVerb(m);
}

}  // namespace

extern "C" {

void cuMaskReset(cuMaskStream* m) {
  std::memset(m, 0, sizeof *m);
  m->nRanges = -1;
}

void cuMaskStreamBytes(cuMaskStream* m, const unsigned char* in, unsigned char* out, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (m->lost) {
      if (out) std::memset(out + i, kMask, n - i);
      return;
    }
    if (m->headerLen == 0 || m->pos < m->headerLen) {
      // The byte is copied before it is judged, so the four bytes of a header with a bad magic
      // byte still appear and masking starts with the fifth.
      if (out) out[i] = in[i];
      headerByte(m, in[i]);
      ++i;
      continue;
    }
    // Stops at the end of the current verb: at position 4 of a 10-byte verb with 20 bytes at hand,
    // k is 6 and the other 14 go round the loop as the next verb.
    size_t k = std::min<size_t>(m->length - m->pos, n - i);
    if (!m->fixedLen) {
      if (out) std::memcpy(out + i, in + i, k);
    } else {
      for (size_t j = 0; j < k; ++j) {
        uint32_t at = m->pos + static_cast<uint32_t>(j);
        if (at < m->fixedLen) {
          if (at < sizeof m->head) m->head[at] = in[i + j];
          if (out) out[i + j] = in[i + j];
          continue;
        }
        // The first byte behind the fixed part proves that the pairs in head are complete.
        if (m->nRanges < 0) findRanges(m);
        if (out) out[i + j] = isSecret(m, at) ? kMask : in[i + j];
      }
    }
    m->pos += static_cast<uint32_t>(k);
    i += k;
    if (m->pos == m->length) nextVerb(m);
  }
}

void cuMaskVerb(const unsigned char* verb, uint32_t length, unsigned char* out) {
  cuMaskStream m;
  cuMaskReset(&m);
  cuMaskStreamBytes(&m, verb, out, length);
}

void cuLogVerb(const char* file, int line, int cls, const unsigned char* verb) {
  verbHeader_t hdr{};
  if (!verb || cuVerbInfo(verb, &hdr) != 0) return;
  // The masking goes into a copy, so the caller's verb stays as it is. The whole length named in
  // the header is read.
  std::vector<unsigned char> copy(hdr.length);
  cuMaskVerb(verb, hdr.length, copy.data());
  trLogVerb(file, line, cls, copy.data());
}

}
