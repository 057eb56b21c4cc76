// Display and inline formulas with a renderer that draws pictures of a known size.

#include "FakeMediaServices.h"
#include "QtPrinters.h"

#include "MarkdownEngine/MarkdownASTStyler.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"

#include <gtest/gtest.h>

using namespace md;
using media_test::FakeMedia;
using media_test::flattened;
using platform::Range;
namespace Name = platform::AttributeName;

namespace {

bool isClear(const platform::Attributes &at)
{
    return at.value(Name::foregroundColor).colorValue() == platform::Color::clear();
}

// A missing kern reads as 0, so widths can be compared directly. An explicit kern of 0 looks the
// same here, which is why a check that no kern was set asks `contains` instead.
double kernOf(const platform::Attributes &at)
{
    return at.value(Name::kern).doubleValue().value_or(0);
}

// Searches the raw runs, not the flattened text, and wants one run with exactly `range`: a longer
// run that merely covers it does not count.
bool hasSpellingRun(const StylingRuns &runs, Range range)
{
    return std::any_of(runs.begin(), runs.end(), [&](const StylingRun &run) {
        return run.range == range && run.attributes.value(Name::spellingState).intValue() == 0;
    });
}

// Every unit of `range` in the marker font, clear, pulled back by its own advance: it takes no width.
void expectNoWidth(const platform::AttributedString &styled, Range range, const platform::Font &markerFont)
{
    for (qsizetype i = range.location; i < range.end(); ++i) {
        SCOPED_TRACE(testing::Message() << "unit " << i);
        const platform::Attributes at = styled.attributes(i);
        EXPECT_TRUE(isClear(at));
        EXPECT_EQ(at.value(Name::font).fontValue(), markerFont);
        // Measured one unit at a time, because kern is added to the advance of the single unit
        // that carries it. Each unit has to cancel itself; one lump sum over the range would fail
        // here.
        EXPECT_DOUBLE_EQ(kernOf(at), -markerFont.width(styled.string().mid(i, 1)));
    }
}

// Both passes, as the pipeline runs them after the syntax-tree styler.
StylingRuns latexRuns(const MarkdownStyler::StylingContext &context, qsizetype caret = -1)
{
    // The tree's runs feed the inline pass, which reads the surrounding fonts from them, but they
    // are not returned. What a test flattens is therefore only what the two formula passes add.
    const StylingRuns tree = MarkdownASTStyler::style(context.nsText, context.baseFont, caret, context.configuration,
                                                      {});
    StylingRuns runs = MarkdownStyler::styleBlockLatex(context);
    const StylingRuns inlineRuns = MarkdownStyler::styleInlineLatex(context, tree);
    runs.insert(runs.end(), inlineRuns.begin(), inlineRuns.end());
    return runs;
}

} // namespace

