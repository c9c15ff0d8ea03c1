// LZW compressor and expander. The stream is the classic compress(1) code
// layout under this system's own header; see lzw.h.
#include "lzw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "heap.h"
#include "trace.h"

static const char trSrcFile[] = "lzw.cpp";

// The classic hash table sizes; the compressor's own table is larger (kHashBits).
const int tabSizeArr[8] = {631, 1277, 2503, 5003, 10007, 20011, 40031, 80071};

namespace {

constexpr int kClear = 256;
constexpr int kFirst = 257;
constexpr unsigned char kMagic0 = 0xF1;
constexpr unsigned char kMagic1 = 0xD9;
constexpr unsigned char kFlagCurrentLayout = 0x40;
constexpr unsigned char kFlagWriter = 0x80;

// The dictionary is an open-addressed hash table. A string is known by
// its position: the slot that holds it, or kLiteralPos + byte for the
// single bytes. A slot holds the key of its pair, byte << 16 | position of
// the prefix (-1 when empty), and codeTab the pair's code. Keying on
// positions rather than codes lets the next probe be computed from the
// slot just found, without waiting for a load. The stream depends only on
// the codes, never on where they sit in the table.
constexpr int kHashBits = CM_LZW_MAX_CMP_BITS + 3;  // eight slots per code
constexpr uint32_t kHashSlots = 1u << kHashBits;
constexpr uint32_t kHashMask = kHashSlots - 1;
constexpr uint32_t kLiteralPos = kHashSlots;
constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;
static_assert(kLiteralPos + 256 <= 1u << 16, "positions must fit below the byte in a key");

__extension__ typedef unsigned __int128 Bits128;
static_assert(8 * CM_LZW_MAX_CMP_BITS <= 128, "a block of codes must fit the staging block");

inline uint32_t pairKey(uint32_t c, uint32_t prefixPos) { return c << 16 | prefixPos; }
// The byte's part of the slot comes from a multiplication that does not
// wait for the prefix, so that only a few single-cycle steps lie between
// one slot and the next probe. For one byte, prefixes map to distinct
// slots (3 is odd), and the steps do not commute, so that "ab" and "ba"
// after one prefix land apart.
inline uint32_t byteHash(uint32_t c) { return (c * 0x9E3779B1u) >> (32 - kHashBits); }
inline uint32_t firstSlot(uint32_t c, uint32_t prefixPos) { return (prefixPos * 3 + byteHash(c)) & kHashMask; }

enum CompressState {
  CS_START,
  CS_RUNNING,
  CS_CODE_PENDING,   // output full after a code; resume with the rest of the input
  CS_CLEAR_PENDING,  // output full and the CLEAR code still to be written
  CS_FLUSH_CODE,     // end of input: the last prefix code is still to be written
  CS_FLUSH_BLOCK,    // the last bytes wait for the next output buffer
  CS_INPUT_DONE,     // everything is out; the next call reports the end
  CS_FINISHED
};

enum ExpandPhase { EX_HEADER, EX_FIRST, EX_RUNNING, EX_ENDED, EX_FINISHED };

}  // namespace

struct cmCompressState {
  int hashSize;       // slots, a power of two
  int nBits;          // current code width
  int maxBits;
  int maxCode;        // largest code of the current width
  int maxMaxCode;     // code limit, 2^maxBits
  int freeEnt;        // next free code
  unsigned char* out;   // the caller's buffer; after status 2 it goes on filling
  unsigned inIndex;
  unsigned outPos, outSize;
  uint16_t codes[8];  // codes of the block being gathered
  unsigned nCodes;
  uint32_t* htab;     // pair keys by slot
  uint16_t* codeTab;  // codes by position
  uint16_t* slotTab;  // slots by code
  unsigned pendingLen;  // bytes of the staging block waiting for the next buffer
  int state;
  bool wantInput;     // the last call answered status 2
  uint32_t prefixPos; // position of the current prefix string
  // The staging block, byte k in bits 8k..8k+7. A block only overwrites
  // the bytes that hold its codes, so one that is written whole before it
  // is full carries the bytes of an earlier block as padding.
  Bits128 stage;
};
// A code's string as the expander knows it: where it was last written, as
// an output position counted from outBase's origin (0: nowhere), its
// length (at most 0xFFFF) and the code of its prefix. A string still in
// the current output buffer is copied from there; any other is walked
// along its chain of prefixes.
struct cmExpandEntry {
  uint32_t pos;
  uint16_t len;
  uint16_t prefix;
};
static_assert(sizeof(cmExpandEntry) == 8, "one load reads a code's place and length");

