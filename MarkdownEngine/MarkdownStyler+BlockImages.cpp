/*
 * Builds the styling runs that show an image in place of a block's source while the source text
 * stays in the document. One character, the anchor, carries the image and reserves its width and
 * line height; the block's other characters are made clear and pulled back to no width, and
 * paragraphs without the anchor are squeezed flat. Runs are only appended to the caller's list,
 * paragraph styles first. A separate helper colours ranges that stay visible.
 */
#include "MarkdownEngine/MarkdownStyler.h"

#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "platform/foundation/StringRules.h"

#include <QHash>

#include <algorithm>

namespace md::MarkdownStyler {

namespace {

using platform::AttributeValue;
using platform::Range;
namespace Name = platform::AttributeName;

// Leading units of `text` that are blanks or line breaks; a surrogate ends the count.
qsizetype leadingBlankCount(const QString &text)
{
    qsizetype count = 0;
    while (count < text.size()) {
        const QChar unit = text.at(count);
        // A surrogate is half of a character and cannot be classified alone. Text made only of
        // blanks returns its full size, which the anchor computation has to allow for.
        if (unit.isSurrogate() || !platform::isWhitespaceOrNewline(unit.unicode()))
            break;
        ++count;
    }
    return count;
}

platform::ParagraphStyle collapsedParagraphStyle()
{
    platform::ParagraphStyle style;
    // A line that holds only hidden source still takes up a line, so its height is capped at one
    // point and its spacing removed.
    style.maximumLineHeight = 1.0;
    style.paragraphSpacing = 0;
    style.paragraphSpacingBefore = 0;
    return style;
}

// The document's own text of `range` (clipped to the text).
QString textOf(const QString &text, Range range)
{
    // The result can be shorter than the range: with 10 units of text, a range at 8 of length 5
    // yields 2 units, and hidden runs are then made for those 2 only.
    const qsizetype from = std::clamp<qsizetype>(range.location, 0, text.size());
    return text.mid(from, std::clamp<qsizetype>(range.length, 0, text.size() - from));
}

} // namespace

// `text` holds the characters of `range`, counted from 0, while the runs use document positions.
// If glyphs advance 3, 3 and 8 and the range starts at 10, the result is one run at 10 of length 2
// with kern -3 and one at 12 with kern -8.
StylingRuns hiddenSourceRuns(Range range, const QString &text, const platform::Font &markerFont)
{
    // Kern is added after every character, so each one is pulled back by its own advance; one
    // kern of minus the whole width on every character would shift what follows by the
    // width of all but one of them. Neighbours with the same advance share a run.
    StylingRuns runs;
    // Each distinct code point is measured once per call, however often it occurs.
    QHash<char32_t, double> advances;
    const qsizetype count = std::min(range.length, text.size());
    for (qsizetype at = 0; at < count;) {
        // Steps by whole code points, so a surrogate pair is measured as one character and both
        // its units land in the same run.
        const qsizetype unitCount = platform::codePointLength(text, at);
        const char32_t codePoint = platform::codePointAt(text, at);
        auto advance = advances.constFind(codePoint);
        if (advance == advances.constEnd())
            advance = advances.insert(codePoint, markerFont.width(text.mid(at, unitCount)));
        const AttributeValue kern(-*advance);
        if (!runs.empty() && runs.back().range.end() == range.location + at
            && runs.back().attributes.value(Name::kern) == kern) {
            runs.back().range.length += unitCount;
        } else {
            runs.push_back({Range(range.location + at, unitCount),
                            {{Name::foregroundColor, AttributeValue(platform::Color::clear())},
                             {Name::font, AttributeValue(markerFont)},
                             {Name::kern, kern}}});
        }
        at += unitCount;
    }
    return runs;
}

// Requires a block range of at least one character, because the anchor is taken from inside it.
// `anchorStyle` is changed in place, so the caller sees the raised heights and the clipping mode
// afterwards.
void applyBlockImageAttributes(qsizetype prefixEnd, Range blockRange, const std::vector<Range> &hiddenRanges,
                               const QString &blockText, const platform::Image &image,
                               platform::ParagraphStyle &anchorStyle, const QRectF &imageBounds,
                               double anchorParagraphSpacing, double anchorAdvance, double anchorLineHeight,
                               Range paragraphRange, const platform::Attributes &extraAttributes,
                               const std::vector<QString> &hiddenRangeTexts, const StylingContext &context,
                               StylingRuns &runs)
{
    const QString &text = context.nsText;
    const platform::Font &markerFont = context.latexMarkerFont;
    const auto appendHidden = [&](Range range, const QString &measured) {
        StylingRuns hidden = hiddenSourceRuns(range, measured, markerFont);
        runs.insert(runs.end(), std::make_move_iterator(hidden.begin()), std::make_move_iterator(hidden.end()));
    };

    anchorStyle.minimumLineHeight =
        std::max({anchorStyle.minimumLineHeight, anchorLineHeight, context.baseFont.lineHeight()});
    // The maximum must not stay below the minimum just raised: a maximum of 0 with a minimum of
    // 120 becomes 120.
    anchorStyle.maximumLineHeight = std::max(anchorStyle.maximumLineHeight, anchorStyle.minimumLineHeight);
    anchorStyle.paragraphSpacing = std::max(anchorStyle.paragraphSpacing, anchorParagraphSpacing);
    anchorStyle.lineBreakMode = platform::LineBreakMode::byClipping;
    const AttributeValue anchorParagraph(anchorStyle);
    const AttributeValue collapsedParagraph(collapsedParagraphStyle());

    const qsizetype blanks = leadingBlankCount(blockText);
    // The anchor is the first character that is not blank. For a block at 10 of length 2 holding
    // only blanks, the sum gives 12, past the end, so the last character, 11, is used.
    const qsizetype anchor = std::min(blockRange.end() - 1, blockRange.location + blanks);

    platform::enumerateParagraphs(text, paragraphRange, [&](const platform::LineBounds &paragraph) {
        // The paragraph's range includes its line break, so an anchor that is itself a line break
        // still finds its paragraph.
        const Range enclosing = paragraph.range();
        runs.push_back({enclosing, {{Name::paragraphStyle, enclosing.contains(anchor) ? anchorParagraph
                                                                                      : collapsedParagraph}}});
    });

    if (blanks >= 1)
        appendHidden(Range(blockRange.location, blanks), textOf(text, Range(blockRange.location, blanks)));

    // Kern makes up the difference between the character's own width and the wanted advance: for
    // an advance of 200 and a character 4 wide it is 196, so following text starts 200 further on.
    platform::Attributes anchorAttributes {
        {AttributeKey::latexRenderedImage(), AttributeValue(image)},
        {AttributeKey::latexImageBounds(), AttributeValue(imageBounds)},
        {AttributeKey::latexIsBlock(), AttributeValue(true)},
        {Name::foregroundColor, AttributeValue(platform::Color::clear())},
        {Name::font, AttributeValue(markerFont)},
        {Name::kern, AttributeValue(anchorAdvance - markerFont.width(textOf(text, Range(anchor, 1))))},
    };
    // Inserted last, so an extra attribute with the same key replaces the value set above.
    for (auto extra = extraAttributes.constBegin(); extra != extraAttributes.constEnd(); ++extra)
        anchorAttributes.insert(extra.key(), extra.value());
    runs.push_back({Range(anchor, 1), anchorAttributes});

    const qsizetype blockEnd = blockRange.end();
    if (blockEnd - (anchor + 1) > 0) {
        const Range tail(anchor + 1, blockEnd - anchor - 1);
        appendHidden(tail, textOf(text, tail));
    }

    for (size_t i = 0; i < hiddenRanges.size(); ++i) {
        // Texts pair with ranges by index, and the list may be shorter than the ranges. A text of
        // another length would put kerns on the wrong characters, so the document's text is
        // measured instead.
        const Range hidden = hiddenRanges[i];
        // A caller's text stands for the range's characters only when it has their length.
        const bool ownText = i < hiddenRangeTexts.size() && hiddenRangeTexts[i].size() == hidden.length;
        appendHidden(hidden, ownText ? hiddenRangeTexts[i] : textOf(text, hidden));
    }

    // Hides what precedes the block in its paragraph range, up to `prefixEnd`; a `prefixEnd` at or
    // before the paragraph start adds nothing.
    if (prefixEnd - paragraphRange.location > 0) {
        const Range prefix(paragraphRange.location, prefixEnd - paragraphRange.location);
        appendHidden(prefix, textOf(text, prefix));
    }
}

void appendColorRuns(const std::vector<Range> &ranges, StylingRuns &runs, const MarkdownEditorTheme &theme)
{
    // These runs set neither font nor kern, so unlike the hidden ones they do not change the
    // text's width.
    for (const Range &range : ranges)
        runs.push_back({range, {{platform::AttributeName::foregroundColor, AttributeValue(theme.mutedText)}}});
}

} // namespace md::MarkdownStyler
