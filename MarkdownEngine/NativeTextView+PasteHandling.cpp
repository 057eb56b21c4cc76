/*
 * Turns what the pasteboard holds into Markdown text and puts it at the selection. A paste tries
 * its sources in a fixed order: the onPasteImage callback, an HTML table, plain text, the contents
 * of a copied text file, and last the base class's plain-text paste. A source with nothing to
 * offer answers with an empty optional or false, which sends control on to the next one. Menu
 * validation shares the file check with pasting, so both agree on which files count.
 */
#include "MarkdownEngine/NativeTextView.h"

#include "MarkdownEngine/MarkdownListHandler.h"
#include "MarkdownEngine/PasteboardImageReader.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/StringRules.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace md {

using platform::Range;

namespace {

// Pasted HTML is user data: past this size it is not searched for tables at all, and below it
// every table pattern runs under a time limit, so a paste never freezes the editor.
constexpr qsizetype maxTableHTMLLength = 2 * 1024 * 1024;
constexpr int tablePatternTimeLimit = 250;

// The expression is compiled once, on the first call, and shared after that. The word boundary
// keeps tags such as "<track>" from opening a row, and the lazy group ends a row at the nearest
// "</tr>", even when the row spans several lines.
const platform::Regex &tableRowRegex()
{
    static const platform::Regex regex(QStringLiteral("<tr\\b[^>]*>(.*?)</tr>"),
                                       platform::Regex::caseInsensitive | platform::Regex::dotMatchesLineSeparators);
    return regex;
}

// Header and data cells are matched alike. The word boundary matters here because "<thead>" also
// begins with "<th" and must not be read as a cell.
const platform::Regex &tableCellRegex()
{
    static const platform::Regex regex(QStringLiteral("<t[hd]\\b[^>]*>(.*?)</t[hd]>"),
                                       platform::Regex::caseInsensitive | platform::Regex::dotMatchesLineSeparators);
    return regex;
}

const platform::Regex &htmlTagRegex()
{
    static const platform::Regex regex(QStringLiteral("<[^>]+>"));
    return regex;
}

// A group that took no part in the match gives an empty string, so callers need no test of their
// own.
QString group(const QString &text, const platform::RegexMatch &match, int index)
{
    const Range range = match.range(index);
    return range.isNotFound() ? QString() : text.mid(range.location, range.length);
}

// Every match of `regex` in `text` replaced by `replacement` with "$1" standing for group 1;
// none when the search did not finish.
std::optional<QString> replaceAll(const platform::Regex &regex, const QString &text, const QString &replacement,
                                  platform::RegexLimit limit = {})
{
    platform::RegexSearchEnd end = platform::RegexSearchEnd::completed;
    const std::vector<platform::RegexMatch> found = regex.matches(text, Range(0, text.size()), limit, &end);
    // Just these two ends reject the result; a text with no matches completes and comes back
    // unchanged.
    if (end == platform::RegexSearchEnd::timedOut || end == platform::RegexSearchEnd::failed)
        return std::nullopt;
    QString out;
    out.reserve(text.size());
    // "at" is the end of the last match copied, so each round adds the untouched text before a
    // match and then its replacement. For "  • a" with "$1- " the match covers the first four
    // characters, "  - " is added, and the tail "a" follows after the loop.
    qsizetype at = 0;
    for (const platform::RegexMatch &match : found) {
        out += QStringView(text).mid(at, match.range().location - at);
        QString piece = replacement;
        out += piece.replace(QLatin1String("$1"), group(text, match, 1));
        at = match.range().end();
    }
    out += QStringView(text).mid(at);
    return out;
}

// Bullet characters at line starts become list markers; long runs of blank lines shrink.
QString normalizedPlainText(const QString &text)
{
    QString result = text;
    // The group keeps the indentation, so "  • item" becomes "  - item" and nested lists stay
    // nested. A bullet with no space or tab after it is left alone. If the pattern fails to
    // compile or the search does not finish, the text goes on as it was.
    if (auto bullets = platform::Regex::compile(QStringLiteral("^([ \\t]*)[•‣◦·][ \\t]+"),
                                                platform::Regex::anchorsMatchLines)) {
        if (std::optional<QString> replaced = replaceAll(*bullets, result, QStringLiteral("$1- ")))
            result = *replaced;
    }
    // Three or more newlines become two, so "a\n\n\n\nb" turns into "a\n\nb", while a single blank
    // line is kept.
    if (auto blankRuns = platform::Regex::compile(QStringLiteral("\\n{3,}"))) {
        if (std::optional<QString> replaced = replaceAll(*blankRuns, result, QStringLiteral("\n\n")))
            result = *replaced;
    }
    return platform::trimmed(result);
}

// A local text file by name that is a regular file small enough to paste, by path; checked
// without reading it.
bool isPastableTextFile(const QUrl &url, qint64 *size = nullptr)
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    // The suffix is lowered before the lookup, so the entries of the extension set must be lower
    // case; "NOTES.MD" then matches "md".
    if (!NativeTextView::textFileExtensions().contains(QFileInfo(path).suffix().toLower()))
        return false;
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes while directories, pipes and
    // devices do not. A file of exactly maxPastedFileSize is still accepted.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_size > NativeTextView::maxPastedFileSize)
        return false;
    if (size)
        *size = info.st_size;
    return true;
}

