/*
 * Carries a signal out of its handler through a pipe: the handler writes the signal number as one
 * byte, a socket notifier wakes the event loop, and the reader there calls the current handler
 * once for each byte. The pipe and the current handler are shared by the whole process.
 */
#include "platform/foundation/TerminationSignals.h"

#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int signalPipe[2] = {-1, -1};
TerminationSignals::Handler currentHandler;

extern "C" void writeSignalToPipe(int signalNumber)
{
    // The write may change errno while the interrupted code is about to read it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Async-signal-safe; a full pipe already holds a wake-up, so a lost byte costs nothing.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void readSignals()
{
    unsigned char bytes[16];
    ssize_t count;
    // The read end does not block, so an empty pipe ends the loop instead of stalling the event
    // loop.
    while ((count = ::read(signalPipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            if (currentHandler)
                currentHandler(bytes[i]);
        }
    }
}

} // namespace

bool TerminationSignals::install(Handler handler)
{
    currentHandler = std::move(handler);
    // An open pipe is kept, so a later call only swaps the handler.
    if (signalPipe[0] >= 0)
        return true;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        log(QStringLiteral("Velun failed to watch for termination signals: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] { readSignals(); });

    // Signals are hooked up last, because writeSignalToPipe needs the pipe's write end.
    struct sigaction action {};
    action.sa_handler = writeSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    // The call stands before `&& ok`, so one failure does not skip the remaining signals.
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ok = ::sigaction(signalNumber, &action, nullptr) == 0 && ok;
    if (!ok)
        log(QStringLiteral("Velun failed to watch for termination signals: ") + QString::fromLocal8Bit(std::strerror(errno)));
    return ok;
}

} // namespace platform
