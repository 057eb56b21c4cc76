/*
 * Turns one paragraph's text, styled runs and metrics into positioned lines, then answers caret
 * and hit-test queries and paints from them. layout() cuts off the terminator, builds the format
 * list, breaks the text with QTextLayout and records the geometry in lines_. The queries and
 * draw() read that geometry and reach the glyphs through shaped(), which rebuilds a dropped
 * QTextLayout by replaying the recorded widths and positions. So layout() has to come first, and
 * the kept text, formats and options must stay in step with lines_. A process-wide list of
 * recently used paragraphs decides whose QTextLayout is dropped.
 */
#include "platform/text/ParagraphLayout.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/text/ParagraphIndex.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// QTextLayout works in 26.6 fixed point; keep widths far from its limits.
constexpr qreal maximumLineWidth = 1.0e6;

// Tab stops count from the leading margin (the padding), whatever the indents, while QTextLayout
// counts them from where each line starts. The stops are given relative to the first line's start,
// which is exact for every line when the head indent equals the first line's (as in quotes and
// code blocks). The stops of the default interval are made explicit, since QTextLayout would lay
// its own grid from the line's start.
QList<QTextOption::Tab> tabsFor(const ParagraphMetrics& metrics, qreal lineStart, qreal lineEnd)
{
    QList<QTextOption::Tab> tabs;
    qreal last = 0;
    for (const QTextOption::Tab& stop : metrics.tabStops) {
        // Stops at or before lineStart still raise `last`, although they are not added, so that no
        // default stop appears among the explicit ones.
        last = std::max(last, stop.position);
        // Positions become relative to the line's start: a stop at 40 with lineStart 10 is stored
        // as 30.
        if (stop.position > lineStart)
            tabs.append(QTextOption::Tab(stop.position - lineStart, stop.type, stop.delimiter));
    }
    if (metrics.defaultTabInterval > 0) {
        constexpr int maximumImplicitStops = 512;
        const qreal interval = metrics.defaultTabInterval;
        // Starts at the first multiple of the interval past both the last explicit stop and the
        // line's start. With interval 28, last 50 and lineEnd 100, k starts at 2 and gives stops
        // at 56 and 84; 112 ends the loop. The cap counts explicit stops too, and it bounds the
        // list when an unwrapped line has an end of maximumLineWidth.
        for (qreal k = std::floor(std::max(last, lineStart) / interval) + 1; tabs.size() < maximumImplicitStops; ++k) {
            const qreal position = k * interval;
            if (position > lineEnd)
                break;
            if (position > last && position > lineStart)
                tabs.append(QTextOption::Tab(position - lineStart, QTextOption::LeftTab));
        }
    }
    return tabs;
}

QTextOption textOptionFor(const ParagraphMetrics& metrics, qreal lineEnd, bool unbounded)
{
    QTextOption option;
    // An unbounded line is maximumLineWidth wide, so right or centre alignment would push its text
    // far out of view. AlignAbsolute keeps left and right physical in right-to-left text, where Qt
    // would otherwise mirror them; natural uses AlignLeading, which follows the text's direction.
    switch (unbounded ? ParagraphAlignment::left : metrics.alignment) {
    case ParagraphAlignment::left: option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
    case ParagraphAlignment::right: option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    case ParagraphAlignment::center: option.setAlignment(Qt::AlignHCenter); break;
    case ParagraphAlignment::justified: option.setAlignment(Qt::AlignJustify); break;
    case ParagraphAlignment::natural: option.setAlignment(Qt::AlignLeading); break;
    }
    switch (metrics.lineBreak) {
    // A word too long for a whole line is broken inside rather than left to overflow.
    case ParagraphLineBreak::byWordWrapping: option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere); break;
    case ParagraphLineBreak::byCharWrapping: option.setWrapMode(QTextOption::WrapAnywhere); break;
    case ParagraphLineBreak::byClipping: option.setWrapMode(QTextOption::NoWrap); break;
    }
    option.setTabs(tabsFor(metrics, metrics.firstLineHeadIndent, lineEnd));
    // Covers tabs that lie beyond the last stop in the list, for example after the cap was
    // reached.
    if (metrics.defaultTabInterval > 0)
        option.setTabStopDistance(metrics.defaultTabInterval);
    option.setUseDesignMetrics(true);
    return option;
}

