/*
 * Formats a range as text, with a word in place of the huge sentinel number of a not-found
 * location.
 */
#include "platform/foundation/Range.h"

#include <ostream>

namespace platform {

void PrintTo(const Range& range, std::ostream* os)
{
    *os << '{';
    if (range.isNotFound())
        *os << "notFound";
    else
        *os << range.location;
    *os << ", " << range.length << '}';
}

} // namespace platform
