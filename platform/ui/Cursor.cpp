/*
 * Shows a cursor shape on the widget of the current event, or else on the one under the pointer.
 * The shape is recorded even when neither exists, so `current()` answers with the last request.
 */
#include "platform/ui/Cursor.h"

#include "platform/ui/Application.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace platform {

namespace {
Qt::CursorShape& currentShape()
{
    static Qt::CursorShape shape = Qt::ArrowCursor;
    return shape;
}
} // namespace

void Cursor::set() const
{
    currentShape() = shape_;
    QWidget* target = nullptr;
    if (const Event* e = Application::shared().currentEvent())
        target = e->widget;
    if (!target)
        target = QApplication::widgetAt(QCursor::pos());
    if (target)
        target->setCursor(shape_);
}

Cursor Cursor::current()
{
    return Cursor(currentShape());
}

} // namespace platform
