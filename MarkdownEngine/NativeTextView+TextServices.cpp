/*
 * Adapts spelling, appearance changes and input-method composition to Markdown. Each override
 * works with the base class and, where the delegate is the engine's coordinator, uses its parsed
 * document, spelling policy and styling. Without that coordinator the spelling marks fall back to
 * scanning the text directly, and the steps that need it are skipped.
 */
#include "MarkdownEngine/NativeTextView.h"

#include "MarkdownEngine/MarkdownEditorServices.h"
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "MarkdownEngine/NativeTextViewCoordinator.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringRules.h"

#include <algorithm>

namespace md {

using platform::Range;

namespace {

// Null when there is no delegate or it is of another type, so each caller has to test the result.
NativeTextViewCoordinator *engineCoordinator(const platform::TextView &view)
{
    return dynamic_cast<NativeTextViewCoordinator *>(view.delegate());
}

} // namespace

// ---- Spelling menu ------------------------------------------------------------------------------------

void NativeTextView::toggleContinuousSpellChecking(platform::MenuItem *sender)
{
    platform::TextView::toggleContinuousSpellChecking(sender);
    reportSpellingToggle(SpellingSwitch::continuousSpellChecking);
}

void NativeTextView::toggleGrammarChecking(platform::MenuItem *sender)
{
    platform::TextView::toggleGrammarChecking(sender);
    reportSpellingToggle(SpellingSwitch::grammarChecking);
}

void NativeTextView::toggleAutomaticSpellingCorrection(platform::MenuItem *sender)
{
    platform::TextView::toggleAutomaticSpellingCorrection(sender);
    reportSpellingToggle(SpellingSwitch::automaticSpellingCorrection);
}

// Must run after the base class has flipped the switch, since the new state is read from the view.
// If grammar checking is toggled while the caret is in code, the other two switches are first set
// back to the stored preferences, all three are captured, and the policy is then applied again.
void NativeTextView::reportSpellingToggle(SpellingSwitch toggled)
{
    NativeTextViewCoordinator *coordinator = engineCoordinator(*this);
    if (!coordinator)
        return;
    // With the caret in code or a link the policy holds all three switches off: the two the user
    // left alone show the policy, not the user's choice, and are not to be taken as one.
    const bool heldOff = coordinator->cachedSpellingDisabled == true;
    if (heldOff) {
        if (toggled != SpellingSwitch::continuousSpellChecking)
            setContinuousSpellCheckingEnabled(coordinator->userPrefersContinuousSpellChecking);
        if (toggled != SpellingSwitch::grammarChecking)
            setGrammarCheckingEnabled(coordinator->userPrefersGrammarChecking);
        if (toggled != SpellingSwitch::automaticSpellingCorrection)
            setAutomaticSpellingCorrectionEnabled(coordinator->userPrefersAutomaticSpellingCorrection);
    }
    coordinator->captureSpellCheckingPreferences(*this);
    if (heldOff) {
        // The caret is still where the policy holds the switches off.
        const QString text = string();
        // The caret is clamped to the text length so that the policy never gets a position past
        // the end.
        const qsizetype caret = std::min(selectedRange().location, text.size());
        coordinator->applySpellCheckingPolicy(*this, caret, coordinator->parsedDocument(text, textStorage()));
    }
}

// ---- Spelling marks -----------------------------------------------------------------------------------

void NativeTextView::setSpellingState(int value, Range range)
{
    if (value != 0 && spellingMarkIsSuppressed(range))
        return;
    platform::TextView::setSpellingState(value, range);
}

// Tests code, then formulas, then links, and stops at the first hit. Code counts as soon as the
// range touches it, while a formula counts only if it contains the start of the range.
bool NativeTextView::spellingMarkIsSuppressed(Range range)
{
    if (range.isNotFound())
        return false; // the platform ignores it
    const QString text = string();
    NativeTextViewCoordinator *coordinator = engineCoordinator(*this);
    // The backtick and dollar tests spare the parse for texts that cannot hold code or formulas.
    if (text.contains(QLatin1Char('`'))) {
        const bool inCode = coordinator
            ? MarkdownToken::anyIntersects(range, coordinator->parsedDocument(text, textStorage()).codeTokens)
            : MarkdownTokenizer::isInsideCode(range, text);
        if (inCode)
            return true;
    }
    if (text.contains(QLatin1Char('$'))) {
        if (!coordinator)
            return MarkdownTokenizer::isInsideLatex(range.location, text);
        const ParsedDocument &document = coordinator->parsedDocument(text, textStorage());
        if (MarkdownToken::anyContains(range.location, document.latexTokens)
            || MarkdownToken::anyContains(range.location, document.blockLatexTokens))
            return true;
    }
    // Links are known only through the coordinator; without one, a range that is in neither code
    // nor a formula keeps its mark.
    return coordinator && coordinator->rangeIntersectsLinkToken(range, text);
}

// ---- Appearance and marked text -----------------------------------------------------------------------

void NativeTextView::viewDidChangeEffectiveAppearance()
{
    platform::TextView::viewDidChangeEffectiveAppearance();
    const std::shared_ptr<SyntaxHighlighter> &highlighter = configuration.services.syntaxHighlighter;
    const std::optional<QString> name = highlighter ? highlighter->appearanceChangeNotification() : std::nullopt;
    if (name)
        platform::NotificationCenter::defaultCenter().post(*name, static_cast<const platform::TextView *>(this));
}

void NativeTextView::setMarkedText(const QString &text, Range selectedRange, Range replacementRange)
{
    platform::TextView::setMarkedText(text, selectedRange, replacementRange);
    // Read after the base call, because only then does it describe the new composition.
    const Range marked = markedRange();
    NativeTextViewCoordinator *coordinator = engineCoordinator(*this);
    if (!hasMarkedText() || !coordinator || marked.isNotFound() || marked.length < 1)
        return;
    // The whole paragraph is styled anew, not just the marked characters, since Markdown syntax
    // around them can change how they look. An ended or empty composition has already returned
    // above.
    coordinator->restyleRanges({platform::paragraphRange(string(), marked)}, *this);
}

} // namespace md
