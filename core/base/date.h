// Network dates: the seven-byte date of the protocol, its machine-order
// companion, day arithmetic, parsing of typed dates and times in the current
// national patterns, and formatting in those patterns.
#pragma once

#include <cstdint>
#include <ctime>

#include "linkedlist.h"

// Wire form: year big-endian, then one byte each. All zero is minus
// infinity; year 0xFFFF with the rest zero is plus infinity.
struct nfDate {
  unsigned char year[2];
  unsigned char mon;
  unsigned char day;
  unsigned char hour;
  unsigned char min;
  unsigned char sec;
};
static_assert(sizeof(nfDate) == 7);

struct zqDate_t {
  uint16_t year;  // machine order
  unsigned char mon;
  unsigned char day;
  unsigned char hour;
  unsigned char min;
  unsigned char sec;
};
static_assert(sizeof(zqDate_t) == 8);

// Text sizes, terminator included: dateFmt's date and time texts, and the
// joined text of dateNfDateToString and dateTimeToString.
enum { DATE_TEXT_SIZE = 12, DATE_TIME_TEXT_SIZE = 2 * DATE_TEXT_SIZE };

enum { DATE_PARSE_OK = 0, DATE_PARSE_BAD = 2 };

extern "C" {

void dateSetMinusInfinite(nfDate* d);
void dateSetPlusInfinite(nfDate* d);
void dateLocal(nfDate* d);
void dateConvert(const struct tm* tm, nfDate* d);
struct tm dateNFDate2Tm(const nfDate* d);
void dateNfdateToZqdate(const nfDate* src, zqDate_t* dst);
void dateZqdateToNfdate(const zqDate_t* src, nfDate* dst);
int dateCmp(const nfDate* a, const nfDate* b);

// Day number: year * 65536 + day of year (1 = 1 January); 0 for a month
// outside 1-12, so both infinities give 0.
uint32_t makeday(const nfDate* d);
// Writes year, month and day; the time bytes are left as they were.
void makedate(uint32_t dayNumber, nfDate* d);
// dst = src moved n days (later for n > 0), time kept.
void dateIncr(const nfDate* src, int n, nfDate* dst);
// Whole calendar days from b to a; 0 when a is the earlier day.
int dateSub(const nfDate* a, const nfDate* b);

// Both give DATE_PARSE_BAD for text that is not a date or time and then
// write nothing. timeParse writes hour, minute and second only; dateParse
// writes year, month and day (and, for "+n", the current time as well).
int dateParse(const char* text, nfDate* d);
int timeParse(const char* text, nfDate* d);

// dateText and timeText (either may be NULL) hold DATE_TEXT_SIZE bytes.
void dateFmt(const nfDate* d, char* dateText, char* timeText);
// out holds DATE_TIME_TEXT_SIZE bytes.
char* dateNfDateToString(const nfDate* d, char* out);
char* dateTimeToString(const time_t* t, char* out);

// The twelve month names of the locale's time category, in calendar order.
// Built on the first call and kept for the process: the same list every
// time, never to be deleted by the caller. NULL without memory.
LinkedList_t* dateNlsMonthLL(void);

// The default archive description (message 11174 with today's date),
// never longer than size bytes with its terminator.
char* GenDefaultArchDescription(char* out, int size);

}
