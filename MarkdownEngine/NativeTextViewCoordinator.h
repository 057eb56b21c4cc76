#pragma once

#include "MarkdownEngine/Block.h"
#include "MarkdownEngine/CodeBlockSelection.h"
#include "MarkdownEngine/InlineReplacementRequest.h"
#include "MarkdownEngine/InlineSelectionState.h"
#include "MarkdownEngine/MarkdownEditorConfiguration.h"
#include "MarkdownEngine/MarkdownToken.h"
#include "MarkdownEngine/WikiLinkService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Range.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/ActionTarget.h"
#include "platform/ui/Binding.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace platform {
class ScrollView;
class TextLayoutFragment;
class UndoManager;
} // namespace platform

namespace md {

class LayoutBridge;
class MarkdownLayoutManagerDelegate;
class ScrollingHeaderController;
struct NativeTextViewWrapper;

/// One parse of the shown text, split by kind; every list keeps token order.
/// A token list shared with the tokenizer's document cache: reading it never copies the list.
class SharedTokenList {
public:
    SharedTokenList() : list(std::make_shared<const std::vector<MarkdownToken>>()) {}
    explicit SharedTokenList(std::shared_ptr<const std::vector<MarkdownToken>> tokens) : list(std::move(tokens)) {}

    operator const std::vector<MarkdownToken> &() const { return *list; }
    const std::vector<MarkdownToken> &all() const { return *list; }
    const std::shared_ptr<const std::vector<MarkdownToken>> &shared() const { return list; }
    size_t size() const { return list->size(); }
    bool empty() const { return list->empty(); }
    const MarkdownToken &operator[](size_t index) const { return (*list)[index]; }
    auto begin() const { return list->begin(); }
    auto end() const { return list->end(); }

private:
    std::shared_ptr<const std::vector<MarkdownToken>> list;
};

struct ParsedDocument {
    SharedTokenList tokens;
    /// The block split the tokens were made from.
    std::shared_ptr<const std::vector<Block>> blocks;
    std::vector<MarkdownToken> codeTokens;
    std::vector<MarkdownToken> latexTokens;
    std::vector<MarkdownToken> blockLatexTokens;
    std::vector<MarkdownToken> wikiLinkTokens;
    std::vector<MarkdownToken> imageEmbedTokens;
};

/// How a Writing Tools session edits, decided by its first edit.
enum class WTMode { unknown, proofread, rewrite };

/// The editor text view's delegate and the engine's editing pipeline: it keeps the host's text
/// binding equal to the stored form of the text, restyles the paragraphs an edit or a caret move
/// makes dirty, and reports the caret's inline token and the rendered code blocks to the host.
/// Only the wrapper creates one. Main thread only; queued blocks hold it weakly.
class NativeTextViewCoordinator : public platform::TextViewDelegate,
                                  public platform::ActionTarget,
                                  public std::enable_shared_from_this<NativeTextViewCoordinator> {
public:
    NativeTextViewCoordinator();
    ~NativeTextViewCoordinator() override;
    NativeTextViewCoordinator(const NativeTextViewCoordinator &) = delete;
    NativeTextViewCoordinator &operator=(const NativeTextViewCoordinator &) = delete;

    // ---- Fields (shown-text UTF-16 offsets throughout) -------------------------------------------

    std::optional<QString> documentId;
    /// The host's text in stored form. Unset only for a coordinator made outside a wrapper.
    std::optional<platform::Binding<QString>> text;
    std::optional<platform::Binding<bool>> isWikiLinkActive;
    QString fontName;
    double fontSize = 14;
    MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::defaultValue();
    std::optional<QVariant> lastImageFingerprint;
    std::optional<QVariant> lastWikiFingerprint;
    std::vector<platform::ObserverToken> busObservers;
    std::optional<QString> registeredAppearanceObserverName;
    QPointer<platform::TextView> textView;
    /// Present while the host gives a header.
    std::shared_ptr<ScrollingHeaderController> headerController;
    std::shared_ptr<LayoutBridge> layoutBridge;
    std::shared_ptr<MarkdownLayoutManagerDelegate> layoutDelegate;
    std::function<void(const QString &)> onLinkClick;
    std::function<void(const QRectF &)> onCaretRectChange;
    std::function<void(const std::optional<InlineSelectionState> &)> onInlineSelectionChange;
    std::function<void(const std::vector<CodeBlockSelection> &)> onCodeBlockSelectionChange;
    bool didInitialFormatting = false;
    bool didEnsureLayoutForCurrentDocument = false;
    QString lastSyncedText;
    /// True only around the engine's own edits.
    bool isProgrammaticEdit = false;
    bool isWritingToolsActive = false;
    /// The document the running Writing Tools session began on.
    std::optional<QString> wtStartDocumentId;
    /// The Writing Tools panel once found, and where it stood then.
    platform::WeakWindow wtChildWindow;
    std::optional<QPointF> wtInitialChildOrigin;
    /// The selection the session began with; absent when it was empty.
    std::optional<platform::Range> wtInitialSelectionRange;
    WTMode wtDetectedMode = WTMode::unknown;
    /// The session's undo observer (at most one).
    std::vector<platform::ObserverToken> wtUndoObserverTokens;
    bool wtUndoneDuringSession = false;
    /// The shown text right after the session's latest undo.
    std::optional<QString> wtPostUndoSnapshot;
    std::optional<platform::UUID> lastAppliedInlineReplacementID;
    std::set<qsizetype> activeTokenIndices;
    std::set<qsizetype> previousActiveTokenIndices;
    /// The id and stored range of each shown wiki link, replaced by each conversion.
    WikiLinkService::Metadata wikiLinkMetadata;
    struct FenceCounts {
        qsizetype runs = 0;       // runs of three backticks, without overlap
        qsizetype lineStarts = 0; // of them, those that open a line
    };
    qsizetype previousBacktickCount = 0;
    /// Lines that start with three backticks, as counted at the last text change.
    qsizetype previousFenceLineCount = 0;
    std::optional<platform::Range> pendingEditedRange;
    std::optional<std::set<qsizetype>> pendingPreEditActiveTokenIndices;
    /// What the text looked like before the edit under way, as should-change saw it. The text
    /// view reports the new selection before the text change, and that selection change parses
    /// the new text and moves the caret and the active tokens on; the text change still needs
    /// the old ones to find what the edit left styled for the old text.
    struct PreEditState {
        /// The text before the edit (the one last styled).
        QString text;
        /// Its parse, once a parse of the new text pushed it out of the cache.
        std::optional<ParsedDocument> document;
        /// The text storage's edit count for `text`, when known.
        std::optional<quint64> editCount;
        /// The tokens whose markers showed (indices into `document`'s tokens).
        std::set<qsizetype> shownTokenIndices;
        /// Where the caret was last styled.
        std::optional<qsizetype> caret;
    };
    std::optional<PreEditState> pendingPreEdit;
    std::optional<qsizetype> previousCaretLocation;
    bool needsRestyleAfterDrag = false;
    std::vector<std::pair<qsizetype, MarkdownToken>> cachedCodeBlockTokens;
    std::optional<QString> cachedParsedText;
    std::optional<ParsedDocument> cachedParsedDocument;
    /// The text storage's edit count when its text was the cached one, when known.
    std::optional<quint64> cachedParsedEditCount;
    /// The last active-token answer and what it was asked about: the token list is immutable and
    /// held here, so the same list, text and selection give the same answer.
    struct ActiveTokensAnswer {
        platform::Range selection;
        std::shared_ptr<const std::vector<MarkdownToken>> tokens;
        QString text;
        bool readOnly = false;
        std::set<qsizetype> indices;
    };
    std::optional<ActiveTokensAnswer> lastActiveTokens;
    std::optional<bool> cachedSpellingDisabled;
    bool userPrefersContinuousSpellChecking = true;
    bool userPrefersGrammarChecking = true;
    bool userPrefersAutomaticSpellingCorrection = true;
    std::function<void(const SpellCheckingPolicy &)> onSpellCheckingPolicyChanged;
    bool isImageEmbedActive = false;

    // ---- Editing pipeline -----------------------------------------------------------------------

    /// The parse of `text`, from the one-entry cache when the text is the cached one. With
    /// `storage` (whose string `text` is), its edit record spares comparing the texts when it
    /// holds the only edit since the cached text.
    const ParsedDocument &parsedDocument(const QString &text, const platform::TextStorage *storage = nullptr);
    /// The edit from the cached text to `text` as the storage recorded it, when the record is
    /// known to hold exactly that edit.
    std::optional<TextDiff> recordedEdit(const QString &text, const platform::TextStorage *storage) const;
    /// `MarkdownTokenizer::activeTokenIndices` for the document's tokens, reusing the last answer
    /// when it was asked about the same token list, text, selection and read-only flag.
    std::set<qsizetype> activeTokenIndicesFor(platform::Range selection, const ParsedDocument &document,
                                              const QString &text, bool readOnly);
    /// Rebuilds the attributes of `ranges` (duplicates, empty and not-found ranges are dropped).
    void restyle(platform::TextView &view, const std::vector<platform::Range> &ranges,
                 std::optional<std::vector<MarkdownToken>> tokens);
    /// Recomputes the active tokens for the current selection, then restyles `ranges`.
    void restyleRanges(const std::vector<platform::Range> &ranges, platform::TextView &view);
    /// For the engine's text view, queues its wide-table overlay update for the next turn.
    static void queueWideTableOverlayUpdate(platform::TextView &view);
    /// The paragraphs covering (location, length); empty for an empty text or a not-found location.
    static std::vector<platform::Range> editedParagraphRanges(const QString &text, platform::Range range);
    /// Adds to `dirty` the paragraphs of every block of `document` (the parse of `text`) that it
    /// meets: some lines are styled by their whole block.
    static void addBlocksMeeting(std::vector<platform::Range> &dirty, const ParsedDocument &document,
                                 const QString &text);
    /// The heading, fenced-code and display-formula blocks of `document` that hold one of
    /// `carets` or end right before it. The syntax-tree styler shows their markers while the
    /// caret is in the block's range, which the tokens do not always share (the indentation
    /// before "#", an unclosed fence, the place after a line separator).
    static std::vector<platform::Range> caretSensitiveBlocks(const ParsedDocument &document,
                                                             std::initializer_list<qsizetype> carets);
    /// The paragraphs of the headings, fences, inline constructs, quoted lines and list items at
    /// `from` or `to` whose markers the syntax-tree styler shows for one of the two carets and
    /// hides for the other. It goes by the ranges of blocks, nodes, lines and list items, which
    /// the active tokens and the marker look-ups do not always follow (a table around both carets
    /// keeps every token in it active). `document` is the parse of `text`.
    static std::vector<platform::Range> revealChangedRanges(const ParsedDocument &document, const QString &text,
                                                            qsizetype from, qsizetype to);
    /// The paragraphs of the tokens active now or before (fence and delimiter lines included).
    static std::vector<platform::Range> activeTokenParagraphRanges(const QString &text,
                                                                  const std::vector<MarkdownToken> &tokens,
                                                                  const std::set<qsizetype> &current,
                                                                  const std::set<qsizetype> &earlier);

    bool textViewShouldChangeTextInRange(platform::TextView &view, platform::Range range,
                                         const std::optional<QString> &replacement) override;
    void textDidChange(platform::TextView &view) override;
    platform::Attributes textViewShouldChangeTypingAttributes(platform::TextView &view,
                                                              const platform::Attributes &oldAttributes,
                                                              const platform::Attributes &newAttributes) override;
    bool textViewClickedOnLink(platform::TextView &view, const platform::AttributeValue &link,
                               qsizetype charIndex) override;
    bool textViewDoCommandBySelector(platform::TextView &view, const QString &selector) override;

    // ---- Selection pipeline ---------------------------------------------------------------------

    void textViewDidChangeSelection(platform::TextView &view) override;
    /// Posts "isBold" and "isItalic" for the selection on the bus names that are present.
    void postSelectionFormattingState(platform::TextView &view);
    /// Sets the wiki-link binding, stores `imageEmbedActive` and tells the host.
    void publishInlineSelection(const std::optional<InlineSelectionState> &state, bool imageEmbedActive);

    // ---- Full formatting --------------------------------------------------------------------------

    /// Shows `storedText` (a text the host gave) and styles all of it. A really new string
    /// empties the undo history, whose records describe the old one.
    void applyFullFormatting(platform::TextView &view, const QString &storedText, bool invalidatesLayout);

    // ---- Inline replacement -------------------------------------------------------------------------

    /// Replaces the request's shown range with its fragment as one undo step and puts the caret
    /// after it. Records the id first, so a request is never applied twice.
    void applyInlineReplacement(const InlineReplacementRequest &request, platform::TextView &view);

    // ---- Formatting commands ------------------------------------------------------------------------

    /// The text view's menu with "Font" replaced by the Format, Heading and Lists submenus.
    std::shared_ptr<platform::Menu> textViewMenuForEvent(platform::TextView &view, std::shared_ptr<platform::Menu> menu,
                                                         const platform::Event &event, qsizetype charIndex) override;
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, platform::MenuItem *sender) override;
    /// Check marks for bold and italic; headings and list prefixes the line already has are disabled.
    bool validateMenuItem(platform::MenuItem &item) override;
    void didMarkdownBold(platform::MenuItem *sender);
    void didMarkdownItalic(platform::MenuItem *sender);
    /// The heading whose level is the sender's tag.
    void didMarkdownHeading(platform::MenuItem *sender);
    void didMarkdownUnorderedList(platform::MenuItem *sender);
    void didMarkdownOrderedList(platform::MenuItem *sender);
    void handleBoldNotification(const platform::Notification &notification);
    void handleItalicNotification(const platform::Notification &notification);
    /// Applies the integer "level" of the request when it is a heading level (1 to 6).
    void handleHeadingNotification(const platform::Notification &notification);

