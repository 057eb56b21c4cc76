// Pictures put in place of Markdown source, hidden source text and muted marker runs.

#include "MarkdownEngine/MarkdownStyler.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "platform/foundation/TextStorage.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace md;
using platform::AttributeValue;
using platform::Range;
namespace Name = platform::AttributeName;

namespace {

// Tests read the base and marker fonts back from this context, so their expected widths follow the
// fonts really in use.
MarkdownStyler::StylingContext contextFor(const QString &text)
{
    return MarkdownStyler::makeStylingContext(text, {}, {}, platform::Font::systemFont(14), nullptr,
                                              MarkdownEditorConfiguration::defaultValue());
}

// The size agrees with the bounds that runBlock passes. The pixels are left unset, since the tests
// look only at whether an image is there.
platform::Image testImage() { return platform::Image(QImage(40, 20, QImage::Format_ARGB32)); }

// What the runs leave on each character when applied in order, as the pipeline does.
platform::AttributedString flattened(const QString &text, const StylingRuns &runs)
{
    platform::AttributedString result(text);
    // A later run replaces the value of a key it shares with an earlier one and leaves other keys
    // alone, so the order of the runs is part of what is tested.
    for (const StylingRun &run : runs)
        result.addAttributes(run.attributes, run.range);
    return result;
}

// Every unit of `range` is clear, in the marker font, and pulled back by its own advance.
void expectHidden(const platform::AttributedString &styled, Range range, const platform::Font &markerFont)
{
    for (qsizetype i = range.location; i < range.end(); ++i) {
        SCOPED_TRACE(testing::Message() << "unit " << i);
        const platform::Attributes at = styled.attributes(i);
        EXPECT_EQ(at.value(Name::foregroundColor).colorValue(), platform::Color::clear());
        EXPECT_EQ(at.value(Name::font).fontValue(), markerFont);
        EXPECT_FALSE(at.contains(AttributeKey::latexRenderedImage()));
        // Measured one UTF-16 unit at a time, so the halves of a surrogate pair are each pulled
        // back by their own measured width.
        const double advance = markerFont.width(styled.string().mid(i, 1));
        // A missing kern reads as 1e9 and fails; a fallback of 0 could pass for a unit without
        // width.
        EXPECT_DOUBLE_EQ(at.value(Name::kern).doubleValue().value_or(1e9), -advance);
    }
}

// The arguments that vary between tests, empty by default, so that each test names just those it
// is about. `anchorStyle` is both input and output.
struct BlockCall {
    qsizetype prefixEnd = 0;
    Range blockRange {};
    std::vector<Range> hiddenRanges {};
    QString blockText {};
    Range paragraphRange {};
    platform::Attributes extraAttributes {};
    std::vector<QString> hiddenRangeTexts {};
    platform::ParagraphStyle anchorStyle {};
};

// Takes the call by reference because the styler adjusts `anchorStyle` in place; tests compare
// against the adjusted style afterwards.
StylingRuns runBlock(const MarkdownStyler::StylingContext &context, BlockCall &call)
{
    StylingRuns runs;
    // The expected numbers in the tests come from here: a width of 40 for the anchor's kern, a
    // height of 20 for its line and 6 as the least paragraph spacing.
    MarkdownStyler::applyBlockImageAttributes(call.prefixEnd, call.blockRange, call.hiddenRanges, call.blockText,
                                              testImage(), call.anchorStyle, QRectF(0, 0, 40, 20), 6, 40, 20,
                                              call.paragraphRange, call.extraAttributes, call.hiddenRangeTexts,
                                              context, runs);
    return runs;
}

// Returns -1 when no unit carries the image. With several, the check fails for each one after the
// first and the last position is returned.
qsizetype imageAnchor(const platform::AttributedString &styled)
{
    qsizetype found = -1;
    for (qsizetype i = 0; i < styled.length(); ++i) {
        if (styled.attributes(i).contains(AttributeKey::latexRenderedImage())) {
            EXPECT_EQ(found, -1) << "a second anchor at " << i;
            found = i;
        }
    }
    return found;
}

} // namespace

