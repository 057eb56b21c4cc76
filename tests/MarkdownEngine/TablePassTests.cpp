// The table pass: source with muted pipes at the caret, drawn grids elsewhere, and the marks of a
// table too wide for the text column.

#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "StylingTestSupport.h"
#include "platform/foundation/StringRules.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextLayoutManager.h"

#include <gtest/gtest.h>

using namespace md;
using namespace Qt::StringLiterals;
using platform::AttributeValue;
using platform::Range;
namespace Name = platform::AttributeName;

namespace {

// Two columns and one body row, 30 units in all. The table token stops before the last line feed,
// so its range is 29 units long.
const QString narrowTable = u"| a | b |\n|---|:-:|\n| 1 | 2 |\n"_s;

// Builds a header and a delimiter row with no body rows. The long header cells make the drawn
// width grow with the column count: with 8 columns it overflows a container of 450 and fits one of
// 3000. The text ends in a line feed that the table token does not cover.
QString wideTable(int columns)
{
    QString header = u"|"_s;
    QString delimiter = u"|"_s;
    for (int i = 0; i < columns; ++i) {
        header += u" column number %1 |"_s.arg(i);
        delimiter += u"---|"_s;
    }
    return header + u"\n"_s + delimiter + u"\n"_s;
}

// Holds one styled view and makes a new context for each pass, so a test can move the caret or
// resize the container in between. The tests mostly read the runs that styleTables returns, which
// lets two passes be compared side by side.
struct PassFixture {
    styling_test::StyledView styled;

    explicit PassFixture(const QString &text) : styled(text) {}

    // A negative caret stands for read-only. It is clamped to 0 to give a valid range, and the
    // last argument of activeTokenIndices then keeps any token from being active. Without the
    // bridge the context has no view to take a width from.
    MarkdownStyler::StylingContext context(qsizetype caret, bool withBridge = true)
    {
        const auto tokens = MarkdownTokenizer::tokens(styled.text());
        const auto active = MarkdownTokenizer::activeTokenIndices(Range(std::max<qsizetype>(caret, 0), 0), tokens,
                                                                  styled.text(), caret < 0);
        return MarkdownStyler::makeStylingContext(styled.text(), tokens, active, styled.base.font,
                                                  withBridge ? styled.bridge : nullptr, styled.configuration);
    }
    // Lays the runs over the plain text in the order they were returned. That order matters
    // because they overlap: the spelling run spans a whole table and later runs cover the same
    // units.
    platform::AttributedString flattened(const StylingRuns &runs) const
    {
        platform::AttributedString result(styled.text());
        for (const StylingRun &run : runs)
            result.addAttributes(run.attributes, run.range);
        return result;
    }
    // Changes the width and carries the height over. Call it before making the context whose pass
    // should see the new width.
    void setContainerWidth(double width)
    {
        platform::TextContainer *container = styled.view->sharedTextLayoutManager()->textContainer();
        container->setSize(QSizeF(width, container->size().height()));
    }
};

// The ranges come in the order of the tokens, so index 0 is the first table of the text.
std::vector<Range> tableRanges(const QString &text)
{
    std::vector<Range> ranges;
    for (const MarkdownToken &token : MarkdownTokenizer::tokens(text))
        if (token.kind == MarkdownTokenKind::table)
            ranges.push_back(token.range);
    return ranges;
}

// A source id is present only on a table that is too wide, so its presence tells a scrolling block
// from a picture that fits.
bool scrolls(const platform::AttributedString &styled, qsizetype anchor)
{
    return !styled.attribute(AttributeKey::scrollableBlockSourceID(), anchor).isEmpty();
}

} // namespace