    /// Makes the selection's lines one heading of `level` (1 to 6; others do nothing).
    void applyHeading(int level);
    void applyListPrefix(const QString &prefix);
    /// Removes the enclosing bold (italic) markers, else wraps the selection, else inserts a pair.
    void toggleBold();
    void toggleItalic();
    void wrapSelection(const QString &marker);
    void insertMarkerPair(const QString &marker);
    /// The first bold (bold-italic) token whose range, both ends included, holds `selection`.
    std::optional<MarkdownToken> enclosingBoldToken(const QString &text, platform::Range selection);
    std::optional<MarkdownToken> enclosingItalicToken(const QString &text, platform::Range selection);
    static bool lineIsHeading(int level, const QString &text, platform::Range selection);
    static bool lineIsListItem(const QString &text, platform::Range selection);
    /// Shift-Tab on a list line (or a tab-indented line): one level out. False when not handled.
    bool outdentListLine(platform::TextView &view);

    // ---- Find highlighting -------------------------------------------------------------------------

    void handleFindScrollToRange(const platform::Notification &notification);
    void handleFindClearHighlights(const platform::Notification &notification);
    /// Paints "allRanges" (the "currentIndex" one in the current-match colour) and brings
    /// "range" into view; a request without all three entries is ignored.
    void showFindMatches(const platform::Notification &notification);
    /// With a reading width: scrolls a fragment that is not wholly visible to a fifth below the top.
    void revealFindMatch(platform::TextLayoutFragment &fragment, platform::ScrollView &scroll, platform::TextView &view);
    /// Removes every match's painting, keeping the line at the top of the view in place.
    void clearFindHighlights();

