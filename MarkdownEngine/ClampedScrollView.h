#pragma once

#include "platform/ui/ScrollView.h"

#include <optional>

namespace md {

/// The editor's scroll view. It keeps the vertical position between minus the top inset and the
/// editor's own measure of the document (header, measured text and bottom overscroll, less the
/// clip height), whatever the document view's frame says.
class ClampedScrollView : public platform::ScrollView {
public:
    explicit ClampedScrollView(const QRectF& frame = {});

    /// The clip view's y origin when a live resize began; absent outside one.
    std::optional<double> scrollYBeforeLiveResize;

    /// Brings the vertical position into range; scrolls only when it is out of range.
    void clampScrollPosition();

    void scrollWheel(const platform::Event& event) override;
    void viewWillStartLiveResize() override;
    /// Restores the position from before the resize, then clamps it to the new limits.
    void viewDidEndLiveResize() override;
};

} // namespace md
