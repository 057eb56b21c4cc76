// Reading pipe tables into header, alignments and rows of one column count.

#include "MarkdownEngine/MarkdownStyler.h"

#include <gtest/gtest.h>

using namespace md;
using namespace Qt::StringLiterals;
using MarkdownStyler::ParsedTable;
using MarkdownStyler::TableAlignment;

namespace {

// One-letter names keep the expected alignments on one line beside the rows they belong to.
constexpr TableAlignment L = TableAlignment::left;
constexpr TableAlignment C = TableAlignment::center;
constexpr TableAlignment R = TableAlignment::right;

// An `expected` of nullopt means the source must be rejected as a table, which differs from a
// table without body rows.
struct TableCase {
    const char *name;
    QString source;
    std::optional<ParsedTable> expected;
};

// Writes a table on one line for failure messages. The quotes round each cell make an empty cell
// visible, as in `['a''']`, where a missing one would leave nothing.
std::string show(const std::optional<ParsedTable> &table)
{
    if (!table)
        return "no table";
    std::string out;
    auto row = [&](const std::vector<QString> &cells) {
        out += "[";
        for (const QString &cell : cells)
            out += "'" + cell.toStdString() + "'";
        out += "]";
    };
    row(table->header);
    out += " aligns";
    // Alignments print as their enum numbers, in column order.
    for (TableAlignment a : table->alignments)
        out += " " + std::to_string(int(a));
    for (const auto &cells : table->rows)
        row(cells);
    return out;
}

} // namespace

// Compares whole parse results, so a wrong header, alignment or row count in a case fails it.
TEST(TableParsing, TablesOfCases)
{
    // The first non-blank line is the header and the second is taken as the delimiter row whatever
    // it holds: `|x|y:|` yields left and right. The wider of the two sets the column count, and
    // body rows are padded or cut to it. A cell with a colon at both ends is centred, even a lone
    // colon. So `:-: --:` without pipes is one centred cell, and the second column falls back to
    // left. Backslashes and backticks do not protect a pipe, but a combining mark does.
    const std::vector<TableCase> cases = {
        {"pipes at both ends, trimmed",
         u"| Name |  Qty |\n| --- | :-: |\n|  apple | 3 |\n"_s,
         ParsedTable{{u"Name"_s, u"Qty"_s}, {L, C}, {{u"apple"_s, u"3"_s}}}},
        {"no outer pipes", u"a | b\n--- | ---:\n1 | 2"_s, ParsedTable{{u"a"_s, u"b"_s}, {L, R}, {{u"1"_s, u"2"_s}}}},
        {"delimiter cells of every kind", u"|a|b|c|d|e|f|\n|:--|--:|:-:|---|:||\n"_s,
         ParsedTable{{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s}, {L, R, C, L, C, L}, {}}},
        {"header wider than delimiter row", u"|a|b|c|\n|---|:-:|"_s,
         ParsedTable{{u"a"_s, u"b"_s, u"c"_s}, {L, C, L}, {}}},
        {"header narrower than delimiter row", u"|a|\n|---|---|--:|"_s,
         ParsedTable{{u"a"_s, u""_s, u""_s}, {L, L, R}, {}}},
        {"short rows padded, long rows cut", u"|a|b|c|\n|-|-|-|\n|1|\n|1|2|3|4|5|"_s,
         ParsedTable{{u"a"_s, u"b"_s, u"c"_s},
                     {L, L, L},
                     {{u"1"_s, u""_s, u""_s}, {u"1"_s, u"2"_s, u"3"_s}}}},
        {"escaped pipe and pipe in code still separate", u"|a|b|c|\n|-|-|-|\n|x\\|y|`p|q`|\n"_s,
         ParsedTable{{u"a"_s, u"b"_s, u"c"_s}, {L, L, L}, {{u"x\\"_s, u"y"_s, u"`p"_s}}}},
        {"empty cells", u"|a|\n|-|\n||\n| |\n"_s, ParsedTable{{u"a"_s}, {L}, {{u""_s}, {u""_s}}}},
        {"empty cell between filled ones", u"|a|b|c|\n|-|-|-|\n|1||3|"_s,
         ParsedTable{{u"a"_s, u"b"_s, u"c"_s}, {L, L, L}, {{u"1"_s, u""_s, u"3"_s}}}},
        {"blank lines skipped", u"|a|\n\n  \t\n|-|\n\n|1|\n"_s, ParsedTable{{u"a"_s}, {L}, {{u"1"_s}}}},
        {"CR LF line ends", u"| a | b |\r\n|:--|--:|\r\n| 1 | 2 |\r\n"_s,
         ParsedTable{{u"a"_s, u"b"_s}, {L, R}, {{u"1"_s, u"2"_s}}}},
        {"other line breaks", u"|a|\u2028|-|\u0085|1|\u2029|2|"_s,
         ParsedTable{{u"a"_s}, {L}, {{u"1"_s}, {u"2"_s}}}},
        {"delimiter row without pipes", u"|a|b|\n:-: --:\n"_s, ParsedTable{{u"a"_s, u"b"_s}, {C, L}, {}}},
        {"delimiter row without pipes, two cells", u"a | b\n--- | :--:\n"_s,
         ParsedTable{{u"a"_s, u"b"_s}, {L, C}, {}}},
        {"second line that is no delimiter row", u"|a|b|\n|x|y:|\n"_s,
         ParsedTable{{u"a"_s, u"b"_s}, {L, R}, {}}},
        {"surrogate pairs and graphemes in cells", u"|\U0001F600|e\u0301|\U0001F469\u200D\U0001F4BB|\n|-|-|-|\n"_s,
         ParsedTable{{u"\U0001F600"_s, u"e\u0301"_s, u"\U0001F469\u200D\U0001F4BB"_s}, {L, L, L}, {}}},
        {"pipe with a combining mark is no separator", u"|a|\u0338b|\n|-|-|\n"_s,
         ParsedTable{{u"a|\u0338b"_s, u""_s}, {L, L}, {}}},
        {"unicode spaces trimmed, inline Markdown kept", u"|\u00A0**b** \u3000| `c` |\n|-|-|"_s,
         ParsedTable{{u"**b**"_s, u"`c`"_s}, {L, L}, {}}},
        {"a single non-blank line", u"| a | b |\n\n"_s, std::nullopt},
        {"empty text", QString(), std::nullopt},
    };
    for (const TableCase &c : cases) {
        // Names the case in a failure, since all cases share one assertion.
        SCOPED_TRACE(c.name);
        const auto parsed = MarkdownStyler::parseTable(c.source);
        EXPECT_EQ(parsed, c.expected) << show(parsed) << " vs " << show(c.expected);
    }
}

