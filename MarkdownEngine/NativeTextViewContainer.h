#pragma once

#include "platform/ui/View.h"

#include <QPointer>

namespace md {

class NativeTextView;

/// The editor scroll view's document view: it stacks the optional header above the text view
/// and is as tall as the taller of the clip view and header plus text view.
class NativeTextViewContainer : public platform::View {
public:
    explicit NativeTextViewContainer(const QRectF& frame = {});

    /// The text view it stacks (weak: the container's subview, set by the wrapper).
    QPointer<NativeTextView> textView;
    /// Height reserved above the text view for the header.
    double headerHeight = 0;
    /// Set while a restack runs.
    bool isRestacking = false;

    /// Puts the text view below the header and fits the container's height; with
    /// `resizeTextView`, first gives the text view the container's width (or re-centres the
    /// reading column). Does nothing inside another restack or without a text view.
    void restack(bool resizeTextView);

    /// Applies the size, then restacks with the text view resized.
    void setFrameSize(const QSizeF& size) override;
};

} // namespace md
