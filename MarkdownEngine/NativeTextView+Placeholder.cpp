/*
 * Keeps one label over the text view that shows a placeholder while the text is empty. An update
 * creates, changes or removes the label, then fits its frame and settles its visibility from the
 * length of the text storage.
 */
#include "MarkdownEngine/NativeTextView.h"

#include "MarkdownEngine/PlaceholderLabelView.h"
#include "platform/foundation/TextStorage.h"

#include <algorithm>
#include <cmath>

namespace md {

namespace {

// Differences under half a point count as equal, so rounding in layout does not set the frame
// again and again.
bool nearlySameFrame(const QRectF &a, const QRectF &b)
{
    return std::abs(a.x() - b.x()) < 0.5 && std::abs(a.y() - b.y()) < 0.5 && std::abs(a.width() - b.width()) < 0.5
        && std::abs(a.height() - b.height()) < 0.5;
}

} // namespace

void NativeTextView::updatePlaceholder(const std::optional<platform::AttributedString> &text)
{
    if (!text) {
        if (placeholderView)
            placeholderView->removeFromSuperview();
        placeholderView = nullptr;
        return;
    }
    PlaceholderLabelView *label = placeholderView.data();
    if (label) {
        // Text is assigned and redrawn only when it differs, which keeps repeated updates with the
        // same placeholder cheap.
        if (!label->attributedText || *label->attributedText != *text) {
            label->attributedText = *text;
            label->setNeedsDisplay();
        }
    } else {
        label = new PlaceholderLabelView();
        label->attributedText = *text;
        label->setNeedsDisplay();
        label->setAutoresizingMask(platform::AutoresizingMask::widthSizable | platform::AutoresizingMask::heightSizable);
        addSubview(label);
        placeholderView = label;
    }
    const QRectF frame = placeholderFrame();
    if (!nearlySameFrame(label->frame(), frame))
        label->setFrame(frame);
    updatePlaceholderVisibility();
}

// The width loses the inset on both sides, the height only the top one, and neither goes below
// zero. Bounds of 200 by 100 with an inset of 10 by 8 give a frame at (10, 8) sized 180 by 92.
QRectF NativeTextView::placeholderFrame() const
{
    const QSizeF inset = textContainerInset();
    const QRectF area = bounds();
    return QRectF(inset.width(), inset.height(), std::max(area.width() - 2 * inset.width(), 0.0),
                  std::max(area.height() - inset.height(), 0.0));
}

void NativeTextView::updatePlaceholderVisibility()
{
    if (!placeholderView)
        return;
    const platform::TextStorage *storage = textStorage();
    const bool hidden = storage && storage->length() > 0;
    if (placeholderView->isHiddenView() != hidden)
        placeholderView->setHidden(hidden);
}

} // namespace md
