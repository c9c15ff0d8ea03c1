// The national-language information object and its single-byte string routines.
#include "nlsinfo.h"

#include <array>
#include <cctype>
#include <cstring>

#include "heap.h"

// Fills a table of string, character and format operations for a single-byte code set and keeps
// the process's one instance of it. newNlsInfoObject clears the static object and publishes it
// through nls; initNlsInfoObject must follow, as it installs the function slots and the starting
// formats. The set functions later change the patterns and separators in place. Code that runs
// while nls is NULL gets a separately filled object from nlsInfoOrDefault. The code-page arrays
// are worked out at compile time and depend on none of this.
static const char trSrcFile[] = "nlsinfo.cpp";

NlsInfoObject* nls = nullptr;

namespace {

// Static storage, so creating the object cannot fail and destroying it only clears it; it must
// never be passed to a free routine.
NlsInfoObject processNls;

constexpr std::array<unsigned char, 256> kAsciiToEbcdic = {
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x25, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x22, 0x1D, 0x35, 0x1F,
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xAD, 0xE0, 0xBD, 0x5F, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1, 0x07,
    0x43, 0x20, 0x21, 0x1C, 0x23, 0xEB, 0x24, 0x9B, 0x71, 0x28, 0x38, 0x49, 0x90, 0xBA, 0xEC, 0xDF,
    0x45, 0x29, 0x2A, 0x9D, 0x72, 0x2B, 0x8A, 0x9A, 0x67, 0x56, 0x64, 0x4A, 0x53, 0x68, 0x59, 0x46,
    0xEA, 0xDA, 0x2C, 0xDE, 0x8B, 0x55, 0x41, 0xFE, 0x58, 0x51, 0x52, 0x48, 0x69, 0xDB, 0x8E, 0x8D,
    0x73, 0x74, 0x75, 0xFA, 0x15, 0xB0, 0xB1, 0xB3, 0xB4, 0xB5, 0x6A, 0xB7, 0xB8, 0xB9, 0xCC, 0xBC,
    0xAB, 0x3E, 0x3B, 0x0A, 0xBF, 0x8F, 0x3A, 0x14, 0xA0, 0x17, 0xCB, 0xCA, 0x1A, 0x1B, 0x9C, 0x04,
    0x34, 0xEF, 0x1E, 0x06, 0x08, 0x09, 0x77, 0x70, 0xBE, 0xBB, 0xAC, 0x54, 0x63, 0x65, 0x66, 0x62,
    0x30, 0x42, 0x47, 0x57, 0xEE, 0x33, 0xB6, 0xE1, 0xCD, 0xED, 0x36, 0x44, 0xCE, 0xCF, 0x31, 0xAA,
    0xFC, 0x9E, 0xAE, 0x8C, 0xDD, 0xDC, 0x39, 0xFB, 0x80, 0xAF, 0xFD, 0x78, 0x76, 0xB2, 0x9F, 0xFF,
};

// The reverse table is derived, so the two can never drift apart.
constexpr std::array<unsigned char, 256> invert(const std::array<unsigned char, 256>& t) {
  std::array<unsigned char, 256> r{};
  // Swaps index and value: if t[2] were 9, r[9] becomes 2. This fills each slot only when no value
  // occurs twice in t.
  for (int i = 0; i < 256; ++i) r[t[i]] = static_cast<unsigned char>(i);
  return r;
}
constexpr std::array<unsigned char, 256> kEbcdicToAscii = invert(kAsciiToEbcdic);

// With 256 entries and 256 possible bytes, the absence of a duplicate also proves that no value is
// left out.
constexpr bool isPermutation(const std::array<unsigned char, 256>& t) {
  std::array<bool, 256> seen{};
  for (unsigned char b : t) {
    if (seen[b]) return false;
    seen[b] = true;
  }
  return true;
}
// Stops the build on a mistyped entry that repeats another, which would otherwise lose a character
// in the reverse table.
static_assert(isPermutation(kAsciiToEbcdic), "the EBCDIC table must be one-to-one");

// The character routines of the C library accept only EOF and unsigned char values. Where char is
// signed, the byte 0xE9 arrives as -23 and becomes 233 here.
constexpr int byteOf(int c) { return static_cast<unsigned char>(c); }

void copyFmt(char (&dst)[NLS_FMT_SIZE], const char* src) {
  // strncpy adds no terminator when the source fills the count, hence the explicit one. Up to 11
  // characters fit; the longest pattern below, "%I:%M:%S%p", has 10.
  std::strncpy(dst, src, NLS_FMT_SIZE - 1);
  dst[NLS_FMT_SIZE - 1] = '\0';
}

void copyAmPm(char (&dst)[NLS_AMPM_SIZE], const char* src) {
  std::strncpy(dst, src, NLS_AMPM_SIZE - 1);
  dst[NLS_AMPM_SIZE - 1] = '\0';
}

}  // namespace

