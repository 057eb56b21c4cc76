/*
 * Paints find matches as background colors in the text storage, brings the requested one into
 * view, and later removes the colors without moving what the user is reading. A find request is
 * checked as a whole before any attribute changes, then the text is laid out and the target
 * revealed. Clearing notes a text location and an offset first, removes the colors, lays out again
 * and scrolls back to the same spot. Fragment frames are relative to the text view, so its
 * vertical position is added before they are compared with the clip view.
 */
#include "MarkdownEngine/NativeTextViewCoordinator.h"

#include "MarkdownEngine/ClampedScrollView.h"
#include "platform/foundation/TextStorage.h"
#include "platform/text/TextContentStorage.h"
#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/ScrollView.h"

#include <cmath>

namespace md {

using platform::Range;

namespace {

// The stored type must be exactly Range. Calling value() on another type would give a default
// Range, which could not be told from a real one.
std::optional<Range> rangeValue(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<Range>())
        return std::nullopt;
    return value.value<Range>();
}

std::optional<qlonglong> integerValue(const QVariant &value)
{
    // Only these integer types are accepted, so a string or a floating-point number is not
    // silently converted into an index.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::Long:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

// The callback returns false to stop at the first fragment, and the result is null if there is
// none. Layout is ensured, so its frame can be used for scrolling. The pointer belongs to the
// layout manager and is meant for immediate use.
platform::TextLayoutFragment *firstFragmentFrom(platform::TextLayoutManager &layout, platform::TextLocation location)
{
    platform::TextLayoutFragment *first = nullptr;
    layout.enumerateTextLayoutFragments(location, platform::TextLayoutFragmentEnumerationOptions::ensuresLayout,
                                        [&](platform::TextLayoutFragment &fragment) {
                                            first = &fragment;
                                            return false;
                                        });
    return first;
}

void ensureWholeLayout(platform::TextView &view)
{
    if (platform::TextLayoutManager *layout = view.textLayoutManager())
        layout->ensureLayoutForRange(layout->documentRange());
}

} // namespace

void NativeTextViewCoordinator::handleFindScrollToRange(const platform::Notification &notification)
{
    showFindMatches(notification);
}

void NativeTextViewCoordinator::handleFindClearHighlights(const platform::Notification &) { clearFindHighlights(); }

void NativeTextViewCoordinator::showFindMatches(const platform::Notification &notification)
{
    platform::TextView *view = textView.data();
    if (!view)
        return;
    // The target range, current index and list of ranges must all be there with the right types.
    // Otherwise the request is dropped and earlier highlights stay.
    const std::optional<Range> target = rangeValue(notification.userInfo.value(QStringLiteral("range")));
    const std::optional<qlonglong> currentIndex = integerValue(notification.userInfo.value(QStringLiteral("currentIndex")));
    const QVariant all = notification.userInfo.value(QStringLiteral("allRanges"));
    if (!target || !currentIndex || all.typeId() != QMetaType::QVariantList)
        return;
    // The list is unpacked before the storage is touched, so one bad entry ends the request
    // without leaving half the matches painted.
    std::vector<Range> matches;
    for (const QVariant &entry : all.toList()) {
        const std::optional<Range> match = rangeValue(entry);
        if (!match)
            return;
        matches.push_back(*match);
    }

    platform::TextStorage &storage = *view->textStorage();
    const qsizetype length = storage.length();
    // The removal and all additions form one editing group, so the storage processes them
    // together. Clearing the whole text needs no record of where earlier matches were.
    storage.beginEditing();
    storage.removeAttribute(platform::AttributeName::backgroundColor, Range(0, length));
    const platform::Color other = configuration.theme.findMatchHighlight.withAlpha(configuration.markers.findMatchHighlightAlpha);
    const platform::Color current = configuration.theme.findCurrentMatchHighlight;
    for (size_t i = 0; i < matches.size(); ++i) {
        // A match outside the current text is skipped, but it still uses up its index. That keeps
        // currentIndex in step with the list as it was sent.
        const Range match = matches[i];
        if (match.location < 0 || match.length < 0 || match.end() > length)
            continue;
        storage.addAttribute(platform::AttributeName::backgroundColor,
                             platform::AttributeValue(qlonglong(i) == *currentIndex ? current : other), match);
    }
    storage.endEditing();
    ensureWholeLayout(*view);

    // The target is checked separately from the matches. If it no longer fits the text, the
    // highlights remain and only the scrolling is left out.
    if (target->location < 0 || target->end() > length)
        return;
    platform::TextLayoutManager *layout = view->textLayoutManager();
    platform::ScrollView *scroll = view->enclosingScrollView();
    // With a reading width set, the scroll position is computed from the target's fragment. If a
    // part needed for that is missing, or no fragment is found, the text view's own scrolling
    // takes over.
    if (configuration.readingWidth && layout && scroll && layout->textContentManager()) {
        if (platform::TextLayoutFragment *fragment = firstFragmentFrom(*layout, platform::TextLocation(target->location))) {
            revealFindMatch(*fragment, *scroll, *view);
            return;
        }
    }
    view->scrollRangeToVisible(*target);
}

void NativeTextViewCoordinator::revealFindMatch(platform::TextLayoutFragment &fragment, platform::ScrollView &scroll,
                                                platform::TextView &view)
{
    platform::ClipView *clip = scroll.contentView();
    const QRectF frame = fragment.layoutFragmentFrame().translated(0, view.frame().y());
    // The top inset covers part of the clip view, so the visible area starts below it. With bounds
    // from 100 to 600 and an inset of 20, a fragment must lie between 120 and 600 to be left
    // alone.
    const double top = scroll.contentInsets().top;
    const QRectF bounds = clip->bounds();
    if (frame.top() >= bounds.y() + top && frame.bottom() <= bounds.y() + bounds.height())
        return;
    // The match's line comes to rest a fifth of the visible height below the top.
    clip->scrollToPoint(QPointF(bounds.x(), frame.top() - top - 0.2 * bounds.height()));
    scroll.reflectScrolledClipView(clip);
    // The computed point can lie above the document: a fragment at 10 with no inset and a height
    // of 500 gives -90. The clamp call is made where the scroll view offers it.
    if (auto *clamped = dynamic_cast<ClampedScrollView *>(&scroll))
        clamped->clampScrollPosition();
}

void NativeTextViewCoordinator::clearFindHighlights()
{
    platform::TextView *view = textView.data();
    if (!view)
        return;
    platform::ScrollView *scroll = view->enclosingScrollView();
    const double clipY = scroll ? scroll->contentView()->bounds().y() : 0;
    const double top = scroll ? scroll->contentInsets().top : 0;
    const double textViewY = view->frame().y();
    platform::TextLayoutManager *layout = view->textLayoutManager();

    // The first fragment at the top of the visible area, and how far into it the view reads.
    std::optional<platform::TextLocation> anchor;
    double offset = 0;
    if (layout) {
        const double visibleTop = clipY + top;
        layout->enumerateTextLayoutFragments(layout->documentRange().location(),
                                             platform::TextLayoutFragmentEnumerationOptions::ensuresLayout,
                                             [&](platform::TextLayoutFragment &fragment) {
                                                 const QRectF frame = fragment.layoutFragmentFrame().translated(0, textViewY);
                                                 // Fragments that end above the visible top are
                                                 // passed over; the first one reaching it becomes the
                                                 // anchor and ends the enumeration.
                                                 if (frame.bottom() < visibleTop)
                                                     return true;
                                                 anchor = fragment.rangeInElement().location();
                                                 // The offset is negative when the fragment starts
                                                 // below the visible top, for instance while the
                                                 // header is showing. The later sum works for either
                                                 // sign.
                                                 offset = visibleTop - frame.top();
                                                 return false;
                                             });
    }
    platform::TextStorage &storage = *view->textStorage();
    storage.removeAttribute(platform::AttributeName::backgroundColor, Range(0, storage.length()));
    ensureWholeLayout(*view);

    if (!anchor || !layout || !scroll)
        return;
    // The fragment is looked up again from its text location, because the new layout may have
    // moved or replaced the earlier one.
    platform::TextLayoutFragment *fragment = firstFragmentFrom(*layout, *anchor);
    if (!fragment)
        return;
    platform::ClipView *clip = scroll->contentView();
    // Reverses the offset calculation with the new frame. With text view y 0, inset 20 and clip y
    // 280, the visible top is 300; a fragment at 270 gives offset 30. If it now starts at 262, the
    // target is 262 + 30 - 20 = 272.
    const double target = fragment->layoutFragmentFrame().top() + textViewY + offset - top;
    if (std::abs(clip->bounds().y() - target) > 0.5) {
        clip->scrollToPoint(QPointF(clip->bounds().x(), target));
        scroll->reflectScrolledClipView(clip);
    }
}

} // namespace md
