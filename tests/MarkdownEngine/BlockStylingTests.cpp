/*
 * Checks which attributes the styler puts on each block of a Markdown text for a given caret
 * position. Most tests walk a table of cases: each builds a `Styled` from text, caret and
 * configuration, then compares the attributes over expected ranges with values taken from its
 * `ctx` or worked out by hand. Ranges and carets count UTF-16 units, and a caret of -1 stands for
 * no caret in the text. A few tests call the styler's functions directly, to give them input of
 * their own or to look at the pieces they return. The recurring question is whether the Markdown
 * markers are shown, which depends on where the caret is.
 */
#include "StylerTestSupport.h"

#include "MarkdownEngine/MarkdownAST.h"
#include "MarkdownEngine/MarkdownAttributeKeys.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"

#include <cmath>

using namespace md;
using namespace Qt::StringLiterals;
using namespace md::testing;
using platform::AttributeValue;
using platform::Color;
using platform::Font;
using platform::Range;
namespace Name = platform::AttributeName;
namespace Key = md::AttributeKey;

namespace {

/// A highlighter that records what it is asked and colours the first two units of the code.
class RecordingHighlighter final : public SyntaxHighlighter {
public:
    Font font(double size) override { return Font::monospacedSystemFont(size); }
    Color codeBlockBackgroundColor() override { return Color::srgb(0.9, 0.9, 0.8); }
    // Stores its arguments so that a test can check them after styling. The code must have at
    // least two units, because the colour is put on the first two without a check.
    std::optional<platform::AttributedString> highlight(const QString &code, const std::optional<QString> &language) override
    {
        codes.push_back(code);
        languages.push_back(language);
        platform::AttributedString result(code);
        result.addAttribute(Name::foregroundColor, keyword, Range(0, 2));
        // This font differs on purpose from the code font: the code block test expects `codeFont`
        // over the whole block, so it fails if the highlighter's font gets through.
        result.addAttribute(Name::font, Font::boldSystemFont(30), Range(0, code.size()));
        return result;
    }
    std::optional<QString> appearanceChangeNotification() const override { return std::nullopt; }

    const Color keyword = Color::srgb(1, 0, 0);
    std::vector<QString> codes;
    std::vector<std::optional<QString>> languages;
};

// The caller keeps its own pointer to the highlighter and reads the recorded calls through it once
// the text is styled.
MarkdownEditorConfiguration withHighlighter(const std::shared_ptr<RecordingHighlighter> &highlighter)
{
    MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::defaultValue();
    configuration.services.syntaxHighlighter = highlighter;
    return configuration;
}

// Fixes the indent per level at 18, the number that the list test's expected indents are computed
// from.
MarkdownEditorConfiguration appListConfiguration()
{
    MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::defaultValue();
    configuration.lists.indentPerLevel = 18;
    return configuration;
}

// A position without a paragraph style yields a default one, so a check for a value other than the
// default also shows that a style was set.
platform::ParagraphStyle paragraphStyleAt(const Styled &styled, qsizetype index)
{
    return styled.at(Name::paragraphStyle, index).paragraphStyleValue().value_or(platform::ParagraphStyle());
}

} // namespace

