/*
 * Keeps one slot per paragraph of the attached storage and turns slots into laid-out fragments on
 * demand. Two structures run in parallel and must stay in step: the slots with their heights, and
 * the partition that adds those heights up to paragraph tops. A slot starts with an estimated
 * height; queries find a paragraph by offset or by y, pass it to layoutSlot, and only then read
 * its exact lines and height. Edits, restyles and container changes mark or replace slots, and
 * layout waits until the next query. Because a layout can move what lies below, tops have to be
 * read after layoutSlot, not before.
 */
#include "platform/text/TextLayoutManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TextStorage.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ParagraphStyle.h"
#include "platform/text/ParagraphLayout.h"
#include "platform/text/ParagraphStyling.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextContentStorage.h"
#include "platform/text/TextElement.h"
#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextViewportLayoutController.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace platform {

// Each paragraph is marked for layout when the appearance changes, since its runs were styled with
// the colours of the old one. With no slots the range is 0 to -1, which marks nothing.
TextLayoutManager::TextLayoutManager()
    : viewportController_(std::make_unique<TextViewportLayoutController>(*this))
{
    resetSlots();
    appearanceObservation_ = NotificationCenter::defaultCenter().addObserver(
        appearanceDidChangeNotification, nullptr, [this](const Notification&) {
            paragraphsRestyled(0, slotCount() - 1);
            notifyInvalidation();
        });
}

// Fragments and the container are shared objects that can outlive the manager, so their raw
// back-pointers are cleared here; otherwise they would point to freed memory.
TextLayoutManager::~TextLayoutManager()
{
    if (storage_)
        storage_->removeTextLayoutManager(this);
    slots_.forRange(0, slotCount(), [](Slot& slot) {
        if (slot.fragment)
            slot.fragment->layoutManager_ = nullptr;
    });
    if (container_)
        container_->layoutManager_ = nullptr;
}

void TextLayoutManager::attach(TextContentStorage* storage)
{
    // Set before resetSlots, which reads the paragraph count and lengths through it. The pointer
    // is not owned.
    storage_ = storage;
    resetSlots();
}

void TextLayoutManager::detach()
{
    storage_ = nullptr;
    // Without a storage the paragraph count is 0, so this empties the slots and cuts the old
    // fragments loose.
    resetSlots();
}

void TextLayoutManager::setTextContainer(std::shared_ptr<TextContainer> container)
{
    // The old container is released before the new one is claimed. In this order, setting the same
    // container again still ends with its back-pointer on this manager.
    if (container_)
        container_->layoutManager_ = nullptr;
    container_ = std::move(container);
    if (container_)
        container_->layoutManager_ = this;
    containerChanged();
}

TextRange TextLayoutManager::documentRange() const
{
    return storage_ ? storage_->documentRange() : TextRange(TextLocation(0));
}

qreal TextLayoutManager::containerWidth() const { return container_ ? container_->size().width() : 0; }

qreal TextLayoutManager::padding() const { return container_ ? container_->lineFragmentPadding() : 0; }

// ---- slots ---------------------------------------------------------------------------------------

void TextLayoutManager::resetSlots()
{
    // Callers may still hold these fragments. A null manager marks them as dropped, and
    // slotIndexOf then answers -1 for them.
    slots_.forRange(0, slotCount(), [](Slot& slot) {
        if (slot.fragment)
            slot.fragment->layoutManager_ = nullptr;
    });
    slots_.clear();
    usedWidths_.clear();
    const qsizetype count = storage_ ? storage_->paragraphs().count() : 0;
    slots_.insert(0, count, Slot());
    std::vector<qreal> heights(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        heights[size_t(i)] = estimatedHeight(storage_->paragraphs().paragraphRange(i).length);
        slots_.at(i).height = heights[size_t(i)];
    }
    tops_.clear();
    tops_.replacePartitions(0, 0, heights.begin(), heights.end());
}

