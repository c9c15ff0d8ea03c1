// Name-case mask. Characters are walked and classified through the
// national-language string table; double-byte characters take no bit.
#include "namecase.h"

#include "nlsinfo.h"

namespace {

// Steps and tests go through one string table, so UpperCase and MixCase agree on which characters
// are letters and where each character starts.
struct Walker {
  const NlsInfoObject* ni = nlsInfoOrDefault();
  bool singleByte(const char* p) const { return ni->charAdv(p) == p + 1; }
  bool lower(const char* p) const { return ni->isLower(static_cast<unsigned char>(*p)) != 0; }
  bool upper(const char* p) const { return ni->isUpper(static_cast<unsigned char>(*p)) != 0; }
};

}  // namespace

// The first letter takes bit 2, the next bit 3, and a set bit means lower case. "aB" becomes "AB"
// with mask byte 5: bit 2 for the a, plus mode 1. A name in a single case needs no bits and
// shrinks to one mode byte.
void UpperCase(char* name, unsigned char* mask, int* maskLength) {
  if (!mask) return;
  Walker w;
  int byte = 0;
  int bit = 2;  // bits 0-1 of the first byte hold the mode
  mask[0] = 0;
  bool sawLower = false, sawUpper = false;
  for (char* p = name; p && *p; p = w.ni->charAdv(p)) {
    if (!w.singleByte(p)) continue;
    bool isLower = w.lower(p);
    if (!isLower && !w.upper(p)) continue;
    if (isLower) {
      *p = static_cast<char>(w.ni->toUpper(static_cast<unsigned char>(*p)));
      mask[byte] |= static_cast<unsigned char>(1u << bit);
      sawLower = true;
    } else {
      sawUpper = true;
    }
    // After six letters the first byte is full, and the next is cleared at once because later bits
    // are only ORed in.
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
  Walker w;
  int mode = mask[0] & 3;
  if (mode == NC_MODE_ALL_LOWER) {
    w.ni->strLower(name);
    return;
  }
  if (mode != NC_MODE_BITS) return;
  int byte = 0;
  int bit = 2;
  for (char* p = name; *p && byte < maskLength; p = w.ni->charAdv(p)) {
    // This must skip the same characters as UpperCase does, or later bits would fall on the wrong
    // letters.
    if (!w.singleByte(p) || (!w.lower(p) && !w.upper(p))) continue;
    if ((mask[byte] >> bit) & 1u) *p = static_cast<char>(w.ni->toLower(static_cast<unsigned char>(*p)));
    if (++bit > 7) {
      ++byte;
      bit = 0;
    }
  }
}