// The anchor is the one unit that carries the image. The rows cover where it lands, and the checks
// then cover the units before and after it within the block.
TEST(BlockImageAttributes, AnchorFollowsLeadingBlanksAndTheRestIsHidden)
{
    struct Row {
        const char16_t *text;
        Range blockRange;
        const char16_t *blockText;
        qsizetype anchor;
    };
    // In the second row the block starts at 3 with two spaces and a line break, so the anchor is 3
    // + 3 = 6. In the last row the emoji takes units 3 and 4; the anchor is its first half, and
    // the second half is hidden like any other unit.
    const Row rows[] = {
        {u"ab\nXYZ\ncd", Range(3, 3), u"XYZ", 3},
        {u"ab\n  \nXYZ\ncd", Range(3, 6), u"  \nXYZ", 6},
        {u"ab\n   \ncd", Range(3, 3), u"   ", 5},      // all blanks: the block's last unit
        {u"ab\nXYZ\ncd", Range(5, 0), u"", 4},        // empty block: the unit before it
        {u"ab\n\U0001F600Z\ncd", Range(3, 3), u"\U0001F600Z", 3},
    };
    for (const Row &row : rows) {
        const QString text = QString::fromUtf16(row.text);
        SCOPED_TRACE(text.toStdString());
        const auto context = contextFor(text);
        BlockCall call {.blockRange = row.blockRange, .blockText = QString::fromUtf16(row.blockText),
                        .paragraphRange = row.blockRange};
        const platform::AttributedString styled = flattened(text, runBlock(context, call));
        EXPECT_EQ(imageAnchor(styled), row.anchor);
        const platform::Attributes anchor = styled.attributes(row.anchor);
        EXPECT_EQ(anchor.value(AttributeKey::latexIsBlock()).boolValue(), true);
        EXPECT_EQ(anchor.value(AttributeKey::latexImageBounds()).rectValue(), QRectF(0, 0, 40, 20));
        EXPECT_EQ(anchor.value(Name::font).fontValue(), context.latexMarkerFont);
        // Kern and glyph advance together make up the image's width: a glyph 5 wide would get a
        // kern of 35.
        EXPECT_DOUBLE_EQ(anchor.value(Name::kern).doubleValue().value_or(0),
                         40 - context.latexMarkerFont.width(text.mid(row.anchor, 1)));
        const Range block = row.blockRange;
        // In the second row this checks units 3 to 5. Where the anchor is the block's first unit,
        // or lies before an empty block, there is nothing to check.
        if (row.anchor > block.location)
            expectHidden(styled, Range(block.location, std::min(row.anchor, block.end()) - block.location),
                         context.latexMarkerFont);
        // For the second row the block ends at 9 and the anchor is 6, so units 7 and 8 must be
        // hidden. The empty block ends at 5, just behind its anchor at 4, and is skipped.
        if (block.end() > row.anchor + 1)
            expectHidden(styled, Range(row.anchor + 1, block.end() - row.anchor - 1), context.latexMarkerFont);
        // Nothing outside the block is touched.
        EXPECT_FALSE(styled.attributes(0).contains(Name::font));
        // In each row the first and last units of the text lie outside the block, so a font on
        // either would mean that a run reached too far.
        EXPECT_FALSE(styled.attributes(text.size() - 1).contains(Name::font));
    }
}

