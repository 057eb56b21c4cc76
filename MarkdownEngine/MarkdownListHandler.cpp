#include "MarkdownEngine/MarkdownListHandler.h"

#include "MarkdownEngine/MarkdownTokenizer.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewCoordinator.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/StringRules.h"
#include "platform/ui/TextView.h"

#include <limits>

namespace md::MarkdownListHandler {

using platform::Range;

const platform::Regex &listMarkerRegex()
{
    static const platform::Regex pattern(u"^\\s*((?:(\\d+)\\.|[-\u2022*+])(?:\\s+\\[[ xX]\\])?\\s+)");
    return pattern;
}

const platform::Regex &quotePrefixRegex()
{
    static const platform::Regex pattern(u"^( {0,3})(>+(?:[ \\t]+>+)*)[ \\t]*");
    return pattern;
}

const platform::Regex &bareDashRegex()
{
    static const platform::Regex pattern(u"^\\s*-(?!\\s)");
    return pattern;
}

const platform::Regex &leadingWhitespaceRegex()
{
    static const platform::Regex pattern(u"^\\s*");
    return pattern;
}

namespace {

const platform::Regex &openingFenceRegex()
{
    static const platform::Regex pattern(u"^```\\w*$");
    return pattern;
}

const platform::Regex &taskBoxRegex()
{
    static const platform::Regex pattern(u"\\[[ xX]\\]");
    return pattern;
}

/// The line holding a position. The patterns are matched against `content`, the line without
/// its terminator, so that their white space never runs on into the line break: «2024.» or a
/// lone «-» followed by a line break is no list item.
struct Line {
    qsizetype start = 0;
    qsizetype contentEnd = 0;
    qsizetype end = 0;
    QString content;

