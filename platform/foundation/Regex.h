#pragma once

// ICU regular expressions behind a small value type.
//
// A constant pattern is meant to be held as a function-local static, compiled once on first use:
//     static const platform::Regex re(u"^[ \\t]*>", platform::Regex::anchorsMatchLines);
// Searches take the text and a region of it; ranges are UTF-16 offsets of the whole text.

#include "platform/foundation/Range.h"

#include <QFlags>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
class RegexMatcher;
U_NAMESPACE_END

namespace platform {

/// One match: the whole match as group 0 and each capture group after it.
class RegexMatch {
public:
    /// The range of `group` (0 = the whole match); `Range::none()` for a group that did not
    /// take part or does not exist.
    Range range(int group = 0) const
    {
        return group >= 0 && group < ranges.size() ? ranges[group] : Range::none();
    }
    /// Number of ranges: the capture groups plus one.
    int numberOfRanges() const { return int(ranges.size()); }

    QVarLengthArray<Range, 8> ranges;
};

/// How a search ended.
enum class RegexSearchEnd {
    completed, ///< the whole region was searched
    stopped,   ///< the caller's callback asked to stop
    timedOut,  ///< the time limit ran out; the matches found before it stand
    failed,    ///< ICU gave up (its backtracking stack ran out); the matches found before it stand
};

/// Limit on the work of one search, in ICU's time-limit units (roughly a millisecond each);
/// 0 means no limit. Give one for patterns run on pasted or user text.
struct RegexLimit {
    int timeLimit = 0;
};

class Regex {
public:
    enum Option : unsigned {
        none = 0,
        anchorsMatchLines = 1u << 0,        ///< "^" and "$" match at every line start and end
        caseInsensitive = 1u << 1,          ///< letters match regardless of case
        dotMatchesLineSeparators = 1u << 2, ///< "." also matches line terminators
    };
    Q_DECLARE_FLAGS(Options, Option)

    /// Compiles a constant pattern. A constant pattern that does not compile is a programming
    /// error: the process stops with a message naming the pattern and ICU's error.
    explicit Regex(QStringView pattern, Options options = none);
    /// Compiles a pattern that may be bad (user text, patterns built at run time); nothing when
    /// it does not compile. `error`, when given, receives ICU's reason.
    static std::optional<Regex> compile(QStringView pattern, Options options = none, QString* error = nullptr);

    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    ~Regex();

    QString pattern() const { return patternText; }
    Options options() const { return patternOptions; }
    /// Number of capture groups (not counting the whole match).
    int captureGroupCount() const;

    using Limit = RegexLimit;

    /// The first match inside `range` of `text` (clamped into the text); nothing when there is
    /// none or the search could not finish (`end`, when given, tells which).
    std::optional<RegexMatch> firstMatch(const QString& text, Range range, Limit limit = {}, RegexSearchEnd* end = nullptr) const;
    /// The first match in the whole text.
    std::optional<RegexMatch> firstMatch(const QString& text) const { return firstMatch(text, Range(0, text.size())); }

    /// All matches inside `range`, in order. When the search could not finish, the matches
    /// found before it stopped.
    std::vector<RegexMatch> matches(const QString& text, Range range, Limit limit = {}, RegexSearchEnd* end = nullptr) const;
    std::vector<RegexMatch> matches(const QString& text) const { return matches(text, Range(0, text.size())); }

    /// Calls `body` with each match inside `range`, in order, until it returns false.
    /// `body` may use this or any other Regex (also on other text) while it runs.
    RegexSearchEnd enumerateMatches(const QString& text, Range range, const std::function<bool(const RegexMatch&)>& body,
                                    Limit limit = {}) const;

    /// Number of matches inside `range`.
    qsizetype numberOfMatches(const QString& text, Range range) const;
    /// True when some match lies inside `range` (the whole text by default).
    bool hasMatch(const QString& text, Range range) const { return firstMatch(text, range).has_value(); }
    bool hasMatch(const QString& text) const { return firstMatch(text).has_value(); }

private:
    struct Compiled;
    Regex(QString pattern, Options options, std::unique_ptr<Compiled> compiled);
    class MatcherLease;

    QString patternText;
    Options patternOptions;
    std::unique_ptr<Compiled> compiled;
};

} // namespace platform

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::Regex::Options)