// The exported tables are plain arrays for the verb and dump code; each row
// below is spelled out from the constexpr tables above.
#define ZQ_ROW(t, r)                                                                  \
  t[r + 0], t[r + 1], t[r + 2], t[r + 3], t[r + 4], t[r + 5], t[r + 6], t[r + 7],     \
      t[r + 8], t[r + 9], t[r + 10], t[r + 11], t[r + 12], t[r + 13], t[r + 14], t[r + 15]
// Sixteen rows of sixteen entries; the offsets must run in order without a gap, or later entries
// land at the wrong index.
#define ZQ_TABLE(t)                                                                   \
  {ZQ_ROW(t, 0x00), ZQ_ROW(t, 0x10), ZQ_ROW(t, 0x20), ZQ_ROW(t, 0x30),                \
   ZQ_ROW(t, 0x40), ZQ_ROW(t, 0x50), ZQ_ROW(t, 0x60), ZQ_ROW(t, 0x70),                \
   ZQ_ROW(t, 0x80), ZQ_ROW(t, 0x90), ZQ_ROW(t, 0xA0), ZQ_ROW(t, 0xB0),                \
   ZQ_ROW(t, 0xC0), ZQ_ROW(t, 0xD0), ZQ_ROW(t, 0xE0), ZQ_ROW(t, 0xF0)}
const unsigned char asciitoebcdic[256] = ZQ_TABLE(kAsciiToEbcdic);
const unsigned char ebcdictoascii[256] = ZQ_TABLE(kEbcdicToAscii);
#undef ZQ_TABLE
#undef ZQ_ROW

int psSBCSStrIsEmpty(const char* s) { return s == nullptr || *s == '\0'; }

// The guard makes an empty string give NULL even for c == 0, where strchr itself would return the
// terminator. In a non-empty string a search for 0 does find the terminator.
char* psSBCSStrChr(const char* s, int c) {
  if (psSBCSStrIsEmpty(s)) return nullptr;
  return const_cast<char*>(std::strchr(s, c));
}

char* psSBCSStrrChr(const char* s, int c) {
  if (psSBCSStrIsEmpty(s)) return nullptr;
  return const_cast<char*>(std::strrchr(s, c));
}

// The copy comes from the core's own heap and belongs to the caller.
char* psSBCSStrDup(const char* s) { return s ? ZQV_STRDUP(s) : nullptr; }

// NULL sorts before any string and equals another NULL. Otherwise the result is the difference of
// the first upper-cased bytes that differ: "abc" against "ABD" gives -1, and a shorter string
// sorts first because its terminator is 0.
int psSBCSStriCmp(const char* a, const char* b) {
  if (!a) return b ? -1 : 0;
  if (!b) return 1;
  for (;; ++a, ++b) {
    int ua = std::toupper(byteOf(*a)), ub = std::toupper(byteOf(*b));
    if (ua != ub) return ua - ub;
    if (ua == 0) return 0;
  }
}

// Changes the string in place and returns it, so calls can be nested; NULL comes straight back.
char* psSBCSStrUpper(char* s) {
  if (s)
    for (char* p = s; *p; ++p) *p = static_cast<char>(std::toupper(byteOf(*p)));
  return s;
}

