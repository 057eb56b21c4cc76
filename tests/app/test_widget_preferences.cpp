/*
 * Checks that widget preferences fall back to defaults, read stored values by kind, and write
 * changes back under their keys, and that the themes map to their names and palettes. Each
 * preference test works on a defaults file in a temporary home, filled either directly or through
 * the setters. A preferences object is built over that file and a callback for the screen area,
 * which matters when no usable frame is stored. The theme tests need neither file nor screen and
 * compare plain values.
 */
#include "StoreTestSupport.h"

#include "app/WidgetPalette.h"
#include "app/WidgetPreferences.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velun;
using platform::UserDefaults;

namespace {

// Member order matters: the temporary home must exist before standardFilePath() is asked for,
// since members are initialised from top to bottom. Swapped, the defaults could open a file
// outside the temporary home.
struct WidgetPreferencesTest : ::testing::Test {
    test::TemporaryHome home;
    UserDefaults defaults{UserDefaults::standardFilePath()};
    // A 1440 x 900 screen less a 25-point menu bar at the top (screen coordinates grow upward).
    WidgetPreferences::MainScreenVisibleFrame screen = [] { return std::optional<QRectF>(QRectF(0, 0, 1440, 875)); };
};

} // namespace

TEST_F(WidgetPreferencesTest, DefaultsWithEmptyUserDefaults)
{
    EXPECT_TRUE(defaults.filePath().startsWith(home.path(QStringLiteral("config/Velun/"))));
    WidgetPreferences preferences(defaults, screen);
    // The default frame hangs from the top right of the visible area: 1440 - 320 - 40 = 1080
    // across, and 875 - 420 - 56 = 399 up, as y is the lower edge.
    EXPECT_EQ(preferences.frame(), QRectF(1080, 399, 320, 420));
    EXPECT_EQ(preferences.opacity(), 0.92);
    EXPECT_TRUE(preferences.isVisible());
    EXPECT_EQ(preferences.theme(), WidgetTheme::glass);
    EXPECT_EQ(preferences.noteFontSize(), 13);
    // Reading must not store the defaults. The key stays absent, so a later default or another
    // screen can still take effect.
    EXPECT_EQ(defaults.writeCount(), 0);
    EXPECT_FALSE(defaults.object(QStringLiteral("widget.frame")));
}

// An empty optional means no screen. The result matches a plain 1440 x 900 area with the same
// margins: 900 - 420 - 56 = 424, which is 25 more than with the menu bar taken off.
TEST_F(WidgetPreferencesTest, DefaultFrameWithoutAScreen)
{
    WidgetPreferences preferences(defaults, [] { return std::optional<QRectF>(); });
    EXPECT_EQ(preferences.frame(), QRectF(1080, 424, 320, 420));
}

TEST_F(WidgetPreferencesTest, StoredValuesAndTheirKinds)
{
    // Each row stores one key and leaves the others at their defaults. Numbers must be stored as
    // numbers: the text "0.3" and the value true are ignored. The visible flag is more lenient and
    // takes "no" as false. Theme names must match exactly, so "Blend" falls back to glass.
    const struct {
        const char* key;
        UserDefaults::Value stored;
        double opacity;
        bool visible;
        WidgetTheme theme;
        double fontSize;
    } cases[] = {
        {"widget.opacity", 0.3, 0.3, true, WidgetTheme::glass, 13},
        {"widget.opacity", QStringLiteral("0.3"), 0.92, true, WidgetTheme::glass, 13},
        {"widget.opacity", 1.7, 1.7, true, WidgetTheme::glass, 13}, // not clamped
        {"widget.isVisible", false, 0.92, false, WidgetTheme::glass, 13},
        {"widget.isVisible", QStringLiteral("no"), 0.92, false, WidgetTheme::glass, 13},
        {"widget.theme", QStringLiteral("blend"), 0.92, true, WidgetTheme::blend, 13},
        {"widget.theme", QStringLiteral("semi"), 0.92, true, WidgetTheme::semi, 13},
        {"widget.theme", QStringLiteral("Blend"), 0.92, true, WidgetTheme::glass, 13},
        {"widget.theme", QStringLiteral(""), 0.92, true, WidgetTheme::glass, 13},
        {"widget.noteFontSize", 40.0, 0.92, true, WidgetTheme::glass, 40},
        {"widget.noteFontSize", true, 0.92, true, WidgetTheme::glass, 13},
    };
    for (const auto& c : cases) {
        // Clears the previous row first. Otherwise an opacity stored by an earlier row would still
        // show when a later row expects 0.92.
        defaults.removeAll();
        defaults.setObject(QString::fromUtf8(c.key), c.stored);
        WidgetPreferences preferences(defaults, screen);
        EXPECT_EQ(preferences.opacity(), c.opacity) << c.key;
        EXPECT_EQ(preferences.isVisible(), c.visible) << c.key;
        EXPECT_EQ(preferences.theme(), c.theme) << c.key;
        EXPECT_EQ(preferences.noteFontSize(), c.fontSize) << c.key;
    }
}

