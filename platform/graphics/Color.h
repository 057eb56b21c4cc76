#pragma once

#include <QColor>
#include <QString>

namespace platform {

/// The light or dark look that dynamic colours resolve against.
enum class Appearance { light, dark };

/// The process-wide appearance that dynamic colours resolve against (light until set).
Appearance currentAppearance();
/// Sets the process-wide appearance; colours resolved afterwards follow it. A change posts
/// `appearanceDidChangeNotification` on the default notification centre (no object).
void setCurrentAppearance(Appearance appearance);
/// "platform.appearanceDidChange": the current appearance changed.
extern const QString appearanceDidChangeNotification;

/// An sRGB colour with alpha, all components in [0, 1]. A dynamic colour carries one value for
/// each appearance and a name; its components are those of the current appearance when read.
class Color {
public:
    struct Components {
        double red = 0, green = 0, blue = 0, alpha = 0;
        friend bool operator==(const Components&, const Components&) = default;
    };

    /// The clear colour (black at alpha 0).
    Color() = default;
    /// A fixed sRGB colour; components are clamped into [0, 1].
    static Color srgb(double red, double green, double blue, double alpha = 1.0);
    /// A fixed grey: `white` 0 is black, 1 is white.
    static Color white(double white, double alpha = 1.0);
    /// A fixed colour from a QColor (converted to sRGB).
    static Color fromQColor(const QColor& color);
    /// A named colour with one value per appearance.
    static Color dynamic(const QString& name, const Color& light, const Color& dark);

    static Color clear();
    static Color black();
    static Color whiteColor();
    // System colours (dynamic): text and label colours, accents and backgrounds.
    static Color label();
    static Color secondaryLabel();
    static Color tertiaryLabel();
    static Color quaternaryLabel();
    static Color text();
    static Color textBackground();
    static Color windowBackground();
    static Color selectedTextBackground();
    static Color separator();
    static Color link();
    static Color controlAccent();
    static Color systemGray();
    static Color systemBlue();
    static Color systemYellow();
    static Color systemRed();
    static Color systemGreen();
    static Color systemOrange();

    /// The same colour with its alpha replaced (not multiplied) by `alpha`, clamped into [0, 1];
    /// a dynamic colour stays dynamic, with that alpha under both appearances.
    Color withAlpha(double alpha) const;

    /// The fixed colour this one shows under `appearance` (a fixed colour is itself).
    Color resolved(Appearance appearance) const;
    /// Components under `appearance`.
    Components components(Appearance appearance) const;
    /// Components under the current appearance.
    Components components() const { return components(currentAppearance()); }

    double red() const { return components().red; }
    double green() const { return components().green; }
    double blue() const { return components().blue; }
    double alpha() const { return components().alpha; }

    bool isDynamic() const { return dynamicColor; }
    /// The name of a dynamic colour; empty for a fixed one.
    QString name() const { return colorName; }

    /// The colour under the current appearance as a QColor.
    QColor toQColor() const;
    QColor toQColor(Appearance appearance) const;

    /// Equal when both are fixed with equal components, or both dynamic with the same name and
    /// equal values under both appearances.
    friend bool operator==(const Color& a, const Color& b);

private:
    Components lightValue;
    Components darkValue;
    QString colorName;
    bool dynamicColor = false;
};

} // namespace platform