// Source lines that are hidden must not leave blank lines behind, so the paragraphs around the
// anchor's are squeezed to a line height of 1 without spacing.
TEST(BlockImageAttributes, OnlyTheAnchorParagraphKeepsItsHeight)
{
    const QString text = u"one\ntwo\nthree\nafter"_qs;
    const auto context = contextFor(text);
    // The paragraphs are 0 to 3, 4 to 7 and 8 to 13, line breaks included. The block covers "two"
    // and "three", and its anchor is unit 4, so only the second paragraph keeps the anchor style.
    BlockCall call {.blockRange = Range(4, 9), .blockText = u"two\nthree"_qs, .paragraphRange = Range(0, 14)};
    const StylingRuns runs = runBlock(context, call);
    std::vector<Range> anchorParagraphs, collapsed;
    for (const StylingRun &run : runs) {
        const auto style = run.attributes.value(Name::paragraphStyle).paragraphStyleValue();
        if (!style)
            continue;
        // Paragraph styles come in runs of their own, so they can cover whole paragraphs without
        // spreading a font or kern beyond the block.
        EXPECT_EQ(run.attributes.size(), 1);
        // This is the style as runBlock left it, already raised, not the default one the call
        // began with.
        if (*style == call.anchorStyle) {
            anchorParagraphs.push_back(run.range);
        } else {
            EXPECT_EQ(style->maximumLineHeight, 1.0);
            EXPECT_EQ(style->paragraphSpacing, 0);
            EXPECT_EQ(style->paragraphSpacingBefore, 0);
            collapsed.push_back(run.range);
        }
    }
    EXPECT_EQ(anchorParagraphs, std::vector<Range>({Range(4, 4)}));
    // The paragraph before the block is squeezed as well, because the paragraph range and not the
    // block decides; "after" starts at 14, outside that range, and gets no style.
    EXPECT_EQ(collapsed, std::vector<Range>({Range(0, 4), Range(8, 6)}));

    // With an empty paragraph range there is no paragraph to style, even though the block itself
    // is not empty.
    BlockCall none {.blockRange = Range(4, 3), .blockText = u"two"_qs, .paragraphRange = Range(4, 0)};
    for (const StylingRun &run : runBlock(context, none))
        EXPECT_FALSE(run.attributes.contains(Name::paragraphStyle));
}

// The line must be high enough for the image and for body text, but a caller who asks for more
// room keeps it.
TEST(BlockImageAttributes, AnchorStyleIsRaisedNeverLowered)
{
    const QString text = u"XYZ"_qs;
    const auto context = contextFor(text);
    struct Row {
        double minimum, maximum, spacing;
        double expectedMinimum, expectedMaximum, expectedSpacing;
    };
    // The font's line height depends on the system, so the first row works out its expected value
    // from it.
    const double body = context.baseFont.lineHeight();
    // The first row starts from zero and rises to the larger of 20 and the body height, with a
    // spacing of 6. In the second, the maximum of 0 is lifted to the minimum of 300 and the
    // spacing of 9 stays. In the third, the maximum of 500 stays and the spacing of 2 becomes 6.
    const Row rows[] = {
        {0, 0, 0, 20 > body ? 20 : body, 20 > body ? 20 : body, 6},
        {300, 0, 9, 300, 300, 9},
        {300, 500, 2, 300, 500, 6},
    };
    for (const Row &row : rows) {
        BlockCall call {.blockRange = Range(0, 3), .blockText = text, .paragraphRange = Range(0, 3)};
        call.anchorStyle.minimumLineHeight = row.minimum;
        call.anchorStyle.maximumLineHeight = row.maximum;
        call.anchorStyle.paragraphSpacing = row.spacing;
        call.anchorStyle.alignment = platform::TextAlignment::center;
        call.anchorStyle.paragraphSpacingBefore = 4;
        // The runs are not needed here; the call is made for its effect on `anchorStyle`.
        runBlock(context, call);
        EXPECT_EQ(call.anchorStyle.minimumLineHeight, row.expectedMinimum);
        EXPECT_EQ(call.anchorStyle.maximumLineHeight, row.expectedMaximum);
        EXPECT_EQ(call.anchorStyle.paragraphSpacing, row.expectedSpacing);
        // Clipping is imposed on the style, while alignment and the spacing before, set above to
        // values of their own, must come through unchanged.
        EXPECT_EQ(call.anchorStyle.lineBreakMode, platform::LineBreakMode::byClipping);
        EXPECT_EQ(call.anchorStyle.alignment, platform::TextAlignment::center);
        EXPECT_EQ(call.anchorStyle.paragraphSpacingBefore, 4);
    }
}

