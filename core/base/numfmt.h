// Number formats: counts, byte totals, sizes and transfer rates with the
// national thousands and decimal separators, sizes scaled to KB ... PB, and
// elapsed times. Every routine stays inside its output: the given length, or
// the size that the comment beside it names.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "date.h"
#include "int64.h"

// Error bytes that numStrFormat leaves in the output's first byte (summed).
enum {
  NUM_ERR_NULL_TEXT = 1,
  NUM_ERR_TEXT_TOO_LONG = 2,
  NUM_ERR_OUT_TOO_SHORT = 4,
  NUM_ERR_NO_ROOM = 16,
};

// Sizes, terminator included: ul2a; numCalcXferRate; numFormatNfTimeToString.
enum { NUM_ULONG_SIZE = 21, NUM_RATE_SIZE = 32, NUM_TIME_SIZE = 12 };

// Size of the buffer of numFormatUint32ToMegKB and numFormatUint64ToMegKB
// for a given width: the text is at least width wide and may be wider.
constexpr int numMegKBBufSize(int width) { return (width > 17 ? width : 17) + 4; }

extern "C" {

// digits: decimal digits with an optional leading '-'. The number is laid
// out right-aligned and blank-filled in out[0 .. outLen-2]; the result
// points at its first character. NULL on failure, with the error byte in
// out[0] when out has a byte to hold it.
char* numStrFormat(const char* digits, char* out, uint8_t outLen, uint8_t decimals);
char* numFormatInt32ToString(int32_t value, char* out, uint8_t outLen, uint8_t decimals);
char* numFormatUint32ToString(uint32_t value, char* out, uint8_t outLen, uint8_t decimals);
// The same layout taken from a value, in outLen characters: out holds
// outLen + 1 bytes. NULL when outLen is below 2 or the text does not fit.
char* itoca(uint32_t value, char* out, uint8_t outLen, uint8_t decimals);
char* i64toca(zqUint64_t value, char* out, uint8_t outLen, uint8_t decimals);
// Digits with thousands separators from out[0]; NULL when the text and its
// terminator do not fit in outLen bytes.
char* itoca64(zqUint64_t value, char* out, unsigned outLen);
char* numFormatUint64ToString(zqUint64_t value, char* out, unsigned outLen);
char* ul2a(char* out, unsigned long value);

// Both scale a byte count; buf holds numMegKBBufSize(width) bytes.
int numFormatUint32ToMegKB(uint32_t count, char* buf, uint8_t width);
char* numFormatUint64ToMegKB(zqUint64_t count, char* buf, uint8_t width);

// KB per second with two decimals; out holds NUM_RATE_SIZE bytes.
char* numCalcXferRate(zqUint64_t bytes, double microseconds, char* out);
double numCalcOnlyXferRate(zqUint64_t bytes, double microseconds);
// Reads the clock into now; the time since start goes into the time bytes
// of elapsed (hours wrap at 256). Returns the whole minutes.
int numCalcElapsedTime(nfDate* elapsed, struct timeval* now, const struct timeval* start);
// hh<sep>mm<sep>ss; out holds NUM_TIME_SIZE bytes.
char* numFormatNfTimeToString(const nfDate* d, char* out);

}
