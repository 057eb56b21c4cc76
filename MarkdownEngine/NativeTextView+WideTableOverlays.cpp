/*
 * Lays scrollable overlays over tables too wide for the text column, one for each source ID found
 * in the text storage. A full update lays out the text, creates or moves the overlay of each table
 * run that has a rendered image, and removes those whose ID no longer occurs. Small geometry
 * changes take a shorter path that moves the existing overlays without looking at the text. The
 * overlay map is shared by all of these and may hold null entries, so every use tests the pointer.
 */
#include "MarkdownEngine/NativeTextView.h"

#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "MarkdownEngine/WideTableOverlay.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/TextStorage.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextContentStorage.h"
#include "platform/text/TextLayoutManager.h"

#include <cmath>
#include <unordered_set>

namespace md {

namespace {

using platform::Range;

// The view the overlays live in: the container with a reading width (their frames are then in
// its coordinates), the text view itself otherwise.
platform::View *overlayHost(NativeTextView &textView)
{
    if (textView.configuration.readingWidth && textView.superview())
        return textView.superview();
    return &textView;
}

// NaN needs its own test, as std::max would hand it back unchanged when it is the first argument.
// Negative insets become zero.
double insetOrZero(double inset) { return std::isnan(inset) ? 0 : std::max(inset, 0.0); }

void applyLeftInset(WideTableOverlay &overlay, double inset)
{
    // The exact value is stored even when the visible inset stays put, so small steps add up
    // instead of getting lost. From 10, two steps of 0.3 give 10.3, which is not applied, and then
    // 10.6, which is.
    overlay.leftContentInset = inset;
    if (std::abs(overlay.contentInsets().left - inset) > 0.5)
        overlay.setContentInsets(platform::EdgeInsets{0, inset, 0, 0});
}

} // namespace

// With no overlays yet the update runs at once, so a new table does not wait for the queue.
// Otherwise requests are merged into one queued update.
void NativeTextView::scheduleWideTableOverlayUpdate()
{
    if (wideTableOverlays.empty()) {
        updateWideTableOverlays();
        return;
    }
    if (pendingWideTableOverlayUpdate)
        return;
    pendingWideTableOverlayUpdate = true;
    platform::MainQueue::async(QPointer<NativeTextView>(this), [](NativeTextView &self) {
        // Cleared before the update runs, so a request made during it can queue another one.
        self.pendingWideTableOverlayUpdate = false;
        self.updateWideTableOverlays();
    });
}

void NativeTextView::updateWideTableOverlays()
{
    const std::shared_ptr<LayoutBridge> bridge = layoutBridge.lock();
    platform::TextLayoutManager *bridgeManager = bridge ? bridge->textLayoutManager() : nullptr;
    platform::TextContainer *container = bridgeManager ? bridgeManager->textContainer() : nullptr;
    platform::TextLayoutManager *manager = textLayoutManager();
    if (!textStorage() || !container || !manager || !manager->textContentManager()) {
        removeAllWideTableOverlays();
        return;
    }
    const double containerWidth = container->size().width();
    // A container without a usable width says nothing about the tables, so the overlays stay as
    // they are rather than being removed.
    if (!std::isfinite(containerWidth) || containerWidth <= 0)
        return;
    platform::View *host = overlayHost(*this);

    const platform::TextStorage &storage = *textStorage();
    const Range whole(0, storage.length());
    const QString &key = AttributeKey::scrollableBlockSourceID();
    // Most notes hold no wide table: the storage answers that without a walk over the text.
    bool anyTable = false;
    if (storage.containsAttribute(key)) {
        storage.enumerateAttribute(key, whole, [&](const platform::AttributeValue &value, Range, bool &stop) {
            // Tests whether a number is present, not its value, so a source ID of 0 counts as a
            // table too.
            if (value.intValue()) {
                anyTable = true;
                stop = true;
            }
        });
    }
    if (!anyTable) {
        removeAllWideTableOverlays();
        return;
    }
    // The text must be laid out before the runs are measured below, or their rectangles could be
    // missing or out of date.
    manager->ensureLayoutForRange(manager->documentRange());

    std::unordered_set<qint64> seen;
    storage.enumerateAttribute(key, whole, [&](const platform::AttributeValue &value, Range range, bool &) {
        const std::optional<qint64> sourceID = value.intValue();
        // A run without a rendered image is not marked as seen, so an overlay it had before is
        // removed by the loop below.
        if (!sourceID || !storage.attribute(AttributeKey::latexRenderedImage(), range.location).imageValue())
            return;
        seen.insert(*sourceID);
        updateWideTableOverlay(value, range);
    });

    for (auto it = wideTableOverlays.begin(); it != wideTableOverlays.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        if (WideTableOverlay *overlay = it->second.data()) {
            // The frame is read before the overlay leaves its host, so that the area it covered is
            // redrawn.
            host->setNeedsDisplayInRect(overlay->frame());
            overlay->removeFromSuperview();
        }
        it = wideTableOverlays.erase(it);
    }
}

// Brings one table's overlay in line with its run, reusing the existing overlay where there is
// one. If the run has no image or an empty rectangle, nothing is changed.
void NativeTextView::updateWideTableOverlay(const platform::AttributeValue &value, Range range)
{
    const std::optional<qint64> sourceID = value.intValue();
    const std::shared_ptr<LayoutBridge> bridge = layoutBridge.lock();
    if (!sourceID || !bridge || !textStorage())
        return;
    const platform::TextStorage &storage = *textStorage();
    const std::optional<platform::Image> image =
        storage.attribute(AttributeKey::latexRenderedImage(), range.location).imageValue();
    if (!image)
        return;
    if (const auto textRange = bridge->textRange(range.location, range.length); textRange && textLayoutManager())
        textLayoutManager()->ensureLayoutForRange(*textRange);
    const QRectF runRect = bridge->boundingRect(range.location, range.length);
    if (runRect.isEmpty())
        return;
    // A stored total height takes precedence; without one the height of the image is used.
    const double height = storage.attribute(AttributeKey::scrollableBlockTotalHeight(), range.location)
                              .doubleValue()
                              .value_or(image->size().height());

    platform::View *host = overlayHost(*this);
    const QPointF origin = textContainerOrigin();
    const QRectF viewFrame = frame();
    QRectF overlayFrame;
    double inset = 0;
    if (configuration.readingWidth) {
        overlayFrame = QRectF(0, runRect.top() + viewFrame.top() + origin.y(), host->bounds().width(), height);
        // The overlay spans the host from its left edge, and the inset puts the table where the
        // text column begins. A run at 5, a container origin of 10 and a text view at 100 give an
        // inset of 115.
        inset = insetOrZero(runRect.left() + origin.x() + viewFrame.left());
    } else {
        const double containerWidth = bridge->textLayoutManager()->textContainer()->size().width();
        overlayFrame = QRectF(runRect.left() + origin.x(), runRect.top() + origin.y(), containerWidth, height);
    }

    const auto found = wideTableOverlays.find(*sourceID);
    if (found != wideTableOverlays.end() && found->second) {
        WideTableOverlay &overlay = *found->second;
        if (overlay.frame() != overlayFrame) {
            // Both the old and the new area are marked for redrawing, since the overlay uncovers
            // one and covers the other.
            host->setNeedsDisplayInRect(overlay.frame());
            overlay.setFrame(overlayFrame);
            host->setNeedsDisplayInRect(overlayFrame);
        }
        applyLeftInset(overlay, inset);
        WideTableImageView *imageView = overlay.tableImageView.data();
        // The image is replaced only if it differs, and the image view then takes its size, so the
        // scrollable area fits the new table.
        if (imageView && (imageView->image().isNull() || !(imageView->image() == *image))) {
            imageView->setImage(*image);
            imageView->setFrame(QRectF(QPointF(0, 0), image->size()));
        }
        overlay.anchorTextLocation = range.location;
        return;
    }

    auto *overlay = new WideTableOverlay(*sourceID, *image, this, range.location);
    overlay->setFrame(overlayFrame);
    applyLeftInset(*overlay, inset);
    host->addSubview(overlay);
    wideTableOverlays[*sourceID] = overlay;
    // Runs once the overlay has its frame, inset and host. A rebuilt overlay thus returns to the
    // horizontal position saved under the same source ID.
    const auto offset = tableHorizontalScrollOffsets.find(*sourceID);
    if (offset != tableHorizontalScrollOffsets.end() && offset->second > 0) {
        overlay->contentView()->scrollToPoint(QPointF(offset->second, 0));
        overlay->reflectScrolledClipView(overlay->contentView());
    }
}

// Needed only with a reading width, where the overlays are placed in the container's coordinates.
// Otherwise they are subviews of the text view and move along with it.
void NativeTextView::shiftWideTableOverlays(double dy)
{
    if (!configuration.readingWidth || wideTableOverlays.empty())
        return;
    for (auto &[sourceID, overlay] : wideTableOverlays) {
        if (overlay)
            overlay->setFrameOrigin(overlay->frame().topLeft() + QPointF(0, dy));
    }
}

// Fits each overlay to the host's new width and moves its inset by dx, leaving the vertical
// position and height alone. The inset stops at zero: 40 with a dx of -60 gives 0.
void NativeTextView::adjustWideTableOverlaysForWidthChange(double dx)
{
    if (!configuration.readingWidth || wideTableOverlays.empty())
        return;
    const double hostWidth = superview() ? superview()->bounds().width() : bounds().width();
    for (auto &[sourceID, overlay] : wideTableOverlays) {
        if (!overlay)
            continue;
        overlay->setFrame(QRectF(0, overlay->frame().y(), hostWidth, overlay->frame().height()));
        applyLeftInset(*overlay, insetOrZero(overlay->leftContentInset + dx));
    }
}

// Saved scroll offsets are kept, so tables that come back later can return to their position.
void NativeTextView::removeAllWideTableOverlays()
{
    for (auto &[sourceID, overlay] : wideTableOverlays) {
        if (overlay)
            overlay->removeFromSuperview();
    }
    wideTableOverlays.clear();
}

} // namespace md
