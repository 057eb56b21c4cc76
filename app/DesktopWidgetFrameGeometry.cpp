/*
 * Works out where a window frame may sit, as plain arithmetic on a snapshot of the screens'
 * visible areas. Only WidgetScreenSet::current asks the platform; the other functions use just
 * their arguments. onScreenWidgetFrame and widgetFrame pick a screen by overlap area, then choose
 * between keeping the place, carrying it over and the default corner. Each result placed on a
 * screen goes through pinned, after the size has been cut down to the visible area.
 */
#include "app/DesktopWidgetFrameGeometry.h"

#include "platform/ui/Window.h"

#include <algorithm>

namespace velun {

WidgetScreenSet WidgetScreenSet::current()
{
    WidgetScreenSet set;
    const std::vector<platform::Screen> screens = platform::Screen::screens();
    const std::optional<platform::Screen> main = platform::Screen::main();
    for (size_t i = 0; i < screens.size(); ++i) {
        set.screens.push_back(WidgetScreen{screens[i].frame(), screens[i].visibleFrame()});
        // mainIndex stays empty when there is no main screen or it matches none in the list;
        // onScreenWidgetFrame then uses index 0.
        if (main && *main == screens[i])
            set.mainIndex = i;
    }
    return set;
}

namespace DesktopWidgetFrameGeometry {

namespace {

// Both rectangles must have a positive size and share a positive area; touching edges do not count.
bool intersects(const QRectF& a, const QRectF& b)
{
    if (a.width() <= 0 || a.height() <= 0 || b.width() <= 0 || b.height() <= 0)
        return false;
    return std::max(a.left(), b.left()) < std::min(a.right(), b.right())
        && std::max(a.top(), b.top()) < std::min(a.bottom(), b.bottom());
}

double intersectionArea(const QRectF& a, const QRectF& b)
{
    if (!intersects(a, b))
        return 0;
    // Both differences are positive here, because intersects has already ruled out disjoint and
    // touching rectangles.
    const double width = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
    const double height = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    return width * height;
}

// QRectF's top is the smallest y, which is minY here whatever way the axis points.
double minX(const QRectF& r) { return r.left(); }
double maxX(const QRectF& r) { return r.right(); }
double minY(const QRectF& r) { return r.top(); }
double maxY(const QRectF& r) { return r.bottom(); }

// Keeps an origin of a frame of `width` x `height` inside `visible`, lower edges first.
QRectF pinned(double x, double y, double width, double height, const QRectF& visible)
{
    // With visible x from 0 to 1000 and a width of 300, an x of 900 becomes 700. Callers must
    // shrink the size first: a width above the visible one would push x below the left edge.
    x = std::min(std::max(x, minX(visible)), maxX(visible) - width);
    y = std::min(std::max(y, minY(visible)), maxY(visible) - height);
    return QRectF(x, y, width, height);
}

} // namespace

QRectF clampedFrame(const QRectF& frame, const QRectF& visibleFrame)
{
    const double width = std::min(frame.width(), visibleFrame.width());
    const double height = std::min(frame.height(), visibleFrame.height());
    return pinned(minX(frame), minY(frame), width, height, visibleFrame);
}

std::optional<size_t> screenWithLargestIntersection(const QRectF& frame, const WidgetScreenSet& screens)
{
    std::optional<size_t> best;
    double bestArea = 0;
    for (size_t i = 0; i < screens.screens.size(); ++i) {
        const double area = intersectionArea(screens.screens[i].visibleFrame, frame);
        // The strict comparison keeps the earlier of two equal screens and never picks a screen
        // with no overlap.
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

QRectF defaultWidgetFrame(const QSizeF& size, const QRectF& visibleFrame)
{
    const double width = std::min(size.width(), visibleFrame.width());
    const double height = std::min(size.height(), visibleFrame.height());
    // In a visible area of 1440 x 875 at the origin, a 300 x 400 window gets x = 1440 - 300 - 40 =
    // 1100 and y = 875 - 400 - 56 = 419. If the area is too small for the margins, pinned gives
    // them up.
    return pinned(maxX(visibleFrame) - width - 40, maxY(visibleFrame) - height - 56, width, height, visibleFrame);
}

QRectF onScreenWidgetFrame(const QRectF& frame, const WidgetScreenSet& screens)
{
    if (screens.screens.empty())
        return frame;
    if (const std::optional<size_t> best = screenWithLargestIntersection(frame, screens))
        return clampedFrame(frame, screens.screens[*best].visibleFrame);
    size_t fallback = 0;
    if (screens.mainIndex && *screens.mainIndex < screens.screens.size())
        fallback = *screens.mainIndex;
    return defaultWidgetFrame(frame.size(), screens.screens[fallback].visibleFrame);
}

QRectF widgetFrame(const QRectF& frame, size_t target, const WidgetScreenSet& screens)
{
    if (target >= screens.screens.size())
        return frame;
    const QRectF targetVisible = screens.screens[target].visibleFrame;
    // Any overlap with the target counts, even when more of the frame lies on another screen.
    if (intersects(frame, targetVisible))
        return clampedFrame(frame, targetVisible);
    const std::optional<size_t> source = screenWithLargestIntersection(frame, screens);
    // A frame that overlaps no visible area has no relative position to carry over.
    if (!source || *source == target)
        return defaultWidgetFrame(frame.size(), targetVisible);

    const QRectF sourceVisible = screens.screens[*source].visibleFrame;
    // The ratios are shares of the free travel, not of the screen. A 200 wide frame at x 400 on a
    // source from 0 to 1000 gives 400 / 800 = 0.5; on a target from 1000 to 2600 it lands at 1000
    // + 1400 * 0.5 = 1700. The floor of 1 avoids dividing by zero when the frame fills the source,
    // and the clamp handles a frame hanging over an edge.
    const double rx = std::clamp((minX(frame) - minX(sourceVisible)) / std::max(sourceVisible.width() - frame.width(), 1.0), 0.0, 1.0);
    const double ry = std::clamp((minY(frame) - minY(sourceVisible)) / std::max(sourceVisible.height() - frame.height(), 1.0), 0.0, 1.0);
    const double width = std::min(frame.width(), targetVisible.width());
    const double height = std::min(frame.height(), targetVisible.height());
    const double x = minX(targetVisible) + std::max(targetVisible.width() - width, 0.0) * rx;
    const double y = minY(targetVisible) + std::max(targetVisible.height() - height, 0.0) * ry;
    return pinned(x, y, width, height, targetVisible);
}

} // namespace DesktopWidgetFrameGeometry

} // namespace velun
