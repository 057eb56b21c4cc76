/*
 * Shows a centred column of symbol, title and button between two equal stretches. The symbol and
 * title are painted by the view itself into the rectangle of an empty child, so the layout decides
 * where they go, while the button draws itself through a look callback. Both read palette_ while
 * painting, so a palette change needs a repaint and no new layout.
 */
#include "app/EmptyNotesStateView.h"

#include "app/WidgetDrawing.h"
#include "platform/ui/Button.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace velun {

namespace {

platform::Font titleFont() { return drawing::systemFont(13, platform::FontWeight::medium); }
platform::Font buttonFont() { return drawing::systemFont(12, platform::FontWeight::semibold); }
constexpr double symbolSize = 22;
constexpr double spacing = 12;

} // namespace

const QString& EmptyNotesStateView::title()
{
    static const QString text = QStringLiteral("No notes");
    return text;
}

EmptyNotesStateView::EmptyNotesStateView(const WidgetPalette& palette, std::function<void()> createNoteAction, QWidget* parent)
    : QWidget(parent), palette_(palette), createNoteAction_(std::move(createNoteAction))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(int(spacing));
    column->addStretch(1);
    // The symbol and the title are painted by this view into the room the spacer keeps for them.
    symbolAndTitle_ = new QWidget(this);
    symbolAndTitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Wide enough for the larger of symbol and title, and 22 + 12 + one line of text high.
    // Rounding up keeps a fractional text size from being cut off.
    symbolAndTitle_->setFixedSize(int(std::ceil(std::max(symbolSize, titleFont().width(title())))),
                                  int(std::ceil(symbolSize + spacing + titleFont().lineHeight())));
    column->addWidget(symbolAndTitle_, 0, Qt::AlignHCenter);

    button_ = new platform::Button(this);
    const QString label = QStringLiteral("New Note");
    const platform::Font font = buttonFont();
    // The ideal width adds an 11 inset, the 12 symbol, a 6 gap, the label and another 11: a label
    // 60 wide gives 100. The height adds 6 above and below the line.
    const double labelWidth = std::ceil(font.width(label));
    // The symbol sits before the title, as a label with an icon shows it.
    button_->setIdealSize(QSizeF(11 + 12 + 6 + labelWidth + 11, std::ceil(font.lineHeight()) + 12));
    button_->setHitShape(platform::HitShape::capsule);
    // The label and font are captured by value because they are locals of the constructor; the
    // palette is reached through this, so the look picks up later changes.
    button_->setLook([this, label, font](QPainter& painter, const QRectF& bounds, const platform::ButtonState&) {
        drawing::fillCapsule(painter, bounds, drawing::color(palette_.addButtonFill));
        const QColor ink = drawing::color(palette_.addButtonForeground);
        const QRectF content = bounds.adjusted(11, 6, -11, -6);
        drawing::drawSymbol(painter, QStringLiteral("square.and.pencil"), QRectF(content.left(), content.top(), 12, content.height()),
                            12, platform::FontWeight::semibold, ink);
        drawing::drawTitle(painter, label, font, content.adjusted(12 + 6, 0, 0, 0), ink);
    });
    // Calling an empty std::function throws, so a view made without an action has a button that
    // does nothing.
    button_->action = [this] {
        if (createNoteAction_)
            createNoteAction_();
    };
    column->addWidget(button_, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void EmptyNotesStateView::setWidgetPalette(const WidgetPalette& palette)
{
    palette_ = palette;
    update();
    // The button's look uses the same palette_, so it is asked to repaint too.
    button_->update();
}

void EmptyNotesStateView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = symbolAndTitle_->geometry();
    const QColor ink = drawing::color(palette_.secondary);
    drawing::drawSymbol(painter, QStringLiteral("note.text"), QRectF(box.left(), box.top(), box.width(), symbolSize), symbolSize,
                        platform::FontWeight::medium, ink);
    const platform::Font font = titleFont();
    const double width = font.width(title());
    // The title is centred by its measured width and starts 34 below the top of the box, under the
    // symbol and the gap.
    drawing::drawTitle(painter, title(), font,
                       QRectF(box.center().x() - width / 2, box.top() + symbolSize + spacing, width, font.lineHeight()), ink);
}

} // namespace velun