QTextCharFormat charFormatFor(const TextRunStyle& style)
{
    QTextCharFormat format;
    QFont font = style.font;
    // A kern of 0 leaves whatever letter spacing the font already carries; any other value
    // replaces it.
    if (style.kern != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.kern);
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(style.foreground);
    return format;
}

// QTextLayout gives an object replacement character no width outside a document, so an
// attachment is shaped as this plain letter, drawn clear, and letter spacing widens its advance
// to the picture's width.
constexpr char16_t attachmentStandIn = u'x';

QTextCharFormat attachmentFormatFor(const TextRunStyle& style)
{
    QTextCharFormat format;
    QFont font = style.font;
    // The advance is measured before the spacing is set, since the spacing is the difference: a
    // letter 7 wide standing for a picture 20 wide gets 13. A picture narrower than the letter
    // gives a negative spacing. The run's kern plays no part here.
    const qreal advance = QFontMetricsF(font).horizontalAdvance(QChar(attachmentStandIn));
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.attachmentBounds.width() - advance);
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(QColor(Qt::transparent));
    return format;
}

// How far the attachments of `runs` that meet [start, end) reach above and below the baseline.
std::pair<qreal, qreal> attachmentExtent(const std::vector<StyledRun>& runs, qsizetype start, qsizetype end)
{
    qreal above = 0;
    qreal below = 0;
    for (const StyledRun& run : runs) {
        // Both ranges are half-open, so a run that ends exactly where the line starts does not
        // count towards its height.
        if (!run.style.attachment || run.range.end() <= start || run.range.location >= end)
            continue;
        const QRectF& bounds = run.style.attachmentBounds;
        // Here y points up from the baseline: bounds with y -4 and height 20 reach 16 above and 4
        // below. Starting both values at 0 means that a picture wholly above the baseline adds
        // nothing below it.
        above = std::max(above, bounds.y() + bounds.height());
        below = std::max(below, -bounds.y());
    }
    return {above, below};
}

// The height of a line box under the paragraph's rules, from the line's natural height.
qreal adjustedLineHeight(const ParagraphMetrics& metrics, qreal natural)
{
    // The order matters: the multiple scales first, then the minimum applies, then the maximum,
    // which wins if the two conflict. A natural height of 16 with multiple 1.5 and maximum 20
    // gives 24, then 20.
    qreal height = natural;
    if (metrics.lineHeightMultiple > 0)
        height *= metrics.lineHeightMultiple;
    if (metrics.minimumLineHeight > 0)
        height = std::max(height, metrics.minimumLineHeight);
    if (metrics.maximumLineHeight > 0)
        height = std::min(height, metrics.maximumLineHeight);
    return height;
}

qreal trailingEdgeFor(const ParagraphMetrics& metrics, qreal containerWidth, qreal padding)
{
    if (containerWidth <= 0)
        return maximumLineWidth; // no width to wrap at
    // With container width 300 and padding 5, a tail indent of 200 puts the edge at 205, while -20
    // puts it at 275.
    if (metrics.tailIndent > 0)
        return padding + metrics.tailIndent;
    return containerWidth - padding + metrics.tailIndent;
}

// The length of a paragraph without its terminator (CR LF counts as one).
qsizetype visibleLengthOf(const QString& text)
{
    qsizetype length = text.size();
    // Testing the last character is enough, because a CR at the very end has no LF after it. For
    // "ab\r\n" the length goes from 4 to 3 for the LF, then to 2 for the CR before it.
    if (length > 0 && ParagraphIndex::isTerminatorAt(text, length - 1)) {
        --length;
        if (length > 0 && text.at(length) == u'\n' && text.at(length - 1) == u'\r')
            --length;
    }
    return length;
}

} // namespace

