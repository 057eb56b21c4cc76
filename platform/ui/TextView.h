#pragma once

// The editing text view on the paragraph-fragment text system: typing, selection by keyboard
// and mouse, the delegate protocol in the order editor code relies on (re-entrant), undo with
// typing coalescing, marked text from input methods, copy/cut/paste, the context menu, the caret
// indicator, spelling flags and self-sizing.

#include "platform/foundation/AttributeValue.h"
#include "platform/foundation/Range.h"
#include "platform/ui/View.h"

#include <QColor>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class AttributedString;
class Menu;
class MenuItem;
class SpellChecker;
class TextContainer;
class TextContentStorage;
class TextInsertionIndicator;
class TextLayoutFragment;
class TextLayoutManager;
class TextStorage;
class TextView;
class UndoManager;

/// What a text view asks and tells its delegate. Every method has a default that lets the
/// text view go its own way.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;

    /// Asked before every change of the text, with the range and its replacement (absent for a
    /// change of attributes only). The delegate may make edits of its own inside this call.
    virtual bool textViewShouldChangeTextInRange(TextView& textView, Range range,
                                                 const std::optional<QString>& replacement)
    {
        (void)textView, (void)range, (void)replacement;
        return true;
    }
    /// After a change: the notification's object is the text view.
    virtual void textDidChange(TextView& textView) { (void)textView; }
    /// After the selection changed.
    virtual void textViewDidChangeSelection(TextView& textView) { (void)textView; }
    /// Filters the typing attributes the text view proposes after a selection change.
    virtual Attributes textViewShouldChangeTypingAttributes(TextView& textView, const Attributes& oldAttributes,
                                                            const Attributes& newAttributes)
    {
        (void)textView, (void)oldAttributes;
        return newAttributes;
    }
    /// A command by selector name ("insertNewline:", "deleteBackward:", "moveUp:"...). True when
    /// the delegate handled it; the text view then does nothing.
    virtual bool textViewDoCommandBySelector(TextView& textView, const QString& selector)
    {
        (void)textView, (void)selector;
        return false;
    }
    /// A click on a link (the link attribute's value at `charIndex`). True when handled.
    virtual bool textViewClickedOnLink(TextView& textView, const AttributeValue& link, qsizetype charIndex)
    {
        (void)textView, (void)link, (void)charIndex;
        return false;
    }
    /// The context menu to show for `event` at `charIndex`; `menu` is the text view's own.
    virtual std::shared_ptr<Menu> textViewMenuForEvent(TextView& textView, std::shared_ptr<Menu> menu,
                                                       const Event& event, qsizetype charIndex)
    {
        (void)textView, (void)event, (void)charIndex;
        return menu;
    }
    virtual void textViewWritingToolsWillBegin(TextView& textView) { (void)textView; }
    virtual void textViewWritingToolsDidEnd(TextView& textView) { (void)textView; }
};

enum class WritingToolsBehavior { none, defaultBehavior, complete, limited };

class TextView : public View {
public:
    /// Posted (object: the text view) after each change, and after each selection change.
    static const QString didChangeNotification;
    static const QString didChangeSelectionNotification;

    explicit TextView(const QRectF& frame = {});
    ~TextView() override;

    // ---- The text system --------------------------------------------------------------------

    TextStorage* textStorage() const;
    TextContentStorage* textContentStorage() const { return contentStorage_.get(); }
    TextLayoutManager* textLayoutManager() const { return layoutManager_.get(); }
    /// The layout manager as a shared reference, for holders that keep it beyond the view (it
    /// then has no content storage and answers every query empty).
    std::shared_ptr<TextLayoutManager> sharedTextLayoutManager() const { return layoutManager_; }
    TextContainer* textContainer() const { return container_.get(); }

    /// The text (a reference valid until the next change).
    const QString& string() const;
    /// Replaces the whole text as code does: without asking the delegate, without undo and without
    /// a text-change report; the selection goes to the end and its change is reported.
    void setString(const QString& string);
    /// Replaces characters without asking the delegate (callers ask `shouldChangeTextInRange`
    /// first and call `didChangeText` after). New characters take the typing attributes.
    void replaceCharactersInRange(Range range, const QString& string);

