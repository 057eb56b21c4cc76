// The layer's appearance follows the desktop palette, and views hear of each change.
#include "platform/graphics/Color.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/DesktopAppearance.h"
#include "platform/ui/View.h"
#include "support/DesktopPalette.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Counts what reaches a view through its own hook, separately from the notification posts counted
// in the test.
struct AppearanceListener : View {
    using View::View;
    int changes = 0;
    void viewDidChangeEffectiveAppearance() override { ++changes; }
};

using test::paletteWith;
using test::PaletteScope;

} // namespace

TEST(DesktopAppearance, readsDarkFromAPaletteDarkerThanItsText)
{
    // The reading comes from comparing the two colours: a grey of 30 under white text is dark, and
    // 240 under black text is light.
    EXPECT_EQ(DesktopAppearance::appearanceOfPalette(paletteWith(QColor(30, 30, 30), Qt::white)), Appearance::dark);
    EXPECT_EQ(DesktopAppearance::appearanceOfPalette(paletteWith(QColor(240, 240, 240), Qt::black)), Appearance::light);
}

TEST(DesktopAppearance, paletteChangesReachTheAppearanceAndTheViews)
{
    PaletteScope scope;
    // Set before follow(), so that the start is light whatever the desktop uses and the later step
    // to dark is a real change.
    QApplication::setPalette(paletteWith(QColor(240, 240, 240), Qt::black));
    DesktopAppearance::follow();
    ASSERT_EQ(currentAppearance(), Appearance::light);

    AppearanceListener view(QRectF(0, 0, 50, 50));
    view.show();
    int posts = 0;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        appearanceDidChangeNotification, nullptr, [&](const Notification&) { ++posts; });

    QApplication::setPalette(paletteWith(QColor(20, 20, 24), QColor(230, 230, 230)));
    // The checks wait until events have run, so the test does not demand an answer inside
    // setPalette.
    QApplication::processEvents();
    EXPECT_EQ(currentAppearance(), Appearance::dark);
    EXPECT_EQ(view.changes, 1);
    EXPECT_EQ(posts, 1);

    // A new palette with the same reading changes nothing further.
    QApplication::setPalette(paletteWith(QColor(10, 10, 10), Qt::white));
    // Still dark, as 20 under 230 was. The counts stay at 1 because listeners hear of a changed
    // reading, not of each palette.
    QApplication::processEvents();
    EXPECT_EQ(view.changes, 1);
    EXPECT_EQ(posts, 1);

    // The way back to light shows that following goes on after the first change and works in both
    // directions.
    QApplication::setPalette(paletteWith(Qt::white, Qt::black));
    QApplication::processEvents();
    EXPECT_EQ(currentAppearance(), Appearance::light);
    EXPECT_EQ(view.changes, 2);
}