// The paragraphs that keep their QTextLayout, most recently used first. Main thread only, like
// all of the text system.
class ShapedLayoutCache {
public:
    static ShapedLayoutCache& instance()
    {
        static ShapedLayoutCache cache;
        return cache;
    }
    void touch(const ParagraphLayout* layout)
    {
        if (layout->cached_) {
            // Splicing moves the node without invalidating iterators, so the layout's cacheEntry_
            // stays correct.
            order_.splice(order_.begin(), order_, layout->cacheEntry_);
            return;
        }
        order_.push_front(layout);
        layout->cacheEntry_ = order_.begin();
        layout->cached_ = true;
        // The new entry sits at the front and the capacity is above 1, so the layout being touched
        // is not the one dropped. A dropped paragraph loses only its QTextLayout; its lines and
        // shaping inputs stay, which is what lets shaped() rebuild it.
        while (int(order_.size()) > ParagraphLayout::shapedCacheCapacity) {
            const ParagraphLayout* oldest = order_.back();
            order_.pop_back();
            oldest->cached_ = false;
            oldest->layout_.reset();
        }
    }
    void remove(const ParagraphLayout* layout)
    {
        // cacheEntry_ is meaningful only while cached_ is set; erasing through it otherwise would
        // be undefined.
        if (!layout->cached_)
            return;
        order_.erase(layout->cacheEntry_);
        layout->cached_ = false;
    }

private:
    std::list<const ParagraphLayout*> order_;
};

// The list holds raw pointers, so the entry must go before the object does; a later eviction would
// otherwise write to a destroyed layout.
ParagraphLayout::~ParagraphLayout() { ShapedLayoutCache::instance().remove(this); }

void ParagraphLayout::shape(bool breakLines) const
{
    // Replaces any earlier QTextLayout. With breakLines false the text, options and formats are
    // set but no lines exist, and layout() breaks them itself; with true the lines recorded in
    // lines_ are replayed.
    layout_ = std::make_unique<QTextLayout>(shapedText_);
    layout_->setCacheEnabled(true);
    layout_->setTextOption(option_);
    if (layoutFont_)
        layout_->setFont(*layoutFont_);
    layout_->setFormats(formats_);
    if (!breakLines)
        return;
    // Shaping again with the widths and places of the first time gives the same lines.
    layout_->beginLayout();
    // Text lines are replayed in their original order, so that each Line::textLine again indexes
    // the matching QTextLine. The extra line has no counterpart in QTextLayout and is passed over.
    for (const Line& line : lines_) {
        if (line.textLine < 0)
            continue;
        QTextLine textLine = layout_->createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(line.lineWidth);
        textLine.setPosition(line.position);
    }
    layout_->endLayout();
}

const QTextLayout& ParagraphLayout::shaped() const
{
    // The touch comes after shaping, so a listed paragraph has a QTextLayout. Use the returned
    // reference at once: touching enough other paragraphs can evict this one and destroy the
    // object behind it.
    if (!layout_)
        shape(true);
    ShapedLayoutCache::instance().touch(this);
    return *layout_;
}

