/*
 * Keeps the text view directly under the header and makes the container tall enough to fill the
 * clip view. A size change from outside goes through the override into restack, which sizes and
 * moves the text view and then fits its own height.
 */
#include "MarkdownEngine/NativeTextViewContainer.h"

#include "MarkdownEngine/NativeTextView.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace md {

NativeTextViewContainer::NativeTextViewContainer(const QRectF& frame) : platform::View(frame) {}

void NativeTextViewContainer::setFrameSize(const QSizeF& size)
{
    platform::View::setFrameSize(size);
    restack(true);
}

void NativeTextViewContainer::restack(bool resizeTextView)
{
    NativeTextView* text = textView.data();
    if (isRestacking || !text)
        return;
    // Sizing the text view below can lead back here; the flag makes such a nested call return at
    // once.
    isRestacking = true;
    const double width = bounds().width();
    const bool hasReadingWidth = text->configuration.readingWidth.has_value();
    if (resizeTextView) {
        if (!hasReadingWidth) {
            if (std::abs(text->frame().width() - width) > 0.5)
                text->setFrameSize(QSizeF(width, text->frame().height()));
        } else {
            text->centerForReadingWidth(width);
        }
    }
    const double x = hasReadingWidth ? text->frame().x() : 0;
    if (std::abs(text->frame().y() - headerHeight) > 0.01 || std::abs(text->frame().x() - x) > 0.01) {
        const double dy = headerHeight - text->frame().y();
        text->setFrameOrigin(QPointF(x, headerHeight));
        text->shiftWideTableOverlays(dy);
    }
    const platform::ScrollView* scroll = enclosingScrollView();
    const double clipHeight = scroll ? scroll->contentView()->bounds().height() : 0;
    const double height = std::max(headerHeight + text->frame().height(), clipHeight);
    // Calls the base class directly, since the override would start another restack. With header
    // 40, text 300 and clip 500, the height is 500.
    if (std::abs(frame().height() - height) > 0.5)
        platform::View::setFrameSize(QSizeF(width, height));
    isRestacking = false;
}

} // namespace md
