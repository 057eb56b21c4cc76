#include "platform/text/StringDrawing.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/text/ParagraphIndex.h"
#include "platform/text/ParagraphLayout.h"
#include "platform/text/ParagraphStyling.h"

#include <QPainter>

#include <algorithm>
#include <memory>
#include <vector>

namespace platform {

namespace {

// The paragraphs of `text` laid out at `width` (0: unbounded), one below the other.
struct LaidOutText {
    std::vector<std::unique_ptr<ParagraphLayout>> paragraphs;
    QSizeF size;
};

LaidOutText layOut(const AttributedString& text, qreal width)
{
    LaidOutText result;
    ParagraphIndex index;
    index.reset(text.string());
    result.paragraphs.reserve(size_t(index.count()));
    qreal height = 0;
    qreal usedWidth = 0;
    std::vector<StyledRun> runs;
    ParagraphMetrics metrics;
    for (qsizetype i = 0; i < index.count(); ++i) {
        const Range paragraph = index.paragraphRange(i);
        styleParagraph(text, paragraph, runs, metrics);
        ParagraphLayout& layout = *result.paragraphs.emplace_back(std::make_unique<ParagraphLayout>());
        layout.layout(text.string().mid(paragraph.location, paragraph.length), runs, metrics, width, 0, std::nullopt);
        height += layout.height();
        usedWidth = std::max(usedWidth, layout.usedWidth());
    }
    result.size = QSizeF(usedWidth, height);
    return result;
}

void draw(const LaidOutText& laidOut, QPointF point)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || !context->painter())
        return;
    qreal y = point.y();
    for (const auto& layout : laidOut.paragraphs) {
        layout->draw(*context->painter(), QPointF(point.x(), y));
        y += layout->height();
    }
}

} // namespace

namespace StringDrawing {

QSizeF sizeWithAttributes(const QString& text, const Attributes& attributes)
{
    return size(AttributedString(text, attributes));
}

void drawAtPoint(const QString& text, QPointF point, const Attributes& attributes)
{
    drawAtPoint(AttributedString(text, attributes), point);
}

QSizeF size(const AttributedString& text)
{
    // Markers and badges measure the same few short texts on every paint: the last answers are
    // kept (a size depends on the characters and their attributes only).
    struct Measured {
        AttributedString text;
        QSizeF size;
    };
    constexpr size_t kept = 16;
    thread_local std::vector<Measured> recent;
    const auto found = std::find_if(recent.begin(), recent.end(), [&](const Measured& m) { return m.text == text; });
    if (found != recent.end()) {
        const Measured hit = *found;
        recent.erase(found);
        recent.push_back(hit);
        return hit.size;
    }
    const QSizeF measured = layOut(text, 0).size;
    if (recent.size() == kept)
        recent.erase(recent.begin());
    recent.push_back({text, measured});
    return measured;
}

void drawAtPoint(const AttributedString& text, QPointF point) { draw(layOut(text, 0), point); }

void drawWithRect(const AttributedString& text, const QRectF& rect)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || !context->painter() || rect.width() <= 0)
        return;
    context->painter()->save();
    context->painter()->setClipRect(rect, Qt::IntersectClip);
    draw(layOut(text, rect.width()), rect.topLeft());
    context->painter()->restore();
}

} // namespace StringDrawing

} // namespace platform