void ParagraphLayout::layout(const QString& text, const std::vector<StyledRun>& runs, const ParagraphMetrics& metrics,
                             qreal containerWidth, qreal padding, const std::optional<ExtraLineStyle>& extraLine)
{
    // The inputs are copied for two uses: hasInputs() compares against them, and drawing and
    // reshaping read them after the caller's values are gone.
    textLength_ = text.size();
    visibleLength_ = visibleLengthOf(text);
    runs_ = runs;
    metrics_ = metrics;
    containerWidth_ = containerWidth;
    padding_ = padding;
    extraLine_ = extraLine ? std::make_unique<const ExtraLineStyle>(*extraLine) : nullptr;
    lines_.clear();
    usedWidth_ = 0;

    visibleText_ = text.left(visibleLength_);
    shapedText_ = visibleText_;
    const qreal trailing = trailingEdgeFor(metrics, containerWidth, padding);
    // Without a width to align in, every line starts at its leading edge.
    option_ = textOptionFor(metrics, trailing - padding, containerWidth <= 0);
    formats_.clear();
    formats_.reserve(qsizetype(runs.size()));
    bool hasAttachments = false;
    for (const StyledRun& run : runs) {
        // Runs may cover the terminator, which is not shaped. For "ab\n" a run over [0, 3) is cut
        // to [0, 2), and a run over the terminator alone becomes empty and is skipped.
        const qsizetype start = std::clamp<qsizetype>(run.range.location, 0, visibleLength_);
        const qsizetype end = std::clamp<qsizetype>(run.range.end(), start, visibleLength_);
        if (end <= start)
            continue;
        if (!run.style.attachment) {
            formats_.append({int(start), int(end - start), charFormatFor(run.style)});
            continue;
        }
        const QTextCharFormat format = attachmentFormatFor(run.style);
        for (qsizetype at = start; at < end; ++at) {
            formats_.append({int(at), 1, format});
            // One character replaces one character, so offsets in shapedText_ equal offsets in the
            // paragraph, which the line ranges and cursor queries rely on.
            shapedText_[at] = QChar(attachmentStandIn);
        }
        hasAttachments = true;
    }
    // An empty paragraph takes its line metrics from the layout's font.
    layoutFont_.reset();
    if (!runs.empty())
        layoutFont_ = runs.front().style.font;
    shape(false);
    QTextLayout& shapedLayout = *layout_;

    qreal y = metrics.paragraphSpacingBefore;
    shapedLayout.beginLayout();
    for (int index = 0;; ++index) {
        QTextLine textLine = shapedLayout.createLine();
        if (!textLine.isValid())
            break;
        // With padding 5, first-line indent 20 and head indent 10, the first line starts at x 25
        // and the later ones at 15.
        const qreal leading = padding + (index == 0 ? metrics.firstLineHeadIndent : metrics.headIndent);
        // Indents that meet or pass the trailing edge would give a zero or negative width; the
        // floor of 1 lets line breaking go on.
        const qreal lineWidth = std::clamp(trailing - leading, 1.0, maximumLineWidth);
        textLine.setLineWidth(lineWidth);
        // Ascent and descent are known only once setLineWidth has decided which characters the
        // line holds.
        qreal ascent = textLine.ascent();
        qreal descent = textLine.descent();
        if (hasAttachments) {
            const auto [above, below] =
                attachmentExtent(runs, textLine.textStart(), textLine.textStart() + textLine.textLength());
            ascent = std::max(ascent, above);
            descent = std::max(descent, below);
        }
        const qreal natural = ascent + descent + std::max<qreal>(textLine.leading(), 0);
        const qreal boxHeight = adjustedLineHeight(metrics, natural);
        // Extra height from the line-height rules goes above the glyphs, as the platform does.
        const qreal baseline = y + (boxHeight - natural) + ascent;
        // QTextLayout places a line by its top, so its own ascent is subtracted, not the one
        // enlarged by pictures. With y 0, text ascent 12, descent 4, no leading or height rules
        // and a picture reaching 30 up, the box is 34 high, the baseline is at 30 and the text
        // line is placed at 18.
        textLine.setPosition(QPointF(leading, baseline - textLine.ascent()));

        Line line;
        line.range = Range(textLine.textStart(), textLine.textLength());
        line.baseline = baseline;
        line.leadingEdge = leading;
        line.trailingEdge = trailing;
        line.textLine = index;
        line.lineWidth = lineWidth;
        line.position = textLine.position();
        // Read after setPosition, since the rectangle includes the line's position and so already
        // contains the padding and indent.
        const qreal right = textLine.naturalTextRect().right();
        line.bounds = QRectF(0, y, std::max(right, leading), boxHeight + metrics.lineSpacing);
        usedWidth_ = std::max(usedWidth_, right);
        lines_.push_back(line);
        y += boxHeight + metrics.lineSpacing;
    }
    shapedLayout.endLayout();
    ShapedLayoutCache::instance().touch(this);
    // The terminator belongs to the last line.
    if (!lines_.empty())
        lines_.back().range.length = textLength_ - lines_.back().range.location;
    y += metrics.paragraphSpacing;

    if (extraLine) {
        // There is no text to shape here, so the height comes from the font's metrics. textLine
        // keeps its default of -1, which makes the query and paint code treat the line as having
        // no glyphs, and the empty range sits just past the terminator.
        const QFontMetricsF fm(extraLine->style.font);
        const qreal natural = fm.ascent() + fm.descent() + std::max<qreal>(fm.leading(), 0);
        const qreal boxHeight = adjustedLineHeight(extraLine->metrics, natural);
        Line line;
        line.range = Range(textLength_, 0);
        line.leadingEdge = padding + extraLine->metrics.firstLineHeadIndent;
        line.trailingEdge = trailingEdgeFor(extraLine->metrics, containerWidth, padding);
        line.baseline = y + (boxHeight - natural) + fm.ascent();
        line.bounds = QRectF(0, y, line.leadingEdge, boxHeight + extraLine->metrics.lineSpacing);
        lines_.push_back(line);
        y += line.bounds.height();
    }
    height_ = y;
}

