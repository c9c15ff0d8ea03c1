// Small text routines shared by the option parser, the verb builders, the
// command line and the logs: word scanning, keyword abbreviation, case
// conversion, yes/no words, counted strings, the two CRC-32 forms, path
// display helpers, a buffer dump, a signal-handler installer and a text-file
// copy.
//
// Every routine that writes into a caller's buffer takes the buffer's
// capacity in bytes (terminator included) and never writes past it.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum {
  UT_RC_QUOTE = 177,     // a quote is missing or stands inside a word
  UT_RC_TOO_LONG = 113,  // the text did not fit the caller's buffer and was cut
  UT_TOGGLE_UNKNOWN = -9999
};

extern "C" {

// Scanning and comparison.

// Skips white space, copies the next word up to white space or the end into
// out and leaves the cursor behind the word. A word longer than outSize - 1
// is cut (the cursor still passes the whole word) and gives UT_RC_TOO_LONG.
int GetToken(const char** cursor, char* out, size_t outSize);
// As GetToken, but a word may be enclosed in double or single quotes (and
// then hold white space). UT_RC_QUOTE for a missing closing quote or a quote
// inside an unquoted word; UT_RC_TOO_LONG when cut.
int GetQuotedToken(const char** cursor, char* out, size_t outSize);
// 1 when word is a prefix of fullName at least minLen long, or the whole
// name; case-sensitive.
int Abbrev(const char* word, const char* fullName, unsigned minLen);
int stricmp(const char* a, const char* b);
int clmMemCmpN(const void* a, int lenA, const void* b, int lenB);
int HexCmp(const char* a, const char* b, int len);
int Hex2Int(const char* text);
int strStrCmpFS(const char* a, const char* b);
int strStrnCmpFS(const char* name, const char* other, int n);
int utIsEmptyString(const char* text);
// Upper-cases word in place; yesValue for a yes word, noValue for a no
// word, else UT_TOGGLE_UNKNOWN.
int utilParseToggle(char* word, int yesValue, int noValue);

extern const char* const yesToggles[19];
extern const char* const noToggles[14];

// Conversion and copying.
void StrUpper(char* text);
void StrLower(char* text);
void MemUpper(char* buf, int len);
void MemLower(char* buf, int len);
// Counted string: one length byte then the bytes. Copies at most 255
// characters and no more than outSize - 1; returns the stored length.
int utCopyCtoPstr(unsigned char* out, size_t outSize, const char* text);
// Copies a counted string's bytes and terminates; cut to outSize - 1.
// Returns 0, or UT_RC_TOO_LONG when cut.
int utCopyPtoCstr(char* out, size_t outSize, const unsigned char* counted);
void strStripTrailingSpaces(char* text);
const char* strCheckRoot(const char* fileSpace, const char* path);
// Shortens a long path in place for display: head, "...", tail of whole
// components. The result is never longer than the path it replaces.
void strCompressPathName(char* path, unsigned short maxLen);
// Single-byte text to two-byte big-endian form; returns characters converted.
int strLocalToUcs(const char* text, int unused, unsigned char* out, int outSize,
                  int* outBytes);
// Two-byte form back to single bytes, terminated, at most outSize - 1 of them.
int strUcsToLocal(const unsigned char* ucs, int lenBytes, char* out, int unused,
                  int* outChars, size_t outSize);

// Checksums and names.
extern const uint32_t checksum_table[256];
void utGenerateCRC(uint32_t* crc, unsigned char byte);
// Eight decimal digits and a terminator into out (outSize at least 9);
// 0, or UT_RC_TOO_LONG when out is smaller or text is 64 bytes or longer.
int utGenerateHashedName(const char* text, char* out, size_t outSize);
int CheckSumBuff(const void* buf, int len, uint32_t* checksum);
int RandInt(int* seed);

// Other.
void PrintStr(FILE* stream, const void* buf, int len, int mode);
int install_sig_handler(int sig, void (*handler)(int));
int pkCopyFile(const char* source, const char* destination);
int pkLocateFile(void);

}  // extern "C"

// Most callers scan their own, writable line buffers.
inline int GetToken(char** cursor, char* out, size_t outSize) {
  return GetToken(const_cast<const char**>(cursor), out, outSize);
}
inline int GetQuotedToken(char** cursor, char* out, size_t outSize) {
  return GetQuotedToken(const_cast<const char**>(cursor), out, outSize);
}