struct cmExpandState {
  int nBits;
  int maxBits;        // the expander's own maximum
  int streamBits;     // the stream's maximum
  bool clearFlag;
  cmExpandEntry* strTab;
  unsigned char* suffixTab;
  unsigned char* stack;
  uint32_t outBase;   // position of the current buffer's first byte
  uint32_t lastStart; // position of the last code's string (0: unknown)
  bool stackFresh;    // the stack holds stackCode's string, none of it written yet
  // A code out of sequence makes an entry whose chain can run through
  // entries made after it, so that its string is no longer the bytes
  // written for it: from then on strings are walked along their chains.
  bool chainsOnly;
  int stackCode;
  int allocBits;
  unsigned char* out;   // the caller's buffer; after status 2 it goes on filling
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
  // Bytes beyond a 16-byte block keep the four-byte code reads inside it.
  unsigned char block[CM_LZW_MAX_EXP_BITS + 4];
};

// After status 2 the output so far stays in the caller's buffer, which
// comes back with the next input. True (and logged) when the call passes
// another buffer, or one too small for the held bytes: they would be lost.
static bool dropsHeldOutput(const char* who, const unsigned char* held, unsigned heldLen,
                            const unsigned char* out, unsigned outSize) {
  if ((heldLen == 0 || out == held) && outSize >= heldLen) return false;
  trLogPrintf(trSrcFile, __LINE__, TR_COMPRESS,
              "%s: after status 2 the output buffer must be the one that holds the %u bytes so far\n", who,
              heldLen);
  return true;
}

// ---------------------------------------------------------------- compressor

static void setCompressState(cmCompressState* s, int state) {
  if (Trace[TR_COMPRESS] && s->state != state)
    trNlsPrintf(trSrcFile, __LINE__, 22162, s->state, state);
  s->state = state;
}

namespace {

// Bits with all bytes below byte n clear and all others set.
inline Bits128 bytesFrom(unsigned n) { return n >= 16 ? 0 : ~Bits128{0} << (8 * n); }

// Writes the first n (at most 16) bytes of a block; room is what the
// buffer has free from dst on.
inline void writeBlock(unsigned char* dst, Bits128 v, unsigned n, unsigned room) {
  if constexpr (std::endian::native == std::endian::little) {
    if (room >= sizeof v) {
      std::memcpy(dst, &v, sizeof v);
      return;
    }
  }
  for (unsigned k = 0; k < n; k++) dst[k] = static_cast<unsigned char>(v >> (8 * k));
}

// The output side of one call. It lives in locals while the input is run
// through the dictionary, so that the compiler keeps it in registers across
// the table stores; save() hands it back to the state.
//
// Codes gather in a 128-bit accumulator until the block of 8 is full; the
// block then goes to the output whole.
struct Packer {
  cmCompressState* s;
  unsigned char* out;
  unsigned outPos, outSize;
  unsigned nCodes;
  int nBits, maxCode;
  uint16_t codes[8];  // a local copy: the table stores cannot touch it

  explicit Packer(cmCompressState* st)
      : s(st), out(st->out), outPos(st->outPos), outSize(st->outSize), nCodes(st->nCodes), nBits(st->nBits),
        maxCode(st->maxCode) {
    std::memcpy(codes, st->codes, sizeof codes);
  }

  void save() const {
    s->outPos = outPos;
    s->nCodes = nCodes;
    std::memcpy(s->codes, codes, sizeof codes);
    s->nBits = nBits;
    s->maxCode = maxCode;
  }

  unsigned usedBytes() const { return (nCodes * static_cast<unsigned>(nBits) + 7) / 8; }