TEST(StylerContext, FontsAndMetricsComeFromTheBaseFontAndConfiguration)
{
    MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::defaultValue();
    struct Case {
        double baseSize;
        double codeScale;
        double codeSize;
    };
    // The code size is rounded half away from zero.
    const Case cases[] = {{13, 0.85, 11}, {15, 0.9, 14}, {14, 0.85, 12}, {10, 0.85, 9}};
    // The products are 11.05, 13.5, 11.9 and 8.5. The last one settles the rounding rule: 8.5 must
    // become 9, where rounding half to even would give 8.
    for (const Case &c : cases) {
        configuration.codeBlock.fontSizeScale = c.codeScale;
        const Font base = Font::withFamily(QStringLiteral("DejaVu Sans"), c.baseSize);
        const MarkdownASTStyler::Ctx ctx = MarkdownASTStyler::makeCtx(u"x"_s, base, 0, configuration, {}, std::nullopt);
        EXPECT_EQ(ctx.codeFont.pointSize(), c.codeSize) << c.baseSize << " x " << c.codeScale;
        EXPECT_EQ(ctx.baseLineHeight, std::ceil(base.lineHeight()));
        // The spacing is derived from the line height after that was rounded up, and is then
        // rounded up itself: a line height of 17 gives 5.1 and so 6.
        EXPECT_EQ(ctx.baseParagraphSpacing, std::ceil(0.3 * ctx.baseLineHeight));
        // Markers that are hidden stay in the text and are set in this tiny font, so offsets in
        // the text do not change when they collapse.
        EXPECT_EQ(ctx.inlineMarkerFont.pointSize(), 0.1);
        EXPECT_EQ(ctx.fontName, base.familyName());
        EXPECT_EQ(ctx.codeParagraphStyle.lineBreakMode, platform::LineBreakMode::byCharWrapping);
        EXPECT_EQ(ctx.codeParagraphStyle.headIndent, 12);
        EXPECT_EQ(ctx.codeParagraphStyle.tailIndent, -12);
        EXPECT_EQ(ctx.codeParagraphStyle.paragraphSpacingBefore, 2);
        EXPECT_EQ(ctx.codeParagraphStyle.minimumLineHeight, std::ceil(ctx.codeFont.lineHeight()));
        // Equal minimum and maximum pin every code line to one height.
        EXPECT_EQ(ctx.codeParagraphStyle.maximumLineHeight, ctx.codeParagraphStyle.minimumLineHeight);
    }
    // A family that is not installed falls back to the system font at the same sizes.
    const Font missing = Font::withFamily(QStringLiteral("No Such Family 123"), 14);
    const MarkdownASTStyler::Ctx ctx = MarkdownASTStyler::makeCtx(u"x"_s, missing, 0, configuration, {}, std::nullopt);
    EXPECT_EQ(ctx.baseFont.pointSize(), 14);
    EXPECT_EQ(ctx.inlineMarkerFont.pointSize(), 0.1);
}

TEST(BlockStyling, HeadingSizesSpacingAndMarkers)
{
    // `size` is the base size times the level's multiplier, and `spacingBefore` is a fraction of
    // that heading size, not of the base size: level 2 gives 14 * 1.5 = 21 and then 21 * 0.3.
    struct Case {
        const char16_t *text;
        qsizetype caret;
        double size;
        double spacingBefore;
        bool markersCollapsed;
    };
    // Base 14 points, multipliers 2, 1.5, 1.17, 1, 0.83, 0.67 and spacings 0.35 ... 0.1.
    const Case cases[] = {
        {u"# Title\nx", 9, 28, 28 * 0.35, true},
        {u"# Title\nx", 3, 28, 28 * 0.35, false},
        {u"# Title\nx", 7, 28, 28 * 0.35, false}, // right after the last letter, before the line feed
        {u"# Title\nx", 8, 28, 28 * 0.35, true},  // after the line feed
        {u"### Title\nx", 0, 14 * 1.17, 14 * 1.17 * 0.25, false},
        {u"###### Title\nx", -1, 14 * 0.67, 14 * 0.67 * 0.1, true},
        {u"  ## Title\r\nx", 12, 21, 21 * 0.3, true},
    };
    // The caret counts as on the heading up to and including the position before its line break.
    // In "# Title\nx" that is 7, while 8 already belongs to the next line. In the "\r\n" case the
    // next line starts at 12, after both units of the break.
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const Styled styled(text, c.caret);
        // The first "#" and the "T" of the title bound the markers, so every text needs a title
        // starting with "T". For "  ## Title" they are 2 and 5, giving the two hashes and the
        // blank after them; the leading blanks are left out.
        const qsizetype hashes = text.indexOf(u'#');
        const qsizetype title = text.indexOf(u'T');
        const std::string where = "heading case";
        const Font font = styled.at(Name::font, title).fontValue().value_or(Font());
        EXPECT_DOUBLE_EQ(font.pointSize(), c.size) << text.toStdString();
        EXPECT_TRUE(font.isBold()) << text.toStdString();
        const platform::ParagraphStyle style = paragraphStyleAt(styled, title);
        EXPECT_DOUBLE_EQ(style.paragraphSpacingBefore, c.spacingBefore) << text.toStdString();
        EXPECT_EQ(style.paragraphSpacing, styled.ctx.baseParagraphSpacing);
        // The line height is rounded up from the heading's own font and has one added, so it grows
        // with the level's size.
        EXPECT_EQ(style.minimumLineHeight, std::ceil(font.lineHeight()) + 1);
        EXPECT_EQ(style.maximumLineHeight, style.minimumLineHeight);
        EXPECT_EQ(style.headIndent, 0);
        const Range markers(hashes, title - hashes);
        expectOver(styled, markers, Name::foregroundColor, styled.ctx.config.theme.headingMarker, where);
        // Collapsed markers have the tiny font together with a kern of -0.1. Shown markers have
        // the font of the title and no kern at all; only their colour stays that of a marker in
        // both states.
        if (c.markersCollapsed) {
            expectOver(styled, markers, Name::font, styled.ctx.inlineMarkerFont, where);
            expectOver(styled, markers, Name::kern, -0.1, where);
        } else {
            expectOver(styled, markers, Name::font, font, where);
            expectOver(styled, markers, Name::kern, absent, where);
        }
        // The line after the heading is body text.
        expectOver(styled, Range(text.size() - 1, 1), Name::paragraphStyle, absent, where);
    }
}

