/*
 * Paints what a Markdown paragraph shows beyond its glyphs: code backgrounds, pictures, task
 * boxes, bullets, rules and quote bars. What to paint comes from attributes in the text storage,
 * looked up by document offset; where to paint it comes from the laid-out lines, which count
 * characters from the fragment's start, so most helpers translate between the two. The painters
 * run in a fixed order around the base class's text drawing. The rendering bounds are computed
 * from the same attributes and the same block picture helper, so a change to where something is
 * painted has to be made in both.
 */
#include "MarkdownEngine/MarkdownTextLayoutFragment.h"

#include "MarkdownEngine/MarkdownAttributeKeys.h"
#include "MarkdownEngine/MarkdownEditorServices.h"
#include "MarkdownEngine/MarkdownEditorTheme.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "platform/foundation/TextStorage.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/SymbolImage.h"
#include "platform/text/StringDrawing.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextContentStorage.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace md {

namespace AttributeName = platform::AttributeName;
using platform::AttributeValue;
using platform::Range;

namespace {

// Quote bars stand one list indent apart, whatever the configured list indent is.
constexpr double quoteBarSpacing = 18;
constexpr double quoteBarInset = 4.5;
constexpr double quoteBarWidth = 3;
// A strict limit on the difference in red, green and blue separately; one component off by this
// much already makes the colours different.
constexpr double codeColorTolerance = 0.03;
// The size macOS gives its regular controls' text; the last resort for a task box's font.
constexpr double systemFontSize = 13;

// A missing value, or one that can't be read as a boolean, counts as false.
bool isTrue(const AttributeValue &value) { return value.boolValue().value_or(false); }
bool isInteger(const AttributeValue &value) { return value.intValue().has_value(); }

// Ranges are half-open, so neighbours don't overlap: for [3, 5) and [5, 8) the test is 5 < 5. An
// empty range overlaps nothing for the same reason.
bool overlaps(Range a, Range b) { return std::max(a.location, b.location) < std::min(a.end(), b.end()); }

// Pixel snapping that rounds halves away from zero, as the platform's rounding does.
double snapped(double value, double scale) { return std::round(value * scale) / scale; }

} // namespace

MarkdownTextLayoutFragment::MarkdownTextLayoutFragment(std::shared_ptr<platform::TextElement> element,
                                                       platform::TextRange rangeInElement)
    : platform::TextLayoutFragment(std::move(element), rangeInElement)
{
}

MarkdownTextLayoutFragment::~MarkdownTextLayoutFragment() = default;

std::optional<platform::Attributes> MarkdownTextLayoutFragment::extraLineFragmentAttributes() const
{
    return stExtraLineFragmentAttributes;
}

void MarkdownTextLayoutFragment::setExtraLineFragmentAttributes(std::optional<platform::Attributes> attributes)
{
    // Just stores the value; no layout or redraw is requested here.
    stExtraLineFragmentAttributes = std::move(attributes);
}

// ---- Where things are ---------------------------------------------------------------------------

platform::TextStorage *MarkdownTextLayoutFragment::textStorage() const
{
    // Any link of the chain from layout manager to content manager to storage may be absent, and
    // the result is then null. Callers test for it before reading attributes.
    platform::TextLayoutManager *manager = textLayoutManager();
    platform::TextContentStorage *content = manager ? manager->textContentManager() : nullptr;
    return content ? content->textStorage() : nullptr;
}

platform::TextView *MarkdownTextLayoutFragment::textView() const
{
    platform::TextLayoutManager *manager = textLayoutManager();
    platform::TextContainer *container = manager ? manager->textContainer() : nullptr;
    return container ? dynamic_cast<platform::TextView *>(container->textView()) : nullptr;
}

MarkdownEditorTheme MarkdownTextLayoutFragment::theme() const
{
    // The configuration lives on the engine's own view class, so a fragment in another kind of
    // text view, or in none, gets the default theme.
    if (const auto *view = dynamic_cast<const NativeTextView *>(textView()))
        return view->configuration.theme;
    return MarkdownEditorTheme::defaultValue();
}

