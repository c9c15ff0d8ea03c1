// Dates as the protocol carries them: seven bytes, a u16 year and then
// month, day, hour, minute and second, in the server's local time. All
// zeros is minus infinity, year 0xFFFF plus infinity.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace zqs {

using NetworkDate = std::array<std::uint8_t, 7>;

inline constexpr NetworkDate kMinusInfinity{};
inline constexpr NetworkDate kPlusInfinity{0xFF, 0xFF, 0, 0, 0, 0, 0};

// "YYYY-MM-DDTHH:MM:SS" as a network date; false when it is not one.
bool parseNetworkDate(std::string_view text, NetworkDate& out);
// A date as the log and the store write it ("2024-02-29T13:45:30").
std::string dateText(const NetworkDate& d);

NetworkDate networkDate(std::time_t t);
NetworkDate localNetworkDate();
// The date days later (plus infinity stays so).
NetworkDate addDays(const NetworkDate& d, unsigned days);
// The date minutes later (either infinity stays so).
NetworkDate addMinutes(const NetworkDate& d, std::uint32_t minutes);

// The server's clock: the local time, or a fixed start (--clock) that moves
// only by its step (--clock-step), which it also adds to the local time
// after each transaction it commits, so that tests see distinct dates.
class ServerClock {
 public:
  ServerClock(std::optional<NetworkDate> start, unsigned step);
  NetworkDate now() const;
  void tick() { offset_ += step_; }

 private:
  std::optional<std::time_t> start_;
  unsigned step_;
  std::time_t offset_ = 0;
};

// Orders dates as their bytes do: year first, big-endian.
inline int compareDates(const NetworkDate& a, const NetworkDate& b) {
  for (std::size_t i = 0; i < a.size(); i++)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}
inline bool isMinusInfinity(const NetworkDate& d) { return d == kMinusInfinity; }

}  // namespace zqs
