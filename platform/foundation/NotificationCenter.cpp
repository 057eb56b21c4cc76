/*
 * Delivers notifications synchronously through one observer list, with each observer's name and
 * object filter wrapped around its callback.
 */
#include "platform/foundation/NotificationCenter.h"

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

ObserverToken NotificationCenter::addObserver(const QString& name, const void* object, Callback callback)
{
    // `object` is only compared as an address, never dereferenced.
    return observers.add([name, object, callback = std::move(callback)](const Notification& n) {
        if ((name.isEmpty() || n.name == name) && (!object || n.object == object))
            callback(n);
    });
}

void NotificationCenter::post(const Notification& notification) const
{
    observers.notify(notification);
}

} // namespace platform