std::shared_ptr<SyntaxHighlighter> MarkdownTextLayoutFragment::highlighter() const
{
    if (const auto *view = dynamic_cast<const NativeTextView *>(textView())) {
        if (view->configuration.services.syntaxHighlighter)
            return view->configuration.services.syntaxHighlighter;
    }
    // Built on first use and then shared by all fragments without a configured highlighter, so
    // callers never get a null pointer and can use the result unchecked.
    static const auto plain = std::make_shared<PlainTextSyntaxHighlighter>();
    return plain;
}

double MarkdownTextLayoutFragment::backingScale() const
{
    // Falls through step by step: the screen of the view's window, then the main screen, then 2. A
    // view that isn't in a window, or a window without a screen, takes the later steps.
    if (platform::TextView *view = textView()) {
        if (platform::Window *window = view->window()) {
            if (const auto screen = window->screen())
                return screen->backingScaleFactor();
        }
    }
    if (const auto screen = platform::Screen::main())
        return screen->backingScaleFactor();
    return 2.0;
}

double MarkdownTextLayoutFragment::containerWidth() const
{
    platform::TextLayoutManager *manager = textLayoutManager();
    // The container's width, not the fragment's, is what lets backgrounds and rules run the full
    // width even for a short or indented paragraph. The fragment's own width is used when there is
    // no container.
    if (platform::TextContainer *container = manager ? manager->textContainer() : nullptr)
        return container->size().width();
    return layoutFragmentFrame().width();
}

// Converts the fragment's text range to character offsets from the document's start. Gives nothing
// when the content manager is missing, an end can't be located or the range is empty, so a
// returned range has at least one character.
std::optional<Range> MarkdownTextLayoutFragment::fragmentDocumentRange() const
{
    platform::TextLayoutManager *manager = textLayoutManager();
    platform::TextContentStorage *content = manager ? manager->textContentManager() : nullptr;
    if (!content)
        return std::nullopt;
    const platform::TextLocation documentStart = content->documentRange().location();
    const platform::TextRange range = rangeInElement();
    const qsizetype start = content->offsetFromLocation(documentStart, range.location());
    const qsizetype end = content->offsetFromLocation(documentStart, range.endLocation());
    // The not-found test has to precede the subtraction below, which would otherwise turn the
    // marker value into a bogus length.
    if (start == Range::notFound || end == Range::notFound || start >= end)
        return std::nullopt;
    return Range(start, end - start);
}

// Gives the drawing position of a document character: its x, the y of its line's baseline, and the
// line's height. The character's point is relative to its line, so the line's own offset and
// `origin` are added. With the fragment starting at 120, index 125 is local index 5; a point of
// (30, 12) in a line at (0, 20), drawn at origin (10, 100), gives (40, 132).
std::optional<MarkdownTextLayoutFragment::CharacterOrigin>
MarkdownTextLayoutFragment::characterOrigin(qsizetype documentIndex, QPointF origin) const
{
    const auto range = fragmentDocumentRange();
    if (!range)
        return std::nullopt;
    const qsizetype local = documentIndex - range->location;
    if (local < 0)
        return std::nullopt;
    for (const platform::TextLineFragment &line : textLineFragments()) {
        const Range characters = line.characterRange();
        // The end is exclusive, so a character at a wrap belongs to the line it begins. An index
        // beyond the last line matches none and yields nothing.
        if (local < characters.location || local >= characters.end())
            continue;
        const QPointF p = line.locationForCharacterAtIndex(local);
        const QRectF b = line.typographicBounds();
        return CharacterOrigin{QPointF(p.x() + b.x() + origin.x(), p.y() + b.y() + origin.y()), b.height()};
    }
    return std::nullopt;
}

// Takes an index counted from the fragment's start, unlike characterOrigin, which takes a document
// index. Gives the top and height of the line holding it.
std::optional<MarkdownTextLayoutFragment::LineExtent> MarkdownTextLayoutFragment::lineFragmentRect(qsizetype localIndex,
                                                                                                  QPointF origin) const
{
    for (const platform::TextLineFragment &line : textLineFragments()) {
        const Range characters = line.characterRange();
        if (localIndex < characters.location || localIndex >= characters.end())
            continue;
        const QRectF b = line.typographicBounds();
        return LineExtent{b.y() + origin.y(), b.height()};
    }
    return std::nullopt;
}