TEST(LatexPasses, FormulasLeftAsSourceHaveMutedDelimiters)
{
    struct Row {
        const char *name;
        QString text;
        // -1 stands for no caret. The other values lie inside the formula: in "see $x^2$ here" the
        // formula covers offsets 4 to 8, so 6 is on the "^".
        qsizetype caret;
        bool defaultRenderer;
        // Tells the two ways of ending up with source apart: the pass gives up before calling the
        // renderer, or calls it and gets nothing back.
        bool rendererAsked;
    };
    const Row rows[] = {
        {"display, default renderer", "$$\n\\frac{a}{b}\n$$", -1, true, false},
        {"display, caret inside", "$$\n\\frac{a}{b}\n$$", 5, false, false},
        {"display, only blanks", "$$ \n \n $$", -1, false, false},
        {"display, renderer gives nothing", "$$\n\\bad\n$$", -1, false, true},
        {"inline, default renderer", "see $x^2$ here", -1, true, false},
        {"inline, caret inside", "see $x^2$ here", 6, false, false},
        {"inline, renderer gives nothing", "see $\\bad$ here", -1, false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeMedia media;
        // Must happen before `context()` is called, so that the context is built with the replaced
        // renderer. The fake is then out of the services and its call list stays empty.
        if (row.defaultRenderer)
            media.configuration.services.latex = MarkdownEditorServices::defaultValue().latex;
        const auto context = media.context(row.text, row.caret);
        // Every row's text has to yield a formula token, since the found iterator is dereferenced
        // straight away. Keep that in mind when adding rows.
        const MarkdownToken &formula = *std::find_if(context.tokens.begin(), context.tokens.end(), [](const auto &t) {
            return t.kind == MarkdownTokenKind::blockLatex || t.kind == MarkdownTokenKind::inlineLatex;
        });
        const StylingRuns runs = latexRuns(context, row.caret);
        EXPECT_EQ(media.latex->calls.empty(), !row.rendererAsked);
        // Spelling marks are switched off over the whole formula, delimiters included, even when
        // no picture replaces it.
        EXPECT_TRUE(hasSpellingRun(runs, formula.range));
        const platform::AttributedString styled = flattened(row.text, runs);
        for (const Range &marker : formula.markerRanges) {
            for (qsizetype i = marker.location; i < marker.end(); ++i)
                EXPECT_EQ(styled.attributes(i).value(Name::foregroundColor).colorValue(),
                          media.configuration.theme.mutedText);
        }
        // The formula text itself keeps what the other stylers gave it: no picture, no kern.
        for (qsizetype i = formula.contentRange.location; i < formula.contentRange.end(); ++i) {
            EXPECT_FALSE(styled.attributes(i).contains(AttributeKey::latexRenderedImage()));
            // `contains` rather than `kernOf`, since a kern of 0 would already mean that the pass
            // had touched the text.
            EXPECT_FALSE(styled.attributes(i).contains(Name::kern));
        }
    }
}

TEST(LatexPasses, DisplayFormulaBecomesACentredBlockPicture)
{
    FakeMedia media;
    const QString text = "Intro\n$$\n  \\frac{a}{b}\n$$\nOutro";
    const auto context = media.context(text);
    const StylingRuns runs = latexRuns(context);
    // Fatal, because the next lines index into the list.
    ASSERT_EQ(media.latex->calls.size(), 1u);
    EXPECT_EQ(media.latex->calls[0].latex, "\\frac{a}{b}"); // trimmed
    EXPECT_DOUBLE_EQ(media.latex->calls[0].fontSize, 14);

    const platform::AttributedString styled = flattened(text, runs);
    // Offset 11, the backslash, not the content's start at 8: the picture hangs on the first
    // character left after trimming the newline and the two blanks.
    const qsizetype anchor = text.indexOf("\\frac");
    const platform::Attributes at = styled.attributes(anchor);
    EXPECT_TRUE(at.contains(AttributeKey::latexRenderedImage()));
    EXPECT_EQ(at.value(AttributeKey::latexImageBounds()).rectValue(), QRectF(0, -3, 40, 12));
    EXPECT_EQ(at.value(AttributeKey::latexIsBlock()).boolValue(), true);
    const auto style = at.value(Name::paragraphStyle).paragraphStyleValue();
    ASSERT_TRUE(style.has_value());
    EXPECT_EQ(style->alignment, platform::TextAlignment::center);
    EXPECT_DOUBLE_EQ(style->paragraphSpacingBefore, 16);
    EXPECT_GE(style->paragraphSpacing, 20);
    // Everything else of the formula, delimiters included, is hidden; the text around is untouched.
    const qsizetype start = text.indexOf("$$");
    // One past the closing "$$". Here the loop runs over offsets 6 to 24 and skips 11, so the
    // inner newlines and the indentation must be clear as well.
    const qsizetype end = text.lastIndexOf("$$") + 2;
    for (qsizetype i = start; i < end; ++i) {
        if (i != anchor) {
            EXPECT_TRUE(isClear(styled.attributes(i))) << i;
        }
    }
    EXPECT_TRUE(styled.attributes(0).isEmpty());
    EXPECT_TRUE(styled.attributes(text.size() - 1).isEmpty());
}

TEST(LatexPasses, DisplayFormulaSharingItsLineOrInCodeGetsOnlyWhatItMust)
{
    FakeMedia media;
    {
        const QString text = "$$x^2$$ and more";
        const auto context = media.context(text);
        // The block pass alone, so that the single run counted below cannot come from the inline
        // pass.
        const StylingRuns runs = MarkdownStyler::styleBlockLatex(context);
        ASSERT_EQ(runs.size(), 1u);
        // The run is compared with its own range, so this checks what the run carries, not where
        // it lies.
        EXPECT_TRUE(hasSpellingRun(runs, runs[0].range));
    }
    for (const QString &text : {QString("```\n$$\nx^2\n$$\n```"), QString("a `$x^2$` b")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(latexRuns(media.context(text)).empty());
    }
    // A formula in a table cell is left to the table pass.
    const QString table = "| a | b |\n|---|---|\n| $x^2$ | c |";
    EXPECT_TRUE(MarkdownStyler::styleInlineLatex(media.context(table)).empty());
    // Holds for the whole test, since one fake serves all its cases: none of the shared-line, code
    // or table formulas may reach the renderer.
    EXPECT_TRUE(media.latex->calls.empty());
}

TEST(LatexPasses, InlineFormulaSitsOnOneAnchorWithItsSourceHidden)
{
    FakeMedia media;
    const QString text = "see $x^2$ here";
    const auto context = media.context(text);
    const StylingRuns runs = latexRuns(context);
    ASSERT_EQ(media.latex->calls.size(), 1u);
    EXPECT_EQ(media.latex->calls[0].latex, "x^2");
    EXPECT_DOUBLE_EQ(media.latex->calls[0].fontSize, 14);
    // Offsets 4 to 8, both "$" included.
    EXPECT_TRUE(hasSpellingRun(runs, Range(4, 5)));

    const platform::AttributedString styled = flattened(text, runs);
    const platform::Font &marker = context.latexMarkerFont;
    const platform::Attributes anchor = styled.attributes(5);
    EXPECT_TRUE(anchor.contains(AttributeKey::latexRenderedImage()));
    EXPECT_FALSE(anchor.contains(AttributeKey::latexIsBlock()));
    EXPECT_EQ(anchor.value(AttributeKey::latexImageBounds()).rectValue(), QRectF(0, -3, 40, 12));
    EXPECT_EQ(anchor.value(Name::font).fontValue(), marker);
    // The anchor's own advance plus this kern comes to 40, the picture's width, so the text after
    // the formula starts where the picture ends.
    EXPECT_DOUBLE_EQ(kernOf(anchor), 40 - marker.width("x"));
    expectNoWidth(styled, Range(6, 2), marker); // "^2"
    expectNoWidth(styled, Range(4, 1), marker); // opening "$"
    const platform::Attributes closing = styled.attributes(8);
    EXPECT_TRUE(isClear(closing));
    // The closing "$" gets no marker font, unlike the opening one. It keeps the font it already
    // has, so its kern is measured in the base font.
    EXPECT_FALSE(closing.contains(Name::font));
    EXPECT_DOUBLE_EQ(kernOf(closing), -context.baseFont.width("$"));
    EXPECT_TRUE(styled.attributes(9).isEmpty());
}

TEST(LatexPasses, SizeAndClosingDelimiterFollowTheFontAround)
{
    struct Row {
        QString text;
        double scale;
    };
    // Expected sizes from the base size of 14: 21 for level two, 9.38 for level six, 28 for level
    // one and 14 for bold text. Had the configured multiplier of 3 been used, every heading would
    // give 42.
    const Row rows[] = {
        {"## Area $x^2$", 1.5}, {"###### Area $x^2$", 0.67}, {"# Area $x^2$", 2.0}, {"**bold $x^2$**", 1.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        FakeMedia media;
        // The fixed scale holds whatever the configured heading sizes are.
        media.configuration.headings.fontMultipliers = {3, 3, 3, 3, 3, 3};
        const auto context = media.context(row.text);
        const StylingRuns tree = MarkdownASTStyler::style(row.text, context.baseFont, -1, media.configuration, {});
        const StylingRuns runs = MarkdownStyler::styleInlineLatex(context, tree);
        ASSERT_EQ(media.latex->calls.size(), 1u);
        EXPECT_NEAR(media.latex->calls[0].fontSize, 14 * row.scale, 1e-9);
        // The closing "$" is pulled back by its own width in the font it carries.
        const qsizetype closing = row.text.lastIndexOf('$');
        const platform::Font carried = flattened(row.text, tree).attributes(closing).value(Name::font).fontValue().value();
        // Keeps the row meaningful: if the carried font equalled the base font, the next check
        // could not tell which of the two was measured.
        EXPECT_NE(carried, context.baseFont);
        EXPECT_DOUBLE_EQ(kernOf(flattened(row.text, runs).attributes(closing)), -carried.width("$"));
    }
}

TEST(LatexPasses, QuotedFormulasAreDrawnInTheMutedColour)
{
    FakeMedia media;
    const platform::Color muted = media.configuration.theme.mutedText;
    // Both colours are set away from the theme's defaults, so that a mix-up of light, dark and
    // muted shows.
    media.configuration.theme.latexLightModeText = platform::Color::srgb(1, 0, 0);
    media.configuration.theme.latexDarkModeText = platform::Color::srgb(0, 1, 0);
    MarkdownStyler::styleInlineLatex(media.context("> quoted $x^2$\n\nplain $y^2$"));
    // Calls come in document order, the quoted formula first. The blank line ends the quote, so
    // the second formula goes back to the theme's formula colours.
    ASSERT_EQ(media.latex->calls.size(), 2u);
    EXPECT_EQ(media.latex->calls[0].lightText, muted);
    EXPECT_EQ(media.latex->calls[0].darkText, muted);
    EXPECT_EQ(media.latex->calls[1].lightText, platform::Color::srgb(1, 0, 0));
    EXPECT_EQ(media.latex->calls[1].darkText, platform::Color::srgb(0, 1, 0));
}
