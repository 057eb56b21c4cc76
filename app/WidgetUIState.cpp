/*
 * Stores the focus flag before emitting, so directly connected slots read the new value.
 */
#include "app/WidgetUIState.h"

namespace velun {

void WidgetUIState::setIsFocusMode(bool on)
{
    isFocusMode_ = on;
    emit isFocusModeChanged(on);
}

} // namespace velun
