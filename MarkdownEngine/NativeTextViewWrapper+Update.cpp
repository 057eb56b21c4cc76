/*
 * Carries the wrapper's values into the live text view, cheap settings first and full restyling
 * last. The coordinator remembers what was applied before, and comparing against it decides which
 * steps run. A Writing Tools session on the same document, a pending inline replacement, or
 * unchanged text and font each end the pass early, so the order of these checks matters. What gets
 * past them is measured, formatted in full and measured again.
 */
#include "MarkdownEngine/NativeTextViewWrapper.h"

#include "MarkdownEngine/ClampedScrollView.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewContainer.h"
#include "platform/foundation/MainQueue.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/UndoManager.h"

#include <QColor>

#include <cmath>

namespace md {

namespace {

void clamp(platform::ScrollView &scrollView)
{
    if (auto *clamped = dynamic_cast<ClampedScrollView *>(&scrollView))
        clamped->clampScrollPosition();
}

// Clamping follows sizing because a frame that became shorter can leave the scroll position beyond
// the new end of the text.
void measure(NativeTextView &textView, platform::ScrollView &scrollView)
{
    textView.updateManagedFrameSize(&scrollView, textView.frame().width(), true, QStringLiteral("?"));
    clamp(scrollView);
}

} // namespace

void NativeTextViewWrapper::updateNSView(platform::ScrollView &scrollView, Context &context) const
{
    auto *container = dynamic_cast<NativeTextViewContainer *>(scrollView.documentView());
    if (!container || !container->textView)
        return;
    NativeTextView &textView = *container->textView;
    NativeTextViewCoordinator &coordinator = context.coordinator;
    updateHeader(textView, context);

    const bool sameDocument = coordinator.documentId && *coordinator.documentId == documentId;
    // During a session on the same document everything below is skipped, so the text and styling
    // stay untouched while Writing Tools edits; only the header has been updated by then. When the
    // document differs, the flag is dropped and the pass goes on to show the new one.
    if (textView.isWritingToolsActive() || coordinator.isWritingToolsActive) {
        if (sameDocument)
            return;
        coordinator.isWritingToolsActive = false;
    }

    textView.onPasteImage = onPasteImage;
    textView.updatePlaceholder(placeholder);

    const ScrollersPolicy &scrollers = configuration.scrollers;
    if (scrollView.hasVerticalScroller() != scrollers.hasVerticalScroller)
        scrollView.setHasVerticalScroller(scrollers.hasVerticalScroller);
    if (scrollView.hasHorizontalScroller() != scrollers.hasHorizontalScroller)
        scrollView.setHasHorizontalScroller(scrollers.hasHorizontalScroller);
    if (scrollView.autohidesScrollers() != scrollers.autohidesScrollers)
        scrollView.setAutohidesScrollers(scrollers.autohidesScrollers);

    const QSizeF inset = textView.textContainerInset();
    const TextInsets &wanted = configuration.textInsets;
    // Differences up to half a point count as equal: a wanted 10 against a current 10.4 is left
    // alone, against 10.6 the inset is set again.
    if (std::abs(inset.width() - wanted.horizontal) > 0.5 || std::abs(inset.height() - wanted.vertical) > 0.5) {
        textView.setTextContainerInset(QSizeF(wanted.horizontal, wanted.vertical));
        // The label was placed at the old inset just above; it moves with the text.
        textView.updatePlaceholder(placeholder);
    }

    const MarkdownEditorServices &services = configuration.services;
    const std::optional<QVariant> imageFingerprint
        = services.images ? std::optional<QVariant>(services.images->fingerprint()) : std::nullopt;
    const std::optional<QVariant> wikiFingerprint
        = services.wikiLinks ? std::optional<QVariant>(services.wikiLinks->fingerprint()) : std::nullopt;
    // A fingerprint not stored yet counts as a change, whatever the service reports now.
    const bool imagesChanged = !coordinator.lastImageFingerprint || coordinator.lastImageFingerprint != imageFingerprint;
    const bool wikiChanged = !coordinator.lastWikiFingerprint || coordinator.lastWikiFingerprint != wikiFingerprint;
    if (imagesChanged || wikiChanged) {
        coordinator.lastImageFingerprint = imageFingerprint;
        coordinator.lastWikiFingerprint = wikiFingerprint;
        // Only the services are replaced, in both the coordinator's and the text view's
        // configuration; other settings there stay as they were. The observers are registered
        // again afterwards because their names come from that configuration.
        coordinator.configuration.services = services;
        coordinator.registerBusObservers();
        coordinator.registerAppearanceObserver();
        MarkdownEditorConfiguration textViewConfiguration = textView.configuration;
        textViewConfiguration.services = services;
        textView.setConfiguration(textViewConfiguration);
        if (imagesChanged) {
            if (platform::TextLayoutManager *layout = textView.textLayoutManager())
                layout->invalidateLayoutForRange(layout->documentRange());
        }
        if (!textView.string().isEmpty())
            coordinator.restyleRanges({platform::Range(0, textView.string().size())}, textView);
    }

    textView.setEditable(isEditable);
    textView.setSelectable(true);
    textView.setInsertionPointColor(isEditable ? coordinator.configuration.theme.bodyText.toQColor()
                                               : QColor(Qt::transparent));

    // Compared here, before the coordinator's font fields are overwritten further down; after that
    // point the change could no longer be seen.
    const bool fontChanged = coordinator.fontName != fontName || coordinator.fontSize != fontSize;
    const QString hostText = text.get();

    if (const std::optional<InlineReplacementRequest> request = pendingInlineReplacement.get()) {
        // A text the host has just given is not the one the request was made against: it is
        // shown by a later update instead, and the request is dropped.
        const bool hostTextChanged = hostText != coordinator.lastSyncedText;
        if (request->documentId == documentId && coordinator.lastAppliedInlineReplacementID != request->id
            && !hostTextChanged)
            coordinator.applyInlineReplacement(*request, textView);
        // Clearing happens in a later main-queue turn, and only if the binding still holds this
        // id. If request A was handled and B arrives before the block runs, B stays pending.
        // Passes that still see A until then do not apply it twice, thanks to the recorded id.
        platform::MainQueue::async([binding = pendingInlineReplacement, id = request->id] {
            const std::optional<InlineReplacementRequest> held = binding.get();
            if (held && held->id == id)
                binding.set(std::nullopt);
        });
        return;
    }

    if (coordinator.didInitialFormatting && hostText == coordinator.lastSyncedText && !fontChanged)
        return;

    platform::ClipView *clip = scrollView.contentView();
    // State tied to the previous document goes before the new text is shown: undo records,
    // formatting flags and table overlays. The scroll origin is the negative top inset, so with an
    // inset of 40 the view starts at y = -40 and the first line sits below the inset.
    if (!sameDocument) {
        coordinator.documentId = documentId;
        if (platform::UndoManager *undo = textView.undoManager())
            undo->removeAllActions();
        coordinator.didInitialFormatting = false;
        coordinator.didEnsureLayoutForCurrentDocument = false;
        coordinator.isImageEmbedActive = false;
        textView.removeAllWideTableOverlays();
        clip->scrollToPoint(QPointF(0, -scrollView.contentInsets().top));
        scrollView.reflectScrolledClipView(clip);
        clamp(scrollView);
    }

    const platform::Font baseFont = font(fontName, fontSize);
    textView.setFont(baseFont);
    textView.baseFont = baseFont;
    measure(textView, scrollView);
    coordinator.fontName = fontName;
    coordinator.fontSize = fontSize;

    // Uses the comparison made at the start of the pass, since the coordinator's documentId
    // already equals the new one here. Styling can change line heights, hence the second
    // measurement.
    coordinator.applyFullFormatting(textView, hostText, !sameDocument);
    measure(textView, scrollView);
    textView.updatePlaceholderVisibility();

    // Runs after this pass, when either object may be gone: the queue holds the coordinator weakly
    // and the text view is checked through a QPointer. The null token list makes it report from
    // the code blocks cached earlier.
    QPointer<NativeTextView> weakText(&textView);
    platform::MainQueue::async(coordinator.weak_from_this(), [weakText](NativeTextViewCoordinator &alive) {
        if (weakText)
            alive.updateCodeBlockSelections(*weakText, nullptr);
    });

    coordinator.onCaretRectChange = onCaretRectChange;
    coordinator.onInlineSelectionChange = onInlineSelectionChange;
    coordinator.onCodeBlockSelectionChange = onCodeBlockSelectionChange;
    // Enables the early return for later passes with the same text and font, until the document
    // branch above clears it.
    coordinator.didInitialFormatting = true;
}

} // namespace md
