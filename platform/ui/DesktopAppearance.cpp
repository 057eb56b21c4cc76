/*
 * Derives light or dark from the application palette and passes a change on to the views. `follow`
 * installs an event filter on the application object, and each palette change it sees runs
 * `refresh`.
 */
#include "platform/ui/DesktopAppearance.h"

#include "platform/ui/View.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPalette>
#include <QPointer>

namespace platform {

namespace {

class PaletteWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            DesktopAppearance::refresh();
        // The event is only observed; returning true would keep it from the application.
        return false;
    }
};

} // namespace

Appearance DesktopAppearance::appearanceOfPalette(const QPalette& palette)
{
    const int window = palette.color(QPalette::Active, QPalette::Window).lightness();
    const int text = palette.color(QPalette::Active, QPalette::WindowText).lightness();
    // Equal lightness reads as light.
    return window < text ? Appearance::dark : Appearance::light;
}

void DesktopAppearance::follow()
{
    static QPointer<PaletteWatcher> watcher;
    // The guarded pointer clears itself when the application deletes the watcher, so a later
    // application can be followed again.
    if (watcher || !qApp)
        return;
    watcher = new PaletteWatcher(qApp);
    qApp->installEventFilter(watcher);
    refresh();
}

bool DesktopAppearance::refresh()
{
    const Appearance desktop = appearanceOfPalette(QApplication::palette());
    if (desktop == currentAppearance())
        return false;
    // Set before the broadcast, so that views asking during it get the new appearance.
    setCurrentAppearance(desktop);
    View::broadcastAppearanceChange();
    return true;
}

} // namespace platform