// Code blocks are recognised by colour, compared with what the current highlighter reports. Alpha
// is not compared. If the highlighter's colour changes, text still carrying the old one stops
// counting as a code block until its attribute is rewritten.
bool MarkdownTextLayoutFragment::isCodeBlockBackground(const platform::Color &color) const
{
    const platform::Color::Components code = highlighter()->codeBlockBackgroundColor().components();
    const platform::Color::Components given = color.components();
    return std::abs(code.red - given.red) < codeColorTolerance && std::abs(code.green - given.green) < codeColorTolerance
        && std::abs(code.blue - given.blue) < codeColorTolerance;
}

bool MarkdownTextLayoutFragment::isCodeBlockFragment() const
{
    const auto range = fragmentDocumentRange();
    const platform::TextStorage *storage = textStorage();
    // The layout's range is checked against the storage's present length before the attribute
    // lookup. The first character alone decides for the whole fragment.
    if (!range || !storage || range->location >= storage->length())
        return false;
    const auto color = storage->attribute(AttributeName::backgroundColor, range->location).colorValue();
    return color && isCodeBlockBackground(*color);
}

std::vector<Range> MarkdownTextLayoutFragment::nonEmptySelectedRanges() const
{
    std::vector<Range> ranges;
    if (const platform::TextView *view = textView()) {
        const Range selected = view->selectedRange();
        // A bare caret has length 0 and is left out, so it doesn't count as a selection for the
        // marker painters.
        if (!selected.isNotFound() && selected.length > 0)
            ranges.push_back(selected);
    }
    return ranges;
}

// Finds the stretches of the fragment that are selected, as rectangles to be left out of the code
// background. The horizontal extent comes from the selection segments; the vertical one is the
// caller's `top` and `bottom`, so a cutout spans the full height of the background.
std::vector<QRectF> MarkdownTextLayoutFragment::selectionCutouts(QPointF origin, double top, double bottom) const
{
    std::vector<QRectF> cutouts;
    platform::TextLayoutManager *manager = textLayoutManager();
    if (!manager)
        return cutouts;
    // Segment frames are in container coordinates and this shift takes them to drawing
    // coordinates. With the fragment at x 24 drawn at origin x 10, a segment at 30 lands at 16.
    const double dx = origin.x() - layoutFragmentFrame().x();
    const platform::TextRange fragmentRange = rangeInElement();
    for (const platform::TextSelection &selection : manager->textSelections()) {
        for (const platform::TextRange &selected : selection.textRanges) {
            const platform::TextLocation start = std::max(selected.location(), fragmentRange.location());
            const platform::TextLocation end = std::min(selected.endLocation(), fragmentRange.endLocation());
            // Selections that miss this fragment end here. What passes is ordered and not empty,
            // which matters because the result of `make` below is dereferenced without a check.
            if (start.compare(end) >= 0)
                continue;
            manager->enumerateTextSegments(*platform::TextRange::make(start, end), platform::TextSegmentType::selection,
                                           platform::TextSegmentOptions::none,
                                           [&](std::optional<platform::TextRange>, QRectF frame, qreal,
                                               platform::TextContainer *) {
                                               cutouts.emplace_back(frame.x() + dx, top, frame.width(), bottom - top);
                                               return true;
                                           });
        }
    }
    return cutouts;
}

// Tells whether some run of `key` inside the fragment has a value that `accepts` takes, ending the
// search at the first one. The line painters use it to return early for paragraphs that have
// nothing to draw.
bool MarkdownTextLayoutFragment::hasRun(const QString &key, bool (*accepts)(const AttributeValue &)) const
{
    const auto range = fragmentDocumentRange();
    const platform::TextStorage *storage = textStorage();
    if (!range || !storage)
        return false;
    bool found = false;
    storage->enumerateAttribute(key, *range, [&](const AttributeValue &value, Range, bool &stop) {
        if (accepts(value))
            found = stop = true;
    });
    return found;
}

bool MarkdownTextLayoutFragment::overlapsSelection(Range run) const
{
    const std::vector<Range> selected = nonEmptySelectedRanges();
    return std::any_of(selected.begin(), selected.end(), [&](Range s) { return overlaps(s, run); });
}

