// Stand-in formats and dates; see nlsseam.h.
#include "nlsseam.h"

#include "optseam.h"

#include <cstdio>
#include <cstring>
#include <ctime>

// The patterns are our own, chosen from fixed tables.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace {
// Two strftime patterns held for the whole process tie the routines together. The setters pick
// them from fixed tables by option value, nlsSeamNow prints with them, and nlsSeamDaysBefore reads
// field order and separator back out of the date pattern. A date text therefore has to be parsed
// under the pattern it was written with.
char dateFormat[12] = "%m/%d/%Y";
char timeFormat[12] = "%H:%M:%S";

long dayNumber(int y, int m, int d) {  // days since 1970-01-01
  // Years run from March, so the leap day comes last and month lengths follow one formula.
  // 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, and the sum is 0.
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
}  // namespace

NlsInfoObject* nlsSeamNewInfo(void) { return nullptr; }
void nlsSeamDestroyInfo(NlsInfoObject*) {}

void nlsSeamSetDateFmt(void) {
  static const char* const forms[] = {"%m/%d/%Y", "%m/%d/%Y", "%d-%m-%Y", "%Y-%m-%d", "%d.%m.%Y",
                                      "%Y.%m.%d"};
  int v = optSeamDateFormat();
  // A value outside the table leaves the former pattern in force.
  if (v >= 0 && v <= 5) std::snprintf(dateFormat, sizeof dateFormat, "%s", forms[v]);
}

void nlsSeamSetTimeFmt(void) {
  static const char* const forms[] = {"%H:%M:%S", "%H:%M:%S", "%H,%M,%S", "%H.%M.%S",
                                      "%I:%M:%S%p"};
  int v = optSeamTimeFormat();
  if (v >= 0 && v <= 4) std::snprintf(timeFormat, sizeof timeFormat, "%s", forms[v]);
}

void nlsSeamSetNumberSeparators(char, char) {}

void nlsSeamNow(char* date, char* time) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  if (date) {
    // When strftime returns 0 the buffer contents are unspecified, so the text is emptied.
    if (std::strftime(date, 12, dateFormat, &tm) == 0) date[0] = '\0';
    if (std::strlen(date) <= 8) std::strcat(date, "  ");
  }
  if (time && std::strftime(time, 12, timeFormat, &tm) == 0) time[0] = '\0';
}

int nlsSeamDaysBefore(const char* text) {
  char head[11] = {};
  std::strncpy(head, text, 10);
  if (std::strlen(head) < 10) return -1;
  // Field order and separator come from the date pattern.
  char order[3] = {};
  int k = 0;
  // "%d.%m.%Y" gives order d, m, Y, and its third character is the separator '.'.
  for (const char* p = dateFormat; *p && k < 3; ++p)
    if (p[0] == '%' && p[1]) order[k++] = *++p;
  char sep = dateFormat[2];
  int v[3];
  char fmt[16];
  std::snprintf(fmt, sizeof fmt, "%%d%c%%d%c%%d", sep, sep);
  if (k < 3 || std::sscanf(head, fmt, &v[0], &v[1], &v[2]) != 3) return -1;
  int y = -1, m = 0, d = 0;
  for (int i = 0; i < 3; ++i) {
    if (order[i] == 'Y' || order[i] == 'y') y = v[i];
    if (order[i] == 'm') m = v[i];
    if (order[i] == 'd') d = v[i];
  }
  if (y < 0) return -1;
  // 0 to 89 mean 2000 to 2089, 90 to 99 mean 1990 to 1999, and 100 to 1989 are refused.
  if (y <= 89) y += 2000;
  else if (y <= 99) y += 1900;
  else if (y < 1990) return -1;
  static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is checked first because it indexes mdays.
  if (m < 1 || m > 12 || d < 1 || d > mdays[m - 1] + (m == 2 && leap)) return -1;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  long diff = dayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) - dayNumber(y, m, d);
  return diff < 0 ? 0 : static_cast<int>(diff);
}
