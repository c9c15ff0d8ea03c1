// Strings in verbs: the object-name decoder on foreign fields, text fields
// built and read again, and the wildcard markers.
//
// Input: five parameter bytes, then the two fields one after the other.
//   byte 0: the object type, one of 1, 2, 255 (shifted), 0, 3, 7
//   byte 1: bit 0 upper-case, bit 1 pattern, bit 2 required; bits 3-4 the
//           code set (ASCII, EBCDIC, none, ASCII)
//   bytes 2, 3: the room for the high-level and low-level names, 1 to 256
//   byte 4: how many of the remaining bytes the high-level field takes
// Oracles:
// - the decoder agrees with a reference reading of the delimiter shift
//   (result and both names), into buffers of exactly the room given;
// - names without 0 bytes, built into a verb and read back, come back as
//   they were sent (the low-level name led by the delimiter for shifted
//   types), and need exactly their length and a terminator of room;
// - a text field read back gives the text as sent (upper-cased when asked,
//   with the wildcard markers as '*' and '?' when it is a pattern) in
//   either code set, and is refused exactly for a 0 byte, an empty
//   required field or too little room;
// - the marker routines change only the bytes they name.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "strutil.h"
#include "verbframe.h"
#include "verbstring.h"
#include "zqtypes.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kTypes[] = {CU_OBJ_FILE, CU_OBJ_DIR, CU_OBJ_ANY, 0, 3, 7};
constexpr int kCodeSets[] = {CU_CS_ASCII, CU_CS_EBCDIC, CU_CS_NONE, CU_CS_ASCII};
constexpr uint32_t kFixed = 12;  // header, then the pairs at 4 and 8

bool shifted(int type) { return type == CU_OBJ_FILE || type == CU_OBJ_DIR || type == CU_OBJ_ANY; }
bool hasNul(const std::string& s) { return s.find('\0') != std::string::npos; }
bool hasMarker(const std::string& s) {
  return s.find(static_cast<char>(CU_MATCH_ANY)) != std::string::npos ||
         s.find(static_cast<char>(CU_MATCH_ONE)) != std::string::npos;
}

// A buffer of exactly n bytes, so that a write past it is seen.
struct Out {
  explicit Out(size_t n) : size(n), p(new char[n]) { std::memset(p.get(), 'Z', n); }
  std::string str() const { return std::string(p.get(), strnlen(p.get(), size)); }
  size_t size;
  std::unique_ptr<char[]> p;
};

// The delimiter shift undone by hand.
struct Names {
  int rc = 0;
  std::string hl = {}, ll = {};
};

Names referenceDecode(const std::string& hlField, const std::string& llField, int type, size_t hlRoom,
                      size_t llRoom) {
  auto fits = [](const std::string& s, size_t room) { return !hasNul(s) && s.size() + 1 <= room; };
  if (!shifted(type)) {
    if (!fits(hlField, hlRoom) || !fits(llField, llRoom)) return {RC_PROTOCOL_ERROR};
    return {0, hlField, llField};
  }
  if (hlField.empty() || hlField.back() == '\0') return {RC_PROTOCOL_ERROR};
  std::string hl = hlField.substr(0, hlField.size() - 1);
  std::string ll = hlField.back() + llField;
  if (!fits(hl, hlRoom) || !fits(ll, llRoom)) return {RC_PROTOCOL_ERROR};
  return {0, hl, ll};
}

void checkDecode(const std::string& hlField, const std::string& llField, int type, size_t hlRoom, size_t llRoom) {
  Names want = referenceDecode(hlField, llField, type, hlRoom, llRoom);
  // Exactly the fields' bytes, so that a read past them is seen.
  std::unique_ptr<unsigned char[]> hf(new unsigned char[hlField.size() + 1]);
  std::unique_ptr<unsigned char[]> lf(new unsigned char[llField.size() + 1]);
  std::memcpy(hf.get(), hlField.data(), hlField.size());
  std::memcpy(lf.get(), llField.data(), llField.size());
  Out hl(hlRoom), ll(llRoom);
  int rc = cuDecodeObjName(hlField.empty() ? nullptr : hf.get(), static_cast<uint32_t>(hlField.size()),
                           llField.empty() ? nullptr : lf.get(), static_cast<uint32_t>(llField.size()), type,
                           hl.p.get(), hl.size, ll.p.get(), ll.size);
  FUZZ_CHECK(rc == want.rc, "type %d: decode rc %d, the reference %d", type, rc, want.rc);
  if (rc != 0) return;
  FUZZ_CHECK(hl.str() == want.hl && ll.str() == want.ll, "type %d: decoded names differ", type);
}

