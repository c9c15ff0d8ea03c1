// LZW compressor and expander. The stream is the classic compress(1) code
// layout under this system's own header; see lzw.h.
#include "lzw.h"

#include <algorithm>
#include <cstring>

#include "heap.h"
#include "trace.h"

static const char trSrcFile[] = "lzw.cpp";

const int tabSizeArr[8] = {631, 1277, 2503, 5003, 10007, 20011, 40031, 80071};

namespace {

constexpr int kClear = 256;
constexpr int kFirst = 257;
constexpr unsigned char kMagic0 = 0xF1;
constexpr unsigned char kMagic1 = 0xD9;
constexpr unsigned char kFlagCurrentLayout = 0x40;
constexpr unsigned char kFlagWriter = 0x80;

enum CompressState {
  CS_START,
  CS_RUNNING,
  CS_CODE_PENDING,   // output full after a code; resume with the rest of the input
  CS_CLEAR_PENDING,  // output full and the CLEAR code still to be written
  CS_FLUSH_CODE,     // end of input: the last prefix code is still to be written
  CS_FLUSH_BLOCK,    // the staging block's used bytes are still to be copied
  CS_INPUT_DONE,     // everything is out; the next call reports the end
  CS_FINISHED
};

enum ExpandPhase { EX_HEADER, EX_FIRST, EX_RUNNING, EX_ENDED, EX_FINISHED };

}  // namespace

struct cmCompressState {
  int hashSize;
  int nBits;          // current code width
  int maxBits;
  int maxCode;        // largest code of the current width
  int maxMaxCode;     // code limit, 2^maxBits
  int freeEnt;        // next free code
  unsigned char* out;
  unsigned inIndex;
  unsigned outPos, outSize;
  unsigned bitPos;    // bit position in the staging block
  int32_t* htab;
  uint16_t* codetab;
  int allocBits;      // width the tables were allocated for
  unsigned pendingLen;  // bytes of the staging block waiting for the next buffer
  int state;
  bool wantInput;     // the last call answered status 2
  int hShift;
  int prefix;
  unsigned char stage[CM_LZW_MAX_CMP_BITS];
};

struct cmExpandState {
  int nBits;
  int maxBits;        // the expander's own maximum
  int streamBits;     // the stream's maximum
  bool clearFlag;
  uint16_t* prefixTab;
  unsigned char* suffixTab;
  unsigned char* stack;
  int allocBits;
  const unsigned char* in;
  unsigned inPos, inLen;
  bool atEnd;         // the caller has signalled the end of the stream
  int maxCode, maxMaxCode, freeEnt;
  int phase;
  bool blockOpen;     // a block is being gathered; blockLen bytes so far
  unsigned blockLen, blockBits, bitPos;
  unsigned stackTop;
  int finChar, oldCode;
  unsigned outCount;
  int lastStatus;
  bool oldLayout;
  long codeCount;
  unsigned char copy[CM_LZW_MAX_EXP_BITS];  // last full block at the maximum width
  unsigned char left[CM_LZW_MAX_EXP_BITS];  // older layout: data found in a CLEAR block
  unsigned leftPos, leftCount;
  unsigned blocksAtWidth;
  unsigned char header[3];
  unsigned headerLen;
  // Two bytes beyond a 16-byte block keep the three-byte code reads inside it.
  unsigned char block[CM_LZW_MAX_EXP_BITS + 4];
};

// ---------------------------------------------------------------- compressor

static void setCompressState(cmCompressState* s, int state) {
  if (Trace[TR_COMPRESS] && s->state != state)
    trNlsPrintf(trSrcFile, __LINE__, 22162, s->state, state);
  s->state = state;
}

// Copies the staging block's first len bytes out when there is room for
// more than them; otherwise they wait for the next output buffer.
static bool emitBlock(cmCompressState* s, unsigned len) {
  if (s->outSize - s->outPos > len) {
    std::memcpy(s->out + s->outPos, s->stage, len);
    s->outPos += len;
    return false;
  }
  s->pendingLen = len;
  return true;
}

