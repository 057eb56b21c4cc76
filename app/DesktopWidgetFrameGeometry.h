#pragma once

// Where the desktop widget window goes: pulling a stored frame back onto a screen, the screen a frame
// belongs to, the default place, and moving to another screen while keeping the relative position.
// Plain functions of a frame and a set of screens, in screen coordinates (origin at the bottom left of
// the primary screen, y up). They never change the stored frame; they answer a frame to use.

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace velun {

/// One display as the placement rules see it.
struct WidgetScreen {
    QRectF frame;
    /// The part of the frame not covered by panels and docks.
    QRectF visibleFrame;
    friend bool operator==(const WidgetScreen&, const WidgetScreen&) = default;
};

/// The screens in the platform's order (the first is the primary one) and which of them is the main
/// screen (the one with the key window), when there is one.
struct WidgetScreenSet {
    std::vector<WidgetScreen> screens;
    std::optional<size_t> mainIndex;

    /// The platform's screens now.
    static WidgetScreenSet current();
};

namespace DesktopWidgetFrameGeometry {

/// A frame inside `visibleFrame`: shrunk to fit, then moved in from the edges it crosses.
QRectF clampedFrame(const QRectF& frame, const QRectF& visibleFrame);

/// The index of the screen whose visible frame overlaps `frame` most; on equal overlaps the earlier
/// screen. None when no visible frame overlaps it with a positive area.
std::optional<size_t> screenWithLargestIntersection(const QRectF& frame, const WidgetScreenSet& screens);

/// The top-right place in `visibleFrame` (40 from the right edge, 56 below the top), with the size
/// shrunk to fit.
QRectF defaultWidgetFrame(const QSizeF& size, const QRectF& visibleFrame);

/// `frame` pulled onto the screen it overlaps most, or moved to the default place of the main (else
/// the first) screen when it overlaps none. Unchanged when there are no screens.
QRectF onScreenWidgetFrame(const QRectF& frame, const WidgetScreenSet& screens);

/// `frame` placed on the screen `target` (an index into `screens`): clamped when it overlaps the
/// target, else moved from the screen it overlaps most to the same relative position on the target,
/// else put at the target's default place. An index out of range answers `frame` unchanged.
QRectF widgetFrame(const QRectF& frame, size_t target, const WidgetScreenSet& screens);

} // namespace DesktopWidgetFrameGeometry

} // namespace velun
