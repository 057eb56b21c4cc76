#pragma once

#include "platform/graphics/Color.h"

#include <QString>

#include <optional>

namespace velun {

/// How a shape or a text is filled: either a level of the surrounding foreground (the primary or the
/// secondary content style, which follow the appearance) or a fixed colour, in both cases with an
/// opacity that multiplies the alpha.
struct ShapeStyle {
    enum class Kind { primary, secondary, color };

    Kind kind = Kind::primary;
    /// Used when `kind` is `color`.
    platform::Color color;
    double opacity = 1.0;

    static ShapeStyle primary() { return {}; }
    static ShapeStyle secondary() { return ShapeStyle{Kind::secondary, {}, 1.0}; }
    static ShapeStyle fixed(const platform::Color& color) { return ShapeStyle{Kind::color, color, 1.0}; }
    /// The same style with its opacity multiplied by `factor`.
    ShapeStyle withOpacity(double factor) const;

    /// The fixed colour the style paints with under `appearance`: primary is the label colour, secondary
    /// the secondary label colour.
    platform::Color resolved(platform::Appearance appearance) const;
    platform::Color resolved() const { return resolved(platform::currentAppearance()); }

    friend bool operator==(const ShapeStyle&, const ShapeStyle&) = default;
};

/// The colours and styles of one theme, and the id of the editor style that goes with it.
struct WidgetPalette {
    ShapeStyle primary;
    ShapeStyle secondary;
    ShapeStyle pillFill;
    ShapeStyle pillSelectedFill;
    ShapeStyle addButtonForeground;
    ShapeStyle addButtonFill;
    /// The colour of a shadow under text; none for no shadow.
    std::optional<platform::Color> textShadow;
    platform::Color editorTextColor;
    platform::Color editorMutedTextColor;
    /// Part of the editor's identity: a different id builds a new editor.
    QString editorStyleID;

    friend bool operator==(const WidgetPalette&, const WidgetPalette&) = default;
};

} // namespace velun
