/*
 * Keeps the platform's caret views in step with the laid out text: hidden while text is selected
 * or a block formula covers the line, shortened where such a formula is drawn with an offset, and
 * moved to the empty line after a closing line break. An insertion point update adjusts visibility
 * and height at once, then queues the tracking step. Tracking also observes the first caret view's
 * frame, so a frame set by the platform runs both steps again. Both methods that set a frame raise
 * isApplyingCaretShift meanwhile, and the observer ignores changes made under it.
 */
#include "MarkdownEngine/NativeTextView.h"

#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/StringRules.h"
#include "platform/foundation/TextStorage.h"
#include "platform/text/TextContentStorage.h"
#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/TextInsertionIndicator.h"

#include <cmath>
#include <typeinfo>

namespace md {

using platform::Range;

namespace {

// Exactly the platform's caret views; subclasses draw something else.
std::vector<platform::View*> insertionIndicators(const platform::View& view)
{
    std::vector<platform::View*> found;
    for (platform::View* sub : view.subviews()) {
        if (typeid(*sub) == typeid(platform::TextInsertionIndicator))
            found.push_back(sub);
    }
    return found;
}

} // namespace

void NativeTextView::updateInsertionPointStateAndRestartTimer(bool restartFlag)
{
    platform::TextView::updateInsertionPointStateAndRestartTimer(restartFlag);
    adjustInsertionIndicators();
    // Tracking runs from the main queue, after this update has returned. The view goes in as a
    // QPointer because it may be destroyed before then.
    platform::MainQueue::async(QPointer<NativeTextView>(this), [](NativeTextView& view) { view.trackInsertionIndicator(); });
}

// Reaches one verdict for all caret views from the selection and the block formulas in the caret's
// paragraph. hidden beats fit, whatever the order of the runs. A caret at the very end of the text
// (location 12 of length 12) skips the paragraph test and is shown.
void NativeTextView::adjustInsertionIndicators()
{
    const std::vector<platform::View*> indicators = insertionIndicators(*this);
    if (indicators.empty())
        return;
    bool hidden = false;
    bool fit = false;
    if (platform::TextStorage* storage = textStorage()) {
        const Range selection = selectedRange();
        const qsizetype length = storage->length();
        if (selection.length > 0 || selection.location > length) {
            hidden = true;
        } else if (selection.location < length) {
            const Range paragraph = platform::paragraphRange(storage->string(), selection.location);
            storage->enumerateAttribute(AttributeKey::latexIsBlock(), paragraph,
                                        [&](const platform::AttributeValue& value, Range run, bool& stop) {
                                            if (value.boolValue() != true)
                                                return;
                                            // An image drawn with an offset keeps a text line to
                                            // put the caret on; one without covers the line.
                                            if (!storage->attribute(AttributeKey::latexBlockOffsetY(), run.location)
                                                     .isEmpty()) {
                                                fit = true;
                                            } else {
                                                hidden = true;
                                                stop = true;
                                            }
                                        });
        }
    }
    for (platform::View* indicator : indicators) {
        if (fit && !hidden)
            fitInsertionIndicatorToLine(*indicator);
        if (indicator->isHiddenView() != hidden)
            indicator->setHidden(hidden);
    }
}

// Gives the caret view the top and height of the first text segment at the caret, keeping x and
// width. It only shortens: with a segment 17 high, a caret of 40 becomes 17, while one of 18 stays
// because 17 + 1 reaches it. After a fit the heights agree, so a repeated call stops at that test.
void NativeTextView::fitInsertionIndicatorToLine(platform::View& indicator)
{
    platform::TextLayoutManager* layout = textLayoutManager();
    platform::TextContentStorage* content = layout ? layout->textContentManager() : nullptr;
    if (!content)
        return;
    const platform::TextLocation location(selectedRange().location);
    std::optional<QRectF> segment;
    layout->enumerateTextSegments(platform::TextRange(location), platform::TextSegmentType::standard,
                                  platform::TextSegmentOptions::rangeNotRequired,
                                  [&](std::optional<platform::TextRange>, QRectF frame, qreal, platform::TextContainer*) {
                                      segment = frame;
                                      return false;
                                  });
    const QRectF current = indicator.frame();
    if (!segment || segment->height() <= 0 || segment->height() + 1 >= current.height())
        return;
    // Without the flag, the observer set up in trackInsertionIndicator would answer this change by
    // starting another adjustment.
    isApplyingCaretShift = true;
    indicator.setFrame(QRectF(current.x(), segment->y(), current.width(), segment->height()));
    isApplyingCaretShift = false;
}

void NativeTextView::trackInsertionIndicator()
{
    const std::vector<platform::View*> indicators = insertionIndicators(*this);
    // Renews the observation only when the first caret view is a different one, so repeated calls
    // do not stack observers.
    if (!indicators.empty() && indicators.front() != observedCaretIndicator.data()) {
        caretIndicatorObservation.reset();
        observedCaretIndicator = indicators.front();
        QPointer<NativeTextView> weakSelf(this);
        caretIndicatorObservation = indicators.front()->observeFrame([weakSelf] {
            if (!weakSelf || weakSelf->isApplyingCaretShift)
                return;
            weakSelf->adjustInsertionIndicators();
            weakSelf->trackInsertionIndicator();
        });
    }

    // After a final line break the caret belongs at the top of the empty last line.
    platform::TextStorage* storage = textStorage();
    platform::View* indicator = observedCaretIndicator.data();
    platform::TextLayoutManager* layout = textLayoutManager();
    if (!storage || !indicator || !layout || !layout->textContentManager())
        return;
    const QString& text = storage->string();
    const Range selection = selectedRange();
    if (selection.length != 0 || text.isEmpty() || selection.location != text.size() || !text.endsWith(u'\n'))
        return;
    // With 20 units of text the caret is at 20 and the line feed at 19. The fragment is looked up
    // by the line feed, since no character follows the caret.
    const qsizetype lineFeed = text.size() - 1;
    platform::TextLayoutFragment* fragment = nullptr;
    layout->enumerateTextLayoutFragments(platform::TextLocation(lineFeed),
                                         platform::TextLayoutFragmentEnumerationOptions::ensuresLayout,
                                         [&](platform::TextLayoutFragment& found) {
                                             fragment = &found;
                                             return false;
                                         });
    if (!fragment || fragment->textLineFragments().empty())
        return;
    const std::vector<platform::TextLineFragment>& lines = fragment->textLineFragments();
    // The caret goes below the last line that has characters; measuring from an empty line
    // fragment after it would place the caret too low. If no line has characters, the last one
    // stands.
    const platform::TextLineFragment* line = &lines.back();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->characterRange().length > 0) {
            line = &*it;
            break;
        }
    }
    const std::optional<platform::ParagraphStyle> style
        = storage->attribute(platform::AttributeName::paragraphStyle, lineFeed).paragraphStyleValue();
    // Line bounds are relative to the fragment, hence the sum: fragment top 100, line bottom 20,
    // spacing 8 and inset 5 give y 133.
    const double y = fragment->layoutFragmentFrame().top() + line->typographicBounds().bottom()
        + (style ? style->paragraphSpacing : 0) + textContainerInset().height();
    const QRectF current = indicator->frame();
    // A caret within half a unit counts as placed, so small rounding differences do not move it
    // again on each pass.
    if (std::abs(current.y() - y) < 0.5)
        return;
    isApplyingCaretShift = true;
    indicator->setFrame(QRectF(current.x(), y, current.width(), current.height()));
    isApplyingCaretShift = false;
}

} // namespace md
