// The compact form in which the directory tree keeps attribute blocks. A
// tree of a large file space holds one block per entry, and most fields of
// a block are small numbers or zero, so each field is kept as an unsigned
// base-128 number (seven bits a byte, the high bit set on every byte but
// the last) and each byte array as its length up to its last non-zero
// byte followed by those bytes. The form holds every field of the block
// exactly; only padding is left out and comes back as zero. It never
// leaves the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "attrib.h"

extern "C" {

// The largest form a block can take.
extern const size_t acMaxSize;

// Writes the form of attrib to out (acMaxSize bytes suffice); its length.
size_t acEncode(const Attrib* attrib, uint8_t* out);
// The length acEncode would write.
size_t acEncodedSize(const Attrib* attrib);
// Reads a form written by acEncode into attrib (padding zeroed); its length.
size_t acDecode(const uint8_t* in, Attrib* attrib);

}
