#include "platform/ui/PlatformNotifications.h"

namespace platform {

void postPlatformNotification(const QString& name, const void* object)
{
    (void)name;
    (void)object;
}

} // namespace platform