TEST(BlockStyling, HeadingLevelsOutsideTheTableAreClamped)
{
    const QString text = u"# Title"_s;
    // The context is built directly because `styleBlock` is called here without the parser, on a
    // node whose level has been altered.
    const MarkdownASTStyler::Ctx ctx = MarkdownASTStyler::makeCtx(text, testFont(), -1,
                                                                   MarkdownEditorConfiguration::defaultValue(), {}, std::nullopt);
    struct Case {
        int level;
        double size;
        double spacingBefore;
    };
    // Levels below 1 take the values of level 1, which are 28 points, and levels above 6 take
    // those of level 6, which are 14 * 0.67 points.
    for (const Case &c : {Case {0, 28, 28 * 0.35}, Case {7, 14 * 0.67, 14 * 0.67 * 0.1}, Case {-3, 28, 28 * 0.35}}) {
        // The node is first made from real heading text so that its other fields are valid, and
        // only then gets a level that one to six hashes cannot give.
        BlockNode heading = MarkdownAST::headingNode(text, Range(0, text.size()));
        heading.level = c.level;
        StylingRuns runs;
        MarkdownASTStyler::styleBlock(heading, ctx.baseFont, ctx, runs);
        // The checks below rely on the order of the runs: the paragraph style comes first and the
        // font second. The assertion stops the test before an index could go out of range.
        ASSERT_GE(runs.size(), 2u);
        EXPECT_DOUBLE_EQ(runs[0].attributes.value(Name::paragraphStyle).paragraphStyleValue()->paragraphSpacingBefore,
                         c.spacingBefore)
            << c.level;
        EXPECT_DOUBLE_EQ(runs[1].attributes.value(Name::font).fontValue()->pointSize(), c.size) << c.level;
    }
}

