/*
 * Keeps the widget's frame, opacity, visibility, theme and note font size in memory and mirrors
 * them to the user defaults. The constructor reads the stored values, with a fallback for a
 * missing one, and writes nothing back. After that each setter changes the field, emits its signal
 * and then stores the value, even when it equals the old one.
 */
#include "app/WidgetPreferences.h"

#include <cmath>

namespace velun {

namespace Keys {
// Saved values are found by these strings; if one changes, the constructor no longer finds what
// was stored under the old one.
const QString frame = QStringLiteral("widget.frame");
const QString opacity = QStringLiteral("widget.opacity");
const QString isVisible = QStringLiteral("widget.isVisible");
const QString theme = QStringLiteral("widget.theme");
const QString noteFontSize = QStringLiteral("widget.noteFontSize");
} // namespace Keys

namespace {

constexpr double defaultWidth = 320;
constexpr double defaultHeight = 420;

// A frame that could never hold the widget counts as no frame at all.
bool isUsableFrame(const QRectF& frame)
{
    return std::isfinite(frame.x()) && std::isfinite(frame.y()) && std::isfinite(frame.width())
        && std::isfinite(frame.height()) && frame.width() > 0 && frame.height() > 0;
}

} // namespace

WidgetPreferences::WidgetPreferences(platform::UserDefaults& defaults, MainScreenVisibleFrame mainScreenFrame,
                                     QObject* parent)
    : QObject(parent), defaults_(defaults)
{
    // A missing name and an unknown one both end as glass.
    theme_ = WidgetTheme::fromRawValue(defaults.string(Keys::theme).value_or(QString())).value_or(WidgetTheme::glass);

    std::optional<QRectF> stored;
    if (const std::optional<QString> text = defaults.string(Keys::frame))
        stored = platform::rectFromString(*text);
    if (stored && isUsableFrame(*stored))
        frame_ = *stored;
    else
        frame_ = defaultFrame(mainScreenFrame ? mainScreenFrame() : mainScreenVisibleFrame());

    opacity_ = defaults.number(Keys::opacity).value_or(0.92);
    // Looking for the object first tells a stored false from a missing key, which means visible.
    isVisible_ = defaults.object(Keys::isVisible) ? defaults.boolValue(Keys::isVisible) : true;
    noteFontSize_ = defaults.number(Keys::noteFontSize).value_or(13);
}

QRectF WidgetPreferences::defaultFrame(const std::optional<QRectF>& visibleFrame)
{
    const QRectF v = visibleFrame.value_or(QRectF(0, 0, 1440, 900));
    // Screen coordinates grow upward, so the top edge is the larger y.
    const double maxX = v.x() + v.width();
    const double maxY = v.y() + v.height();
    // The origin is the lower-left corner: in 0, 0, 1440 x 900 it is 1080, 424, so the top edge at
    // 844 stays 56 below the screen's.
    return QRectF(maxX - defaultWidth - 40, maxY - defaultHeight - 56, defaultWidth, defaultHeight);
}

void WidgetPreferences::setFrame(const QRectF& frame)
{
    // The field changes before the signal, so a slot called directly reads the new frame. Storing
    // reads the field again: if such a slot sets another frame, that later one remains stored.
    frame_ = frame;
    emit frameChanged(frame_);
    defaults_.setString(Keys::frame, platform::stringFromRect(frame_));
}

void WidgetPreferences::setOpacity(double opacity)
{
    opacity_ = opacity;
    emit opacityChanged(opacity_);
    defaults_.setDouble(Keys::opacity, opacity_);
}

void WidgetPreferences::setIsVisible(bool isVisible)
{
    isVisible_ = isVisible;
    emit isVisibleChanged(isVisible_);
    defaults_.setBool(Keys::isVisible, isVisible_);
}

void WidgetPreferences::setTheme(WidgetTheme theme)
{
    theme_ = theme;
    emit themeChanged(theme_);
    defaults_.setString(Keys::theme, theme_.rawValue());
}

void WidgetPreferences::setNoteFontSize(double noteFontSize)
{
    noteFontSize_ = noteFontSize;
    emit noteFontSizeChanged(noteFontSize_);
    defaults_.setDouble(Keys::noteFontSize, noteFontSize_);
}

} // namespace velun