// Places a block picture at the x of its run's first character. Without an offset it is centred on
// the first line: a 12-point picture in a 20-point line starts 4 below the line's top, and one
// taller than the line sticks out equally above and below. The height never scales to the line.
std::optional<QRectF> MarkdownTextLayoutFragment::blockPictureRect(Range run, QSizeF size, std::optional<double> offset,
                                                                   QPointF origin) const
{
    const auto characterAt = characterOrigin(run.location, origin);
    if (!characterAt)
        return std::nullopt;
    const auto range = fragmentDocumentRange();
    const qsizetype local = range ? run.location - range->location : 0;
    // Index of the run's last character, kept from falling before the first when the run is empty.
    const qsizetype last = std::max(local + run.length - 1, local);
    const auto first = lineFragmentRect(local, origin);
    const auto lastLine = lineFragmentRect(last, origin);
    const double firstTop = first ? first->top : characterAt->point.y() - characterAt->lineHeight;
    const double firstHeight = first ? first->height : characterAt->lineHeight;
    // When no line holds the run's last character, the first line stands in for it, and the offset
    // is then counted from that line's top.
    const double lastTop = lastLine ? lastLine->top : firstTop;
    const double lastHeight = lastLine ? lastLine->height : firstHeight;
    // With an offset, the place is counted from the last line's bottom less the first line's
    // height. For a run on one line that is simply the line's top plus the offset. With 20-point
    // lines, the first at 0 and the last at 40, an offset of 6 gives 6 + 40 + 20 - 20 = 46.
    const double y = offset ? *offset + lastTop + lastHeight - firstHeight
                            : firstTop + (firstHeight - size.height()) * 0.5;
    return QRectF(characterAt->point.x(), y, size.width(), size.height());
}

// ---- Rendering surface and drawing --------------------------------------------------------------

QRectF MarkdownTextLayoutFragment::renderingSurfaceBounds() const
{
    // The base bounds cover the text; the rest widens them to what `draw` paints outside it, since
    // drawing beyond the reported surface may be cut off. Coordinates are relative to the
    // fragment, hence the zero origin used below.
    QRectF bounds = platform::TextLayoutFragment::renderingSurfaceBounds();
    const platform::TextStorage *storage = textStorage();
    const auto range = fragmentDocumentRange();
    if (!storage || !range)
        return bounds;

    if (isCodeBlockFragment() || hasRun(AttributeKey::thematicBreak(), isTrue)
        || hasRun(AttributeKey::blockquoteLevel(), isInteger)) {
        const QRectF frame = layoutFragmentFrame();
        // Moving the left edge with setX keeps the right edge and so changes the width; the
        // container's width must therefore be set afterwards. With the frame at x 5, bounds of 0
        // to 100 become -5 to 100, and a 400-point container then makes them -5 to 395.
        bounds.setX(-frame.x());
        platform::TextLayoutManager *manager = textLayoutManager();
        if (manager && manager->textContainer())
            bounds.setWidth(manager->textContainer()->size().width());
    }

    storage->enumerateAttribute(AttributeKey::latexRenderedImage(), *range, [&](const AttributeValue &value, Range run,
                                                                                bool &) {
        // Adds block pictures alone. Runs with a natural scroll width are passed over, as
        // drawPictures passes over them too.
        const auto image = value.imageValue();
        if (!image || !isTrue(storage->attribute(AttributeKey::latexIsBlock(), run.location))
            || !storage->attribute(AttributeKey::scrollableBlockNaturalWidth(), run.location).isEmpty())
            return;
        const auto imageBounds = storage->attribute(AttributeKey::latexImageBounds(), run.location).rectValue();
        const QSizeF size = imageBounds ? imageBounds->size() : image->size();
        const auto offset = storage->attribute(AttributeKey::latexBlockOffsetY(), run.location).numberValue();
        if (const auto rect = blockPictureRect(run, size, offset, QPointF(0, 0)))
            bounds = bounds.united(*rect);
    });
    return bounds;
}

// Order decides what covers what: the code background and the pictures go under the text, while
// boxes, bullets, rules and bars go over it. Painting the background later would cover the glyphs.
void MarkdownTextLayoutFragment::draw(QPointF at, platform::GraphicsContext &context)
{
    drawCodeBlockBackground(at, context);
    drawPictures(at, context);
    platform::TextLayoutFragment::draw(at, context);
    drawTaskBoxes(at, context);
    drawBullets(at, context);
    drawThematicBreaks(at, context);
    drawBlockquoteBars(at, context);
}

