#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/ui/View.h"

#include <optional>

namespace md {

/// The label an empty editor shows in its text view. It draws its text from the top left of its
/// bounds, wrapped to their width, and lets every click through to the text view below it.
class PlaceholderLabelView : public platform::View {
public:
    explicit PlaceholderLabelView(const QRectF &frame = {});

    /// What the label shows; nothing is drawn without it.
    std::optional<platform::AttributedString> attributedText;

    void drawRect(const QRectF &dirtyRect, QPainter &painter) override;
    /// Never a view: clicks reach the text view under the label.
    platform::View *hitTest(const QPointF &point) override;
};

} // namespace md
