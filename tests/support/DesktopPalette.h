#pragma once

#include "platform/ui/DesktopAppearance.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace test {

/// A palette with the two roles the desktop appearance is read from.
inline QPalette paletteWith(const QColor &window, const QColor &text)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

/// Restores the application palette and the current appearance the other tests expect.
struct PaletteScope {
    QPalette saved = QApplication::palette();
    platform::Appearance savedAppearance = platform::currentAppearance();
    ~PaletteScope()
    {
        QApplication::setPalette(saved);
        QApplication::processEvents();
        platform::setCurrentAppearance(savedAppearance);
    }
};

} // namespace test
