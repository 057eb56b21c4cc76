/*
 * Checks with fixed numbers how a widget's frame is fitted to one or more screens, so no display
 * is needed. The tables go from the simple steps (clamping into a visible frame, finding the
 * screen with the largest overlap, the default corner) to the placements whose results combine
 * them. Since y grows upward, a rectangle's y is its lower edge and QRectF::bottom() gives the
 * upper one. Screens are named by their index in a set, so the order of a set is part of each
 * case.
 */
#include "app/DesktopWidgetFrameGeometry.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace velun;
namespace G = velun::DesktopWidgetFrameGeometry;

// Lets googletest print a readable rectangle when a comparison fails. It stands outside the
// unnamed namespace because argument-dependent lookup searches the namespace of QRectF, the global
// one.
static std::ostream& operator<<(std::ostream& os, const QRectF& r)
{
    return os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

namespace {

// Screen coordinates grow upward: a menu bar of 25 points takes the top of each visible frame and a
// dock of 60 the bottom of screen A.
const WidgetScreen screenA{QRectF(0, 0, 1440, 900), QRectF(0, 60, 1440, 815)};
// B sits to the right of A, taller, with only a menu bar.
const WidgetScreen screenB{QRectF(1440, -200, 1920, 1200), QRectF(1440, -200, 1920, 1175)};
// C sits above A.
const WidgetScreen screenC{QRectF(0, 900, 1440, 900), QRectF(0, 900, 1440, 875)};

// The main screen is an index into the list and defaults to the first; an empty list is passed
// with std::nullopt, as index 0 would point at nothing.
WidgetScreenSet set(std::vector<WidgetScreen> screens, std::optional<size_t> main = 0)
{
    return WidgetScreenSet{std::move(screens), main};
}

// Each row carries its own screens, because the choice of screen is what varies along with the
// frame.
struct PlacementCase {
    const char* name;
    WidgetScreenSet screens;
    QRectF frame;
    QRectF expected;
};

} // namespace

// The size is cut to the visible frame before the origin is limited. For x = 1300 and width 320
// the limit is 1440 - 320 = 1120. A width of 1500 becomes 1440 first, which leaves 0 as the one
// possible x; uncut, the upper limit would be -60, below the lower one.
TEST(DesktopWidgetFrameGeometry, ClampedFrame)
{
    const QRectF visible = screenA.visibleFrame;
    const struct {
        const char* name;
        QRectF frame;
        QRectF expected;
    } cases[] = {
        {"inside stays", QRectF(100, 100, 320, 420), QRectF(100, 100, 320, 420)},
        {"half off the right edge moves left", QRectF(1300, 200, 320, 420), QRectF(1120, 200, 320, 420)},
        {"below the dock moves up", QRectF(100, 0, 320, 420), QRectF(100, 60, 320, 420)},
        {"above the menu bar moves down", QRectF(100, 700, 320, 420), QRectF(100, 455, 320, 420)},
        {"left of the screen moves right", QRectF(-50, 100, 320, 420), QRectF(0, 100, 320, 420)},
        {"larger than the visible frame shrinks to it at its origin", QRectF(-100, -100, 2000, 1200), visible},
        {"too wide only shrinks in width", QRectF(300, 100, 1500, 300), QRectF(0, 100, 1440, 300)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(G::clampedFrame(c.frame, visible), c.expected) << c.name;
}

// Overlap is measured against visible frames, so a frame from y 0 to 60 lies on screen A and still
// counts as nowhere. The frame at x 1340 has 100 points on A and 200 on B, so B wins. A later
// screen has to be strictly better to replace an earlier one, and an overlap of zero area gives no
// screen.
TEST(DesktopWidgetFrameGeometry, ScreenWithLargestIntersection)
{
    const struct {
        const char* name;
        WidgetScreenSet screens;
        QRectF frame;
        // An index into this row's own list: in the row with the other order, 0 means screen B.
        std::optional<size_t> expected;
    } cases[] = {
        {"inside the first", set({screenA, screenB}), QRectF(100, 100, 300, 300), 0},
        {"more on the second", set({screenA, screenB}), QRectF(1340, 100, 300, 300), 1},
        // 150 points on each side of the edge between A and B, both 300 high inside both visible frames.
        {"equal overlaps keep the earlier screen", set({screenA, screenB}), QRectF(1290, 100, 300, 300), 0},
        {"equal overlaps, other order", set({screenB, screenA}), QRectF(1290, 100, 300, 300), 0},
        {"only touching the edge counts as nothing", set({screenA}), QRectF(1440, 100, 300, 300), std::nullopt},
        {"off every screen", set({screenA, screenB}), QRectF(5000, 5000, 300, 300), std::nullopt},
        {"over the dock only is off the visible frame", set({screenA}), QRectF(100, 0, 300, 60), std::nullopt},
        {"an empty frame overlaps nothing", set({screenA}), QRectF(100, 100, 0, 300), std::nullopt},
        {"no screens", set({}, std::nullopt), QRectF(0, 0, 10, 10), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(G::screenWithLargestIntersection(c.frame, c.screens), c.expected) << c.name;
}

TEST(DesktopWidgetFrameGeometry, DefaultWidgetFrame)
{
    const QRectF visible = screenA.visibleFrame; // y from 60 to 875
    // 40 points from the right and 56 from the top: 1440 - 320 - 40 = 1080 and 875 - 420 - 56 =
    // 399.
    EXPECT_EQ(G::defaultWidgetFrame(QSizeF(320, 420), visible), QRectF(1080, 399, 320, 420));
    // Too big: shrunk to the visible frame and pinned to its origin.
    EXPECT_EQ(G::defaultWidgetFrame(QSizeF(3000, 2000), visible), visible);
    // Nearly as wide: the 40-point gap cannot be kept, the left edge holds.
    EXPECT_EQ(G::defaultWidgetFrame(QSizeF(1420, 300), visible), QRectF(0, 519, 1420, 300));
    // Nearly as tall: the 56-point gap cannot be kept, the bottom edge holds.
    EXPECT_EQ(G::defaultWidgetFrame(QSizeF(320, 800), visible), QRectF(1080, 60, 320, 800));
}

// A frame that overlaps a screen is clamped into the one it overlaps most: x 1400 to 1720 has 40
// points on A and 280 on B, so it moves to 1440. A frame that overlaps none keeps its size and
// takes the default corner of the main screen; on B that is (3000, 499).
TEST(DesktopWidgetFrameGeometry, OnScreenWidgetFrame)
{
    const PlacementCase cases[] = {
        {"no screens leaves the frame alone", set({}, std::nullopt), QRectF(-9000, 40, 320, 420), QRectF(-9000, 40, 320, 420)},
        {"half off the right edge of the only screen", set({screenA}), QRectF(1300, 200, 320, 420), QRectF(1120, 200, 320, 420)},
        {"larger than its screen", set({screenA}), QRectF(-10, 30, 1600, 1000), screenA.visibleFrame},
        {"off every screen goes to the main screen's corner", set({screenA, screenB}, 1), QRectF(9000, 9000, 320, 420),
         QRectF(1440 + 1920 - 320 - 40, -200 + 1175 - 420 - 56, 320, 420)},
        {"off every screen without a main screen uses the first", set({screenA, screenB}, std::nullopt),
         QRectF(9000, 9000, 320, 420), QRectF(1080, 399, 320, 420)},
        {"across two screens belongs to the larger overlap", set({screenA, screenB}), QRectF(1400, 100, 320, 420),
         QRectF(1440, 100, 320, 420)},
        {"across two screens, equal overlaps, the earlier", set({screenA, screenB}), QRectF(1280, 100, 320, 420),
         QRectF(1120, 100, 320, 420)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(G::onScreenWidgetFrame(c.frame, c.screens), c.expected) << c.name;
}

// A frame that does not yet overlap the target keeps its relative place: its offset in the source
// screen is divided by the free space there and multiplied by the free space in the target. For
// the top-right row that is 1120 / 1120 = 1 and 395 / 395 = 1, giving x = 1440 + 1600 = 3040 and y
// = -200 + 755 = 555.
TEST(DesktopWidgetFrameGeometry, WidgetFramePlacedOnAScreen)
{
    // A's visible frame ends at 875 and C's begins at 900, so a frame filling A does not overlap C
    // and takes the relative path.
    const WidgetScreenSet screens = set({screenA, screenB, screenC});
    const QRectF bVisible = screenB.visibleFrame;
    const struct {
        const char* name;
        QRectF frame;
        // An index into the three screens above; 9 lies past them, and the frame must then come
        // back unchanged.
        size_t target;
        QRectF expected;
    } cases[] = {
        {"overlapping the target is clamped into it", QRectF(1400, 100, 320, 420), 1, QRectF(1440, 100, 320, 420)},
        {"bottom-left corner of A lands in the bottom-left corner of B", QRectF(0, 60, 320, 420), 1,
         QRectF(bVisible.x(), bVisible.y(), 320, 420)},
        {"top-right corner of A lands in the top-right corner of B", QRectF(1120, 455, 320, 420), 1,
         QRectF(bVisible.right() - 320, bVisible.bottom() - 420, 320, 420)},
        {"centred on A lands centred on B", QRectF((1440 - 320) / 2.0, 60 + (815 - 420) / 2.0, 320, 420), 1,
         QRectF(1440 + (1920 - 320) / 2.0, -200 + (1175 - 420) / 2.0, 320, 420)},
        // As wide as A's visible frame: the divisor is 1 and a frame at A's left edge keeps rx 0.
        {"as wide as the source uses the divisor 1", QRectF(0, 60, 1440, 300), 1, QRectF(1440, -200, 1440, 300)},
        {"a frame filling the source fills the same part of a taller target", QRectF(0, 60, 1440, 815), 2, QRectF(0, 900, 1440, 815)},
        {"off every screen goes to the target's corner", QRectF(9000, 9000, 320, 420), 1,
         QRectF(bVisible.right() - 320 - 40, bVisible.bottom() - 420 - 56, 320, 420)},
        {"an index past the screens answers the frame", QRectF(5, 6, 7, 8), 9, QRectF(5, 6, 7, 8)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(G::widgetFrame(c.frame, c.target, screens), c.expected) << c.name;
}