TEST(BlockStyling, QuotedLinesIndentByLevelAndShowMarkersOnTheCaretLine)
{
    // `markers` runs from the first ">" to the start of the content, including blanks between and
    // after the signs: "> > a" has markers {0, 4} and depth 2. Blanks before the first ">" are not
    // part of it, so "   >\ta" starts at 3.
    struct Case {
        const char16_t *text;
        qsizetype caret;
        Range markers;
        Range content;
        int depth;
        bool markersShown;
    };
    const Case cases[] = {
        {u"> quote", -1, {0, 2}, {2, 5}, 1, false},
        {u"> quote", 4, {0, 2}, {2, 5}, 1, true},
        {u"> quote", 7, {0, 2}, {2, 5}, 1, true},
        {u">> a", -1, {0, 3}, {3, 1}, 2, false},
        {u"> > a", -1, {0, 4}, {4, 1}, 2, false},
        {u"   >\ta", -1, {3, 2}, {5, 1}, 1, false},
        {u"> 😀\r\nx", 6, {0, 2}, {2, 2}, 1, false}, // the caret after the line break is on the next line
        {u"> 😀\r\nx", 4, {0, 2}, {2, 2}, 1, true},
    };
    const Color clear = Color::clear();
    // The emoji takes two units, so in "> 😀\r\nx" the content is {2, 2} and the line ends at 4. A
    // caret at 4 still shows the marker, while 6 is the start of the next line.
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const Styled styled(text, c.caret);
        const Color muted = styled.ctx.config.theme.mutedText;
        const std::string where = "quote";
        // Starts at 0 and not at the marker, because the quote level also covers blanks that stand
        // before ">".
        const Range line(0, c.content.end());
        expectOver(styled, c.content, Name::foregroundColor, muted, where);
        expectOver(styled, c.markers, Name::foregroundColor, c.markersShown ? muted : clear, where);
        // An empty value stands for an attribute that is not set: a shown marker gets no font of
        // its own. A hidden one is both clear and tiny.
        expectOver(styled, c.markers, Name::font, c.markersShown ? AttributeValue() : AttributeValue(styled.ctx.inlineMarkerFont),
                   where);
        // Unlike the markers of a heading, those of a quote have no kern even when hidden.
        expectOver(styled, c.markers, Name::kern, absent, where);
        expectOver(styled, line, Key::blockquoteLevel(), qint64(c.depth), where);
        // The line break carries the paragraph style but no level.
        expectOver(styled, Range(line.end(), text.size() - line.end()), Key::blockquoteLevel(), absent, where);
        const platform::ParagraphStyle style = paragraphStyleAt(styled, 0);
        // Depth 1 gives 27 and depth 2 gives 45. Both indents are equal, so wrapped lines align
        // with the first one.
        EXPECT_EQ(style.firstLineHeadIndent, c.depth * 18 + 9) << text.toStdString();
        EXPECT_EQ(style.headIndent, c.depth * 18 + 9) << text.toStdString();
        EXPECT_EQ(style.minimumLineHeight, styled.ctx.baseLineHeight);
        EXPECT_EQ(style.maximumLineHeight, styled.ctx.baseLineHeight);
    }
}

TEST(BlockStyling, QuoteSpacingFollowsTheLastLineAndFourBlanksAreNoQuote)
{
    // The lines start at 0, 4 and 8. Only the last has spacing after it, which keeps the lines of
    // one quote together and sets the quote apart from what follows.
    const QString text = u"> a\n> b\n> c"_s;
    const Styled styled(text, -1);
    EXPECT_EQ(paragraphStyleAt(styled, 0).paragraphSpacing, 0);
    EXPECT_EQ(paragraphStyleAt(styled, 4).paragraphSpacing, 0);
    EXPECT_EQ(paragraphStyleAt(styled, 8).paragraphSpacing, styled.ctx.baseParagraphSpacing);

    // Only three blanks may stand before ">".
    const QString indented = u"    > a"_s;
    StylingRuns runs;
    // Called directly because the block split does not yield a quote for a line with four leading
    // blanks. The function has to apply the limit itself and add no runs.
    MarkdownASTStyler::styleBlockquote(Range(0, indented.size()),
                                       MarkdownASTStyler::makeCtx(indented, testFont(), -1,
                                                                  MarkdownEditorConfiguration::defaultValue(), {}, std::nullopt),
                                       runs);
    EXPECT_TRUE(runs.empty());
}

