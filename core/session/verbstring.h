// Strings in verbs: conversion between the client's code set and the
// server's, the wildcard markers of name patterns, and the placement of the
// directory delimiter between high-level and low-level names.
//
// On the wire, for object types 1 (file), 2 (directory) and 255 (any), the
// high-level name field ends with the delimiter that begins the client's
// low-level name, and the low-level field does not begin with it:
//   client  "/home/u" + "/f.txt"   wire  "/home/u/" (8) + "f.txt" (5)
// Other object types travel exactly as held. A pattern carries "*" as 0x18
// and "?" as 0x19; neither code-set converter changes those two bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "verbframe.h"

struct Sess_o;

constexpr int CU_CS_ASCII = 21;   // session field 10: the server's code set
constexpr int CU_CS_EBCDIC = 22;
constexpr int CU_CS_NONE = 0;     // for the strings that are never converted

constexpr unsigned char CU_MATCH_ANY = 0x18;  // "*" in a pattern on the wire
constexpr unsigned char CU_MATCH_ONE = 0x19;  // "?"

constexpr int CU_OBJ_FILE = 1;
constexpr int CU_OBJ_DIR = 2;
constexpr int CU_OBJ_ANY = 255;

// Flags of the text routines.
enum : unsigned {
  CU_TEXT_UPPER = 0x1,     // upper-case the copy first (node names)
  CU_TEXT_PATTERN = 0x2,   // builders encode the wildcards, readers decode them
  CU_TEXT_REQUIRED = 0x4,  // readers: an empty field is a protocol error
};

extern "C" {

// Convert length bytes in place towards the server's code set or back to
// the client's: only an EBCDIC server (22) changes anything. Return length.
int Cvt2ServerCS(int codeSet, unsigned char* buffer, int length);
int Cvt2ClientCS(int codeSet, unsigned char* buffer, int length);

// "*" becomes 0x18 and "?" 0x19 in each single-byte character; wider
// characters are stepped over unchanged.
void EncodePattern(char* buffer, int length);
// The reverse, for the readers of rule replies.
void DecodePattern(char* buffer, int length);
// Encodes the "*" just before position when it is the first character or
// follows "/".
void SelectiveEncodePattern(char* buffer, int position);
// Swaps the bytes of every 16-bit unit. The buffer must not be null and the
// count must be even.
void Cvt2NfUcs(unsigned char* buffer, int byteCount);
// Whether object names need code-set conversion: never on this client.
int cuNeedObjNameCharConvert(Sess_o* session);

// Builders. Each appends to the verb's variable area and writes the pair;
// failures stick in the builder (see verbframe.h).

// A text of length bytes (the whole string when length is negative):
// upper-cased and pattern-encoded as the flags say, then converted to
// codeSet.
int cuAddText(verbBuilder_t* b, uint32_t pairAt, const char* text, int length, int codeSet,
              unsigned flags);
// An object's names as the client holds them (the low-level name begins
// with the delimiter), with the delimiter shift of the object type; a
// low-level pattern that does not begin with the delimiter is sent whole
// and the delimiter is appended to the high-level field. CU_TEXT_PATTERN
// encodes both. Object names are never code-set converted.
int cuAddObjName(verbBuilder_t* b, uint32_t hlPairAt, uint32_t llPairAt, int objType,
                 const char* hl, const char* ll, char delimiter, unsigned flags);

// Readers. Each gives 0, or 136 for a field outside the verb, a field that
// holds a 0 byte, one that does not fit the output with its terminator,
// or an empty one that is required.

// Copies the field, terminated, converted back from codeSet, the wildcard
// markers decoded when asked.
int cuGetText(const verbView_t* view, uint32_t pairAt, int codeSet, char* out, size_t outSize,
              unsigned flags);
// Undoes the delimiter shift: the high-level name is its field without the
// last byte, the low-level name that byte followed by its own field. For a
// shifted type an empty high-level field is a protocol error. Entry point
// of the name fuzz target.
int cuDecodeObjName(const unsigned char* hlField, uint32_t hlLen, const unsigned char* llField,
                    uint32_t llLen, int objType, char* hl, size_t hlSize, char* ll,
                    size_t llSize);
int cuGetObjName(const verbView_t* view, uint32_t hlPairAt, uint32_t llPairAt, int objType,
                 char* hl, size_t hlSize, char* ll, size_t llSize);

}
