// Puts a status item in the desktop's tray and reports on stdout: "tray yes" or "tray no", the
// item's frame in Qt's global coordinates ("at X Y W H", once the tray has placed it, or "at none"),
// "ready", then one line per click the item sends ("click TYPE COUNT", the event type's number).
// A second item is made to show that the missing tray is logged once. End of input quits.

#include "platform/ui/ActionTarget.h"
#include "platform/ui/Application.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Reporter : platform::ActionTarget {
    bool respondsToAction(const QString&) const override { return true; }
    void performAction(const QString&, platform::MenuItem*) override
    {
        const platform::Event* event = platform::Application::shared().currentEvent();
        say("click " + std::to_string(event ? int(event->type) : -1) + " " + std::to_string(event ? event->clickCount : -1));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Reporter reporter;
    platform::StatusItem item;
    platform::StatusItem second;
    QImage icon(22, 22, QImage::Format_ARGB32);
    icon.fill(Qt::darkBlue);
    item.button()->setImage(icon);
    item.button()->setAccessibilityDescription(QStringLiteral("Velun"));
    item.button()->setTarget(&reporter);
    item.button()->action = QStringLiteral("statusButtonClicked:");
    item.button()->sendActionOnMask = platform::eventMask(platform::EventType::leftMouseUp)
        | platform::eventMask(platform::EventType::rightMouseUp);
    say(QSystemTrayIcon::isSystemTrayAvailable() ? "tray yes" : "tray no");

    // The tray embeds the item a little later, and may still be moving its own panel into place:
    // wait until the item has had one place for a while.
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer steady;
    steady.start();
    QRectF last;
    while (QSystemTrayIcon::isSystemTrayAvailable() && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QRectF now = item.button()->hasTrayGeometry() ? item.button()->frameOnScreen() : QRectF();
        if (now != last || now.isEmpty()) {
            last = now;
            steady.restart();
        } else if (steady.elapsed() > 700) {
            break;
        }
    }
    if (item.button()->hasTrayGeometry()) {
        const QRectF g = platform::globalRectFromScreen(item.button()->frameOnScreen());
        say("at " + std::to_string(int(g.x())) + " " + std::to_string(int(g.y())) + " " + std::to_string(int(g.width()))
            + " " + std::to_string(int(g.height())));
    } else {
        say("at none");
    }
    say("ready");

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
