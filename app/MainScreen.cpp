// The one place where the preferences learn about screens, kept apart so that the preferences
// themselves need nothing but Qt Core.
#include "app/WidgetPreferences.h"

#include "platform/ui/Window.h"

namespace velun {

std::optional<QRectF> mainScreenVisibleFrame()
{
    if (const std::optional<platform::Screen> screen = platform::Screen::main())
        return screen->visibleFrame();
    return std::nullopt;
}

} // namespace velun
