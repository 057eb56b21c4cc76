/*
 * Keeps a text view's frame in step with its text inside a scroll view and scrolls a line into
 * sight when the text is a fixed reading column. A resize request or a size-to-fit leads to
 * updateManagedFrameSize, which measures the text, works out the empty space below it, stores both
 * numbers and hands over to applyManagedFrameSize. That step reads only the stored numbers, so
 * they must be set before it runs. A flag raised around the view's own resizing tells setFrameSize
 * to pass sizes through instead of measuring again. Differences of half a point or less count as
 * no change, which lets repeated resizing settle.
 */
#include "MarkdownEngine/NativeTextView.h"

#include "MarkdownEngine/ClampedScrollView.h"
#include "MarkdownEngine/NativeTextViewContainer.h"
#include "MarkdownEngine/NativeTextViewCoordinator.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/StringRules.h"
#include "platform/foundation/TextStorage.h"
#include "platform/text/TextContentStorage.h"
#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace md {

namespace {

// How far past its frame a fragment's drawing must reach to count in the height; smaller
// overhangs (descenders, focus rings) would make the height jitter.
constexpr double surfaceOverhangThreshold = 8;
// Room kept above or below a line revealed in the reading column.
constexpr double revealMargin = 24;
// The measure looks at this many fragments from the end.
constexpr int measuredTailFragments = 3;

} // namespace

NativeTextView::NativeTextView(const QRectF& frame) : platform::TextView(frame)
{
}

NativeTextView::~NativeTextView()
{
    // The indicator observation ends before the view goes.
    caretIndicatorObservation.reset();
}

// Nothing is measured or resized here, so new values reach the frame only with the next sizing
// call. bottomOverscroll takes its amount from the three copies but its activation fractions from
// the configuration itself, so both have to change together.
void NativeTextView::setConfiguration(const MarkdownEditorConfiguration& newConfiguration)
{
    configuration = newConfiguration;
    overscrollPercent = configuration.overscroll.percent;
    maxOverscrollPoints = configuration.overscroll.maxPoints;
    minOverscrollPoints = configuration.overscroll.minPoints;
}

double NativeTextView::baseLineHeight() const
{
    // With a descender given as a negative number, subtracting it adds the depth below the
    // baseline: 12 - (-4) + 1 gives 17.
    return baseFont.ascender() - baseFont.descender() + baseFont.leading();
}

double NativeTextView::headerHeight() const
{
    // Under a superview of another class, or none, the header counts as 0, so the sizing sums
    // still work before the view is placed in its container.
    const auto* container = dynamic_cast<const NativeTextViewContainer*>(superview());
    return container ? container->headerHeight : 0;
}

// ---- Measure ------------------------------------------------------------------------------------------

