/*
 * Shows a table picture in a scroll view that moves only sideways, with a slim scroller knob and a
 * picture that turns clicks into a caret position. The constructor builds the picture, the
 * scroller and two scroll observers. While the user scrolls and when they stop, the observers
 * write the horizontal offset into the owner text view's map under the table's source id. The
 * overlay, its picture and the text view refer to each other through guarded pointers, so each use
 * first checks that the other side still exists.
 */
#include "MarkdownEngine/WideTableOverlay.h"

#include "MarkdownEngine/NativeTextView.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace md {

// ---- SubtleScroller ----------------------------------------------------------------------------

void SubtleScroller::drawKnobSlotInRect(const QRectF &, bool) {}

std::optional<QRectF> SubtleScroller::knobBar(const QRectF &knob)
{
    // Written as negated comparisons so that a NaN size also gives no bar.
    if (!(knob.width() > 1) || !(knob.height() > 1))
        return std::nullopt;
    // A knob 15 high loses 5 above and below, leaving a bar of 5; one only 4 high would give a
    // negative inset, so it keeps its full height.
    const double vertical = std::max(0.0, (knob.height() - 5) / 2);
    return knob.adjusted(2.0, vertical, -2.0, -vertical);
}

void SubtleScroller::drawKnob()
{
    const std::optional<QRectF> bar = knobBar(rectForPart(platform::ScrollerPart::knob));
    platform::GraphicsContext *context = platform::GraphicsContext::current();
    if (!bar || !context)
        return;
    // Half the height makes the ends full semicircles.
    const double radius = bar->height() / 2;
    context->setFillColor(platform::Color::secondaryLabel().withAlpha(0.3));
    platform::BezierPath::roundedRect(*bar, radius, radius).fill();
}

// ---- WideTableImageView ------------------------------------------------------------------------

void WideTableImageView::mouseDown(const platform::Event &event)
{
    WideTableOverlay *overlay = ownerOverlay.data();
    NativeTextView *textView = overlay ? overlay->ownerTextView.data() : nullptr;
    // An anchor equal to the text's length is valid and puts the caret at the very end: with 10
    // characters, 10 is accepted and 11 falls back to the base. The check is made on each click
    // because the text may have become shorter since the anchor was set.
    if (!textView || overlay->anchorTextLocation < 0 || overlay->anchorTextLocation > textView->string().size()) {
        platform::ImageView::mouseDown(event);
        return;
    }
    if (platform::Window *window = textView->window())
        window->makeFirstResponder(textView);
    textView->setSelectedRange(platform::Range(overlay->anchorTextLocation, 0));
}

// ---- WideTableOverlay --------------------------------------------------------------------------

WideTableOverlay::WideTableOverlay(qint64 sourceID, const platform::Image &image, NativeTextView *ownerTextView,
                                   qint64 anchorTextLocation)
    : platform::ScrollView(QRectF()), sourceID(sourceID), anchorTextLocation(anchorTextLocation),
      ownerTextView(ownerTextView)
{
    // The frame has the image's own size and scaling is off, so a picture wider than the overlay
    // scrolls instead of shrinking.
    auto *imageView = new WideTableImageView(QRectF(QPointF(0, 0), image.size()));
    imageView->setImage(image);
    imageView->setImageScaling(platform::ImageScaling::none);
    imageView->setImageAlignment(platform::ImageAlignment::topLeft);
    tableImageView = imageView;

    setHasHorizontalScroller(true);
    setHasVerticalScroller(false);
    setAutohidesScrollers(true);
    setBorderType(platform::BorderType::none);
    setDrawsBackground(false);
    setScrollerStyle(platform::ScrollerStyle::legacy);

    auto *scroller = new SubtleScroller(Qt::Horizontal);
    setHorizontalScroller(scroller);
    setScrollerStyle(platform::ScrollerStyle::legacy);
    setHorizontalScrollElasticity(platform::ScrollElasticity::allowed);
    setVerticalScrollElasticity(platform::ScrollElasticity::none);
    setUsesPredominantAxisScrolling(true);
    scroller->setControlSize(platform::ControlSize::small);

    setAutomaticallyAdjustsContentInsets(false);
    setDocumentView(imageView);
    // `mouseDown` reaches the text view through this link; without it a click gets only the
    // default handling.
    imageView->ownerOverlay = this;

    auto &center = platform::NotificationCenter::defaultCenter();
    // Capturing `this` is sound because the overlay holds both tokens and resets them in its
    // destructor. Passing `this` as the observed object keeps out other scroll views'
    // notifications.
    liveScrollObservation = center.addObserver(didLiveScrollNotification, this,
                                               [this](const platform::Notification &) { scrollOffsetDidChange(); });
    endLiveScrollObservation = center.addObserver(didEndLiveScrollNotification, this,
                                                  [this](const platform::Notification &) { scrollOffsetDidChange(); });
}

WideTableOverlay::~WideTableOverlay()
{
    // Stop observing before the scroll view is torn down.
    liveScrollObservation.reset();
    endLiveScrollObservation.reset();
}

void WideTableOverlay::tile()
{
    platform::ScrollView::tile();
    platform::ClipView *clip = contentView();
    // Only y is reset; x stays, so a layout pass does not lose the reader's place in the table.
    if (clip && clip->bounds().y() != 0) {
        clip->scrollToPoint(QPointF(clip->bounds().x(), 0));
        reflectScrolledClipView(clip);
    }
}

void WideTableOverlay::scrollWheel(const platform::Event &event)
{
    // A tie counts as vertical: deltas of 3 and 3 go to the views below, while 5 across and 2 down
    // scrolls the table. The other branch calls `View` directly, bypassing the scroll view's own
    // handling, which would keep the event here.
    if (std::abs(event.scrollingDeltaY) < std::abs(event.scrollingDeltaX))
        platform::ScrollView::scrollWheel(event);
    else
        platform::View::scrollWheel(event);
}

void WideTableOverlay::scrollOffsetDidChange()
{
    // Each call replaces the table's earlier offset; once the text view is gone, nothing is
    // recorded.
    if (NativeTextView *owner = ownerTextView.data())
        owner->tableHorizontalScrollOffsets[sourceID] = contentView()->bounds().x();
}

} // namespace md
