/*
 * Checks the arithmetic, conversion, parsing and formatting of nfDate, whose seven bytes hold a
 * big-endian year, then month, day, hour, minute and second. The arithmetic is compared with the C
 * library's calendar, and most other results are turned into text first, so a failure shows
 * readable dates. Parsing and formatting follow the patterns in the shared language settings, so a
 * test that needs another pattern sets it before the call. The last tests cover the month list and
 * the default archive description, which is built from a message and today's date.
 */
#include "date.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "nls_fixture.h"
#include "nlsinfo_fixture.h"

namespace {

// Splits the year high byte first: 2026 is 0x07EA, stored as 0x07 and 0xEA. Nothing is
// range-checked, so tests can also build impossible dates such as month 13.
nfDate mk(unsigned y, int m, int d, int hh = 0, int mi = 0, int ss = 0) {
  nfDate n;
  n.year[0] = static_cast<unsigned char>(y >> 8);
  n.year[1] = static_cast<unsigned char>(y);
  n.mon = static_cast<unsigned char>(m);
  n.day = static_cast<unsigned char>(d);
  n.hour = static_cast<unsigned char>(hh);
  n.min = static_cast<unsigned char>(mi);
  n.sec = static_cast<unsigned char>(ss);
  return n;
}

unsigned yearOf(const nfDate& d) { return (d.year[0] << 8) | d.year[1]; }

// The longest possible text, a five-digit year and five three-digit fields, has 25 characters, so
// the buffer cannot cut it.
std::string show(const nfDate& d) {
  char b[40];
  std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u", yearOf(d), d.mon, d.day, d.hour,
                d.min, d.sec);
  return b;
}

class Dates : public NlsFixture {};

// Every day from 1990 to 2089 against the C library's calendar.
TEST(DateDays, DayNumbersMatchTimegm) {
  struct tm tm{};
  tm.tm_year = 90;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  time_t t = timegm(&tm);
  // Starting one day early makes the first round step across a year end.
  nfDate prev = mk(1989, 12, 31);
  for (int i = 0; t < 3786912000; ++i, t += 86400) {  // up to 1 January 2090
    struct tm g;
    gmtime_r(&t, &g);
    nfDate d = mk(g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, 1, 2, 3);
    uint32_t dn = makeday(&d);
    // A day number holds the year in its upper 16 bits and the day of the year, counted from 1, in
    // the lower ones; tm_yday counts from 0, hence the + 1. For 1 March 2000 the lower part is 31
    // + 29 + 1 = 61.
    ASSERT_EQ(dn, (static_cast<uint32_t>(g.tm_year + 1900) << 16) + g.tm_yday + 1u) << show(d);
    nfDate back = mk(0, 0, 0, 1, 2, 3);
    makedate(dn, &back);
    ASSERT_EQ(show(back), show(d));
    nfDate next;
    dateIncr(&prev, 1, &next);
    // Only the date fields are compared, because next takes its time from prev, and the first prev
    // is at midnight while d is at 01:02:03.
    ASSERT_EQ(show(mk(yearOf(next), next.mon, next.day, 1, 2, 3)), show(d));
    ASSERT_EQ(dateSub(&d, &prev), 1) << show(d);
    ASSERT_LT(dateCmp(&prev, &d), 0);
    ASSERT_GT(dateCmp(&d, &prev), 0);
    prev = d;
    // Single steps would not show an error that appears only over long spans, so every 97th day is
    // also measured from a fixed start.
    if (i % 97 == 0) {
      nfDate start = mk(1990, 1, 1);
      ASSERT_EQ(dateSub(&d, &start), i);
      nfDate moved;
      dateIncr(&start, i, &moved);
      ASSERT_EQ(makeday(&moved), dn);
    }
  }
}