// Packs one code; true when the output buffer is full (a block is pending).
static bool outputCode(cmCompressState* s, int code) {
  unsigned r = s->bitPos & 7;
  unsigned char* bp = s->stage + (s->bitPos >> 3);
  unsigned value = static_cast<unsigned>(code);
  // Bytes after the code's last byte keep what they held: they become the
  // padding of a block that is written whole.
  *bp = static_cast<unsigned char>((*bp & ((1u << r) - 1)) | (value << r));
  value >>= (8 - r);
  for (int left = s->nBits - static_cast<int>(8 - r); left > 0; left -= 8) {
    *++bp = static_cast<unsigned char>(value);
    value >>= 8;
  }
  s->bitPos += static_cast<unsigned>(s->nBits);

  bool full = false;
  if (s->bitPos == static_cast<unsigned>(s->nBits) * 8) {
    full = emitBlock(s, static_cast<unsigned>(s->nBits));
    s->bitPos = 0;
  }
  if (code == kClear || s->freeEnt > s->maxCode) {
    if (s->bitPos > 0) {
      full = emitBlock(s, static_cast<unsigned>(s->nBits)) || full;
      s->bitPos = 0;
    }
    if (code == kClear) {
      s->nBits = CM_LZW_MIN_BITS;
    } else {
      s->nBits++;
    }
    s->maxCode = s->nBits >= s->maxBits ? s->maxMaxCode : (1 << s->nBits) - 1;
  }
  return full;
}

static void freeCompressTables(cmCompressState* s) {
  if (s->htab) ZQV_FREE(s->htab);
  if (s->codetab) ZQV_FREE(s->codetab);
  s->htab = nullptr;
  s->codetab = nullptr;
  s->allocBits = 0;
}

int cmInitCompress(cmCompression* obj, int maxBits) {
  if (!obj || !obj->state) return CM_BAD_STATE;
  cmCompressState* s = obj->state;
  maxBits = std::clamp(maxBits, static_cast<int>(CM_LZW_MIN_CMP_BITS),
                       static_cast<int>(CM_LZW_MAX_CMP_BITS));
  // Tables made for a narrower width are too small for this one.
  if (s->htab && s->allocBits < maxBits) freeCompressTables(s);
  if (!s->htab) {
    int slots = tabSizeArr[maxBits - CM_LZW_MIN_BITS];
    s->htab = static_cast<int32_t*>(ZQV_MALLOC(slots * static_cast<int>(sizeof(int32_t))));
    s->codetab = static_cast<uint16_t*>(ZQV_MALLOC(slots * static_cast<int>(sizeof(uint16_t))));
    if (!s->htab || !s->codetab) {
      freeCompressTables(s);
      return CM_NO_MEMORY;
    }
    s->allocBits = maxBits;
  }
  s->maxBits = maxBits;
  s->hashSize = tabSizeArr[maxBits - CM_LZW_MIN_BITS];
  s->hShift = maxBits - 8;
  s->maxMaxCode = 1 << maxBits;
  s->nBits = CM_LZW_MIN_BITS;
  s->maxCode = (1 << s->nBits) - 1;
  s->freeEnt = kFirst;
  s->out = nullptr;
  s->inIndex = s->outPos = s->outSize = 0;
  s->bitPos = 0;
  s->pendingLen = 0;
  s->wantInput = false;
  s->prefix = 0;
  s->state = CS_START;
  std::memset(s->stage, 0, sizeof s->stage);
  std::fill_n(s->htab, s->hashSize, -1);
  if (Trace[TR_COMPRESS]) trNlsPrintf(trSrcFile, __LINE__, 22160, maxBits, s->hashSize);
  return CM_NO_ERROR;
}

