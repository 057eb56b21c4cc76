/*
 * Parses the source of a table into a header, column alignments and body rows. parseTable collects
 * the non-blank lines, takes the first as header and the second as alignments, and has
 * splitTableRow cut them all into cells. Header, alignments and rows are then brought to one
 * column count, so a reader of the result can use the same column index in each.
 */
#include "MarkdownEngine/MarkdownStyler.h"

#include "platform/foundation/StringRules.h"

namespace md::MarkdownStyler {

namespace {

using platform::CharacterSet;

QString trimmedBlanks(QStringView text) { return platform::trimmed(text, CharacterSet::whitespace); }

// A pipe separates only when it is a whole character: a combining mark after it makes it part
// of another grapheme.
bool isLonePipe(QStringView text, qsizetype at)
{
    if (text.at(at) != u'|')
        return false;
    const qsizetype next = at + 1;
    // Nothing below the combining marks extends a grapheme, so only rarer followers need ICU.
    if (next >= text.size() || text.at(next).unicode() < 0x0300)
        return true;
    return platform::nextGraphemeBoundary(text, at) == next;
}

// Shortens as well as lengthens: with a count of 3, four cells lose the last one and a single cell
// gains two fillers.
template <typename T>
std::vector<T> padded(std::vector<T> values, size_t count, const T &filler)
{
    if (values.size() > count)
        values.resize(count);
    else
        values.resize(count, filler);
    return values;
}

} // namespace

std::vector<QString> padCells(std::vector<QString> cells, size_t count, const QString &filler)
{
    return padded(std::move(cells), count, filler);
}

std::vector<TableAlignment> padAlignments(std::vector<TableAlignment> alignments, size_t count,
                                          TableAlignment filler)
{
    return padded(std::move(alignments), count, filler);
}

// Outer pipes are removed before cutting, so "| a | b |" and "a | b" both give "a" and "b".
std::vector<QString> splitTableRow(QStringView line)
{
    const QString row = trimmedBlanks(line);
    QStringView inner(row);
    if (!inner.isEmpty() && isLonePipe(inner, 0))
        inner = inner.mid(1);
    // Nothing follows the last character, so no combining mark can join this pipe and a plain
    // comparison is enough.
    if (!inner.isEmpty() && inner.back() == u'|')
        inner.chop(1);

    std::vector<QString> cells;
    qsizetype cellStart = 0;
    for (qsizetype at = 0; at < inner.size(); ++at) {
        if (isLonePipe(inner, at)) {
            cells.push_back(trimmedBlanks(inner.mid(cellStart, at - cellStart)));
            cellStart = at + 1;
        }
    }
    // The text after the last separator is a cell even when empty, so the result has at least one
    // cell, also for an empty line.
    cells.push_back(trimmedBlanks(inner.mid(cellStart)));
    return cells;
}

// Only the colons decide: ":--:" is centered, "--:" is right, and both ":--" and "---" are left.
std::vector<TableAlignment> parseTableAlignments(QStringView line)
{
    std::vector<TableAlignment> alignments;
    for (const QString &cell : splitTableRow(line)) {
        const QString marker = trimmedBlanks(cell);
        const bool endsWithColon = marker.endsWith(u':');
        if (endsWithColon && marker.startsWith(u':'))
            alignments.push_back(TableAlignment::center);
        else if (endsWithColon)
            alignments.push_back(TableAlignment::right);
        else
            alignments.push_back(TableAlignment::left);
    }
    return alignments;
}

std::optional<ParsedTable> parseTable(const QString &source)
{
    // Every line-break character ends a line, so a CR LF pair leaves an empty line that is
    // dropped with the other blank ones.
    std::vector<QStringView> lines;
    qsizetype lineStart = 0;
    const auto keepLine = [&](qsizetype end) {
        const QStringView line = QStringView(source).mid(lineStart, end - lineStart);
        if (!trimmedBlanks(line).isEmpty())
            lines.push_back(line);
    };
    for (qsizetype at = 0; at < source.size(); ++at) {
        const char16_t unit = source.at(at).unicode();
        if (unit == u'\u000B' || unit == u'\u000C' || platform::isLineTerminator(unit)) {
            keepLine(at);
            lineStart = at + 1;
        }
    }
    keepLine(source.size());
    if (lines.size() < 2)
        return std::nullopt;

    ParsedTable table;
    table.header = splitTableRow(lines[0]);
    table.alignments = parseTableAlignments(lines[1]);
    // The wider of the two lines sets the column count. With two header cells and three
    // alignments, the header gains an empty cell and a body row of five loses two.
    const size_t columnCount = std::max(table.header.size(), table.alignments.size());
    table.header = padCells(std::move(table.header), columnCount, QString());
    table.alignments = padAlignments(std::move(table.alignments), columnCount, TableAlignment::left);
    // The check above guarantees two lines, so this unsigned subtraction cannot wrap; a table with
    // no body rows reserves nothing.
    table.rows.reserve(lines.size() - 2);
    for (size_t i = 2; i < lines.size(); ++i)
        table.rows.push_back(padCells(splitTableRow(lines[i]), columnCount, QString()));
    return table;
}

} // namespace md::MarkdownStyler
