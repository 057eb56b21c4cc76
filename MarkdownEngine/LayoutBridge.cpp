/*
 * Answers where a piece of the document lies in the layout: `textRange` turns offsets into text
 * locations through the manager's content storage, and `boundingRect` walks the laid-out segments
 * of that range and joins their frames. A failure on the way comes back as an empty optional,
 * which `boundingRect` turns into the zero rectangle.
 */
#include "MarkdownEngine/LayoutBridge.h"

#include "platform/text/TextContentStorage.h"
#include "platform/text/TextLayoutManager.h"

#include <algorithm>

namespace md {

namespace {

// The smallest rectangle holding both, also when one has no area (a caret segment still counts).
QRectF unionOf(const QRectF &a, const QRectF &b)
{
    const QRectF r1 = a.normalized();
    const QRectF r2 = b.normalized();
    const qreal left = std::min(r1.left(), r2.left());
    const qreal top = std::min(r1.top(), r2.top());
    return QRectF(left, top, std::max(r1.right(), r2.right()) - left, std::max(r1.bottom(), r2.bottom()) - top);
}

} // namespace

LayoutBridge::LayoutBridge(std::shared_ptr<platform::TextLayoutManager> textLayoutManager)
    : manager(std::move(textLayoutManager))
{
}

std::optional<platform::TextRange> LayoutBridge::textRange(qsizetype location, qsizetype length) const
{
    platform::TextContentStorage *storage = manager ? manager->textContentManager() : nullptr;
    if (!storage)
        return std::nullopt;
    const std::optional<platform::TextLocation> start =
        storage->locationFromLocation(storage->documentRange().location(), location);
    if (!start)
        return std::nullopt;
    // Counted from `start`, not from the document start: location 5 and length 3 ask for the
    // places 5 and 8.
    const std::optional<platform::TextLocation> end = storage->locationFromLocation(*start, length);
    if (!end)
        return std::nullopt;
    return platform::TextRange::make(*start, *end);
}

QRectF LayoutBridge::boundingRect(qsizetype location, qsizetype length) const
{
    const std::optional<platform::TextRange> range = textRange(location, length);
    if (!range)
        return {};
    // Stays empty until the first segment arrives. Starting from a zero rectangle instead would
    // stretch the union to the origin, because `unionOf` counts rectangles without area too.
    std::optional<QRectF> bounds;
    manager->enumerateTextSegments(*range, platform::TextSegmentType::standard, platform::TextSegmentOptions::none,
                                   [&bounds](std::optional<platform::TextRange>, QRectF frame, qreal,
                                             platform::TextContainer *) {
                                       bounds = bounds ? unionOf(*bounds, frame) : frame;
                                       return true;
                                   });
    return bounds.value_or(QRectF());
}

} // namespace md
