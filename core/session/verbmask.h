// The secret fields of verbs, kept out of every dump and verb log: the
// enciphered data of SignOnAuth (both ways), the password of
// SignOnAsAdmin, both passwords of VerUpd and the password of OpenReg.
// Each of their bytes is shown as '*'.
//
// A dump sees a verb stream in pieces (a transport writes, flushes and
// reads what it is given), so a cuMaskStream follows the stream verb by
// verb: it keeps the header and, for a verb with secrets, the fixed part
// that says where they are. A stream it cannot follow (a bad magic byte,
// a length shorter than the header) is masked from there on.
#pragma once

#include <cstddef>
#include <cstdint>

struct cuMaskStream {
  unsigned char head[24];  // the header, then the fixed part of a verb with secrets
  uint32_t pos;            // bytes of the current verb seen so far
  uint32_t headerLen;      // 0 until the first four bytes are in
  uint32_t length;
  uint32_t code;
  uint32_t fixedLen;       // 0 for a verb without secrets
  uint32_t ranges[2][2];   // [begin, end) of each secret field
  int nRanges;             // -1 until the fixed part is in
  int lost;
};

extern "C" {

void cuMaskReset(cuMaskStream* stream);
// Follows n more bytes of the stream; when out is given, copies them
// there with the secret bytes masked.
void cuMaskStreamBytes(cuMaskStream* stream, const unsigned char* in, unsigned char* out, size_t n);
// One whole verb of length bytes, masked into out.
void cuMaskVerb(const unsigned char* verb, uint32_t length, unsigned char* out);
// trLogVerb of a masked copy of the verb.
void cuLogVerb(const char* file, int line, int cls, const unsigned char* verb);

}