// Runs the input through the dictionary; returns true when the output
// filled up and the call must end with status 3.
static bool compressInput(cmCompressState* s, const unsigned char* in, unsigned inLen) {
  int32_t* const htab = s->htab;
  uint16_t* const codetab = s->codetab;
  const int hsize = s->hashSize;
  const int shift = s->hShift;
  int prefix = s->prefix;
  unsigned idx = s->inIndex;
  while (idx < inLen) {
    int c = in[idx++];
    int32_t key = (static_cast<int32_t>(c) << 16) + prefix;
    int i = (c << shift) ^ prefix;
    if (htab[i] == key) {
      prefix = codetab[i];
      continue;
    }
    if (htab[i] >= 0) {
      int disp = (i == 0) ? 1 : hsize - i;
      bool found = false;
      do {
        i -= disp;
        if (i < 0) i += hsize;
        if (htab[i] == key) {
          prefix = codetab[i];
          found = true;
          break;
        }
      } while (htab[i] >= 0);
      if (found) continue;
    }
    bool full = outputCode(s, prefix);
    prefix = c;
    if (s->freeEnt < s->maxMaxCode) {
      codetab[i] = static_cast<uint16_t>(s->freeEnt++);
      htab[i] = key;
    } else {
      std::fill_n(htab, hsize, -1);
      s->freeEnt = kFirst;
      if (full) {
        s->prefix = prefix;
        s->inIndex = idx;
        setCompressState(s, CS_CLEAR_PENDING);
        return true;
      }
      full = outputCode(s, kClear);
    }
    if (full) {
      s->prefix = prefix;
      s->inIndex = idx;
      setCompressState(s, CS_CODE_PENDING);
      return true;
    }
  }
  s->prefix = prefix;
  s->inIndex = idx;
  return false;
}

int cmCompressData(cmCompression* obj, const unsigned char* in, unsigned inLen,
                   unsigned char* out, unsigned outSize, unsigned* outLen, int* status) {
  if (outLen) *outLen = 0;
  if (!obj || !obj->state || !obj->state->htab || !outLen || !status) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMPRESS,
                "cmCompressData: Invalid compress state: compressState = %d\n",
                obj && obj->state ? obj->state->state : -1);
    return CM_BAD_STATE;
  }
  cmCompressState* s = obj->state;
  if (Trace[TR_COMPRESS]) trNlsPrintf(trSrcFile, __LINE__, 22161, s->state, inLen, outSize);
  if (s->state == CS_FINISHED) {
    *status = CM_STATUS_DONE;
    return CM_END_OF_DATA;
  }
  // A full 12-byte block must always fit into a fresh buffer.
  if (!out || outSize < CM_LZW_MAX_CMP_BITS) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMPRESS,
                "cmCompressData: assertion failed: outLen >= CM_LZW_MAX_CMP_BITS (%u)\n", outSize);
    return CM_BAD_STATE;
  }
  if (!in) inLen = 0;
  s->out = out;
  s->outPos = 0;
  s->outSize = outSize;

  if (s->state == CS_START) {
    if (inLen == 0) {
      setCompressState(s, CS_FINISHED);
      *status = CM_STATUS_DONE;
      return CM_END_OF_DATA;
    }
    out[0] = kMagic0;
    out[1] = kMagic1;
    out[2] = static_cast<unsigned char>(kFlagWriter | kFlagCurrentLayout | s->maxBits);
    s->outPos = 3;
    s->prefix = in[0];
    s->inIndex = 1;
    setCompressState(s, CS_RUNNING);
  } else if (s->wantInput) {
    // The call after status 2 brings new input, or none at the end.
    s->wantInput = false;
    s->inIndex = 0;
    if (s->state == CS_RUNNING && inLen == 0) setCompressState(s, CS_FLUSH_CODE);
  }
  // After status 3 the caller passes the same input again; guard the index
  // against a caller that does not.
  if (s->inIndex > inLen) s->inIndex = inLen;

  if (s->pendingLen) {
    std::memcpy(out, s->stage, s->pendingLen);
    s->outPos += s->pendingLen;
    s->pendingLen = 0;
  }

  int rc = CM_NO_ERROR;
  bool full = false;
  switch (s->state) {
    case CS_CLEAR_PENDING:
      setCompressState(s, CS_RUNNING);
      if (outputCode(s, kClear)) {
        setCompressState(s, CS_CODE_PENDING);
        full = true;
        break;
      }
      [[fallthrough]];
    case CS_CODE_PENDING:
    case CS_RUNNING:
      setCompressState(s, CS_RUNNING);
      full = compressInput(s, in, inLen);
      if (!full) {
        s->wantInput = true;
        *outLen = s->outPos;
        *status = CM_STATUS_NEED_INPUT;
        if (Trace[TR_COMPRESS]) trNlsPrintf(trSrcFile, __LINE__, 22163, rc, *status, *outLen);
        return rc;
      }
      break;
    case CS_FLUSH_CODE:
      setCompressState(s, CS_FLUSH_BLOCK);
      if (outputCode(s, s->prefix)) {
        full = true;
        break;
      }
      [[fallthrough]];
    case CS_FLUSH_BLOCK: {
      unsigned used = (s->bitPos + 7) / 8;
      if (used > s->outSize - s->outPos) {
        full = true;
        break;
      }
      std::memcpy(out + s->outPos, s->stage, used);
      s->outPos += used;
      s->bitPos = 0;
      setCompressState(s, CS_INPUT_DONE);
      full = true;
      break;
    }
    case CS_INPUT_DONE:
      setCompressState(s, CS_FINISHED);
      *status = CM_STATUS_DONE;
      return CM_END_OF_DATA;
    default:
      trLogPrintf(trSrcFile, __LINE__, TR_COMPRESS,
                  "cmCompressData: Invalid compress state: compressState = %d\n", s->state);
      return CM_BAD_STATE;
  }
  (void)full;
  *outLen = s->outPos;
  *status = CM_STATUS_OUTPUT_READY;
  if (Trace[TR_COMPRESS]) trNlsPrintf(trSrcFile, __LINE__, 22163, rc, *status, *outLen);
  return rc;
}