TEST(DateDays, Edges) {
  nfDate minus, plus, real = mk(2000, 3, 1, 12, 0, 0);
  dateSetMinusInfinite(&minus);
  dateSetPlusInfinite(&plus);
  // The infinities are ordinary byte patterns, year 0 and year 0xFFFF, so they sort before and
  // after real dates.
  const unsigned char minusBytes[7] = {0, 0, 0, 0, 0, 0, 0};
  const unsigned char plusBytes[7] = {0xFF, 0xFF, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&minus, minusBytes, 7), 0);
  EXPECT_EQ(std::memcmp(&plus, plusBytes, 7), 0);
  EXPECT_LT(dateCmp(&minus, &real), 0);
  EXPECT_GT(dateCmp(&plus, &real), 0);
  EXPECT_EQ(dateCmp(&real, &real), 0);
  nfDate later = real;
  later.sec = 1;
  EXPECT_LT(dateCmp(&real, &later), 0);
  // 0 is the day number for whatever has no place in the calendar: both infinities and a month 13.
  EXPECT_EQ(makeday(&minus), 0u);
  EXPECT_EQ(makeday(&plus), 0u);
  nfDate bad = mk(2000, 13, 1);
  EXPECT_EQ(makeday(&bad), 0u);

  nfDate feb28 = mk(2000, 2, 28, 23, 59, 59);
  // Whole calendar days are counted and the time is ignored: from 28 February 23:59:59 to 1 March
  // 12:00 is 2, as 2000 has a 29 February. A negative difference is reported as 0.
  EXPECT_EQ(dateSub(&real, &feb28), 2);
  EXPECT_EQ(dateSub(&feb28, &real), 0);
  nfDate moved;
  dateIncr(&feb28, 2, &moved);
  EXPECT_EQ(show(moved), "2000-03-01 23:59:59");
  dateIncr(&real, -1, &moved);
  EXPECT_EQ(show(moved), "2000-02-29 12:00:00");
  dateIncr(&plus, 5, &moved);
  EXPECT_EQ(std::memcmp(&moved, &plus, 7), 0) << "an infinity does not move";

  // makedate writes only the date bytes.
  nfDate d = mk(0, 0, 0, 7, 8, 9);
  // 1999 has 365 days, so day 366 runs over into 1 January 2000.
  makedate((1999u << 16) + 366, &d);
  EXPECT_EQ(show(d), "2000-01-01 07:08:09");
}

TEST(DateConvert, TmAndMachineOrder) {
  nfDate d = mk(2026, 12, 21, 15, 4, 5);
  struct tm tm = dateNFDate2Tm(&d);
  // struct tm counts years from 1900 and months from 0, so 2026 becomes 126 and December 11.
  EXPECT_EQ(tm.tm_year, 126);
  EXPECT_EQ(tm.tm_mon, 11);
  EXPECT_EQ(tm.tm_mday, 21);
  EXPECT_EQ(tm.tm_hour, 15);
  // The weekday comes back as 0 although 21 December 2026 is a Monday, which struct tm writes as
  // 1, so it cannot be read from this result.
  EXPECT_EQ(tm.tm_wday, 0);
  EXPECT_EQ(tm.tm_isdst, 1);
  nfDate back{};
  dateConvert(&tm, &back);
  EXPECT_EQ(std::memcmp(&back, &d, 7), 0);
  zqDate_t z{};
  dateNfdateToZqdate(&d, &z);
  EXPECT_EQ(z.year, 2026);
  EXPECT_EQ(z.sec, 5);
  nfDate round{};
  dateZqdateToNfdate(&z, &round);
  EXPECT_EQ(std::memcmp(&round, &d, 7), 0);
  EXPECT_EQ(round.year[0], 2026 >> 8) << "the network year is big-endian";
}

