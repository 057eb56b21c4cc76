#pragma once

#include "platform/foundation/ObserverList.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace platform {

/// One posted notification: its name, the object it is about (compared by identity; may be
/// null) and optional user info.
struct Notification {
    QString name;
    const void* object = nullptr;
    QVariantMap userInfo;
};

/// Synchronous notifications: `post` calls every matching observer, in registration order,
/// before it returns. Observers may add or remove observers (themselves included) and post
/// while a notification is being delivered. Main thread only.
class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    /// The process-wide centre.
    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    /// Calls `callback` for each notification named `name` (any name when empty) about
    /// `object` (any object when null), until the token ends.
    ObserverToken addObserver(const QString& name, const void* object, Callback callback);

    /// Delivers the notification to every matching observer, then returns.
    void post(const Notification& notification) const;
    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {}) const
    {
        post(Notification{name, object, userInfo});
    }

private:
    ObserverList<const Notification&> observers;
};

} // namespace platform
