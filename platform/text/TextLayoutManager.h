#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/ObserverList.h"
#include "platform/foundation/Partitioning.h"
#include "platform/foundation/SplitVector.h"
#include "platform/text/ParagraphIndex.h"
#include "platform/text/TextLocation.h"
#include "platform/text/TextSelection.h"

#include <QRectF>

#include <functional>
#include <memory>
#include <set>
#include <optional>
#include <vector>

namespace platform {

class TextContainer;
class TextContentStorage;
class TextElement;
class TextLayoutFragment;
class TextLayoutManager;
class TextViewportLayoutController;
struct ExtraLineStyle;

/// Options of a layout fragment walk.
enum class TextLayoutFragmentEnumerationOptions : unsigned {
    none = 0,
    reverse = 1 << 0,                  ///< walk towards the document start
    estimatesSize = 1 << 1,            ///< accepted; unlaid fragments always carry estimated frames
    ensuresLayout = 1 << 2,            ///< lay out every fragment before it is handed out
    ensuresExtraLineFragment = 1 << 3, ///< accepted; the extra line fragment is always laid out with its fragment
};

enum class TextSegmentType { standard, selection, highlight };

enum class TextSegmentOptions : unsigned {
    none = 0,
    rangeNotRequired = 1 << 0,         ///< the callback gets no range
    middleFragmentsExcluded = 1 << 1,  ///< only the first and the last segment are reported
    headSegmentExtended = 1 << 2,      ///< the first segment reaches back to the line's leading edge
    tailSegmentExtended = 1 << 3,      ///< the last segment reaches on to the line's trailing edge
    upstreamAffinity = 1 << 4,         ///< an empty range at a soft line end belongs to the upper line
};

constexpr TextLayoutFragmentEnumerationOptions operator|(TextLayoutFragmentEnumerationOptions a,
                                                         TextLayoutFragmentEnumerationOptions b)
{
    return TextLayoutFragmentEnumerationOptions(unsigned(a) | unsigned(b));
}
constexpr bool hasOption(TextLayoutFragmentEnumerationOptions set, TextLayoutFragmentEnumerationOptions option)
{
    return (unsigned(set) & unsigned(option)) != 0;
}
constexpr TextSegmentOptions operator|(TextSegmentOptions a, TextSegmentOptions b)
{
    return TextSegmentOptions(unsigned(a) | unsigned(b));
}
constexpr bool hasOption(TextSegmentOptions set, TextSegmentOptions option)
{
    return (unsigned(set) & unsigned(option)) != 0;
}

/// Makes the layout fragments of a layout manager. Without a delegate the manager makes plain
/// TextLayoutFragments.
class TextLayoutManagerDelegate {
public:
    virtual ~TextLayoutManagerDelegate() = default;
    /// A new fragment for `element`, which starts at `location`. Returning null makes a plain one.
    virtual std::shared_ptr<TextLayoutFragment> textLayoutFragmentForLocation(TextLayoutManager& manager,
                                                                               TextLocation location,
                                                                               const std::shared_ptr<TextElement>& element)
        = 0;
};

/// Lays out the paragraphs of a content storage in a text container, lazily: a paragraph is laid
/// out only when a caller needs it (a fragment walk that ensures layout, ensure-layout calls, segment
/// and hit queries, the viewport). Paragraphs not laid out carry estimated heights; laying one out
/// moves the ones below it. Frames are in text-container coordinates (y downward). Colours are
/// resolved when a paragraph is laid out; a change of the appearance invalidates every paragraph.
class TextLayoutManager {
public:
    /// The callback of a segment walk: the segment's range (absent with rangeNotRequired), its
    /// frame in container coordinates, its baseline from the frame's top and the container.
    /// Returning false stops the walk.
    using SegmentCallback = std::function<bool(std::optional<TextRange>, QRectF, qreal, TextContainer*)>;

    TextLayoutManager();
    ~TextLayoutManager();
    TextLayoutManager(const TextLayoutManager&) = delete;
    TextLayoutManager& operator=(const TextLayoutManager&) = delete;

    /// The content storage this manager lays out (set by TextContentStorage::addTextLayoutManager).
    TextContentStorage* textContentManager() const { return storage_; }

    TextContainer* textContainer() const { return container_.get(); }
    /// Makes `container` the one this manager lays out in; every paragraph is laid out anew.
    void setTextContainer(std::shared_ptr<TextContainer> container);

    TextLayoutManagerDelegate* delegate() const { return delegate_; }
    /// Sets the fragment maker (not owned; the caller keeps it alive while it is set).
    void setDelegate(TextLayoutManagerDelegate* delegate) { delegate_ = delegate; }

    /// The whole document of the content storage (the empty range at 0 without one).
    TextRange documentRange() const;

    /// Lays out every paragraph that `range` touches (the one holding its location when empty).
    void ensureLayoutForRange(const TextRange& range);
    /// Lays out every paragraph whose frame meets `bounds` (container coordinates), walking down
    /// from the paragraph at the bounds' top (found by y in log n): the paragraphs above it are
    /// not laid out, so making the visible area ready costs what is visible.
    void ensureLayoutForBounds(const QRectF& bounds);
    /// Marks the paragraphs that `range` touches as needing layout; their fragments stay.
    void invalidateLayoutForRange(const TextRange& range);