TEST(BlockStyling, ListItemsHangTheirTextAndDrawBulletsAndBoxesAwayFromTheCaret)
{
    // `contentStart` is where the item's text begins, after the box if there is one: 2 for "-
    // item" and 6 for "- [x] done". From that position on the caret is in the text and the marker
    // stays hidden; before it the source is shown.
    struct Case {
        const char16_t *text;
        qsizetype caret;
        qsizetype contentStart;
        double boxSpacing;
        int level;
        bool markerHidden;
        std::optional<bool> box;  // TaskCheckbox on the box, when drawn
        bool bullet;              // BulletListMarker on the marker
        bool struck;              // the text after the box struck through
    };
    const Case cases[] = {
        {u"- item", -1, 2, 0, 0, true, std::nullopt, true, false},
        {u"- item", 2, 2, 0, 0, true, std::nullopt, true, false}, // the caret at the text start
        {u"- item", 0, 2, 0, 0, false, std::nullopt, false, false},
        {u"- item", 1, 2, 0, 0, false, std::nullopt, false, false},
        {u"\t* item", -1, 3, 0, 1, true, std::nullopt, true, false},
        {u"    + item", -1, 6, 0, 2, true, std::nullopt, true, false},
        {u"1. item", -1, 3, 0, 0, false, std::nullopt, false, false}, // numbers stay visible
        {u"- [x] done", -1, 6, 0, 0, true, true, false, true},
        {u"- [ ] todo", -1, 6, 3, 0, true, false, false, false},
        {u"- [x] done", 5, 6, 0, 0, false, std::nullopt, false, false}, // right after "]": source
        {u"- [x] done", 0, 6, 0, 0, false, std::nullopt, false, false},
        {u"- [x] done", 6, 6, 0, 0, true, true, false, true},
        {u"1. [X] done\r\n", -1, 7, 0, 0, true, true, false, true},
    };
    const MarkdownEditorConfiguration configuration = appListConfiguration();
    const Color clear = Color::clear();
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const Styled styled(text, c.caret, configuration);
        const std::string where = "list item";
        qsizetype markerStart = 0;
        // Finds the marker behind its indentation. In the cases one tab makes level 1 and four
        // blanks make level 2.
        while (text[markerStart] == u' ' || text[markerStart] == u'\t')
            ++markerStart;
        const qsizetype boxStart = text.indexOf(u'[');
        // Ends one unit before the box or the text, leaving out the single blank there. "1. [X]
        // done" has its box at 3, so the marker is {0, 2}, the number with its dot.
        const Range marker(markerStart, (boxStart >= 0 ? boxStart : c.contentStart) - 1 - markerStart);
        const platform::ParagraphStyle style = paragraphStyleAt(styled, 0);
        // Measured from the marker to the start of the text, so it includes the box and the blanks
        // but not the indentation.
        const double w = styled.ctx.baseFont.width(text.mid(markerStart, c.contentStart - markerStart));
        EXPECT_EQ(style.firstLineHeadIndent, 18) << text.toStdString();
        // Wrapped lines hang under the item's text: the base indent, the indent of the level, the
        // width before the text and, for the unchecked box, 3 more. The first line's indent is 18
        // at every level.
        EXPECT_DOUBLE_EQ(style.headIndent, 18 + c.level * 18 + w + c.boxSpacing) << text.toStdString();
        EXPECT_TRUE(style.tabStops.empty());
        // With no tab stops of its own, the line has tabs at this interval, which equals the
        // indent of one level.
        EXPECT_EQ(style.defaultTabInterval, 18);
        EXPECT_EQ(style.minimumLineHeight, styled.ctx.baseLineHeight + 2);

        // A hidden marker does not always get a bullet: when a box is drawn the marker is only
        // cleared, and that holds for a numbered item too.
        expectOver(styled, marker, Name::foregroundColor, c.markerHidden ? AttributeValue(clear) : absent, where);
        expectOver(styled, marker, Key::bulletListMarker(), c.bullet ? AttributeValue(true) : absent, where);
        if (boxStart >= 0) {
            const Range box(boxStart, 3);
            expectOver(styled, box, Key::taskCheckbox(), c.box ? AttributeValue(*c.box) : absent, where);
            expectOver(styled, box, Name::foregroundColor, c.box ? AttributeValue(clear) : absent, where);
            // Reaches to the end of the text, so for a checked item the strikethrough has to cover
            // the blank after the box and also a trailing line break.
            const Range rest(box.end(), text.size() - box.end());
            expectOver(styled, rest, Name::strikethroughStyle, c.struck ? AttributeValue(qint64(1)) : absent, where);
            expectOver(styled, rest, Name::strikethroughColor,
                       c.struck ? AttributeValue(styled.ctx.config.theme.strikethroughColor) : absent, where);
        }
    }
}

TEST(BlockStyling, ListsWithoutHelpersKeepOnlyTheirInlineStyling)
{
    MarkdownEditorConfiguration configuration = appListConfiguration();
    configuration.lists.helpersEnabled = false;
    // The bold text is there to show that inline styling goes on: its "**" at 6 is still collapsed
    // by the kern, while marker, box and paragraph style stay untouched.
    const Styled styled(u"- [x] **done**"_s, -1, configuration);
    expectAll(styled, {
                          {{0, 14}, Name::paragraphStyle, absent},
                          {{0, 1}, Name::foregroundColor, absent},
                          {{2, 3}, Key::taskCheckbox(), absent},
                          {{6, 2}, Name::kern, -0.1},
                      });
    EXPECT_TRUE(styled.at(Name::font, 9).fontValue()->isBold());
}

