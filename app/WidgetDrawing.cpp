/*
 * Turns palette colours, fonts and symbols into what QPainter takes, for views to call while
 * painting. The functions share no state of their own, but drawTitle leaves its font and pen set
 * on the caller's painter.
 */
#include "app/WidgetDrawing.h"

#include "platform/graphics/SymbolImage.h"

#include <QPainter>
#include <QPainterPath>

namespace velun::drawing {

QColor color(const ShapeStyle& style)
{
    return style.resolved().toQColor();
}

QColor color(const platform::Color& c)
{
    return c.toQColor();
}

platform::Font systemFont(double size, platform::FontWeight weight)
{
    return platform::Font::systemFont(size, weight);
}

static platform::SymbolWeight symbolWeight(platform::FontWeight weight)
{
    // The cast is right only while both enums give each weight the same number.
    return platform::SymbolWeight(int(weight));
}

void drawSymbol(QPainter& painter, const QString& name, const QRectF& box, double pointSize,
                platform::FontWeight weight, const QColor& c)
{
    const std::optional<platform::SymbolImage> symbol = platform::SymbolImage::systemSymbol(name);
    if (!symbol)
        return;
    const platform::SymbolImage configured
        = symbol->withConfiguration(platform::SymbolConfiguration::withPointSize(pointSize, symbolWeight(weight)));
    const QSizeF size = configured.size();
    // The box only gives the centre: a symbol larger than it is not scaled down to fit.
    const QRectF rect(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height());
    configured.paint(painter, rect, c);
}

QImage menuSymbol(const QString& name)
{
    if (const std::optional<platform::SymbolImage> symbol = platform::SymbolImage::systemSymbol(name))
        return symbol->withConfiguration(platform::SymbolConfiguration::withPointSize(13, platform::SymbolWeight::regular))
            .render(2);
    return {};
}

void drawTitle(QPainter& painter, const QString& title, const platform::Font& font, const QRectF& rect, const QColor& c)
{
    painter.setFont(font.qfont());
    painter.setPen(c);
    // Centres the span from ascender to descender. With an ascender of 12, a descender of -4 and a
    // centre of 20, the baseline is 24 and the text reaches from 12 to 28.
    const double baseline = rect.center().y() + (font.ascender() + font.descender()) / 2;
    painter.drawText(QPointF(rect.left(), baseline), title);
}

void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& c)
{
    const double radius = std::min(rect.width(), rect.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, c);
}

} // namespace velun::drawing
