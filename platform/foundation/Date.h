#pragma once

#include <compare>

namespace platform {

/// A point in time: seconds since 1970-01-01T00:00:00Z, with sub-second precision.
struct Date {
    double secondsSince1970 = 0;

    /// The current time of the system clock.
    static Date now();

    Date addingTimeInterval(double seconds) const { return Date{secondsSince1970 + seconds}; }

    friend auto operator<=>(const Date&, const Date&) = default;
    friend bool operator==(const Date&, const Date&) = default;
};

} // namespace platform
