#pragma once

#include <QObject>

namespace velun {

/// The state one widget window shares with its widget view: whether it is in focus mode. Each widget
/// window has its own. Main thread only.
class WidgetUIState : public QObject {
    Q_OBJECT

public:
    explicit WidgetUIState(QObject* parent = nullptr) : QObject(parent) {}

    bool isFocusMode() const { return isFocusMode_; }
    /// Notifies on every assignment, also of an unchanged value.
    void setIsFocusMode(bool on);

signals:
    void isFocusModeChanged(bool isFocusMode);

private:
    bool isFocusMode_ = false;
};

} // namespace velun
