#pragma once

#include <QtGlobal>

#include <algorithm>
#include <iosfwd>
#include <limits>

namespace platform {

/// A span of UTF-16 code units: `location` and `length`. `Range::notFound` as the location means
/// "no such range"; such a range is never contained in, nor intersects, another.
struct Range {
    static constexpr qsizetype notFound = std::numeric_limits<qsizetype>::max();

    qsizetype location = 0;
    qsizetype length = 0;

    constexpr Range() = default;
    constexpr Range(qsizetype loc, qsizetype len) : location(loc), length(len) {}

    /// The range that stands for "none": location `notFound`, length 0.
    static constexpr Range none() { return Range(notFound, 0); }

    constexpr bool isNotFound() const { return location == notFound; }
    constexpr qsizetype end() const { return location + length; }
    constexpr bool isEmpty() const { return length == 0; }

    /// True when `loc` lies in [location, end); never for an empty range.
    constexpr bool contains(qsizetype loc) const
    {
        return !isNotFound() && loc >= location && loc < end();
    }
    /// True when `loc` lies in [location, end], both ends included.
    constexpr bool containsInclusive(qsizetype loc) const
    {
        return !isNotFound() && loc >= location && loc <= end();
    }
    /// True when `other` lies wholly inside this range.
    constexpr bool contains(Range other) const
    {
        return !isNotFound() && !other.isNotFound() && other.location >= location && other.end() <= end();
    }
    /// The overlap of two ranges; length 0 (at the later start) when they do not overlap.
    /// Answers `none()` when either range is not found or the two are disjoint.
    constexpr Range intersection(Range other) const
    {
        if (isNotFound() || other.isNotFound())
            return none();
        const qsizetype lo = std::max(location, other.location);
        const qsizetype hi = std::min(end(), other.end());
        if (hi < lo)
            return none();
        return Range(lo, hi - lo);
    }
    /// True when the two ranges share at least one code unit.
    constexpr bool intersects(Range other) const
    {
        if (isNotFound() || other.isNotFound())
            return false;
        return std::max(location, other.location) < std::min(end(), other.end());
    }
    /// The smallest range that covers both.
    constexpr Range unionWith(Range other) const
    {
        if (isNotFound())
            return other;
        if (other.isNotFound())
            return *this;
        const qsizetype lo = std::min(location, other.location);
        const qsizetype hi = std::max(end(), other.end());
        return Range(lo, hi - lo);
    }
    constexpr Range shifted(qsizetype by) const
    {
        return isNotFound() ? *this : Range(location + by, length);
    }

    friend constexpr bool operator==(Range a, Range b) = default;
};

/// Writes "{location, length}" ("{notFound, length}" for a not-found range); GoogleTest uses it
/// in failure messages.
void PrintTo(const Range& range, std::ostream* os);

} // namespace platform
