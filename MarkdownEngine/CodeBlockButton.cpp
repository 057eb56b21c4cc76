/*
 * Draws a small label with an upper-cased language name and a copy symbol near the top right of a
 * code block, and runs a callback when it is clicked. The view takes the whole rectangle of the
 * selection, but drawing, hit testing and mouse handling all go by one computed label rectangle,
 * so what is seen and what is clickable agree. That rectangle is worked out anew on each use from
 * the text, the symbol and the insets.
 */
#include "MarkdownEngine/CodeBlockButton.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/SymbolImage.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <optional>

namespace md {

namespace {

constexpr double labelPointSize = 10;
constexpr double itemSpacing = 6;
constexpr double horizontalPadding = 8;
constexpr double verticalPadding = 4;
constexpr double cornerRadius = 6;

const QColor& labelColor()
{
    static const QColor color(255, 255, 255, qRound(0.8 * 255));
    return color;
}

platform::Font labelFont() { return platform::Font::systemFont(labelPointSize, platform::FontWeight::medium); }

std::optional<platform::SymbolImage> copySymbol()
{
    const auto symbol = platform::SymbolImage::systemSymbol(QStringLiteral("doc.on.doc"));
    if (!symbol)
        return std::nullopt;
    return symbol->withConfiguration(
        platform::SymbolConfiguration::withPointSize(labelPointSize, platform::SymbolWeight::regular));
}

} // namespace

// The base class is initialized before the members, so the rectangle is read from the selection
// before the selection is moved away.
CodeBlockButton::CodeBlockButton(CodeBlockSelection selection, double topInset, double trailingInset,
                                 std::function<void()> onCopy)
    : platform::View(selection.rect)
    , selection_(std::move(selection))
    , topInset_(topInset)
    , trailingInset_(trailingInset)
    , onCopy_(std::move(onCopy))
{
}

// An absent and an empty language both give an empty string, which sizing and drawing take as a
// label with the symbol alone.
QString CodeBlockButton::languageLabel() const
{
    if (!selection_.language || selection_.language->isEmpty())
        return {};
    return selection_.language->toUpper();
}

// Must add up the same widths that drawRect steps through: a 12 wide symbol and a 40 wide name
// give 12 + 40 + 6 + 2 * 8 = 74.
QSizeF CodeBlockButton::labelSize() const
{
    const QString language = languageLabel();
    const platform::Font font = labelFont();
    const QSizeF symbolSize = copySymbol() ? copySymbol()->size() : QSizeF();
    double width = symbolSize.width();
    double height = symbolSize.height();
    if (!language.isEmpty()) {
        width += font.width(language) + itemSpacing;
        height = std::max(height, font.lineHeight());
    }
    return QSizeF(width + 2 * horizontalPadding, height + 2 * verticalPadding);
}

// Anchored to the right edge, so a longer name grows to the left: bounds 400 wide, inset 8 and
// label 74 put the left edge at 318.
QRectF CodeBlockButton::buttonRect() const
{
    const QSizeF size = labelSize();
    const double right = bounds().width() - trailingInset_;
    return QRectF(right - size.width(), topInset_, size.width(), size.height());
}

// The point comes in the coordinates the frame is expressed in, so it is shifted into the view's
// own before the test.
platform::View* CodeBlockButton::hitTest(const QPointF& point)
{
    // The block itself stays clickable (caret placement, selection); only the label is ours.
    const QPointF local = point - frame().topLeft() + bounds().topLeft();
    return buttonRect().contains(local) ? this : nullptr;
}

void CodeBlockButton::mouseDown(const platform::Event& event)
{
    pressed_ = buttonRect().contains(convertPointFromView(event.locationInWindow, nullptr));
}

void CodeBlockButton::mouseUp(const platform::Event& event)
{
    // A plain button acts when the press is released over it.
    const bool inside = buttonRect().contains(convertPointFromView(event.locationInWindow, nullptr));
    const bool fire = pressed_ && inside;
    // Cleared before the callback runs, and also after a release outside, so one press fires at
    // most once.
    pressed_ = false;
    if (fire && onCopy_)
        onCopy_();
}

void CodeBlockButton::drawRect(const QRectF&, QPainter& painter)
{
    const QRectF button = buttonRect();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(button, cornerRadius, cornerRadius);
    painter.fillPath(pill, QColor(0, 0, 0, qRound(0.3 * 255)));

    double x = button.left() + horizontalPadding;
    const double midY = button.center().y();
    const QString language = languageLabel();
    if (!language.isEmpty()) {
        const platform::Font font = labelFont();
        painter.setFont(font.qfont());
        painter.setPen(labelColor());
        const double width = font.width(language);
        const QRectF textRect(x, midY - font.lineHeight() / 2, width, font.lineHeight());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, language);
        // Moves past the name only when there is one; otherwise the symbol starts right at the
        // left padding.
        x += width + itemSpacing;
    }
    if (const auto symbol = copySymbol()) {
        const QSizeF size = symbol->size();
        symbol->paint(painter, QRectF(x, midY - size.height() / 2, size.width(), size.height()), labelColor());
    }
}

} // namespace md