// The names built into a verb as the client sends them, then read back.
void checkNameRoundTrip(const std::string& hl, const std::string& ll, int type, unsigned flags) {
  const bool pattern = flags & CU_TEXT_PATTERN;
  if (pattern && (hasMarker(hl) || hasMarker(ll))) return;  // markers decode as '*' and '?'
  Bytes buf(VERB_BUFFER_SIZE);
  verbBuilder_t b;
  FUZZ_CHECK(cuBeginVerb(&b, buf.data(), VERB_BUFFER_SIZE, VB_BackIns, kFixed) == 0, "begin");
  int rc = cuAddObjName(&b, 4, 8, type, hl.c_str(), ll.c_str(), '/', pattern ? unsigned{CU_TEXT_PATTERN} : 0u);
  uint32_t length = 0;
  if (rc == 0) rc = cuEndVerb(&b, &length);
  const size_t llSent = shifted(type) && !ll.empty() && ll[0] == '/' ? ll.size() - 1 : ll.size();
  const size_t hlSent = hl.size() + (shifted(type) ? 1 : 0);
  const bool fits = kFixed + hlSent + llSent <= VERB_BUFFER_SIZE;  // the buffer is the tighter bound
  FUZZ_CHECK((rc == 0) == fits, "names of %zu and %zu bytes: build rc %d", hl.size(), ll.size(), rc);
  if (rc != 0) return;
  verbView_t v;
  FUZZ_CHECK(cuOpenVerb(buf.data(), length, kFixed, &v) == 0, "the built verb does not open");
  std::string wantLl = shifted(type) ? "/" + ll.substr(ll.size() - llSent) : ll;
  // Exactly the room the names need works; one byte less does not.
  for (int less = 0; less <= 1; ++less) {
    Out h(hl.size() + 1 - (less && !hl.empty() ? 1 : 0)), l(wantLl.size() + 1);
    rc = cuGetObjName(&v, 4, 8, type, h.p.get(), h.size, l.p.get(), l.size);
    if (less && !hl.empty()) {
      FUZZ_CHECK(rc == RC_PROTOCOL_ERROR, "a high-level name of %zu bytes read into %zu", hl.size(), h.size);
      continue;
    }
    FUZZ_CHECK(rc == 0, "type %d: the names sent do not read back: rc %d", type, rc);
    std::string gotHl = h.str(), gotLl = l.str();
    if (pattern) {
      DecodePattern(gotHl.data(), static_cast<int>(gotHl.size()));
      DecodePattern(gotLl.data(), static_cast<int>(gotLl.size()));
    }
    FUZZ_CHECK(gotHl == hl, "type %d: high-level name differs", type);
    FUZZ_CHECK(gotLl == wantLl, "type %d: low-level name differs", type);
  }
}

