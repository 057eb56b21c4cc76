#pragma once

#include "platform/graphics/Image.h"

#include <QRectF>
#include <QSizeF>

#include <functional>

namespace platform {

class GraphicsContext;

/// Draws `image` scaled into `rect` of the current graphics context (source-over); nothing
/// without a current context or for the null image.
void drawImageInRect(const Image& image, const QRectF& rect);

/// An image of `size` points made by running `draw` once with a current, flipped context over
/// fresh transparent pixels at `scale` pixels per point. `draw` gets the image's bounds.
Image makeImage(QSizeF size, const std::function<void(GraphicsContext&, const QRectF&)>& draw, qreal scale);
/// The same at the main screen's backing scale factor.
Image makeImage(QSizeF size, const std::function<void(GraphicsContext&, const QRectF&)>& draw);

} // namespace platform