TEST(BlockStyling, CodeBlockPieces)
{
    // The three pieces adjoin and add up to `fenced`: {0, 6}, {6, 6} and {12, 3} make {0, 15}. The
    // breaks after the opening line and after the code belong to those pieces, but the one after
    // the closing fence is in none.
    struct Case {
        const char16_t *text;
        Range opening;
        Range content;
        Range closing;
        Range fenced;
        std::optional<QString> language;
    };
    // The language is what follows the first three backticks, so "````" yields "`", and blanks
    // alone yield no language. Without a closing fence, the closing piece is an empty range at the
    // end of the block, as {8, 0} for "```\ncode"; a line of two backticks does not close it.
    const Case cases[] = {
        {u"```sh\nls -a\n```", {0, 6}, {6, 6}, {12, 3}, {0, 15}, u"sh"_s},
        {u"```js\r\nx\r\n```\r\n", {0, 7}, {7, 3}, {10, 3}, {0, 13}, u"js"_s},
        {u"````\nx\n`````", {0, 5}, {5, 2}, {7, 5}, {0, 12}, u"`"_s},
        {u"```  \nx\n```", {0, 6}, {6, 2}, {8, 3}, {0, 11}, std::nullopt},
        // Unclosed at the end of the document: every line after the opening one is code.
        {u"```\ncode", {0, 4}, {4, 4}, {8, 0}, {0, 8}, std::nullopt},
        {u"```\ncode\n", {0, 4}, {4, 5}, {9, 0}, {0, 9}, std::nullopt},
        {u"```\na\n``b", {0, 4}, {4, 5}, {9, 0}, {0, 9}, std::nullopt},
        {u"```", {0, 3}, {3, 0}, {3, 0}, {0, 3}, std::nullopt},
        {u"```py", {0, 5}, {5, 0}, {5, 0}, {0, 5}, u"py"_s},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // The whole text is passed as the block's range, so every expected position is also an
        // offset in the text.
        const MarkdownASTStyler::CodeBlockParts parts = MarkdownASTStyler::codeBlockParts(Range(0, text.size()), text);
        EXPECT_EQ(parts.openingFenceRange, c.opening) << text.toStdString();
        EXPECT_EQ(parts.codeContentRange, c.content) << text.toStdString();
        EXPECT_EQ(parts.closingFenceRange, c.closing) << text.toStdString();
        EXPECT_EQ(parts.fencedBlockRange, c.fenced) << text.toStdString();
        EXPECT_EQ(parts.fenceLanguage, c.language) << text.toStdString();
    }
}

TEST(BlockStyling, CodeBlocksTakeCodeFontBackgroundAndHighlighterColours)
{
    // Here the caret reveals both fences from anywhere in the block: 8 is inside the code and 15
    // is right after the closing fence. 16 is on the next line and hides them.
    struct Case {
        const char16_t *text;
        qsizetype caret;
        Range opening;
        Range content;
        Range closing;
        QString code;
        std::optional<QString> language;
        bool fencesShown;
    };
    const Case cases[] = {
        {u"```sh\nls -a\n```\n\nafter", -1, {0, 6}, {6, 6}, {12, 3}, u"ls -a\n"_s, u"sh"_s, false},
        {u"```sh\nls -a\n```\n\nafter", 8, {0, 6}, {6, 6}, {12, 3}, u"ls -a\n"_s, u"sh"_s, true},
        {u"```sh\nls -a\n```\n\nafter", 15, {0, 6}, {6, 6}, {12, 3}, u"ls -a\n"_s, u"sh"_s, true},
        {u"```sh\nls -a\n```\n\nafter", 16, {0, 6}, {6, 6}, {12, 3}, u"ls -a\n"_s, u"sh"_s, false},
        // The last line of an unclosed block is code, not a fence.
        {u"para\n\n```\nlast", 0, {6, 4}, {10, 4}, {14, 0}, u"last"_s, std::nullopt, false},
    };
    for (const Case &c : cases) {
        // A new highlighter for each case keeps its record down to the calls of that one styling.
        auto highlighter = std::make_shared<RecordingHighlighter>();
        const QString text = QString::fromUtf16(c.text);
        const Styled styled(text, c.caret, withHighlighter(highlighter));
        const MarkdownASTStyler::Ctx &ctx = styled.ctx;
        const std::string where = "code block";
        const Range fenced(c.opening.location, c.closing.end() - c.opening.location);
        // The highlighter's colour is relative to the code it was given, so its first two units
        // must land at the start of the content and not at the start of the block. The code after
        // them keeps no colour, and text behind the block gets no font.
        expectAll(styled,
                  {
                      {fenced, Name::font, ctx.codeFont},
                      {fenced, Name::backgroundColor, highlighter->codeBlockBackgroundColor()},
                      {fenced, Name::paragraphStyle, ctx.codeParagraphStyle},
                      {fenced, Name::spellingState, qint64(0)},
                      {c.opening, Name::foregroundColor, c.fencesShown ? ctx.config.theme.mutedText : Color::clear()},
                      {c.closing, Name::foregroundColor, c.fencesShown ? ctx.config.theme.mutedText : Color::clear()},
                      {Range(c.content.location, 2), Name::foregroundColor, highlighter->keyword},
                      {Range(c.content.location + 2, c.content.length - 2), Name::foregroundColor, absent},
                      {Range(fenced.end(), text.size() - fenced.end()), Name::font, absent},
                  },
                  where);
        // The block must be highlighted exactly once. The code handed over ends with its line
        // break and contains neither fence; the indexed checks need the entry that this asserts.
        ASSERT_EQ(highlighter->codes.size(), 1u);
        EXPECT_EQ(highlighter->codes[0], c.code);
        EXPECT_EQ(highlighter->languages[0], c.language);
    }
}

