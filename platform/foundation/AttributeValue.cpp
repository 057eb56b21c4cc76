/*
 * Reads either numeric kind as a double; integers beyond 2 to the 53rd may be rounded.
 */
#include "platform/foundation/AttributeValue.h"

namespace platform {

std::optional<double> AttributeValue::numberValue() const
{
    if (const double* d = std::get_if<double>(&value))
        return *d;
    if (const qint64* i = std::get_if<qint64>(&value))
        return double(*i);
    return std::nullopt;
}

} // namespace platform