    // ---- The editing protocol ---------------------------------------------------------------

    /// Asks whether `range` may be replaced by `replacement` (absent: attributes only). Answers no
    /// at once when the view is not editable; otherwise asks the delegate, and on yes records the
    /// change for undo.
    bool shouldChangeTextInRange(Range range, const std::optional<QString>& replacement);
    /// Tells the notification centre and the delegate that the text changed; re-sizes the view.
    /// After a change made by code (not typing, undo or a paste), the next selection set in the
    /// same turn is brought into view on the next turn.
    void didChangeText();
    /// Inserts as typed text: replaces `replacementRange` (the marked text, else the selection,
    /// when it is not found) through the whole protocol; the caret goes after the text and is
    /// brought into view, also when the delegate made an edit of its own instead. With marked
    /// text and no range this commits the composition: one should-change for the marked range,
    /// and an undo that restores what the composition first replaced.
    void insertText(const QString& text, Range replacementRange = Range::none());
    /// Runs a command by selector name, offering it to the delegate first.
    void doCommandBySelector(const QString& selector);

    // ---- Selection --------------------------------------------------------------------------

    Range selectedRange() const { return selection_; }
    /// Selects `range` (clamped to the text); posts a selection change when it differs.
    void setSelectedRange(Range range);
    /// Which end of the selection stays when it is extended.
    qsizetype selectionAnchor() const { return anchor_; }

    Attributes typingAttributes() const { return typingAttributes_; }
    void setTypingAttributes(const Attributes& attributes) { typingAttributes_ = attributes; }

    // ---- Marked text (input-method composition) ----------------------------------------------

    /// Shows `text` as marked (composing) text in place of `replacementRange` (the marked text,
    /// else the selection, when not found), with `selectedRange` inside it selected. Empty text
    /// removes the marked text and unmarks.
    virtual void setMarkedText(const QString& text, Range selectedRange, Range replacementRange);
    /// Keeps the marked characters as ordinary text (a commit of them, reported as a change).
    void unmarkText();
    bool hasMarkedText() const { return !markedRange_.isNotFound(); }
    /// Answers the input method: caret rectangle, surrounding text, cursor and anchor, selection.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    /// The composing range; `Range::none()` without marked text.
    Range markedRange() const { return markedRange_; }

    // ---- Undo -------------------------------------------------------------------------------

    UndoManager* undoManager() const { return undoManager_.get(); }
    bool allowsUndo() const { return allowsUndo_; }
    void setAllowsUndo(bool on) { allowsUndo_ = on; }
    /// Ends the current run of typing, so that the next typed character starts a new undo step.
    void breakUndoCoalescing();

    // ---- Look and behaviour -----------------------------------------------------------------

