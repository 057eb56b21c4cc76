/*
 * Converts between seconds since 1970 and fixed-width UTC text, using whole-number day arithmetic
 * in place of a calendar library. Writing floors and clamps the seconds, splits off the day count
 * and turns it into year, month and day. Reading checks the shape, then the field ranges, then the
 * day against its month, before it counts days back into seconds. No state is kept between calls.
 */
#include "platform/foundation/ISO8601Date.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform::ISO8601Date {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Howard Hinnant's civil algorithms).
int64_t daysFromCivil(int64_t year, int month, int day)
{
    // Years run from March here, so a leap day falls last: 2000-02-29 belongs to year 1999.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // March is month 0 and February 11; for April, (153 * 1 + 2) / 5 gives the 31 days of March.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct Civil {
    int64_t year;
    int month;
    int day;
};

Civil civilFromDays(int64_t days)
{
    days += 719468;
    // Division truncates toward zero, so negative days are shifted first to round down to the
    // earlier 400-year era.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out leap days before dividing: day 1460 becomes 1459 / 365 = 3, still the fourth year,
    // whose leap day it is.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return {yearOfEra + era * 400 + (month <= 2), month, day};
}

bool isLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int64_t year, int month)
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `month` must be 1 to 12, as it indexes the table.
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// The number written by `count` ASCII digits at `at`, or -1.
int digits(const QString& text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text.at(at + i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// `value` (0 to 10^width - 1) in `width` decimal digits.
char* putDigits(char* out, int64_t value, int width)
{
    // Filled from the right, which gives leading zeros: 7 in width 2 becomes "07".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

} // namespace

// Fills exactly `textLength` characters and adds no terminating null.
void write(const Date& date, char* out)
{
    // 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
    constexpr double earliest = -62167219200.0;
    constexpr double latest = 253402300799.0;
    // NaN is replaced first because clamping would let it through to the integer conversion.
    const double seconds = std::isnan(date.secondsSince1970) ? 0.0 : std::floor(date.secondsSince1970);
    // Clamped before the conversion: a double beyond int64_t's range has no defined integer value.
    const int64_t total = int64_t(std::clamp(seconds, earliest, latest));
    int64_t days = total / 86400;
    int64_t secondOfDay = total % 86400;
    // The remainder takes the sign of `total`: -1 gives day 0 and second -1, corrected to day -1
    // and second 86399, or 1969-12-31T23:59:59Z.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        days -= 1;
    }
    const Civil civil = civilFromDays(days);
    out = putDigits(out, civil.year, 4);
    *out++ = '-';
    out = putDigits(out, civil.month, 2);
    *out++ = '-';
    out = putDigits(out, civil.day, 2);
    *out++ = 'T';
    out = putDigits(out, secondOfDay / 3600, 2);
    *out++ = ':';
    out = putDigits(out, secondOfDay / 60 % 60, 2);
    *out++ = ':';
    out = putDigits(out, secondOfDay % 60, 2);
    *out = 'Z';
}

QString string(const Date& date)
{
    char text[textLength];
    write(date, text);
    return QString::fromLatin1(text, textLength);
}

std::optional<Date> date(const QString& text)
{
    // 2025-03-01T09:30:00Z
    if (text.size() != 20)
        return std::nullopt;
    static constexpr struct {
        qsizetype at;
        char16_t c;
    } separators[] = {{4, u'-'}, {7, u'-'}, {10, u'T'}, {13, u':'}, {16, u':'}, {19, u'Z'}};
    for (const auto& separator : separators) {
        if (text.at(separator.at).unicode() != separator.c)
            return std::nullopt;
    }
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    // The -1 that `digits` returns for a non-digit fails these lower bounds too.
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59)
        return std::nullopt;
    // Comes after the month check, which keeps the table lookup in bounds.
    if (day > daysInMonth(year, month))
        return std::nullopt;
    const int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return Date{double(seconds)};
}

} // namespace platform::ISO8601Date
