/*
 * Builds the editor's coordinator and its view tree, a clamped scroll view whose document is a
 * container around the text view. The coordinator starts as a copy of the wrapper's values; the
 * view builder then configures the text stack, loads the text, nests the views, measures them and
 * installs the observers, in that order, because resizing and measuring need the finished nesting.
 * After that the two clip handlers carry control: a resize recentres and refits the text, a scroll
 * lays out the visible band and clamps the position.
 */
#include "MarkdownEngine/NativeTextViewWrapper.h"

#include "MarkdownEngine/ClampedScrollView.h"
#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/MarkdownLayoutManagerDelegate.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewContainer.h"
#include "MarkdownEngine/WikiLinkService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/ClipView.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace md {

namespace {

// Serves as "no limit" for the text container's height and the text view's maximum size.
constexpr double largest = std::numeric_limits<double>::max();

// What the clip-frame handler keeps between calls.
struct ClipFrameState {
    // The width last acted on, not the last one seen. It starts at the clip's width at set-up, so
    // a first notification with an unchanged width does no width work.
    double lastClipWidth = 0;
};

// Handles width and height separately: a change of width affects centring and code block
// selections, while the height check runs on each call because the clip can grow taller at the
// same width.
void onClipFrameChange(ClampedScrollView &scroll, NativeTextView &textView, NativeTextViewCoordinator &coordinator,
                       const MarkdownEditorConfiguration &configuration, ClipFrameState &state)
{
    const QRectF clip = scroll.contentView()->bounds();
    // Skips sub-pixel noise without losing slow drift. From 600, a width of 600.3 is ignored and
    // the stored value stays 600, so a following 600.6 still counts as a change.
    if (std::abs(clip.width() - state.lastClipWidth) > 0.5) {
        state.lastClipWidth = clip.width();
        // A fixed reading column keeps its own width, so only its position depends on the clip.
        if (configuration.readingWidth)
            textView.centerForReadingWidth(clip.width());
        // Line breaks can depend on the width, so layout done for the old one no longer counts.
        coordinator.didEnsureLayoutForCurrentDocument = false;
        coordinator.updateCodeBlockSelections(textView, nullptr);
    }
    // The cast gives null for a missing document view or one of another type, and the height step
    // is then skipped.
    if (auto *container = dynamic_cast<NativeTextViewContainer *>(scroll.documentView())) {
        // Allows one point of slack: with a container of 800, a clip of 800.6 changes nothing and
        // one of 802 refits. The clamp follows the refit so that it works with the new size.
        if (std::abs(container->frame().height() - clip.height()) > 1) {
            textView.updateManagedFrameSize(&scroll, textView.frame().width(), true, QStringLiteral("?"));
            scroll.clampScrollPosition();
        }
    }
}

// Runs on each scroll. The visible rectangle is in view coordinates, so the container origin is
// subtracted before layout: a visible top of 500 with an origin of 20 asks for layout from 480.
void onClipBoundsChange(ClampedScrollView &scroll, NativeTextView &textView, NativeTextViewCoordinator &coordinator)
{
    // Lays out the visible band, starting at the paragraph at its top (found by y) rather than
    // walking every fragment from the document start, so a scroll in a long note costs what shows.
    if (platform::TextLayoutManager *layout = textView.textLayoutManager())
        layout->ensureLayoutForBounds(textView.visibleRect().translated(-textView.textContainerOrigin()));
    coordinator.keepWritingToolsPanelInPlace();
    // Clamping may move the content, so the caret rectangle and the code block selections are
    // reported after it.
    scroll.clampScrollPosition();
    coordinator.reportInlineCaretRect();
    coordinator.updateCodeBlockSelections(textView, nullptr);
}

} // namespace

platform::Font NativeTextViewWrapper::font(const QString &fontName, double fontSize)
{
    if (std::optional<platform::Font> named = platform::Font::named(fontName, fontSize))
        return *named;
    return platform::Font::systemFont(fontSize);
}

