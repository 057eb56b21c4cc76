#pragma once

#include "platform/foundation/Date.h"

#include <QString>

#include <optional>

namespace platform {

/// The internet date-time form of ISO 8601 as the notes file uses it: UTC, whole seconds and the zone
/// letter "Z", as in 2025-03-01T09:30:00Z.
namespace ISO8601Date {

/// The text of `date`, its fraction of a second dropped (rounded down, also before 1970). The form has
/// four digits for the year, so a date before 0000-01-01T00:00:00Z or after 9999-12-31T23:59:59Z
/// (infinities included) is written as that nearest end; a date that is not a number at all is
/// written as 1970-01-01T00:00:00Z. Every text written reads back.
QString string(const Date& date);

/// The length of that text.
constexpr int textLength = 20;
/// The same text as `textLength` ASCII characters at `out`, for writers that produce bytes.
void write(const Date& date, char* out);

/// The date of `text` when it is exactly "YYYY-MM-DDTHH:MM:SSZ" with a real calendar date and time
/// (a leap second, a fraction, another zone or any extra character gives none).
std::optional<Date> date(const QString& text);

} // namespace ISO8601Date

} // namespace platform