char* psSBCSStrLower(char* s) {
  if (s)
    for (char* p = s; *p; ++p) *p = static_cast<char>(std::tolower(byteOf(*p)));
  return s;
}

// Stays on the terminator once there, so a loop that advances too often does not leave the string.
char* psSBCSCharAdv(const char* p) {
  if (!p) return nullptr;
  return const_cast<char*>(*p ? p + 1 : p);
}

// Never steps back past start, provided p lies within the string that begins there.
char* psSBCSCharBack(const char* start, const char* p) {
  if (!start || !p) return nullptr;
  return const_cast<char*>(p == start ? start : p - 1);
}

int psSBCSCharSize(void) { return 1; }
// The library may return any nonzero value for a match; this one and the tests below reduce it to
// 1.
int psSBCSIsSpace(const char* p) { return p && std::isspace(byteOf(*p)) ? 1 : 0; }
int psSBCSIsSBCSStr(void) { return 1; }
int psSBCSInitCS(void) { return 0; }
int psSBCSCSSpace(void) { return -1; }
int psSBCSGetcType(void) { return 0; }
int psSBCSIsAlpha(int c) { return std::isalpha(byteOf(c)) ? 1 : 0; }
int psSBCSIsLower(int c) { return std::islower(byteOf(c)) ? 1 : 0; }
int psSBCSIsUpper(int c) { return std::isupper(byteOf(c)) ? 1 : 0; }
// The result is in the range 0 to 255, even when c came from a negative char.
int psSBCSToLower(int c) { return std::tolower(byteOf(c)); }
int psSBCSToUpper(int c) { return std::toupper(byteOf(c)); }

int psEnvInit(void) { return 1; }
void psOEMToAnsi(void) {}
int nlsTerm(void) { return 0; }

int setDateFmt(NlsInfoObject* info, int dateFormat) {
  if (!info) return 0;
  static constexpr const char* kPatterns[] = {"%m/%d/%Y", "%m/%d/%Y", "%d-%m-%Y",
                                               "%Y-%m-%d", "%d.%m.%Y", "%Y.%m.%d"};
  // The numbers 0 and 1 share a pattern. NULL and an unlisted number also return 0, so the result
  // does not tell a caller whether the format changed.
  if (dateFormat >= 0 && dateFormat <= 5) copyFmt(info->dateFmtStr, kPatterns[dateFormat]);
  // Each pattern starts with a two-character conversion, so the separator is at index 2: number 3
  // gives "%Y-%m-%d" and '-'. A new pattern has to keep that shape.
  info->dateSep = info->dateFmtStr[2];
  return 0;
}

int setTimeFmt(NlsInfoObject* info, int timeFormat) {
  if (!info) return 0;
  static constexpr const char* kPatterns[] = {"%H:%M:%S", "%H:%M:%S", "%H,%M,%S",
                                               "%H.%M.%S", "%I:%M:%S%p"};
  // Cleared first, so that a change from the 12-hour pattern to a 24-hour one leaves no AM or PM
  // behind. They are set again below whenever the pattern in force has %p, even if the number was
  // not accepted.
  info->amStr[0] = '\0';
  info->pmStr[0] = '\0';
  if (timeFormat >= 0 && timeFormat <= 4) copyFmt(info->timeFmtStr, kPatterns[timeFormat]);
  if (std::strstr(info->timeFmtStr, "%p")) {
    copyAmPm(info->amStr, "AM");
    copyAmPm(info->pmStr, "PM");
  }
  info->timeSep = info->timeFmtStr[2];
  return 0;
}

int setNumberFmt(NlsInfoObject* info, int numberFormat) {
  static constexpr char kSeps[6][2] = {{',', '.'}, {',', ','}, {' ', ','},
                                       {' ', '.'}, {'.', ','}, {'\'', ','}};
  if (!info || numberFormat < 1 || numberFormat > 6) return -1;
  // The table starts at format 1, hence the - 1. Format 4 reads row 3: a space between thousands
  // and a point for decimals.
  info->thousandSep = kSeps[numberFormat - 1][0];
  info->decimalSep = info->decimalSep2 = kSeps[numberFormat - 1][1];
  return 0;
}

