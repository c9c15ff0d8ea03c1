// The listing of the node's schedules (QUERY SCHEDULE).
#include <cstdio>
#include <cstring>
#include <string>

#include "cusched.h"
#include "nls.h"
#include "schedobj.h"
#include "sesscheck.h"
#include "session.h"
#include "trace.h"
#include "txnverbs.h"
#include "zqtypes.h"

// Asks the server for the node's schedules and prints each one as soon as it is received, so
// nothing is collected or sorted. QuerySchedules needs a usable session before it sends the
// request, then takes one description at a time until the end code. DisplaySched prints a
// description field by field. Most helpers return catalogue texts as strings to be set into
// another message, while showMinutes prints its lines directly.
static const char trSrcFile[] = "schedlist.cpp";

namespace {

enum : unsigned {
  kMsgNone = 11273, kMsgName = 11254, kMsgDescription = 11255, kMsgAction = 11256, kMsgOptions = 11257,
  kMsgObjects = 11258, kMsgNumber = 11259, kMsgOneHour = 11277, kMsgHours = 11278, kMsgNoMinutes = 11281,
  kMsgAndOneMinute = 11279, kMsgAndMinutes = 11280, kMsgOneMinute = 11260, kMsgMinutes = 11261,
  kMsgFirstInterval = 11262, kMsgSecondInterval = 11263, kMsgDay = 11264, kMsgDate = 11265,
  kMsgNoDate = 11040, kMsgOtherUnit = 11039,
};

struct Unit {
  unsigned singular, plural;
};
// Indexed by the unit code 0 to 6, so the order of the rows must stay: unit 2 with count 1 takes
// message 11069, with count 5 message 11071.
constexpr Unit kUnits[] = {{11063, 11065}, {11066, 11068}, {11069, 11071}, {11072, 11048},
                           {11049, 11051}, {11052, 11031}, {11032, 11034}};
constexpr unsigned kDays[] = {11058, 11023, 11053, 11054, 11055, 11056, 11057};

std::string text(unsigned msg) {
  char t[kNlsMsgBufSize] = "";
  nlsnprintf(t, sizeof t, msg);
  // The result is set into the middle of other messages, so line ends are cut off here; otherwise
  // they would break the line.
  size_t n = std::strlen(t);
  while (n && (t[n - 1] == '\n')) t[--n] = '\0';
  return t;
}

std::string showInterval(int32_t count, int32_t unit) {
  char out[kNlsMsgBufSize];
  if (unit >= 0 && unit <= 6) {
    const Unit& u = kUnits[unit];
    // Units from a week up take a second blank after their singular.
    std::snprintf(out, sizeof out, "%ld %s %s", static_cast<long>(count),
                  text(count == 1 ? u.singular : u.plural).c_str(), unit >= 3 && count == 1 ? " " : "");
  } else if (unit == 7 || unit == 8) {
    // Units 7 and 8 stand alone as a text, and the count is ignored.
    std::snprintf(out, sizeof out, "%s", text(unit == 7 ? 11037 : 11035).c_str());
  } else {
    std::snprintf(out, sizeof out, "%s%d)", text(kMsgOtherUnit).c_str(), unit);
  }
  return out;
}

std::string showDayOfWeek(int32_t day) {
  if (day >= 0 && day <= 6) return text(kDays[day]);
  if (day == 99) return text(11059);
  if (day == 100) return text(11060);
  if (day == 101) return text(11061);
  return text(11062);
}

std::string CsShowDate(const nfDate& d) {
  // The year is two bytes, high byte first: 0x07 and 0xE8 give 7 * 256 + 232 = 2024.
  unsigned year = (static_cast<unsigned>(d.year[0]) << 8) | d.year[1];
  if (year == 0 || year == 0xFFFF) return text(kMsgNoDate);
  char out[32];
  std::snprintf(out, sizeof out, "%02d/%02d/%4d %02d:%02d", d.mon, d.day, static_cast<int>(year), d.hour, d.min);
  return out;
}

void showMinutes(uint32_t minutes) {
  if (minutes >= 60) {
    // For example, 135 gives 2 hours and 15 minutes, and 60 gives the one-hour text followed by
    // the no-minutes text.
    uint32_t h = minutes / 60, m = minutes % 60;
    if (h == 1) nlprintf(kMsgOneHour);
    else nlprintf(kMsgHours, static_cast<unsigned>(h));
    if (m == 0) nlprintf(kMsgNoMinutes);
    else if (m == 1) nlprintf(kMsgAndOneMinute);
    else nlprintf(kMsgAndMinutes, static_cast<unsigned>(m));
  } else if (minutes == 1) {
    nlprintf(kMsgOneMinute);
  } else {
    nlprintf(kMsgMinutes, static_cast<unsigned>(minutes));
  }
}

void DisplaySched(const cuSchedDesc_t& d) {
  nlprintf(kMsgName, d.name);
  nlprintf(kMsgDescription, d.description);
  nlprintf(kMsgAction, d.action);
  nlprintf(kMsgOptions, d.options);
  nlprintf(kMsgObjects, d.objects);
  nlprintf(kMsgNumber, static_cast<unsigned>(d.number));
  showMinutes(d.minutes);
  nlprintf(kMsgFirstInterval, showInterval(d.firstCount, d.firstUnit).c_str());
  nlprintf(kMsgSecondInterval, showInterval(d.secondCount, d.secondUnit).c_str());
  nlprintf(kMsgDay, showDayOfWeek(d.dayOfWeek).c_str());
  nlprintf(kMsgDate, CsShowDate(d.date).c_str());
}

}  // namespace

int QuerySchedules(Sess_o* s) {
  int rc = CheckSession(s, 0);
  if (rc != 0) return -1;
  rc = cuBeginTxn(s);
  if (rc != 0) TRACE(TR_GENERAL, "QuerySchedules: cuBeginTxn rc %d.\n", rc);
  rc = cuRequestScheds(s);
  if (rc != 0) return -1;
  int shown = 0;
  for (;;) {
    cuSchedDesc_t d;
    rc = cuReceiveScheds(s, &d);
    if (rc != 0) break;
    DisplaySched(d);
    ++shown;
  }
  // Any code but RC_FINISHED ended the list early. Schedules already printed stay on the screen,
  // and returning here keeps a failure from being shown as an empty list.
  if (rc != RC_FINISHED) return -1;
  if (shown == 0) nlprintf(kMsgNone);
  return 0;
}