    Range range() const { return Range(start, end - start); }
};

Line lineAt(const QString &text, qsizetype location)
{
    const platform::LineBounds bounds = platform::lineBounds(text, Range(std::min(location, text.size()), 0));
    return Line {bounds.start, bounds.contentsEnd, bounds.end, text.mid(bounds.start, bounds.contentsEnd - bounds.start)};
}

QString groupText(const QString &text, const platform::RegexMatch &match, int group)
{
    const Range range = match.range(group);
    return range.isNotFound() ? QString() : text.mid(range.location, range.length);
}

/// The caret counts as inside code even at either end of a code token (the arrow rule).
bool touchesCode(qsizetype location, const std::vector<MarkdownToken> &codeTokens)
{
    return MarkdownToken::anyIntersects(Range(location, 0), codeTokens);
}

/// The caret is inside code only strictly within a code token: right after an inline code
/// span's closing backtick (or before its opening one) it is outside, so a list line may end in code.
bool insideCode(qsizetype location, const std::vector<MarkdownToken> &codeTokens)
{
    for (const MarkdownToken &token : codeTokens) {
        if (token.range.location < location && location < token.range.end())
            return true;
    }
    return false;
}

/// A position inside a CR LF pair moves to before the CR, so that no own edit splits it.
qsizetype outsideLineBreak(const QString &text, qsizetype location)
{
    if (location > 0 && location < text.size() && text[location - 1] == u'\r' && text[location] == u'\n')
        return location - 1;
    return location;
}

/// The range a continuation replaces: the typed range, or nothing at all when the insertion
/// point had to move out of a CR LF pair.
Range replacedRange(Range typed, qsizetype insertAt)
{
    return insertAt == typed.location ? typed : Range(insertAt, 0);
}

/// A decimal number of ASCII digits that fits a signed 64-bit integer.
std::optional<qint64> parseNumber(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar digit : digits) {
        if (digit < u'0' || digit > u'9')
            return std::nullopt;
        const int d = digit.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

TypingAction insertPair(QStringView open, QStringView close, Range range)
{
    return TypingAction::replace(range, open.toString() + close.toString(), range.location + open.size());
}

/// Removes a line's marker prefix up to `prefixEnd` (never its line break); caret at the line start.
TypingAction removeLinePrefix(const Line &line, qsizetype prefixEnd)
{
    const qsizetype contentLength = line.contentEnd - line.start;
    return TypingAction::replace(Range(line.start, std::min(contentLength, prefixEnd)), QString(), line.start);
}

TypingAction arrowRule(const QString &text, Range range, const std::vector<MarkdownToken> &codeTokens)
{
    const qsizetype location = range.location;
    if (range.length != 0 || location < 1 || text[location - 1] != u'-' || touchesCode(location, codeTokens))
        return TypingAction::typeAsIs();
    return TypingAction::replace(Range(location - 1, 1), QStringLiteral("\u2192"), location);
}

TypingAction bracketRule(const QString &text, Range range, const ListStyle &lists)
{
    const qsizetype location = range.location;
    if (location >= 1 && text[location - 1] == u'[') {
        if (location < text.size() && text[location] == u']')
            return TypingAction::replace(Range(location - 1, 2), QStringLiteral("[[]]"), location + 1);
        return TypingAction::replace(range, QStringLiteral("[]]"), location + 1);
    }
    if (lists.autoClosePairsEnabled)
        return insertPair(u"[", u"]", range);
    return TypingAction::typeAsIs();
}

TypingAction tabRule(const QString &text, Range range, const ListStyle &lists,
                     const std::vector<MarkdownToken> &codeTokens)
{
    if (!lists.helpersEnabled || insideCode(range.location, codeTokens))
        return TypingAction::typeAsIs();
    const Line line = lineAt(text, range.location);
    if (!listMarkerRegex().hasMatch(line.content) && !bareDashRegex().hasMatch(line.content))
        return TypingAction::typeAsIs();
    const std::optional<platform::RegexMatch> whitespace = leadingWhitespaceRegex().firstMatch(line.content);
    const int level = whitespace ? indentLevel(QStringView(line.content).mid(0, whitespace->range().length)) : 0;
    if (level >= lists.maximumNestingLevel)
        return TypingAction::drop();
    return TypingAction::replace(Range(line.start, 0), QStringLiteral("\t"), range.location + 1);
}

/// Return on an opening fence with no fence further down adds the closing fence.
std::optional<TypingAction> fenceRule(const QString &text, Range range, const Line &line)
{
    const QString trimmedLine = platform::trimmed(line.content);
    if (!openingFenceRegex().hasMatch(trimmedLine))
        return std::nullopt;
    const qsizetype fencesBefore = platform::occurrenceCount(QStringView(text).left(line.start), u"```");
    if (fencesBefore % 2 != 0 || hasCodeFenceAfter(line.end, text))
        return std::nullopt;
    // The caret must be at the end of the fence line. On a last line without a terminator it may
    // also stand just before the line's last character; the fences then still go after the
    // whole line, so that the language is not cut in two.
    const qsizetype lineLength = line.end - line.start;
    const qsizetype admittedFrom = std::min(line.contentEnd, line.start + std::max<qsizetype>(lineLength - 1, 0));
    if (range.location < admittedFrom)
        return std::nullopt;
    // A selection is replaced as typed; a bare caret before the line's end, or one inside its
    // CR LF pair, gives way to the end of the line.
    const bool caretBeforeEnd = range.location < line.contentEnd && range.length == 0;
    const bool insideLineBreak = range.location > line.contentEnd;
    const Range replaced = caretBeforeEnd || insideLineBreak ? Range(line.contentEnd, 0) : range;
    return TypingAction::replace(replaced, QStringLiteral("\n\n```"), replaced.location + 1);
}

/// Return on a quote line: an empty one loses its markers, any other continues the quote.
std::optional<TypingAction> quoteRule(Range range, const Line &line, qsizetype insertAt)
{
    const std::optional<platform::RegexMatch> match = quotePrefixRegex().firstMatch(line.content);
    if (!match)
        return std::nullopt;
    const qsizetype prefixEnd = match->range().end();
    // At or before the markers the line moves down as it is.
    if (range.location < line.start + prefixEnd)
        return TypingAction::typeAsIs();
    if (platform::trimmed(QStringView(line.content).mid(prefixEnd)).isEmpty())
        return removeLinePrefix(line, prefixEnd);
    const QString inserted = u'\n' + groupText(line.content, *match, 1) + groupText(line.content, *match, 2) + u' ';
    return TypingAction::replace(replacedRange(range, insertAt), inserted, insertAt + inserted.size());
}

/// Return on a list line: an empty item loses its prefix, any other starts the next item.
TypingAction listRule(Range range, const Line &line, qsizetype insertAt)
{
    const std::optional<platform::RegexMatch> match = listMarkerRegex().firstMatch(line.content);
    if (!match)
        return TypingAction::typeAsIs();
    const qsizetype prefixEnd = match->range().end();
    if (range.location < line.start + prefixEnd)
        return TypingAction::typeAsIs();
    if (platform::trimmed(QStringView(line.content).mid(prefixEnd)).isEmpty())
        return removeLinePrefix(line, prefixEnd);

    const std::optional<platform::RegexMatch> whitespace = leadingWhitespaceRegex().firstMatch(line.content);
    const QString indent = whitespace ? line.content.left(whitespace->range().length) : QString();
    const QString marker = platform::trimmed(groupText(line.content, *match, 1));
    const bool boxed = taskBoxRegex().hasMatch(marker);

    QString inserted = u'\n' + indent;
    const Range digits = match->range(2);
    if (!digits.isNotFound()) {
        if (const std::optional<qint64> number = parseNumber(QStringView(line.content).mid(digits.location, digits.length))) {
            if (*number == std::numeric_limits<qint64>::max())
                return TypingAction::typeAsIs(); // no successor to write
            inserted += QString::number(*number + 1);
            inserted += QStringView(boxed ? u". [ ] " : u". ");
            return TypingAction::replace(replacedRange(range, insertAt), inserted, insertAt + inserted.size());
        }
    }
    // A bullet, or digits that are no number: the marker's first character (a whole one).
    const Range first = platform::graphemeClusterRange(marker, 0);
    const QString bullet = marker.startsWith(u'\u2022') ? QStringLiteral("-") : marker.mid(first.location, first.length);
    inserted += bullet;
    inserted += QStringView(boxed ? u" [ ] " : u" ");
    return TypingAction::replace(replacedRange(range, insertAt), inserted, insertAt + inserted.size());
}

TypingAction returnRule(const QString &text, Range range, const ListStyle &lists,
                        const std::vector<MarkdownToken> &codeTokens)
{
    const Line line = lineAt(text, range.location);
    if (std::optional<TypingAction> fence = fenceRule(text, range, line))
        return *fence;
    if (!lists.helpersEnabled || insideCode(range.location, codeTokens))
        return TypingAction::typeAsIs();
    const qsizetype insertAt = outsideLineBreak(text, range.location);
    if (std::optional<TypingAction> quote = quoteRule(range, line, insertAt))
        return *quote;
    return listRule(range, line, insertAt);
}

} // namespace

TypingAction typingAction(const QString &text, Range range, const QString &replacement, const ListStyle &lists,
                          const std::vector<MarkdownToken> &codeTokens)
{
    if (replacement.size() != 1)
        return TypingAction::typeAsIs();
    static const std::vector<MarkdownToken> noTokens;
    const std::vector<MarkdownToken> &code = text.contains(u'`') ? codeTokens : noTokens;
    switch (replacement[0].unicode()) {
    case u'>':
        return arrowRule(text, range, code);
    case u'[':
        return bracketRule(text, range, lists);
    case u'(':
        return lists.autoClosePairsEnabled ? insertPair(u"(", u")", range) : TypingAction::typeAsIs();
    case u'{':
        return lists.autoClosePairsEnabled ? insertPair(u"{", u"}", range) : TypingAction::typeAsIs();
    case u'\t':
        return tabRule(text, range, lists, code);
    case u'\n':
        return returnRule(text, range, lists, code);
    default:
        return TypingAction::typeAsIs();
    }
}

std::optional<Edit> blockTokenEdit(const QString &text, Range range, const std::optional<QString> &replacement,
                                   const std::vector<MarkdownToken> &tokens)
{
    if (!replacement || replacement->isEmpty() || *replacement == u"\n")
        return std::nullopt;
    const QString &typed = *replacement;
    const qsizetype location = range.location;
    for (const MarkdownToken &token : tokens) {
        if (token.range.end() == location) {
            // After the token: onto the start of the next line, or onto a new line. A selection
            // is replaced, with the typed text on a line of its own.
            if (range.length == 0 && location < text.size()) {
                qsizetype nextLine = -1;
                if (text[location] == u'\n')
                    nextLine = location + 1;
                else if (text[location] == u'\r' && location + 1 < text.size() && text[location + 1] == u'\n')
                    nextLine = location + 2;
                if (nextLine >= 0)
                    return Edit {Range(nextLine, 0), typed, nextLine + typed.size()};
            }
            return Edit {range, u'\n' + typed, location + 1 + typed.size()};
        }
        if (token.range.location == location) {
            // A selection that starts at the token takes (part of) the token with it: it is
            // replaced as typed.
            if (range.length > 0)
                return std::nullopt;
            if (location >= 1 && text[location - 1] == u'\n') {
                const qsizetype previousLineEnd =
                    location >= 2 && text[location - 2] == u'\r' ? location - 2 : location - 1;
                return Edit {Range(previousLineEnd, 0), typed, previousLineEnd + typed.size()};
            }
            return Edit {range, typed + u'\n', location + typed.size()};
        }
    }
    return std::nullopt;
}

QString quotePrefixedPaste(const QString &pasted, qsizetype location, const QString &document)
{
    if (!pasted.contains(u'\n') || location < 0 || location > document.size())
        return pasted;
    const Line line = lineAt(document, location);
    const std::optional<platform::RegexMatch> match = quotePrefixRegex().firstMatch(line.content);
    if (!match)
        return pasted;
    const QString prefix = groupText(line.content, *match, 1) + groupText(line.content, *match, 2) + u' ';
    QString result = pasted;
    result.replace(u'\n', u'\n' + prefix);
    return result;
}

int indentLevel(QStringView whitespace)
{
    int tabs = 0;
    int spaces = 0;
    for (const QChar c : whitespace) {
        if (c == u'\t')
            ++tabs;
        else if (c == u' ')
            ++spaces;
    }
    return tabs + spaces / 2;
}

bool hasCodeFenceAfter(qsizetype index, const QString &text)
{
    if (index >= text.size())
        return false;
    return QStringView(text).mid(index).contains(u"```");
}

namespace {

bool isTrigger(const QString &replacement)
{
    if (replacement.size() != 1)
        return false;
    switch (replacement[0].unicode()) {
    case u'>':
    case u'[':
    case u'(':
    case u'{':
    case u'\t':
    case u'\n':
        return true;
    default:
        return false;
    }
}

/// The list settings of the engine's own text view, else of the default configuration.
ListStyle effectiveLists(const platform::TextView &textView)
{
    if (const auto *native = dynamic_cast<const NativeTextView *>(&textView))
        return native->configuration.lists;
    return MarkdownEditorConfiguration::defaultValue().lists;
}

/// Looked up afresh each time: an edit may change the text view's delegate.
void setProgrammaticEdit(platform::TextView &textView, bool on)
{
    if (auto *coordinator = dynamic_cast<NativeTextViewCoordinator *>(textView.delegate()))
        coordinator->isProgrammaticEdit = on;
}

std::vector<MarkdownToken> codeTokensOf(const QString &text)
{
    std::vector<MarkdownToken> code;
    if (!text.contains(u'`'))
        return code;
    for (const MarkdownToken &token : MarkdownTokenizer::tokens(text)) {
        if (token.kind == MarkdownTokenKind::codeBlock || token.kind == MarkdownTokenKind::inlineCode)
            code.push_back(token);
    }
    return code;
}

} // namespace

bool handleTyping(platform::TextView &textView, Range range, const std::optional<QString> &replacement)
{
    if (!replacement || !isTrigger(*replacement))
        return true;
    const ListStyle lists = effectiveLists(textView);
    const QString text = textView.string();
    const TypingAction action = typingAction(text, range, *replacement, lists, codeTokensOf(text));
    switch (action.kind) {
    case TypingAction::Kind::typeAsIs:
        return true;
    case TypingAction::Kind::drop:
        return false;
    case TypingAction::Kind::replace:
        replaceText(textView, action.edit.range, action.edit.text);
        textView.setSelectedRange(Range(action.edit.caret, 0));
        return false;
    }
    return true;
}

void replaceText(platform::TextView &textView, Range range, const QString &string)
{
    const qsizetype length = textView.string().size();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype count = std::clamp<qsizetype>(range.length, 0, length - start);
    setProgrammaticEdit(textView, true);
    // An own edit is one undo step of its own: it is made while the user's keystroke is being
    // asked about, and must not join the run of typing before or after it.
    textView.breakUndoCoalescing();
    if (textView.shouldChangeTextInRange(Range(start, count), string)) {
        textView.replaceCharactersInRange(Range(start, count), string);
        textView.didChangeText();
    }
    textView.breakUndoCoalescing();
    setProgrammaticEdit(textView, false);
}

bool keepBlockTokenOnOwnLine(platform::TextView &textView, Range range, const std::optional<QString> &replacement,
                             const std::vector<MarkdownToken> &tokens)
{
    const std::optional<Edit> edit = blockTokenEdit(textView.string(), range, replacement, tokens);
    if (!edit)
        return false;
    setProgrammaticEdit(textView, true);
    textView.breakUndoCoalescing();
    textView.insertText(edit->text, edit->range);
    textView.breakUndoCoalescing();
    setProgrammaticEdit(textView, false);
    textView.setSelectedRange(Range(edit->caret, 0));
    return true;
}

} // namespace md::MarkdownListHandler
