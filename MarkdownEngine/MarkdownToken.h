#pragma once

#include "MarkdownEngine/MarkdownTokenKind.h"
#include "platform/foundation/Range.h"

#include <QString>

#include <array>
#include <cassert>
#include <initializer_list>
#include <optional>
#include <vector>

namespace md {

/// The syntax-character ranges of one token, in document order. No token has more than four, so
/// they are kept inline: a token is then a plain, trivially copyable value and a token list of a
/// large document copies and shifts without one allocation per token. Reads like a std::vector.
class MarkerRanges {
public:
    static constexpr int capacity = 4;

    constexpr MarkerRanges() = default;
    constexpr MarkerRanges(std::initializer_list<platform::Range> ranges)
    {
        for (const platform::Range &range : ranges)
            push_back(range);
    }

    constexpr qsizetype size() const { return count; }
    constexpr bool empty() const { return count == 0; }
    constexpr const platform::Range &operator[](qsizetype i) const { return items[size_t(i)]; }
    constexpr platform::Range &operator[](qsizetype i) { return items[size_t(i)]; }
    constexpr const platform::Range &front() const { return items[0]; }
    constexpr const platform::Range &back() const { return items[size_t(count - 1)]; }
    constexpr const platform::Range *begin() const { return items.data(); }
    constexpr const platform::Range *end() const { return items.data() + count; }
    constexpr platform::Range *begin() { return items.data(); }
    constexpr platform::Range *end() { return items.data() + count; }

    /// Appends a range; more than `capacity` is a programming error.
    constexpr void push_back(platform::Range range)
    {
        assert(count < capacity);
        items[size_t(count++)] = range;
    }

    std::vector<platform::Range> toVector() const { return {begin(), end()}; }
    operator std::vector<platform::Range>() const { return toVector(); }

    friend constexpr bool operator==(const MarkerRanges &a, const MarkerRanges &b)
    {
        if (a.count != b.count)
            return false;
        for (int i = 0; i < a.count; ++i) {
            if (a.items[size_t(i)] != b.items[size_t(i)])
                return false;
        }
        return true;
    }

private:
    std::array<platform::Range, capacity> items {};
    int count = 0;
};

/// One Markdown construct of the document: its whole range (markers included), the part between
/// its markers and the ranges of its syntax characters. All ranges are UTF-16 offsets of the
/// whole document. Tokens are plain values without an equality of their own.
struct MarkdownToken {
    MarkdownTokenKind kind = MarkdownTokenKind::italic;
    platform::Range range;
    platform::Range contentRange;
    MarkerRanges markerRanges;

    /// The token with every range (range, content, markers) moved by `offset`.
    MarkdownToken shifted(qsizetype offset) const
    {
        MarkdownToken moved = *this;
        moved.range.location += offset;
        moved.contentRange.location += offset;
        for (platform::Range &marker : moved.markerRanges)
            marker.location += offset;
        return moved;
    }

    /// True when some token meets `range`: for an empty range at p, a token [s, e) with
    /// s <= p <= e (both ends count); for a longer range [a, b), one with e > a and s < b.
    static bool anyIntersects(platform::Range range, const std::vector<MarkdownToken> &tokens);

    /// True when some token [s, e) has s <= location <= e (both ends count).
    static bool anyContains(qsizetype location, const std::vector<MarkdownToken> &tokens);

    /// The language named on a fenced code block's opening line (the text after the three
    /// backticks, trimmed); none for another kind, a bare fence or a blank name.
    static std::optional<QString> codeBlockLanguage(MarkdownTokenKind kind, const MarkerRanges &markerRanges,
                                                    const QString &text);
};

/// The paragraph around `range` when nothing but white space is left in it once the range is
/// taken out (the construct stands alone in its paragraph); none otherwise. `range` must lie in `text`.
std::optional<platform::Range> emptyParagraphRange(const QString &text, platform::Range range);

} // namespace md
