// Typed dates and times in the national patterns, and day arithmetic.
//
// Input: the DATEFORMAT (byte 0, modulo 6) and TIMEFORMAT (byte 1, modulo
// 5) numbers, nine bytes of a date, time and day count, then a date text,
// a newline and a time text.
// Oracles: what parses is a real date or time, and formatting it in the
// same pattern parses back to it; a real date or time formats and parses
// back; moving a date n days and counting the days back gives n.
#include <cstring>
#include <string>

#include "date.h"
#include "fuzzsupport.h"
#include "nlsinfo.h"

namespace {

bool leap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
unsigned daysIn(unsigned y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}
unsigned yearOf(const nfDate& d) { return (unsigned{d.year[0]} << 8) | d.year[1]; }
bool sameDay(const nfDate& a, const nfDate& b) {
  return a.year[0] == b.year[0] && a.year[1] == b.year[1] && a.mon == b.mon && a.day == b.day;
}
bool sameTime(const nfDate& a, const nfDate& b) { return a.hour == b.hour && a.min == b.min && a.sec == b.sec; }

// Typed years run from 1990 to the last before plus infinity.
bool realDate(const nfDate& d) {
  unsigned y = yearOf(d);
  return y >= 1990 && y <= 0xFFFE && d.mon >= 1 && d.mon <= 12 && d.day >= 1 && d.day <= daysIn(y, d.mon);
}
bool realTime(const nfDate& d) { return d.hour <= 23 && d.min <= 59 && d.sec <= 59; }

void checkDateRoundTrip(const nfDate& d, const char* what) {
  char dateText[DATE_TEXT_SIZE], timeText[DATE_TEXT_SIZE];
  dateFmt(&d, dateText, timeText);
  nfDate back{};
  FUZZ_CHECK(dateParse(dateText, &back) == DATE_PARSE_OK, "%s %u-%u-%u formats as '%s', which does not parse",
             what, yearOf(d), d.mon, d.day, dateText);
  FUZZ_CHECK(sameDay(back, d), "%s '%s' parses back as %u-%u-%u", what, dateText, yearOf(back), back.mon, back.day);
}

void checkTimeRoundTrip(const nfDate& d, const char* what) {
  char timeText[DATE_TEXT_SIZE];
  dateFmt(&d, nullptr, timeText);
  nfDate back{};
  FUZZ_CHECK(timeParse(timeText, &back) == DATE_PARSE_OK, "%s %u:%u:%u formats as '%s', which does not parse",
             what, d.hour, d.min, d.sec, timeText);
  FUZZ_CHECK(sameTime(back, d), "%s '%s' parses back as %u:%u:%u", what, timeText, back.hour, back.min, back.sec);
}

}  // namespace

FUZZ_START_CORE_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params in(data, size);
  setDateFmt(nls, in.byte() % 6);
  setTimeFmt(nls, in.byte() % 5);
  nfDate given{};
  given.year[0] = in.byte();
  given.year[1] = in.byte();
  given.mon = in.byte();
  given.day = in.byte();
  given.hour = in.byte();
  given.min = in.byte();
  given.sec = in.byte();
  const int shift = static_cast<int16_t>(in.u16());
  std::string text(in.rest());
  text.resize(std::strlen(text.c_str()));
  size_t nl = text.find('\n');
  std::string dateText = text.substr(0, nl);
  std::string timeText = nl == std::string::npos ? "" : text.substr(nl + 1);

  nfDate today{}, parsed{};
  dateLocal(&today);
  if (dateParse(dateText.c_str(), &parsed) == DATE_PARSE_OK) {
    FUZZ_CHECK(realDate(parsed), "'%s' parses as %u-%u-%u", dateText.c_str(), yearOf(parsed), parsed.mon,
               parsed.day);
    checkDateRoundTrip(parsed, "parsed date");
    if (dateText[0] == '+') {
      // Today plus the count, unless the day turned during the run.
      nfDate after{};
      dateLocal(&after);
      long n = std::strtol(dateText.c_str() + 1, nullptr, 10);
      if (sameDay(today, after) && n >= 0 && n < 100000)
        FUZZ_CHECK(dateSub(&parsed, &today) == n, "'%s' is %d days from today", dateText.c_str(),
                   dateSub(&parsed, &today));
    }
  }
  nfDate parsedTime = given;
  if (timeParse(timeText.c_str(), &parsedTime) == DATE_PARSE_OK) {
    FUZZ_CHECK(realTime(parsedTime), "'%s' parses as %u:%u:%u", timeText.c_str(), parsedTime.hour, parsedTime.min,
               parsedTime.sec);
    checkTimeRoundTrip(parsedTime, "parsed time");
  }

  if (realDate(given)) {
    checkDateRoundTrip(given, "date");
    uint32_t day = makeday(&given);
    nfDate back = given;
    back.day = 0;
    makedate(day, &back);
    FUZZ_CHECK(sameDay(back, given), "day number %#x comes back as another day", day);
    // Ninety years either way stays inside the storable years.
    if (yearOf(given) <= 0xFFFE - 100) {
      nfDate moved{};
      dateIncr(&given, shift, &moved);
      FUZZ_CHECK(realDate(moved) || yearOf(moved) < 1990, "moved %d days: %u-%u-%u", shift, yearOf(moved),
                 moved.mon, moved.day);
      FUZZ_CHECK(sameTime(moved, given), "moving the day changed the time");
      int counted = shift >= 0 ? dateSub(&moved, &given) : dateSub(&given, &moved);
      FUZZ_CHECK(counted == (shift >= 0 ? shift : -shift), "moved %d days, counted %d", shift, counted);
    }
  }
  if (realTime(given)) checkTimeRoundTrip(given, "time");
  return 0;
}