TEST(TablePass, FitOrScrollAtTwoWidths)
{
    const QString text = u"Intro\n\n"_s + narrowTable + u"\n"_s + wideTable(8) + u"\nafter\n"_s;
    PassFixture f(text);
    const std::vector<Range> tables = tableRanges(text);
    ASSERT_EQ(tables.size(), 2u);

    // At 450 only the eight-column table is too wide; at 3000 both tables fit.
    for (const double width : {450.0, 3000.0}) {
        SCOPED_TRACE(width);
        f.setContainerWidth(width);
        // The caret at 0 stands in the intro, so neither table is shown as source.
        const auto context = f.context(0);
        EXPECT_EQ(MarkdownStyler::availableTableWidth(context), width);
        const auto styled = f.flattened(MarkdownStyler::styleTables(context));
        for (const Range &table : tables) {
            const auto image = styled.attribute(AttributeKey::latexRenderedImage(), table.location).imageValue();
            ASSERT_TRUE(image.has_value());
            // The bounds keep the picture's own size even when it is wider than the container: a
            // wide table scrolls and is not scaled down.
            EXPECT_EQ(styled.attribute(AttributeKey::latexImageBounds(), table.location).rectValue(),
                      QRectF(QPointF(0, 0), image->size()));
            EXPECT_EQ(scrolls(styled, table.location), image->size().width() > width + 0.5);
        }
        // The check in the loop derives its answer from the picture's size. These two name the
        // outcome outright, so the test fails if both tables were to come out alike.
        EXPECT_FALSE(scrolls(styled, tables[0].location));
        EXPECT_EQ(scrolls(styled, tables[1].location), width < 1000);
    }
}

TEST(TablePass, ScrollableBlockAttributesOnTheAnchor)
{
    const QString text = u"Intro\n"_s + wideTable(8) + u"after\n"_s;
    PassFixture f(text);
    f.setContainerWidth(400);
    const Range table = tableRanges(text).at(0);
    const StylingRuns runs = MarkdownStyler::styleTables(f.context(0));
    const auto styled = f.flattened(runs);

    ASSERT_FALSE(runs.empty());
    // The spelling run comes first and spans the whole table, not just the anchor.
    EXPECT_EQ(runs.front().range, table);
    EXPECT_EQ(runs.front().attributes, (platform::Attributes{{Name::spellingState, AttributeValue(0)}}));

    // The drawing attributes sit on the table's first unit. "Intro\n" is six units long, so that
    // is offset 6 here.
    const qsizetype anchor = table.location;
    const platform::Image image = styled.attribute(AttributeKey::latexRenderedImage(), anchor).imageValue().value();
    // Receives the stretch over which the id holds, which has to be the anchor alone.
    Range sourceIDRun;
    const AttributeValue sourceID = styled.attribute(AttributeKey::scrollableBlockSourceID(), anchor, &sourceIDRun);
    EXPECT_EQ(sourceIDRun, Range(anchor, 1));
    // The id comes from the table's text, without its final line feed, and from its occurrence
    // among identical tables, which is 0 for the first.
    EXPECT_EQ(sourceID.intValue(), MarkdownStyler::tableSourceID(text.mid(table.location, table.length), 0));
    EXPECT_EQ(styled.attribute(AttributeKey::scrollableBlockNaturalWidth(), anchor).doubleValue(), image.size().width());
    EXPECT_EQ(styled.attribute(AttributeKey::scrollableBlockTotalHeight(), anchor).doubleValue(),
              image.size().height() + 14);
    // The table's lines and the line break after its last row.
    EXPECT_EQ(styled.attribute(AttributeKey::scrollableBlockFullRange(), anchor).rangeValue(),
              Range(6, wideTable(8).size()));
    // The unit after the anchor, the table's last unit and the line feed behind it: the id must
    // not spread to any of them.
    for (qsizetype at : {anchor + 1, table.end() - 1, table.end()})
        EXPECT_TRUE(styled.attribute(AttributeKey::scrollableBlockSourceID(), at).isEmpty()) << at;
}

// Measures the picture in a container with ample room, then narrows the container around that
// width. For a picture of width w, a container of w - 0.5 still fits because w is not greater than
// (w - 0.5) + 0.5, while at w - 1 the picture exceeds the limit of w - 0.5 and scrolls.
TEST(TablePass, FitsWithinHalfAPoint)
{
    const QString text = wideTable(3);
    PassFixture f(text);
    f.setContainerWidth(5000);
    const double w = f.flattened(MarkdownStyler::styleTables(f.context(-1)))
                         .attribute(AttributeKey::latexRenderedImage(), 0)
                         .imageValue()
                         ->size()
                         .width();
    f.setContainerWidth(w - 0.5);
    EXPECT_FALSE(scrolls(f.flattened(MarkdownStyler::styleTables(f.context(-1))), 0));
    f.setContainerWidth(w - 1);
    EXPECT_TRUE(scrolls(f.flattened(MarkdownStyler::styleTables(f.context(-1))), 0));
}

