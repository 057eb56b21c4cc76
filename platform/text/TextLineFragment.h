#pragma once

#include "platform/foundation/Range.h"

#include <QPointF>
#include <QRectF>

#include <memory>

namespace platform {

class AttributedString;
class ParagraphLayout;
class TextElement;

/// One laid-out line of a layout fragment. Positions are in the coordinates of the line: its
/// typographic bounds are given relative to the layout fragment's origin, every other point
/// relative to the origin of those bounds. A line stays valid after its fragment lays out again.
class TextLineFragment {
public:
    TextLineFragment(std::shared_ptr<const ParagraphLayout> layout, int lineIndex, std::weak_ptr<TextElement> element);

    /// The line box relative to its layout fragment: x 0, the line's top, the width up to the
    /// end of its text, its height (line spacing included).
    QRectF typographicBounds() const;
    /// The characters of the line, as offsets into the paragraph (the element's attributed
    /// string); the paragraph's terminator belongs to its last line; the extra line is empty.
    Range characterRange() const;
    /// Where the first glyph sits: the leading edge and the baseline, relative to the line.
    QPointF glyphOrigin() const;
    /// Where the character at paragraph offset `index` starts: its leading x and the baseline,
    /// relative to the line. Offsets outside the line are clamped to it.
    QPointF locationForCharacterAtIndex(qsizetype index) const;
    /// The paragraph offset of the caret position nearest to `point` (relative to the line),
    /// within the line's characters; never past a soft line end or into the terminator.
    qsizetype characterIndexForPoint(QPointF point) const;
    /// The characters and attributes of the paragraph this line belongs to.
    AttributedString attributedString() const;
    /// True for the empty line after a text's final line break.
    bool isExtraLineFragment() const;

private:
    std::shared_ptr<const ParagraphLayout> layout_;
    int lineIndex_;
    std::weak_ptr<TextElement> element_;
};

} // namespace platform
