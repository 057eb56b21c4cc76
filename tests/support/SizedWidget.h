#pragma once

// A widget whose preferred height a test sets; a change tells its parent, as a real widget's
// would, so that whatever hosts it lays out again.

#include <QWidget>

namespace testsupport {

class SizedWidget : public QWidget {
public:
    explicit SizedWidget(int height) : height_(height) {}
    QSize sizeHint() const override { return QSize(180, height_); }
    void setHintHeight(int height)
    {
        height_ = height;
        updateGeometry();
    }

private:
    int height_;
};

} // namespace testsupport