// A text field built with the flags and the code set, read back into room.
void checkTextRoundTrip(const std::string& text, int codeSet, unsigned flags, size_t room) {
  Bytes buf(VERB_BUFFER_SIZE);
  verbBuilder_t b;
  FUZZ_CHECK(cuBeginVerb(&b, buf.data(), VERB_BUFFER_SIZE, VB_SignOn, kFixed) == 0, "begin");
  const unsigned buildFlags = flags & (CU_TEXT_UPPER | CU_TEXT_PATTERN);
  int rc = cuAddText(&b, 8, text.data(), static_cast<int>(text.size()), codeSet, buildFlags);
  uint32_t length = 0;
  if (rc == 0) rc = cuEndVerb(&b, &length);
  FUZZ_CHECK((rc == 0) == (kFixed + text.size() <= VERB_BUFFER_SIZE), "a text of %zu bytes: build rc %d",
             text.size(), rc);
  if (rc != 0) return;
  verbView_t v;
  FUZZ_CHECK(cuOpenVerb(buf.data(), length, kFixed, &v) == 0, "the built verb does not open");
  std::string want = text;
  if (flags & CU_TEXT_UPPER) MemUpper(want.data(), static_cast<int>(want.size()));
  if (flags & CU_TEXT_PATTERN)
    for (char& c : want) {
      if (c == '*' || c == static_cast<char>(CU_MATCH_ANY)) c = '*';
      if (c == '?' || c == static_cast<char>(CU_MATCH_ONE)) c = '?';
    }
  const unsigned readFlags = flags & (CU_TEXT_PATTERN | CU_TEXT_REQUIRED);
  const bool ok = !hasNul(text) && text.size() + 1 <= room && !(text.empty() && (flags & CU_TEXT_REQUIRED));
  Out out(room);
  rc = cuGetText(&v, 8, codeSet, out.p.get(), out.size, readFlags);
  FUZZ_CHECK((rc == 0) == ok, "a text of %zu bytes read into %zu: rc %d", text.size(), room, rc);
  if (rc == 0) FUZZ_CHECK(out.str() == want, "the text read back differs (code set %d)", codeSet);
  // The absent pair at 4 reads as an empty text.
  rc = cuGetText(&v, 4, codeSet, out.p.get(), out.size, readFlags);
  FUZZ_CHECK((rc == 0) == !(flags & CU_TEXT_REQUIRED), "the empty field: rc %d", rc);
}

void checkMarkers(const std::string& s) {
  std::string enc = s, dec = s;
  EncodePattern(enc.data(), static_cast<int>(enc.size()));
  DecodePattern(dec.data(), static_cast<int>(dec.size()));
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const char e = c == '*' ? static_cast<char>(CU_MATCH_ANY) : c == '?' ? static_cast<char>(CU_MATCH_ONE) : c;
    const char d = c == static_cast<char>(CU_MATCH_ANY) ? '*' : c == static_cast<char>(CU_MATCH_ONE) ? '?' : c;
    FUZZ_CHECK(enc[i] == e && dec[i] == d, "marker routines at %zu", i);
  }
  for (size_t pos = 0; pos <= s.size() && pos < 64; ++pos) {
    std::string t = s;
    SelectiveEncodePattern(t.data(), static_cast<int>(pos));
    for (size_t i = 0; i < s.size(); ++i) {
      bool named = pos > 0 && i == pos - 1 && s[i] == '*' && (pos == 1 || s[pos - 2] == '/');
      FUZZ_CHECK(t[i] == (named ? static_cast<char>(CU_MATCH_ANY) : s[i]), "selective encoding at %zu of %zu", i,
                 pos);
    }
  }
  if (s.size() % 2 == 0 && !s.empty()) {
    std::string t = s;
    Cvt2NfUcs(reinterpret_cast<unsigned char*>(t.data()), static_cast<int>(t.size()));
    for (size_t i = 0; i < s.size(); ++i) FUZZ_CHECK(t[i] == s[i ^ 1], "unit swap at %zu", i);
  }
}

std::string withoutNul(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  return s;
}

}  // namespace

FUZZ_START_CORE_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::HeapBalance heap;
  fuzz::Params in(data, size);
  const int type = kTypes[in.byte() % 6];
  const uint8_t f = in.byte();
  const unsigned flags = (f & 1 ? unsigned{CU_TEXT_UPPER} : 0u) | (f & 2 ? unsigned{CU_TEXT_PATTERN} : 0u) |
                         (f & 4 ? unsigned{CU_TEXT_REQUIRED} : 0u);
  const int codeSet = kCodeSets[(f >> 3) & 3];
  const size_t hlRoom = 1 + in.byte();
  const size_t llRoom = 1 + in.byte();
  const size_t wanted = in.byte();
  const size_t split = std::min(wanted, in.size());
  const std::string rest(in.rest());
  const std::string hlField = rest.substr(0, split), llField = rest.substr(split);

  checkDecode(hlField, llField, type, hlRoom, llRoom);
  checkNameRoundTrip(withoutNul(hlField), withoutNul(llField), type, flags);
  checkTextRoundTrip(hlField, codeSet, flags, hlRoom);
  checkTextRoundTrip(llField, codeSet, flags, llRoom);
  checkMarkers(rest);
  heap.check();
  return 0;
}