void cmEndCompress(cmCompression* obj) {
  if (!obj || !obj->state) return;
  if (obj->state->htab && Trace[TR_COMPRESS]) trNlsPrintf(trSrcFile, __LINE__, 22164);
  freeCompressTables(obj->state);
}

cmCompression* cmNewCompression(void) {
  auto* obj = static_cast<cmCompression*>(ZQV_CALLOC(1, static_cast<int>(sizeof(cmCompression))));
  if (!obj) return nullptr;
  obj->state = static_cast<cmCompressState*>(ZQV_CALLOC(1, static_cast<int>(sizeof(cmCompressState))));
  if (!obj->state) {
    ZQV_FREE(obj);
    return nullptr;
  }
  obj->init = cmInitCompress;
  obj->compress = cmCompressData;
  obj->end = cmEndCompress;
  return obj;
}

void cmDeleteCompression(cmCompression* obj) {
  if (!obj) return;
  obj->end(obj);
  ZQV_FREE(obj->state);
  ZQV_FREE(obj);
}

// ------------------------------------------------------------------ expander

static void freeExpandTables(cmExpandState* s) {
  if (s->prefixTab) ZQV_FREE(s->prefixTab);
  if (s->suffixTab) ZQV_FREE(s->suffixTab);
  if (s->stack) ZQV_FREE(s->stack);
  s->prefixTab = nullptr;
  s->suffixTab = nullptr;
  s->stack = nullptr;
  s->allocBits = 0;
}

static void resetExpandStream(cmExpandState* s) {
  s->phase = EX_HEADER;
  s->headerLen = 0;
  s->streamBits = s->maxBits;
  s->nBits = CM_LZW_MIN_BITS;
  s->maxCode = (1 << CM_LZW_MIN_BITS) - 1;
  s->maxMaxCode = 1 << s->maxBits;
  s->freeEnt = kFirst;
  s->clearFlag = false;
  s->in = nullptr;
  s->inPos = s->inLen = 0;
  s->atEnd = false;
  s->blockOpen = false;
  s->blockLen = s->blockBits = s->bitPos = 0;
  s->stackTop = 0;
  s->finChar = s->oldCode = 0;
  s->outCount = 0;
  s->lastStatus = 0;
  s->oldLayout = false;
  s->codeCount = 0;
  s->leftPos = s->leftCount = 0;
  s->blocksAtWidth = 0;
  std::memset(s->copy, 0, sizeof s->copy);
  std::memset(s->block, 0, sizeof s->block);
}

