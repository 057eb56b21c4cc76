#pragma once

#include "platform/foundation/Date.h"

#include <QString>

#include <optional>

namespace platform {

/// The internet date-time form of ISO 8601 as the notes file uses it: UTC, whole seconds and the zone
/// letter "Z", as in 2025-03-01T09:30:00Z.
namespace ISO8601Date {

/// The text of `date`, its fraction of a second dropped (rounded down, also before 1970).
QString string(const Date& date);

/// The date of `text` when it is exactly "YYYY-MM-DDTHH:MM:SSZ" with a real calendar date and time
/// (a leap second, a fraction, another zone or any extra character gives none).
std::optional<Date> date(const QString& text);

} // namespace ISO8601Date

} // namespace platform
