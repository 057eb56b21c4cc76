#include "platform/text/TextViewportLayoutController.h"

#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextLayoutManager.h"

namespace platform {

void TextViewportLayoutController::layoutViewport()
{
    if (!delegate_)
        return;
    delegate_->textViewportLayoutControllerWillLayout(*this);
    viewportBounds_ = delegate_->viewportBounds(*this);
    fragments_.clear();
    viewportRange_.reset();

    TextLayoutManager& manager = manager_;
    if (manager.storage_ && manager.slotCount() > 0) {
        // Walk down from the first paragraph at the viewport's top; laying out a paragraph only
        // moves the ones below it, so the walk sees final positions.
        for (qsizetype i = manager.slotIndexForY(std::max<qreal>(viewportBounds_.top(), 0)); i < manager.slotCount(); ++i) {
            manager.layoutSlot(i);
            if (!fragments_.empty() && manager.topOf(i) > viewportBounds_.bottom())
                break;
            fragments_.push_back(manager.fragmentAt(i).shared_from_this());
        }
    }
    for (const auto& fragment : fragments_) {
        const TextRange range = fragment->rangeInElement();
        viewportRange_ = viewportRange_ ? viewportRange_->textRangeByFormingUnionWithTextRange(range) : range;
        delegate_->textViewportLayoutControllerConfigureRenderingSurface(*this, *fragment);
    }
    delegate_->textViewportLayoutControllerDidLayout(*this);
}

} // namespace platform
