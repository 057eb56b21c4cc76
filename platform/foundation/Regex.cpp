#include "platform/foundation/Regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <atomic>

namespace platform {

struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    /// One idle matcher kept for reuse, so that a search usually allocates nothing. A search
    /// that finds it taken (another thread, or a nested search from a callback) makes its own.
    std::atomic<icu::RegexMatcher*> spare{nullptr};

    ~Compiled() { delete spare.exchange(nullptr); }
};

namespace {

const UChar emptyText[1] = {0};

uint32_t icuFlags(Regex::Options options)
{
    uint32_t flags = 0;
    if (options.testFlag(Regex::anchorsMatchLines))
        flags |= UREGEX_MULTILINE;
    if (options.testFlag(Regex::caseInsensitive))
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options.testFlag(Regex::dotMatchesLineSeparators))
        flags |= UREGEX_DOTALL;
    return flags;
}

std::unique_ptr<icu::RegexPattern> compilePattern(QStringView pattern, Regex::Options options, QString* error)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const icu::UnicodeString source(reinterpret_cast<const UChar*>(pattern.isEmpty() ? emptyText : pattern.utf16()),
                                    int32_t(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, icuFlags(options), parseError, status));
    if (U_FAILURE(status)) {
        if (error)
            *error = QStringLiteral("%1 at offset %2").arg(QString::fromLatin1(u_errorName(status))).arg(parseError.offset);
        return nullptr;
    }
    return compiled;
}

} // namespace

/// A matcher borrowed from a Regex for one search, pointed at the caller's text, and detached
/// from it again before it goes back.
class Regex::MatcherLease {
public:
    explicit MatcherLease(Compiled& c) : compiled(c), matcher(c.spare.exchange(nullptr))
    {
        if (!matcher) {
            UErrorCode status = U_ZERO_ERROR;
            matcher = compiled.pattern->matcher(status);
            if (U_FAILURE(status) || !matcher)
                qFatal("platform::Regex: ICU could not make a matcher: %s", u_errorName(status));
        }
    }
    ~MatcherLease()
    {
        UErrorCode status = U_ZERO_ERROR;
        UText ut = UTEXT_INITIALIZER;
        utext_openUChars(&ut, emptyText, 0, &status);
        matcher->reset(&ut);
        utext_close(&ut);
        icu::RegexMatcher* expected = nullptr;
        if (!compiled.spare.compare_exchange_strong(expected, matcher))
            delete matcher;
    }
    MatcherLease(const MatcherLease&) = delete;
    MatcherLease& operator=(const MatcherLease&) = delete;

    /// Points the matcher at `text` and limits it to `region` and `timeLimit`; false when ICU
    /// refuses (which does not happen for a region inside the text).
    bool start(const QString& text, Range region, int timeLimit)
    {
        UErrorCode status = U_ZERO_ERROR;
        UText ut = UTEXT_INITIALIZER;
        const UChar* chars = text.isEmpty() ? emptyText : reinterpret_cast<const UChar*>(text.constData());
        utext_openUChars(&ut, chars, int64_t(text.size()), &status);
        matcher->reset(&ut); // the matcher shallow-clones the UText: it reads the QString's buffer
        utext_close(&ut);
        matcher->region(int64_t(region.location), int64_t(region.end()), status);
        matcher->setTimeLimit(std::max(timeLimit, 0), status);
        return U_SUCCESS(status);
    }

    /// Finds the next match; false at the end of the region, on a timeout or on an error.
    bool next(UErrorCode& status) { return matcher->find(status); }

    int groupCount() const { return matcher->groupCount(); }

    RegexMatch current() const
    {
        RegexMatch match;
        const int32_t groups = matcher->groupCount();
        match.ranges.reserve(groups + 1);
        for (int32_t g = 0; g <= groups; ++g) {
            UErrorCode status = U_ZERO_ERROR;
            const int64_t start = matcher->start64(g, status);
            const int64_t end = matcher->end64(g, status);
            if (U_FAILURE(status) || start < 0)
                match.ranges.append(Range::none());
            else
                match.ranges.append(Range(qsizetype(start), qsizetype(end - start)));
        }
        return match;
    }

private:
    Compiled& compiled;
    icu::RegexMatcher* matcher;
};

Regex::Regex(QString pattern, Options options, std::unique_ptr<Compiled> c)
    : patternText(std::move(pattern)), patternOptions(options), compiled(std::move(c))
{
}

Regex::Regex(QStringView pattern, Options options) : patternText(pattern.toString()), patternOptions(options)
{
    QString error;
    std::unique_ptr<icu::RegexPattern> p = compilePattern(pattern, options, &error);
    if (!p)
        qFatal("platform::Regex: the constant pattern \"%s\" does not compile (%s)", qPrintable(patternText),
               qPrintable(error));
    compiled = std::make_unique<Compiled>();
    compiled->pattern = std::move(p);
}

std::optional<Regex> Regex::compile(QStringView pattern, Options options, QString* error)
{
    std::unique_ptr<icu::RegexPattern> p = compilePattern(pattern, options, error);
    if (!p)
        return std::nullopt;
    auto c = std::make_unique<Compiled>();
    c->pattern = std::move(p);
    return Regex(pattern.toString(), options, std::move(c));
}

Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

int Regex::captureGroupCount() const
{
    MatcherLease lease(*compiled);
    return lease.groupCount();
}

RegexSearchEnd Regex::enumerateMatches(const QString& text, Range range,
                                       const std::function<bool(const RegexMatch&)>& body, Limit limit) const
{
    // Hold a reference to the text's buffer, so that it outlives the search even if the
    // caller's string is changed from inside `body`.
    const QString keptText = text;
    const qsizetype length = keptText.size();
    const qsizetype from = std::clamp<qsizetype>(range.location, 0, length);
    const Range region(from, std::clamp<qsizetype>(range.length, 0, length - from));

    MatcherLease lease(*compiled);
    if (!lease.start(keptText, region, limit.timeLimit))
        return RegexSearchEnd::failed;
    UErrorCode status = U_ZERO_ERROR;
    while (lease.next(status)) {
        if (!body(lease.current()))
            return RegexSearchEnd::stopped;
    }
    // find() also answers false when ICU gives up; that must not read as "no more matches".
    if (status == U_REGEX_TIME_OUT)
        return RegexSearchEnd::timedOut;
    return U_FAILURE(status) ? RegexSearchEnd::failed : RegexSearchEnd::completed;
}

std::optional<RegexMatch> Regex::firstMatch(const QString& text, Range range, Limit limit, RegexSearchEnd* end) const
{
    std::optional<RegexMatch> found;
    const RegexSearchEnd how = enumerateMatches(
        text, range,
        [&found](const RegexMatch& match) {
            found = match;
            return false;
        },
        limit);
    if (end)
        *end = found ? RegexSearchEnd::completed : how;
    return found;
}

std::vector<RegexMatch> Regex::matches(const QString& text, Range range, Limit limit, RegexSearchEnd* end) const
{
    std::vector<RegexMatch> all;
    const RegexSearchEnd how = enumerateMatches(
        text, range,
        [&all](const RegexMatch& match) {
            all.push_back(match);
            return true;
        },
        limit);
    if (end)
        *end = how;
    return all;
}

qsizetype Regex::numberOfMatches(const QString& text, Range range) const
{
    qsizetype count = 0;
    enumerateMatches(text, range, [&count](const RegexMatch&) {
        ++count;
        return true;
    });
    return count;
}

} // namespace platform