NlsInfoObject* newNlsInfoObject(void) {
  // Wipes any earlier formats and leaves the function slots NULL until initNlsInfoObject has run
  // on the object.
  processNls = NlsInfoObject{};
  nls = &processNls;
  return nls;
}

int initNlsInfoObject(NlsInfoObject* info) {
  if (!info) return 0;
  info->codeSetKind = psEnvInit();
  // The library routines sit behind small wrappers: a slot needs a plain
  // function whose address may be taken.
  info->strLen = [](const char* s) { return std::strlen(s); };
  // The length slots share one function, so strLen has to be assigned before these two copies.
  info->strByteLen = info->strLen;
  info->strCharLen = info->strLen;
  info->strIsEmpty = psSBCSStrIsEmpty;
  info->strCat = [](char* d, const char* s) { return std::strcat(d, s); };
  info->strnCat = [](char* d, const char* s, size_t n) { return std::strncat(d, s, n); };
  info->strCpy = [](char* d, const char* s) { return std::strcpy(d, s); };
  info->strnCpy = [](char* d, const char* s, size_t n) { return std::strncpy(d, s, n); };
  info->strCmp = [](const char* a, const char* b) { return std::strcmp(a, b); };
  info->strnCmp = [](const char* a, const char* b, size_t n) { return std::strncmp(a, b, n); };
  info->strChr = psSBCSStrChr;
  info->strrChr = psSBCSStrrChr;
  info->strSpn = [](const char* s, const char* a) { return std::strspn(s, a); };
  info->strcSpn = [](const char* s, const char* r) { return std::strcspn(s, r); };
  info->strPbrk = [](const char* s, const char* a) { return const_cast<char*>(std::strpbrk(s, a)); };
  info->strStr = [](const char* s, const char* f) { return const_cast<char*>(std::strstr(s, f)); };
  info->strTok = [](char* s, const char* d) { return std::strtok(s, d); };
  info->strDup = psSBCSStrDup;
  info->striCmp = psSBCSStriCmp;
  info->strUpper = psSBCSStrUpper;
  info->strLower = psSBCSStrLower;
  info->charAdv = psSBCSCharAdv;
  info->charBack = psSBCSCharBack;
  info->charSize = psSBCSCharSize;
  info->isSpace = psSBCSIsSpace;
  info->isSBCSStr = psSBCSIsSBCSStr;
  info->initCS = psSBCSInitCS;
  info->csSpace = psSBCSCSSpace;
  info->getcType = psSBCSGetcType;
  info->setDateFmt = setDateFmt;
  info->setTimeFmt = setTimeFmt;
  info->isAlpha = psSBCSIsAlpha;
  info->isLower = psSBCSIsLower;
  info->isUpper = psSBCSIsUpper;
  info->toLower = psSBCSToLower;
  info->toUpper = psSBCSToUpper;
  setDateFmt(info, 0);
  setTimeFmt(info, 0);
  // Number formats start at 1; a 0 here would be refused and leave the separators of a fresh
  // object at zero.
  setNumberFmt(info, 1);
  return 0;
}

int destroyNlsInfoObject(NlsInfoObject* info) {
  // Clears without freeing, which also suits an object the caller holds itself. The slots are NULL
  // afterwards and must not be called.
  if (info) *info = NlsInfoObject{};
  // Only the published object withdraws nls; destroying another one leaves the process's object in
  // place.
  if (info == nls) nls = nullptr;
  return 0;
}

const NlsInfoObject* nlsInfoOrDefault(void) {
  if (nls) return nls;
  // Built once, on the first call that finds nls NULL, and kept for later ones. Fetch the object
  // anew each time: a pointer to this one kept past start-up would go on showing the "not set"
  // formats.
  static const NlsInfoObject fallback = [] {
    NlsInfoObject info{};
    initNlsInfoObject(&info);
    return info;
  }();
  return &fallback;
}