    /// Walks the fragments from the one holding `location` (the document start, or its end for a
    /// reverse walk, when absent), handing each to `block` until it returns false. Returns the
    /// location the walk ended at (the end of the last fragment handed out, its start when
    /// walking in reverse), or nothing when no fragment was handed out.
    /// The document end is held by the last fragment only when a line of that fragment stands
    /// there: the extra line after a final line break, or the one line of the empty document.
    /// So a forward walk from the end of any other text hands out nothing (no fragment follows
    /// the last one), while a reverse walk from the end always starts with the last fragment.
    std::optional<TextLocation> enumerateTextLayoutFragments(std::optional<TextLocation> location,
                                                             TextLayoutFragmentEnumerationOptions options,
                                                             const std::function<bool(TextLayoutFragment&)>& block);
    /// The laid-out fragment whose frame holds `point` vertically, or null outside every frame.
    /// Found by y in log n; only that fragment is laid out, so a walk that should start at the
    /// viewport starts at this fragment's location.
    TextLayoutFragment* textLayoutFragmentForPosition(QPointF point);
    /// The laid-out fragment holding `location` (the last one for the document end).
    TextLayoutFragment* textLayoutFragmentForLocation(TextLocation location);

    /// Reports the segments of `range` line by line: standard segments cover the characters,
    /// selection segments also run to the line's trailing edge where the range goes on past the
    /// line. An empty range gives one caret segment of width 0, on the extra line fragment at the
    /// end of a text that ends with a line break.
    void enumerateTextSegments(const TextRange& range, TextSegmentType type, TextSegmentOptions options,
                               const SegmentCallback& callback);

    /// The selections of the text view that shows this manager.
    const std::vector<TextSelection>& textSelections() const { return selections_; }
    void setTextSelections(std::vector<TextSelection> selections) { selections_ = std::move(selections); }

    /// The controller that lays out and reports the visible fragments.
    TextViewportLayoutController* textViewportLayoutController() const { return viewportController_.get(); }

    /// The area the whole text takes in the container, with estimates for paragraphs not laid out.
    QRectF usageBoundsForTextContainer();

    /// Attributes kept by the layout manager for drawing only (spelling marks), not in the text.
    void addRenderingAttribute(const QString& key, const AttributeValue& value, const TextRange& range);
    void removeRenderingAttribute(const QString& key, const TextRange& range);
    /// The rendering attributes at the document offset `offset`.
    Attributes renderingAttributesAt(qsizetype offset) const;

    /// The attributes that runs carrying a link are drawn with, laid over their own; the text
    /// keeps its attributes. Setting different ones lays every paragraph out again.
    const Attributes& linkTextAttributes() const { return linkTextAttributes_; }
    void setLinkTextAttributes(const Attributes& attributes);

    /// Observers called after edits or a container change invalidated layout. Returns a token.
    int addLayoutInvalidationObserver(std::function<void()> observer);
    void removeLayoutInvalidationObserver(int token);

    /// How many paragraphs have been laid out since the manager was made (for diagnostics).
    qint64 paragraphLayoutCount() const { return layoutCount_; }

private:
    friend class TextContainer;
    friend class TextContentStorage;
    friend class TextLayoutFragment;
    friend class TextViewportLayoutController;

    struct Slot {
        std::shared_ptr<TextLayoutFragment> fragment;
        qreal height = 0;
        bool laidOut = false;
        bool forced = false; ///< invalidated on request: laid out anew even when its inputs are the same
        qreal countedWidth = -1; ///< the used width this slot holds in usedWidths_, -1 for none
    };
    struct RenderingRun {
        Range range;
        QString key;
        AttributeValue value;
    };

    void attach(TextContentStorage* storage);
    void detach();
    void resetSlots();
    void paragraphsChanged(const ParagraphIndex::Change& change, qsizetype delta);
    void paragraphsRestyled(qsizetype first, qsizetype last);
    void containerChanged();
    void invalidateFragment(const TextLayoutFragment& fragment);
    void notifyInvalidation();

    qsizetype slotCount() const { return slots_.size(); }
    TextLayoutFragment& fragmentAt(qsizetype index);
    void layoutSlot(qsizetype index);
    qreal topOf(qsizetype index);
    qsizetype slotIndexForY(qreal y);
    qsizetype slotIndexForOffset(qsizetype offset) const;
    qsizetype slotIndexOf(const TextLayoutFragment& fragment) const;
    QRectF frameOf(const TextLayoutFragment& fragment);
    qreal estimatedHeight(qsizetype length) const;
    qreal containerWidth() const;
    qreal padding() const;
    std::optional<ExtraLineStyle> extraLineFor(qsizetype index, TextLayoutFragment& fragment) const;
    void setSlotHeight(qsizetype index, qreal height);
    /// Counts `width` for the slot in the widest-line bookkeeping (-1: nothing).
    void setCountedWidth(Slot& slot, qreal width);
    /// Marks slot `index` as needing layout.
    void markNeedsLayout(qsizetype index);

    TextContentStorage* storage_ = nullptr;
    std::shared_ptr<TextContainer> container_;
    TextLayoutManagerDelegate* delegate_ = nullptr;
    std::unique_ptr<TextViewportLayoutController> viewportController_;
    std::vector<TextSelection> selections_;
    std::vector<RenderingRun> renderingRuns_;
    Attributes linkTextAttributes_;
    std::vector<std::pair<int, std::function<void()>>> observers_;
    ObserverToken appearanceObservation_;
    int nextObserverToken_ = 1;

    // One slot per paragraph, and the partition of the container's height into their heights:
    // an edit costs what it touches, and the paragraph at a y is a binary search.
    SplitVector<Slot> slots_;
    Partitioning<qreal> tops_;
    // The used widths of the laid-out paragraphs, for the widest line without a walk over them all.
    std::multiset<qreal> usedWidths_;
    // Running averages from laid-out paragraphs, for the estimates of the others.
    qreal estimatedLineHeight_ = 0;
    qreal estimatedCharWidth_ = 0;
    qint64 layoutCount_ = 0;
};

} // namespace platform
