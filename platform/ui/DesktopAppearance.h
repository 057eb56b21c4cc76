#pragma once

// Keeps the layer's current appearance (light or dark) in step with the desktop's palette.

#include "platform/graphics/Color.h"

class QPalette;

namespace platform {

class DesktopAppearance {
public:
    /// Dark when the palette's window colour is darker than its window text.
    static Appearance appearanceOfPalette(const QPalette& palette);

    /// From now on, every change of the application palette that changes its light or dark
    /// reading sets the current appearance and tells every view
    /// (`View::viewDidChangeEffectiveAppearance`). Takes the palette's reading at once. Calling
    /// it again does nothing more. Needs a QApplication.
    static void follow();

    /// Takes the application palette's reading now; when it differs from the current
    /// appearance, sets it and tells every view. True when it changed.
    static bool refresh();
};

} // namespace platform
