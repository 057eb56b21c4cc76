#pragma once

#include "platform/foundation/Range.h"

#include <QtGlobal>

#include <algorithm>
#include <compare>
#include <optional>

namespace platform {

/// A position in a text content storage, between two UTF-16 code units. Locations are made by
/// the content storage (`documentRange`, `locationFromLocation`) and compared with each other.
class TextLocation {
public:
    constexpr TextLocation() = default;
    constexpr explicit TextLocation(qsizetype offset) : offset_(offset) {}

    /// The number of code units before this location in the document.
    constexpr qsizetype offset() const { return offset_; }

    /// Negative, zero or positive as this location comes before, at or after `other`.
    constexpr int compare(TextLocation other) const
    {
        return offset_ < other.offset_ ? -1 : (offset_ > other.offset_ ? 1 : 0);
    }
    friend constexpr auto operator<=>(TextLocation, TextLocation) = default;

private:
    qsizetype offset_ = 0;
};

/// A range between two locations of one content storage, `location` <= `endLocation`.
class TextRange {
public:
    /// The empty range at `location`.
    constexpr explicit TextRange(TextLocation location) : start_(location), end_(location) {}
    /// The range from `location` to `endLocation`; nothing when the end comes before the start.
    static constexpr std::optional<TextRange> make(TextLocation location, TextLocation endLocation)
    {
        if (endLocation < location)
            return std::nullopt;
        return TextRange(location, endLocation);
    }

    constexpr TextLocation location() const { return start_; }
    constexpr TextLocation endLocation() const { return end_; }
    constexpr bool isEmpty() const { return start_ == end_; }
    /// The same span as document offsets.
    constexpr Range documentRange() const { return Range(start_.offset(), end_.offset() - start_.offset()); }

    /// True when `location` lies in [location, endLocation).
    constexpr bool containsLocation(TextLocation location) const { return location >= start_ && location < end_; }
    /// True when `other` lies wholly inside this range.
    constexpr bool containsRange(const TextRange& other) const
    {
        return other.start_ >= start_ && other.end_ <= end_;
    }
    /// True when the two ranges share a position (touching ranges do not).
    constexpr bool intersectsWithTextRange(const TextRange& other) const
    {
        return std::max(start_, other.start_) < std::min(end_, other.end_);
    }
    /// The overlap, or nothing when the ranges are apart (touching ranges give the empty range).
    constexpr std::optional<TextRange> textRangeByIntersectingWithTextRange(const TextRange& other) const
    {
        return make(std::max(start_, other.start_), std::min(end_, other.end_));
    }
    /// The smallest range covering both.
    constexpr TextRange textRangeByFormingUnionWithTextRange(const TextRange& other) const
    {
        return TextRange(std::min(start_, other.start_), std::max(end_, other.end_));
    }

    friend constexpr bool operator==(const TextRange&, const TextRange&) = default;

private:
    constexpr TextRange(TextLocation start, TextLocation end) : start_(start), end_(end) {}
    TextLocation start_;
    TextLocation end_;
};

} // namespace platform