int cmInitExpand(cmExpansion* obj, int maxBits) {
  if (!obj || !obj->state) return CM_BAD_STATE;
  cmExpandState* s = obj->state;
  maxBits = std::clamp(maxBits, static_cast<int>(CM_LZW_MIN_BITS),
                       static_cast<int>(CM_LZW_MAX_EXP_BITS));
  if (s->prefixTab && s->allocBits < maxBits) freeExpandTables(s);
  if (!s->prefixTab) {
    int entries = 1 << maxBits;
    s->prefixTab = static_cast<uint16_t*>(ZQV_CALLOC(entries, static_cast<int>(sizeof(uint16_t))));
    s->suffixTab = static_cast<unsigned char*>(ZQV_CALLOC(entries, 1));
    s->stack = static_cast<unsigned char*>(ZQV_MALLOC(entries));
    if (!s->prefixTab || !s->suffixTab || !s->stack) {
      freeExpandTables(s);
      return CM_NO_MEMORY;
    }
    s->allocBits = maxBits;
  }
  s->maxBits = maxBits;
  resetExpandStream(s);
  if (Trace[TR_COMPRESS]) trNlsPrintf(trSrcFile, __LINE__, 20350, maxBits);
  return CM_NO_ERROR;
}

namespace {

enum ReadResult { RD_CODE, RD_NEED_INPUT, RD_END };

// Gathers the next block: left-over bytes of an older-layout CLEAR block
// first, then the caller's input.
ReadResult readBlock(cmExpandState* s) {
  if (!s->blockOpen) {
    if (s->clearFlag) {
      s->nBits = CM_LZW_MIN_BITS;
      s->clearFlag = false;
      s->blocksAtWidth = 0;
    } else if (s->freeEnt > s->maxCode) {
      s->nBits++;
      s->blocksAtWidth = 0;
    }
    s->maxCode = s->nBits >= s->streamBits ? s->maxMaxCode : (1 << s->nBits) - 1;
    s->blockOpen = true;
    s->blockLen = 0;
  }
  const unsigned width = static_cast<unsigned>(s->nBits);
  while (s->blockLen < width && s->leftCount > 0) {
    s->block[s->blockLen++] = s->left[s->leftPos++];
    s->leftCount--;
  }
  if (s->blockLen < width && s->inPos < s->inLen) {
    unsigned take = std::min(width - s->blockLen, s->inLen - s->inPos);
    std::memcpy(s->block + s->blockLen, s->in + s->inPos, take);
    s->blockLen += take;
    s->inPos += take;
  }
  if (s->blockLen < width) {
    if (!s->atEnd) return RD_NEED_INPUT;
    // The stream's last block, cut to the bytes that hold its codes.
    unsigned bits = s->blockLen * 8;
    if (bits <= width - 1) {
      s->blockOpen = false;
      return RD_END;
    }
    s->blockBits = bits - (width - 1);
  } else {
    s->blockBits = width * 8;
  }
  std::memset(s->block + s->blockLen, 0, sizeof s->block - s->blockLen);
  s->blockOpen = false;
  s->bitPos = 0;
  s->blocksAtWidth++;
  if (s->oldLayout && s->blockLen == width &&
      s->blocksAtWidth == (1u << (s->streamBits - 4)))
    std::memcpy(s->copy, s->block, width);
  return RD_CODE;
}

ReadResult readCode(cmExpandState* s, int* code, bool* firstInBlock) {
  if (s->blockOpen || s->clearFlag || s->bitPos >= s->blockBits || s->freeEnt > s->maxCode) {
    ReadResult r = readBlock(s);
    if (r != RD_CODE) return r;
  }
  *firstInBlock = s->bitPos == 0;
  const unsigned char* bp = s->block + (s->bitPos >> 3);
  unsigned r = s->bitPos & 7;
  uint32_t v = bp[0] | (static_cast<uint32_t>(bp[1]) << 8) | (static_cast<uint32_t>(bp[2]) << 16);
  *code = static_cast<int>((v >> r) & ((1u << s->nBits) - 1));
  s->bitPos += static_cast<unsigned>(s->nBits);
  return RD_CODE;
}

// Older layout: the bytes of a CLEAR block after its first two are either
// padding (a copy of the last full block) or the start of the 9-bit blocks
// that follow, when the writer cut the CLEAR block short.
void olderLayoutClear(cmExpandState* s) {
  if (s->blockLen <= 2) return;
  unsigned n = s->blockLen - 2;
  if (std::memcmp(s->block + 2, s->copy + 2, n) == 0) return;
  std::memcpy(s->left, s->block + 2, n);
  s->leftPos = 0;
  s->leftCount = n;
}

// Decodes one code onto the stack; false when the stream cannot be decoded.
bool decodeCode(cmExpandState* s, int code, bool firstInBlock) {
  s->codeCount++;
  if (s->phase == EX_FIRST) {
    if (code > 255) {
      trLogPrintf(trSrcFile, __LINE__, TR_COMPRESS,
                  "cmExpandData: the first code (%d) is not a literal; the stream is corrupt.\n", code);
      return false;
    }
    s->finChar = s->oldCode = code;
    s->stack[s->stackTop++] = static_cast<unsigned char>(code);
    s->phase = EX_RUNNING;
    return true;
  }
  if (code == kClear) {
    std::fill_n(s->prefixTab, 256, 0);
    s->clearFlag = true;
    s->freeEnt = kFirst - 1;
    if (s->oldLayout && firstInBlock) olderLayoutClear(s);
    s->blocksAtWidth = 0;
    return true;
  }
  if (code > s->freeEnt) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMPRESS,
                "The %ldth code was found to be out of sequence.\nThe code (%d) was greater than (%d), "
                "the next available slot in the string table.\n",
                s->codeCount, code, s->freeEnt);
    code = s->freeEnt;
  }
  const int inCode = code;
  const unsigned stackSize = 1u << s->allocBits;
  unsigned top = 0;
  if (code == s->freeEnt) {
    s->stack[top++] = static_cast<unsigned char>(s->finChar);
    code = s->oldCode;
  }
  // A sound string is never longer than the table; a longer chain is a
  // loop in a corrupt stream.
  while (code >= 256) {
    if (top >= stackSize - 1) {
      trLogPrintf(trSrcFile, __LINE__, TR_COMPRESS,
                  "cmExpandData: code %d at code number %ld leads into a loop; the stream is corrupt.\n",
                  inCode, s->codeCount);
      return false;
    }
    s->stack[top++] = s->suffixTab[code];
    code = s->prefixTab[code];
  }
  s->finChar = s->suffixTab[code];
  s->stack[top++] = static_cast<unsigned char>(s->finChar);
  s->stackTop = top;
  if (s->freeEnt < s->maxMaxCode) {
    s->prefixTab[s->freeEnt] = static_cast<uint16_t>(s->oldCode);
    s->suffixTab[s->freeEnt] = static_cast<unsigned char>(s->finChar);
    s->freeEnt++;
  }
  s->oldCode = inCode;
  return true;
}

}  // namespace