double NativeTextView::measureContentHeight(bool fullLayout, double lineHeight)
{
    using Options = platform::TextLayoutFragmentEnumerationOptions;
    const double inset = textContainerInset().height();
    // This floor is the answer without a layout manager and the least answer otherwise, so an
    // empty text still has one line. A line height of 17.2 with an inset of 10 gives ceil(37.2),
    // which is 38.
    const double minimum = std::ceil(std::max(lineHeight, 0.0) + 2 * inset);
    platform::TextLayoutManager* layout = textLayoutManager();
    if (!layout)
        return minimum;
    if (fullLayout) {
        // Only heights are needed here, so a long note is not laid out whole: what shows is laid
        // out exactly, the tail below is laid out by the walk, and the paragraphs between keep
        // their estimates until scrolling or drawing lays them out (each such layout re-sizes
        // the view). Outside a scroll view everything shows, so everything is laid out.
        // A scroll view not yet on screen (the wrapper measures before the host shows it) counts
        // with what its clip view will show.
        platform::ScrollView* scroll = enclosingScrollView();
        QRectF visible = scroll ? visibleRect() : QRectF();
        if (scroll && visible.isEmpty()) {
            const platform::ClipView* clip = scroll->contentView();
            // The clip view's area is brought into this view's coordinates and cut to its bounds.
            // If nothing is left, the walk over the tail below is the only fragment layout this
            // measure asks for.
            visible = convertRectFromView(clip->bounds(), clip).intersected(bounds());
        }
        // The layout manager counts from the text container's origin and not the view's, hence the
        // shift back by that origin.
        if (!scroll)
            layout->ensureLayoutForRange(layout->documentRange());
        else if (!visible.isEmpty())
            layout->ensureLayoutForBounds(visible.translated(-textContainerOrigin()));
    }

    double fragmentBottom = 0;
    int visited = 0;
    QRectF lastFrame;
    std::vector<QRectF> lastLines;
    // Walking backwards from the end finds the bottom of the text after a few fragments, so the
    // cost of the walk does not grow with the number of paragraphs. The largest bottom wins,
    // because an earlier fragment may draw lower than the last one.
    layout->enumerateTextLayoutFragments(
        std::nullopt, Options::reverse | Options::ensuresLayout | Options::ensuresExtraLineFragment,
        [&](platform::TextLayoutFragment& fragment) {
            const QRectF frame = fragment.layoutFragmentFrame();
            fragmentBottom = std::max(fragmentBottom, frame.bottom());
            // Surface bounds are relative to the fragment, so its top is added first. For a frame
            // from 100 to 120, a surface ending at 35 reaches 135 and counts, while one ending at
            // 26 reaches 126 and is ignored.
            const double surfaceBottom = frame.top() + fragment.renderingSurfaceBounds().bottom();
            if (surfaceBottom > frame.bottom() + surfaceOverhangThreshold)
                fragmentBottom = std::max(fragmentBottom, surfaceBottom);
            // The first fragment visited is the last in the document. Its frame and lines are kept
            // for the spacing sum after a final line break.
            if (visited == 0) {
                lastFrame = frame;
                for (const platform::TextLineFragment& line : fragment.textLineFragments())
                    lastLines.push_back(line.typographicBounds());
            }
            return ++visited < measuredTailFragments;
        });

    // The caret place at the very end: on the empty last line after a final line break.
    const platform::TextRange end(layout->documentRange().endLocation());
    layout->ensureLayoutForRange(end);
    bool foundSegment = false;
    double segmentTop = 0;
    double segmentBottom = 0;
    layout->enumerateTextSegments(end, platform::TextSegmentType::standard,
                                  platform::TextSegmentOptions::middleFragmentsExcluded,
                                  [&](std::optional<platform::TextRange>, QRectF rect, qreal, platform::TextContainer*) {
                                      // The lowest segment is taken, and of two with equal bottoms
                                      // the later one.
                                      if (!foundSegment || rect.bottom() >= segmentBottom) {
                                          segmentTop = rect.top();
                                          segmentBottom = rect.bottom();
                                          foundSegment = true;
                                      }
                                      return true;
                                  });

    double height = std::max(fragmentBottom, segmentBottom);
    const QString& text = string();
    // After a final line break the caret stands on an empty line. Its height is built here from
    // the base font and the paragraph spacing instead of being taken from the segment's own
    // height.
    if (segmentBottom > 0 && !text.isEmpty() && platform::isLineTerminator(text.back().unicode())) {
        const double lineH = std::ceil(baseLineHeight());
        double paragraphSpacing = 0;
        if (platform::TextStorage* storage = textStorage()) {
            // The last character is the line break itself, so this finds the start of the
            // paragraph it closes, whose spacing applies above the empty line.
            const qsizetype lastParagraph = platform::paragraphRange(text, text.size() - 1).location;
            const platform::AttributeValue style = storage->attribute(platform::AttributeName::paragraphStyle, lastParagraph);
            if (const auto paragraph = style.paragraphStyleValue())
                paragraphSpacing = paragraph->paragraphSpacing;
        }
        // Line bounds are relative to their fragment. The second line from the end is the one
        // above the last; with fewer than two lines the fragment's top stands in for it.
        const double previousBottom
            = lastFrame.top() + (lastLines.size() >= 2 ? lastLines[lastLines.size() - 2].bottom() : 0);
        const double gap = segmentTop - previousBottom;
        // Only spacing the layout has not already left is added. With a spacing of 12, a gap of 4
        // adds 8, a gap of 12 adds nothing, and a gap of 0 or less adds all 12.
        const double spacing = std::max(gap > 0 ? paragraphSpacing - gap : paragraphSpacing, 0.0);
        const double candidate = lineH + configuration.paragraph.lineHeightExtraSpacing + segmentTop + spacing;
        // When the caret segment is the lowest thing found, the candidate replaces it even if
        // smaller. When a fragment reaches lower, such as a drawing with a large overhang, that
        // bottom must not be cut off, so the larger value stays.
        if (std::abs(height - segmentBottom) < 0.5)
            height = candidate;
        else
            height = std::max(height, candidate);
    }
    return std::max(std::ceil(height + 2 * inset), minimum);
}

