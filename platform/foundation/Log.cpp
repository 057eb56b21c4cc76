#include "platform/foundation/Log.h"

#include <cstdio>

namespace platform {

void log(const QString& message)
{
    QByteArray line = message.toUtf8();
    while (line.endsWith('\n'))
        line.chop(1);
    line.append('\n');
    // One write, so that lines from different threads do not interleave.
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace platform
