#pragma once

#include "app/WidgetTheme.h"

#include "platform/foundation/UserDefaults.h"

#include <QObject>
#include <QRectF>

#include <functional>
#include <optional>

namespace velun {

/// The five settings of the desktop widget, each mirrored into the user defaults under its "widget."
/// key. Read once when made; every store of a property, also of an unchanged value, notifies and then
/// writes its key. Values are used as found, without clamping. Main thread only.
class WidgetPreferences : public QObject {
    Q_OBJECT

public:
    /// The visible frame of the main screen in screen coordinates (origin at the bottom left, y up), or
    /// none when there is no screen.
    using MainScreenVisibleFrame = std::function<std::optional<QRectF>()>;

    /// Reads the five keys from `defaults` (which must outlive the preferences) and writes nothing.
    /// `mainScreenVisibleFrame` places the default frame; by default the platform's main screen.
    explicit WidgetPreferences(platform::UserDefaults& defaults, MainScreenVisibleFrame mainScreenVisibleFrame = {},
                               QObject* parent = nullptr);

    /// The desktop widget's frame in screen coordinates.
    QRectF frame() const { return frame_; }
    /// The desktop widget window's alpha.
    double opacity() const { return opacity_; }
    bool isVisible() const { return isVisible_; }
    WidgetTheme theme() const { return theme_; }
    /// The editor's font size in points.
    double noteFontSize() const { return noteFontSize_; }
    platform::UserDefaults& defaults() const { return defaults_; }

    void setFrame(const QRectF& frame);
    void setOpacity(double opacity);
    void setIsVisible(bool isVisible);
    void setTheme(WidgetTheme theme);
    void setNoteFontSize(double noteFontSize);

    /// The frame used when none is stored: 320 x 420, 40 points from the right and 56 from the top of
    /// `visibleFrame` (of 0, 0, 1440 x 900 when there is no screen).
    static QRectF defaultFrame(const std::optional<QRectF>& visibleFrame);

signals:
    void frameChanged(const QRectF& frame);
    void opacityChanged(double opacity);
    void isVisibleChanged(bool isVisible);
    void themeChanged(velun::WidgetTheme theme);
    void noteFontSizeChanged(double noteFontSize);

private:
    QRectF frame_;
    double opacity_ = 0.92;
    bool isVisible_ = true;
    WidgetTheme theme_;
    double noteFontSize_ = 13;
    platform::UserDefaults& defaults_;
};

/// The visible frame of the platform's main screen, in screen coordinates; none without screens.
std::optional<QRectF> mainScreenVisibleFrame();

} // namespace velun
