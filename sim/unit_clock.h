#pragma once
// The unit's real-time clock: set by command 3, running on its own from then on.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace wirak::sim {

using TimePoint = std::chrono::steady_clock::time_point;

// Day, month, two-digit year, hour, minute, second; one packed BCD byte each.
using DateTimeBcd = std::array<uint8_t, 6>;

struct DateTime {
    int year = 2000;  // 2000-2099
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const DateTime&) const = default;
};

// Seconds since 2000-01-01 00:00:00 and back.
int64_t toSeconds(const DateTime& t);
DateTime fromSeconds(int64_t seconds);

DateTimeBcd toBcd(const DateTime& t);
// Empty when a byte is not BCD or a field is out of range (month 13, 31 April...).
std::optional<DateTime> fromBcd(const DateTimeBcd& bcd);

// The host's local time now, the unit's clock at power-up.
DateTime hostLocalTime();

class UnitClock {
  public:
    // Sets the clock to `t` at the moment `at`.
    void set(const DateTime& t, TimePoint at) {
        base_ = toSeconds(t);
        setAt_ = at;
    }
    DateTime now(TimePoint at) const { return fromSeconds(secondsAt(at)); }
    int64_t secondsAt(TimePoint at) const {
        return base_ + std::chrono::duration_cast<std::chrono::seconds>(at - setAt_).count();
    }

  private:
    int64_t base_ = 0;
    TimePoint setAt_{};
};

}  // namespace wirak::sim
