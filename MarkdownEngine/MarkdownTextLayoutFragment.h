#pragma once

#include "platform/foundation/AttributeValue.h"
#include "platform/foundation/Range.h"
#include "platform/graphics/Color.h"
#include "platform/text/TextLayoutFragment.h"

#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class TextStorage;
class TextView;
} // namespace platform

namespace md {

struct MarkdownEditorTheme;
class SyntaxHighlighter;

/// The layout fragment of the editor: around the text it paints the full-width background of
/// code blocks (leaving the selected parts open), rendered pictures, task boxes, bullets,
/// thematic-break rules and quote bars, all read afresh from the text storage when it draws.
/// With a text view other than the engine's NativeTextView it paints with the default theme and
/// the plain highlighter. It caches nothing but the extra-line attributes it was given.
class MarkdownTextLayoutFragment : public platform::TextLayoutFragment {
public:
    MarkdownTextLayoutFragment(std::shared_ptr<platform::TextElement> element, platform::TextRange rangeInElement);
    ~MarkdownTextLayoutFragment() override;

    /// The attributes of the empty line after a final line break; absent until set.
    std::optional<platform::Attributes> extraLineFragmentAttributes() const override;
    void setExtraLineFragmentAttributes(std::optional<platform::Attributes> attributes);

    /// The inherited bounds, across the whole container for code blocks, rules and quotes, and
    /// grown to hold every block picture that the fragment paints itself.
    QRectF renderingSurfaceBounds() const override;
    /// Code-block background, pictures, the text, then task boxes, bullets, rules and quote bars.
    void draw(QPointF at, platform::GraphicsContext& context) override;

    // ---- What the painters share (public for the tests) ---------------------------------------

    /// Where a character starts on its line, in drawing coordinates: x at its leading edge, y
    /// on the baseline, and the height of that line.
    struct CharacterOrigin {
        QPointF point;
        double lineHeight = 0;
    };
    /// The vertical extent of one line, in drawing coordinates.
    struct LineExtent {
        double top = 0;
        double height = 0;
    };

    /// The fragment's span in document offsets; absent when it cannot be worked out or is empty.
    std::optional<platform::Range> fragmentDocumentRange() const;
    /// The origin of the character at `documentIndex` when the fragment is drawn at `origin`;
    /// absent when no line of the fragment holds it.
    std::optional<CharacterOrigin> characterOrigin(qsizetype documentIndex, QPointF origin) const;
    /// The line holding the paragraph offset `localIndex` when drawn at `origin`; absent when none.
    std::optional<LineExtent> lineFragmentRect(qsizetype localIndex, QPointF origin) const;
    /// Whether `color` is, on each of red, green and blue, strictly within 0.03 of the code-block
    /// background of the highlighter in use.
    bool isCodeBlockBackground(const platform::Color& color) const;
    /// Whether the background colour of the fragment's first character is the code-block one.
    bool isCodeBlockFragment() const;
    /// The text view's selected ranges that hold at least one character.
    std::vector<platform::Range> nonEmptySelectedRanges() const;
    /// The strips from `top` to `bottom` that the layout manager's selections cover inside this
    /// fragment, one per selection segment, in drawing coordinates for `origin`.
    std::vector<QRectF> selectionCutouts(QPointF origin, double top, double bottom) const;

private:
    platform::TextStorage* textStorage() const;
    platform::TextView* textView() const;
    MarkdownEditorTheme theme() const;
    std::shared_ptr<SyntaxHighlighter> highlighter() const;
    double backingScale() const;
    double containerWidth() const;
    /// The rectangle a block picture takes, or absent when its first character is on no line.
    std::optional<QRectF> blockPictureRect(platform::Range run, QSizeF size, std::optional<double> offset,
                                           QPointF origin) const;
    /// Whether a run of `key` with a value that `accepts` lies in the fragment (stops at the first).
    bool hasRun(const QString& key, bool (*accepts)(const platform::AttributeValue&)) const;
    bool overlapsSelection(platform::Range run) const;

    void drawCodeBlockBackground(QPointF origin, platform::GraphicsContext& context) const;
    void drawPictures(QPointF origin, platform::GraphicsContext& context) const;
    void drawTaskBoxes(QPointF origin, platform::GraphicsContext& context) const;
    void drawBullets(QPointF origin, platform::GraphicsContext& context) const;
    void drawThematicBreaks(QPointF origin, platform::GraphicsContext& context) const;
    void drawBlockquoteBars(QPointF origin, platform::GraphicsContext& context) const;

    std::optional<platform::Attributes> stExtraLineFragmentAttributes;
};

} // namespace md
