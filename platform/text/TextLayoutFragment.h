#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/text/TextLineFragment.h"
#include "platform/text/TextLocation.h"

#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class GraphicsContext;
class ParagraphLayout;
class TextElement;
class TextLayoutManager;

/// How far a layout fragment's layout has come.
enum class TextLayoutFragmentState {
    none,                   ///< not laid out; its frame is an estimate
    layoutAvailable,        ///< laid out; frame and line fragments are exact
};

/// The layout of one paragraph: its line fragments and its frame in the text container. The
/// layout manager's delegate makes fragments; subclasses extend `draw` and
/// `renderingSurfaceBounds` to paint around the text.
class TextLayoutFragment : public std::enable_shared_from_this<TextLayoutFragment> {
public:
    /// A fragment for `element` covering `rangeInElement` (the whole element, in this system).
    TextLayoutFragment(std::shared_ptr<TextElement> element, TextRange rangeInElement);
    virtual ~TextLayoutFragment();
    TextLayoutFragment(const TextLayoutFragment&) = delete;
    TextLayoutFragment& operator=(const TextLayoutFragment&) = delete;

    /// The layout manager that laid the fragment out (null before that and once it is gone).
    TextLayoutManager* textLayoutManager() const { return layoutManager_; }
    TextElement* textElement() const { return element_.get(); }
    const std::shared_ptr<TextElement>& textElementPointer() const { return element_; }
    /// The part of the document the fragment lays out, kept current across edits before it.
    TextRange rangeInElement() const;

    /// The fragment's box in text-container coordinates: x 0, its top, the container's width and
    /// its height (paragraph spacing before and after included). An estimate until laid out.
    QRectF layoutFragmentFrame() const;
    /// The area, relative to the frame's origin, that drawing may cover; at least the frame.
    virtual QRectF renderingSurfaceBounds() const;
    /// The lines, in order; empty until laid out. The last fragment of a text that ends with a line
    /// break ends with the extra line fragment (an empty character range).
    const std::vector<TextLineFragment>& textLineFragments() const { return lineFragments_; }
    TextLayoutFragmentState state() const { return state_; }

    /// Drops the layout; the next layout pass of the manager lays the fragment out again.
    void invalidateLayout();

    /// Paints the fragment's text with the frame's origin at `at` in `context`.
    virtual void draw(QPointF at, GraphicsContext& context);

    /// The attributes of the extra line fragment, when the fragment supplies them; by default
    /// none, and the extra line takes the attributes of the text's last character.
    virtual std::optional<Attributes> extraLineFragmentAttributes() const { return std::nullopt; }

private:
    friend class TextLayoutManager;
    void setLayout(std::shared_ptr<const ParagraphLayout> layout);

    std::shared_ptr<TextElement> element_;
    TextLayoutManager* layoutManager_ = nullptr;
    std::shared_ptr<const ParagraphLayout> layout_;
    std::vector<TextLineFragment> lineFragments_;
    TextLayoutFragmentState state_ = TextLayoutFragmentState::none;
};

} // namespace platform
