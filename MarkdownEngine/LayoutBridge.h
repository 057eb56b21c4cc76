#pragma once

#include "platform/text/TextLocation.h"

#include <QRectF>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace platform {
class TextLayoutManager;
}

namespace md {

/// Converts document ranges (UTF-16 offsets from the document start) into text ranges of one
/// editor's layout manager and into the rectangles of their laid-out text. Keeps nothing but
/// the layout manager and asks it afresh on every call. Main thread only.
class LayoutBridge {
public:
    /// A bridge over `textLayoutManager`, which it keeps alive.
    explicit LayoutBridge(std::shared_ptr<platform::TextLayoutManager> textLayoutManager);

    /// The layout manager the bridge was made with; never replaced.
    platform::TextLayoutManager *textLayoutManager() const { return manager.get(); }

    /// The text range `length` units long starting `location` units after the document start.
    /// Nothing when the layout manager has no content storage or either end lies outside the
    /// document (nothing is clamped). A length of 0 gives an empty range.
    std::optional<platform::TextRange> textRange(qsizetype location, qsizetype length) const;

    /// The union of the standard segment frames of that range, in text-container coordinates;
    /// the zero rectangle when the range cannot be made or has no segment.
    QRectF boundingRect(qsizetype location, qsizetype length) const;

private:
    std::shared_ptr<platform::TextLayoutManager> manager;
};

} // namespace md