// Fills the container's full width behind a fragment whose first character has the code block
// colour, leaving out the selected stretches. The fill uses the colour stored in the text, not the
// highlighter's, which serves for recognition.
void MarkdownTextLayoutFragment::drawCodeBlockBackground(QPointF origin, platform::GraphicsContext &context) const
{
    const platform::TextStorage *storage = textStorage();
    const auto range = fragmentDocumentRange();
    if (!storage || !range || range->location >= storage->length())
        return;
    const auto color = storage->attribute(AttributeName::backgroundColor, range->location).colorValue();
    if (!color || !isCodeBlockBackground(*color))
        return;

    const QRectF frame = layoutFragmentFrame();
    double height = frame.height();
    const auto &lines = textLineFragments();
    // The empty line after a final line break is not part of the block.
    if (lines.size() >= 2 && lines.back().characterRange().length == 0)
        height -= lines.back().typographicBounds().height();
    // Edges are rounded outward to whole device pixels, so fragments stacked one below the other
    // leave no hairline gap between their backgrounds. At scale 2, a top of 10.3 and a height of
    // 20.3 give 10 to 31.
    const double scale = backingScale();
    const double top = std::floor(origin.y() * scale) / scale;
    const double bottom = std::ceil((origin.y() + height) * scale) / scale;
    const QRectF background(origin.x() - frame.x(), top, containerWidth(), bottom - top);

    platform::GraphicsStateScope scope(context);
    context.setFillColor(*color);
    const std::vector<QRectF> cutouts = selectionCutouts(origin, top, bottom);
    if (cutouts.empty()) {
        platform::BezierPath::fillRect(background);
        return;
    }
    // Under the even-odd rule, an area inside both the background and a cutout is enclosed twice
    // and stays unfilled, which lets the selection show there.
    platform::BezierPath path;
    path.setWindingRule(platform::WindingRule::evenOdd);
    path.appendRect(background);
    for (const QRectF &cutout : cutouts) {
        // A cutout has to be clipped to the background first: a part sticking out would be
        // enclosed once and so be filled instead of left open.
        const QRectF inside = cutout.intersected(background);
        if (!inside.isEmpty())
            path.appendRect(inside);
    }
    path.fill();
}

// Paints the pictures carried by text runs, either on the baseline for inline ones or where
// blockPictureRect puts them for blocks. Runs with a natural scroll width are not painted here.
void MarkdownTextLayoutFragment::drawPictures(QPointF origin, platform::GraphicsContext &context) const
{
    const platform::TextStorage *storage = textStorage();
    const auto range = fragmentDocumentRange();
    if (!storage || !range)
        return;
    platform::GraphicsStateScope scope(context);
    storage->enumerateAttribute(AttributeKey::latexRenderedImage(), *range, [&](const AttributeValue &value, Range run,
                                                                                bool &) {
        const auto image = value.imageValue();
        if (!image || !storage->attribute(AttributeKey::scrollableBlockNaturalWidth(), run.location).isEmpty())
            return;
        const auto boundsValue = storage->attribute(AttributeKey::latexImageBounds(), run.location).rectValue();
        // Without stored bounds the picture takes its own size and, when inline, stands on the
        // baseline.
        const QRectF bounds = boundsValue ? *boundsValue : QRectF(QPointF(0, 0), image->size());
        const bool block = isTrue(storage->attribute(AttributeKey::latexIsBlock(), run.location));
        const auto offset = storage->attribute(AttributeKey::latexBlockOffsetY(), run.location).numberValue();
        const auto characterAt = characterOrigin(run.location, origin);
        if (!characterAt)
            return;
        // With the baseline at 100, a height of 12 and a bounds y of -3, the picture runs from 91
        // to 103 and so reaches 3 below the baseline.
        if (!block) {
            // The bounds' y raises the picture above the baseline, as in table cells (the y axis
            // grows downward here).
            image->drawInRect(QRectF(characterAt->point.x(), characterAt->point.y() - bounds.y() - bounds.height(),
                                     bounds.width(), bounds.height()));
            return;
        }
        // The rectangle comes from the helper that renderingSurfaceBounds uses, which keeps the
        // painted area within the reported one.
        if (const auto rect = blockPictureRect(run, bounds.size(), offset, origin))
            image->drawInRect(*rect);
    });
}

