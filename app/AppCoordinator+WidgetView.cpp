/*
 * Fills in the desktop widget view's options and creates the view without passing a parent, so
 * whoever calls this has to place the result and see to its deletion.
 */
#include "app/AppCoordinator.h"

#include "app/DesktopWidgetView.h"

namespace velun {

QWidget* makeDesktopWidgetRootView(NoteStore& store, WidgetUIState& uiState, WidgetPreferences& preferences,
                                   std::function<void()> onExitFocus)
{
    DesktopWidgetView::Options options;
    options.themeOverride = std::nullopt;
    options.isChromeAlwaysVisible = false;
    options.showsFocusBorder = true;
    options.onExitFocus = std::move(onExitFocus);
    return new DesktopWidgetView(store, uiState, preferences, std::move(options));
}

} // namespace velun
