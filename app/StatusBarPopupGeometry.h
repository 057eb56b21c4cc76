#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace platform {
class StatusBarButton;
}

namespace velun {

/// Where the status-bar popup of `size` opens (screen coordinates, y up): centred 8 points below
/// `anchor` (the status item's frame), above it when there is no room below, else near the top of
/// the visible frame; always held 8 points inside `visibleFrame` (of 0, 0, 1440 x 900 when there is
/// no screen).
QRectF statusBarPopupFrame(QSizeF size, const std::optional<QRectF>& anchor, const std::optional<QRectF>& visibleFrame);

/// The visible frame of the screen that shows the status item `button` (the one that holds the
/// middle of its frame), else of the main screen, else of the first; none without screens.
std::optional<QRectF> visibleFrameForStatusItem(const platform::StatusBarButton* button);

} // namespace velun