std::shared_ptr<NativeTextViewCoordinator> NativeTextViewWrapper::makeCoordinator() const
{
    auto coordinator = std::make_shared<NativeTextViewCoordinator>();
    coordinator->text = text;
    coordinator->isWikiLinkActive = isWikiLinkActive;
    coordinator->fontName = fontName;
    coordinator->fontSize = fontSize;
    coordinator->onLinkClick = onLinkClick;
    coordinator->onInlineSelectionChange = onInlineSelectionChange;
    // Keeps the stored form of the text, as the binding gives it, and not the display form that
    // the text view receives.
    coordinator->lastSyncedText = text.get();
    coordinator->documentId = documentId;
    coordinator->configuration = configuration;
    coordinator->registerBusObservers();
    coordinator->registerAppearanceObserver();
    // Both services may be null; the coordinator's fingerprint then keeps its initial value.
    if (configuration.services.images)
        coordinator->lastImageFingerprint = configuration.services.images->fingerprint();
    if (configuration.services.wikiLinks)
        coordinator->lastWikiFingerprint = configuration.services.wikiLinks->fingerprint();
    coordinator->onCodeBlockSelectionChange = onCodeBlockSelectionChange;
    // These three come from the same configuration fields as the text view's switches in
    // makeNSView, so the preferences and the view start in agreement.
    coordinator->userPrefersContinuousSpellChecking = configuration.spellChecking.continuousSpellChecking;
    coordinator->userPrefersGrammarChecking = configuration.spellChecking.grammarChecking;
    coordinator->userPrefersAutomaticSpellingCorrection = configuration.spellChecking.automaticSpellingCorrection;
    coordinator->onSpellCheckingPolicyChanged = onSpellCheckingPolicyChanged;
    return coordinator;
}

