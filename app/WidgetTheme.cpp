/*
 * Converts a theme to and from its stored text, derives its menu title, and builds the palette the
 * widget draws with. The spellings live in rawValue() alone: lookup, title and the palette of
 * glass and semi all go through it. A palette holds styles, not final colours;
 * ShapeStyle::resolved() turns a style into a colour once the appearance is known.
 */
#include "app/WidgetTheme.h"

#include "app/WidgetPalette.h"

namespace velun {

using platform::Color;

std::optional<WidgetTheme> WidgetTheme::fromRawValue(const QString& rawValue)
{
    for (WidgetTheme theme : allCases()) {
        if (theme.rawValue() == rawValue)
            return theme;
    }
    return std::nullopt;
}

const std::array<WidgetTheme, 3>& WidgetTheme::allCases()
{
    static const std::array<WidgetTheme, 3> cases{WidgetTheme(glass), WidgetTheme(semi), WidgetTheme(blend)};
    return cases;
}

QString WidgetTheme::rawValue() const
{
    switch (value_) {
    case glass: return QStringLiteral("glass");
    case semi: return QStringLiteral("semi");
    case blend: return QStringLiteral("blend");
    }
    // Reached only if value_ holds something outside the enumerators; such a theme reads as glass.
    return QStringLiteral("glass");
}

QString WidgetTheme::title() const
{
    const QString raw = rawValue();
    return raw.left(1).toUpper() + raw.mid(1);
}

// The initializers fill WidgetPalette by position, so both lists must follow its field order.
WidgetPalette WidgetTheme::palette() const
{
    if (value_ == blend) {
        const ShapeStyle white = ShapeStyle::fixed(Color::whiteColor());
        return WidgetPalette{
            white,
            white.withOpacity(0.72),
            white.withOpacity(0.16),
            white.withOpacity(0.30),
            white,
            white.withOpacity(0.24),
            Color::black().withAlpha(0.75),
            Color::whiteColor(),
            Color::whiteColor().withAlpha(0.72),
            QStringLiteral("blend"),
        };
    }
    // Glass and semi draw alike; only the editor style differs, so switching rebuilds the editor.
    const ShapeStyle primary = ShapeStyle::primary();
    return WidgetPalette{
        primary,
        ShapeStyle::secondary(),
        primary.withOpacity(0.06),
        primary.withOpacity(0.14),
        primary,
        primary.withOpacity(0.10),
        std::nullopt,
        Color::label(),
        Color::secondaryLabel(),
        rawValue(),
    };
}

// Opacities multiply and the receiver stays unchanged: 0.5 applied to a style already at 0.5 gives
// 0.25.
ShapeStyle ShapeStyle::withOpacity(double factor) const
{
    ShapeStyle style = *this;
    style.opacity *= factor;
    return style;
}

Color ShapeStyle::resolved(platform::Appearance appearance) const
{
    Color base;
    switch (kind) {
    case Kind::primary: base = Color::label(); break;
    case Kind::secondary: base = Color::secondaryLabel(); break;
    case Kind::color: base = color; break;
    }
    // Resolved before the alpha is read, since the base colour may differ between appearances. The
    // style's opacity then scales that alpha instead of replacing it: 0.8 at opacity 0.5 becomes
    // 0.4.
    const Color fixed = base.resolved(appearance);
    return fixed.withAlpha(fixed.components(appearance).alpha * opacity);
}

} // namespace velun