// Clears the width set in one go instead of slot by slot, so each countedWidth must be set to -1
// along with it; a leftover value would make setCountedWidth look for an entry that is gone.
// Without a storage there are no slots, so the loop never touches the null pointer.
void TextLayoutManager::containerChanged()
{
    // Every line breaks anew; keep the fragments and re-estimate what is not laid out yet.
    usedWidths_.clear();
    std::vector<qreal> heights(static_cast<size_t>(slotCount()));
    for (qsizetype i = 0; i < slotCount(); ++i) {
        Slot& slot = slots_.at(i);
        slot.laidOut = false;
        slot.countedWidth = -1;
        if (slot.fragment)
            slot.fragment->state_ = TextLayoutFragmentState::none;
        slot.height = estimatedHeight(storage_->paragraphs().paragraphRange(i).length);
        heights[size_t(i)] = slot.height;
    }
    tops_.clear();
    tops_.replacePartitions(0, 0, heights.begin(), heights.end());
    notifyInvalidation();
}

// Swaps the slots of the replaced paragraphs for empty ones with estimated heights. The paragraph
// index must already describe the new text while the slots still match the old, because the new
// lengths are read from the index and the old slots are found by change.first and change.count.
// Slots outside the change keep their fragments and layout.
void TextLayoutManager::paragraphsChanged(const ParagraphIndex::Change& change, qsizetype delta)
{
    for (qsizetype i = change.first; i < change.first + change.count; ++i) {
        Slot& slot = slots_.at(i);
        if (slot.fragment)
            slot.fragment->layoutManager_ = nullptr;
        // Takes the slot's width out of the set before the slot is erased; otherwise the
        // widest-line value would go on counting a paragraph that no longer exists.
        setCountedWidth(slot, -1);
    }
    slots_.erase(change.first, change.count);
    slots_.insert(change.first, change.newCount, Slot());
    std::vector<qreal> heights(static_cast<size_t>(change.newCount));
    for (qsizetype i = 0; i < change.newCount; ++i) {
        heights[size_t(i)] = estimatedHeight(storage_->paragraphs().paragraphRange(change.first + i).length);
        slots_.at(change.first + i).height = heights[size_t(i)];
    }
    tops_.replacePartitions(change.first, change.count, heights.begin(), heights.end());

    // Rendering attributes inside the replaced paragraphs go; those after them move.
    const qsizetype changedStart = storage_->paragraphs().paragraphRange(change.first).location;
    const qsizetype changedEndNew = change.newCount > 0
        ? storage_->paragraphs().paragraphRange(change.first + change.newCount - 1).end()
        : changedStart;
    // delta is the new length minus the old. If the new paragraphs cover 100 to 125 and delta is
    // 5, the old ones ended at 120: a run at 110 to 115 is dropped, one ending at 100 stays, and
    // one starting at 130 moves to 135.
    const qsizetype changedEndOld = changedEndNew - delta;
    std::erase_if(renderingRuns_, [&](const RenderingRun& run) {
        return run.range.end() > changedStart && run.range.location < changedEndOld;
    });
    for (RenderingRun& run : renderingRuns_) {
        if (run.range.location >= changedEndOld)
            run.range.location += delta;
    }
}

// Keeps usedWidths_ holding one entry for each slot whose countedWidth is not negative. The stored
// width is the very value that was inserted, so the lookup finds it.
void TextLayoutManager::setCountedWidth(Slot& slot, qreal width)
{
    if (slot.countedWidth == width)
        return;
    // Erases through an iterator to remove a single entry. Erasing by value would also remove the
    // equal widths of other paragraphs.
    if (slot.countedWidth >= 0)
        usedWidths_.erase(usedWidths_.find(slot.countedWidth));
    slot.countedWidth = width;
    if (width >= 0)
        usedWidths_.insert(width);
}

// The slot keeps its last height and the partition is untouched, so paragraphs below do not jump
// until the new layout gives a different height.
void TextLayoutManager::markNeedsLayout(qsizetype index)
{
    Slot& slot = slots_.at(index);
    slot.laidOut = false;
    setCountedWidth(slot, -1);
    if (slot.fragment)
        slot.fragment->state_ = TextLayoutFragmentState::none;
}