// Compares with the copies made by layout(), cheapest checks first. Equal total and visible
// lengths also imply terminators of equal length. Widths are compared exactly, so the smallest
// change in containerWidth counts as a different input.
bool ParagraphLayout::hasInputs(const QString& text, const std::vector<StyledRun>& runs,
                                const ParagraphMetrics& metrics, qreal containerWidth, qreal padding,
                                const std::optional<ExtraLineStyle>& extraLine) const
{
    // Which terminator ends the paragraph does not matter, only its length.
    return containerWidth == containerWidth_ && padding == padding_ && text.size() == textLength_
        && visibleLengthOf(text) == visibleLength_ && QStringView(text).left(visibleLength_) == visibleText_
        && runs == runs_ && metrics == metrics_ && extraLine.has_value() == bool(extraLine_)
        && (!extraLine || *extraLine == *extraLine_);
}

qreal ParagraphLayout::xForIndex(const Line& line, qsizetype index) const
{
    if (line.textLine < 0)
        return line.leadingEdge;
    const QTextLine textLine = shaped().lineAt(line.textLine);
    const qsizetype lineStart = textLine.textStart();
    const qsizetype lineEnd = lineStart + textLine.textLength();
    // An offset inside the terminator is not in the shaped text and falls back to the end of the
    // visible text: for "ab\n", 3 becomes 2. The x from cursorToX includes the line's position, so
    // it is in fragment coordinates.
    const int cursor = int(std::clamp(index, lineStart, std::min(lineEnd, visibleLength_)));
    return textLine.cursorToX(cursor);
}

qsizetype ParagraphLayout::indexForX(const Line& line, qreal x) const
{
    if (line.textLine < 0)
        return line.range.location;
    const QTextLayout& layout = shaped();
    const QTextLine textLine = layout.lineAt(line.textLine);
    const qsizetype lineStart = textLine.textStart();
    qsizetype lineEnd = std::min<qsizetype>(lineStart + textLine.textLength(), visibleLength_);
    // lineCount() does not include the extra line, so the last text line counts as a hard end even
    // when an extra line follows.
    const bool softEnd = line.textLine + 1 < layout.lineCount();
    // The end of a wrapped line is the start of the next one; stay before its last character.
    if (softEnd && lineEnd > lineStart)
        --lineEnd;
    // Picks the gap between characters nearest to x. On a wrapped line over [0, 6) a point past
    // the right edge gives 5, because 6 belongs to the next line.
    const qsizetype index = textLine.xToCursor(x, QTextLine::CursorBetweenCharacters);
    return std::clamp(index, lineStart, lineEnd);
}

int ParagraphLayout::lineIndexForOffset(qsizetype index) const
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (index >= line.range.location && index < line.range.end())
            return int(i);
    }
    // The extra line's empty range cannot match in the loop, so the end of the text is handled
    // here. For "ab\n" offset 3 gives the extra line if there is one, else the text line; offset 2
    // gives the text line either way.
    if (!lines_.empty() && index == lines_.back().range.end())
        return int(lines_.size()) - 1;
    return -1;
}

