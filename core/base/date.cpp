// Network dates: conversion, day arithmetic, parsing and formatting.
#include "date.h"

#include <cctype>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "nls.h"
#include "nlsinfo.h"

// Moves dates between the seven-byte wire form, struct tm and zqDate_t, and shifts, subtracts,
// reads and prints them. Day arithmetic packs a date into a day number with makeday, lets
// normalise carry the day of year across year ends, and unpacks the result into year, month and
// day. The parsers first derive the field order from the national pattern, then read the numbers
// in that order, and store only after the range checks have passed. Formatting goes the other way,
// through struct tm and strftime.
[[maybe_unused]] static const char trSrcFile[] = "date.cpp";

namespace {

// Row 0 is for common years, row 1 for leap years. Entry m-1 holds the days before month m and
// entry m those up to its end, so 1 March of a leap year is day 60 + 1 = 61.
constexpr uint16_t kSofar[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// The largest year a typed date may give: 0xFFFF is plus infinity.
constexpr long kMaxYear = 0xFFFE;

constexpr bool isLeap(unsigned long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
constexpr long yearLength(unsigned long y) { return isLeap(y) ? 366 : 365; }
// m must be 1 to 12, since m = 0 would index before the row. February 2024 gives 60 - 31 = 29.
constexpr int daysInMonth(unsigned long y, int m) {
  return kSofar[isLeap(y)][m] - kSofar[isLeap(y)][m - 1];
}

unsigned yearOf(const nfDate* d) { return (unsigned{d->year[0]} << 8) | d->year[1]; }
// Keeps the low 16 bits only, which is why dateParse tests a computed year before it comes here.
void setYear(nfDate* d, unsigned long y) {
  d->year[0] = static_cast<unsigned char>(y >> 8);
  d->year[1] = static_cast<unsigned char>(y);
}

// Day of year (may be outside the year, either way) to year, month, day.
// Returns the year reached, which the caller may refuse before storing.
unsigned long normalise(unsigned long year, long yday, int* month, int* day) {
  while (yday > yearLength(year)) yday -= yearLength(year++);
  while (yday < 1 && year > 0) yday += yearLength(--year);
  // The row can be chosen only now that the loops have settled the year. Day 400 of 2023 becomes
  // day 35 of 2024; 31 < 35 moves m to 2, and 35 - 31 gives 4 February.
  const uint16_t* row = kSofar[isLeap(year)];
  int m = 1;
  while (m < 12 && row[m] < yday) ++m;
  *month = m;
  *day = static_cast<int>(yday - row[m - 1]);
  return year;
}

// Leaves the time bytes alone, which dateIncr and makedate rely on.
void storeDay(unsigned long year, long yday, nfDate* d) {
  int m, day;
  year = normalise(year, yday, &m, &day);
  setYear(d, year);
  d->mon = static_cast<unsigned char>(m);
  d->day = static_cast<unsigned char>(day);
}

// Reads one number the way scanf's %d does: white space, a sign, digits.
// Values beyond the int range saturate, so range checks still refuse them.
bool scanInt(const char*& p, long* out) {
  // Works on a copy, so that p moves only when a number was found.
  const char* q = p;
  while (std::isspace(static_cast<unsigned char>(*q))) ++q;
  bool neg = false;
  if (*q == '+' || *q == '-') neg = *q++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
  long v = 0;
  // The test comes before the multiplication, so the signed value cannot overflow. Once at
  // LONG_MAX it stays there for all further digits, and its negative still fits a long.
  for (; std::isdigit(static_cast<unsigned char>(*q)); ++q)
    v = v > (LONG_MAX - 9) / 10 ? LONG_MAX : v * 10 + (*q - '0');
  *out = neg ? -v : v;
  p = q;
  return true;
}

// atoi's reading of the day count after "+": no digits is 0.
long readCount(const char* p) {
  long v = 0;
  return scanInt(p, &v) ? v : 0;
}

// Stricter than scanInt: no white space and no sign. timeParse uses it to look ahead at the shape
// of the text before reading any value.
bool digitsEnd(const char* p, const char** end) {
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  *end = p;
  return true;
}

bool atEndOrSpace(const char* p) { return *p == '\0' || std::isspace(static_cast<unsigned char>(*p)); }

// Date and time fields share the values 0 to 2 on purpose: each set indexes its own three-element
// arrays, and the two are not mixed.
enum Field { kNone = -1, kYear = 0, kMonth = 1, kDay = 2, kHour = 0, kMinute = 1, kSecond = 2 };

// The field order of the first three conversions of a date pattern.
bool dateOrder(const char* pattern, int order[3]) {
  // Succeeds only if year, month and day each appear once, so order is then a permutation of 0 to
  // 2. "%d.%m.%Y" gives {2, 1, 0}. Another conversion among the first three, even "%%", refuses
  // the pattern.
  int n = 0;
  bool seen[3] = {false, false, false};
  for (const char* p = pattern; *p && n < 3; ++p) {
    if (*p != '%' || !p[1]) continue;
    ++p;
    int f = *p == 'Y' || *p == 'y' ? kYear : *p == 'm' ? kMonth : *p == 'd' ? kDay : kNone;
    if (f == kNone || seen[f]) return false;
    seen[f] = true;
    order[n++] = f;
  }
  return n == 3;
}

}  // namespace

void dateSetMinusInfinite(nfDate* d) {
  if (d) *d = nfDate{};
}

void dateSetPlusInfinite(nfDate* d) {
  if (!d) return;
  *d = nfDate{};
  // The month stays 0 from the clearing above, so makeday gives 0 and dateIncr copies this value
  // unchanged.
  d->year[0] = d->year[1] = 0xFF;
}

void dateConvert(const struct tm* tm, nfDate* d) {
  if (!tm || !d) return;
  setYear(d, static_cast<unsigned long>(tm->tm_year + 1900));
  d->mon = static_cast<unsigned char>(tm->tm_mon + 1);
  d->day = static_cast<unsigned char>(tm->tm_mday);
  d->hour = static_cast<unsigned char>(tm->tm_hour);
  d->min = static_cast<unsigned char>(tm->tm_min);
  d->sec = static_cast<unsigned char>(tm->tm_sec);
}

void dateLocal(nfDate* d) {
  time_t now = std::time(nullptr);
  struct tm tm;
  if (d && localtime_r(&now, &tm)) dateConvert(&tm, d);
}

struct tm dateNFDate2Tm(const nfDate* d) {
  // Weekday and day of year are not filled in and stay 0, so a pattern with %a or %j would not
  // print the true value.
  struct tm tm{};
  if (!d) return tm;
  tm.tm_sec = d->sec;
  tm.tm_min = d->min;
  tm.tm_hour = d->hour;
  tm.tm_mday = d->day;
  tm.tm_mon = d->mon - 1;
  tm.tm_year = static_cast<int>(yearOf(d)) - 1900;
  tm.tm_isdst = 1;
  return tm;
}

void dateNfdateToZqdate(const nfDate* src, zqDate_t* dst) {
  if (!src || !dst) return;
  dst->year = static_cast<uint16_t>(yearOf(src));
  dst->mon = src->mon;
  dst->day = src->day;
  dst->hour = src->hour;
  dst->min = src->min;
  dst->sec = src->sec;
}

void dateZqdateToNfdate(const zqDate_t* src, nfDate* dst) {
  if (!src || !dst) return;
  setYear(dst, src->year);
  dst->mon = src->mon;
  dst->day = src->day;
  dst->hour = src->hour;
  dst->min = src->min;
  dst->sec = src->sec;
}

// Neither pointer may be null. Only the sign of the result has a meaning.
int dateCmp(const nfDate* a, const nfDate* b) {
  unsigned ya = yearOf(a), yb = yearOf(b);
  if (ya != yb) return ya > yb ? 1 : -1;
  // Compares month to second in one go. This needs the five bytes to stay adjacent and in falling
  // order of weight in nfDate.
  return std::memcmp(&a->mon, &b->mon, 5);
}

// Day numbers sort by date but are not consecutive: 31 December 2023 is 2023 * 65536 + 365, and
// the next day is 2024 * 65536 + 1. Differences therefore have to go through dateSub.
uint32_t makeday(const nfDate* d) {
  if (!d || d->mon == 0 || d->mon > 12) return 0;
  return (uint32_t{yearOf(d)} << 16) + kSofar[isLeap(yearOf(d))][d->mon - 1] + d->day;
}

void makedate(uint32_t dayNumber, nfDate* d) {
  if (d) storeDay(dayNumber >> 16, dayNumber & 0xFFFF, d);
}

void dateIncr(const nfDate* src, int n, nfDate* dst) {
  if (!src || !dst) return;
  // Working on a full copy keeps the time, passes infinities through whole, and lets src and dst
  // be the same object.
  nfDate out = *src;
  uint32_t dn = makeday(src);
  // An infinity (or a date without a month) has no day to move.
  if (dn != 0) storeDay(dn >> 16, static_cast<long>(dn & 0xFFFF) + n, &out);
  *dst = out;
}

int dateSub(const nfDate* a, const nfDate* b) {
  uint32_t da = makeday(a), db = makeday(b);
  if (da < db) return 0;
  long days = da & 0xFFFF;
  // Adds the length of each year from b's up to the one before a's. From 31 December 2023 to 2
  // January 2024 that is 2 + 365 - 365 = 2 days.
  for (unsigned long y = db >> 16; y < (da >> 16); ++y) days += yearLength(y);
  return static_cast<int>(days - static_cast<long>(db & 0xFFFF));
}

int dateParse(const char* text, nfDate* d) {
  if (!text || !d) return DATE_PARSE_BAD;
  if (*text == '+') {
    // A bare "+" counts as 0 and so means today; text after the digits is ignored.
    long n = readCount(text + 1);
    nfDate today{};
    dateLocal(&today);
    // A negative count or one past the last storable year is refused.
    if (n < 0 || n > (kMaxYear + 1) * 366) return DATE_PARSE_BAD;
    uint32_t dn = makeday(&today);
    int m, day;
    // Calls normalise directly rather than storeDay, because the year must be checked before it is
    // cut to 16 bits or turns into the 0xFFFF of plus infinity.
    unsigned long year = normalise(dn >> 16, static_cast<long>(dn & 0xFFFF) + n, &m, &day);
    if (year > static_cast<unsigned long>(kMaxYear)) return DATE_PARSE_BAD;
    setYear(&today, year);
    today.mon = static_cast<unsigned char>(m);
    today.day = static_cast<unsigned char>(day);
    *d = today;
    return DATE_PARSE_OK;
  }

  const NlsInfoObject* info = nlsInfoOrDefault();
  int order[3];
  if (!dateOrder(info->dateFmtStr, order)) return DATE_PARSE_BAD;
  // Needs no initial values: order is a permutation, so the loop below fills all three or returns.
  long v[3];
  const char* p = text;
  for (int i = 0; i < 3; ++i) {
    // The separator must directly follow the number before it, while scanInt allows white space in
    // front of the next one. Text after the third number is not looked at.
    if (i > 0 && *p++ != info->dateSep) return DATE_PARSE_BAD;
    if (!scanInt(p, &v[order[i]])) return DATE_PARSE_BAD;
  }
  long year = v[kYear], month = v[kMonth], day = v[kDay];
  if (year < 0) return DATE_PARSE_BAD;
  // Two-digit years cover 1990 to 2089: 89 becomes 2089 and 90 becomes 1990. Years from 100 to
  // 1989 are refused.
  if (year <= 89) year += 2000;
  else if (year <= 99) year += 1900;
  else if (year < 1990 || year > kMaxYear) return DATE_PARSE_BAD;
  if (month < 1 || month > 12) return DATE_PARSE_BAD;
  // Must follow the year and month checks: the length of February needs the full year, and
  // daysInMonth indexes its table by month.
  if (day < 1 || day > daysInMonth(year, static_cast<int>(month))) return DATE_PARSE_BAD;
  setYear(d, static_cast<unsigned long>(year));
  d->mon = static_cast<unsigned char>(month);
  d->day = static_cast<unsigned char>(day);
  return DATE_PARSE_OK;
}

int timeParse(const char* text, nfDate* d) {
  if (!text || !d) return DATE_PARSE_BAD;
  const NlsInfoObject* info = nlsInfoOrDefault();

  // Field order from the pattern; %I makes it a 12-hour pattern.
  int order[3];
  // Hour, minute and second must each occur once within the first four conversions. Others, such
  // as %p, use up one of the four but are otherwise skipped.
  int nFields = 0, conversions = 0;
  bool twelve = false, seen[3] = {false, false, false};
  for (const char* p = info->timeFmtStr; *p && conversions < 4; ++p) {
    if (*p != '%' || !p[1]) continue;
    ++p;
    ++conversions;
    int f = kNone;
    if (*p == 'H' || *p == 'I') {
      f = kHour;
      twelve = twelve || *p == 'I';
    } else if (*p == 'M') {
      f = kMinute;
    } else if (*p == 'S') {
      f = kSecond;
    }
    if (f == kNone) continue;
    if (seen[f] || nFields == 3) return DATE_PARSE_BAD;
    seen[f] = true;
    order[nFields++] = f;
  }
  if (nFields != 3) return DATE_PARSE_BAD;

  // The zeros supply the minutes and seconds that the short forms leave out.
  long v[3] = {0, 0, 0};
  int count = 0;
  const char* rest = text;
  const char* start = text;
  while (std::isspace(static_cast<unsigned char>(*start))) ++start;
  const char* end1;
  const char* end2;
  // With a 12-hour pattern "7 pm" passes here, as a space follows the digit. "7pm" does not, and
  // fails further down for want of a separator.
  if (digitsEnd(start, &end1) && atEndOrSpace(end1)) {
    // "7": that hour on the dot.
    scanInt(rest, &v[kHour]);
    count = 3;
  } else if (digitsEnd(start, &end1) && *end1 == info->timeSep && digitsEnd(end1 + 1, &end2) &&
             atEndOrSpace(end2)) {
    // "7:30": only where hour and minute lead the pattern.
    bool leading = (order[0] == kHour && order[1] == kMinute) ||
                   (order[0] == kMinute && order[1] == kHour);
    if (!leading) return DATE_PARSE_BAD;
    scanInt(rest, &v[order[0]]);
    // Steps over the separator, which the look-ahead has already matched.
    ++rest;
    scanInt(rest, &v[order[1]]);
    count = 3;
  } else {
    for (; count < 3; ++count) {
      if (count > 0) {
        if (*rest != info->timeSep) break;
        ++rest;
      }
      if (!scanInt(rest, &v[order[count]])) break;
    }
  }

  char word[6] = "";
  if (twelve && count == 3) {
    // Like scanf's %5s: white space skipped, up to five characters.
    while (std::isspace(static_cast<unsigned char>(*rest))) ++rest;
    size_t n = 0;
    while (n < 5 && rest[n] && !std::isspace(static_cast<unsigned char>(rest[n]))) {
      word[n] = rest[n];
      ++n;
    }
    word[n] = '\0';
    // The marker counts as a fourth item, so a 12-hour time without one fails the next test. With
    // a 24-hour pattern trailing text is ignored.
    if (n > 0) ++count;
  }
  if (count != (twelve ? 4 : 3)) return DATE_PARSE_BAD;

  long hour = v[kHour], minute = v[kMinute], second = v[kSecond];
  if (twelve ? (hour < 1 || hour > 12) : (hour < 0 || hour > 23)) return DATE_PARSE_BAD;
  if (minute < 0 || minute > 59 || second < 0 || second > 59) return DATE_PARSE_BAD;
  if (twelve) {
    // An empty national marker is passed over. 12 with the first marker becomes 0; with the
    // second, 12 stays and 7 becomes 19.
    if (info->amStr[0] && psSBCSStriCmp(word, info->amStr) == 0) {
      if (hour == 12) hour = 0;
    } else if (info->pmStr[0] && psSBCSStriCmp(word, info->pmStr) == 0) {
      if (hour < 12) hour += 12;
    } else {
      return DATE_PARSE_BAD;
    }
  }
  d->hour = static_cast<unsigned char>(hour);
  d->min = static_cast<unsigned char>(minute);
  d->sec = static_cast<unsigned char>(second);
  return DATE_PARSE_OK;
}

// The patterns are the national ones chosen by number, never user text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
static size_t formatTm(char* out, const char* pattern, const struct tm* tm) {
  // 0 means the text did not fit (or was empty): leave an empty string.
  size_t n = std::strftime(out, DATE_TEXT_SIZE, pattern, tm);
  // strftime leaves the buffer's content undefined when it returns 0.
  if (n == 0) out[0] = '\0';
  return n;
}
#pragma GCC diagnostic pop

void dateFmt(const nfDate* d, char* dateText, char* timeText) {
  // Without national settings the buffers are left untouched, so callers here set them to empty
  // strings beforehand.
  if (!nls || !d) return;
  struct tm tm = dateNFDate2Tm(d);
  if (dateText) {
    // At most 8 characters plus two blanks and the terminator make 11 bytes, which fits
    // DATE_TEXT_SIZE.
    size_t n = formatTm(dateText, nls->dateFmtStr, &tm);
    // Short dates are padded so that they line up in columns.
    if (n > 0 && n <= 8) std::memcpy(dateText + n, "  ", 3);
  }
  if (timeText) formatTm(timeText, nls->timeFmtStr, &tm);
}

char* dateNfDateToString(const nfDate* d, char* out) {
  if (!out) return out;
  char dateText[DATE_TEXT_SIZE] = "", timeText[DATE_TEXT_SIZE] = "";
  dateFmt(d, dateText, timeText);
  // Two texts of up to 11 characters, a space and the terminator fill exactly DATE_TIME_TEXT_SIZE,
  // 24 bytes.
  std::snprintf(out, DATE_TIME_TEXT_SIZE, "%s %s", dateText, timeText);
  return out;
}

char* dateTimeToString(const time_t* t, char* out) {
  if (!out) return out;
  // Stays all zero when t is null or cannot be converted, and is formatted as such.
  nfDate d{};
  struct tm tm;
  if (t && localtime_r(t, &tm)) dateConvert(&tm, &d);
  return dateNfDateToString(&d, out);
}

LinkedList_t* dateNlsMonthLL(void) {
  static LinkedList_t* months = nullptr;
  static char names[12][48];
  // Runs on each call and changes LC_TIME for the whole process, but the names keep the language
  // of the call that built the list.
  std::setlocale(LC_TIME, "");
  if (months) return months;
  LinkedList_t* list = new_LinkedList(nullptr);
  if (!list) return nullptr;
  nfDate today{};
  dateLocal(&today);
  struct tm tm = dateNFDate2Tm(&today);
  for (int m = 0; m < 12; ++m) {
    tm.tm_mon = m;
    if (std::strftime(names[m], sizeof names[m], "%B", &tm) == 0) names[m][0] = '\0';
    if (!list->insertAtBottom(list, names[m])) {
      delete_LinkedList(list);  // the next call tries again
      return nullptr;
    }
  }
  // Published only once all twelve names are in, so that a failed build leaves no partial list
  // behind.
  months = list;
  return months;
}

char* GenDefaultArchDescription(char* out, int size) {
  if (!out || size <= 0) return out;
  nfDate today{};
  dateLocal(&today);
  char dateText[DATE_TEXT_SIZE] = "";
  dateFmt(&today, dateText, nullptr);
  out[0] = '\0';
  nlsnprintf(out, size, 11174, dateText);
  return out;
}