  // Packs the gathered codes into the staging block and starts a new block;
  // the stage's bytes after the codes' last byte keep what they held.
  void stageCodes() {
    const unsigned n = static_cast<unsigned>(nBits);
    const uint16_t* c = codes;
    // Four codes of at most 16 bits fit 64 bits; the two halves meet once.
    uint64_t lo = 0, hi = 0;
    for (unsigned k = 0; k < 4; k++) lo |= static_cast<uint64_t>(k < nCodes ? c[k] : 0) << (k * n);
    for (unsigned k = 4; k < 8; k++) hi |= static_cast<uint64_t>(k < nCodes ? c[k] : 0) << ((k - 4) * n);
    const Bits128 packed = lo | static_cast<Bits128>(hi) << (4 * n);
    s->stage = packed | (s->stage & bytesFrom(usedBytes()));
    nCodes = 0;
  }

  // Copies the staging block's first len bytes out when there is room for
  // more than them; otherwise they wait for the next output buffer.
  bool emit(unsigned len) {
    unsigned room = outSize - outPos;
    if (room > len) {
      writeBlock(out + outPos, s->stage, len, room);
      outPos += len;
      return false;
    }
    s->pendingLen = len;
    return true;
  }

  // Closes a block that is not full (it goes out whole, width bytes) and
  // moves to the next width: 9 after CLEAR, else one wider.
  bool newWidth(int code) {
    bool full = false;
    if (nCodes > 0) {
      stageCodes();
      full = emit(static_cast<unsigned>(nBits));
    }
    nBits = code == kClear ? CM_LZW_MIN_BITS : nBits + 1;
    maxCode = nBits >= s->maxBits ? s->maxMaxCode : (1 << nBits) - 1;
    return full;
  }

  // Packs one code; freeEnt is the next free code before this code's entry
  // is made. True when the output buffer is full (a block is pending).
  bool put(int code, int freeEnt) {
    codes[nCodes++] = static_cast<uint16_t>(code);
    bool full = false;
    if (nCodes == 8) {
      stageCodes();
      full = emit(static_cast<unsigned>(nBits));
    }
    if (code == kClear || freeEnt > maxCode) [[unlikely]]
      full = newWidth(code) || full;
    return full;
  }
};

}  // namespace

// The three tables share one allocation: the keys by slot, the codes by
// position, and the slot of each code.
constexpr size_t kCodeTabOffset = kHashSlots * sizeof(uint32_t);
constexpr size_t kSlotTabOffset = kCodeTabOffset + (kHashSlots + 256) * sizeof(uint16_t);
constexpr size_t kCompressTablesSize = kSlotTabOffset + (1u << CM_LZW_MAX_CMP_BITS) * sizeof(uint16_t);
static_assert(kHashSlots <= 1u << 16, "slots must fit the slot table's entries");

static void freeCompressTables(cmCompressState* s) {
  if (s->htab) ZQV_FREE(s->htab);
  s->htab = nullptr;
  s->codeTab = s->slotTab = nullptr;
}

// Empties the dictionary. Only the slots of the codes given out are
// touched: a dictionary fills from a few kilobytes of input, and a small
// file uses few codes, so emptying the whole table would cost more than
// filling it.
static void clearHashTable(cmCompressState* s) {
  for (int code = kFirst; code < s->freeEnt; code++) s->htab[s->slotTab[code]] = kEmptySlot;
  s->freeEnt = kFirst;
}

