// The queries that tell the editor whether the caret sits on a drawn bullet, task box or rule.

#include "MarkdownEngine/MarkdownStyler.h"

#include <gtest/gtest.h>

using namespace md;
using platform::Range;

namespace {

struct QueryRow {
    QString text;
    qsizetype location;
    std::optional<Range> expected;
};

using Query = std::optional<Range> (*)(qsizetype, const QString &);

void checkRows(Query query, const std::vector<QueryRow> &rows)
{
    for (const QueryRow &row : rows) {
        SCOPED_TRACE(testing::Message() << '"' << row.text.toStdString() << "\" at " << row.location);
        EXPECT_EQ(query(row.location, row.text), row.expected);
    }
}

} // namespace

TEST(MarkerRangeQueries, BulletMarker)
{
    checkRows(&MarkdownStyler::bulletMarkerRange,
              {
                  {u"- item"_qs, 0, Range(0, 2)},
                  {u"- item"_qs, 1, Range(0, 2)},
                  {u"- item"_qs, 2, std::nullopt}, // on the item's text
                  {u"    * item"_qs, 4, Range(4, 2)},
                  {u"    * item"_qs, 2, std::nullopt}, // the indent is not the marker
                  {u"+   wide"_qs, 3, Range(0, 4)},
                  {u"-\titem"_qs, 1, Range(0, 2)},
                  {u"- [ ] task"_qs, 0, std::nullopt},
                  {u"- [x] task"_qs, 1, std::nullopt},
                  {u"-item"_qs, 0, std::nullopt},
                  {u"text\n- second"_qs, 5, Range(5, 2)},
                  {u"text\n- second"_qs, 0, std::nullopt},
                  {u"- item"_qs, 40, std::nullopt}, // past the end: the last line, never inside
                  {u"- item\n"_qs, 7, std::nullopt}, // the empty last line
                  {u"\u00e9\U0001F600\n- x"_qs, 4, Range(4, 2)}, // offsets are UTF-16 units
                  {u"- a\r\n* b"_qs, 5, Range(5, 2)},
              });
}

TEST(MarkerRangeQueries, TaskCheckbox)
{
    std::vector<QueryRow> rows;
    // Every caret from the hyphen through the position after "]".
    for (qsizetype at = 0; at <= 5; ++at)
        rows.push_back({u"- [ ] task"_qs, at, Range(0, 5)});
    rows.insert(rows.end(), {
                                {u"- [ ] task"_qs, 6, std::nullopt},
                                {u"1. [x] done"_qs, 0, Range(0, 6)},
                                {u"12. [X] done"_qs, 7, Range(0, 7)},
                                {u"\u2022 [X] done"_qs, 2, Range(0, 5)},
                                {u"  * [ ] x"_qs, 2, Range(2, 5)},
                                {u"  * [ ] x"_qs, 1, std::nullopt},
                                {u"1) [ ] x"_qs, 0, std::nullopt}, // only a full stop after digits
                                {u"- [ ]"_qs, 0, std::nullopt},    // a blank must follow the box
                                {u"- [ ]\nx"_qs, 0, std::nullopt},
                                {u"- [ ]x"_qs, 0, std::nullopt},
                                {u"-\t[ ]\tx"_qs, 4, Range(0, 5)},
                                {u"- [y] x"_qs, 0, std::nullopt},
                                {u"- [ ] x"_qs, 99, std::nullopt},
                                {u"- [ ] x\n"_qs, 8, std::nullopt},
                            });
    checkRows(&MarkdownStyler::taskCheckboxMarkerRange, rows);
}

TEST(MarkerRangeQueries, ThematicBreakLine)
{
    checkRows(&MarkdownStyler::thematicBreakLineRange,
              {
                  {u"---"_qs, 0, Range(0, 3)},
                  {u"---"_qs, 3, Range(0, 3)},
                  {u"  ***  "_qs, 1, Range(0, 7)},
                  {u"______"_qs, 4, Range(0, 6)},
                  {u"a\n----\nb"_qs, 3, Range(2, 5)}, // the line with its break
                  {u"a\n----\r\nb"_qs, 2, Range(2, 6)},
                  {u"- - -"_qs, 0, std::nullopt},
                  {u"**"_qs, 0, std::nullopt},
                  {u"--*"_qs, 0, std::nullopt},
                  {u""_qs, 0, std::nullopt},
                  {u"text\n---"_qs, 50, Range(5, 3)}, // past the end: the last line still answers
                  {u"---\n"_qs, 4, std::nullopt},     // the empty line after the final break
              });
}
