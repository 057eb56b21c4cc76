/*
 * Reads the system clock as fractional seconds, so wall-clock adjustments can move the result
 * backwards.
 */
#include "platform/foundation/Date.h"

#include <chrono>

namespace platform {

Date Date::now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Date{std::chrono::duration<double>(sinceEpoch).count()};
}

} // namespace platform