double NativeTextView::bottomOverscroll(double contentHeight, double viewportHeight, double lineHeight) const
{
    // With a viewport of 800, both fractions at 0.5 and a total of 600, progress is (600 - 400) /
    // 400, or 0.5. If the target is 300 and a line is 20, extra is 280 and the result is floor(0.5
    // * (200 + 280)), which is 240.
    const double total = headerHeight() + contentHeight;
    const OverscrollPolicy& policy = configuration.overscroll;
    // The divisor is at least 1, so a viewport of zero height does not divide by zero.
    double progress = (total - policy.activationStartFraction * viewportHeight)
        / std::max(policy.activationRangeFraction * viewportHeight, 1.0);
    // Written as a negation so that a progress that is not a number also ends here with 0.
    if (!(progress > 0))
        return 0;
    progress = std::min(progress, 1.0);
    // The minimum is applied last, so it wins if it is larger than the maximum.
    const double target = std::max(std::min(overscrollPercent * viewportHeight, maxOverscrollPoints), minOverscrollPoints);
    const double extra = std::max(std::floor(target - lineHeight), 0.0);
    return std::floor(progress * (std::max(viewportHeight - total, 0.0) + extra));
}

// ---- Frame ----------------------------------------------------------------------------------------------

void NativeTextView::updateManagedFrameSize(platform::ScrollView* scrollView, double width, bool useCurrentWidth,
                                            const QString& reason)
{
    if (scrollView) {
        // The room below the text is part of the view's own height, so a bottom inset would add a
        // second gap under it.
        platform::EdgeInsets insets = scrollView->contentInsets();
        if (insets.bottom != 0) {
            insets.bottom = 0;
            scrollView->setContentInsets(insets);
        }
    }
    if (reason == QLatin1String("?"))
        pendingFullLayoutMeasure = true;
    const double lineHeight = baseLineHeight();
    const double height = measureContentHeight(pendingFullLayoutMeasure, lineHeight);
    const double viewport = scrollView ? scrollView->contentView()->bounds().height() : 0;
    const double overscroll = bottomOverscroll(height, viewport, lineHeight);
    // Measured height and overscroll are both whole points, so once they are stored a change of
    // one point passes this tolerance.
    if (std::abs(height - baseContentHeight) <= 0.5 && std::abs(overscroll - activeBottomOverscroll) <= 0.5) {
        pendingFullLayoutMeasure = false;
        // The measures stand, but the frame may not yet follow them: one set before the view
        // was in its scroll view (it took the height asked for then) would otherwise stay. The
        // application leaves a frame that already fits alone.
        applyManagedFrameSize(useCurrentWidth ? frame().width() : width);
        return;
    }
    // The whole-document measure stays requested until one finds nothing more to change.
    baseContentHeight = height;
    activeBottomOverscroll = overscroll;
    applyManagedFrameSize(useCurrentWidth ? frame().width() : width);
}

void NativeTextView::applyManagedFrameSize(double width)
{
    const double content = std::max(std::ceil(baseContentHeight + activeBottomOverscroll), 0.0);
    const platform::ScrollView* scroll = enclosingScrollView();
    // With a viewport of 800 and a header of 50, content of 300 still gets a height of 750, so the
    // view fills the space under the header. Outside a scroll view the content height stands
    // alone.
    const double viewport = scroll ? std::max(scroll->contentView()->bounds().height() - headerHeight(), 0.0) : 0;
    const double newHeight = std::max(content, viewport);
    // A reading width overrides the width passed in, whoever the caller is.
    const double newWidth = configuration.readingWidth
        ? *configuration.readingWidth + 2 * configuration.textInsets.horizontal
        : std::max(width, 0.0);
    if (std::abs(newWidth - frame().width()) <= 0.5 && std::abs(newHeight - frame().height()) <= 0.5)
        return;
    // The flag covers any call the platform makes back into setFrameSize during this resize;
    // without it such a call would start another measure.
    isApplyingManagedFrameSize = true;
    platform::TextView::setFrameSize(QSizeF(newWidth, newHeight));
    isApplyingManagedFrameSize = false;
    auto* container = dynamic_cast<NativeTextViewContainer*>(superview());
    // A container already restacking is left alone, so a resize that comes from its restack does
    // not start a second one inside it.
    if (container && !container->isRestacking)
        container->restack(false);
}