// The context's coordinator must already be owned by a shared_ptr. Otherwise weak_from_this gives
// an empty pointer and the handlers installed at the end do nothing.
platform::ScrollView *NativeTextViewWrapper::makeNSView(Context &context) const
{
    NativeTextViewCoordinator &coordinator = context.coordinator;

    auto *scroll = new ClampedScrollView();
    scroll->setBorderType(platform::BorderType::none);
    scroll->setHasVerticalScroller(configuration.scrollers.hasVerticalScroller);
    scroll->setHasHorizontalScroller(configuration.scrollers.hasHorizontalScroller);
    scroll->setAutohidesScrollers(configuration.scrollers.autohidesScrollers);
    scroll->setDrawsBackground(false);
    // Leaves the insets to the configured safe area alone.
    scroll->setAutomaticallyAdjustsContentInsets(false);
    const SafeAreaInsets &safe = configuration.safeAreaInsets;
    scroll->setContentInsets(platform::EdgeInsets{safe.top, safe.leading, safe.bottom, safe.trailing});

    auto *textView = new NativeTextView(QRectF());
    // Resizable only once it is inside the scroll view: sizing outside one lays out the whole
    // text (font and string changes size the view), which a long note must not pay for.
    textView->setVerticallyResizable(false);
    platform::TextContainer *textContainer = textView->textContainer();
    platform::TextLayoutManager *layoutManager = textView->textLayoutManager();
    // qFatal ends the process, so the code below can use both pointers without further checks.
    if (!textContainer || !layoutManager)
        qFatal("NSTextView did not create a TextKit 2 stack on this OS version");

    // Without padding at the line ends, the text is exactly as wide as its container, which the
    // frame width computed below relies on.
    textContainer->setLineFragmentPadding(0);
    // Tracking goes off before the size is set, since a container that follows the view would take
    // the view's width instead of the reading width.
    if (configuration.readingWidth) {
        textContainer->setWidthTracksTextView(false);
        textContainer->setSize(QSizeF(*configuration.readingWidth, largest));
    } else {
        textContainer->setWidthTracksTextView(true);
    }
    textView->setTextContainerInset(QSizeF(configuration.textInsets.horizontal, configuration.textInsets.vertical));
    // The height stays independent of the view, so text longer than the view is still laid out.
    textContainer->setHeightTracksTextView(false);

    // The layout manager is handed a raw pointer, so the coordinator's shared pointer is what
    // keeps the delegate alive.
    coordinator.layoutDelegate = std::make_shared<MarkdownLayoutManagerDelegate>();
    layoutManager->setDelegate(coordinator.layoutDelegate.get());

    textView->setConfiguration(configuration);
    coordinator.configuration = configuration;
    coordinator.registerBusObservers();
    coordinator.registerAppearanceObserver();

    textView->setInsertionPointColor(configuration.theme.bodyText.toQColor());
    textView->setEditable(isEditable);
    textView->setSelectable(true);
    textView->setRichText(true);

    // The conversion yields two parts: the display text goes into the view here, and the link
    // metadata moves to the coordinator once the views are nested.
    WikiLinkService::Conversion shown = WikiLinkService::displayText(text.get());
    textView->setString(shown.text);

    // Attached after the text is loaded, so the coordinator does not hear of the initial load as a
    // delegate.
    textView->setDelegate(&coordinator);
    textView->setMaxSize(QSizeF(largest, largest));
    textView->setPostsFrameChangedNotifications(true);
    textView->setAutoresizingMask(platform::AutoresizingMask::notSizable);
    textView->setBackgroundColor(Qt::transparent);
    textView->setDrawsBackground(false);

    const platform::Font baseFont = font(fontName, fontSize);
    textView->setFont(baseFont);
    textView->baseFont = baseFont;

    textView->setAllowsUndo(true);
    textView->setAutomaticSpellingCorrectionEnabled(configuration.spellChecking.automaticSpellingCorrection);
    textView->setContinuousSpellCheckingEnabled(configuration.spellChecking.continuousSpellChecking);
    textView->setGrammarCheckingEnabled(configuration.spellChecking.grammarChecking);
    textView->setAutomaticQuoteSubstitutionEnabled(true);
    textView->setAutomaticDataDetectionEnabled(true);
    textView->setAutomaticDashSubstitutionEnabled(false);
    textView->onPasteImage = onPasteImage;
    textView->setWritingToolsBehavior(platform::WritingToolsBehavior::complete);

    coordinator.layoutBridge = std::make_shared<LayoutBridge>(textView->sharedTextLayoutManager());
    textView->layoutBridge = coordinator.layoutBridge;

    platform::ClipView *clip = scroll->contentView();
    const QRectF clipBounds = clip->bounds();
    auto *container = new NativeTextViewContainer(QRectF(0, 0, clipBounds.width(), clipBounds.height()));
    container->setAutoresizingMask(platform::AutoresizingMask::widthSizable);
    container->setClipsToBounds(true);
    container->textView = textView;

    // The view must hold the column plus the inset on both sides: a reading width of 700 with
    // insets of 24 gives 748. Without a reading width it fills the clip.
    const double width = configuration.readingWidth
        ? *configuration.readingWidth + 2 * configuration.textInsets.horizontal
        : clipBounds.width();
    textView->setFrame(QRectF(0, 0, width, textView->frame().height()));
    container->addSubview(textView);
    scroll->setDocumentView(container);
    textView->setVerticallyResizable(true);

    // No whole-document layout here: the measure below lays out what shows and estimates the
    // rest, so a long note opens at the cost of its first screen.
    clip->scrollToPoint(QPointF(0, -scroll->contentInsets().top));
    // The scroll just made starts at minus the top inset, so an inset of 20 gives y = -20 and the
    // text begins below the inset.
    scroll->clampScrollPosition();
    scroll->reflectScrolledClipView(clip);

    coordinator.textView = textView;
    coordinator.wikiLinkMetadata = std::move(shown.metadata);
    // This callback is first handed over here; makeCoordinator does not set it.
    coordinator.onCaretRectChange = onCaretRectChange;
    coordinator.onInlineSelectionChange = onInlineSelectionChange;
    coordinator.onCodeBlockSelectionChange = onCodeBlockSelectionChange;

    textView->updateManagedFrameSize(scroll, textView->frame().width(), true, QStringLiteral("?"));
    textView->updatePlaceholder(placeholder);
    if (configuration.readingWidth)
        textView->centerForReadingWidth(clip->bounds().width());
    clip->setPostsBoundsChangedNotifications(true);

    // The handlers hold the views weakly and the coordinator weakly; the scroll view keeps the
    // observations, so they end when the views go.
    auto state = std::make_shared<ClipFrameState>(ClipFrameState{clip->bounds().width()});
    // Each QPointer reads null once its view is destroyed, so a late notification ends at the
    // check in the handler.
    QPointer<ClampedScrollView> weakScroll(scroll);
    QPointer<NativeTextView> weakText(textView);
    std::weak_ptr<NativeTextViewCoordinator> weakCoordinator = coordinator.weak_from_this();
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // The handler takes its own copy of the configuration because the wrapper may be gone when it
    // runs.
    scroll->keepObservation(center.addObserver(
        platform::View::frameDidChangeNotification, clip,
        [weakScroll, weakText, weakCoordinator, state, configuration = configuration](const platform::Notification &) {
            // The lock also keeps the coordinator alive until the handler returns.
            const auto alive = weakCoordinator.lock();
            if (weakScroll && weakText && alive)
                onClipFrameChange(*weakScroll, *weakText, *alive, configuration, *state);
        }));
    scroll->keepObservation(center.addObserver(
        platform::View::boundsDidChangeNotification, clip,
        [weakScroll, weakText, weakCoordinator](const platform::Notification &) {
            const auto alive = weakCoordinator.lock();
            if (weakScroll && weakText && alive)
                onClipBoundsChange(*weakScroll, *weakText, *alive);
        }));
    // The coordinator's own observers (appearance, bus) end with the views too, even when
    // something still holds the coordinator.
    scroll->keepObservation(platform::ObserverToken([weakCoordinator] {
        if (const auto alive = weakCoordinator.lock())
            alive->removeObservers();
    }));
    // Comes last because the header is installed only for a text view already inside its
    // container.
    updateHeader(*textView, context);
    return scroll;
}

} // namespace md
