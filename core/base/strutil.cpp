// Small text routines: scanning, abbreviation, case, toggles, counted
// strings, CRCs, path display, dump, signal installer and text-file copy.
#include "strutil.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "nlsinfo.h"
#include "switchprocess.h"

// Character size, white space and the code-set test come from the
// national-language string table.
static inline size_t nlsCharSize(const char*) {
  // The width is one value for the whole string table and does not depend on the character pointed
  // at, so the scanners below step through a text by the same number of bytes throughout.
  return static_cast<size_t>(nlsInfoOrDefault()->charSize());
}
static inline bool nlsIsSpace(const char* p) { return nlsInfoOrDefault()->isSpace(p) != 0; }
static inline bool nlsIsSingleByteText(const void*, int) { return nlsInfoOrDefault()->isSBCSStr() != 0; }

namespace {

// Appends one character (nlsCharSize bytes) when it fits whole.
struct OutBuf {
  char* out;
  size_t cap;
  size_t n = 0;
  // Stays set once a character has been refused, so a narrower character that would still fit
  // cannot slip in behind the gap.
  bool cut = false;
  void put(const char* p, size_t len) {
    // The extra 1 keeps a byte for the terminator. With cap 4 and single bytes, the third gives 2
    // + 1 + 1 = 4 and fits; the fourth gives 5 and sets cut.
    if (cut || n + len + 1 > cap) { cut = true; return; }
    std::memcpy(out + n, p, len);
    n += len;
  }
  // put leaves n below cap, so the terminator always has its byte; a capacity of 0 writes nothing.
  void finish() { if (cap) out[n] = '\0'; }
};

bool isQuote(char c) { return c == '"' || c == '\''; }

}  // namespace

// A NULL cursor or a text of white space alone gives an empty word and 0, so callers detect the
// end of the line by the empty word. With outSize 4, "abcde x" stores "abc", leaves the cursor on
// the blank and returns UT_RC_TOO_LONG.
int GetToken(const char** cursor, char* out, size_t outSize) {
  OutBuf ob{out, outSize};
  if (cursor && *cursor) {
    const char* p = *cursor;
    while (*p && nlsIsSpace(p)) p += nlsCharSize(p);
    while (*p && !nlsIsSpace(p)) {
      size_t len = nlsCharSize(p);
      ob.put(p, len);
      p += len;
    }
    *cursor = p;
  }
  ob.finish();
  return ob.cut ? UT_RC_TOO_LONG : 0;
}

int GetQuotedToken(const char** cursor, char* out, size_t outSize) {
  OutBuf ob{out, outSize};
  int rc = 0;
  if (cursor && *cursor) {
    const char* p = *cursor;
    while (*p && nlsIsSpace(p)) p += nlsCharSize(p);
    if (isQuote(*p)) {
      // Only the quote that opened the word closes it, so the other kind may stand inside: "it's"
      // in double quotes gives it's. There is no escape character.
      char quote = *p++;
      while (*p && *p != quote) {
        size_t len = nlsCharSize(p);
        ob.put(p, len);
        p += len;
      }
      // The cursor stops directly behind the closing quote without asking for white space, so "a"b
      // gives the word a and, on the next call, b.
      if (*p == quote) p++;
      else rc = UT_RC_QUOTE;
    } else {
      while (*p && !nlsIsSpace(p)) {
        if (isQuote(*p)) {
          // The stray quote is dropped and the scan goes on, so ab'c stores abc and the cursor
          // still passes the whole word.
          rc = UT_RC_QUOTE;
          p++;
          continue;
        }
        size_t len = nlsCharSize(p);
        ob.put(p, len);
        p += len;
      }
    }
    *cursor = p;
  }
  ob.finish();
  // A quote error outranks a cut word when both happen.
  if (rc) return rc;
  return ob.cut ? UT_RC_TOO_LONG : 0;
}

int Abbrev(const char* word, const char* fullName, unsigned minLen) {
  if (!word || !fullName || !*word) return 0;
  std::string_view w(word), name(fullName);
  if (w.size() > name.size() || name.compare(0, w.size(), w) != 0) return 0;
  // The whole name counts even when it is shorter than minLen. With "QUERY" and minLen 3, "QU"
  // gives 0 and "QUE" gives 1.
  return (w.size() >= minLen || w.size() == name.size()) ? 1 : 0;
}

