/*
 * Measures and draws attributed strings by laying out each paragraph on its own and stacking the
 * results vertically. The QString overloads wrap their arguments in an AttributedString and
 * forward to the others. size and drawAtPoint both go through unboundedLayout, so measuring a text
 * and then drawing it can use the same layout. drawWithRect depends on a width and builds a new
 * layout on each call. Both ways of drawing end in draw, which paints into the current graphics
 * context.
 */
#include "platform/text/StringDrawing.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/text/ParagraphIndex.h"
#include "platform/text/ParagraphLayout.h"
#include "platform/text/ParagraphStyling.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>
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
        // No link attributes are passed, so a link here looks just as its own attributes say.
        styleParagraph(text, paragraph, runs, metrics);
        ParagraphLayout& layout = *result.paragraphs.emplace_back(std::make_unique<ParagraphLayout>());
        layout.layout(text.string().mid(paragraph.location, paragraph.length), runs, metrics, width, 0, std::nullopt);
        height += layout.height();
        usedWidth = std::max(usedWidth, layout.usedWidth());
    }
    // Paragraphs of 40 by 15 and 60 by 15 give 60 by 30: the widest one and the sum of the
    // heights.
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
        // The same step that layOut adds up, so the drawn paragraphs fill the height that was
        // measured.
        y += layout->height();
    }
}

// Markers and badges measure and draw the same few short texts on every paint: the last
// layouts on unbounded lines are kept. A layout depends on the characters, their attributes and
// the appearance the colours resolved against, nothing else.
std::shared_ptr<const LaidOutText> unboundedLayout(const AttributedString& text)
{
    struct Kept {
        AttributedString text;
        Appearance appearance;
        std::shared_ptr<const LaidOutText> layout;
    };
    constexpr size_t kept = 16;
    // Painting happens on the main thread; layouts must not outlive the application's fonts.
    static std::vector<Kept> recent;
    QCoreApplication* app = QCoreApplication::instance();
    // The list has no lock, so a call from another thread, or one made without an application,
    // gets a fresh layout that is not kept.
    if (!app || QThread::currentThread() != app->thread())
        return std::make_shared<const LaidOutText>(layOut(text, 0));
    static bool clearsOnExit = false;
    // exchange returns the old flag, so the routine is registered once per application. It runs
    // when the application is destroyed and resets the flag, which lets a later application
    // register again.
    if (!std::exchange(clearsOnExit, true))
        qAddPostRoutine([] {
            recent.clear();
            clearsOnExit = false;
        });
    const Appearance appearance = currentAppearance();
    const auto found = std::find_if(recent.begin(), recent.end(),
                                    [&](const Kept& k) { return k.appearance == appearance && k.text == text; });
    if (found != recent.end()) {
        // Copied first because erase invalidates found. Moving the hit to the back keeps the list
        // in order of use: a hit on A turns A, B, C into B, C, A.
        Kept hit = *found;
        recent.erase(found);
        recent.push_back(hit);
        return hit.layout;
    }
    auto layout = std::make_shared<const LaidOutText>(layOut(text, 0));
    // The front entry has gone unused the longest. A caller that still holds its layout keeps it
    // alive through the shared pointer.
    if (recent.size() == kept)
        recent.erase(recent.begin());
    recent.push_back({text, appearance, layout});
    return layout;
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

QSizeF size(const AttributedString& text) { return unboundedLayout(text)->size; }

void drawAtPoint(const AttributedString& text, QPointF point) { draw(*unboundedLayout(text), point); }

void drawWithRect(const AttributedString& text, const QRectF& rect)
{
    GraphicsContext* context = GraphicsContext::current();
    // A width of 0 would mean unbounded lines to layOut, so a rectangle without width has to stop
    // here.
    if (!context || !context->painter() || rect.width() <= 0)
        return;
    context->painter()->save();
    // Intersecting respects a clip that is already set, and the surrounding save and restore
    // confine the new one to this call.
    context->painter()->setClipRect(rect, Qt::IntersectClip);
    draw(layOut(text, rect.width()), rect.topLeft());
    context->painter()->restore();
}

} // namespace StringDrawing

} // namespace platform
