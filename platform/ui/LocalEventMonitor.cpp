#include "platform/ui/LocalEventMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace platform {

namespace {

// A modifier going down changes the flags; it is no key-down of its own.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

class KeyDownFilter : public QObject {
public:
    struct Entry {
        int id;
        LocalEventMonitor::Handler handler;
    };

    /// The filter of the running application (made on first use); none without an application.
    static KeyDownFilter* shared()
    {
        static QPointer<KeyDownFilter> filter;
        if (!filter && QCoreApplication::instance()) {
            // The application owns the filter, so it goes before the application does.
            filter = new KeyDownFilter;
            filter->setParent(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(filter);
        }
        return filter;
    }

    int add(LocalEventMonitor::Handler handler)
    {
        entries_.push_back(Entry{++lastID_, std::move(handler)});
        return lastID_;
    }
    void remove(int id)
    {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }

protected:
    // Qt offers a press to the shortcut system (as a shortcut override) before it delivers it, and a
    // shortcut that takes it stops the delivery. Monitors come first: they decide at the override,
    // which is then accepted when they consume the press so that no shortcut takes it, and the
    // press that follows gets the same answer without running them again.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyRelease) {
            lastEvent_ = nullptr;
            return false;
        }
        if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || entries_.empty())
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        // A press a widget leaves unhandled travels to its parents, and the filter sees it again
        // each time: only the first delivery counts.
        if (event == lastEvent_ && lastReceiver_ && widget->isAncestorOf(lastReceiver_))
            return false;
        lastEvent_ = event;
        lastReceiver_ = widget;

        auto* key = static_cast<QKeyEvent*>(event);
        if (isModifierKey(key->key()))
            return false;
        const Decision press{key->key(), key->modifiers(), key->timestamp(), false};
        if (type == QEvent::KeyPress && decided_ && decided_->sameKey(press)) {
            const bool consumed = decided_->consumed;
            decided_.reset();
            if (consumed)
                event->accept();
            return consumed;
        }
        decided_.reset();

        const QKeyEvent asPress(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                                key->count());
        const bool consumed = runMonitors(Event::fromQt(asPress, widget));
        if (type == QEvent::ShortcutOverride)
            decided_ = Decision{press.key, press.modifiers, press.timestamp, consumed};
        if (consumed)
            event->accept();
        return consumed;
    }

private:
    struct Decision {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp;
        bool consumed;
        bool sameKey(const Decision& other) const
        {
            return key == other.key && modifiers == other.modifiers && timestamp == other.timestamp;
        }
    };

    bool runMonitors(const Event& monitored)
    {
        // A handler may add or remove monitors; walk a copy, newest first.
        const std::vector<Entry> entries = entries_;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->handler(monitored) == MonitorDecision::consume)
                return true;
        }
        return false;
    }

    std::optional<Decision> decided_;
    std::vector<Entry> entries_;
    int lastID_ = 0;
    const QEvent* lastEvent_ = nullptr;
    QPointer<QWidget> lastReceiver_;
};

} // namespace

LocalEventMonitor::Token LocalEventMonitor::addLocalMonitorForKeyDown(Handler handler)
{
    KeyDownFilter* filter = KeyDownFilter::shared();
    if (!filter)
        return nullptr;
    const int id = filter->add(std::move(handler));
    QPointer<KeyDownFilter> owner(filter);
    return std::shared_ptr<void>(new int(id), [owner](void* p) {
        auto* idp = static_cast<int*>(p);
        if (owner)
            owner->remove(*idp);
        delete idp;
    });
}

} // namespace platform