TEST_F(WidgetPreferencesTest, StoredFrames)
{
    // The default frame for the fixture's screen, as worked out by the first test. A rejected
    // value must give this whole rectangle, with no part of the stored one mixed in.
    const QRectF fallback(1080, 399, 320, 420);
    // A frame is accepted when its four numbers are finite and its width and height are above
    // zero; its position is not checked. 1e999 is too large for a double, so it is refused along
    // with nan.
    const struct {
        UserDefaults::Value stored;
        QRectF expected;
    } cases[] = {
        {QStringLiteral("{{100, 200}, {300, 400}}"), QRectF(100, 200, 300, 400)},
        {QStringLiteral("{{-5000, 99999}, {300.5, 400}}"), QRectF(-5000, 99999, 300.5, 400)}, // off screen: kept
        {QStringLiteral("{{100, 200}, {0, 400}}"), fallback},
        {QStringLiteral("{{100, 200}, {300, -1}}"), fallback},
        {QStringLiteral("{{nan, 200}, {300, 400}}"), fallback},
        {QStringLiteral("{{100, 200}, {1e999, 400}}"), fallback},
        {QStringLiteral("garbage"), fallback},
        {QRectF(1, 2, 3, 4), fallback}, // a rectangle value is not the text form the key holds
    };
    for (const auto& c : cases) {
        // No clearing is needed here, because all rows write the same key and each replaces the
        // one before.
        defaults.setObject(QStringLiteral("widget.frame"), c.stored);
        EXPECT_EQ(WidgetPreferences(defaults, screen).frame(), c.expected);
    }
}

TEST_F(WidgetPreferencesTest, EveryStoreNotifiesThenWritesItsKey)
{
    WidgetPreferences preferences(defaults, screen);
    std::vector<double> seen;
    std::vector<int> writesBeforeNotice;
    // The handler notes the write count at the moment of the notice. If the write came first, the
    // recorded counts would be 1 and 2 instead of 0 and 1.
    QObject::connect(&preferences, &WidgetPreferences::opacityChanged, [&](double value) {
        seen.push_back(value);
        writesBeforeNotice.push_back(defaults.writeCount());
    });
    preferences.setOpacity(0.7);
    // Setting an equal value is not skipped: it notifies and writes again. Observers therefore
    // can't take a notice as proof of a change.
    preferences.setOpacity(0.7);
    EXPECT_EQ(seen, (std::vector<double>{0.7, 0.7}));
    EXPECT_EQ(writesBeforeNotice, (std::vector<int>{0, 1})) << "observers hear of a store before its write";
    EXPECT_EQ(defaults.writeCount(), 2);

    preferences.setFrame(QRectF(10.5, 20, 330, 440));
    preferences.setIsVisible(false);
    preferences.setTheme(WidgetTheme::semi);
    preferences.setNoteFontSize(15.5);
    // The frame is stored as text, with whole numbers written without a decimal part. This is the
    // same form that the stored frames test reads.
    EXPECT_EQ(defaults.string(QStringLiteral("widget.frame")), QStringLiteral("{{10.5, 20}, {330, 440}}"));
    EXPECT_EQ(defaults.object(QStringLiteral("widget.isVisible")), UserDefaults::Value(false));
    EXPECT_EQ(defaults.string(QStringLiteral("widget.theme")), QStringLiteral("semi"));
    EXPECT_EQ(defaults.number(QStringLiteral("widget.noteFontSize")), 15.5);

    // A new process reads back what was written.
    UserDefaults reread(UserDefaults::standardFilePath());
    WidgetPreferences again(reread, screen);
    EXPECT_EQ(again.frame(), QRectF(10.5, 20, 330, 440));
    EXPECT_EQ(again.opacity(), 0.7);
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(again.theme(), WidgetTheme::semi);
    EXPECT_EQ(again.noteFontSize(), 15.5);
}