TEST(BlockStyling, ThematicBreaksHideForTheRuleAwayFromTheCaret)
{
    // `rule` is the whole line without its break, blanks included: "  ___  " after "x\n\n" gives
    // {3, 7}.
    struct Case {
        const char16_t *text;
        qsizetype caret;
        Range rule;
        bool drawn;
    };
    const Case cases[] = {
        {u"---\nx", 3, {0, 3}, false}, // right after the third "-"
        {u"---\nx", 4, {0, 3}, true},
        {u"---\nx", 0, {0, 3}, false},
        {u"---\nx", -1, {0, 3}, true},
        {u"***\r\nx", 5, {0, 3}, true},
        {u"x\n\n  ___  \ny", 0, {3, 7}, true},
    };
    // The caret right after the third "-" is still on the line, so 3 shows the source and 4 draws
    // the rule.
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const Styled styled(text, c.caret);
        const std::string where = "rule";
        // The three attributes go together: either the line is marked as a rule, made clear and
        // given a default paragraph style, or none of them is set.
        expectAll(styled,
                  {
                      {c.rule, Key::thematicBreak(), c.drawn ? AttributeValue(true) : absent},
                      {c.rule, Name::foregroundColor, c.drawn ? AttributeValue(Color::clear()) : absent},
                      {c.rule, Name::paragraphStyle, c.drawn ? AttributeValue(platform::ParagraphStyle()) : absent},
                      // The line break stays out of the rule.
                      {Range(c.rule.end(), 1), Key::thematicBreak(), absent},
                  },
                  where);
    }
}

TEST(BlockStyling, ScopedStylingTouchesOnlyTheBlocksInScope)
{
    // Each block contains inline Markdown, so that inline styling outside the scope would be
    // noticed as well as block styling.
    const QString text = u"# One **a**\n\n- two [x](y) https://a.org\n\n> three `c`\n"_s;
    const qsizetype second = text.indexOf(u"- two");
    // The scope covers the list line with its line break, which is why 1 is added to the position
    // found.
    const Range scope(second, text.indexOf(u'\n', second) + 1 - second);
    const Styled styled(text, -1, MarkdownEditorConfiguration::defaultValue(), {}, std::vector<Range> {scope});
    // Without any runs the loop below would pass without checking anything.
    ASSERT_FALSE(styled.runs.empty());
    for (const StylingRun &run : styled.runs)
        EXPECT_TRUE(scope.contains(run.range)) << run.range.location << "," << run.range.length;
    // The same runs come out of a whole styling for that block.
    const Styled whole(text, -1);
    // Compares all attributes at each position, so limiting the scope may neither drop nor change
    // any styling inside it.
    for (qsizetype i = scope.location; i < scope.end(); ++i)
        EXPECT_EQ(whole.result.attributes(i), styled.result.attributes(i)) << i;
}