// Marks first to last, both included, and clips them to the existing slots. It does not call the
// observers; callers that need them told call notifyInvalidation afterwards.
void TextLayoutManager::paragraphsRestyled(qsizetype first, qsizetype last)
{
    for (qsizetype i = std::max<qsizetype>(first, 0); i <= last && i < slotCount(); ++i)
        markNeedsLayout(i);
}

void TextLayoutManager::setLinkTextAttributes(const Attributes& attributes)
{
    if (attributes == linkTextAttributes_)
        return;
    linkTextAttributes_ = attributes;
    paragraphsRestyled(0, slotCount() - 1);
    notifyInvalidation();
}

// Setting forced makes layoutSlot skip its comparison of inputs, so the paragraph is really laid
// out again even if text and styles are the same. A fragment that has lost its slot is ignored.
void TextLayoutManager::invalidateFragment(const TextLayoutFragment& fragment)
{
    const qsizetype index = slotIndexOf(fragment);
    if (index >= 0) {
        slots_.at(index).laidOut = false;
        setCountedWidth(slots_.at(index), -1);
        slots_.at(index).forced = true;
    }
}

void TextLayoutManager::notifyInvalidation()
{
    // Walks a copy, because an observer may add or remove observers while it runs. One removed
    // during the round is still called in that round.
    const auto observers = observers_;
    for (const auto& [token, observer] : observers) {
        Q_UNUSED(token);
        observer();
    }
}

