#pragma once

// The sideways-scrolling view that shows one wide table over its place in the editor's text.

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Scroller.h"

#include <QPointer>

#include <optional>

namespace md {

class NativeTextView;
class WideTableOverlay;

/// A scroller that shows only a thin rounded knob: its track is never drawn.
class SubtleScroller : public platform::Scroller {
public:
    explicit SubtleScroller(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr)
        : platform::Scroller(orientation, parent)
    {
    }
    void drawKnobSlotInRect(const QRectF &slotRect, bool highlight) override;
    void drawKnob() override;
    /// The bar `drawKnob` fills for a knob at `knob`: 2 points in at each side and at most 5
    /// points high, centred; none when the knob is not wider and higher than 1 point.
    static std::optional<QRectF> knobBar(const QRectF &knob);
};

/// The table picture inside an overlay; a click puts the caret at the table.
class WideTableImageView : public platform::ImageView {
public:
    explicit WideTableImageView(const QRectF &frame = {}) : platform::ImageView(frame) {}
    /// The overlay whose document view this is.
    QPointer<WideTableOverlay> ownerOverlay;

    /// With its overlay and text view alive and the anchor inside the text, selects the empty
    /// range at the anchor in the text view (made first responder); otherwise the default.
    void mouseDown(const platform::Event &event) override;
};

/// Shows a wide table's picture at its natural size, scrolling sideways only. Vertical wheel
/// motion goes on to the views below; the offset the user scrolls to is kept by the owner text
/// view under the table's source id.
class WideTableOverlay : public platform::ScrollView {
public:
    WideTableOverlay(qint64 sourceID, const platform::Image &image, NativeTextView *ownerTextView,
                     qint64 anchorTextLocation);
    ~WideTableOverlay() override;

    const qint64 sourceID;
    /// Document offset of the table's anchor character.
    qint64 anchorTextLocation = 0;
    QPointer<NativeTextView> ownerTextView;
    /// The left content inset that lines the picture up with the text column.
    double leftContentInset = 0;
    /// The document view; a child of the scroll view, which owns it.
    QPointer<WideTableImageView> tableImageView;

    /// Lays out as the base does, then undoes any vertical scroll.
    void tile() override;
    /// Horizontal-dominant events scroll the table; all others go on to the superview.
    void scrollWheel(const platform::Event &event) override;
    /// Records the clip view's x origin for the owner text view under `sourceID`.
    void scrollOffsetDidChange();

private:
    platform::ObserverToken liveScrollObservation;
    platform::ObserverToken endLiveScrollObservation;
};

} // namespace md
