#pragma once

#include "platform/foundation/Range.h"
#include "platform/graphics/Image.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <list>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace platform {

/// The look of one run of characters, resolved to Qt values.
struct TextRunStyle {
    QFont font;
    QColor foreground = Qt::black;           ///< alpha 0 draws nothing (the clear colour)
    std::optional<QColor> background;        ///< filled behind the run, one line high
    qreal kern = 0;                          ///< added to the advance of every character
    int underlineStyle = 0;                  ///< 0 none, 1 single, 2 thick, 9 double
    std::optional<QColor> underlineColor;    ///< the foreground when absent
    int strikethroughStyle = 0;
    std::optional<QColor> strikethroughColor;
    /// A picture drawn in place of every character of the run, each as wide as the picture.
    std::optional<Image> attachment;
    /// The picture's size and its bottom edge above the baseline (y); x is unused.
    QRectF attachmentBounds;

    friend bool operator==(const TextRunStyle&, const TextRunStyle&) = default;
};

/// A style over a range of one paragraph (offsets from the paragraph's start).
struct StyledRun {
    Range range;
    TextRunStyle style;

    friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

enum class ParagraphAlignment { left, right, center, justified, natural };
enum class ParagraphLineBreak { byWordWrapping, byCharWrapping, byClipping };

/// The paragraph settings the layout honours; all lengths in points, 0 meaning "not set" for the
/// line heights and the multiple.
struct ParagraphMetrics {
    ParagraphAlignment alignment = ParagraphAlignment::natural;
    ParagraphLineBreak lineBreak = ParagraphLineBreak::byWordWrapping;
    qreal firstLineHeadIndent = 0;
    qreal headIndent = 0;
    qreal tailIndent = 0;                    ///< > 0: from the leading margin; <= 0: from the trailing one
    qreal minimumLineHeight = 0;
    qreal maximumLineHeight = 0;
    qreal lineHeightMultiple = 0;
    qreal lineSpacing = 0;
    qreal paragraphSpacingBefore = 0;
    qreal paragraphSpacing = 0;
    std::vector<QTextOption::Tab> tabStops;  ///< stops from the line's leading margin
    qreal defaultTabInterval = 0;

    friend bool operator==(const ParagraphMetrics&, const ParagraphMetrics&) = default;
};

/// The empty line after a text's final line break: its look and paragraph settings.
struct ExtraLineStyle {
    TextRunStyle style;
    ParagraphMetrics metrics;

    friend bool operator==(const ExtraLineStyle&, const ExtraLineStyle&) = default;
};

/// One paragraph laid out in lines with QTextLayout, in the coordinates of its layout fragment
/// (origin at the fragment's top left, y downward). The geometry follows the paragraph metrics:
/// spacing before the first line and after the last, indents, line heights and spacing.
/// The line geometry is kept for the layout's life; the shaped QTextLayout behind it is kept only
/// for the most recently used paragraphs and shaped again on demand, which bounds the memory of
/// a long document that has been laid out whole.
class ParagraphLayout {
public:
    ParagraphLayout() = default;
    ~ParagraphLayout();
    ParagraphLayout(const ParagraphLayout&) = delete;
    ParagraphLayout& operator=(const ParagraphLayout&) = delete;

    struct Line {
        Range range;            ///< paragraph offsets; the last text line holds the terminator
        QRectF bounds;          ///< typographic bounds: x 0, the line box's top and height, used width
        qreal baseline = 0;     ///< y of the baseline in fragment coordinates
        qreal leadingEdge = 0;  ///< x where the line's text area starts (padding plus indent)
        qreal trailingEdge = 0; ///< x where the line's text area ends
        int textLine = -1;      ///< index into the QTextLayout, -1 for the extra line
        qreal lineWidth = 0;    ///< the width the line was broken at
        QPointF position;       ///< where the QTextLayout line was placed
    };

    /// Lays out `text` (the whole paragraph, terminator included) at `containerWidth` with
    /// `padding` on each side; a width of 0 or less does not wrap. `extraLine` adds the empty
    /// line after a final line break.
    void layout(const QString& text, const std::vector<StyledRun>& runs, const ParagraphMetrics& metrics,
                qreal containerWidth, qreal padding, const std::optional<ExtraLineStyle>& extraLine);

    /// Whether the last `layout` call had exactly these inputs, so that laying out again would
    /// give the same lines.
    bool hasInputs(const QString& text, const std::vector<StyledRun>& runs, const ParagraphMetrics& metrics,
                   qreal containerWidth, qreal padding, const std::optional<ExtraLineStyle>& extraLine) const;

    const std::vector<Line>& lines() const { return lines_; }
    /// Height of the whole fragment: spacing before, the lines, spacing after, the extra line.
    qreal height() const { return height_; }
    /// The widest extent any line's text reaches, for the rendering surface.
    qreal usedWidth() const { return usedWidth_; }
    /// Length of the paragraph's visible text (without its terminator).
    qsizetype visibleLength() const { return visibleLength_; }

    /// x of the caret before paragraph offset `index` on `line` (clamped to the line).
    qreal xForIndex(const Line& line, qsizetype index) const;
    /// The paragraph offset nearest to `x` on `line`, within the line's range (end included, but
    /// never past a soft line end nor into the terminator).
    qsizetype indexForX(const Line& line, qreal x) const;
    /// Index of the line that holds paragraph offset `index` (the extra line for the end of a
    /// terminated paragraph when there is one); -1 when none does.
    int lineIndexForOffset(qsizetype index) const;

    /// Paints backgrounds, text and decorations with the fragment's origin at `origin`.
    void draw(QPainter& painter, QPointF origin) const;

    /// How many paragraphs keep their shaped text at most.
    static constexpr int shapedCacheCapacity = 256;

private:
    friend class ShapedLayoutCache;
    const QTextLayout& shaped() const;
    void drawAttachments(QPainter& painter, QPointF origin) const;
    void shape(bool breakLines) const;

    // Inputs of the shaping, kept to shape again after the cache dropped the QTextLayout.
    QString visibleText_;
    QString shapedText_; // the visible text with attachments replaced by a stand-in letter
    QList<QTextLayout::FormatRange> formats_;
    QTextOption option_;
    std::optional<QFont> layoutFont_;
    mutable std::unique_ptr<QTextLayout> layout_;
    mutable bool cached_ = false;
    mutable std::list<const ParagraphLayout*>::iterator cacheEntry_;
    std::vector<StyledRun> runs_;
    ParagraphMetrics metrics_;
    qreal containerWidth_ = 0;
    qreal padding_ = 0;
    std::unique_ptr<const ExtraLineStyle> extraLine_; // only the last paragraph has one
    std::vector<Line> lines_;
    qsizetype visibleLength_ = 0;
    qsizetype textLength_ = 0;
    qreal height_ = 0;
    qreal usedWidth_ = 0;
};

} // namespace platform