TEST_F(Dates, ParseInMonthDayYear) {
  // A null want means the text is refused. Two-digit years turn at 90: 89 is 2089, 90 is 1990.
  // Full years run from 1990 to 65534, since 65535 is the year of plus infinity. Blanks may stand
  // before a number but not before a separator, and text after a blank behind the date is ignored.
  struct { const char* text; const char* want; } cases[] = {
      {"2/29/00", "2000-02-29"}, {"2/29/1900", nullptr}, {"13/1/2000", nullptr},
      {"0/1/2000", nullptr}, {"1/32/2000", nullptr}, {"1/1/1989", nullptr}, {"1/1/150", nullptr},
      {"1/1/89", "2089-01-01"}, {"1/1/90", "1990-01-01"}, {"1/1/99", "1999-01-01"},
      {"1/1/1990", "1990-01-01"}, {"1/1", nullptr}, {"1/1/2000 extra", "2000-01-01"},
      {"12/31/2089", "2089-12-31"}, {"4/31/2001", nullptr}, {"2/29/2004", "2004-02-29"},
      {"2/29/2100", nullptr}, {"2/29/2400", "2400-02-29"}, {"1/1/-5", nullptr},
      {" 1/ 2/2003", "2003-01-02"}, {"1 /2/2003", nullptr}, {"1-2-2003", nullptr},
      {"1/1/65534", "65534-01-01"}, {"1/1/65535", nullptr}, {"1/1/99999999999999", nullptr},
      {"", nullptr}, {"x", nullptr},
  };
  for (auto& c : cases) {
    // The odd preset values show two things: a refused text leaves everything alone, and an
    // accepted one replaces the date but keeps the time.
    nfDate d = mk(1111, 11, 11, 10, 20, 30);
    int rc = dateParse(c.text, &d);
    if (!c.want) {
      EXPECT_EQ(rc, DATE_PARSE_BAD) << c.text;
      EXPECT_EQ(show(d), "1111-11-11 10:20:30") << "nothing written for " << c.text;
    } else {
      EXPECT_EQ(rc, DATE_PARSE_OK) << c.text;
      EXPECT_EQ(show(d), std::string(c.want) + " 10:20:30") << c.text;
    }
  }
  EXPECT_EQ(dateParse(nullptr, nullptr), DATE_PARSE_BAD);
}

TEST_F(Dates, ParseFollowsThePatternOrder) {
  // The separator must be the pattern's own, so 2000/02/29 fails under format 3. 12.31.1999 fails
  // under format 4 because 31 is read as the month.
  struct { int fmt; const char* text; const char* want; } cases[] = {
      {2, "29-02-2000", "2000-02-29"}, {3, "2000-02-29", "2000-02-29"},
      {4, "31.12.99", "1999-12-31"}, {5, "05.6.7", "2005-06-07"}, {3, "2000/02/29", nullptr},
      {4, "12.31.1999", nullptr},
  };
  for (auto& c : cases) {
    setDateFmt(info, c.fmt);
    nfDate d = mk(0, 0, 0);
    int rc = dateParse(c.text, &d);
    EXPECT_EQ(rc, c.want ? DATE_PARSE_OK : DATE_PARSE_BAD) << c.text;
    if (c.want) {
      EXPECT_EQ(show(d), std::string(c.want) + " 00:00:00") << c.text;
    }
  }
}

TEST_F(Dates, ParseDaysFromToday) {
  for (const char* text : {"+", "+0", "+abc"}) {
    // Reading the clock before and after brackets the result, so the test holds even if a second
    // passes during the call.
    nfDate before, d, after;
    dateLocal(&before);
    ASSERT_EQ(dateParse(text, &d), DATE_PARSE_OK) << text;
    dateLocal(&after);
    EXPECT_LE(dateCmp(&before, &d), 0) << text << " carries the current time";
    EXPECT_LE(dateCmp(&d, &after), 0) << text;
  }
  // +n agrees with the C library's calendar, across year ends and leap days.
  for (int n : {1, 59, 365, 366, 1461, 40000}) {
    std::string text = "+";
    text += std::to_string(n);
    nfDate today, d;
    dateLocal(&today);
    ASSERT_EQ(dateParse(text.c_str(), &d), DATE_PARSE_OK);
    struct tm tm{};
    tm.tm_year = yearOf(today) - 1900;
    tm.tm_mon = today.mon - 1;
    // The day may run far past the end of the month; timegm brings the structure back to a real
    // date in place, which gives the expected value.
    tm.tm_mday = today.day + n;
    timegm(&tm);
    EXPECT_EQ(show(mk(yearOf(d), d.mon, d.day)),
              show(mk(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)))
        << text;
  }
  nfDate d = mk(1, 1, 1);
  EXPECT_EQ(dateParse("+-1", &d), DATE_PARSE_BAD);
  // This many days is over 270,000 years, far more than a two-byte year can hold.
  EXPECT_EQ(dateParse("+99999999", &d), DATE_PARSE_BAD) << "past the last storable year";
  EXPECT_EQ(show(d), "0001-01-01 00:00:00");
}