TEST(TablePass, SourceModeWithTheCaretInside)
{
    const QString text = u"x\n"_s + narrowTable;
    PassFixture f(text);
    const Range table = tableRanges(text).at(0);
    // The table starts at 2, so the caret is at 5, inside the first header cell.
    const StylingRuns runs = MarkdownStyler::styleTables(f.context(table.location + 3));
    const MarkdownEditorTheme &theme = f.styled.configuration.theme;

    std::vector<Range> pipes;
    for (qsizetype i = 0; i < table.length; ++i)
        if (text.at(table.location + i) == u'|')
            pipes.push_back(Range(table.location + i, 1));
    // Three lines with three pipes each give 9 pipe runs, and with the spelling run and the body
    // run the pass returns 11.
    ASSERT_EQ(runs.size(), 2 + pipes.size());
    EXPECT_EQ(runs[0].attributes, (platform::Attributes{{Name::spellingState, AttributeValue(0)}}));
    // The body colour and font cover the whole table first. The pipe runs have to follow, since
    // they recolour single units of the same range.
    EXPECT_EQ(runs[1].range, table);
    EXPECT_EQ(runs[1].attributes, (platform::Attributes{{Name::foregroundColor, AttributeValue(theme.bodyText)},
                                                        {Name::font, AttributeValue(f.context(0).baseFont)}}));
    for (size_t i = 0; i < pipes.size(); ++i) {
        EXPECT_EQ(runs[2 + i].range, pipes[i]);
        EXPECT_EQ(runs[2 + i].attributes,
                  (platform::Attributes{{Name::foregroundColor, AttributeValue(theme.mutedText)}}));
    }
    // Read-only: nothing is active, so the table is drawn whatever the caret.
    const auto readOnly = f.flattened(MarkdownStyler::styleTables(f.context(-1)));
    EXPECT_TRUE(readOnly.attribute(AttributeKey::latexRenderedImage(), table.location).imageValue().has_value());
}

TEST(TablePass, IdentitiesOfIdenticalTables)
{
    const QString text = narrowTable + u"\n"_s + narrowTable + u"\n"_s + narrowTable;
    PassFixture f(text);
    f.setContainerWidth(10); // every table scrolls, so each carries its source id
    const std::vector<Range> tables = tableRanges(text);
    ASSERT_EQ(tables.size(), 3u);
    // Runs a whole pass for the given caret and reads the id at each table's first unit. A table
    // shown as source has no id there and yields nullopt.
    const auto idsAt = [&](qsizetype caret) {
        const auto styled = f.flattened(MarkdownStyler::styleTables(f.context(caret)));
        std::vector<std::optional<qint64>> ids;
        for (const Range &table : tables)
            ids.push_back(styled.attribute(AttributeKey::scrollableBlockSourceID(), table.location).intValue());
        return ids;
    };
    // The line feed after each table lies outside its token, so the three sources are equal and
    // only the occurrence number can tell their ids apart.
    const QString source = text.mid(tables[0].location, tables[0].length);
    ASSERT_EQ(text.mid(tables[2].location, tables[2].length), source);
    const qint64 id0 = MarkdownStyler::tableSourceID(source, 0);
    const qint64 id1 = MarkdownStyler::tableSourceID(source, 1);
    const qint64 id2 = MarkdownStyler::tableSourceID(source, 2);
    EXPECT_NE(id0, id1);
    EXPECT_NE(id1, id2);
    EXPECT_EQ(idsAt(-1), (std::vector<std::optional<qint64>>{id0, id1, id2}));
    // Occurrences are counted afresh in each pass. A count carried over from the pass before would
    // give other ids here.
    EXPECT_EQ(idsAt(-1), (std::vector<std::optional<qint64>>{id0, id1, id2})); // the next restyle
    // The caret in the first still counts it, so the others keep their occurrences.
    EXPECT_EQ(idsAt(tables[0].location + 2), (std::vector<std::optional<qint64>>{std::nullopt, id1, id2}));
    EXPECT_EQ(MarkdownStyler::tableContentHash(narrowTable), MarkdownStyler::tableContentHash(QString(narrowTable)));
    EXPECT_NE(MarkdownStyler::tableContentHash(narrowTable), MarkdownStyler::tableContentHash(wideTable(2)));
}

