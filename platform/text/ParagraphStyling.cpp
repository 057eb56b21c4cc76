/*
 * Turns the attributes of an attributed string into the plain values that paragraph layout works
 * with. styleParagraph handles a whole paragraph: it fills the caller's metrics from the style at
 * the first character, then walks the attribute ranges and joins neighbours that look the same.
 * textRunStyle and paragraphMetrics do the two conversions and can also be called alone. The small
 * helpers beneath them map single values and treat a value of the wrong type like a missing one.
 * Calls share only two function-local statics, the default font and the default metrics.
 */
#include "platform/text/ParagraphStyling.h"

#include "platform/graphics/ParagraphStyle.h"

namespace platform {

namespace {

// Empty both when the key is missing and when its value holds no colour, so one value_or at the
// caller covers either case.
std::optional<QColor> colorAttribute(const Attributes& attributes, const QString& key)
{
    const auto it = attributes.constFind(key);
    if (it == attributes.constEnd())
        return std::nullopt;
    if (const auto color = it->colorValue())
        return color->toQColor();
    return std::nullopt;
}

// An underline or strikethrough style: any number (integer or floating point) or a boolean.
int styleAttribute(const Attributes& attributes, const QString& key)
{
    const auto it = attributes.constFind(key);
    if (it == attributes.constEnd())
        return 0;
    // A value that reads as a boolean is settled here. Others go through numberValue below, where
    // 2.0 gives 2, a fraction is cut off (1.9 gives 1) and a value that is no number gives 0.
    if (const auto flag = it->boolValue())
        return *flag ? 1 : 0;
    return int(it->numberValue().value_or(0));
}

const QFont& defaultFont()
{
    // Never destroyed: a font must not outlive the application's font caches at exit.
    static const Font* font = new Font;
    return font->qfont();
}

ParagraphAlignment alignmentFor(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::left: return ParagraphAlignment::left;
    case TextAlignment::right: return ParagraphAlignment::right;
    case TextAlignment::center: return ParagraphAlignment::center;
    case TextAlignment::justified: return ParagraphAlignment::justified;
    // Leaves the switch for the shared return below, which also catches a value outside the
    // enumeration.
    case TextAlignment::natural: break;
    }
    return ParagraphAlignment::natural;
}

QTextOption::TabType tabTypeFor(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::right: return QTextOption::RightTab;
    case TextAlignment::center: return QTextOption::CenterTab;
    // Left, justified and natural alignments all become left tabs.
    default: return QTextOption::LeftTab;
    }
}

} // namespace

TextRunStyle textRunStyle(const Attributes& attributes)
{
    TextRunStyle style;
    const auto font = attributes.constFind(AttributeName::font);
    const std::optional<Font> fontValue = font != attributes.constEnd() ? font->fontValue() : std::nullopt;
    style.font = fontValue ? fontValue->qfont() : defaultFont();
    // The foreground always ends up with a colour, while the background, underline and
    // strikethrough colours stay empty when unset, so the user of the style can tell that none was
    // given.
    style.foreground = colorAttribute(attributes, AttributeName::foregroundColor).value_or(Color::text().toQColor());
    style.background = colorAttribute(attributes, AttributeName::backgroundColor);
    const auto kern = attributes.constFind(AttributeName::kern);
    // Without the key, kern keeps the initial value of TextRunStyle; a key whose value is no
    // number sets it to 0.
    if (kern != attributes.constEnd())
        style.kern = kern->numberValue().value_or(0);
    style.underlineStyle = styleAttribute(attributes, AttributeName::underlineStyle);
    style.underlineColor = colorAttribute(attributes, AttributeName::underlineColor);
    style.strikethroughStyle = styleAttribute(attributes, AttributeName::strikethroughStyle);
    style.strikethroughColor = colorAttribute(attributes, AttributeName::strikethroughColor);
    const auto attachment = attributes.constFind(AttributeName::attachment);
    if (attachment != attributes.constEnd()) {
        // A null image counts as no attachment, and its bounds are then not read either.
        if (const std::optional<Image> image = attachment->imageValue(); image && !image->isNull()) {
            style.attachment = *image;
            const std::optional<QRectF> bounds = attributes.value(AttributeName::attachmentBounds).rectValue();
            // Without explicit bounds the image keeps its own size at the origin: one of 16 by 16
            // gets the rectangle (0, 0, 16, 16).
            style.attachmentBounds = bounds ? *bounds : QRectF(QPointF(0, 0), image->size());
        }
    }
    return style;
}

