/*
 * Keeps each colour as two sets of components, one for the light and one for the dark appearance,
 * and picks one of them when the colour is read. A fixed colour holds the same set twice, so
 * reading needs no check of its kind. The fixed makers pass through `srgb`, which clamps, and
 * `dynamic` joins two finished colours under a name. The appearance is one atomic value for the
 * whole process, so a dynamic colour follows a change without being rebuilt.
 */
#include "platform/graphics/Color.h"

#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>

namespace platform {

namespace {

// Atomic so that threads can read colours while another sets the appearance. Relaxed order is
// enough because no other data is handed over with this value.
std::atomic<Appearance> appearance{Appearance::light};

double unit(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

Color rgb255(int r, int g, int b, double alpha = 1.0)
{
    // Dividing by 255.0 keeps the fraction: 51 gives 0.2, where integer division would give 0 for
    // everything below 255.
    return Color::srgb(r / 255.0, g / 255.0, b / 255.0, alpha);
}

} // namespace

Appearance currentAppearance()
{
    return appearance.load(std::memory_order_relaxed);
}

const QString appearanceDidChangeNotification = QStringLiteral("platform.appearanceDidChange");

void setCurrentAppearance(Appearance a)
{
    // The exchange stores the new value and returns the old one in a single step, so setting the
    // same appearance again posts nothing. The post comes after the store, so an observer that
    // reads the appearance finds the new one.
    if (appearance.exchange(a, std::memory_order_relaxed) != a)
        NotificationCenter::defaultCenter().post(appearanceDidChangeNotification);
}

Color Color::srgb(double red, double green, double blue, double alpha)
{
    Color c;
    c.lightValue = Components{unit(red), unit(green), unit(blue), unit(alpha)};
    c.darkValue = c.lightValue;
    return c;
}

Color Color::white(double white, double alpha)
{
    return srgb(white, white, white, alpha);
}

Color Color::fromQColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return srgb(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

Color Color::dynamic(const QString& name, const Color& light, const Color& dark)
{
    Color c;
    // Each side gives only its own appearance's value, so a dynamic colour passed as `dark` adds
    // its dark set and its light set is ignored.
    c.lightValue = light.components(Appearance::light);
    c.darkValue = dark.components(Appearance::dark);
    c.colorName = name;
    c.dynamicColor = true;
    return c;
}

Color Color::clear() { return Color(); }
Color Color::black() { return white(0.0); }
Color Color::whiteColor() { return white(1.0); }

// The values follow the usual desktop palette: dark text at falling strength on light
// backgrounds, and light text on dark ones.
Color Color::label() { return dynamic(u"labelColor"_qs, white(0, 0.85), white(1, 0.85)); }
// The label colours weaken through alpha alone, so they blend with whatever background lies under
// them.
Color Color::secondaryLabel() { return dynamic(u"secondaryLabelColor"_qs, white(0, 0.5), white(1, 0.55)); }
Color Color::tertiaryLabel() { return dynamic(u"tertiaryLabelColor"_qs, white(0, 0.26), white(1, 0.25)); }
Color Color::quaternaryLabel() { return dynamic(u"quaternaryLabelColor"_qs, white(0, 0.1), white(1, 0.1)); }
Color Color::text() { return dynamic(u"textColor"_qs, white(0), white(1)); }
Color Color::textBackground() { return dynamic(u"textBackgroundColor"_qs, white(1), rgb255(30, 30, 30)); }
Color Color::windowBackground() { return dynamic(u"windowBackgroundColor"_qs, rgb255(236, 236, 236), rgb255(50, 50, 50)); }
Color Color::selectedTextBackground()
{
    return dynamic(u"selectedTextBackgroundColor"_qs, rgb255(179, 215, 255), rgb255(63, 99, 139));
}
Color Color::separator() { return dynamic(u"separatorColor"_qs, white(0, 0.1), white(1, 0.1)); }
Color Color::link() { return dynamic(u"linkColor"_qs, rgb255(0, 104, 218), rgb255(65, 156, 255)); }
Color Color::controlAccent() { return dynamic(u"controlAccentColor"_qs, rgb255(0, 122, 255), rgb255(10, 132, 255)); }
Color Color::systemGray() { return dynamic(u"systemGrayColor"_qs, rgb255(142, 142, 147), rgb255(152, 152, 157)); }
Color Color::systemBlue() { return dynamic(u"systemBlueColor"_qs, rgb255(0, 122, 255), rgb255(10, 132, 255)); }
Color Color::systemYellow() { return dynamic(u"systemYellowColor"_qs, rgb255(255, 204, 0), rgb255(255, 214, 10)); }
Color Color::systemRed() { return dynamic(u"systemRedColor"_qs, rgb255(255, 59, 48), rgb255(255, 69, 58)); }
Color Color::systemGreen() { return dynamic(u"systemGreenColor"_qs, rgb255(52, 199, 89), rgb255(48, 209, 88)); }
Color Color::systemOrange() { return dynamic(u"systemOrangeColor"_qs, rgb255(255, 149, 0), rgb255(255, 159, 10)); }

Color Color::withAlpha(double alpha) const
{
    // The name stays as well, yet the result differs from its source unless the alpha was already
    // the same. A label at alpha 0.85 given 0.5 ends at 0.5, not 0.425.
    Color c = *this;
    c.lightValue.alpha = unit(alpha);
    c.darkValue.alpha = unit(alpha);
    return c;
}

Color::Components Color::components(Appearance a) const
{
    return a == Appearance::dark ? darkValue : lightValue;
}

Color Color::resolved(Appearance a) const
{
    const Components c = components(a);
    // Rebuilding through `srgb` drops the name and the dynamic flag, so the result no longer
    // follows the appearance.
    return srgb(c.red, c.green, c.blue, c.alpha);
}

QColor Color::toQColor(Appearance a) const
{
    const Components c = components(a);
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

QColor Color::toQColor() const
{
    return toQColor(currentAppearance());
}

bool operator==(const Color& a, const Color& b)
{
    // The name counts: `systemBlue` and `controlAccent` hold the same values but are not equal.
    return a.dynamicColor == b.dynamicColor && a.colorName == b.colorName && a.lightValue == b.lightValue
        && a.darkValue == b.darkValue;
}

} // namespace platform
