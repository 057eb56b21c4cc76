/*
 * Stores the container's size and line padding and tells the attached layout manager when the
 * width or padding really changes; a new height alone is stored without notice.
 */
#include "platform/text/TextContainer.h"

#include "platform/text/TextLayoutManager.h"

namespace platform {

void TextContainer::setSize(QSizeF size)
{
    const bool widthChanged = size.width() != size_.width();
    size_ = size;
    if (widthChanged && layoutManager_)
        layoutManager_->containerChanged();
}

void TextContainer::setLineFragmentPadding(qreal padding)
{
    if (padding == lineFragmentPadding_)
        return;
    lineFragmentPadding_ = padding;
    if (layoutManager_)
        layoutManager_->containerChanged();
}

} // namespace platform