// Covers all the parts at once: prefix, opening marker, anchor, rest of the block, closing marker
// and the text after it.
TEST(BlockImageAttributes, MarkersPrefixAndExtrasInTheirOrder)
{
    //                 0123456789012345
    const QString text = u"> $$\nx+y\n$$ end"_qs;
    const auto context = contextFor(text);
    const platform::Font other = platform::Font::systemFont(30);
    // The ruler above gives the positions: prefix 0 to 1, markers at 2 to 3 and 9 to 10, block 5
    // to 7. There are two hidden ranges but only one text for them, and that text differs on
    // purpose from the "$$" in the document.
    BlockCall call {.prefixEnd = 2,
                    .blockRange = Range(5, 3),
                    .hiddenRanges = {Range(2, 2), Range(9, 2)},
                    .blockText = u"x+y"_qs,
                    .paragraphRange = Range(0, 15),
                    .extraAttributes = {{AttributeKey::latexIsBlock(), AttributeValue(false)},
                                        {Name::font, AttributeValue(other)}},
                    .hiddenRangeTexts = {u"##"_qs}};
    const platform::AttributedString styled = flattened(text, runBlock(context, call));
    // The extras win on the anchor.
    EXPECT_EQ(styled.attributes(5).value(AttributeKey::latexIsBlock()).boolValue(), false);
    // The 30 point font replaces the marker font on the anchor, which shows that the extras are
    // applied after the anchor's own attributes.
    EXPECT_EQ(styled.attributes(5).value(Name::font).fontValue(), other);
    expectHidden(styled, Range(0, 2), context.latexMarkerFont); // the prefix
    // The anchor is unit 5, so the rest of the block is "+" and "y".
    expectHidden(styled, Range(6, 2), context.latexMarkerFont);
    expectHidden(styled, Range(9, 2), context.latexMarkerFont);
    // The first marker is measured with the caller's text, the second with the document's.
    const platform::Font &marker = context.latexMarkerFont;
    // The width of "#" proves that the given text was measured, because the document has "$" at
    // this place.
    EXPECT_DOUBLE_EQ(styled.attributes(2).value(Name::kern).doubleValue().value_or(0), -marker.width(u"#"_qs));
    EXPECT_DOUBLE_EQ(styled.attributes(10).value(Name::kern).doubleValue().value_or(0), -marker.width(u"$"_qs));
    // Unit 12 is the "e" of "end": inside the paragraph range, but in no hidden range, so it keeps
    // its font.
    EXPECT_FALSE(styled.attributes(12).contains(Name::font));

    // A prefix end at or before the paragraphs' start hides nothing before the block.
    for (qsizetype prefixEnd : {0, -4}) {
        // No hidden ranges are passed, so unit 2, a marker in the call above, must stay plain as
        // well.
        BlockCall noPrefix {.prefixEnd = prefixEnd, .blockRange = Range(5, 3), .blockText = u"x+y"_qs,
                            .paragraphRange = Range(0, 15)};
        const platform::AttributedString plain = flattened(text, runBlock(context, noPrefix));
        EXPECT_FALSE(plain.attributes(0).contains(Name::font));
        EXPECT_FALSE(plain.attributes(2).contains(Name::font));
    }
}

// An empty block at 2 puts the anchor on the unit before it, the "[" at 1, which the hidden range
// from 0 to 1 also covers.
TEST(BlockImageAttributes, HiddenRangeOverTheAnchorKeepsTheImage)
{
    const QString text = u"![](p.png)"_qs;
    const auto context = contextFor(text);
    BlockCall call {.blockRange = Range(2, 0), .hiddenRanges = {Range(0, 2)}, .blockText = u""_qs,
                    .paragraphRange = Range(0, 10)};
    const platform::AttributedString styled = flattened(text, runBlock(context, call));
    EXPECT_EQ(imageAnchor(styled), 1);
    const platform::Attributes anchor = styled.attributes(1);
    EXPECT_TRUE(anchor.value(AttributeKey::latexImageBounds()).rectValue());
    // The kern is the one for hidden text, not 40 less the advance: on a shared unit the hidden
    // range has the last word on width, while the image attributes stay because it does not set
    // them.
    EXPECT_DOUBLE_EQ(anchor.value(Name::kern).doubleValue().value_or(0), -context.latexMarkerFont.width(u"["_qs));
}

