// Where the status-bar popup opens, for item and screen positions (screen coordinates, y up).

#include "app/StatusBarPopupGeometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace velun {
namespace {

// With an item, x is its centre less half the width, held 8 points inside the screen: 700 + 11 -
// 230 = 481, while 1400 + 11 - 230 = 1181 is cut to 1440 - 8 - 460 = 972. The lower edge is the
// item's bottom less 8 less the height: 875 - 8 - 380 = 487.
TEST(StatusBarPopupGeometry, FrameForItemAndScreenPositions)
{
    const QRectF screen(0, 0, 1440, 875); // a menu bar of 25 points above
    const QSizeF standard(460, 380);
    const struct {
        const char* what;
        QSizeF size;
        // No value means no item, and the popup is centred 24 points below the top: 875 - 24 - 380
        // = 471. An empty rectangle still counts as an anchor, a single point.
        std::optional<QRectF> anchor;
        std::optional<QRectF> visible;
        QRectF expected;
    } cases[] = {
        {"centred under the item, top 8 below it", standard, QRectF(700, 875, 22, 25), screen, QRectF(481, 487, 460, 380)},
        {"near the right end: 8 points to the right edge", standard, QRectF(1400, 875, 22, 25), screen, QRectF(972, 487, 460, 380)},
        {"near the left end: 8 points to the left edge", standard, QRectF(0, 875, 22, 25), screen, QRectF(8, 487, 460, 380)},
        {"a bar at the bottom: above the item", standard, QRectF(700, 0, 22, 30), QRectF(0, 30, 1440, 870), QRectF(481, 38, 460, 380)},
        {"a size the user set is kept", QSizeF(320, 260), QRectF(700, 875, 22, 25), screen, QRectF(551, 607, 320, 260)},
        {"the pointer's place where the tray gives none", standard, QRectF(800, 600, 0, 0), screen, QRectF(570, 212, 460, 380)},
        {"no item: the middle of the top", standard, std::nullopt, screen, QRectF(490, 471, 460, 380)},
        {"no item, no screen: a 1440 x 900 screen", standard, std::nullopt, std::nullopt, QRectF(490, 496, 460, 380)},
        {"a second screen to the right", standard, QRectF(2500, 1055, 22, 25), QRectF(1440, 0, 1920, 1055), QRectF(2281, 667, 460, 380)},
        {"a screen lower than the popup: the top edge wins", standard, QRectF(100, 300, 22, 25), QRectF(0, 0, 800, 300), QRectF(8, -88, 460, 380)},
    };
    // The row's text goes into the message because a failed EXPECT lets the loop run on to the
    // other rows.
    for (const auto& c : cases)
        EXPECT_EQ(statusBarPopupFrame(c.size, c.anchor, c.visible), c.expected) << c.what;
}

} // namespace
} // namespace velun