// NULL sorts before every string and equals another NULL. Otherwise the result is the difference
// of the first unequal upper-cased bytes, so callers may rely on its sign but not on -1 or 1.
int stricmp(const char* a, const char* b) {
  if (!a) return b ? -1 : 0;
  if (!b) return 1;
  for (;; a++, b++) {
    int ca = std::toupper(static_cast<unsigned char>(*a));
    int cb = std::toupper(static_cast<unsigned char>(*b));
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
}

// Tests equality only: 1 means different and says nothing about order. Equal lengths of 0 or less
// match without the pointers being read.
int clmMemCmpN(const void* a, int lenA, const void* b, int lenB) {
  if (lenA != lenB) return 1;
  if (lenA <= 0) return 0;
  return std::memcmp(a, b, static_cast<size_t>(lenA)) != 0 ? 1 : 0;
}

static int hexValue(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// Compares digit values, not characters, so "aF" equals "Af". A character that is no hex digit
// counts as -1 and sorts below 0: "1" against "1F" with len 2 gives -1.
int HexCmp(const char* a, const char* b, int len) {
  for (int i = 0; i < len; i++) {
    if (a[i] == '\0' && b[i] == '\0') break;
    int va = hexValue(a[i]), vb = hexValue(b[i]);
    if (va != vb) return va < vb ? -1 : 1;
  }
  return 0;
}

// "1F" becomes 1, then 1 * 16 + 15 = 31. A character outside the hex digits, such as the x of a 0x
// prefix, gives -1. The sum is unsigned so that more than eight digits wrap to the low 32 bits
// instead of overflowing a signed value.
int Hex2Int(const char* text) {
  if (!text || !*text) return -1;
  unsigned value = 0;
  for (const char* p = text; *p; p++) {
    int v = hexValue(*p);
    if (v < 0) return -1;
    value = value * 16u + static_cast<unsigned>(v);
  }
  return static_cast<int>(value);
}

int strStrCmpFS(const char* a, const char* b) { return std::strcmp(a, b); }

// Unlike strncmp, n limits only name; other is compared whole. With n 5, "/homes" equals "/home"
// but sorts before "/home/x". An n of 0 or less compares an empty name.
int strStrnCmpFS(const char* name, const char* other, int n) {
  std::string_view head(name, strnlen(name, n > 0 ? static_cast<size_t>(n) : 0));
  int c = head.compare(other);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int utIsEmptyString(const char* text) { return (!text || !*text) ? 1 : 0; }

// utilParseToggle compares after upper-casing, so entries must be in capitals. The array sizes are
// repeated in the header, and a new word means changing both places.
const char* const yesToggles[19] = {
    "YES", "YE", "Y", "YUP", "TRUE", "T", "ON", "YOUBETCHA", "OUI", "SI",
    "JA", "1", "COOL", "AFFIRMATIVE", "10-4", "WAY", "EXCELLENT", "BODACIOUS", "SURE"};
const char* const noToggles[14] = {
    "NO", "N", "NOPE", "FALSE", "F", "OFF", "OF", "NOWAYMAN", "NON", "NEIN",
    "0", "UNCOOL", "NEGATIVE", "BOGUS"};

// The whole word must match, so a trailing blank makes it unknown. Callers should pass values
// other than UT_TOGGLE_UNKNOWN, or the results cannot be told apart.
int utilParseToggle(char* word, int yesValue, int noValue) {
  if (!word) return UT_TOGGLE_UNKNOWN;
  StrUpper(word);
  for (const char* y : yesToggles)
    if (std::strcmp(word, y) == 0) return yesValue;
  for (const char* n : noToggles)
    if (std::strcmp(word, n) == 0) return noValue;
  return UT_TOGGLE_UNKNOWN;
}

template <int (*Conv)(int)>
static void convertCase(char* p, const char* end) {
  while (p < end && *p) {
    size_t len = nlsCharSize(p);
    // Wider characters are stepped over unchanged, since changing one of their bytes would make
    // another character. The cast keeps bytes from 0x80 out of the negative range, which toupper
    // and tolower do not accept.
    if (len == 1) *p = static_cast<char>(Conv(static_cast<unsigned char>(*p)));
    p += len;
  }
}

void StrUpper(char* text) {
  if (text) convertCase<std::toupper>(text, text + std::strlen(text));
}
void StrLower(char* text) {
  if (text) convertCase<std::tolower>(text, text + std::strlen(text));
}

// Counted buffers may hold NUL bytes, which are stepped over like others.
template <int (*Conv)(int)>
static void convertCaseCounted(char* p, int len) {
  char* end = p + len;
  while (p < end) {
    size_t n = nlsCharSize(p);
    if (n == 1) *p = static_cast<char>(Conv(static_cast<unsigned char>(*p)));
    p += n;
  }
}

void MemUpper(char* buf, int len) { if (buf && len > 0) convertCaseCounted<std::toupper>(buf, len); }
void MemLower(char* buf, int len) { if (buf && len > 0) convertCaseCounted<std::tolower>(buf, len); }

int utCopyCtoPstr(unsigned char* out, size_t outSize, const char* text) {
  if (!out || outSize == 0) return 0;
  size_t n = text ? std::strlen(text) : 0;
  // The length must fit the single byte in front, and that byte also takes one of outSize: 20
  // characters into 10 bytes store length 9 and nine characters, with no terminator.
  if (n > 255) n = 255;
  if (n > outSize - 1) n = outSize - 1;
  out[0] = static_cast<unsigned char>(n);
  if (n) std::memcpy(out + 1, text, n);
  return static_cast<int>(n);
}

int utCopyPtoCstr(char* out, size_t outSize, const unsigned char* counted) {
  if (!out || outSize == 0) return UT_RC_TOO_LONG;
  // A NULL source is copied as an empty string and gives 0, not an error.
  size_t n = counted ? counted[0] : 0;
  int rc = 0;
  if (n > outSize - 1) { n = outSize - 1; rc = UT_RC_TOO_LONG; }
  if (n) std::memcpy(out, counted + 1, n);
  out[n] = '\0';
  return rc;
}

void strStripTrailingSpaces(char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) n--;
  // White space here is what isspace accepts, tabs and line ends included; a text of nothing else
  // becomes empty.
  text[n] = '\0';
}

// Gives the file space to put in front of path. For "/" and "/etc" it is empty, so that joining
// them gives "/etc" and not "//etc"; for "/" and "etc" the "/" stays. The result is the caller's
// own pointer or a literal and must not be freed.
const char* strCheckRoot(const char* fileSpace, const char* path) {
  if (fileSpace && std::strcmp(fileSpace, "/") == 0 && (!path || !*path || *path == '/'))
    return "";
  return fileSpace ? fileSpace : "";
}

void strCompressPathName(char* path, unsigned short maxLen) {
  if (!path) return;
  std::string_view p(path);
  if (p.size() <= maxLen || p.size() < 2) return;
  // The search starts at 1 so that a leading slash belongs to the head:
  // "/home/alpha/beta/gamma.txt" has the head "/home".
  size_t headEnd = p.find('/', 1);
  if (headEnd == std::string_view::npos) return;
  size_t tail = p.rfind('/');
  if (tail <= headEnd) return;
  // Grow the tail by whole components while head + "..." + tail + NUL fits.
  while (tail > headEnd) {
    size_t prev = p.rfind('/', tail - 1);
    if (prev == std::string_view::npos || prev <= headEnd) break;
    // For that 26-byte path and maxLen 24, taking in "/beta" needs 5 + 3 + 15 + 1 = 24 and fits,
    // giving "/home.../beta/gamma.txt". With maxLen 20 only "/gamma.txt" is kept. The last
    // component stays even if the result is still longer than maxLen.
    if (headEnd + 3 + (p.size() - prev) + 1 > maxLen) break;
    tail = prev;
  }
  std::string result;
  result.reserve(headEnd + 3 + p.size() - tail);
  result.append(p.substr(0, headEnd)).append("...").append(p.substr(tail));
  // The path is rewritten in its own buffer, which cannot grow.
  if (result.size() > p.size()) return;
  std::memcpy(path, result.c_str(), result.size() + 1);
}

int strLocalToUcs(const char* text, int, unsigned char* out, int outSize, int* outBytes) {
  int count = 0;
  if (text && out) {
    // Only whole pairs are written, so an outSize of 5 takes two characters. No terminator is
    // added, and text that does not fit is dropped; callers see it from the count.
    for (const char* p = text; *p && 2 * (count + 1) <= outSize; p++, count++) {
      out[2 * count] = 0;
      out[2 * count + 1] = static_cast<unsigned char>(*p);
    }
  }
  if (outBytes) *outBytes = 2 * count;
  return count;
}

int strUcsToLocal(const unsigned char* ucs, int lenBytes, char* out, int, int* outChars,
                  size_t outSize) {
  int count = 0, rc = 0;
  if (out && outSize > 0) {
    // An odd last byte is ignored: 7 bytes make 3 pairs. Only the second byte of a pair is kept.
    int pairs = ucs && lenBytes > 0 ? lenBytes / 2 : 0;
    for (; count < pairs; count++) {
      if (static_cast<size_t>(count) + 1 >= outSize) { rc = UT_RC_TOO_LONG; break; }
      out[count] = static_cast<char>(ucs[2 * count + 1]);
    }
    out[count] = '\0';
  } else {
    rc = UT_RC_TOO_LONG;
  }
  if (outChars) *outChars = count;
  return rc;
}

// CRC tables.
namespace {

constexpr std::array<uint32_t, 256> makeReflectedTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    // One step per bit, lowest bit first. Entry 128 is shifted down to 1 in seven steps, and the
    // eighth leaves the polynomial 0xEDB88320 itself.
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

constexpr uint32_t msbFirstByteCrc(uint32_t b) {
  uint32_t c = b << 24;
  for (int k = 0; k < 8; k++) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
  return c;
}

// With scale 1 the table covers the bytes 0x00 to 0x0F, with 16 the bytes 0x00 to 0xF0. CRC
// entries combine by exclusive or, so an entry from each table together gives the value for a
// whole byte.
constexpr std::array<uint32_t, 16> makeNibbleTable(uint32_t scale) {
  std::array<uint32_t, 16> t{};
  for (uint32_t n = 0; n < 16; n++) t[n] = msbFirstByteCrc(n * scale);
  return t;
}

constexpr auto kReflected = makeReflectedTable();
constexpr auto kLowNibble = makeNibbleTable(1);
constexpr auto kHighNibble = makeNibbleTable(16);

}  // namespace

const uint32_t checksum_table[256] = {
#define ROW(i) kReflected[i], kReflected[i + 1], kReflected[i + 2], kReflected[i + 3]
#define ROW16(i) ROW(i), ROW(i + 4), ROW(i + 8), ROW(i + 12)
    ROW16(0),   ROW16(16),  ROW16(32),  ROW16(48),  ROW16(64),  ROW16(80),
    ROW16(96),  ROW16(112), ROW16(128), ROW16(144), ROW16(160), ROW16(176),
    ROW16(192), ROW16(208), ROW16(224), ROW16(240)
#undef ROW16
#undef ROW
};

// Advances the caller's CRC by one byte, high bit first. The start value and the final inversion
// are left to the caller, as in utGenerateHashedName.
void utGenerateCRC(uint32_t* crc, unsigned char byte) {
  uint32_t c = (byte ^ (*crc >> 24)) & 0xFF;
  // Bytes from 0x80 take their high nibble from the low table; the stored
  // password-file names depend on this form, so it stays.
  uint32_t high = c < 0x80 ? kHighNibble[c >> 4] : kLowNibble[c >> 4];
  *crc = (*crc << 8) ^ kLowNibble[c & 15] ^ high;
}

int utGenerateHashedName(const char* text, char* out, size_t outSize) {
  if (!out || outSize < 9) {
    if (out && outSize) out[0] = '\0';
    return UT_RC_TOO_LONG;
  }
  // Names of 64 bytes or more are hashed on their first 64 bytes.
  unsigned char area[64] = {};
  // Shorter names are padded with zero bytes and all 64 bytes are hashed, so NULL and an empty
  // name give the same digits.
  if (text) std::memcpy(area, text, strnlen(text, sizeof area));
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : area) utGenerateCRC(&crc, b);
  crc = ~crc;
  for (int i = 0; i < 8; i++) {
    // Digits come out lowest first and the top ones are lost: 1234567890 gives "09876543".
    // Different names can therefore share a result.
    out[i] = static_cast<char>('0' + crc % 10);
    crc /= 10;
  }
  out[8] = '\0';
  return 0;
}

int CheckSumBuff(const void* buf, int len, uint32_t* checksum) {
  // Starts at 0 and is not inverted at the end, so the values differ from the common CRC-32, and
  // leading zero bytes do not change them.
  uint32_t crc = 0;
  const unsigned char* p = static_cast<const unsigned char*>(buf);
  for (int i = 0; i < len; i++) crc = checksum_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  if (checksum) *checksum = crc;
  return 0;
}

int RandInt(int* seed) {
  int64_t product = static_cast<int64_t>(*seed) * 16807;
  // Keeps the low 32 bits of the product as a signed number, so results can be negative. Seed 1
  // gives 16807; seed 0 stays 0.
  int32_t kept = static_cast<int32_t>(static_cast<uint32_t>(product));
  *seed = kept % 2147483647;
  return *seed;
}

void PrintStr(FILE* stream, const void* buf, int len, int mode) {
  if (!stream || !buf || len <= 0) return;
  const unsigned char* p = static_cast<const unsigned char*>(buf);
  // Mode 4 chooses by code set: characters for single-byte text, hex for the rest.
  if (mode == 4) mode = nlsIsSingleByteText(buf, len) ? 1 : 2;
  switch (mode) {
    case 0:
    case 1:
      for (int i = 0; i < len; i++) {
        unsigned char c = p[i];
        if (mode == 0) c = ebcdictoascii[c];
        std::fputc((c >= 0x20 && c < 0x7F) ? c : '.', stream);
      }
      break;
    case 2:
      for (int i = 0; i < len; i++) std::fprintf(stream, "%.2X", p[i]);
      break;
    case 3:
      for (int i = 0; i < len; i++) {
        std::fprintf(stream, "%.2X", p[i]);
        // A blank after every 4 bytes and a line end after every 32; the test against len keeps
        // separators from trailing the dump.
        if (i + 1 < len && (i + 1) % 4 == 0) std::fputc(' ', stream);
        if (i + 1 < len && (i + 1) % 32 == 0) std::fputc('\n', stream);
      }
      break;
    default:
      break;
  }
}

int install_sig_handler(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART is not set, so a blocking call interrupted by the signal can fail with EINTR.
  // Children that merely stop raise no SIGCHLD.
  sa.sa_flags = SA_NOCLDSTOP;
  return sigaction(sig, &sa, nullptr);
}

// Returns 1 for success and 0 for failure. The new file has the owner-only mode mkostemp gives,
// not the mode of the source.
int pkCopyFile(const char* source, const char* destination) {
  if (!source || !destination) return 0;
  FILE* in = std::fopen(source, "re");
  if (!in) return 0;
  // The copy is written beside the destination and renamed over it, so a
  // failed copy never leaves a half-written file under the real name.
  std::string tmp = std::string(destination) + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!out) {
    if (fd >= 0) { close(fd); unlink(tmp.c_str()); }
    std::fclose(in);
    return 0;
  }
  char piece[512];
  bool ok = true;
  while (std::fgets(piece, sizeof piece, in)) {
    if (std::fputs(piece, out) == EOF) { ok = false; break; }
    SwitchProcess(0);
  }
  // fgets returns NULL at the end and on a read error alike; only ferror tells them apart.
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  // Buffered data may fail only when it is flushed or closed, for instance on a full disk, so both
  // results count before the rename.
  if (std::fflush(out) != 0) ok = false;
  if (std::fclose(out) != 0) ok = false;
  if (!ok || std::rename(tmp.c_str(), destination) != 0) {
    unlink(tmp.c_str());
    return 0;
  }
  return 1;
}

int pkLocateFile(void) { return 0; }
