#include "app/AppCoordinator.h"
#include "app/InstanceLock.h"
#include "app/NoteStore.h"

#include "platform/foundation/DurableFile.h"
#include "platform/foundation/TerminationSignals.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/DesktopAppearance.h"

#include <QApplication>
#include <QSessionManager>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velun"));
    // The widget hides rather than closes; only Quit, a signal or the session's end stop the app.
    QApplication::setQuitOnLastWindowClosed(false);

    const QString notesFile = velun::NoteStore::appSupportFileURL(QStringLiteral("notes.json"));
    const std::unique_ptr<velun::InstanceLock> lock = velun::InstanceLock::acquire(notesFile);
    if (!lock)
        return 0;
    // Only now is it sure that no save of another instance is under way.
    platform::removeStaleTemporaryFiles(notesFile);

    platform::UserDefaults::standard().setWritesCoalesced(true);
    platform::DesktopAppearance::follow();

    velun::AppCoordinator coordinator;
    platform::TerminationSignals::install([&coordinator](int) {
        // Keys the window system delivered before the signal are typed in before the last save.
        QGuiApplication::sync();
        coordinator.quit();
    });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &coordinator,
                     [&coordinator](QSessionManager&) { coordinator.flushPendingSaves(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &coordinator,
                     [&coordinator] { coordinator.flushPendingSaves(); });

    const int status = QApplication::exec();
    coordinator.flushPendingSaves();
    return status;
}