int cmExpandData(cmExpansion* obj, const unsigned char* in, unsigned inLen,
                 unsigned char* out, unsigned outSize, unsigned* outLen, int* status) {
  if (outLen) *outLen = 0;
  if (!obj || !obj->state || !obj->state->prefixTab || !outLen || !status || !out || outSize == 0)
    return CM_BAD_STATE;
  cmExpandState* s = obj->state;
  if (Trace[TR_COMPRESS]) trNlsPrintf(trSrcFile, __LINE__, 20351, inLen, outSize);
  if (s->phase == EX_FINISHED || s->phase == EX_ENDED) {
    s->phase = EX_FINISHED;
    *status = CM_STATUS_DONE;
    return CM_END_OF_DATA;
  }
  if (s->lastStatus == CM_STATUS_OUTPUT_READY) {
    // A fresh output buffer; the input is the one still held.
    s->outCount = 0;
  } else {
    s->in = in;
    s->inPos = 0;
    s->inLen = in ? inLen : 0;
    s->atEnd = s->inLen == 0;
  }

  auto finish = [&](int rc, int st) {
    s->lastStatus = st;
    *status = st;
    *outLen = s->outCount;
    if (Trace[TR_COMPRESS]) trNlsPrintf(trSrcFile, __LINE__, 20353, rc, st, s->outCount);
    return rc;
  };

  if (s->phase == EX_HEADER) {
    while (s->headerLen < 3 && s->inPos < s->inLen) {
      unsigned char b = s->in[s->inPos++];
      s->header[s->headerLen++] = b;
      if ((s->headerLen == 1 && b != kMagic0) || (s->headerLen == 2 && b != kMagic1)) {
        s->phase = EX_FINISHED;
        return CM_BAD_MAGIC;
      }
    }
    if (s->headerLen < 3) {
      if (s->atEnd) {
        s->phase = EX_FINISHED;
        return CM_BAD_MAGIC;
      }
      return finish(CM_NO_ERROR, CM_STATUS_NEED_INPUT);
    }
    int bits = s->header[2] & 0x1F;
    if (bits > s->maxBits || bits < CM_LZW_MIN_BITS) {
      s->phase = EX_FINISHED;
      return CM_TOO_WIDE;
    }
    s->streamBits = bits;
    s->oldLayout = (s->header[2] & kFlagCurrentLayout) == 0;
    s->maxMaxCode = 1 << bits;
    s->nBits = CM_LZW_MIN_BITS;
    s->maxCode = s->nBits >= bits ? s->maxMaxCode : (1 << s->nBits) - 1;
    for (int i = 0; i < 256; i++) {
      s->prefixTab[i] = 0;
      s->suffixTab[i] = static_cast<unsigned char>(i);
    }
    s->freeEnt = kFirst;
    s->phase = EX_FIRST;
    if (Trace[TR_COMPRESS])
      trNlsPrintf(trSrcFile, __LINE__, 20352, bits, s->oldLayout ? "older" : "current");
  }

  for (;;) {
    // A caller may pass a smaller buffer after status 2 than before.
    if (s->outCount >= outSize) return finish(CM_NO_ERROR, CM_STATUS_OUTPUT_READY);
    if (s->stackTop) {
      unsigned room = outSize - s->outCount;
      unsigned n = std::min(room, s->stackTop);
      unsigned char* dst = out + s->outCount;
      for (unsigned k = 0; k < n; k++) dst[k] = s->stack[--s->stackTop];
      s->outCount += n;
    }
    if (s->outCount >= outSize) return finish(CM_NO_ERROR, CM_STATUS_OUTPUT_READY);
    int code = 0;
    bool firstInBlock = false;
    ReadResult r = readCode(s, &code, &firstInBlock);
    if (r == RD_NEED_INPUT) return finish(CM_NO_ERROR, CM_STATUS_NEED_INPUT);
    if (r == RD_END) {
      s->phase = EX_ENDED;
      return finish(CM_NO_ERROR, CM_STATUS_OUTPUT_READY);
    }
    if (!decodeCode(s, code, firstInBlock)) {
      s->phase = EX_FINISHED;
      *outLen = s->outCount;
      return CM_BAD_MAGIC;
    }
  }
}

void cmEndExpand(cmExpansion* obj) {
  if (!obj || !obj->state) return;
  if (obj->state->prefixTab && Trace[TR_COMPRESS]) trNlsPrintf(trSrcFile, __LINE__, 20354);
  freeExpandTables(obj->state);
}

cmExpansion* cmNewExpansion(void) {
  auto* obj = static_cast<cmExpansion*>(ZQV_CALLOC(1, static_cast<int>(sizeof(cmExpansion))));
  if (!obj) return nullptr;
  obj->state = static_cast<cmExpandState*>(ZQV_CALLOC(1, static_cast<int>(sizeof(cmExpandState))));
  if (!obj->state) {
    ZQV_FREE(obj);
    return nullptr;
  }
  obj->init = cmInitExpand;
  obj->expand = cmExpandData;
  obj->end = cmEndExpand;
  return obj;
}

void cmDeleteExpansion(cmExpansion* obj) {
  if (!obj) return;
  obj->end(obj);
  ZQV_FREE(obj->state);
  ZQV_FREE(obj);
}