void NativeTextView::updateBottomOverscroll(platform::ScrollView* scrollView)
{
    const double viewport = scrollView ? scrollView->contentView()->bounds().height() : 0;
    // Uses the stored height and runs no text layout, so it fits changes that leave the text
    // alone.
    const double overscroll = bottomOverscroll(baseContentHeight, viewport, baseLineHeight());
    if (std::abs(overscroll - activeBottomOverscroll) > 0.5)
        activeBottomOverscroll = overscroll;
}

void NativeTextView::setFrameSize(const QSizeF& size)
{
    if (isApplyingManagedFrameSize) {
        platform::TextView::setFrameSize(size);
        return;
    }
    platform::ScrollView* scroll = enclosingScrollView();
    // Outside a scroll view the requested height is accepted as it is and becomes the stored
    // content height.
    if (!scroll) {
        baseContentHeight = std::max(size.height(), 0.0);
        platform::TextView::setFrameSize(size);
        return;
    }
    // Inside the editor's scroll view the height is ours: a request only triggers a measure.
    const bool widthChanged = std::abs(size.width() - frame().width()) > 0.5;
    // The new width goes in at the old height before measuring, because line wrapping, and with it
    // the height, depends on the width.
    if (widthChanged) {
        pendingFullLayoutMeasure = true;
        isApplyingManagedFrameSize = true;
        platform::TextView::setFrameSize(QSizeF(size.width(), frame().height()));
        isApplyingManagedFrameSize = false;
    }
    updateManagedFrameSize(scroll, size.width(), false, QStringLiteral("setFrameSize"));
    if (widthChanged) {
        // A wide table's fit depends on the width, so it is styled again before its overlay moves.
        platform::MainQueue::async(QPointer<NativeTextView>(this), [](NativeTextView& self) {
            // A reading column keeps its width, so its tables need no new styling, though their
            // overlays are still updated.
            if (!self.configuration.readingWidth)
                self.restyleScrollableBlocks();
            self.scheduleWideTableOverlayUpdate();
        });
    }
}

void NativeTextView::restyleScrollableBlocks()
{
    auto* coordinator = dynamic_cast<NativeTextViewCoordinator*>(delegate());
    // Most notes hold no wide table; the storage says so without a walk over the text.
    if (!textStorage() || !coordinator || !textStorage()->containsAttribute(AttributeKey::scrollableBlockFullRange()))
        return;
    // The ranges are gathered before any restyling, so the storage is not changed during the walk.
    // The range stored as the attribute's value is used, not the run's own, and several runs may
    // carry the same one, so duplicates are dropped.
    std::vector<platform::Range> ranges;
    textStorage()->enumerateAttribute(AttributeKey::scrollableBlockFullRange(), platform::Range(0, textStorage()->length()),
                                      [&](const platform::AttributeValue& value, platform::Range, bool&) {
                                          const std::optional<platform::Range> range = value.rangeValue();
                                          if (range && std::find(ranges.begin(), ranges.end(), *range) == ranges.end())
                                              ranges.push_back(*range);
                                      });
    if (!ranges.empty())
        coordinator->restyleRanges(ranges, *this);
}

bool NativeTextView::sizeToFitManaged()
{
    platform::ScrollView* scroll = enclosingScrollView();
    if (!scroll)
        return false;
    // The current width is passed on, so only the height follows the text unless a reading width
    // sets another one.
    updateManagedFrameSize(scroll, frame().width(), true, QStringLiteral("sizeToFit"));
    return true;
}

