/*
 * Connects the coordinator to notifications and adapts the text view's checking features to the
 * caret's surroundings. Bus requests arrive by name and are routed to the matching handler, while
 * an appearance change restyles the whole text. The spelling policy combines preferences captured
 * from the view with the kind of token at the caret. Registration can be repeated after the
 * configuration changes, because old observers are dropped first, and removeObservers ends them
 * together.
 */
#include "MarkdownEngine/NativeTextViewCoordinator.h"

#include "MarkdownEngine/MarkdownEditorServices.h"

#include <algorithm>

namespace md {

using platform::Range;

void NativeTextViewCoordinator::applySpellCheckingPolicy(platform::TextView &view, qsizetype caret,
                                                         const ParsedDocument &document)
{
    const bool inLink = std::any_of(document.tokens.begin(), document.tokens.end(), [caret](const MarkdownToken &t) {
        const bool linkKind = t.kind == MarkdownTokenKind::link || t.kind == MarkdownTokenKind::wikiLink
            || t.kind == MarkdownTokenKind::imageEmbed;
        // The end is exclusive here, so a caret just behind a link is outside it. A link at 4 with
        // length 8 covers carets 4 to 11, and checking is back on at 12.
        return linkKind && t.range.location <= caret && caret < t.range.end();
    });
    const bool disabled = inLink || MarkdownToken::anyContains(caret, document.codeTokens)
        || MarkdownToken::anyContains(caret, document.latexTokens);
    // The setters run only when the answer changes, not on every caret move. An empty cache equals
    // neither true nor false, so the first call after a reset goes through.
    if (cachedSpellingDisabled == disabled)
        return;
    cachedSpellingDisabled = disabled;
    // Outside links, code and LaTeX these three return to what the user had chosen, not simply to
    // on. Quote substitution follows the caret alone, and dash substitution stays off everywhere.
    view.setAutomaticSpellingCorrectionEnabled(!disabled && userPrefersAutomaticSpellingCorrection);
    view.setContinuousSpellCheckingEnabled(!disabled && userPrefersContinuousSpellChecking);
    view.setGrammarCheckingEnabled(!disabled && userPrefersGrammarChecking);
    view.setAutomaticQuoteSubstitutionEnabled(!disabled);
    view.setAutomaticDashSubstitutionEnabled(false);
}

// Call this while the view still holds the user's own settings. applySpellCheckingPolicy writes to
// the same settings, so capturing with the caret in code would record its "off" values as the
// preference. Resetting the cache makes the next policy call apply the new values.
void NativeTextViewCoordinator::captureSpellCheckingPreferences(platform::TextView &view)
{
    userPrefersContinuousSpellChecking = view.isContinuousSpellCheckingEnabled();
    userPrefersGrammarChecking = view.isGrammarCheckingEnabled();
    userPrefersAutomaticSpellingCorrection = view.isAutomaticSpellingCorrectionEnabled();
    cachedSpellingDisabled.reset();
    if (onSpellCheckingPolicyChanged) {
        onSpellCheckingPolicyChanged(SpellCheckingPolicy{userPrefersContinuousSpellChecking,
                                                         userPrefersGrammarChecking,
                                                         userPrefersAutomaticSpellingCorrection});
    }
}

void NativeTextViewCoordinator::registerAppearanceObserver()
{
    const std::shared_ptr<SyntaxHighlighter> &highlighter = configuration.services.syntaxHighlighter;
    const std::optional<QString> wanted = highlighter ? highlighter->appearanceChangeNotification() : std::nullopt;
    // Already observing the wanted name, so the registration is kept. A changed name, or a
    // highlighter that no longer gives one, goes on to drop the old observer.
    if (registeredAppearanceObserverName && registeredAppearanceObserverName == wanted)
        return;
    if (registeredAppearanceObserverName) {
        appearanceObserver.reset();
        registeredAppearanceObserverName.reset();
    }
    if (!wanted)
        return;
    // The coordinator owns the token, so the observation cannot outlive it.
    appearanceObserver = platform::NotificationCenter::defaultCenter().addObserver(
        *wanted, nullptr, [this](const platform::Notification &notification) { handleAppearanceChange(notification); });
    registeredAppearanceObserverName = wanted;
}

void NativeTextViewCoordinator::registerBusObservers()
{
    // Dropping the earlier tokens first keeps a second registration from handling each request
    // twice.
    busObservers.clear();
    const MarkdownEditorBus &bus = configuration.services.bus;
    for (const std::optional<QString> &name : {bus.applyBoldRequest, bus.applyItalicRequest, bus.applyHeadingRequest,
                                               bus.findScrollToRange, bus.findClearHighlights}) {
        if (!name)
            continue;
        // The callback holds no ownership, so it does not keep the coordinator alive.
        // weak_from_this needs a shared_ptr owner at this point; without one the lock fails and
        // requests are ignored.
        std::weak_ptr<NativeTextViewCoordinator> weakSelf = weak_from_this();
        busObservers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            *name, nullptr, [weakSelf, name = *name](const platform::Notification &notification) {
                // The locked pointer keeps the coordinator alive through both calls, even if a
                // handler releases its last other owner. The external handler runs second and so
                // sees the request already carried out.
                const auto self = weakSelf.lock();
                if (!self)
                    return;
                self->handleBusRequest(name, notification);
                if (self->busRequestHandler)
                    self->busRequestHandler(name, notification);
            }));
    }
}

void NativeTextViewCoordinator::handleBusRequest(const QString &name, const platform::Notification &notification)
{
    // Names are compared with the current configuration, while the callback passes the name it was
    // registered under. After the bus names change, registerBusObservers has to run again or the
    // old names match nothing here. An unset name never equals a request.
    const MarkdownEditorBus &bus = configuration.services.bus;
    if (name == bus.applyBoldRequest)
        handleBoldNotification(notification);
    else if (name == bus.applyItalicRequest)
        handleItalicNotification(notification);
    else if (name == bus.applyHeadingRequest)
        handleHeadingNotification(notification);
    else if (name == bus.findScrollToRange)
        handleFindScrollToRange(notification);
    else if (name == bus.findClearHighlights)
        handleFindClearHighlights(notification);
}

void NativeTextViewCoordinator::removeObservers()
{
    appearanceObserver.reset();
    // The name must go together with the token. If it stayed, registerAppearanceObserver would
    // take the observer for still active and return early.
    registeredAppearanceObserverName.reset();
    busObservers.clear();
    removeWritingToolsUndoObservers();
}

void NativeTextViewCoordinator::handleAppearanceChange(const platform::Notification &notification)
{
    platform::TextView *view = textView.data();
    if (!view)
        return;
    // Text views post it about themselves; another editor's post is not ours to answer.
    if (notification.object && notification.object != static_cast<const void *>(view))
        return;
    // An empty text has no range to restyle. Otherwise the whole text is done, since a new
    // appearance can affect colors anywhere in it.
    if (!view->string().isEmpty())
        restyleRanges({Range(0, view->string().size())}, *view);
}

} // namespace md
