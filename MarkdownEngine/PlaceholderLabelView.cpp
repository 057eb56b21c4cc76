#include "MarkdownEngine/PlaceholderLabelView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/text/StringDrawing.h"

#include <QPainter>

namespace md {

PlaceholderLabelView::PlaceholderLabelView(const QRectF &frame) : platform::View(frame) {}

void PlaceholderLabelView::drawRect(const QRectF &, QPainter &painter)
{
    if (!attributedText)
        return;
    platform::GraphicsContext context(&painter);
    platform::GraphicsContext *previous = platform::GraphicsContext::current();
    platform::GraphicsContext::setCurrent(&context);
    // Lines start at the bounds' top left and keep the fonts' leading, as the text view's do.
    platform::StringDrawing::drawWithRect(*attributedText, bounds());
    platform::GraphicsContext::setCurrent(previous);
}

platform::View *PlaceholderLabelView::hitTest(const QPointF &) { return nullptr; }

} // namespace md