TEST(WidgetTheme, RawValuesTitlesAndOrder)
{
    const auto& all = WidgetTheme::allCases();
    // A fatal check, because the loop uses its index on the two three-element arrays below.
    ASSERT_EQ(all.size(), 3u);
    const char* raw[] = {"glass", "semi", "blend"};
    const char* titles[] = {"Glass", "Semi", "Blend"};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].rawValue(), QString::fromUtf8(raw[i]));
        EXPECT_EQ(all[i].id(), QString::fromUtf8(raw[i]));
        EXPECT_EQ(all[i].title(), QString::fromUtf8(titles[i]));
        EXPECT_EQ(WidgetTheme::fromRawValue(QString::fromUtf8(raw[i])), all[i]);
        // The hash has to equal that of the raw name, so this fails if hashing moves to some other
        // property of the theme.
        EXPECT_EQ(qHash(all[i]), qHash(QString::fromUtf8(raw[i])));
    }
    // Parsing neither folds case nor trims, and text that doesn't match gives no theme. Falling
    // back to glass is done by the preferences, not here.
    for (const char* text : {"Glass", "GLASS", "", " glass", "glass "})
        EXPECT_FALSE(WidgetTheme::fromRawValue(QString::fromUtf8(text))) << text;
}

TEST(WidgetTheme, Palettes)
{
    const WidgetPalette glass = WidgetTheme(WidgetTheme::glass).palette();
    // Not const, unlike the other two: its style id is overwritten below so that the remaining
    // fields can be compared in one go.
    WidgetPalette semi = WidgetTheme(WidgetTheme::semi).palette();
    const WidgetPalette blend = WidgetTheme(WidgetTheme::blend).palette();
    EXPECT_EQ(glass.editorStyleID, QStringLiteral("glass"));
    EXPECT_EQ(semi.editorStyleID, QStringLiteral("semi"));
    EXPECT_EQ(blend.editorStyleID, QStringLiteral("blend"));
    EXPECT_NE(glass, semi);
    semi.editorStyleID = glass.editorStyleID;
    EXPECT_EQ(glass, semi) << "glass and semi differ only in their editor style";

    EXPECT_FALSE(glass.textShadow);
    ASSERT_TRUE(blend.textShadow);
    EXPECT_EQ(blend.textShadow->alpha(), 0.75);
    EXPECT_EQ(blend.textShadow->red(), 0);

    EXPECT_EQ(glass.primary.kind, ShapeStyle::Kind::primary);
    EXPECT_EQ(glass.secondary.kind, ShapeStyle::Kind::secondary);
    EXPECT_EQ(glass.pillFill, ShapeStyle::primary().withOpacity(0.06));
    EXPECT_EQ(glass.pillSelectedFill, ShapeStyle::primary().withOpacity(0.14));
    EXPECT_EQ(glass.addButtonFill, ShapeStyle::primary().withOpacity(0.10));
    EXPECT_EQ(glass.addButtonForeground, ShapeStyle::primary());
    EXPECT_EQ(glass.editorTextColor, platform::Color::label());
    EXPECT_EQ(glass.editorMutedTextColor, platform::Color::secondaryLabel());

    // All of these styles are white and differ in alpha, so red is 1.0 throughout and the alpha
    // alone tells them apart.
    const struct {
        ShapeStyle style;
        double alpha;
    } blendStyles[] = {{blend.primary, 1.0},          {blend.secondary, 0.72},   {blend.pillFill, 0.16},
                       {blend.pillSelectedFill, 0.30}, {blend.addButtonFill, 0.24}, {blend.addButtonForeground, 1.0}};
    for (const auto& c : blendStyles) {
        const platform::Color resolved = c.style.resolved(platform::Appearance::dark);
        EXPECT_DOUBLE_EQ(resolved.alpha(), c.alpha);
        EXPECT_EQ(resolved.red(), 1.0);
    }
    EXPECT_EQ(blend.editorTextColor, platform::Color::whiteColor());
    EXPECT_DOUBLE_EQ(blend.editorMutedTextColor.alpha(), 0.72);

    // The hierarchical styles follow the appearance.
    const auto light = glass.pillFill.resolved(platform::Appearance::light).components(platform::Appearance::light);
    const auto dark = glass.pillFill.resolved(platform::Appearance::dark).components(platform::Appearance::dark);
    // The alpha is no use for telling the appearances apart here, so the colour itself is
    // compared.
    EXPECT_NE(light.red, dark.red);
    // The opacity multiplies the label colour's own alpha and doesn't replace it, so the expected
    // value is that alpha times 0.06.
    EXPECT_DOUBLE_EQ(light.alpha, platform::Color::label().components(platform::Appearance::light).alpha * 0.06);
}
