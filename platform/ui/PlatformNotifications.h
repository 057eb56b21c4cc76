#pragma once

#include <QString>

namespace platform {

class View;

/// Posts a view's frame or bounds notification on the default notification centre, with the
/// view as object, synchronously.
void postPlatformNotification(const QString& name, const void* object);

} // namespace platform