namespace {

// The font a painter measures a marker with: the text's, else the view's, else the system font.
platform::Font markerFont(const platform::TextStorage &storage, qsizetype location, const platform::TextView *view)
{
    if (const auto font = storage.attribute(AttributeName::font, location).fontValue())
        return *font;
    if (view) {
        if (const auto font = view->font())
            return *font;
    }
    return platform::Font::systemFont(systemFontSize);
}

double widthWithFont(const QString &text, const platform::Font &font)
{
    return platform::StringDrawing::sizeWithAttributes(text, {{AttributeName::font, font}}).width();
}

} // namespace

// Draws a checked or empty box symbol at each task marker's first character, sized from the
// marker's font.
void MarkdownTextLayoutFragment::drawTaskBoxes(QPointF origin, platform::GraphicsContext &context) const
{
    const platform::TextStorage *storage = textStorage();
    const auto range = fragmentDocumentRange();
    if (!storage || !range)
        return;
    const MarkdownEditorTheme colors = theme();
    const double scale = backingScale();
    platform::GraphicsStateScope scope(context);
    storage->enumerateAttribute(AttributeKey::taskCheckbox(), *range, [&](const AttributeValue &value, Range run, bool &) {
        // A marker touched by a selection gets no box; a caret in it makes no difference. A false
        // value still passes, because it stands for an unchecked box, whereas drawBullets skips
        // false.
        if (value.isEmpty() || overlapsSelection(run))
            return;
        const bool checked = isTrue(value);
        const auto characterAt = characterOrigin(run.location, origin);
        if (!characterAt)
            return;
        const platform::Font font = markerFont(*storage, run.location, textView());
        const double ascender = std::max(font.ascender(), 0.0);
        // Font descenders are negative below the baseline, so the sign is turned to get a depth.
        const double descender = std::max(-font.descender(), 0.0);
        const double fontHeight = std::max(std::ceil(ascender + descender), 1.0);
        const double markerWidth = widthWithFont(QStringLiteral("[ ]"), font);
        // The smaller of 1.2 times the marker's width and 1.2 times the font's height, each
        // rounded down, and at least 1. A width of 17 and a height of 13 give min(20, 15) = 15.
        const double side = std::max(1.0, std::min(std::floor(markerWidth * 1.2), std::floor(fontHeight * 1.2)));
        // Centres the box on the marker when it is narrower: 15 in 17 moves it 1 to the right. A
        // wider box starts at the marker's left edge rather than reaching back over what precedes
        // it.
        const double x = snapped(characterAt->point.x() + std::max((markerWidth - side) * 0.5, 0.0), scale);
        // The middle of the font's extent lies (descender - ascender) / 2 from the baseline. With
        // ascender 12, descender 4 and baseline 100 it is 96, so a 16-point box starts at 88.
        // Snapping to device pixels comes last.
        const double y = snapped(characterAt->point.y() + (descender - ascender) * 0.5 - side * 0.5, scale);
        const QRectF square(x, y, side, side);
        if (square.isEmpty())
            return;
        const QRectF iconRect = square.adjusted(side * 0.01, side * 0.01, -side * 0.01, -side * 0.01);
        const auto symbol = platform::SymbolImage::systemSymbol(checked ? QStringLiteral("checkmark.square.fill")
                                                                        : QStringLiteral("square"));
        // If the system has no such symbol, this marker gets no box and the enumeration goes on to
        // the next.
        if (!symbol)
            return;
        const auto configuration
            = platform::SymbolConfiguration::withPointSize(iconRect.height(), platform::SymbolWeight::regular)
                  .applying(platform::SymbolConfiguration::withHierarchicalColor(checked ? colors.bodyText
                                                                                         : colors.mutedText));
        symbol->withConfiguration(configuration).drawInRect(iconRect);
    });
}