void ParagraphLayout::drawAttachments(QPainter& painter, QPointF origin) const
{
    GraphicsContext context(&painter);
    for (const StyledRun& run : runs_) {
        if (!run.style.attachment)
            continue;
        const QRectF& bounds = run.style.attachmentBounds;
        // Stops before the terminator, so a run that extends over it draws no extra picture there.
        const qsizetype end = std::min(run.range.end(), visibleLength_);
        for (qsizetype at = run.range.location; at < end; ++at) {
            const int lineIndex = lineIndexForOffset(at);
            if (lineIndex < 0)
                continue;
            const Line& line = lines_[size_t(lineIndex)];
            // bounds.bottom() is y plus height, the reach above the baseline, so subtracting it
            // gives the top edge: y -4 and height 20 put the top 16 above the baseline and the
            // bottom 4 below.
            const QRectF rect(origin.x() + xForIndex(line, at), origin.y() + line.baseline - bounds.bottom(),
                              bounds.width(), bounds.height());
            GraphicsStateScope scope(context);
            run.style.attachment->drawInRect(rect);
        }
    }
}

void ParagraphLayout::draw(QPainter& painter, QPointF origin) const
{
    // Backgrounds first, one line box high, then the glyphs, then the lines through and under them.
    for (const StyledRun& run : runs_) {
        if (!run.style.background || run.style.background->alpha() == 0)
            continue;
        for (const Line& line : lines_) {
            if (line.textLine < 0)
                continue;
            const qsizetype start = std::max(run.range.location, line.range.location);
            // The end may include the terminator; xForIndex() clamps it, so the terminator adds no
            // width to the fill.
            const qsizetype end = std::min(run.range.end(), line.range.end());
            if (end <= start)
                continue;
            const qreal x1 = xForIndex(line, start);
            const qreal x2 = xForIndex(line, end);
            // In right-to-left text the start offset can lie to the right of the end, hence the
            // minimum and the absolute difference.
            painter.fillRect(QRectF(origin.x() + std::min(x1, x2), origin.y() + line.bounds.top(), std::abs(x2 - x1),
                                    line.bounds.height()),
                             *run.style.background);
        }
    }

    shaped().draw(&painter, origin);
    drawAttachments(painter, origin);

    for (const StyledRun& run : runs_) {
        const TextRunStyle& style = run.style;
        if (style.underlineStyle == 0 && style.strikethroughStyle == 0)
            continue;
        const QFontMetricsF fm(style.font);
        for (const Line& line : lines_) {
            if (line.textLine < 0)
                continue;
            const qsizetype start = std::max(run.range.location, line.range.location);
            // A run that covers only the terminator ends up empty here and gets no rule.
            const qsizetype end = std::min({run.range.end(), line.range.end(), visibleLength_});
            if (end <= start)
                continue;
            const qreal x1 = origin.x() + xForIndex(line, start);
            const qreal x2 = origin.x() + xForIndex(line, end);
            const qreal baseline = origin.y() + line.baseline;
            auto drawRule = [&](qreal y, int lineStyle, const QColor& color) {
                // The thickness is at least 1, then doubled for style 2. Style 9 adds a second
                // rule two thicknesses lower, leaving a gap as thick as the rule: with thickness
                // 1, rules at y and y + 2.
                const qreal thickness = std::max<qreal>(fm.lineWidth(), 1.0) * (lineStyle == 2 ? 2.0 : 1.0);
                painter.fillRect(QRectF(std::min(x1, x2), y, std::abs(x2 - x1), thickness), color);
                if (lineStyle == 9)
                    painter.fillRect(QRectF(std::min(x1, x2), y + 2 * thickness, std::abs(x2 - x1), thickness), color);
            };
            // underlinePos() is measured downward from the baseline and strikeOutPos() upward,
            // hence the opposite signs.
            if (style.underlineStyle != 0)
                drawRule(baseline + fm.underlinePos(), style.underlineStyle, style.underlineColor.value_or(style.foreground));
            if (style.strikethroughStyle != 0)
                drawRule(baseline - fm.strikeOutPos(), style.strikethroughStyle,
                         style.strikethroughColor.value_or(style.foreground));
        }
    }
}

} // namespace platform
