#pragma once

#include "platform/text/TextLocation.h"

#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class TextLayoutFragment;
class TextLayoutManager;
class TextViewportLayoutController;

/// The text view's side of viewport layout: where the viewport is and what to do with each
/// fragment that is laid out for it.
class TextViewportLayoutControllerDelegate {
public:
    virtual ~TextViewportLayoutControllerDelegate() = default;
    /// The visible part of the text container (container coordinates).
    virtual QRectF viewportBounds(TextViewportLayoutController& controller) = 0;
    virtual void textViewportLayoutControllerWillLayout(TextViewportLayoutController&) {}
    /// Called for every fragment in the viewport, in document order, after it is laid out.
    virtual void textViewportLayoutControllerConfigureRenderingSurface(TextViewportLayoutController&,
                                                                       TextLayoutFragment&)
    {
    }
    virtual void textViewportLayoutControllerDidLayout(TextViewportLayoutController&) {}
};

/// Lays out the fragments that meet the viewport, and only those, and remembers which they were.
class TextViewportLayoutController {
public:
    explicit TextViewportLayoutController(TextLayoutManager& manager) : manager_(manager) {}

    TextLayoutManager& textLayoutManager() const { return manager_; }
    TextViewportLayoutControllerDelegate* delegate() const { return delegate_; }
    /// Sets the view side (not owned; the caller keeps it alive while it is set).
    void setDelegate(TextViewportLayoutControllerDelegate* delegate) { delegate_ = delegate; }

    /// Lays out every fragment that meets the delegate's viewport bounds, top to bottom, and
    /// reports each to the delegate. Without a delegate it does nothing.
    void layoutViewport();
    /// The bounds the last layoutViewport used.
    QRectF viewportBounds() const { return viewportBounds_; }
    /// The document range the last viewport layout covered, or nothing before the first one.
    std::optional<TextRange> viewportRange() const { return viewportRange_; }
    /// The fragments of the last viewport layout, in document order.
    const std::vector<std::shared_ptr<TextLayoutFragment>>& viewportFragments() const { return fragments_; }

private:
    TextLayoutManager& manager_;
    TextViewportLayoutControllerDelegate* delegate_ = nullptr;
    QRectF viewportBounds_;
    std::optional<TextRange> viewportRange_;
    std::vector<std::shared_ptr<TextLayoutFragment>> fragments_;
};

} // namespace platform