// Draws a round bullet over each list marker run, centred on the width of the marker as typed, so
// that "-", "*" and "+" may differ in width without moving the text after them.
void MarkdownTextLayoutFragment::drawBullets(QPointF origin, platform::GraphicsContext &context) const
{
    const platform::TextStorage *storage = textStorage();
    const auto range = fragmentDocumentRange();
    if (!storage || !range)
        return;
    const MarkdownEditorTheme colors = theme();
    const QString bullet = QStringLiteral("\u2022");
    platform::GraphicsStateScope scope(context);
    storage->enumerateAttribute(AttributeKey::bulletListMarker(), *range,
                                [&](const AttributeValue &value, Range run, bool &) {
                                    if (!isTrue(value) || overlapsSelection(run))
                                        return;
                                    const auto characterAt = characterOrigin(run.location, origin);
                                    if (!characterAt)
                                        return;
                                    const platform::Font font = markerFont(*storage, run.location, textView());
                                    const platform::Attributes attributes{{AttributeName::font, font},
                                                                          {AttributeName::foregroundColor, colors.bodyText}};
                                    const double markerWidth
                                        = widthWithFont(storage->string().mid(run.location, run.length), font);
                                    const double bulletWidth
                                        = platform::StringDrawing::sizeWithAttributes(bullet, attributes).width();
                                    // The baseline is raised by the ascender because drawAtPoint
                                    // takes the top of the text. An 8-point marker and a 5-point
                                    // bullet give a shift of 1.5; a bullet wider than its marker
                                    // starts at the marker's left edge.
                                    const QPointF at(characterAt->point.x() + std::max((markerWidth - bulletWidth) * 0.5, 0.0),
                                                     characterAt->point.y() - font.ascender());
                                    platform::StringDrawing::drawAtPoint(bullet, at, attributes);
                                });
}

// Draws a rule across the container for the lines whose first character is marked as a thematic
// break; other lines of the fragment get none.
void MarkdownTextLayoutFragment::drawThematicBreaks(QPointF origin, platform::GraphicsContext &context) const
{
    const platform::TextStorage *storage = textStorage();
    const auto range = fragmentDocumentRange();
    if (!storage || !range || !hasRun(AttributeKey::thematicBreak(), isTrue))
        return;
    const double left = origin.x() - layoutFragmentFrame().x();
    const double width = containerWidth();
    platform::GraphicsStateScope scope(context);
    context.setFillColor(theme().strikethroughColor.withAlpha(0.4));
    for (const platform::TextLineFragment &line : textLineFragments()) {
        const qsizetype index = range->location + line.characterRange().location;
        // An empty last line can start at the storage's very end, where there is no character to
        // look up.
        if (index >= storage->length() || !isTrue(storage->attribute(AttributeKey::thematicBreak(), index)))
            continue;
        const QRectF b = line.typographicBounds();
        // The rule is 1 point thick around the line's middle: in a 20-point line it covers 9.5 to
        // 10.5.
        platform::BezierPath::fillRect(QRectF(left, b.y() + origin.y() + b.height() * 0.5 - 0.5, width, 1.0));
    }
}

// Draws quote bars line by line, reading the level at the line's first character. Bars span the
// line's full height, so those of touching lines join into one.
void MarkdownTextLayoutFragment::drawBlockquoteBars(QPointF origin, platform::GraphicsContext &context) const
{
    const platform::TextStorage *storage = textStorage();
    const auto range = fragmentDocumentRange();
    if (!storage || !range || !hasRun(AttributeKey::blockquoteLevel(), isInteger))
        return;
    const double left = origin.x() - layoutFragmentFrame().x();
    platform::GraphicsStateScope scope(context);
    context.setFillColor(theme().mutedText.withAlpha(0.5));
    for (const platform::TextLineFragment &line : textLineFragments()) {
        const qsizetype index = range->location + line.characterRange().location;
        if (index >= storage->length())
            continue;
        const auto level = storage->attribute(AttributeKey::blockquoteLevel(), index).intValue();
        if (!level)
            continue;
        const QRectF b = line.typographicBounds();
        // One bar per level, the outermost first; a level of 0 or less draws none.
        for (qint64 k = 0; k < *level; ++k)
            platform::BezierPath::fillRect(
                QRectF(left + double(k) * quoteBarSpacing + quoteBarInset, b.y() + origin.y(), quoteBarWidth, b.height()));
    }
}

} // namespace md