void NativeTextView::centerForReadingWidth(double containerWidth)
{
    auto* container = dynamic_cast<NativeTextViewContainer*>(superview());
    if (!configuration.readingWidth || !container)
        return;
    if (std::abs(container->frame().width() - containerWidth) > 0.5)
        container->setFrameSize(QSizeF(std::max(containerWidth, 0.0), container->frame().height()));
    const double column = *configuration.readingWidth + 2 * configuration.textInsets.horizontal;
    // A container of 1001 with a column of 640 gives 180.5, rounded down to 180. A container
    // narrower than the column gives 0, so the column starts at the left edge.
    const double x = std::floor(std::max((containerWidth - column) * 0.5, 0.0));
    const double dx = x - frame().x();
    // The overlays are not inside this view's frame, so they are told the distance moved to stay
    // over their tables.
    if (std::abs(dx) > 0.5) {
        setFrameOrigin(QPointF(x, frame().y()));
        adjustWideTableOverlaysForWidthChange(dx);
    }
}

bool NativeTextView::fragmentNotBelowBand(const platform::TextLayoutFragment& fragment, double bandTop,
                                          double bandBottom)
{
    // For a band from 100 to 200, fragments at 40 to 80 and at 200 to 220 give true, and one
    // starting at 201 gives false. Saying true above the band keeps a walk from the document's
    // start going until it gets there.
    const QRectF frame = fragment.layoutFragmentFrame();
    if (frame.bottom() < bandTop)
        return true;
    return frame.top() <= bandBottom;
}

// ---- Reveal ---------------------------------------------------------------------------------------------

void NativeTextView::scrollRangeToVisible(platform::Range range)
{
    // The flag is spent by the next call, whatever range that call asks for.
    if (suppressAutoRevealOnce) {
        suppressAutoRevealOnce = false;
        return;
    }
    if (!configuration.readingWidth) {
        platform::TextView::scrollRangeToVisible(range);
        return;
    }
    platform::TextLayoutManager* layout = textLayoutManager();
    platform::ScrollView* scroll = enclosingScrollView();
    const qsizetype length = string().size();
    // A location equal to the length is let through, since it is the caret's place at the end of
    // the text.
    if (!layout || !scroll || !textContentStorage() || range.isNotFound() || range.location > length) {
        platform::TextView::scrollRangeToVisible(range);
        return;
    }
    std::optional<QRectF> fragmentFrame;
    // Only the fragment holding the start of the range is looked up; the range's length plays no
    // part in the reveal.
    layout->enumerateTextLayoutFragments(platform::TextLocation(range.location),
                                         platform::TextLayoutFragmentEnumerationOptions::ensuresLayout,
                                         [&](platform::TextLayoutFragment& fragment) {
                                             fragmentFrame = fragment.layoutFragmentFrame();
                                             return false;
                                         });
    if (!fragmentFrame) {
        // The end of a text without a final line break lies past every fragment: it belongs to
        // the last one.
        layout->enumerateTextLayoutFragments(std::nullopt,
                                             platform::TextLayoutFragmentEnumerationOptions::reverse
                                                 | platform::TextLayoutFragmentEnumerationOptions::ensuresLayout,
                                             [&](platform::TextLayoutFragment& fragment) {
                                                 fragmentFrame = fragment.layoutFragmentFrame();
                                                 return false;
                                             });
    }
    if (!fragmentFrame)
        return;
    // Adds the view's vertical offset in its superview. The horizontal position is left out
    // because the scroll below keeps x.
    const QRectF rect = fragmentFrame->translated(0, frame().y());
    platform::ClipView* clip = scroll->contentView();
    const double topInset = scroll->contentInsets().top;
    const QRectF visible = clip->bounds();
    double newY;
    // With the clip at 500, a height of 400 and a top inset of 40, a line starting at 520 is
    // hidden and gives 520 - 40 - 24, or 456. A line ending at 950 gives 950 - 400 + 24, or 574.
    // The top is tested first, so it wins for a fragment taller than the viewport.
    if (rect.top() < topInset + visible.y())
        newY = rect.top() - topInset - revealMargin;
    else if (visible.y() + visible.height() < rect.bottom())
        newY = rect.bottom() - visible.height() + revealMargin;
    else
        return;
    clip->scrollToPoint(QPointF(visible.x(), newY));
    scroll->reflectScrolledClipView(clip);
    // The margin can push the target past the document, such as to -24 for a line at 0 without an
    // inset, so the position is clamped last.
    if (auto* clamped = dynamic_cast<ClampedScrollView*>(scroll))
        clamped->clampScrollPosition();
}

} // namespace md
