#pragma once

// The signals that ask a process to end (SIGTERM, SIGINT, SIGHUP), turned into a call on the main
// thread, so that the program can save before it goes.

#include <functional>

namespace platform {

class TerminationSignals {
public:
    using Handler = std::function<void(int signalNumber)>;

    /// From now on each SIGTERM, SIGINT and SIGHUP calls `handler` with the signal's number on a
    /// later turn of the main event loop (the signal handler itself only writes to a pipe). A second
    /// call replaces the handler. Needs a QCoreApplication; main thread only. False when the pipe or
    /// the handlers cannot be set up.
    static bool install(Handler handler);
};

} // namespace platform