// Checks the helpers on their own, where cell counts are not yet evened out by the table's column
// count.
TEST(TableParsing, RowSplittingAndPadding)
{
    struct RowCase {
        QString line;
        std::vector<QString> cells;
    };
    // The line is trimmed first, then one pipe is dropped at each end, then the rest is split.
    // `|||` leaves one pipe and so two empty cells, while `||`, a lone pipe and an empty line each
    // give one empty cell, never an empty list.
    const std::vector<RowCase> rows = {
        {u""_s, {u""_s}},
        {u"||"_s, {u""_s}},
        {u"| |"_s, {u""_s}},
        {u"|"_s, {u""_s}},
        {u"  a | b  "_s, {u"a"_s, u"b"_s}},
        {u"|||"_s, {u""_s, u""_s}},
        {u"\t| a |\t"_s, {u"a"_s}},
    };
    for (const RowCase &row : rows)
        EXPECT_EQ(MarkdownStyler::splitTableRow(row.line), row.cells) << row.line.toStdString();

    // Padding works both ways: a count below the size cuts from the end, a larger one appends the
    // filler, and an equal one changes nothing.
    const std::vector<QString> two = {u"a"_s, u"b"_s};
    EXPECT_EQ(MarkdownStyler::padCells(two, 2, u"-"_s), two);
    EXPECT_EQ(MarkdownStyler::padCells(two, 1, u"-"_s), std::vector<QString>{u"a"_s});
    EXPECT_EQ(MarkdownStyler::padCells(two, 4, u"-"_s), (std::vector<QString>{u"a"_s, u"b"_s, u"-"_s, u"-"_s}));
    // Alignments follow the same rule. The filler is centre here, not the left that parsed tables
    // fall back to, which shows that the argument is used.
    EXPECT_EQ(MarkdownStyler::padAlignments({R}, 3, C), (std::vector<TableAlignment>{R, C, C}));
    EXPECT_EQ(MarkdownStyler::padAlignments({R, C, L}, 1, C), std::vector<TableAlignment>{R});
}
