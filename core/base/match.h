// Wildcard patterns of include/exclude statements and file operands. A
// pattern is compiled once into a small byte-coded match program and then
// matched against many full path names.
//
// Program: i16 minimum name length, i16 count of backtracking elements
// (both in machine order), then elements, each an opcode byte and its
// operands:
//   128 literal run (u16 length, then the bytes)   32 any one character
//   8 any run within one directory level            4 directory wildcard
//   64 character class (32-byte bitmap)             16 drive or network prefix
//   0 end
#pragma once

#include <cstddef>
#include <cstdint>

#include "zqtypes.h"

enum {
  MX_OP_END = 0,
  MX_OP_DIRWILD = 4,
  MX_OP_MULTI = 8,
  MX_OP_PREFIX = 16,
  MX_OP_SINGLE = 32,
  MX_OP_CLASS = 64,
  MX_OP_LITERAL = 128
};

// Besides these, RC_BAD_ARG: an unknown name-space type, or an unknown
// opcode in a display.
enum {
  MX_RC_NO_ROOM = 146,       // the program (or the display text) does not fit
  MX_RC_CUT_OFF = 147,       // class, range or escape cut off; pattern ends inside a class
  MX_RC_NO_SEP_AFTER = 148,  // directory wildcard not followed by the separator
  MX_RC_NO_SEP_BEFORE = 149, // directory wildcard not preceded by the separator
  MX_RC_DBCS_IN_CLASS = 176
};

enum { MX_NAMESPACE_UNIX = 12 };

extern "C" {

struct mxSpecialChars {
  uint8_t singleWild;
  uint8_t multiWild;
  uint8_t dirSep;
  uint8_t driveSep;
  uint8_t classOpen;
  uint8_t classRange;
  uint8_t classClose;
  uint8_t escape;        // inside classes only
  uint8_t dirWildChar;   // three in a row form the directory wildcard
  uint8_t netPrefix[2];
  int32_t anyDepth;      // 1: a pattern not starting with the separator matches at any depth
};

static_assert(sizeof(mxSpecialChars) == 16, "eleven characters, padding, the 32-bit flag");

typedef unsigned char mxPattern;

int mxSetSpecialChars(int nameSpaceType, mxSpecialChars* out);
int mxCompile(const char* pattern, mxPattern* program, int bufSize, int* programLen,
              mxSpecialChars special, int nameSpaceType);
int mxMatch(const mxPattern* program, const char* name, mxSpecialChars special);
int mxDisplayPattern(const mxPattern* program, char* text, int size);

// Matches single name components: in the pattern 0x18 stands for any run of
// characters and 0x19 for any one character. No character is a separator.
int Match(const char* name, int nameLen, const char* pattern, int patternLen);
int clmAnyWildCards(const char* name, int len);

}  // extern "C"