// Checks the path, opens it, checks the open file again and reads up to the size found then. An
// empty optional means the file was refused or could not be opened; an empty file gives an empty
// byte array instead.
std::optional<QByteArray> readPastableTextFile(const QUrl &url)
{
    if (!isPastableTextFile(url))
        return std::nullopt;
    // Opened without blocking and checked again on the open file: the path may have become a
    // pipe or grown since it was looked at.
    const int fd = ::open(QFile::encodeName(url.toLocalFile()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> contents;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= NativeTextView::maxPastedFileSize) {
        QByteArray data;
        data.resize(qsizetype(info.st_size));
        qsizetype have = 0;
        // read may return fewer bytes than asked for, so the loop goes on until the buffer is
        // full. An interrupted call is retried; end of file or another error stops the loop.
        while (have < data.size()) {
            const ssize_t got = ::read(fd, data.data() + have, size_t(data.size() - have));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            have += got;
        }
        // Cuts off the part of the buffer that was never filled, for instance when the file shrank
        // after fstat; otherwise zero bytes would end up in the text.
        data.resize(have);
        contents = std::move(data);
    }
    ::close(fd);
    return contents;
}

// Strict UTF-8 comes first because text in another encoding seldom passes as valid UTF-8. The
// result is empty only when the fallback decoder reports errors as well.
std::optional<QString> decodeTextFile(const QByteArray &data)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    // Not UTF-8: a byte-order mark names the encoding, else the system's encoding is tried.
    std::optional<QStringConverter::Encoding> detected = QStringConverter::encodingForData(data);
    QStringDecoder fallback(detected.value_or(QStringConverter::System));
    text = fallback.decode(data);
    if (fallback.hasError())
        return std::nullopt;
    return text;
}

} // namespace

const QSet<QString> &NativeTextView::textFileExtensions()
{
    static const QSet<QString> extensions = {QStringLiteral("md"),  QStringLiteral("markdown"), QStringLiteral("mdown"),
                                             QStringLiteral("mkd"), QStringLiteral("txt"),      QStringLiteral("text")};
    return extensions;
}

// The order of the sources decides what wins when the pasteboard offers several forms of the same
// content. Each branch returns as soon as it has inserted something, so one paste inserts one form
// only.
void NativeTextView::paste(platform::MenuItem *sender)
{
    if (!isEditable()) {
        platform::TextView::paste(sender);
        return;
    }
    platform::Pasteboard &board = platform::Pasteboard::general();
    if (onPasteImage) {
        if (std::optional<QString> markdown = onPasteImage(board); markdown && !markdown->isEmpty()) {
            insertOnOwnLine(*markdown);
            return;
        }
    }
    const std::optional<QString> plain = board.stringForType(platform::PasteboardType::string);
    // Plain text with a pipe or a tab, such as "a\tb", may already be a table in text form, so it
    // is kept as it is and the HTML is not even fetched.
    const bool plainLooksTabular = plain && (plain->contains(u'|') || plain->contains(u'\t'));
    if (!plainLooksTabular) {
        const std::optional<QString> html = board.stringForType(platform::PasteboardType::html);
        if (html && html->contains(QLatin1String("<table"), Qt::CaseInsensitive)) {
            // A table that cannot be converted, or takes too long, is no dead end: control falls
            // through to the plain text below.
            if (std::optional<QString> table = markdownTable(*html)) {
                insertText(*table, selectedRange());
                return;
            }
        }
    }
    if (plain && insertNormalizedPaste(*plain))
        return;
    if (std::optional<QString> contents = textFileContents(board); contents && insertNormalizedPaste(*contents))
        return;
    pasteAsPlainText(sender);
}

// Returns false without touching the text when nothing is left after normalizing, for example when
// only blank lines were copied. paste() relies on this to try its next source.
bool NativeTextView::insertNormalizedPaste(const QString &text)
{
    const QString normalized = normalizedPlainText(text);
    if (normalized.isEmpty())
        return false;
    insertText(MarkdownListHandler::quotePrefixedPaste(normalized, selectedRange().location, string()), selectedRange());
    return true;
}

// Enables "paste:" for images and text files as well, which the base class need not know about;
// everything else is left to its answer. The file test looks at file data through stat only, so
// validating the menu reads no contents.
bool NativeTextView::validateUserInterfaceItem(platform::MenuItem &item)
{
    if (item.action == QLatin1String("paste:")) {
        const platform::Pasteboard &board = platform::Pasteboard::general();
        if (PasteboardImageReader::imageFileURL(board) || PasteboardImageReader::imagePNGData(board)
            || hasPastableTextFile(board))
            return true;
    }
    return platform::TextView::validateUserInterfaceItem(item);
}

