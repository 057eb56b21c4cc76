/*
 * Answers geometry and character queries for one line by looking its index up in the shared
 * paragraph layout on each call, while the text itself comes from an element held only weakly.
 */
#include "platform/text/TextLineFragment.h"

#include "platform/foundation/AttributedString.h"
#include "platform/text/ParagraphLayout.h"
#include "platform/text/TextElement.h"

namespace platform {

// The index is not checked here or in the getters, so it must name an existing line of this
// layout.
TextLineFragment::TextLineFragment(std::shared_ptr<const ParagraphLayout> layout, int lineIndex,
                                   std::weak_ptr<TextElement> element)
    : layout_(std::move(layout)), lineIndex_(lineIndex), element_(std::move(element))
{
}

QRectF TextLineFragment::typographicBounds() const { return layout_->lines()[size_t(lineIndex_)].bounds; }

Range TextLineFragment::characterRange() const { return layout_->lines()[size_t(lineIndex_)].range; }

bool TextLineFragment::isExtraLineFragment() const { return layout_->lines()[size_t(lineIndex_)].textLine < 0; }

QPointF TextLineFragment::glyphOrigin() const
{
    const ParagraphLayout::Line& line = layout_->lines()[size_t(lineIndex_)];
    // Subtracting the line's corner makes the point line-relative: a baseline of 32 in a line
    // whose top is 20 gives y 12.
    return QPointF(layout_->xForIndex(line, line.range.location) - line.bounds.x(), line.baseline - line.bounds.y());
}

QPointF TextLineFragment::locationForCharacterAtIndex(qsizetype index) const
{
    const ParagraphLayout::Line& line = layout_->lines()[size_t(lineIndex_)];
    return QPointF(layout_->xForIndex(line, index) - line.bounds.x(), line.baseline - line.bounds.y());
}

qsizetype TextLineFragment::characterIndexForPoint(QPointF point) const
{
    const ParagraphLayout::Line& line = layout_->lines()[size_t(lineIndex_)];
    // Adds back the x offset that locationForCharacterAtIndex removes; the point's y plays no
    // part.
    return layout_->indexForX(line, point.x() + line.bounds.x());
}

AttributedString TextLineFragment::attributedString() const
{
    // A destroyed element or one that is not a paragraph yields an empty string.
    if (const auto element = element_.lock()) {
        if (const auto* paragraph = dynamic_cast<const TextParagraph*>(element.get()))
            return paragraph->attributedString();
    }
    return AttributedString();
}

} // namespace platform
