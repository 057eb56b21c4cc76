#pragma once

#include "platform/ui/View.h"

class QWidget;

namespace velun {

/// The content view of a widget window: it holds the root widget view, filling it, and a press that
/// reaches it (the background of the widget, where no piece takes the press) moves the window.
class DraggableHostingView : public platform::View {
public:
    /// Takes `root` as its child (owned by the Qt parent chain).
    explicit DraggableHostingView(QWidget* root);

    QWidget* rootView() const { return root_; }

    void mouseDown(const platform::Event& event) override;
    bool mouseDownCanMoveWindow() const { return true; }

protected:
    void resizeSubviewsWithOldSize(const QSizeF& oldSize) override;

private:
    QWidget* root_;
};

} // namespace velun
