/*
 * Lays out and paints text in one font, and reports the height that text needs at a given width.
 * `lines` does the breaking and shortening, and both `heightForWidth` and `paintEvent` use it, so
 * the measured height and the drawn lines agree. Its result is kept for the last width asked, and
 * setters that affect the breaking drop it before asking for a new layout and repaint.
 */
#include "platform/ui/Label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace platform {

Label::Label(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void Label::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    invalidateLines();
    updateGeometry();
    update();
}

void Label::setFont(const Font& font)
{
    font_ = font;
    invalidateLines();
    updateGeometry();
    update();
}

void Label::setTextColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    // Colour does not affect line breaks or size, so the kept lines stay and no new layout is
    // asked for.
    update();
}

void Label::setMaximumNumberOfLines(int lines)
{
    maxLines_ = std::max(lines, 0);
    invalidateLines();
    updateGeometry();
    update();
}

void Label::invalidateLines()
{
    // The lines are kept by width alone, so a changed text, font or limit would go unnoticed
    // without this reset to a width no widget has.
    cachedWidth_ = -1;
    cachedLines_.clear();
}

QStringList Label::lines(double width) const
{
    if (width == cachedWidth_)
        return cachedLines_;
    QStringList& result = cachedLines_;
    result.clear();
    // Set ahead of the early returns, so the empty result for empty text is kept too.
    cachedWidth_ = width;
    if (text_.isEmpty())
        return result;
    const QFontMetricsF metrics(font_.qfont());
    if (maxLines_ == 1) {
        result << metrics.elidedText(text_, Qt::ElideRight, width);
        return result;
    }
    QTextLayout layout(text_, font_.qfont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With a limit of 3 this holds once two wrapped lines are in; the third then runs from its
        // own start to the end of the text.
        if (maxLines_ > 0 && result.size() == maxLines_ - 1) {
            // The last allowed line takes the rest of the text, shortened to fit.
            const QString rest = text_.mid(line.textStart());
            result << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // A wrapped line includes the space it broke at, which trimming removes.
        result << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return result;
}

int Label::heightForWidth(int width) const
{
    // Empty text still takes the height of one line.
    const qsizetype count = std::max<qsizetype>(lines(width).size(), 1);
    // Rounding comes after multiplying: 3 lines of 14.4 give 43.2, so 44 and not 45.
    return int(std::ceil(count * font_.lineHeight()));
}

QSize Label::sizeHint() const
{
    const double width = std::ceil(font_.width(text_));
    return QSize(int(width), maxLines_ == 1 ? int(std::ceil(font_.lineHeight())) : heightForWidth(int(width)));
}

QSize Label::minimumSizeHint() const
{
    return QSize(0, int(std::ceil(font_.lineHeight())));
}

void Label::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_.qfont());
    painter.setPen(color_);
    // `drawText` places the baseline, so the first line starts one ascender below the top edge.
    double y = font_.ascender();
    for (const QString& line : lines(width())) {
        painter.drawText(QPointF(0, y), line);
        y += font_.lineHeight();
    }
}

} // namespace platform
