#pragma once

#include <QString>

namespace platform {

/// Posts `name` on the default notification centre with `object`, synchronously.
void postPlatformNotification(const QString& name, const void* object);

} // namespace platform
