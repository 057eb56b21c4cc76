// Registers the app's two hot keys on the display it is started on and reports on stdout: the ids
// and whether each registered ("key 1 registered" or "key 1 failed"), then one line per action run
// ("fired 1"). Reads commands on stdin: "release N" drops key N ("released N"); end of input quits.

#include "app/GlobalHotKey.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    using namespace platform;
    constexpr std::uint32_t controlOption = hotKeyModifier::control | hotKeyModifier::option;
    std::map<std::uint32_t, std::unique_ptr<velun::GlobalHotKey>> keys;
    for (std::uint32_t keyCode : {virtualKey::space, virtualKey::t}) {
        auto idCell = std::make_shared<std::uint32_t>(0);
        auto key = std::make_unique<velun::GlobalHotKey>(keyCode, controlOption,
                                                         [idCell] { say("fired " + std::to_string(*idCell)); });
        *idCell = key->hotKeyID().id;
        say("key " + std::to_string(*idCell) + (key->isRegistered() ? " registered" : " failed"));
        keys[*idCell] = std::move(key);
    }
    say("ready");

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, size_t(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string command = pending.substr(0, end);
            if (command.rfind("release ", 0) == 0) {
                const auto id = std::uint32_t(std::stoul(command.substr(8)));
                keys.erase(id);
                say("released " + std::to_string(id));
            }
        }
    });
    return app.exec();
}
