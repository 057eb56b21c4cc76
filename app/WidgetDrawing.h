#pragma once

// Small drawing helpers the widget's views share: palette styles as colours, the system font, a
// symbol in a box, and a row of an optional symbol and a title.

#include "app/WidgetPalette.h"
#include "platform/graphics/Font.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace velun::drawing {

/// The colour a palette style paints with under the current appearance.
QColor color(const ShapeStyle& style);
QColor color(const platform::Color& color);

/// The system font at `size` points and `weight`.
platform::Font systemFont(double size, platform::FontWeight weight = platform::FontWeight::regular);

/// Draws the named symbol centred in `box`, `pointSize` high, in `color`. Nothing for an unknown name.
void drawSymbol(QPainter& painter, const QString& name, const QRectF& box, double pointSize,
                platform::FontWeight weight, const QColor& color);

/// The named symbol as a menu item's image; a null image for an unknown name.
QImage menuSymbol(const QString& name);

/// A title drawn on one line, vertically centred in `rect` from its left edge.
void drawTitle(QPainter& painter, const QString& title, const platform::Font& font, const QRectF& rect, const QColor& color);

/// Fills `rect` with a capsule (the radius is half the smaller side).
void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& color);

} // namespace velun::drawing