int TextLayoutManager::addLayoutInvalidationObserver(std::function<void()> observer)
{
    const int token = nextObserverToken_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void TextLayoutManager::removeLayoutInvalidationObserver(int token)
{
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

// Guesses the line count from the text length and the average character width. With 200 characters
// of width 7 in 400 usable units, 1400 / 400 rounds up to 4 lines, and at a line height of 16 that
// gives 64. An empty paragraph, or a container with no usable width, counts as one line.
qreal TextLayoutManager::estimatedHeight(qsizetype length) const
{
    qreal lineHeight = estimatedLineHeight_;
    qreal charWidth = estimatedCharWidth_;
    // Until a paragraph has been measured, the default font's metrics stand in; they are computed
    // once and shared by all managers.
    if (lineHeight <= 0 || charWidth <= 0) {
        static const std::pair<qreal, qreal> defaults = [] {
            const QFontMetricsF metrics(Font().qfont());
            return std::pair(metrics.height(), metrics.averageCharWidth());
        }();
        lineHeight = defaults.first;
        charWidth = defaults.second;
    }
    const qreal usable = containerWidth() - 2 * padding();
    qreal lines = 1;
    if (usable > 0 && length > 0)
        lines = std::max<qreal>(1, std::ceil(qreal(length) * charWidth / usable));
    return lines * lineHeight;
}

// Returns the slot's fragment and makes it on first use, from the delegate or, when that gives
// null, as a plain one. Needs a storage and a valid index. The fragment is not laid out here.
TextLayoutFragment& TextLayoutManager::fragmentAt(qsizetype index)
{
    Slot& slot = slots_.at(index);
    if (!slot.fragment) {
        const std::shared_ptr<TextElement> element = storage_->paragraphElement(index);
        std::shared_ptr<TextLayoutFragment> fragment;
        if (delegate_)
            fragment = delegate_->textLayoutFragmentForLocation(*this, element->elementRange().location(), element);
        if (!fragment)
            fragment = std::make_shared<TextLayoutFragment>(element, element->elementRange());
        fragment->layoutManager_ = this;
        // The delegate may have edited slots_; look the slot up again.
        slots_.at(index).fragment = std::move(fragment);
    }
    return *slots_.at(index).fragment;
}

// Gives a style only for the last paragraph, and only when the storage reports an extra line. The
// attributes come from the fragment first, then from the text's last character, and for an empty
// text from the defaults.
std::optional<ExtraLineStyle> TextLayoutManager::extraLineFor(qsizetype index, TextLayoutFragment& fragment) const
{
    if (index != slotCount() - 1 || !storage_->hasExtraLineFragment())
        return std::nullopt;
    std::optional<Attributes> attributes = fragment.extraLineFragmentAttributes();
    const TextStorage* text = storage_->textStorage();
    if (!attributes && text && text->length() > 0)
        attributes = text->attributes(text->length() - 1);
    ExtraLineStyle extra;
    extra.style = textRunStyle(attributes.value_or(Attributes()));
    ParagraphMetrics metrics = paragraphMetrics(ParagraphStyle());
    if (attributes) {
        const auto style = attributes->constFind(AttributeName::paragraphStyle);
        if (style != attributes->constEnd()) {
            if (const auto paragraphStyle = style->paragraphStyleValue())
                metrics = paragraphMetrics(*paragraphStyle);
        }
    }
    extra.metrics = metrics;
    return extra;
}

// Brings one paragraph to an exact layout, doing nothing if the index is out of range or the
// layout is current. It either reuses the fragment's lines or builds new ones, and in both cases
// updates the slot's width and height so that frames and tops agree with the lines.
void TextLayoutManager::layoutSlot(qsizetype index)
{
    if (!storage_ || index < 0 || index >= slotCount())
        return;
    TextLayoutFragment& fragment = fragmentAt(index);
    // Fetched after fragmentAt, since its delegate call may change the slots and leave an earlier
    // reference dangling.
    Slot& slot = slots_.at(index);
    // Both flags must agree. Clearing either one, in the slot or in the fragment, is enough to
    // send the paragraph through layout again.
    if (slot.laidOut && fragment.state_ == TextLayoutFragmentState::layoutAvailable)
        return;

    const Range paragraph = storage_->paragraphs().paragraphRange(index);
    const TextStorage* text = storage_->textStorage();
    const QString paragraphText = text ? text->string().mid(paragraph.location, paragraph.length) : QString();
    std::vector<StyledRun> runs;
    ParagraphMetrics metrics;
    std::optional<ExtraLineStyle> extra = extraLineFor(index, fragment);
    if (paragraph.length == 0) {
        // Only the empty document has an empty paragraph; its one line is the extra line.
        const ExtraLineStyle style = extra.value_or(ExtraLineStyle{textRunStyle(Attributes()), ParagraphMetrics()});
        runs.push_back({Range(0, 0), style.style});
        metrics = style.metrics;
        // The extra line's style has already become the paragraph's own run; leaving it set would
        // ask for a second empty line.
        extra.reset();
    } else if (text) {
        styleParagraph(*text, paragraph, runs, metrics, &linkTextAttributes_);
    }

    // A restyle that ends with the values it started from (attributes reset, then set again)
    // leaves the paragraph as it was: keep its lines.
    if (fragment.layout_ && !slot.forced
        && fragment.layout_->hasInputs(paragraphText, runs, metrics, containerWidth(), padding(), extra)) {
        slot.laidOut = true;
        setCountedWidth(slot, fragment.layout_->usedWidth());
        fragment.state_ = TextLayoutFragmentState::layoutAvailable;
        // Needed even though the lines are reused, because the slot may have been given an
        // estimated height since they were made.
        setSlotHeight(index, fragment.layout_->height());
        return;
    }

    auto layout = std::make_shared<ParagraphLayout>();
    layout->layout(paragraphText, runs, metrics, containerWidth(), padding(), extra);
    fragment.setLayout(layout);
    slot.laidOut = true;
    setCountedWidth(slot, layout->usedWidth());
    slot.forced = false;
    setSlotHeight(index, layout->height());
    ++layoutCount_;

    // Learn typical line heights and character widths for the estimates of other paragraphs.
    const qsizetype lineCount = qsizetype(layout->lines().size()) - (extra ? 1 : 0);
    // Skips paragraphs without visible characters, which would also make the division for the
    // character width below divide by zero.
    if (lineCount > 0 && layout->visibleLength() > 0) {
        // Spacing and the extra line are taken out so that text lines alone are averaged. A height
        // of 80 with 8 of spacing, an extra line of 18 and 3 text lines gives 54 / 3 = 18.
        const qreal lineHeight = (layout->height() - metrics.paragraphSpacing - metrics.paragraphSpacingBefore
                                  - (extra ? layout->lines().back().bounds.height() : 0))
            / qreal(lineCount);
        qreal usedWidth = 0;
        for (const auto& line : layout->lines())
            usedWidth += std::max<qreal>(line.bounds.width() - line.leadingEdge, 0);
        const qreal charWidth = usedWidth / qreal(layout->visibleLength());
        // The weight is 1/n for the first layouts and then stays at 1/16, so early samples settle
        // quickly and later ones still shift the average. If the first gives 14 and the second 18,
        // the result is 14 + 4 × 1/2 = 16.
        const qreal weight = layoutCount_ < 16 ? 1.0 / qreal(layoutCount_) : 1.0 / 16;
        estimatedLineHeight_ = estimatedLineHeight_ <= 0 ? lineHeight : estimatedLineHeight_ + (lineHeight - estimatedLineHeight_) * weight;
        if (charWidth > 0)
            estimatedCharWidth_ = estimatedCharWidth_ <= 0 ? charWidth : estimatedCharWidth_ + (charWidth - estimatedCharWidth_) * weight;
    }
}

// The partition takes a difference, not a new length: going from 40 to 54 passes 14 and moves the
// paragraphs below down by 14. Both stores must change together, or later differences would be
// taken from the wrong height.
void TextLayoutManager::setSlotHeight(qsizetype index, qreal height)
{
    Slot& slot = slots_.at(index);
    if (slot.height == height)
        return;
    tops_.changeLength(index, height - slot.height);
    slot.height = height;
}

// An index equal to the slot count is allowed and gives the total height of the text.
qreal TextLayoutManager::topOf(qsizetype index)
{
    return tops_.positionFromPartition(std::clamp<qsizetype>(index, 0, slotCount()));
}

// A y above or below the text is clamped to the first or last paragraph, so callers that need a
// true hit must test the frame themselves. Gives -1 when there are no slots.
qsizetype TextLayoutManager::slotIndexForY(qreal y)
{
    if (slotCount() == 0)
        return -1;
    return std::clamp<qsizetype>(tops_.partitionFromPosition(y), 0, slotCount() - 1);
}

qsizetype TextLayoutManager::slotIndexForOffset(qsizetype offset) const
{
    if (!storage_ || slotCount() == 0)
        return -1;
    return storage_->paragraphs().paragraphIndexForOffset(offset);
}

// Finds the slot through the element's current location and then compares pointers, so a fragment
// whose place has been taken by another is not mistaken for it.
qsizetype TextLayoutManager::slotIndexOf(const TextLayoutFragment& fragment) const
{
    if (!storage_ || fragment.layoutManager_ != this || !fragment.element_)
        return -1;
    const qsizetype index = slotIndexForOffset(fragment.element_->elementRange().location().offset());
    if (index >= 0 && slots_[index].fragment.get() == &fragment)
        return index;
    return -1;
}

QRectF TextLayoutManager::frameOf(const TextLayoutFragment& fragment)
{
    const qsizetype index = slotIndexOf(fragment);
    if (index < 0)
        return QRectF();
    return QRectF(0, topOf(index), containerWidth(), slots_.at(index).height);
}

// ---- layout requests -----------------------------------------------------------------------------

void TextLayoutManager::ensureLayoutForRange(const TextRange& range)
{
    if (!storage_)
        return;
    const Range span = range.documentRange();
    const qsizetype first = slotIndexForOffset(span.location);
    // The end of a range is exclusive, so its last character decides. With paragraphs 0 to 10 and
    // 10 to 25, the range 5 to 10 ends at character 9 and touches only the first.
    const qsizetype last = span.length > 0 ? slotIndexForOffset(span.end() - 1) : first;
    for (qsizetype i = first; i >= 0 && i <= last; ++i)
        layoutSlot(i);
}

void TextLayoutManager::ensureLayoutForBounds(const QRectF& bounds)
{
    if (!storage_ || slotCount() == 0)
        return;
    for (qsizetype i = slotIndexForY(std::max<qreal>(bounds.top(), 0)); i < slotCount(); ++i) {
        layoutSlot(i);
        // The top is read anew at each step, so the exact heights above it decide when to stop.
        // With bounds down to 50 and a first paragraph that grows from 20 to 60, the second now
        // starts at 60 and the walk ends there.
        if (topOf(i) > bounds.bottom())
            break;
    }
}

void TextLayoutManager::invalidateLayoutForRange(const TextRange& range)
{
    if (!storage_)
        return;
    const Range span = range.documentRange();
    const qsizetype first = slotIndexForOffset(span.location);
    const qsizetype last = span.length > 0 ? slotIndexForOffset(span.end() - 1) : first;
    paragraphsRestyled(first, last);
    // Set on top of the marking so that layoutSlot cannot keep the old lines when the inputs
    // match. The flag stays until a real layout clears it.
    for (qsizetype i = std::max<qsizetype>(first, 0); i <= last && i < slotCount(); ++i)
        slots_.at(i).forced = true;
}

// Visits slots by index and lays them out only with ensuresLayout; otherwise the block may see
// fragments without lines. A location outside the text hands out nothing.
std::optional<TextLocation> TextLayoutManager::enumerateTextLayoutFragments(
    std::optional<TextLocation> location, TextLayoutFragmentEnumerationOptions options,
    const std::function<bool(TextLayoutFragment&)>& block)
{
    if (!storage_ || slotCount() == 0)
        return std::nullopt;
    const bool reverse = hasOption(options, TextLayoutFragmentEnumerationOptions::reverse);
    const bool ensure = hasOption(options, TextLayoutFragmentEnumerationOptions::ensuresLayout);
    qsizetype index = reverse ? slotCount() - 1 : 0;
    if (location) {
        if (location->offset() < 0 || location->offset() > storage_->paragraphs().textLength())
            return std::nullopt;
        index = slotIndexForOffset(location->offset());
        // After the last character of a text without a final line break nothing follows.
        const qsizetype length = storage_->paragraphs().textLength();
        if (!reverse && location->offset() == length && !storage_->hasExtraLineFragment())
            return std::nullopt;
    }
    std::optional<TextLocation> last;
    while (index >= 0 && index < slotCount()) {
        if (ensure)
            layoutSlot(index);
        // Hold the fragment: the block may edit the text and drop its slot.
        const std::shared_ptr<TextLayoutFragment> fragment = fragmentAt(index).shared_from_this();
        // The range is read before the block runs, so the returned location is the one from before
        // any edit the block makes. It counts the current fragment even if the block stops the
        // walk there.
        const TextRange range = fragment->rangeInElement();
        last = reverse ? range.location() : range.endLocation();
        if (!block(*fragment))
            break;
        index += reverse ? -1 : 1;
    }
    return last;
}

// Only y is compared, never x. For example, y 30 first finds a paragraph estimated at 0 to 40; if
// layout shrinks it to 20, the next one moves up to 20 and the second attempt finds that. After
// four attempts without a match the answer is null.
TextLayoutFragment* TextLayoutManager::textLayoutFragmentForPosition(QPointF point)
{
    if (!storage_ || slotCount() == 0 || point.y() < 0)
        return nullptr;
    // Laying a paragraph out can change its height; look again until the frame holds the point.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const qsizetype index = slotIndexForY(point.y());
        layoutSlot(index);
        const qreal top = topOf(index);
        const qreal bottom = top + slots_.at(index).height;
        if (point.y() >= top && point.y() < bottom)
            return slots_.at(index).fragment.get();
        // Below the last paragraph no further layout can bring the point into a frame, so the
        // search ends.
        if (index == slotCount() - 1 && point.y() >= bottom)
            return nullptr;
    }
    return nullptr;
}

TextLayoutFragment* TextLayoutManager::textLayoutFragmentForLocation(TextLocation location)
{
    if (!storage_ || location.offset() < 0 || location.offset() > storage_->paragraphs().textLength())
        return nullptr;
    const qsizetype index = slotIndexForOffset(location.offset());
    layoutSlot(index);
    return slots_.at(index).fragment.get();
}

QRectF TextLayoutManager::usageBoundsForTextContainer()
{
    // The set is ordered, so its last entry is the widest laid-out paragraph. Lines wider than the
    // container thus extend the bounds.
    const qreal widest = usedWidths_.empty() ? 0 : *usedWidths_.rbegin();
    return QRectF(0, 0, std::max(containerWidth(), widest), topOf(slotCount()));
}

// ---- segments ------------------------------------------------------------------------------------

namespace {

// A piece of a range on one line, held until the callbacks run. The baseline is measured from the
// top of the frame, not from the container.
struct Segment {
    TextRange range;
    QRectF frame;
    qreal baseline;
};

} // namespace

// Collects all segments before the first callback. The last one must be known for the tail
// extension and for middleFragmentsExcluded, and a callback that edits the text cannot disturb the
// collecting. A range that reaches outside the text reports nothing.
void TextLayoutManager::enumerateTextSegments(const TextRange& range, TextSegmentType type,
                                              TextSegmentOptions options, const SegmentCallback& callback)
{
    if (!storage_ || slotCount() == 0)
        return;
    const Range span = range.documentRange();
    if (span.location < 0 || span.end() > storage_->paragraphs().textLength())
        return;
    std::vector<Segment> segments;

    if (span.length == 0) {
        const qsizetype index = slotIndexForOffset(span.location);
        layoutSlot(index);
        const auto& layout = *slots_.at(index).fragment->layout_;
        const qsizetype start = storage_->paragraphs().paragraphRange(index).location;
        const qsizetype local = span.location - start;
        int lineIndex = layout.lineIndexForOffset(local);
        if (lineIndex < 0)
            return;
        const auto* line = &layout.lines()[size_t(lineIndex)];
        // An offset at a soft break belongs to two lines. If the second line starts at local
        // offset 20, a caret at 20 sits at its start by default, and with upstreamAffinity at the
        // end of the line above.
        if (hasOption(options, TextSegmentOptions::upstreamAffinity) && lineIndex > 0 && line->textLine > 0
            && local == line->range.location)
            line = &layout.lines()[size_t(lineIndex) - 1];
        const qreal top = topOf(index);
        const qreal x = layout.xForIndex(*line, local);
        segments.push_back({range, QRectF(x, top + line->bounds.top(), 0, line->bounds.height()),
                            line->baseline - line->bounds.top()});
    } else {
        const qsizetype first = slotIndexForOffset(span.location);
        const qsizetype last = slotIndexForOffset(span.end() - 1);
        for (qsizetype index = first; index <= last; ++index) {
            layoutSlot(index);
            const auto& layout = *slots_.at(index).fragment->layout_;
            const qsizetype start = storage_->paragraphs().paragraphRange(index).location;
            const qreal top = topOf(index);
            for (const auto& line : layout.lines()) {
                if (line.textLine < 0)
                    continue;
                // Line ranges count from the paragraph's start and are shifted to document offsets
                // here. With the paragraph at 100 and a line at 20 to 40, the line covers 120 to
                // 140; a range of 130 to 200 is cut to 130 to 140, and the x values are asked for
                // at 30 and 40.
                const qsizetype lineStart = start + line.range.location;
                const qsizetype lineEnd = start + line.range.end();
                const qsizetype from = std::max(span.location, lineStart);
                const qsizetype to = std::min(span.end(), lineEnd);
                if (to <= from)
                    continue;
                const qreal x1 = layout.xForIndex(line, from - start);
                const qreal x2 = layout.xForIndex(line, to - start);
                // In right-to-left text the later offset can lie further left, so the two x values
                // are put in order.
                qreal left = std::min(x1, x2);
                qreal right = std::max(x1, x2);
                const qsizetype visibleEnd = std::min(lineEnd, start + layout.visibleLength());
                // A selection that goes on past the line's visible characters is filled to the
                // trailing edge. On a line ending at 140, a range up to 200 fills it, while one
                // ending at 135 stops at that character.
                if (type == TextSegmentType::selection && span.end() > visibleEnd)
                    right = std::max(right, line.trailingEdge);
                segments.push_back({*TextRange::make(TextLocation(from), TextLocation(to)),
                                    QRectF(left, top + line.bounds.top(), right - left, line.bounds.height()),
                                    line.baseline - line.bounds.top()});
            }
        }
        if (!segments.empty()) {
            // Extensions reach the edges of the text area of the first and last line.
            if (hasOption(options, TextSegmentOptions::headSegmentExtended)) {
                QRectF& frame = segments.front().frame;
                // Moves only the left edge and never inwards, so a segment that already begins
                // left of the padding keeps its start.
                frame.setLeft(std::min(frame.left(), padding()));
            }
            if (hasOption(options, TextSegmentOptions::tailSegmentExtended)) {
                QRectF& frame = segments.back().frame;
                frame.setRight(std::max(frame.right(), containerWidth() - padding()));
            }
        }
    }

    const bool withoutRange = hasOption(options, TextSegmentOptions::rangeNotRequired);
    const bool endsOnly = hasOption(options, TextSegmentOptions::middleFragmentsExcluded);
    for (size_t i = 0; i < segments.size(); ++i) {
        // Of five segments the first and the fifth are reported; a single segment is both first
        // and last and is reported once.
        if (endsOnly && i != 0 && i + 1 != segments.size())
            continue;
        const Segment& segment = segments[i];
        if (!callback(withoutRange ? std::nullopt : std::optional<TextRange>(segment.range), segment.frame,
                      segment.baseline, container_.get()))
            break;
    }
}

// ---- rendering attributes ------------------------------------------------------------------------

void TextLayoutManager::addRenderingAttribute(const QString& key, const AttributeValue& value, const TextRange& range)
{
    removeRenderingAttribute(key, range);
    if (!range.isEmpty() && !value.isEmpty())
        renderingRuns_.push_back({range.documentRange(), key, value});
}

// Rebuilds the list, cutting runs of this key that overlap the span. Removing 15 to 20 from a run
// of 10 to 30 leaves 10 to 15 and 20 to 30, both with the old value.
void TextLayoutManager::removeRenderingAttribute(const QString& key, const TextRange& range)
{
    const Range span = range.documentRange();
    if (span.length == 0)
        return;
    std::vector<RenderingRun> kept;
    kept.reserve(renderingRuns_.size());
    for (const RenderingRun& run : renderingRuns_) {
        if (run.key != key || !run.range.intersects(span)) {
            kept.push_back(run);
            continue;
        }
        // Keep the parts of the run outside the removed span.
        if (run.range.location < span.location)
            kept.push_back({Range(run.range.location, span.location - run.range.location), run.key, run.value});
        if (run.range.end() > span.end())
            kept.push_back({Range(span.end(), run.range.end() - span.end()), run.key, run.value});
    }
    renderingRuns_ = std::move(kept);
}

// Merges the runs that cover the offset. Since runs of one key do not overlap, their order in the
// list does not affect the result.
Attributes TextLayoutManager::renderingAttributesAt(qsizetype offset) const
{
    Attributes attributes;
    for (const RenderingRun& run : renderingRuns_) {
        if (run.range.contains(offset))
            attributes.insert(run.key, run.value);
    }
    return attributes;
}

} // namespace platform