// Adds a newline only on a side where the selection touches other text. With the caret in the
// middle of "abcd", inserting "X" gives "ab\nX\ncd"; at the start of the text, or next to an
// existing newline, nothing is added on that side.
void NativeTextView::insertOnOwnLine(const QString &text)
{
    const Range selection = selectedRange();
    const QString &current = string();
    QString inserted = text;
    if (selection.location > 0 && current.at(selection.location - 1) != u'\n')
        inserted.prepend(u'\n');
    if (selection.end() < current.size() && current.at(selection.end()) != u'\n')
        inserted.append(u'\n');
    insertText(inserted, selection);
}

// Takes the rows out of the HTML, then the cells out of each row, and writes them as a pipe table
// with the first row as header. Any search that does not finish gives up the whole table, so a
// partly converted one is never inserted.
std::optional<QString> NativeTextView::markdownTable(const QString &html)
{
    if (!html.contains(QLatin1String("<table"), Qt::CaseInsensitive) || html.size() > maxTableHTMLLength)
        return std::nullopt;
    const platform::RegexLimit limit{tablePatternTimeLimit};
    platform::RegexSearchEnd end = platform::RegexSearchEnd::completed;
    const std::vector<platform::RegexMatch> rowMatches
        = tableRowRegex().matches(html, Range(0, html.size()), limit, &end);
    if (end != platform::RegexSearchEnd::completed)
        return std::nullopt;

    std::vector<QStringList> rows;
    qsizetype columns = 0;
    for (const platform::RegexMatch &rowMatch : rowMatches) {
        const QString row = group(html, rowMatch, 1);
        const std::vector<platform::RegexMatch> cellMatches
            = tableCellRegex().matches(row, Range(0, row.size()), limit, &end);
        if (end != platform::RegexSearchEnd::completed)
            return std::nullopt;
        QStringList cells;
        for (const platform::RegexMatch &cellMatch : cellMatches) {
            // Tags go before entities are decoded. In the other order a cell showing "&lt;b&gt;"
            // would become "<b>" and then be removed as a tag.
            std::optional<QString> bare = replaceAll(htmlTagRegex(), group(row, cellMatch, 1), QString(), limit);
            if (!bare)
                return std::nullopt;
            QString cell = decodeHTMLEntities(*bare);
            // A bare pipe would start a new column and a newline would end the row, so the first
            // is escaped and the second becomes a space.
            cell.replace(u'|', QLatin1String("\\|"));
            cell.replace(u'\n', u' ');
            cells << platform::trimmed(cell);
        }
        if (cells.isEmpty())
            continue;
        // The widest row sets the column count. With rows of two and three cells it is 3, and the
        // shorter row is padded with one empty cell when written.
        columns = std::max<qsizetype>(columns, cells.size());
        rows.push_back(std::move(cells));
    }
    if (rows.empty() || columns <= 0)
        return std::nullopt;

    const auto line = [columns](QStringList cells) {
        while (cells.size() < columns)
            cells << QString();
        return QStringLiteral("| ") + cells.join(QLatin1String(" | ")) + QStringLiteral(" |");
    };
    QStringList lines;
    lines << line(rows.front());
    // The delimiter row must have as many columns as the header, or Markdown does not see a table;
    // three columns give "|---|---|---|".
    lines << QStringLiteral("|") + QStringList(QList<QString>(columns, QStringLiteral("---"))).join(u'|') + u'|';
    for (size_t i = 1; i < rows.size(); ++i)
        lines << line(rows[i]);
    return lines.join(u'\n');
}

// Handles just the references in the table below and copies any other text unchanged, including a
// lone "&". "&amp;lt;" gives "&lt;", not "<", because the scan moves past each reference it has
// replaced.
QString NativeTextView::decodeHTMLEntities(const QString &text)
{
    static const std::pair<QLatin1String, QChar> references[] = {
        {QLatin1String("&lt;"), u'<'},    {QLatin1String("&gt;"), u'>'},   {QLatin1String("&quot;"), u'"'},
        {QLatin1String("&#39;"), u'\''},  {QLatin1String("&apos;"), u'\''}, {QLatin1String("&nbsp;"), u' '},
        {QLatin1String("&amp;"), u'&'},
    };
    // One left-to-right pass, so the "&" an "&amp;" gives never starts another reference.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        bool replaced = false;
        if (text.at(i) == u'&') {
            for (const auto &[reference, character] : references) {
                if (QStringView(text).mid(i).startsWith(reference)) {
                    out += character;
                    i += reference.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text.at(i++);
    }
    return out;
}

bool NativeTextView::hasPastableTextFile(const platform::Pasteboard &pasteboard)
{
    for (const QUrl &url : pasteboard.readURLs()) {
        if (isPastableTextFile(url))
            return true;
    }
    return false;
}

// The first file that can be both read and decoded is the one pasted; files that fail either step
// are passed over.
std::optional<QString> NativeTextView::textFileContents(const platform::Pasteboard &pasteboard)
{
    for (const QUrl &url : pasteboard.readURLs()) {
        if (std::optional<QByteArray> data = readPastableTextFile(url)) {
            if (std::optional<QString> text = decodeTextFile(*data))
                return text;
        }
    }
    return std::nullopt;
}

} // namespace md
