#pragma once

#include "platform/foundation/AttributedString.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace platform {

/// Measuring and drawing of short texts outside a text view, laid out like the text system does
/// (one QTextLayout per paragraph, the paragraph style at each paragraph's first character).
/// Drawing goes into the current GraphicsContext and does nothing without one.
namespace StringDrawing {

/// The size `text` takes set with `attributes` on unbounded lines (line breaks still break).
QSizeF sizeWithAttributes(const QString& text, const Attributes& attributes);
/// Draws `text` with `attributes`, the top left of its first line at `point`.
void drawAtPoint(const QString& text, QPointF point, const Attributes& attributes);

/// The size `text` takes on unbounded lines.
QSizeF size(const AttributedString& text);
/// Draws `text` on unbounded lines with its top left at `point`.
void drawAtPoint(const AttributedString& text, QPointF point);
/// Draws `text` wrapped to the width of `rect`, from its top left (lines start at the rectangle's
/// origin), clipped to `rect`.
void drawWithRect(const AttributedString& text, const QRectF& rect);

} // namespace StringDrawing

} // namespace platform
