/*
 * Works out where the status-bar popup goes, by plain arithmetic on rectangles whose y grows
 * upward. One function finds the visible frame of the button's screen; the other places the popup
 * in such a frame and touches no window itself.
 */
#include "app/StatusBarPopupGeometry.h"

#include "platform/ui/StatusItem.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace velun {

QRectF statusBarPopupFrame(QSizeF size, const std::optional<QRectF>& anchor, const std::optional<QRectF>& visibleFrame)
{
    const QRectF v = visibleFrame.value_or(QRectF(0, 0, 1440, 900));
    const double width = size.width();
    const double height = size.height();
    double x = 0;
    double y = 0;
    if (!anchor) {
        x = v.center().x() - width / 2;
        y = v.y() + v.height() - height - 24;
    } else {
        const QRectF& a = *anchor;
        x = a.center().x() - width / 2;
        y = a.y() - height - 8;
        if (y < v.y())
            y = a.y() + a.height() + 8;
    }
    // The upper limits come last, so a popup too large for the frame keeps its right and top
    // margins. A 460 x 380 popup in 0, 0, 1440 x 900 under an anchor centred on x = 1315 starts at
    // x = 1085 and ends at 972.
    x = std::max(x, v.x() + 8);
    x = std::min(x, v.x() + v.width() - width - 8);
    y = std::max(y, v.y() + 8);
    y = std::min(y, v.y() + v.height() - height - 8);
    return QRectF(x, y, width, height);
}

std::optional<QRectF> visibleFrameForStatusItem(const platform::StatusBarButton* button)
{
    const std::vector<platform::Screen> screens = platform::Screen::screens();
    if (button) {
        const QPointF middle = button->frameOnScreen().center();
        for (const platform::Screen& screen : screens) {
            const QRectF f = screen.frame();
            // Minimum edges in, maximum edges out, so a point on a shared edge has one screen.
            if (middle.x() >= f.left() && middle.x() < f.left() + f.width() && middle.y() >= f.top()
                && middle.y() < f.top() + f.height())
                return screen.visibleFrame();
        }
    }
    // Reached without a button, and also when its middle lies on none of the screens.
    if (std::optional<platform::Screen> main = platform::Screen::main())
        return main->visibleFrame();
    if (!screens.empty())
        return screens.front().visibleFrame();
    return std::nullopt;
}

} // namespace velun
