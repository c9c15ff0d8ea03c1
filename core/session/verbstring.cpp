// Code-set conversion, wildcard markers and the delimiter shift of verb
// strings.
#include "verbstring.h"

#include <cassert>
#include <cstring>
#include <utility>

#include "nlsinfo.h"
#include "strutil.h"
#include "zqtypes.h"

namespace {

// Moves text between C strings and the variable fields of verbs. cuAddText copies into space the
// builder reserves and changes the text there: upper case, then wildcard markers, then the
// server's code set. cuGetText copies a field out with a terminator, converts it back and then
// restores the wildcards. Object names take their own path, which for some types moves the
// delimiter from the front of the low-level name to the end of the high-level field and back.
// Marker bytes are skipped by the code-set conversion, so they mean the same on both sides.
bool isMarker(unsigned char c) { return c == CU_MATCH_ANY || c == CU_MATCH_ONE; }

// Only the EBCDIC code set is translated, in place and byte for byte, so the length never changes.
int convert(int codeSet, unsigned char* buffer, int length, const unsigned char* table) {
  if (codeSet == CU_CS_EBCDIC && buffer)
    for (int i = 0; i < length; ++i)
      if (!isMarker(buffer[i])) buffer[i] = table[buffer[i]];
  return length;
}

// Replaces single-byte characters from one set by their counterparts. On a
// code set whose characters are wider there are none to replace.
void mapChars(char* buffer, int length, const char (&from)[2], const char (&to)[2]) {
  if (!buffer || nlsInfoOrDefault()->charSize() != 1) return;
  for (int i = 0; i < length; ++i)
    for (int k = 0; k < 2; ++k)
      if (buffer[i] == from[k]) {
        buffer[i] = to[k];
        // One replacement per character: without the break, the new value would be compared with
        // the second entry too.
        break;
      }
}

// The object types whose delimiter travels in the high-level field: "/home" and "/a.txt" go out as
// "/home/" and "a.txt". Builder and decoder must both ask here, or names would not survive the
// round trip.
bool shifted(int objType) {
  return objType == CU_OBJ_FILE || objType == CU_OBJ_DIR || objType == CU_OBJ_ANY;
}

// Copies n field bytes and a terminator; a 0 byte inside would cut the name
// short, so it is refused like a field that does not fit.
int copyOut(const unsigned char* field, uint32_t n, char* out, size_t outSize) {
  // The sum is taken in 64 bits, since a length of 0xFFFFFFFF plus 1 would wrap to 0 in 32 bits
  // and pass.
  if (!out || uint64_t{n} + 1 > outSize) return RC_PROTOCOL_ERROR;
  if (n && std::memchr(field, 0, n)) return RC_PROTOCOL_ERROR;
  if (n) std::memcpy(out, field, n);
  out[n] = '\0';
  return 0;
}

}  // namespace

