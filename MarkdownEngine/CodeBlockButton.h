#pragma once

// A copy button that a host lays over one reported code block. The engine never makes one.

#include "MarkdownEngine/CodeBlockSelection.h"
#include "platform/ui/View.h"

#include <functional>

namespace md {

/// Covers its block exactly (its frame is the selection's rectangle, in the coordinates of the
/// view it is put in, which should start at the scroll view's visible area) and shows a small
/// label in the block's top-trailing corner: the language in upper case, if any, and a copy
/// symbol. Clicks on the label run `onCopy`; clicks elsewhere fall through to the views below.
class CodeBlockButton : public platform::View {
public:
    CodeBlockButton(CodeBlockSelection selection, double topInset, double trailingInset,
                    std::function<void()> onCopy);

    const CodeBlockSelection& selection() const { return selection_; }
    double topInset() const { return topInset_; }
    double trailingInset() const { return trailingInset_; }

    /// The label's text: the language in upper case, empty without a language.
    QString languageLabel() const;
    /// The clickable label, in the view's bounds coordinates; its top-trailing corner lies
    /// `topInset` below the block's top and `trailingInset` inside its trailing edge.
    QRectF buttonRect() const;

    platform::View* hitTest(const QPointF& point) override;
    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void drawRect(const QRectF& dirtyRect, QPainter& painter) override;

private:
    QSizeF labelSize() const;

    CodeBlockSelection selection_;
    double topInset_ = 0;
    double trailingInset_ = 0;
    std::function<void()> onCopy_;
    bool pressed_ = false;
};

} // namespace md
