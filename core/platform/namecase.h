// Upper-casing of object names with a mask that remembers which letters were
// lower case, so that the original case can be put back.
#pragma once

extern "C" {

// Mask modes in bits 0-1 of the first mask byte.
enum { NC_MODE_ASIS = 0, NC_MODE_BITS = 1, NC_MODE_ALL_LOWER = 2 };

// Room a mask needs for a name of nameLength bytes.
#define NC_MASK_SIZE(nameLength) ((nameLength) / 8 + 2)

// Upper-cases name in place and fills mask (NC_MASK_SIZE(strlen(name))
// bytes); *maskLength is the number of mask bytes used.
void UpperCase(char* name, unsigned char* mask, int* maskLength);
// Puts back the case recorded in mask (maskLength bytes, which may come from
// a peer); letters beyond the mask keep their case.
void MixCase(char* name, const unsigned char* mask, int maskLength);

}