TEST_F(Dates, ParseTimes24Hour) {
  // Minutes and seconds may be left out and then count as 0, but a separator must be followed by a
  // number, so "7:" is refused.
  struct { const char* text; const char* want; } cases[] = {
      {"7", "07:00:00"}, {"7:30", "07:30:00"}, {"7:30:15", "07:30:15"}, {"23:59:59", "23:59:59"},
      {"24:00:00", nullptr}, {"7:60", nullptr}, {"7:00:60", nullptr}, {"-1:00:00", nullptr},
      {"7:30:", nullptr}, {"7:", nullptr}, {"", nullptr}, {"7 tomorrow", "07:00:00"},
      {"7:30 x", "07:30:00"}, {" 7", "07:00:00"}, {"7.30", nullptr}, {"0:0:0 extra", "00:00:00"},
  };
  for (auto& c : cases) {
    nfDate d = mk(2001, 2, 3, 9, 9, 9);
    int rc = timeParse(c.text, &d);
    EXPECT_EQ(rc, c.want ? DATE_PARSE_OK : DATE_PARSE_BAD) << c.text;
    EXPECT_EQ(show(d), std::string("2001-02-03 ") + (c.want ? c.want : "09:09:09")) << c.text;
  }
  // The text 7.30, refused above, is accepted once the pattern's separator is a dot.
  setTimeFmt(info, 3);
  nfDate d = mk(2001, 2, 3);
  EXPECT_EQ(timeParse("7.30", &d), DATE_PARSE_OK);
  EXPECT_EQ(show(d), "2001-02-03 07:30:00");
}

TEST_F(Dates, ParseTimes12Hour) {
  setTimeFmt(info, 4);
  // 12 AM is hour 0, 12 PM stays 12 and 1 PM becomes 13; hours 0 and 13 are refused. The marker is
  // required, in either case. After a full time it may follow directly, but after a shortened one
  // it needs a blank: "7 PM" passes, "7PM" does not.
  struct { const char* text; const char* want; } cases[] = {
      {"12:00:00AM", "00:00:00"}, {"12:00:00pm", "12:00:00"}, {"1:00:00PM", "13:00:00"},
      {"11:59:59 am", "11:59:59"}, {"0:00:00AM", nullptr}, {"13:00:00PM", nullptr},
      {"1:00:00XM", nullptr}, {"1:00:00", nullptr}, {"7 PM", "19:00:00"}, {"7:15 am", "07:15:00"},
      {"12 am", "00:00:00"}, {"7", nullptr}, {"7PM", nullptr}, {"1:00:00PMX", nullptr},
  };
  for (auto& c : cases) {
    nfDate d = mk(2001, 2, 3, 9, 9, 9);
    int rc = timeParse(c.text, &d);
    EXPECT_EQ(rc, c.want ? DATE_PARSE_OK : DATE_PARSE_BAD) << c.text;
    EXPECT_EQ(show(d), std::string("2001-02-03 ") + (c.want ? c.want : "09:09:09")) << c.text;
  }
}

TEST_F(Dates, ShortTimeNeedsHourAndMinuteFirst) {
  // With seconds first, two numbers would leave the hour unknown, so the short form is refused
  // while all three numbers are read in pattern order.
  std::strcpy(info->timeFmtStr, "%S:%M:%H");
  nfDate d = mk(2001, 2, 3);
  EXPECT_EQ(timeParse("5:6", &d), DATE_PARSE_BAD);
  EXPECT_EQ(timeParse("1:2:3", &d), DATE_PARSE_OK);
  EXPECT_EQ(show(d), "2001-02-03 03:02:01");
  // Hour and minute may come in either order as long as they are the first two: 5:6 is then 06:05.
  std::strcpy(info->timeFmtStr, "%M:%H:%S");
  EXPECT_EQ(timeParse("5:6", &d), DATE_PARSE_OK);
  EXPECT_EQ(show(d), "2001-02-03 06:05:00");
}