extern "C" {

int Cvt2ServerCS(int codeSet, unsigned char* buffer, int length) {
  return convert(codeSet, buffer, length, asciitoebcdic);
}

int Cvt2ClientCS(int codeSet, unsigned char* buffer, int length) {
  return convert(codeSet, buffer, length, ebcdictoascii);
}

void EncodePattern(char* buffer, int length) {
  mapChars(buffer, length, {'*', '?'},
           {static_cast<char>(CU_MATCH_ANY), static_cast<char>(CU_MATCH_ONE)});
}

void DecodePattern(char* buffer, int length) {
  mapChars(buffer, length, {static_cast<char>(CU_MATCH_ANY), static_cast<char>(CU_MATCH_ONE)},
           {'*', '?'});
}

void SelectiveEncodePattern(char* buffer, int position) {
  if (!buffer || position <= 0) return;
  char& c = buffer[position - 1];
  if (c == '*' && (position == 1 || buffer[position - 2] == '/'))
    c = static_cast<char>(CU_MATCH_ANY);
}

void Cvt2NfUcs(unsigned char* buffer, int byteCount) {
  assert(buffer != nullptr && "Cvt2NfUcs: no buffer");
  assert(byteCount % 2 == 0 && "Cvt2NfUcs: odd byte count");
  // Repeats the asserted conditions for builds without asserts: a null buffer or an odd count
  // leaves everything unswapped.
  if (!buffer || byteCount <= 0 || byteCount % 2 != 0) return;
  for (int i = 0; i < byteCount; i += 2) std::swap(buffer[i], buffer[i + 1]);
}

int cuNeedObjNameCharConvert(Sess_o*) { return 0; }

int cuAddText(verbBuilder_t* b, uint32_t pairAt, const char* text, int length, int codeSet,
              unsigned flags) {
  if (!b) return RC_VERB_TOO_LONG;
  // A negative length means a terminated string; a null text counts as empty whatever length is
  // given.
  size_t n = !text ? 0 : length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  // Clamping comes before the cast to 32 bits, where a huge length could wrap to a small one and
  // be accepted.
  if (n > VERB_MAX_FIELD) n = VERB_MAX_FIELD + 1;  // refused by the builder
  unsigned char* at = cuReserveField(b, pairAt, static_cast<uint32_t>(n));
  // Null also comes back for an empty field, and then rc is 0, so the empty text counts as
  // success.
  if (!at) return b->rc;
  std::memcpy(at, text, n);
  char* s = reinterpret_cast<char*>(at);
  int len = static_cast<int>(n);
  // The order matters: upper-casing and the search for '*' and '?' work on client characters,
  // which the conversion may replace.
  if (flags & CU_TEXT_UPPER) MemUpper(s, len);
  if (flags & CU_TEXT_PATTERN) EncodePattern(s, len);
  Cvt2ServerCS(codeSet, at, len);
  return 0;
}

int cuAddObjName(verbBuilder_t* b, uint32_t hlPairAt, uint32_t llPairAt, int objType,
                 const char* hl, const char* ll, char delimiter, unsigned flags) {
  if (!b) return RC_VERB_TOO_LONG;
  if (!hl) hl = "";
  if (!ll) ll = "";
  size_t hlLen = std::strlen(hl);
  if (!shifted(objType)) {
    // The result can be dropped because a failure sticks in the builder and the second call
    // returns it.
    cuAddText(b, hlPairAt, hl, static_cast<int>(hlLen), CU_CS_NONE, flags & CU_TEXT_PATTERN);
    return cuAddText(b, llPairAt, ll, -1, CU_CS_NONE, flags & CU_TEXT_PATTERN);
  }
  // The delimiter is counted in the high-level field; when the low-level
  // name does not begin with it (a query pattern such as "*") it is added.
  if (*ll == delimiter) ++ll;
  unsigned char* at = cuReserveField(b, hlPairAt, static_cast<uint32_t>(hlLen + 1));
  if (!at) return b->rc;
  std::memcpy(at, hl, hlLen);
  at[hlLen] = static_cast<unsigned char>(delimiter);
  // Only the name is encoded, not the delimiter behind it.
  if (flags & CU_TEXT_PATTERN) EncodePattern(reinterpret_cast<char*>(at), static_cast<int>(hlLen));
  return cuAddText(b, llPairAt, ll, -1, CU_CS_NONE, flags & CU_TEXT_PATTERN);
}

int cuGetText(const verbView_t* view, uint32_t pairAt, int codeSet, char* out, size_t outSize,
              unsigned flags) {
  const unsigned char* field = nullptr;
  uint32_t n = 0;
  if (cuGetField(view, pairAt, &field, &n) != 0) return RC_PROTOCOL_ERROR;
  if (n == 0 && (flags & CU_TEXT_REQUIRED)) return RC_PROTOCOL_ERROR;
  if (copyOut(field, n, out, outSize) != 0) return RC_PROTOCOL_ERROR;
  Cvt2ClientCS(codeSet, reinterpret_cast<unsigned char*>(out), static_cast<int>(n));
  // Decoding comes last, because a '*' restored earlier would be run through the conversion table.
  if (flags & CU_TEXT_PATTERN) DecodePattern(out, static_cast<int>(n));
  return 0;
}

int cuDecodeObjName(const unsigned char* hlField, uint32_t hlLen, const unsigned char* llField,
                    uint32_t llLen, int objType, char* hl, size_t hlSize, char* ll,
                    size_t llSize) {
  if ((hlLen && !hlField) || (llLen && !llField)) return RC_PROTOCOL_ERROR;
  if (!shifted(objType)) {
    if (copyOut(hlField, hlLen, hl, hlSize) != 0) return RC_PROTOCOL_ERROR;
    return copyOut(llField, llLen, ll, llSize);
  }
  if (hlLen == 0) return RC_PROTOCOL_ERROR;  // the delimiter must be there
  unsigned char delimiter = hlField[hlLen - 1];
  // A zero delimiter would end the low-level name at its first byte. Two bytes are the least that
  // hold the delimiter and a terminator.
  if (delimiter == 0 || !ll || llSize < 2) return RC_PROTOCOL_ERROR;
  if (copyOut(hlField, hlLen - 1, hl, hlSize) != 0) return RC_PROTOCOL_ERROR;
  ll[0] = static_cast<char>(delimiter);
  // The rest goes in behind the delimiter, with one byte less of room. An empty field is accepted
  // and gives the delimiter alone.
  return copyOut(llField, llLen, ll + 1, llSize - 1);
}

int cuGetObjName(const verbView_t* view, uint32_t hlPairAt, uint32_t llPairAt, int objType,
                 char* hl, size_t hlSize, char* ll, size_t llSize) {
  const unsigned char* hlField = nullptr;
  const unsigned char* llField = nullptr;
  uint32_t hlLen = 0, llLen = 0;
  if (cuGetField(view, hlPairAt, &hlField, &hlLen) != 0 ||
      cuGetField(view, llPairAt, &llField, &llLen) != 0)
    return RC_PROTOCOL_ERROR;
  return cuDecodeObjName(hlField, hlLen, llField, llLen, objType, hl, hlSize, ll, llSize);
}

}
