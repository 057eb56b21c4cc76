/*
 * Checks the value types for drawing: colours, fonts, paragraph styles and images. Dynamic colours
 * are looked up against a process-wide current appearance at the moment they are read, so tests
 * switch it through AppearanceScope, which puts the old one back. Font tests compare the wrapper's
 * sizes and metrics with what Qt reports for the same QFont. The last test listens on the
 * notification center to count appearance changes.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ParagraphStyle.h"

#include <QFontMetricsF>
#include <QRawFont>

#include <cmath>
#include <gtest/gtest.h>

using platform::Appearance;
using platform::Color;
using platform::Font;

namespace {

struct AppearanceScope {
    // The old appearance is read in the initializer, before the body sets the new one. Scopes must
    // end in reverse order of their start, as locals do, for the right value to return.
    explicit AppearanceScope(Appearance a) : saved(platform::currentAppearance()) { platform::setCurrentAppearance(a); }
    ~AppearanceScope() { platform::setCurrentAppearance(saved); }
    Appearance saved;
};

} // namespace

TEST(Color, AlphaIsReplacedNotMultiplied)
{
    const Color half = Color::srgb(1, 0, 0, 0.5);
    // Multiplying would give 0.5 × 0.8 = 0.4.
    EXPECT_DOUBLE_EQ(half.withAlpha(0.8).alpha(), 0.8);
    EXPECT_DOUBLE_EQ(half.withAlpha(0.8).red(), 1.0);
    EXPECT_DOUBLE_EQ(Color::srgb(2, -1, 0.5, 3).red(), 1.0); // clamped
    EXPECT_EQ(Color(), Color::clear());
    EXPECT_DOUBLE_EQ(Color::clear().alpha(), 0.0);
    EXPECT_EQ(Color::white(1), Color::srgb(1, 1, 1));
}

TEST(Color, DynamicColoursFollowTheAppearance)
{
    const Color label = Color::label();
    // Made before any scope begins, so the checks below show that the derived colour is not fixed
    // to the appearance it was created under.
    const Color faded = label.withAlpha(0.3);
    {
        AppearanceScope light(Appearance::light);
        EXPECT_LT(label.red(), 0.1);
        EXPECT_DOUBLE_EQ(faded.alpha(), 0.3);
    }
    {
        AppearanceScope dark(Appearance::dark);
        EXPECT_GT(label.red(), 0.9);
        EXPECT_GT(faded.red(), 0.9); // still dynamic after withAlpha
        EXPECT_DOUBLE_EQ(faded.alpha(), 0.3);
        // Resolving picks the values for one appearance and gives a plain colour that no longer
        // changes.
        EXPECT_FALSE(label.resolved(Appearance::dark).isDynamic());
        EXPECT_EQ(label.toQColor(), label.resolved(Appearance::dark).toQColor());
    }
    EXPECT_TRUE(label.isDynamic());
    EXPECT_EQ(Color::systemYellow(), Color::systemYellow());
    // Dynamic colours are compared by what they stand for, not by their current values, which
    // could agree in one appearance and differ in another.
    EXPECT_NE(Color::systemBlue(), Color::controlAccent()); // same values, different names
    EXPECT_NE(label, faded);
    EXPECT_DOUBLE_EQ(Color::textBackground().withAlpha(0).alpha(), 0.0);
}

TEST(Font, SizesAreLogicalPixels)
{
    // The requested size is kept as it is, while the face is drawn at a whole pixel size: 17.25
    // uses 17 and 22.4 uses 22. Layout has to use the metrics of that face, or text would be
    // measured differently from how it is drawn.
    for (double size : {13.5, 14.0, 17.25, 22.4}) {
        const Font f = Font::systemFont(size);
        EXPECT_DOUBLE_EQ(f.pointSize(), size);
        EXPECT_DOUBLE_EQ(f.withSize(size).pointSize(), size);
        // the drawing face is the nearest whole pixel size, and the metrics are that face's
        EXPECT_NEAR(QRawFont::fromFont(f.qfont()).pixelSize(), std::round(size), 0.5);
        const QFontMetricsF m(f.qfont());
        EXPECT_DOUBLE_EQ(f.ascender(), m.ascent());
        EXPECT_DOUBLE_EQ(f.width(u"Hello"_qs), m.horizontalAdvance(u"Hello"_qs));
    }
    // whole sizes scale the face exactly: one point is one pixel
    EXPECT_DOUBLE_EQ(QRawFont::fromFont(Font::systemFont(20).qfont()).pixelSize(), 20.0);
    EXPECT_DOUBLE_EQ(Font::fromQFont(Font::systemFont(20).qfont()).pointSize(), 20.0);
}

TEST(Font, MetricsHaveTheExpectedSigns)
{
    const Font f = Font::systemFont(16);
    EXPECT_GT(f.ascender(), 8);
    EXPECT_LT(f.descender(), 0);
    EXPECT_GE(f.leading(), 0);
    // The descender is negative, so subtracting it adds the depth below the baseline.
    EXPECT_DOUBLE_EQ(f.lineHeight(), f.ascender() - f.descender() + f.leading());
    EXPECT_GT(f.capHeight(), 0);
}

TEST(Font, MarkerFontIsNearlyNothing)
{
    // The size is far below one pixel, yet it must be kept as 0.1, and the metrics must shrink
    // with it instead of staying those of a one-pixel or default face.
    const Font marker = Font::systemFont(16).withSize(0.1);
    EXPECT_DOUBLE_EQ(marker.pointSize(), 0.1);
    EXPECT_GE(marker.ascender(), 0);
    EXPECT_LT(marker.ascender(), 1);
    EXPECT_LE(marker.descender(), 0);
    EXPECT_GT(marker.descender(), -1);
    EXPECT_GE(marker.width(u"##"_qs), 0);
    EXPECT_LT(marker.width(u"##"_qs), 1);
}

TEST(Font, WeightsGrowFromThinnestToHeaviest)
{
    using platform::FontWeight;
    const FontWeight order[] = {FontWeight::ultraLight, FontWeight::thin,     FontWeight::light,
                                FontWeight::regular,    FontWeight::medium,   FontWeight::semibold,
                                FontWeight::bold,       FontWeight::heavy,    FontWeight::black};
    int previous = 0;
    for (FontWeight w : order) {
        const Font f = Font::systemFont(12, w);
        EXPECT_EQ(f.weight(), w);
        // Strictly greater, so no two neighbouring weights may map to the same Qt weight.
        EXPECT_GT(f.qfont().weight(), previous);
        previous = f.qfont().weight();
    }
}

TEST(Font, FamiliesTraitsAndFallback)
{
    const std::optional<Font> dejavu = Font::named(u"DejaVu Sans"_qs, 12);
    ASSERT_TRUE(dejavu.has_value()) << "fonts-dejavu-core is a test dependency";
    EXPECT_EQ(dejavu->familyName(), u"DejaVu Sans"_qs);

    // named reports an unknown family with an empty result, while withFamily falls back to the
    // system font of the same size.
    EXPECT_FALSE(Font::named(u"No Such Family 9c2f"_qs, 12).has_value());
    const Font fallback = Font::withFamily(u"No Such Family 9c2f"_qs, 12);
    EXPECT_EQ(fallback, Font::systemFont(12));

    const Font bold = dejavu->bolded();
    EXPECT_TRUE(bold.isBold());
    EXPECT_FALSE(bold.isItalic());
    // Italic is added to the bold that is already there; withTraits below sets both traits anew.
    const Font both = bold.italicized();
    EXPECT_TRUE(both.isBold());
    EXPECT_TRUE(both.isItalic());
    EXPECT_FALSE(both.withTraits(false, false).isBold());
    EXPECT_EQ(both.pointSize(), 12);

    EXPECT_TRUE(Font::monospacedSystemFont(12).isFixedPitch());
    // The narrowest and the widest letters take the same room, which shows that the face found is
    // really monospaced.
    EXPECT_DOUBLE_EQ(Font::monospacedSystemFont(12).width(u"iiii"_qs), Font::monospacedSystemFont(12).width(u"MMMM"_qs));
}

TEST(ParagraphStyle, ValueEquality)
{
    platform::ParagraphStyle a;
    platform::ParagraphStyle b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.tabStops.size(), 12u);
    b.headIndent = 18;
    EXPECT_NE(a, b);
    // Makes the indents equal again, so that the tab stops alone cause the next difference.
    a.headIndent = 18;
    a.tabStops.clear();
    EXPECT_NE(a, b);
}

TEST(Image, SharedPixelsWithAPointSize)
{
    QImage pixels(40, 20, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::red);
    // The scale is pixels per point: 40 by 20 pixels at 2.0 measure 20 by 10 points.
    const platform::Image image(pixels, 2.0);
    EXPECT_EQ(image.size(), QSizeF(20, 10));
    EXPECT_DOUBLE_EQ(image.scale(), 2.0);
    const platform::Image copy = image;
    EXPECT_EQ(copy, image);
    // Equality goes by the shared pixels object, not by content: the same QImage and scale,
    // wrapped a second time, is a different image, while a copy is equal.
    EXPECT_NE(platform::Image(pixels, 2.0), image); // other pixels object
    // Spreading the 40 pixels over 40 points brings the scale down to 1.0; the pixels are not
    // resampled.
    EXPECT_EQ(image.withSize(QSizeF(40, 20)).scale(), 1.0);
    EXPECT_TRUE(platform::Image().isNull());
}

TEST(Color, AppearanceChangesArePosted)
{
    int posts = 0;
    platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
        platform::appearanceDidChangeNotification, nullptr, [&](const platform::Notification&) { ++posts; });
    // Begins after the observer is added, so its change is the one counted. The test relies on the
    // appearance not being dark beforehand. Being declared last, the scope ends first, so the
    // change back is posted while posts still exists, after the count was checked.
    AppearanceScope dark(Appearance::dark);
    platform::setCurrentAppearance(Appearance::dark); // no change, no post
    EXPECT_EQ(posts, 1);
}