TEST(BlockImageAttributes, HiddenTextTakesNoWidthOnTheLine)
{
    // Measured on a laid-out line: the text after a hidden stretch starts where it would
    // start without it. A large marker font makes any slide plain to see.
    const platform::Font body = platform::Font::systemFont(14);
    const platform::Font marker = platform::Font::systemFont(9);
    // Narrow and wide letters, spaces and a surrogate pair, so an error in the width of single
    // units would add up along the line.
    const QString hidden = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ mixed Widths \U0001F600 iiiWWW"_qs;
    platform::TextView view(QRectF(0, 0, 2000, 200));
    // The view is wide enough to keep the text on one line; a wrap would make the two x positions
    // impossible to compare.
    view.setString(u"ab"_qs + hidden + u"cd"_qs);
    platform::TextStorage &storage = *view.textStorage();
    // The body font has to be set before the hidden runs, because it would otherwise replace their
    // font and kern.
    storage.setAttributes({{Name::font, AttributeValue(body)}}, Range(0, storage.length()));
    // The range counts from the start of the storage, where the stretch begins at 2, while the
    // text passed along is the stretch alone.
    for (const StylingRun &run : MarkdownStyler::hiddenSourceRuns(Range(2, hidden.size()), hidden, marker))
        storage.addAttributes(run.attributes, run.range);
    // Empty ranges give the insertion point, here just behind and just before the hidden stretch.
    // If that takes no width, both have the same x.
    const qreal afterHidden = view.firstRectForCharacterRange(Range(2 + hidden.size(), 0)).x();
    const qreal beforeHidden = view.firstRectForCharacterRange(Range(2, 0)).x();
    EXPECT_NEAR(afterHidden, beforeHidden, 1.0);
    EXPECT_GT(marker.width(hidden), 50); // the stretch would be wide without its kern
}

TEST(ColorRuns, OneMutedRunPerRangeInOrder)
{
    const MarkdownEditorTheme theme = MarkdownEditorTheme::defaultValue();
    // One run is there beforehand, to show that new runs are added behind it and do not replace
    // it.
    StylingRuns runs {{Range(0, 1), {}}};
    // Out of order, with an empty range and a repeated one: nothing is sorted, merged or dropped,
    // so 1 + 3 makes 4 runs.
    MarkdownStyler::appendColorRuns({Range(4, 2), Range(1, 0), Range(4, 2)}, runs, theme);
    // An assertion that ends the test, since the lines below index up to 3.
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[1].range, Range(4, 2));
    EXPECT_EQ(runs[2].range, Range(1, 0)); // empty ranges are kept
    EXPECT_EQ(runs[3].range, Range(4, 2));
    for (size_t i = 1; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].attributes.size(), 1);
        EXPECT_EQ(runs[i].attributes.value(Name::foregroundColor).colorValue(), theme.mutedText);
    }
    // An empty list of ranges adds nothing.
    MarkdownStyler::appendColorRuns({}, runs, theme);
    EXPECT_EQ(runs.size(), 4u);
}

// The names are written out a second time here, so a changed string behind a key fails the test
// even if the code uses that key consistently.
TEST(RenderingAttributeKeys, RawNamesAreExact)
{
    const std::pair<const QString &, const char16_t *> keys[] = {
        {AttributeKey::latexRenderedImage(), u"LatexRenderedImage"},
        {AttributeKey::latexImageBounds(), u"LatexImageBounds"},
        {AttributeKey::latexIsBlock(), u"LatexIsBlock"},
        {AttributeKey::latexBlockOffsetY(), u"LatexBlockOffsetY"},
        {AttributeKey::thematicBreak(), u"ThematicBreak"},
        {AttributeKey::blockquoteLevel(), u"BlockquoteLevel"},
        {AttributeKey::bulletListMarker(), u"BulletListMarker"},
        {AttributeKey::scrollableBlockNaturalWidth(), u"ScrollableBlockNaturalWidth"},
        {AttributeKey::scrollableBlockSourceID(), u"ScrollableBlockSourceID"},
        {AttributeKey::scrollableBlockTotalHeight(), u"ScrollableBlockTotalHeight"},
        {AttributeKey::scrollableBlockFullRange(), u"ScrollableBlockFullRange"},
    };
    for (const auto &[key, raw] : keys)
        EXPECT_EQ(key, QString::fromUtf16(raw));
}