int cmInitCompress(cmCompression* obj, int maxBits) {
  if (!obj || !obj->state) return CM_BAD_STATE;
  cmCompressState* s = obj->state;
  maxBits = std::clamp(maxBits, static_cast<int>(CM_LZW_MIN_CMP_BITS),
                       static_cast<int>(CM_LZW_MAX_CMP_BITS));
  // The tables are sized for the widest compressor, so any width fits them.
  if (!s->htab) {
    auto* mem = static_cast<unsigned char*>(ZQV_MALLOC(static_cast<int>(kCompressTablesSize)));
    if (!mem) return RC_NO_MEMORY;
    s->htab = reinterpret_cast<uint32_t*>(mem);
    s->codeTab = reinterpret_cast<uint16_t*>(mem + kCodeTabOffset);
    s->slotTab = reinterpret_cast<uint16_t*>(mem + kSlotTabOffset);
    std::fill_n(s->htab, kHashSlots, kEmptySlot);
    // The single bytes sit after the slots, so that every position has a code.
    for (uint16_t b = 0; b < 256; b++) s->codeTab[kLiteralPos + b] = b;
    s->freeEnt = kFirst;
  }
  clearHashTable(s);  // what the last stream left
  s->maxBits = maxBits;
  s->hashSize = kHashSlots;
  s->maxMaxCode = 1 << maxBits;
  s->nBits = CM_LZW_MIN_BITS;
  s->maxCode = (1 << s->nBits) - 1;
  s->out = nullptr;
  s->inIndex = s->outPos = s->outSize = 0;
  s->nCodes = 0;
  s->pendingLen = 0;
  s->wantInput = false;
  s->prefixPos = kLiteralPos;
  s->state = CS_START;
  s->stage = 0;
  if (Trace[TR_COMPRESS]) trNlsPrintf(trSrcFile, __LINE__, 22160, maxBits, s->hashSize);
  return CM_NO_ERROR;
}

// Runs the input through the dictionary; returns true when the output
// filled up and the call must end with status 3.
static bool compressInput(cmCompressState* s, const unsigned char* in, unsigned inLen) {
  Packer pk(s);
  uint32_t* const htab = s->htab;
  const int maxMaxCode = s->maxMaxCode;
  int freeEnt = s->freeEnt;
  uint16_t* const codeTab = s->codeTab;
  uint16_t* const slotTab = s->slotTab;
  uint32_t pos = s->prefixPos;
  const unsigned char* p = in + s->inIndex;
  const unsigned char* const end = in + inLen;
  int stopState = CS_RUNNING;
  while (p < end) {
    const uint32_t c = *p++;
    const uint32_t key = pairKey(c, pos);
    uint32_t slot = firstSlot(c, pos);
    uint32_t e = htab[slot];
    if (e == key) [[likely]] {
      pos = slot;
      continue;
    }
    while (e != kEmptySlot && e != key) {
      slot = (slot + 1) & kHashMask;
      e = htab[slot];
    }
    if (e == key) {
      pos = slot;
      continue;
    }
    bool full = pk.put(codeTab[pos], freeEnt);
    pos = kLiteralPos + c;
    if (freeEnt < maxMaxCode) {
      htab[slot] = key;
      codeTab[slot] = static_cast<uint16_t>(freeEnt);
      slotTab[freeEnt++] = static_cast<uint16_t>(slot);
    } else {
      s->freeEnt = freeEnt;
      clearHashTable(s);
      freeEnt = kFirst;
      if (full) {
        stopState = CS_CLEAR_PENDING;
        break;
      }
      full = pk.put(kClear, freeEnt);
    }
    if (full) {
      stopState = CS_CODE_PENDING;
      break;
    }
  }
  pk.save();
  s->freeEnt = freeEnt;
  s->prefixPos = pos;
  s->inIndex = static_cast<unsigned>(p - in);
  if (stopState == CS_RUNNING) return false;
  setCompressState(s, stopState);
  return true;
}

