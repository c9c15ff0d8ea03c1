/*
 * Converts dates between their seven wire bytes, their text and time_t, and does the date
 * arithmetic. networkDate and timeOf are the two directions between bytes and time_t; addDays,
 * addMinutes and the clock go through both, so their results follow the time zone of the process.
 * The infinities are no calendar dates, so both add functions return them before any conversion.
 */
#include "netdate.h"

#include <charconv>
#include <cstdio>

namespace zqs {
namespace {

// from_chars stops at the first character that is no digit, so the check on end is what refuses a
// field such as "1x".
bool field(std::string_view v, unsigned lo, unsigned hi, unsigned& out) {
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && end == v.data() + v.size() && out >= lo && out <= hi;
}

}  // namespace

bool parseNetworkDate(std::string_view v, NetworkDate& out) {
  if (v.size() != 19 || v[4] != '-' || v[7] != '-' || v[10] != 'T' || v[13] != ':' || v[16] != ':') return false;
  unsigned year, month, day, hour, minute, second;
  if (!field(v.substr(0, 4), 0, 9999, year) || !field(v.substr(5, 2), 1, 12, month) ||
      !field(v.substr(8, 2), 1, 31, day) || !field(v.substr(11, 2), 0, 23, hour) ||
      !field(v.substr(14, 2), 0, 59, minute) || !field(v.substr(17, 2), 0, 59, second))
    return false;
  // The year is split big-endian: 2024 is 0x07E8 and becomes 07 E8.
  out = {static_cast<std::uint8_t>(year >> 8), static_cast<std::uint8_t>(year),  static_cast<std::uint8_t>(month),
         static_cast<std::uint8_t>(day),       static_cast<std::uint8_t>(hour),  static_cast<std::uint8_t>(minute),
         static_cast<std::uint8_t>(second)};
  return true;
}

std::string dateText(const NetworkDate& d) {
  char b[32];
  std::snprintf(b, sizeof b, "%04u-%02u-%02uT%02u:%02u:%02u", (unsigned{d[0]} << 8) | d[1], d[2], d[3], d[4], d[5],
                d[6]);
  return b;
}

NetworkDate networkDate(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  unsigned year = static_cast<unsigned>(tm.tm_year + 1900);
  return {static_cast<std::uint8_t>(year >> 8),     static_cast<std::uint8_t>(year),
          static_cast<std::uint8_t>(tm.tm_mon + 1), static_cast<std::uint8_t>(tm.tm_mday),
          static_cast<std::uint8_t>(tm.tm_hour),    static_cast<std::uint8_t>(tm.tm_min),
          static_cast<std::uint8_t>(tm.tm_sec)};
}

NetworkDate localNetworkDate() { return networkDate(std::time(nullptr)); }

namespace {

std::time_t timeOf(const NetworkDate& d) {
  std::tm tm{};
  tm.tm_year = ((d[0] << 8) | d[1]) - 1900;
  tm.tm_mon = d[2] - 1;
  tm.tm_mday = d[3];
  tm.tm_hour = d[4];
  tm.tm_min = d[5];
  tm.tm_sec = d[6];
  // The wire has no mark for summer time, so mktime works it out.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace

NetworkDate addDays(const NetworkDate& d, unsigned days) {
  if (d == kPlusInfinity || d == kMinusInfinity) return d;
  // Noon keeps a change of summer time from moving the day.
  NetworkDate noon = d;
  noon[4] = 12, noon[5] = 0, noon[6] = 0;
  // Two days after 2024-02-28 gives 2024-03-01. The time of day is put back afterwards, as the sum
  // was done at noon.
  NetworkDate later = networkDate(timeOf(noon) + static_cast<std::time_t>(days) * 86400);
  later[4] = d[4], later[5] = d[5], later[6] = d[6];
  return later;
}

NetworkDate addMinutes(const NetworkDate& d, std::uint32_t minutes) {
  if (d == kPlusInfinity || d == kMinusInfinity) return d;
  return networkDate(timeOf(d) + static_cast<std::time_t>(minutes) * 60);
}

ServerClock::ServerClock(std::optional<NetworkDate> start, unsigned step) : step_(step) {
  if (start) start_ = timeOf(*start);
}

// The offset counts with or without a fixed start: with a step of 60, two ticks put the clock 120
// seconds ahead.
NetworkDate ServerClock::now() const { return networkDate(start_.value_or(std::time(nullptr)) + offset_); }

}  // namespace zqs