TEST(TablePass, AvailableWidthFallbacks)
{
    PassFixture f(narrowTable);
    // Without a view there is no container to measure, and the width falls back to 500.
    EXPECT_EQ(MarkdownStyler::availableTableWidth(f.context(0, false)), 500);
    f.styled.view->setTextContainerInset(QSizeF(20, 0));
    f.setContainerWidth(200000); // unbounded: the view's width less both insets
    // The inset of 20 applies on the left and on the right, hence 40.
    EXPECT_EQ(MarkdownStyler::availableTableWidth(f.context(0)), f.styled.view->bounds().width() - 40);
    // Styling also works without a view: more than one run means that the table got more than its
    // spelling run.
    EXPECT_TRUE(MarkdownStyler::styleTables(f.context(0, false)).size() > 1);
    // A single line starting with a pipe is no table, so the pass returns no runs at all, not even
    // a spelling run.
    EXPECT_TRUE(MarkdownStyler::styleTables(PassFixture(u"no tables\n| here\n"_s).context(0)).empty());
}

TEST(TablePass, UnchangedTablesKeepTheirPicture)
{
    const QString text = narrowTable + u"\ntext\n"_s;
    PassFixture f(text);
    const auto first = f.flattened(MarkdownStyler::styleTables(f.context(-1)));
    const auto again = f.flattened(MarkdownStyler::styleTables(f.context(-1)));
    EXPECT_EQ(first.attribute(AttributeKey::latexRenderedImage(), 0), again.attribute(AttributeKey::latexRenderedImage(), 0));
    // The appearance is shared state outside the fixture. It is put back right after the third
    // pass, so that later tests start from the one they expect.
    const platform::Appearance saved = platform::currentAppearance();
    platform::setCurrentAppearance(saved == platform::Appearance::dark ? platform::Appearance::light
                                                                       : platform::Appearance::dark);
    const auto other = f.flattened(MarkdownStyler::styleTables(f.context(-1)));
    platform::setCurrentAppearance(saved);
    // The text is the same in all three passes, so the difference comes from the appearance alone:
    // a picture drawn for light must not be reused for dark.
    EXPECT_NE(first.attribute(AttributeKey::latexRenderedImage(), 0), other.attribute(AttributeKey::latexRenderedImage(), 0));
}

TEST(TablePass, TablesOutsideTheDirtyRangesKeepOnlyTheirSpellingRun)
{
    const QString text = narrowTable + u"\nprose in between\n\n"_s + wideTable(8);
    PassFixture f(text);
    f.setContainerWidth(400);
    const std::vector<Range> tables = tableRanges(text);
    ASSERT_EQ(tables.size(), 2u);
    auto context = f.context(-1);
    const StylingRuns all = MarkdownStyler::styleTables(context);
    // One unit inside the second table is enough to have that whole table styled, while the first
    // lies outside the dirty ranges.
    context.dirtyRanges = std::vector<Range>{Range(tables[1].location + 2, 1)};
    const StylingRuns some = MarkdownStyler::styleTables(context);
    ASSERT_FALSE(some.empty());
    EXPECT_EQ(some.front().range, tables[0]);
    EXPECT_EQ(some.front().attributes, (platform::Attributes{{Name::spellingState, AttributeValue(0)}}));
    // Taken as whole lines, so that a run on the line feed after the first table would be caught
    // too. The loop starts at 1 because run 0 is the spelling run allowed there.
    const Range firstLines = platform::paragraphRange(text, tables[0]);
    for (size_t i = 1; i < some.size(); ++i)
        EXPECT_FALSE(some[i].range.intersects(firstLines)) << i;
    EXPECT_LT(some.size(), all.size());
    // The second table is drawn alike, with the same source id as in the whole pass.
    const auto whole = f.flattened(all);
    const auto part = f.flattened(some);
    // Compares the full attribute set unit by unit and stops at the first mismatch, so one fault
    // does not report the whole table.
    for (qsizetype at = tables[1].location; at < tables[1].end(); ++at)
        ASSERT_EQ(whole.attributes(at), part.attributes(at)) << at;

    // Through the pipeline: restyling the prose alone leaves every table as the whole restyle did.
    f.styled.styleAll(-1);
    // The snapshot has to be taken before the restyle, which changes the same storage.
    const platform::AttributedString before = styling_test::snapshot(f.styled.storage());
    f.styled.restyle({Range(text.indexOf(u"prose"_s), 5)}, -1);
    EXPECT_EQ(styling_test::firstDifference(before, styling_test::snapshot(f.styled.storage())), -1);
}
