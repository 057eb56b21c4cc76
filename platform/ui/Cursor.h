#pragma once

#include <Qt>

namespace platform {

/// A mouse cursor shape. `set` shows it over the view that handles the current mouse event
/// (the view under the pointer when there is none).
class Cursor {
public:
    static Cursor arrow() { return Cursor(Qt::ArrowCursor); }
    static Cursor pointingHand() { return Cursor(Qt::PointingHandCursor); }
    static Cursor iBeam() { return Cursor(Qt::IBeamCursor); }

    void set() const;
    /// The shape set last.
    static Cursor current();
    Qt::CursorShape shape() const { return shape_; }
    friend bool operator==(Cursor a, Cursor b) { return a.shape_ == b.shape_; }

private:
    explicit Cursor(Qt::CursorShape shape) : shape_(shape) {}
    Qt::CursorShape shape_;
};

} // namespace platform
