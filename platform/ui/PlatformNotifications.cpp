/*
 * Forwards a name and an object pointer to the default NotificationCenter, so callers need not
 * include it.
 */
#include "platform/ui/PlatformNotifications.h"

#include "platform/foundation/NotificationCenter.h"

namespace platform {

void postPlatformNotification(const QString& name, const void* object)
{
    NotificationCenter::defaultCenter().post(name, object);
}

} // namespace platform
