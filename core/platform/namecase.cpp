// Name-case mask. Names are single-byte text on this platform, so every byte
// is one character; only the ASCII letters take a bit.
#include "namecase.h"

static bool isUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
static bool isLower(unsigned char c) { return c >= 'a' && c <= 'z'; }

void UpperCase(char* name, unsigned char* mask, int* maskLength) {
  if (!mask) return;
  int byte = 0;
  int bit = 2;  // bits 0-1 of the first byte hold the mode
  mask[0] = 0;
  bool sawLower = false, sawUpper = false;
  for (char* p = name; p && *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (!isLower(c) && !isUpper(c)) continue;
    if (isLower(c)) {
      *p = static_cast<char>(c - 'a' + 'A');
      mask[byte] |= static_cast<unsigned char>(1u << bit);
      sawLower = true;
    } else {
      sawUpper = true;
    }
    if (++bit > 7) {
      mask[++byte] = 0;
      bit = 0;
    }
  }
  int length = byte + 1;
  if (sawLower && !sawUpper) {
    mask[0] = NC_MODE_ALL_LOWER;
    length = 1;
  } else if (sawUpper && !sawLower) {
    mask[0] = NC_MODE_ASIS;
    length = 1;
  } else {
    mask[0] = static_cast<unsigned char>((mask[0] & ~3u) | NC_MODE_BITS);
  }
  if (maskLength) *maskLength = length;
}

void MixCase(char* name, const unsigned char* mask, int maskLength) {
  if (!name || !mask || maskLength < 1) return;
  int mode = mask[0] & 3;
  if (mode == NC_MODE_ALL_LOWER) {
    for (char* p = name; *p; ++p)
      if (isUpper(static_cast<unsigned char>(*p))) *p = static_cast<char>(*p - 'A' + 'a');
    return;
  }
  if (mode != NC_MODE_BITS) return;
  int byte = 0;
  int bit = 2;
  for (char* p = name; *p && byte < maskLength; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (!isLower(c) && !isUpper(c)) continue;
    if ((mask[byte] >> bit) & 1u) {
      if (isUpper(c)) *p = static_cast<char>(c - 'A' + 'a');
    }
    if (++bit > 7) {
      ++byte;
      bit = 0;
    }
  }
}