// Writes the last prefix code and the used bytes of the last block (the
// stream's only short block); true when some of it waits for the next
// output buffer.
static bool flushEnd(cmCompressState* s) {
  Packer pk(s);
  bool full = pk.put(s->codeTab[s->prefixPos], s->freeEnt);
  unsigned used = pk.usedBytes();
  pk.stageCodes();
  if (!full && used > 0) {
    unsigned room = pk.outSize - pk.outPos;
    if (used <= room) {
      writeBlock(pk.out + pk.outPos, s->stage, used, room);
      pk.outPos += used;
    } else {
      s->pendingLen = used;
      full = true;
    }
  }
  pk.save();
  return full;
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
    return RC_FINISHED;
  }
  // A full 12-byte block must always fit into a fresh buffer.
  if (!out || outSize < CM_LZW_MAX_CMP_BITS) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMPRESS,
                "cmCompressData: assertion failed: outLen >= CM_LZW_MAX_CMP_BITS (%u)\n", outSize);
    return CM_BAD_STATE;
  }
  if (!in) inLen = 0;

  if (s->wantInput) {
    if (dropsHeldOutput("cmCompressData", s->out, s->outPos, out, outSize)) return CM_BAD_STATE;
    s->wantInput = false;
    s->outSize = outSize;
    s->inIndex = 0;
    if (s->state == CS_RUNNING && inLen == 0) setCompressState(s, CS_FLUSH_CODE);
  } else {
    s->out = out;
    s->outPos = 0;
    s->outSize = outSize;
  }

  if (s->state == CS_START) {
    if (inLen == 0) {
      setCompressState(s, CS_FINISHED);
      *status = CM_STATUS_DONE;
      return RC_FINISHED;
    }
    out[0] = kMagic0;
    out[1] = kMagic1;
    out[2] = static_cast<unsigned char>(kFlagWriter | kFlagCurrentLayout | s->maxBits);
    s->outPos = 3;
    s->prefixPos = kLiteralPos + in[0];
    s->inIndex = 1;
    setCompressState(s, CS_RUNNING);
  }
  // After status 3 the caller passes the same input again; a shorter one
  // would drop the bytes not yet read.
  if (s->inIndex > inLen) {
    trLogPrintf(trSrcFile, __LINE__, TR_COMPRESS,
                "cmCompressData: after status 3 the input must be the one given before (%u of its bytes "
                "read, %u given)\n",
                s->inIndex, inLen);
    return CM_BAD_STATE;
  }

  if (s->pendingLen) {
    writeBlock(out + s->outPos, s->stage, s->pendingLen, s->outSize - s->outPos);
    s->outPos += s->pendingLen;
    s->pendingLen = 0;
  }

  const int rc = CM_NO_ERROR;
  switch (s->state) {
    case CS_CLEAR_PENDING: {
      setCompressState(s, CS_RUNNING);
      Packer pk(s);
      bool full = pk.put(kClear, s->freeEnt);
      pk.save();
      if (full) {
        setCompressState(s, CS_CODE_PENDING);
        break;
      }
      [[fallthrough]];
    }
    case CS_CODE_PENDING:
    case CS_RUNNING:
      setCompressState(s, CS_RUNNING);
      if (!compressInput(s, in, inLen)) {
        s->wantInput = true;
        *outLen = s->outPos;
        *status = CM_STATUS_NEED_INPUT;
        if (Trace[TR_COMPRESS]) trNlsPrintf(trSrcFile, __LINE__, 22163, rc, *status, *outLen);
        return rc;
      }
      break;
    case CS_FLUSH_CODE:
      setCompressState(s, flushEnd(s) ? CS_FLUSH_BLOCK : CS_INPUT_DONE);
      break;
    case CS_FLUSH_BLOCK:
      setCompressState(s, CS_INPUT_DONE);  // the rest went out above
      break;
    case CS_INPUT_DONE:
      setCompressState(s, CS_FINISHED);
      *status = CM_STATUS_DONE;
      return RC_FINISHED;
    default:
      trLogPrintf(trSrcFile, __LINE__, TR_COMPRESS,
                  "cmCompressData: Invalid compress state: compressState = %d\n", s->state);
      return CM_BAD_STATE;
  }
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
  if (s->strTab) ZQV_FREE(s->strTab);
  if (s->suffixTab) ZQV_FREE(s->suffixTab);
  if (s->stack) ZQV_FREE(s->stack);
  s->strTab = nullptr;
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
  s->out = nullptr;
  s->in = nullptr;
  s->inPos = s->inLen = 0;
  s->atEnd = false;
  s->blockOpen = false;
  s->blockLen = s->blockBits = s->bitPos = 0;
  s->stackTop = 0;
  // Entries are made afresh by each stream before they are used, so the
  // positions that the last stream left need no clearing.
  s->outBase = 1;
  s->lastStart = 0;
  s->stackFresh = false;
  s->stackCode = 0;
  s->chainsOnly = false;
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
  if (s->strTab && s->allocBits < maxBits) freeExpandTables(s);
  if (!s->strTab) {
    int entries = 1 << maxBits;
    s->strTab = static_cast<cmExpandEntry*>(ZQV_CALLOC(entries, static_cast<int>(sizeof(cmExpandEntry))));
    s->suffixTab = static_cast<unsigned char*>(ZQV_CALLOC(entries, 1));
    s->stack = static_cast<unsigned char*>(ZQV_MALLOC(entries));
    if (!s->strTab || !s->suffixTab || !s->stack) {
      freeExpandTables(s);
      return RC_NO_MEMORY;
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

// Starts gathering the next block: 9 bits wide after CLEAR, one bit wider
// once the codes of this width are given out.
void openBlock(cmExpandState* s) {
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

// The gathered block holds bits bits of codes; reading starts at its first.
void closeBlock(cmExpandState* s, unsigned bits) {
  s->blockBits = bits;
  s->blockOpen = false;
  s->bitPos = 0;
  s->blocksAtWidth++;
  const unsigned width = static_cast<unsigned>(s->nBits);
  if (s->oldLayout && s->blockLen == width && s->blocksAtWidth == (1u << (s->streamBits - 4)))
    std::memcpy(s->copy, s->block, width);
}

// Gathers the next block: left-over bytes of an older-layout CLEAR block
// first, then the caller's input.
ReadResult readBlock(cmExpandState* s) {
  if (!s->blockOpen) openBlock(s);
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
  unsigned bits = width * 8;
  if (s->blockLen < width) {
    if (!s->atEnd) return RD_NEED_INPUT;
    // The stream's last block, cut to the bytes that hold its codes.
    bits = s->blockLen * 8;
    if (bits <= width - 1) {
      s->blockOpen = false;
      return RD_END;
    }
    bits -= width - 1;
  }
  std::memset(s->block + s->blockLen, 0, sizeof s->block - s->blockLen);
  closeBlock(s, bits);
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

// Lengths stop at 0xFFFF: only a corrupt stream has longer strings, and a
// length is always checked against the chain it stands for.
inline uint16_t longerByOne(uint16_t len) { return len == 0xFFFF ? len : static_cast<uint16_t>(len + 1); }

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
    s->stackFresh = true;
    s->stackCode = code;
    s->phase = EX_RUNNING;
    return true;
  }
  if (code == kClear) {
    for (int i = 0; i < 256; i++) s->strTab[i].prefix = 0;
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
    s->chainsOnly = true;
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
    code = s->strTab[code].prefix;
  }
  s->finChar = s->suffixTab[code];
  s->stack[top++] = static_cast<unsigned char>(s->finChar);
  s->stackTop = top;
  s->stackFresh = true;
  s->stackCode = inCode;
  if (s->freeEnt < s->maxMaxCode) {
    // The last string and the first byte of this one, which follows it.
    s->strTab[s->freeEnt] = {s->lastStart, longerByOne(s->strTab[s->oldCode].len), static_cast<uint16_t>(s->oldCode)};
    s->suffixTab[s->freeEnt] = static_cast<unsigned char>(s->finChar);
    s->freeEnt++;
  }
  s->oldCode = inCode;
  return true;
}

// Each single byte, with room for a 16-byte copy from any of them.
constexpr auto kLiterals = [] {
  std::array<unsigned char, 256 + 16> t{};
  for (unsigned i = 0; i < 256; i++) t[i] = static_cast<unsigned char>(i);
  return t;
}();

// Copies a string from where it was last written, which ends at or before
// dst; with room for it rounded up to 16 bytes, in 16-byte steps whose
// bytes past n are overwritten later.
inline void copyString(unsigned char* dst, const unsigned char* src, unsigned n, unsigned room) {
  if (room - n >= 15) [[likely]] {
    unsigned k = 0;
    do {
      unsigned char chunk[16];
      std::memcpy(chunk, src + k, sizeof chunk);
      std::memcpy(dst + k, chunk, sizeof chunk);
      k += 16;
    } while (k < n);
  } else {
    for (unsigned k = 0; k < n; k++) dst[k] = src[k];  // rare: no call in the decoding loop
  }
}

// Decodes codes straight into the output while each is an ordinary code
// whose string fits there, block after block while the next block is
// whole in the input. A string still in this output buffer is copied from
// where it was last written; any other is written from its end, in one
// pass along the prefix chain. Anything else (a block that must be
// gathered, CLEAR, a code out of sequence, a full output, a chain that
// does not match its length as only a corrupt stream has) is left to the
// general path, which decodes through the stack.
//
// A position is taken only when it lies before the output count of this
// buffer: every string recorded in a buffer is written whole before the
// next code is decoded there, except the one that fills the buffer, and
// positions of earlier buffers lie below outBase.
void decodeFast(cmExpandState* s, unsigned char* out, unsigned outSize) {
  if (s->phase != EX_RUNNING || s->stackTop || s->blockOpen || s->clearFlag) return;
  cmExpandEntry* const strTab = s->strTab;
  unsigned char* const suffixTab = s->suffixTab;
  const unsigned longest = (1u << s->allocBits) - 2;  // longer ones go through the stack's checks
  const int maxMaxCode = s->maxMaxCode;
  const uint32_t outBase = s->outBase;
  const uint32_t end = outBase + outSize;
  const uint32_t copyMask = s->chainsOnly ? 0 : ~0u;
  for (;;) {
    if (s->bitPos >= s->blockBits || s->freeEnt > s->maxCode) {
      if (s->leftCount) return;
      openBlock(s);
      const unsigned width = static_cast<unsigned>(s->nBits);
      const unsigned avail = s->inLen - s->inPos;
      if (avail < width) return;  // readBlock gathers it
      if (avail >= 16) {
        std::memcpy(s->block, s->in + s->inPos, 16);
      } else {
        for (unsigned k = 0; k < width; k++) s->block[k] = s->in[s->inPos + k];
      }
      s->inPos += width;
      s->blockLen = width;
      closeBlock(s, width * 8);
    }
    // The codes to the end of the block, or until the width grows.
    const unsigned nBits = static_cast<unsigned>(s->nBits);
    unsigned count = (s->blockBits - s->bitPos + nBits - 1) / nBits;
    if (s->maxCode < maxMaxCode) count = std::min(count, static_cast<unsigned>(s->maxCode + 1 - s->freeEnt));
    uint16_t codes[8];
    for (unsigned k = 0, bit = s->bitPos; k < count; k++, bit += nBits) {
      uint32_t v;
      std::memcpy(&v, s->block + (bit >> 3), sizeof v);
      if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
      codes[k] = static_cast<uint16_t>((v >> (bit & 7)) & ((1u << nBits) - 1));
    }
    int freeEnt = s->freeEnt, oldCode = s->oldCode, finChar = s->finChar;
    // A capped length stays capped one longer.
    unsigned oldLen = std::min<unsigned>(strTab[oldCode].len, 0xFFFE);
    uint32_t lastStart = s->lastStart;
    uint32_t at = outBase + s->outCount;  // where the next string goes
    unsigned done = 0;
    for (; done < count; done++) {
      const int code = codes[done];
      if (code > freeEnt || code == kClear) break;
      const bool repeat = code == freeEnt;  // the last string and its own first byte
      const cmExpandEntry e = strTab[code];
      const unsigned len = repeat ? oldLen + 1 : e.len;
      const unsigned room = end - at;
      if (len - 1 >= room) break;  // also an empty length, never made by a sound stream
      unsigned char* const first = out + (at - outBase);
      const uint32_t off = (repeat ? lastStart : e.pos) - outBase;
      const bool literal = code < 256;
      if (literal | (off < ((at - outBase) & copyMask))) {
        const unsigned char* src = literal ? kLiterals.data() + code : out + off;
        const unsigned n = len - repeat;  // bytes copied from the earlier place
        finChar = src[0];
        copyString(first, src, n, room);
        if (repeat) first[n] = static_cast<unsigned char>(finChar);
      } else {
        if (len > longest) break;
        unsigned left = len;  // bytes still to write, from the end
        int c = code;
        if (repeat) {
          first[--left] = static_cast<unsigned char>(finChar);
          c = oldCode;
        }
        while (c >= 256 && left > 1) {
          first[--left] = suffixTab[c];
          c = strTab[c].prefix;
        }
        if (c >= 256 || left != 1) break;
        finChar = suffixTab[c];
        first[0] = static_cast<unsigned char>(finChar);
      }
      strTab[code].pos = at;
      if (freeEnt < maxMaxCode) {
        strTab[freeEnt] = {lastStart, static_cast<uint16_t>(oldLen + 1), static_cast<uint16_t>(oldCode)};
        suffixTab[freeEnt] = static_cast<unsigned char>(finChar);
        freeEnt++;
      }
      oldCode = code;
      oldLen = len;
      lastStart = at;
      at += len;
    }
    s->codeCount += done;
    s->bitPos += done * nBits;
    s->outCount = at - outBase;
    s->freeEnt = freeEnt;
    s->oldCode = oldCode;
    s->finChar = finChar;
    s->lastStart = lastStart;
    if (done < count) return;
  }
}

}  // namespace

int cmExpandData(cmExpansion* obj, const unsigned char* in, unsigned inLen,
                 unsigned char* out, unsigned outSize, unsigned* outLen, int* status) {
  if (outLen) *outLen = 0;
  if (!obj || !obj->state || !obj->state->strTab || !outLen || !status || !out || outSize == 0)
    return CM_BAD_STATE;
  cmExpandState* s = obj->state;
  if (Trace[TR_COMPRESS]) trNlsPrintf(trSrcFile, __LINE__, 20351, inLen, outSize);
  if (s->phase == EX_FINISHED || s->phase == EX_ENDED) {
    s->phase = EX_FINISHED;
    *status = CM_STATUS_DONE;
    return RC_FINISHED;
  }
  if (s->lastStatus == CM_STATUS_NEED_INPUT && dropsHeldOutput("cmExpandData", s->out, s->outCount, out, outSize))
    return CM_BAD_STATE;
  s->out = out;
  if (s->lastStatus == CM_STATUS_OUTPUT_READY) {
    // A fresh output buffer; the input is the one still held.
    s->outBase += s->outCount;
    s->outCount = 0;
  } else {
    s->in = in;
    s->inPos = 0;
    s->inLen = in ? inLen : 0;
    s->atEnd = s->inLen == 0;
  }

  // Positions must not wrap within a buffer: start again from 1, with
  // every recorded position forgotten.
  if (outSize > UINT32_MAX - s->outBase) {
    for (unsigned i = 0; i < 1u << s->allocBits; i++) s->strTab[i].pos = 0;
    s->outBase = 1;
    s->lastStart = 0;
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
      s->strTab[i] = {0, 1, 0};
      s->suffixTab[i] = static_cast<unsigned char>(i);
    }
    s->freeEnt = kFirst;
    s->phase = EX_FIRST;
    if (Trace[TR_COMPRESS])
      trNlsPrintf(trSrcFile, __LINE__, 20352, bits, s->oldLayout ? "older" : "current");
  }

  for (;;) {
    if (s->outCount >= outSize) return finish(CM_NO_ERROR, CM_STATUS_OUTPUT_READY);
    if (s->stackTop) {
      if (s->stackFresh) {
        s->stackFresh = false;
        s->lastStart = s->outBase + s->outCount;
        if (s->stackCode >= 256 && s->stackCode < s->maxMaxCode) s->strTab[s->stackCode].pos = s->lastStart;
      }
      unsigned room = outSize - s->outCount;
      unsigned n = std::min(room, s->stackTop);
      unsigned char* dst = out + s->outCount;
      for (unsigned k = 0; k < n; k++) dst[k] = s->stack[--s->stackTop];
      s->outCount += n;
    }
    decodeFast(s, out, outSize);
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
  if (obj->state->strTab && Trace[TR_COMPRESS]) trNlsPrintf(trSrcFile, __LINE__, 20354);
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