    // ---- Spell checking and observers ----------------------------------------------------------------

    /// Turns spelling, grammar, correction and quote substitution off in code, inline formulas
    /// and links, and gives the user's choices back elsewhere; touches nothing while unchanged.
    void applySpellCheckingPolicy(platform::TextView &view, qsizetype caret, const ParsedDocument &document);
    /// Takes the text view's current spelling switches as the user's choices and reports them.
    void captureSpellCheckingPreferences(platform::TextView &view);
    /// (Re)registers the appearance handler for the configuration's highlighter notification.
    void registerAppearanceObserver();
    /// (Re)registers one observer per request name the configuration's bus has.
    void registerBusObservers();
    /// Ends every notification observation of this coordinator (also done on destruction).
    void removeObservers();
    /// Restyles the whole document unless the notification is about another text view.
    void handleAppearanceChange(const platform::Notification &notification);
    /// Runs the formatting command or find request a bus request names.
    void handleBusRequest(const QString &name, const platform::Notification &notification);
    /// Called with each bus request that reaches this coordinator and its name; the formatting
    /// commands and find attach their handling here.
    std::function<void(const QString &name, const platform::Notification &)> busRequestHandler;

    // ---- Writing Tools session --------------------------------------------------------------------

    void textViewWritingToolsWillBegin(platform::TextView &view) override;
    void textViewWritingToolsDidEnd(platform::TextView &view) override;
    /// Holds the pipelines back until the end, watches undo and starts looking for the panel.
    /// A begin during a session starts it afresh.
    void beginWritingToolsSession(platform::TextView &view);
    /// Gives the host the session's text (after an undo: the text the undo left, restyled whole)
    /// in stored form, once; nothing when the document changed meanwhile or no session runs.
    void endWritingToolsSession(platform::TextView &view);
    /// Replaces the session's undo observer; without an undo manager there is none.
    void observeUndoDuringWritingTools(platform::UndoManager *undoManager);
    void removeWritingToolsUndoObservers();
    /// Looks for the panel every 0.05 seconds, at most `remaining` times, while the session runs.
    void pollForWritingToolsPanel(platform::TextView &view, int remaining);
    /// Takes the first visible child window of the view's window as the panel, once.
    void findWritingToolsPanel(platform::TextView &view);
    /// During a session, moves a panel that drifted more than half a point back to where it was found.
    void keepWritingToolsPanelInPlace();

