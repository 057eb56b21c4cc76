#pragma once

namespace platform {

/// A point in time: seconds since 1970-01-01T00:00:00Z, with sub-second precision.
struct Date {
    double secondsSince1970 = 0;

    /// The current time of the system clock.
    static Date now();

    Date addingTimeInterval(double seconds) const { return Date{secondsSince1970 + seconds}; }

    friend bool operator==(const Date& a, const Date& b) { return a.secondsSince1970 == b.secondsSince1970; }
    friend bool operator!=(const Date& a, const Date& b) { return !(a == b); }
    friend bool operator<(const Date& a, const Date& b) { return a.secondsSince1970 < b.secondsSince1970; }
    friend bool operator>(const Date& a, const Date& b) { return b < a; }
    friend bool operator<=(const Date& a, const Date& b) { return !(b < a); }
    friend bool operator>=(const Date& a, const Date& b) { return !(a < b); }
};

} // namespace platform