    bool isEditable() const { return editable_; }
    void setEditable(bool on);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool on) { selectable_ = on; }
    bool isRichText() const { return richText_; }
    void setRichText(bool on) { richText_ = on; }

    QColor insertionPointColor() const { return insertionPointColor_; }
    void setInsertionPointColor(const QColor& color);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on);
    QColor selectedTextBackgroundColor() const { return selectionColor_; }
    void setSelectedTextBackgroundColor(const QColor& color) { selectionColor_ = color; update(); }

    /// What runs carrying a link are drawn with, over their own attributes (by default the link
    /// colour and a single underline). Drawing only: the text storage keeps its attributes.
    Attributes linkTextAttributes() const;
    void setLinkTextAttributes(const Attributes& attributes);

    /// The font of the whole text and of typed text.
    void setFont(const Font& font);
    std::optional<Font> font() const;
    void setTextColor(const Color& color);

    /// Space around the text container.
    QSizeF textContainerInset() const { return textContainerInset_; }
    void setTextContainerInset(const QSizeF& inset);
    /// Where the text container's origin lies in the view.
    QPointF textContainerOrigin() const;

    bool isVerticallyResizable() const { return verticallyResizable_; }
    void setVerticallyResizable(bool on) { verticallyResizable_ = on; }
    bool isHorizontallyResizable() const { return horizontallyResizable_; }
    void setHorizontallyResizable(bool on) { horizontallyResizable_ = on; }
    QSizeF minSize() const { return minSize_; }
    void setMinSize(const QSizeF& size) { minSize_ = size; }
    QSizeF maxSize() const { return maxSize_; }
    void setMaxSize(const QSizeF& size) { maxSize_ = size; }
    /// Resizes the view (through `setFrameSize`) to the height the text uses, when it is
    /// vertically resizable. Inside a scroll view only the visible part is laid out; paragraphs
    /// beyond it count with their estimated heights, and the view sizes itself again once
    /// drawing, reveals or callers have laid more of them out. Without a scroll view all the
    /// text shows, so all of it is laid out. Runs after every change of the text, and on the
    /// next turn after any other change of layout (attributes, container width).
    void sizeToFit();

    TextViewDelegate* delegate() const { return delegate_; }
    /// The delegate is not owned.
    void setDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }

    // ---- Spelling, grammar, substitutions ----------------------------------------------------

    bool isContinuousSpellCheckingEnabled() const { return continuousSpellChecking_; }
    void setContinuousSpellCheckingEnabled(bool on) { continuousSpellChecking_ = on; }
    bool isGrammarCheckingEnabled() const { return grammarChecking_; }
    void setGrammarCheckingEnabled(bool on) { grammarChecking_ = on; }
    bool isAutomaticSpellingCorrectionEnabled() const { return automaticSpellingCorrection_; }
    void setAutomaticSpellingCorrectionEnabled(bool on) { automaticSpellingCorrection_ = on; }
    bool isAutomaticQuoteSubstitutionEnabled() const { return automaticQuoteSubstitution_; }
    void setAutomaticQuoteSubstitutionEnabled(bool on) { automaticQuoteSubstitution_ = on; }
    bool isAutomaticDashSubstitutionEnabled() const { return automaticDashSubstitution_; }
    void setAutomaticDashSubstitutionEnabled(bool on) { automaticDashSubstitution_ = on; }
    bool isAutomaticDataDetectionEnabled() const { return automaticDataDetection_; }
    void setAutomaticDataDetectionEnabled(bool on) { automaticDataDetection_ = on; }
    bool isAutomaticTextReplacementEnabled() const { return automaticTextReplacement_; }
    void setAutomaticTextReplacementEnabled(bool on) { automaticTextReplacement_ = on; }

    /// The menu toggles; `sender` is the chosen item (may be none).
    virtual void toggleContinuousSpellChecking(MenuItem* sender);
    virtual void toggleGrammarChecking(MenuItem* sender);
    virtual void toggleAutomaticSpellingCorrection(MenuItem* sender);
    void toggleAutomaticQuoteSubstitution(MenuItem* sender);
    void toggleAutomaticDashSubstitution(MenuItem* sender);
    /// Sets (value not 0) or clears (0) spelling or grammar marks on `range`. The installed
    /// checker's findings come through here, and subclasses filter them.
    virtual void setSpellingState(int value, Range range);
    /// The mark values of `setSpellingState` (a bit set).
    static constexpr int spellingStateSpellingFlag = 1;
    static constexpr int spellingStateGrammarFlag = 2;
    /// The checker asked for misspellings; none by default, and then nothing is ever marked.
    /// While continuous spell checking is on, the paragraphs of each change are checked again.
    const std::shared_ptr<SpellChecker>& spellChecker() const { return spellChecker_; }
    void setSpellChecker(std::shared_ptr<SpellChecker> checker) { spellChecker_ = std::move(checker); }
    /// Clears the marks of `range` (clamped to the text), then marks each misspelling the
    /// checker finds in it. Nothing without a checker.
    void checkSpellingInRange(Range range);

    // ---- Writing Tools stand-in ----------------------------------------------------------------

    // There is no rewriting service here: a session runs only when code (a test) drives one.

    WritingToolsBehavior writingToolsBehavior() const { return writingToolsBehavior_; }
    void setWritingToolsBehavior(WritingToolsBehavior behavior) { writingToolsBehavior_ = behavior; }
    /// False unless a session was started with `beginWritingToolsSession`.
    bool isWritingToolsActive() const { return writingToolsActive_; }
    /// Starts a session and tells the delegate; a begin while one runs starts it afresh (the
    /// delegate hears of it again), as the service may. Remembers the text it began with.
    void beginWritingToolsSession();
    /// Ends the session, then tells the delegate; does nothing without a session.
    void endWritingToolsSession();
    /// Replaces `range` with `text` the way the service edits: through should-change, with undo,
    /// and reported as a change; the new text is selected. False (nothing changed) without a
    /// session, for a range outside the text, or when should-change refuses.
    bool replaceCharactersAsWritingTools(Range range, const QString& text);
    /// The service's revert: puts back the text the session began with (one replacement of
    /// what differs, its attributes included, made like the service's edits), then ends.
    void cancelWritingToolsSession();

    // ---- Pasteboard ---------------------------------------------------------------------------

    virtual void copy(MenuItem* sender);
    virtual void cut(MenuItem* sender);
    virtual void paste(MenuItem* sender);
    virtual void pasteAsPlainText(MenuItem* sender);
    virtual void selectAll(MenuItem* sender);

    // ---- Overridable hooks ----------------------------------------------------------------------

    /// Brings `range` into view in the enclosing scroll view. Called after user edits and
    /// keyboard moves.
    virtual void scrollRangeToVisible(Range range);
    /// Places the caret indicator after the selection or the layout changed and restarts its
    /// blink (`restartFlag`).
    virtual void updateInsertionPointStateAndRestartTimer(bool restartFlag);
    /// The caret indicator subview (none before the view has a caret to show).
    TextInsertionIndicator* insertionIndicator() const { return indicator_; }

    // ---- Geometry queries ---------------------------------------------------------------------

    /// The character index nearest to `point` (view coordinates) where a click would put the caret.
    qsizetype characterIndexForInsertionAtPoint(const QPointF& point);
    /// The rectangle (view coordinates) of the first line of `range`; for an empty range the
    /// caret's rectangle.
    QRectF firstRectForCharacterRange(Range range);
    /// The rectangles (view coordinates) that cover `range` line by line.
    std::vector<QRectF> rectsForCharacterRange(Range range);

    // ---- Responder ------------------------------------------------------------------------------

    bool acceptsFirstResponder() const override { return selectable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    /// A press places the caret (a second and third click in a row select the word and the
    /// paragraph; Shift extends). The tracking of the selection that the press starts goes on
    /// through `mouseDragged` and ends in `mouseUp`, which reports the final selection once more:
    /// a subclass that keeps something for the whole drag ends it in its `mouseUp`.
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void mouseMoved(const Event& event) override;
    void mouseEntered(const Event& event) override;
    bool keyDown(const Event& event) override;
    std::shared_ptr<Menu> menuForEvent(const Event& event) override;
    void setFrameSize(const QSizeF& size) override;
    /// Draws the background, the selection, every layout fragment whose rendering surface meets
    /// `dirtyRect` (also one whose frame lies above or below it) and the marked-text underline.
    void drawRect(const QRectF& dirtyRect, QPainter& painter) override;

    bool respondsToAction(const QString& action) const override;
    void performAction(const QString& action, MenuItem* sender) override;
    bool validateUserInterfaceItem(MenuItem& item) override;

    /// The shortcuts of the edit commands (copy, paste, undo...), validated before they run.
    Menu& keyEquivalentMenu();

    /// Opens `url` with the desktop's handler when its scheme is http, https or mailto; any
    /// other scheme is ignored (note text is untrusted). True when it was handed over.
    static bool openLinkSafely(const QUrl& url);
    /// Test hook: replaces the desktop's URL handler.
    static std::function<bool(const QUrl&)>& urlOpener();

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;

    /// A subclass that owns its frame size measures and sizes itself here and returns true; the
    /// base's own sizing then stays out. Called by `sizeToFit`, never re-entered.
    virtual bool sizeToFitManaged() { return false; }

    /// The default context menu: Cut, Copy, Paste, Font, Spelling and Grammar, Substitutions.
    virtual std::shared_ptr<Menu> defaultMenu();
    /// Opens a link the delegate did not handle.
    virtual void clickedOnLink(const AttributeValue& link, qsizetype charIndex);
    /// Called on every drag move of a mouse selection with the pointer in view coordinates;
    /// brings that point into view. A subclass that scrolls on its own schedule (a timer while
    /// the button is down) overrides it with its own, or with nothing.
    virtual void autoscrollDuringDrag(const QPointF& point);

private:
    struct EditRecord;
    struct Impl;
    class UserEditScope;

    void applyEdit(Range range, const QString& text, const QString& actionName, bool typing);
    bool applyWritingToolsEdit(Range range, const AttributedString& replacement);
    void performCommand(const QString& selector);
    void moveSelection(qsizetype head, bool extend, bool keepX = false);
    void deleteRange(Range range, const QString& actionName);
    void selectionDidChange(bool userMove);
    void recomputeTypingAttributes();
    void registerUndoForChange(Range range, const QString& replacement);
    void registerUndoRecord(Range newRange, const AttributedString& oldText, Range selectionBefore, bool typed);
    bool shouldChangeWithoutUndo(Range range, const QString& replacement);
    void commitMarkedText(const QString& text);
    void queueReveal();
    void queueSizing();
    void storageDidEdit(Range editedRange, qsizetype delta, bool characters);
    void layoutChanged();
    void trackContainerWidth();
    std::vector<std::shared_ptr<TextLayoutFragment>> fragmentsToDraw(const QRectF& dirtyInContainer);
    qsizetype lineMove(qsizetype from, int direction);
    qsizetype lineBoundary(qsizetype at, bool toEnd);
    qsizetype wordMove(qsizetype from, int direction) const;
    QRectF caretRectInContainer(qsizetype offset);
    void revealSelection();

    std::shared_ptr<TextStorage> storage_;
    std::unique_ptr<TextContentStorage> contentStorage_;
    std::shared_ptr<TextLayoutManager> layoutManager_;
    std::shared_ptr<TextContainer> container_;
    std::unique_ptr<UndoManager> undoManager_;
    std::unique_ptr<Impl> impl_;
    TextInsertionIndicator* indicator_ = nullptr;
    TextViewDelegate* delegate_ = nullptr;
    std::shared_ptr<SpellChecker> spellChecker_;

    Range selection_{0, 0};
    qsizetype anchor_ = 0;
    Range markedRange_ = Range::none();
    std::optional<double> rememberedX_;
    Attributes typingAttributes_;
    QSizeF textContainerInset_{0, 0};
    QSizeF minSize_{0, 0};
    QSizeF maxSize_{1e7, 1e7};
    QColor insertionPointColor_ = Qt::black;
    QColor backgroundColor_ = Qt::white;
    QColor selectionColor_ = QColor(179, 215, 255);
    bool editable_ = true;
    bool selectable_ = true;
    bool richText_ = true;
    bool drawsBackground_ = true;
    bool allowsUndo_ = true;
    bool verticallyResizable_ = true;
    bool horizontallyResizable_ = false;
    bool continuousSpellChecking_ = false;
    bool grammarChecking_ = false;
    bool automaticSpellingCorrection_ = false;
    bool automaticQuoteSubstitution_ = false;
    bool automaticDashSubstitution_ = false;
    bool automaticDataDetection_ = false;
    bool automaticTextReplacement_ = false;
    bool writingToolsActive_ = false;
    std::unique_ptr<AttributedString> writingToolsOriginal_;
    WritingToolsBehavior writingToolsBehavior_ = WritingToolsBehavior::defaultBehavior;
    bool mouseSelecting_ = false;
    int mouseGranularity_ = 1;
    Range mouseInitialRange_{0, 0};
    bool draggedSinceDown_ = false;
    bool selectionChangedDuringDrag_ = false;
    bool sizing_ = false;
    bool typingInProgress_ = false;
    bool replacing_ = false;
};

} // namespace platform
