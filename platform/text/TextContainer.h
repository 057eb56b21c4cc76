#pragma once

#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <limits>

namespace platform {

class TextLayoutManager;

/// The area text is laid out in: a width that lines wrap at (and a height, unbounded by default),
/// with padding at both ends of every line. Changing the width or the padding lays the text out anew.
class TextContainer {
public:
    static constexpr qreal unbounded = std::numeric_limits<qreal>::max();

    explicit TextContainer(QSizeF size = QSizeF(0, unbounded)) : size_(size) {}
    TextContainer(const TextContainer&) = delete;
    TextContainer& operator=(const TextContainer&) = delete;

    QSizeF size() const { return size_; }
    /// Sets the size; a new width invalidates the layout of every paragraph.
    void setSize(QSizeF size);

    /// Space kept free at the start and end of every line; 5 by default.
    qreal lineFragmentPadding() const { return lineFragmentPadding_; }
    void setLineFragmentPadding(qreal padding);

    /// Whether the owning text view keeps the width (or height) equal to its own.
    bool widthTracksTextView() const { return widthTracksTextView_; }
    void setWidthTracksTextView(bool tracks) { widthTracksTextView_ = tracks; }
    bool heightTracksTextView() const { return heightTracksTextView_; }
    void setHeightTracksTextView(bool tracks) { heightTracksTextView_ = tracks; }

    /// The layout manager this container belongs to, or null.
    TextLayoutManager* textLayoutManager() const { return layoutManager_; }
    /// The text view that shows this container, or null (weak: cleared when the view is destroyed).
    QObject* textView() const { return textView_.data(); }
    void setTextView(QObject* view) { textView_ = view; }

private:
    friend class TextLayoutManager;
    QSizeF size_;
    qreal lineFragmentPadding_ = 5.0;
    bool widthTracksTextView_ = false;
    bool heightTracksTextView_ = false;
    TextLayoutManager* layoutManager_ = nullptr;
    QPointer<QObject> textView_;
};

} // namespace platform