ParagraphMetrics paragraphMetrics(const ParagraphStyle& style)
{
    ParagraphMetrics metrics;
    metrics.alignment = alignmentFor(style.alignment);
    metrics.firstLineHeadIndent = style.firstLineHeadIndent;
    metrics.headIndent = style.headIndent;
    metrics.tailIndent = style.tailIndent;
    metrics.minimumLineHeight = style.minimumLineHeight;
    metrics.maximumLineHeight = style.maximumLineHeight;
    metrics.lineHeightMultiple = style.lineHeightMultiple;
    metrics.lineSpacing = style.lineSpacing;
    metrics.paragraphSpacing = style.paragraphSpacing;
    metrics.paragraphSpacingBefore = style.paragraphSpacingBefore;
    metrics.defaultTabInterval = style.defaultTabInterval;
    // Only the two wrapping modes wrap; every other mode is laid out as clipping.
    switch (style.lineBreakMode) {
    case LineBreakMode::byWordWrapping: metrics.lineBreak = ParagraphLineBreak::byWordWrapping; break;
    case LineBreakMode::byCharWrapping: metrics.lineBreak = ParagraphLineBreak::byCharWrapping; break;
    default: metrics.lineBreak = ParagraphLineBreak::byClipping; break;
    }
    metrics.tabStops.reserve(style.tabStops.size());
    for (const TextTab& tab : style.tabStops)
        metrics.tabStops.emplace_back(tab.location, tabTypeFor(tab.alignment));
    return metrics;
}

void styleParagraph(const AttributedString& text, Range paragraph, std::vector<StyledRun>& runs,
                    ParagraphMetrics& metrics, const Attributes* linkAttributes)
{
    runs.clear();
    static const ParagraphMetrics defaultMetrics = paragraphMetrics(ParagraphStyle());
    // Set before the early return, so an empty paragraph ends up with default metrics and no runs
    // instead of the values left from the caller's previous paragraph.
    metrics = defaultMetrics;
    if (paragraph.length == 0)
        return;
    const AttributeValue style = text.attribute(AttributeName::paragraphStyle, paragraph.location);
    if (const auto paragraphStyle = style.paragraphStyleValue())
        metrics = paragraphMetrics(*paragraphStyle);
    text.enumerateAttributes(paragraph, [&](const Attributes& attributes, Range range, bool&) {
        TextRunStyle runStyle = textRunStyle(attributes);
        if (linkAttributes && !linkAttributes->isEmpty() && !attributes.value(AttributeName::link).isEmpty()) {
            // The overlay goes into a copy, where insert replaces equal keys: a link colour wins
            // over the run's own, and keys that the overlay lacks, such as the font, stay as they
            // were.
            Attributes shown = attributes;
            for (auto it = linkAttributes->cbegin(); it != linkAttributes->cend(); ++it)
                shown.insert(it.key(), it.value());
            runStyle = textRunStyle(shown);
        }
        // With a paragraph at 10, the ranges (10, 3) and (13, 4) become (0, 3) and (3, 4). If
        // their styles are equal they join to (0, 7), because the second starts where the first
        // ends.
        const Range local(range.location - paragraph.location, range.length);
        // Runs that differ only in keys the layout ignores (links, custom keys) draw alike.
        if (!runs.empty() && runs.back().style == runStyle && runs.back().range.end() == local.location)
            runs.back().range.length += local.length;
        else
            runs.push_back({local, std::move(runStyle)});
    });
}

} // namespace platform
