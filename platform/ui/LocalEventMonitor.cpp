#include "platform/ui/LocalEventMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace platform {

namespace {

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
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            lastEvent_ = nullptr;
            return false;
        }
        if (event->type() != QEvent::KeyPress || entries_.empty())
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

        const Event monitored = Event::fromQt(*event, widget);
        // A handler may add or remove monitors; walk a copy, newest first.
        const std::vector<Entry> entries = entries_;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->handler(monitored) == MonitorDecision::consume) {
                event->accept();
                return true;
            }
        }
        return false;
    }

private:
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
