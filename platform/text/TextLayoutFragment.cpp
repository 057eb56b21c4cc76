/*
 * Ties a paragraph element to its computed layout and to the layout manager that positions it.
 * setLayout takes over a finished layout and builds one line fragment per line, and draw paints
 * that layout. The frame is not stored here but asked of the manager each time, so it is empty
 * without one.
 */
#include "platform/text/TextLayoutFragment.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/text/ParagraphLayout.h"
#include "platform/text/TextElement.h"
#include "platform/text/TextLayoutManager.h"

#include <QPainter>

#include <algorithm>

namespace platform {

TextLayoutFragment::TextLayoutFragment(std::shared_ptr<TextElement> element, TextRange rangeInElement)
    : element_(std::move(element))
{
    Q_UNUSED(rangeInElement); // a fragment always covers its whole paragraph here
}

TextLayoutFragment::~TextLayoutFragment() = default;

TextRange TextLayoutFragment::rangeInElement() const
{
    return element_ ? element_->elementRange() : TextRange(TextLocation(0));
}

QRectF TextLayoutFragment::layoutFragmentFrame() const
{
    if (!layoutManager_)
        return QRectF();
    return layoutManager_->frameOf(*this);
}

QRectF TextLayoutFragment::renderingSurfaceBounds() const
{
    const QRectF frame = layoutFragmentFrame();
    const qreal used = layout_ ? layout_->usedWidth() : 0;
    // Lines can be wider than the frame, so the larger width counts: a frame of 100 with 140 used
    // gives 140.
    return QRectF(0, 0, std::max(frame.width(), used), frame.height());
}

void TextLayoutFragment::invalidateLayout()
{
    // Also when already invalid (after a restyle): the next layout must then not keep the old lines.
    state_ = TextLayoutFragmentState::none;
    if (layoutManager_)
        layoutManager_->invalidateFragment(*this);
}

void TextLayoutFragment::setLayout(std::shared_ptr<const ParagraphLayout> layout)
{
    // The layout must not be null, as its lines are read right away.
    layout_ = std::move(layout);
    lineFragments_.clear();
    lineFragments_.reserve(layout_->lines().size());
    for (size_t i = 0; i < layout_->lines().size(); ++i)
        lineFragments_.emplace_back(layout_, int(i), element_);
    state_ = TextLayoutFragmentState::layoutAvailable;
}

void TextLayoutFragment::draw(QPointF at, GraphicsContext& context)
{
    if (!layout_ || !context.painter())
        return;
    layout_->draw(*context.painter(), at);
}

} // namespace platform