    // ---- Caret and code-block reports -------------------------------------------------------------

    /// The first candidate holding `caret` and the index of the image embed at its start in
    /// `tokens` (none when no candidate holds it, or no such embed is in `tokens`).
    static std::optional<std::pair<MarkdownToken, qsizetype>>
    inlineTokenAtCaret(qsizetype caret, const std::vector<MarkdownToken> &tokens,
                       const std::vector<MarkdownToken> &candidates, const QString &text);
    /// From the first marker's start to the last marker's end; the token's range without markers.
    static platform::Range inlineTokenSpan(platform::Range range, const MarkerRanges &markerRanges);
    /// `range`'s rectangle in the coordinates of the scroll view's visible area.
    std::optional<QRectF> rectInScrollView(platform::TextView &view, platform::Range range) const;
    /// The rectangle of the wiki link or image embed at the caret, else of the selection.
    std::optional<QRectF> inlineTokenRect(platform::TextView &view);
    /// Sends the inline token's rectangle (next turn) while a wiki link or image embed is active.
    void reportInlineCaretRect();
    /// Reports every code block whose fences are hidden, with its rectangle, language and code.
    /// `tokens` (none: the blocks cached from the last call) is the current token list.
    void updateCodeBlockSelections(platform::TextView &view, const std::vector<MarkdownToken> *tokens);
    std::optional<QString> wikiLinkID(platform::Range displayRange) const;
    std::optional<platform::Range> wikiLinkStorageRange(platform::Range displayRange) const;
    std::optional<platform::Range> wikiLinkStorageRangeContaining(qsizetype location) const;
    /// True when a link, wiki link or image embed shares at least one character with `range`.
    bool rangeIntersectsLinkToken(platform::Range range, const QString &text);

private:
    void syncBinding(platform::TextView &view);
    bool applyCommandEdit(platform::TextView &view, platform::Range range, const QString &replacement);
    std::optional<MarkdownToken> enclosingToken(const QString &text, platform::Range selection, MarkdownTokenKind kind);
    void toggleEmphasis(MarkdownTokenKind kind);
    void keepOnlyImageEmbedAtCaret(const ParsedDocument &document, qsizetype caret, const QString &text);

    /// The fence counts of `shown` (the storage's text), counted again only around what changed
    /// since the last count.
    FenceCounts countFences(platform::TextStorage *storage, const QString &shown);

    platform::ObserverToken appearanceObserver;
    /// Turns the shown text into stored form after each edit, reconverting only what changed.
    WikiLinkService::StorageTextConverter storageTextConverter;
    /// The text `previousBacktickCount` and `previousFenceLineCount` were counted on, and the
    /// storage's changes since.
    std::optional<QString> fenceCountedText;
    platform::TextStorageChanges changesSinceFenceCount;
};

} // namespace md