TEST_F(Dates, Formatting) {
  nfDate d = mk(2026, 3, 4, 13, 5, 6);
  char date[DATE_TEXT_SIZE], time[DATE_TEXT_SIZE];
  dateFmt(&d, date, time);
  EXPECT_STREQ(date, "03/04/2026");
  EXPECT_STREQ(time, "13:05:06");
  setTimeFmt(info, 4);
  setDateFmt(info, 3);
  // Either output may be null when only the other is wanted.
  dateFmt(&d, date, nullptr);
  dateFmt(&d, nullptr, time);
  EXPECT_STREQ(date, "2026-03-04");
  EXPECT_STREQ(time, "01:05:06PM");

  // A pattern of eight characters is padded to line up with the others.
  std::strcpy(info->dateFmtStr, "%d/%m/%y");
  dateFmt(&d, date, nullptr);
  EXPECT_STREQ(date, "04/03/26  ");
  // A text that does not fit comes out empty, never cut or overrun.
  std::strcpy(info->dateFmtStr, "%Y%Y%Y");
  // Without the fill, text left by the previous call could hide how the buffer was treated.
  std::memset(date, 'x', sizeof date);
  dateFmt(&d, date, nullptr);
  EXPECT_STREQ(date, "");

  setDateFmt(info, 1);
  setTimeFmt(info, 1);
  char both[DATE_TIME_TEXT_SIZE];
  EXPECT_STREQ(dateNfDateToString(&d, both), "03/04/2026 13:05:06");
  time_t t = 0;
  // Only the length is checked, 10 + 1 + 8, so the result does not hang on the time zone.
  EXPECT_EQ(std::strlen(dateTimeToString(&t, both)), 19u);
}

TEST(DateNoNls, FormattingWritesNothing) {
  // The test means something only while no language settings are open; a fixture that left them
  // set would spoil it.
  ASSERT_EQ(nls, nullptr);
  nfDate d = mk(2026, 3, 4);
  char date[DATE_TEXT_SIZE] = "keep", time[DATE_TEXT_SIZE] = "keep";
  dateFmt(&d, date, time);
  EXPECT_STREQ(date, "keep");
  EXPECT_STREQ(time, "keep");
  // Parsing still works with the "not set" patterns.
  EXPECT_EQ(dateParse("2/29/00", &d), DATE_PARSE_OK);
}

TEST(DateMonths, TwelveNamesInOrderAndTheSameListEachTime) {
  LinkedList_t* months = dateNlsMonthLL();
  ASSERT_NE(months, nullptr);
  // The count must be right before the loop, which indexes want without a bound of its own.
  ASSERT_EQ(months->getNumItems(months), 12);
  const char* want[] = {"January", "February", "March", "April", "May", "June", "July",
                        "August", "September", "October", "November", "December"};
  int i = 0;
  for (llNode_t* it = months->getNextItem(months, nullptr); it; it = months->getNextItem(months, it))
    EXPECT_STREQ(static_cast<const char*>(months->getData(months, it)), want[i++]);
  // The same pointer comes back, so callers share one list, and freeing or changing it would
  // affect the next caller.
  EXPECT_EQ(dateNlsMonthLL(), months);
}

class ArchDescription : public testnls::NlsTest {};

TEST_F(ArchDescription, IsTheMessageWithTodaysDate) {
  std::map<unsigned, std::vector<testnls::Segment>> m;
  m[11174] = testnls::one(0, "Archive Date: %s");
  ASSERT_EQ(open(m), 0);
  // Set before both calls, so that the expected date and the one inside the description use the
  // same pattern.
  setDateFmt(nls, 3);
  nfDate today;
  dateLocal(&today);
  char date[DATE_TEXT_SIZE];
  dateFmt(&today, date, nullptr);
  char out[64];
  EXPECT_STREQ(GenDefaultArchDescription(out, sizeof out), (std::string("Archive Date: ") + date).c_str());
  EXPECT_EQ(std::strlen(date), 10u);
  EXPECT_EQ(date[4], '-');
  // Seven characters and the terminator fit, so the message is cut to its first word, whereas
  // dateFmt leaves a text that does not fit empty.
  char small[8];
  GenDefaultArchDescription(small, sizeof small);
  EXPECT_STREQ(small, "Archive");
}

TEST_F(Dates, DefaultArchiveDescriptionStaysInItsBuffer) {
  char out[8];
  std::memset(out, 'x', sizeof out);
  // The stated size is smaller than the array, which makes out[5] a guard byte just past the
  // limit.
  GenDefaultArchDescription(out, 5);
  EXPECT_LT(std::strlen(out), 5u);
  EXPECT_EQ(out[5], 'x');
  // Size 0 leaves no room even for a terminator, yet the buffer's address is still returned.
  EXPECT_EQ(GenDefaultArchDescription(out, 0), out);
}

}  // namespace
