// LZW compression and expansion of object data as streaming objects.
//
// The stream: 0xF1 0xD9, a flags byte (bits 0-4 the maximum code width,
// 0x40 the current layout, 0x80 set by the writer), then codes packed least
// significant bit first in blocks of 8 codes of one width. Stored objects
// are read back by other client levels years later, so every byte of the
// stream binds.
#pragma once

#include <cstdint>

#include "zqtypes.h"

enum {
  CM_STATUS_NEED_INPUT = 2,    // input used up: give more input, or none at the end, with the same output buffer
  CM_STATUS_OUTPUT_READY = 3,  // output holds the out count bytes: give a fresh buffer
  CM_STATUS_DONE = 4           // nothing more will come
};

// Besides these, RC_NO_MEMORY, and RC_FINISHED once the stream has ended.
enum {
  CM_NO_ERROR = 0,
  CM_BAD_STATE = 114,     // invalid processing state or calling protocol
  CM_BAD_MAGIC = 129,     // not an LZW stream, or one that cannot be decoded
  CM_TOO_WIDE = 130       // the stream's maximum width is outside what the expander reads
};

enum {
  CM_LZW_MAX_CMP_BITS = 12,   // the widest compressor, and the least output buffer
  CM_LZW_MIN_CMP_BITS = 10,   // narrower widths would overrun the 631-slot table
  CM_LZW_MAX_EXP_BITS = 16,
  CM_LZW_MIN_BITS = 9
};

extern "C" {

struct cmCompressState;
struct cmExpandState;

struct cmCompression {
  int (*init)(cmCompression* obj, int maxBits);
  int (*compress)(cmCompression* obj, const unsigned char* in, unsigned inLen,
                  unsigned char* out, unsigned outSize, unsigned* outLen, int* status);
  void (*end)(cmCompression* obj);
  cmCompressState* state;
};

struct cmExpansion {
  int (*init)(cmExpansion* obj, int maxBits);
  int (*expand)(cmExpansion* obj, const unsigned char* in, unsigned inLen,
                unsigned char* out, unsigned outSize, unsigned* outLen, int* status);
  void (*end)(cmExpansion* obj);
  cmExpandState* state;
};

// Table sizes by maximum width - 9.
extern const int tabSizeArr[8];

cmCompression* cmNewCompression(void);
// The width is held within CM_LZW_MIN_CMP_BITS..CM_LZW_MAX_CMP_BITS.
int cmInitCompress(cmCompression* obj, int maxBits);
// Compresses in into out (outSize at least CM_LZW_MAX_CMP_BITS). *outLen
// counts the bytes in out from its start, across the calls since the last
// status 3. Status 2: the input is used up and the output stays in out;
// the next call passes the same out and outSize with the next input (none
// at the end). Status 3: take the *outLen bytes, then call with a fresh
// buffer and the same input as before. Status 4 with RC_FINISHED: the
// stream has ended. CM_BAD_STATE for a call that breaks this protocol;
// nothing is lost by it.
int cmCompressData(cmCompression* obj, const unsigned char* in, unsigned inLen,
                   unsigned char* out, unsigned outSize, unsigned* outLen, int* status);
void cmEndCompress(cmCompression* obj);
void cmDeleteCompression(cmCompression* obj);

cmExpansion* cmNewExpansion(void);
// The width is held within 9..16; it bounds the streams this expander reads.
int cmInitExpand(cmExpansion* obj, int maxBits);
int cmExpandData(cmExpansion* obj, const unsigned char* in, unsigned inLen,
                 unsigned char* out, unsigned outSize, unsigned* outLen, int* status);
void cmEndExpand(cmExpansion* obj);
void cmDeleteExpansion(cmExpansion* obj);

}  // extern "C"
