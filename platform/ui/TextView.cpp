/*
 * Runs an editable text view: keys, mouse, input methods, menus and undo end as edits of the text
 * storage, and the layout manager turns that storage into carets, hits and drawing. A user edit
 * asks shouldChangeTextInRange, which also records undo, then replaces the text with replacing_
 * set, sets anchor and selection, and finishes with didChangeText and a reveal. Edits made
 * straight on the storage arrive in storageDidEdit, which shifts the selection and marked range
 * instead. Heights are partly estimates until paragraphs are laid out, so sizing is queued on the
 * main queue and repeated as the layout count changes.
 */
#include "platform/ui/TextView.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/StringRules.h"
#include "platform/foundation/TextStorage.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextContentStorage.h"
#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/text/TextLineFragment.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PlatformNotifications.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInsertionIndicator.h"
#include "platform/ui/UndoManager.h"
#include "platform/ui/Window.h"

#include <QDesktopServices>
#include <QInputMethodEvent>
#include <QPainter>
#include <QPointer>
#include <QTextDocumentFragment>

#include <algorithm>
#include <unordered_map>
#include <cmath>

namespace platform {

const QString TextView::didChangeNotification = QStringLiteral("NSTextDidChangeNotification");
const QString TextView::didChangeSelectionNotification = QStringLiteral("NSTextViewDidChangeSelectionNotification");

// One change as undo replays it: the text now in `range` goes back to `oldText`, and the
// selection to what it was. A run of typing keeps growing one record.
struct TextView::EditRecord {
    Range range;               ///< where the new text sits now
    AttributedString oldText;  ///< what it replaced
    // Undo restores this after cutting it down to the length the text has at that time.
    Range selectionBefore;
    // Lets registerUndoForChange extend the record with later typing instead of making a new one.
    bool typing = false;
};

struct TextView::Impl {
    // Both observers call back into the view, so the destructor has to drop them while the view's
    // members still exist.
    ObserverToken storageObserver;
    int layoutObserver = 0;
    std::shared_ptr<EditRecord> typingRecord; ///< the record typing may still extend
    std::shared_ptr<Menu> keyMenu;
    // Above 0 while an undo or redo closure runs. Its edits then count neither as typing nor as
    // edits by code that arm a reveal.
    int replayDepth = 0;
    int userEditDepth = 0;       ///< inside an edit the user made (typing, cut, paste, composing)
    bool revealArmed = false;    ///< a programmatic change: the next selection set reveals
    bool revealQueued = false;
    bool sizingQueued = false;
    bool sizingNeeded = false;
    /// The layout manager's paragraph layout count when the view last sized itself: a higher
    /// count means estimated heights have become exact since.
    qint64 sizedAtLayoutCount = -1;
    /// How far, at most, a fragment's rendering surface has been seen to reach below the bottom
    /// of its frame, and above its top: how far drawing looks beyond the dirty area.
    double surfaceReachBelow = 0;
    double surfaceReachAbove = 0;
    int askingDelegate = 0;      ///< should-change calls waiting for the delegate's answer
    int skipUndoAtDepth = -1;    ///< the should-change at this depth records no undo itself
    /// The composition's undo base: what the first marked text replaced, and the selection then.
    AttributedString compositionOriginal;
    Range compositionSelectionBefore = Range::none();
};

// Marks an edit the user made (typing, cut, paste, composing): it reveals its own caret.
class TextView::UserEditScope {
public:
    // A counter and not a flag, because scopes nest: the delegate can make an edit of its own
    // while it is asked about another one, and the end of the inner scope must not clear the mark
    // of the outer.
    explicit UserEditScope(TextView& view) : view_(view) { ++view_.impl_->userEditDepth; }
    ~UserEditScope() { --view_.impl_->userEditDepth; }
    UserEditScope(const UserEditScope&) = delete;
    UserEditScope& operator=(const UserEditScope&) = delete;

private:
    TextView& view_;
};

namespace {

constexpr double caretWidth = 2;

bool isWordChar(char32_t c)
{
    // Combining marks count as word characters, so an e followed by a separate accent does not
    // split a word in wordMove.
    return QChar::isLetterOrNumber(c) || c == U'_' || QChar::category(c) == QChar::Mark_NonSpacing;
}

} // namespace

// ---- Construction -------------------------------------------------------------------------------

TextView::TextView(const QRectF& frame)
    : View(frame)
    , storage_(std::make_shared<TextStorage>())
    , contentStorage_(std::make_unique<TextContentStorage>())
    , layoutManager_(std::make_shared<TextLayoutManager>())
    , container_(std::make_shared<TextContainer>(QSizeF(std::max(frame.width(), 0.0), TextContainer::unbounded)))
    , undoManager_(std::make_unique<UndoManager>())
    , impl_(std::make_unique<Impl>())
{
    // The container takes its width from the view, less the insets, in trackContainerWidth. Its
    // height stays unbounded, so text flows down without limit and sizeToFit makes the view as
    // tall as needed.
    container_->setWidthTracksTextView(true);
    container_->setTextView(this);
    layoutManager_->setTextContainer(container_);
    contentStorage_->addTextLayoutManager(layoutManager_.get());
    contentStorage_->setTextStorage(storage_);
    // Registered after the content storage's own observer, so layout knows of an edit first.
    impl_->storageObserver = storage_->addLayoutObserver([this](TextStorage&, const TextStorageEdit& edit) {
        storageDidEdit(edit.editedRange, edit.changeInLength, edit.editedCharacters());
    });
    impl_->layoutObserver = layoutManager_->addLayoutInvalidationObserver([this] { layoutChanged(); });
    layoutManager_->setLinkTextAttributes({{AttributeName::foregroundColor, AttributeValue(Color::link())},
                                           {AttributeName::underlineStyle, AttributeValue(1)}});

    // These are the first typing attributes. They hold until the text has a character for
    // recomputeTypingAttributes to copy from.
    const Font base = Font::systemFont(13);
    typingAttributes_ = {{AttributeName::font, AttributeValue(base)},
                         {AttributeName::foregroundColor, AttributeValue(Color::black())}};
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setTracksMouse(true);
    setCursor(Qt::IBeamCursor);

    // The caret is a subview of its own, which updateInsertionPointStateAndRestartTimer places and
    // shows. It starts hidden and appears once the view has focus, is editable and has an empty
    // selection.
    indicator_ = new TextInsertionIndicator(QRectF(0, 0, caretWidth, 16));
    indicator_->setColor(insertionPointColor_);
    addSubview(indicator_);
    indicator_->setHidden(true);
}

TextView::~TextView()
{
    // The observer captures this view, so it must be gone before a layout manager that lives on
    // can call it again.
    if (layoutManager_)
        layoutManager_->removeLayoutInvalidationObserver(impl_->layoutObserver);
    // The layout manager may outlive the view (shared with the editor's layout bridge).
    container_->setTextView(nullptr);
    impl_->storageObserver.reset();
    delegate_ = nullptr;
}

TextStorage* TextView::textStorage() const { return storage_.get(); }

const QString& TextView::string() const { return storage_->string(); }

// ---- Text changes -----------------------------------------------------------------------------------

void TextView::setString(const QString& string)
{
    // Replaces the whole text without asking the delegate and without an undo record. replacing_
    // keeps storageDidEdit from shifting the old selection, and the caret is put at the end by
    // hand. selectionDidChange is called directly, so listeners hear of the selection even when
    // the new range equals the old one.
    breakUndoCoalescing();
    replacing_ = true;
    storage_->replaceCharacters(Range(0, storage_->length()), AttributedString(string, typingAttributes_));
    replacing_ = false;
    // The composition and the surface reaches belonged to the text that is gone; old reaches would
    // make fragmentsToDraw walk further than the new text needs.
    markedRange_ = Range::none();
    impl_->surfaceReachBelow = 0;
    impl_->surfaceReachAbove = 0;
    selection_ = Range(storage_->length(), 0);
    anchor_ = selection_.location;
    selectionDidChange(false);
    // A programmatic replacement: the delegate hears of the selection, not of a text change.
    sizeToFit();
    updateInsertionPointStateAndRestartTimer(true);
    update();
}

void TextView::replaceCharactersInRange(Range range, const QString& string)
{
    const qsizetype len = storage_->length();
    // This is an edit by code: no question to the delegate, no undo record, no didChangeText.
    // replacing_ stays off, so storageDidEdit moves the caret and the marked range along. A range
    // past the end is cut to the text: with length 10, Range(8, 5) becomes Range(8, 2).
    range.location = std::min(range.location, len);
    range.length = std::min(range.length, len - range.location);
    storage_->replaceCharacters(range, AttributedString(string, typingAttributes_));
}

bool TextView::shouldChangeTextInRange(Range range, const std::optional<QString>& replacement)
{
    // Asks whether a change may happen and, on a yes, records its undo. It must therefore be
    // called before the storage changes, while the old characters can still be copied, and a
    // caller that gets true goes on to make that same change. Without a replacement string no undo
    // is recorded here.
    if (!editable_)
        return false;
    // The depth tells the outer question from those the delegate raises inside its answer. A
    // composition asks at depth 0 with skipUndoAtDepth 0. An insertText made by the delegate
    // meanwhile asks at depth 1, does not match and records its undo; the outer call then matches
    // and records none.
    const int depth = impl_->askingDelegate;
    if (delegate_) {
        ++impl_->askingDelegate;
        const bool ok = delegate_->textViewShouldChangeTextInRange(*this, range, replacement);
        --impl_->askingDelegate;
        if (!ok)
            return false;
    }
    // Edits the delegate makes inside its answer record their own undo as usual.
    if (replacement && depth != impl_->skipUndoAtDepth)
        registerUndoForChange(range, *replacement);
    return true;
}

// Asks should-change for a change whose undo the caller records itself.
bool TextView::shouldChangeWithoutUndo(Range range, const QString& replacement)
{
    // The former value is put back afterwards, so nested calls keep the depth they were made at.
    // Outside such calls it is -1, which matches no depth.
    const int saved = impl_->skipUndoAtDepth;
    impl_->skipUndoAtDepth = impl_->askingDelegate;
    const bool ok = shouldChangeTextInRange(range, replacement);
    impl_->skipUndoAtDepth = saved;
    return ok;
}

void TextView::didChangeText()
{
    // The delegate's restyle records edits of its own; the checker wants the text's.
    const Range edited = storage_->lastEdit().editedRange;
    postPlatformNotification(didChangeNotification, this);
    if (delegate_)
        delegate_->textDidChange(*this);
    if (spellChecker_ && continuousSpellChecking_ && !edited.isNotFound()) {
        // The delegate may have shortened the text by now, so the range is cut to it. The check
        // then widens to the paragraphs around the edit, since one changed letter can make or mend
        // a word that reaches beyond the edited range.
        const qsizetype from = std::min(edited.location, storage_->length());
        const qsizetype to = std::min(edited.end(), storage_->length());
        checkSpellingInRange(paragraphRange(storage_->string(), Range(from, to - from)));
    }
    // Sizing comes before the caret, so the indicator is placed by the layout and frame the text
    // has now.
    sizeToFit();
    updateInsertionPointStateAndRestartTimer(true);
    update();
    // An edit made by code (a formatting command, a replacement) is followed by the selection
    // it sets; that selection is brought into view on the next turn. User edits and undo reveal
    // at once themselves.
    if (impl_->userEditDepth == 0 && impl_->replayDepth == 0 && !impl_->revealArmed) {
        // Stays armed until setSelectedRange uses it or the next main queue turn clears it, so a
        // selection set by unrelated code much later does not scroll the view.
        impl_->revealArmed = true;
        MainQueue::async(QPointer<TextView>(this), [](TextView& view) { view.impl_->revealArmed = false; });
    }
}

void TextView::queueReveal()
{
    // Several changes within one turn share one reveal, which then runs with the selection as it
    // stands at that time.
    if (impl_->revealQueued)
        return;
    impl_->revealQueued = true;
    MainQueue::async(QPointer<TextView>(this), [](TextView& view) {
        view.impl_->revealQueued = false;
        view.revealSelection();
    });
}

void TextView::registerUndoForChange(Range range, const QString& replacement)
{
    // Prepares the undo of a change that is about to happen. Typing is folded into the open record
    // where it fits; other changes get a record of their own through registerUndoRecord. A range
    // that does not fit the text is ignored.
    if (!allowsUndo_ || !undoManager_->isUndoRegistrationEnabled())
        return;
    const qsizetype len = storage_->length();
    if (range.isNotFound() || range.location > len || range.end() > len)
        return;
    UndoManager& undo = *undoManager_;
    const bool replaying = undo.isUndoing() || undo.isRedoing();
    auto& typing = impl_->typingRecord;
    const bool typed = impl_->replayDepth == 0 && !replaying && typingInProgress_;
    // The undo closure shares the record; once the undo manager has dropped it (all actions
    // removed, or the group undone), typing must start a record of its own.
    if (typing && typing.use_count() < 2)
        typing = nullptr;
    if (typed && typing && typing->typing) {
        // Typing on at the end of the run, or deleting back into it, extends the one step.
        if (range.length == 0 && range.location == typing->range.end()) {
            // The record's range counts in the text after the change. With "abc" typed at 10 it is
            // Range(10, 3) and the old text is empty; a letter typed at 13 makes it Range(10, 4).
            typing->range.length += replacement.size();
            return;
        }
        if (replacement.isEmpty() && range.end() == typing->range.end() && range.location >= typing->range.location) {
            // Backspace within the run just shrinks it: from Range(10, 3), deleting Range(12, 1)
            // leaves Range(10, 2). The removed letter was typed in this run, so undo need not
            // bring it back. A forward delete ends past the run, fits none of the three cases and
            // starts a new record.
            typing->range.length -= range.length;
            return;
        }
        if (replacement.isEmpty() && range.end() == typing->range.location && typing->range.length == 0) {
            // Deleting before the run: the deleted text joins what undo puts back.
            AttributedString deleted = storage_->attributedSubstring(range);
            // The order matters, because the text deleted now stood before what was deleted
            // earlier. From Range(10, 0) with old text "x", deleting "w" at 9 gives Range(9, 0)
            // and old text "wx".
            deleted.append(typing->oldText);
            typing->oldText = deleted;
            typing->range.location = range.location;
            return;
        }
    }
    // The old characters are copied with their attributes now, before the caller replaces them,
    // and selection_ is still the one from before the edit.
    registerUndoRecord(Range(range.location, replacement.size()), storage_->attributedSubstring(range), selection_,
                       typed);
}

void TextView::registerUndoRecord(Range newRange, const AttributedString& oldText, Range selectionBefore, bool typed)
{
    // setMarkedText and commitMarkedText come here directly, without passing
    // registerUndoForChange, so the conditions are tested here as well.
    if (!allowsUndo_ || !undoManager_->isUndoRegistrationEnabled())
        return;
    UndoManager& undo = *undoManager_;
    auto record = std::make_shared<EditRecord>();
    record->range = newRange;
    record->oldText = oldText;
    record->selectionBefore = selectionBefore;
    record->typing = typed;
    // A record that is not typing also closes the open run, so the next typed letter starts a new
    // one.
    impl_->typingRecord = typed ? record : nullptr;

    // The closure holds the view by a guarded pointer and shares the record itself. Typing that
    // grows the record later is therefore undone by this same closure, without registering
    // another.
    QPointer<TextView> self(this);
    undo.registerUndo(
        [self, record] {
            if (!self)
                return;
            TextView& view = *self;
            const qsizetype length = view.storage_->length();
            // The text may have changed under the record; a range that no longer fits is skipped.
            if (record->range.location > length || record->range.end() > length)
                return;
            // Replaying goes through shouldChangeTextInRange like a user edit. The delegate can
            // refuse it, and registerUndoForChange records the reverse change, which redo needs.
            // The raised replayDepth keeps that record from counting as typing.
            view.breakUndoCoalescing();
            ++view.impl_->replayDepth;
            const QString old = record->oldText.string();
            if (view.shouldChangeTextInRange(record->range, old)) {
                view.replacing_ = true;
                view.storage_->replaceCharacters(record->range, record->oldText);
                view.replacing_ = false;
                const qsizetype len = view.storage_->length();
                Range sel = record->selectionBefore;
                // The remembered selection is cut to the text as it is now. With length 8,
                // Range(6, 5) comes back as Range(6, 2).
                sel.location = std::min(sel.location, len);
                sel.length = std::min(sel.length, len - sel.location);
                view.anchor_ = sel.location;
                view.setSelectedRange(sel);
                view.didChangeText();
                view.revealSelection();
            }
            --view.impl_->replayDepth;
        },
        this);
    // Other edits get their action name from the caller, such as applyEdit or cut, once the record
    // exists.
    if (typed)
        undo.setActionName(QStringLiteral("Typing"));
}

void TextView::breakUndoCoalescing()
{
    // The undo manager keeps the record, but no further typing can extend it.
    impl_->typingRecord = nullptr;
}

void TextView::applyEdit(Range range, const QString& text, const QString& actionName, bool typing)
{
    // Any other edit ends a composition first: its characters are kept, as committed. An edit
    // the delegate makes while it is asked about the composition takes its place instead.
    if (hasMarkedText()) {
        if (impl_->askingDelegate > 0)
            markedRange_ = Range::none();
        else
            unmarkText();
    }
    // Read after the composition has been dealt with, because committing it calls the delegate,
    // which may change the text.
    const qsizetype len = storage_->length();
    if (range.isNotFound() || range.location > len)
        return;
    range.length = std::min(range.length, len - range.location);
    UserEditScope scope(*this);
    // Set just around the question, where registerUndoForChange reads it. Edits made later from
    // didChangeText do not count as typing because of it.
    typingInProgress_ = typing;
    const bool ok = shouldChangeTextInRange(range, text);
    typingInProgress_ = false;
    if (!ok) {
        // The delegate may have made an edit of its own instead (a continued list item): its
        // caret is brought into view like that of the typed text.
        revealSelection();
        return;
    }
    // The delegate may have changed the text while it was asked; keep the range inside it.
    const qsizetype now = storage_->length();
    range.location = std::min(range.location, now);
    range.length = std::min(range.length, now - range.location);
    replacing_ = true;
    storage_->replaceCharacters(range, AttributedString(text, typingAttributes_));
    replacing_ = false;
    // Typing gets its name in registerUndoRecord, so this names commands such as Paste and Delete.
    if (!actionName.isEmpty() && !typing && allowsUndo_)
        undoManager_->setActionName(actionName);
    // The caret lands at the end of the typing record, so setSelectedRange leaves the run open.
    // The anchor is set first, because setSelectedRange keeps an anchor that lies on an edge of
    // the new range.
    const qsizetype caret = range.location + text.size();
    anchor_ = caret;
    rememberedX_.reset();
    setSelectedRange(Range(caret, 0));
    didChangeText();
    revealSelection();
}

void TextView::insertText(const QString& text, Range replacementRange)
{
    // Without a range the text takes the place of the composition, if there is one, and of the
    // selection otherwise. With a range the marks are dropped first, so the composed characters
    // stay as plain text and applyEdit changes just the given range.
    if (replacementRange.isNotFound() && hasMarkedText()) {
        commitMarkedText(text);
        return;
    }
    markedRange_ = Range::none();
    applyEdit(replacementRange.isNotFound() ? selection_ : replacementRange, text, {}, true);
}

void TextView::deleteRange(Range range, const QString& actionName)
{
    if (range.isEmpty())
        return;
    // A deletion without an action name counts as typing, so a run of single backspaces joins into
    // one undo step. A named one, such as deleting a word, is recorded as a step of its own.
    applyEdit(range, QString(), actionName, actionName.isEmpty());
}

// Keeps the selection and the marked range where they belong after the storage changed; an
// edit made by anyone (a delegate, the styling) moves the caret like an edit made here.
void TextView::storageDidEdit(Range edited, qsizetype delta, bool characters)
{
    // Attribute changes can alter the text's height as well, for example with a larger font, so
    // sizing is queued for both kinds of edit.
    queueSizing();
    if (!characters || replacing_) {
        // Our own edits set the selection and the marked range themselves right after.
        update();
        return;
    }
    // The edit is described in the new text; this is where the replaced part ended in the old one.
    // Putting 6 characters over 2 at offset 5 gives edited Range(5, 6), delta 4 and oldEnd 7.
    const qsizetype oldEnd = edited.location + edited.length - delta;
    // Turns an old position into a new one. In the same example 10 becomes 14, 5 stays, and 6,
    // inside the replaced part, goes to the end of the new text at 11. The test against oldEnd
    // comes first, so an insertion right at the caret pushes the caret behind it.
    auto map = [&](qsizetype pos) -> qsizetype {
        if (pos >= oldEnd)
            return pos + delta;
        if (pos <= edited.location)
            return pos;
        return edited.end();
    };
    if (!markedRange_.isNotFound()) {
        // A composition before or after the change keeps its marks at the shifted place. One the
        // change cuts into loses them, because the composed characters are no longer intact and a
        // later commit would replace the wrong text.
        if (markedRange_.end() <= edited.location || markedRange_.location >= oldEnd) {
            const qsizetype s = map(markedRange_.location), e = map(markedRange_.end());
            markedRange_ = Range(s, e - s);
        } else {
            markedRange_ = Range::none();
        }
    }
    const qsizetype len = storage_->length();
    const qsizetype s = std::min(map(selection_.location), len);
    // The end is held at or after the start and inside the text, so the length cannot become
    // negative.
    const qsizetype e = std::min(std::max(map(selection_.end()), s), len);
    anchor_ = std::min(map(anchor_), len);
    const Range fixed(s, e - s);
    if (fixed != selection_) {
        // Assigned directly, because setSelectedRange could break the typing run or use up an
        // armed reveal. Listeners are still told.
        selection_ = fixed;
        selectionDidChange(false);
    }
    update();
}

// ---- Commands -------------------------------------------------------------------------------------

void TextView::doCommandBySelector(const QString& selector)
{
    // The delegate gets the command first. When it returns true the command counts as handled and
    // the view does nothing more.
    if (delegate_ && delegate_->textViewDoCommandBySelector(*this, selector))
        return;
    performCommand(selector);
}

// Finds the next word end or the previous word start. In "foo, bar", going forward from 3 skips
// the comma and the space to 5 and lands at the end of bar, 8; going back from 5 skips them again
// and lands at 0. With no word left it stops at the end or the start of the text.
qsizetype TextView::wordMove(qsizetype from, int direction) const
{
    const QString& text = storage_->string();
    const qsizetype len = text.size();
    qsizetype pos = from;
    if (direction > 0) {
        // Skip what is not a word, then to the end of the word.
        while (pos < len && !isWordChar(codePointAt(text, pos)))
            pos = nextGraphemeBoundary(text, pos);
        if (pos < len)
            pos = std::max(nextWordBoundary(text, pos), pos);
        return std::min(pos, len);
    }
    while (pos > 0 && !isWordChar(codePointAt(text, previousGraphemeBoundary(text, pos))))
        pos = previousGraphemeBoundary(text, pos);
    if (pos > 0)
        pos = previousWordBoundary(text, pos);
    return std::max<qsizetype>(pos, 0);
}

void TextView::moveSelection(qsizetype head, bool extend, bool keepX)
{
    const qsizetype len = storage_->length();
    head = std::clamp<qsizetype>(head, 0, len);
    if (!keepX)
        rememberedX_.reset();
    // Broken here as well as in setSelectedRange, which returns early when a move lands where the
    // caret already was. Such a move still ends the typing run.
    breakUndoCoalescing();
    if (extend) {
        // Extending keeps the anchor and moves the head: anchor 5 and head 2 give Range(2, 3). The
        // anchor is written again afterwards, so it holds whatever setSelectedRange and the
        // delegate called from it did meanwhile.
        const qsizetype a = anchor_;
        setSelectedRange(Range(std::min(a, head), std::abs(head - a)));
        anchor_ = a;
    } else {
        anchor_ = head;
        setSelectedRange(Range(head, 0));
    }
    // The head is brought into view rather than the whole selection, so extending a long one
    // follows the end that moves.
    scrollRangeToVisible(Range(head, 0));
}

void TextView::performCommand(const QString& sel)
{
    const QString& text = storage_->string();
    const qsizetype len = text.size();
    const bool extend = sel.endsWith(QLatin1String("AndModifySelection:"));
    // sizeof counts the closing zero, hence the minus 1. "moveLeftAndModifySelection:" is cut to
    // "moveLeft" and gets its colon back, so the branches below need just one spelling for both
    // forms.
    const QString base = extend ? sel.left(sel.size() - int(sizeof("AndModifySelection:") - 1)) + ':' : sel;
    // The moving end of the selection: the end away from the anchor.
    const qsizetype head = selection_.location == anchor_ ? selection_.end() : selection_.location;
    const bool collapsed = selection_.isEmpty();

    if (base == "insertNewline:" || base == "insertLineBreak:" || base == "insertParagraphSeparator:") {
        insertText(QStringLiteral("\n"));
    } else if (base == "insertTab:") {
        insertText(QStringLiteral("\t"));
    } else if (base == "insertBacktab:") {
        // Nothing to do in a plain text view.
    } else if (base == "deleteBackward:") {
        if (!collapsed)
            deleteRange(selection_, {});
        else if (selection_.location > 0) {
            // A whole grapheme goes at once, so a surrogate pair or a letter with a separate
            // accent is not torn apart.
            const qsizetype from = previousGraphemeBoundary(text, selection_.location);
            deleteRange(Range(from, selection_.location - from), {});
        }
    } else if (base == "deleteForward:") {
        if (!collapsed)
            deleteRange(selection_, {});
        else if (selection_.location < len) {
            const qsizetype to = nextGraphemeBoundary(text, selection_.location);
            deleteRange(Range(selection_.location, to - selection_.location), {});
        }
    } else if (base == "deleteWordBackward:") {
        if (!collapsed)
            deleteRange(selection_, {});
        else {
            const qsizetype from = wordMove(selection_.location, -1);
            deleteRange(Range(from, selection_.location - from), QStringLiteral("Delete"));
        }
    } else if (base == "deleteWordForward:") {
        if (!collapsed)
            deleteRange(selection_, {});
        else {
            const qsizetype to = wordMove(selection_.location, +1);
            deleteRange(Range(selection_.location, to - selection_.location), QStringLiteral("Delete"));
        }
    } else if (base == "deleteToBeginningOfLine:") {
        // With a selection just that is deleted. With the caret already at the start of its line
        // the range is empty, and deleteRange does nothing.
        const qsizetype from = collapsed ? lineBoundary(selection_.location, false) : selection_.location;
        deleteRange(Range(from, selection_.end() - from), QStringLiteral("Delete"));
    } else if (base == "moveLeft:" || base == "moveBackward:") {
        // A plain arrow key on a selection goes to its edge and takes no further step. The
        // extending form moves the head by one grapheme instead.
        if (!extend && !collapsed)
            moveSelection(selection_.location, false);
        else
            moveSelection(previousGraphemeBoundary(text, head), extend);
    } else if (base == "moveRight:" || base == "moveForward:") {
        if (!extend && !collapsed)
            moveSelection(selection_.end(), false);
        else
            moveSelection(nextGraphemeBoundary(text, head), extend);
    } else if (base == "moveWordLeft:" || base == "moveWordBackward:") {
        moveSelection(wordMove(extend || collapsed ? head : selection_.location, -1), extend);
    } else if (base == "moveWordRight:" || base == "moveWordForward:") {
        moveSelection(wordMove(extend || collapsed ? head : selection_.end(), +1), extend);
    } else if (base == "moveUp:" || base == "moveDown:") {
        const int dir = base == "moveUp:" ? -1 : 1;
        // From a selection, up starts at its beginning and down at its end. Passing keepX leaves
        // rememberedX_ alone, so going through a short line does not lose the column.
        const qsizetype from = extend || collapsed ? head : (dir < 0 ? selection_.location : selection_.end());
        moveSelection(lineMove(from, dir), extend, true);
    } else if (base == "moveToBeginningOfLine:" || base == "moveToLeftEndOfLine:") {
        moveSelection(lineBoundary(head, false), extend);
    } else if (base == "moveToEndOfLine:" || base == "moveToRightEndOfLine:") {
        moveSelection(lineBoundary(head, true), extend);
    } else if (base == "moveToBeginningOfParagraph:" || base == "moveParagraphBackward:") {
        qsizetype at = head;
        // Take "ab", a line feed and "cd". Moving back a paragraph from 3, which is already a
        // paragraph start, looks at 2 and so reaches 0; from 4 it stops at 3. The
        // moveToBeginningOfParagraph form stays at 3.
        const Range para = paragraphRange(text, at);
        if (base == "moveParagraphBackward:" && at == para.location && at > 0)
            at = paragraphRange(text, at - 1).location;
        else
            at = para.location;
        moveSelection(at, extend);
    } else if (base == "moveToEndOfParagraph:" || base == "moveParagraphForward:") {
        const LineBounds b = paragraphBounds(text, Range(head, 0));
        qsizetype at = b.contentsEnd;
        // In the same text, moving forward from 2 finds the caret already at the end of the
        // contents, so the next paragraph, starting at 3, gives 5. Without this step repeated
        // presses would stay at 2.
        if (base == "moveParagraphForward:" && head == b.contentsEnd && b.end < len)
            at = paragraphBounds(text, Range(b.end, 0)).contentsEnd;
        moveSelection(at, extend);
    } else if (base == "moveToBeginningOfDocument:") {
        moveSelection(0, extend);
    } else if (base == "moveToEndOfDocument:") {
        moveSelection(len, extend);
    } else if (base == "pageUp:" || base == "pageDown:") {
        const int dir = base == "pageUp:" ? -1 : 1;
        ScrollView* scroll = enclosingScrollView();
        // A page leaves 16 units of the old view in sight: a clip view 400 high moves by 384. A
        // view lower than 32 still moves by 16, so the key does not go dead or turn round.
        const double page = scroll ? scroll->contentView()->bounds().height() : visibleRect().height();
        const QRectF caret = caretRectInContainer(head);
        if (!rememberedX_)
            rememberedX_ = caret.x();
        // The target is worked out from the caret and not from how far the clip view really moved.
        // Near the end of the text the scroll position is held back, but the point falls below the
        // last fragment and characterIndexForInsertionAtPoint gives the end.
        const QPointF target(*rememberedX_ + textContainerOrigin().x(),
                             caret.center().y() + textContainerOrigin().y() + dir * std::max(page - 16, 16.0));
        if (scroll) {
            QRectF b = scroll->contentView()->bounds();
            b.translate(0, dir * std::max(page - 16, 16.0));
            scroll->contentView()->scrollToPoint(scroll->contentView()->constrainBoundsRect(b).topLeft());
            scroll->reflectScrolledClipView(scroll->contentView());
        }
        moveSelection(characterIndexForInsertionAtPoint(target), extend, true);
    } else if (base == "selectAll:") {
        selectAll(nullptr);
    } else if (base == "cancelOperation:" || base == "noop:") {
        // nothing
    }
}

// ---- Selection --------------------------------------------------------------------------------------

void TextView::setSelectedRange(Range range)
{
    // Brings the range inside the text, with a not-found range meaning the end. An anchor on
    // either edge is kept, so callers choose the direction of the selection by setting the anchor
    // first. An anchor elsewhere moves to the start of the range.
    const qsizetype len = storage_->length();
    if (range.isNotFound())
        range = Range(len, 0);
    range.location = std::clamp<qsizetype>(range.location, 0, len);
    range.length = std::clamp<qsizetype>(range.length, 0, len - range.location);
    if (anchor_ != range.location && anchor_ != range.end())
        anchor_ = range.location;
    // An unchanged range stops here: no notification, no delegate call, and an armed reveal stays
    // armed. The anchor may still have moved.
    if (range == selection_)
        return;
    if (impl_->typingRecord && !(range.isEmpty() && range.location == impl_->typingRecord->range.end()))
        breakUndoCoalescing(); // the caret went elsewhere: the next typing is a new step
    if (impl_->revealArmed) {
        // Disarmed at once, so one change by code leads to one reveal. It is queued because the
        // code may go on changing the text or the selection in this turn.
        impl_->revealArmed = false;
        queueReveal();
    }
    selection_ = range;
    selectionDidChange(true);
}

void TextView::selectionDidChange(bool)
{
    if (layoutManager_) {
        // The layout manager gets the new selection and the typing attributes are worked out
        // before observers and the delegate hear of the change, so code that reads either from
        // those calls finds them current.
        const auto loc = TextLocation(selection_.location);
        const auto end = TextLocation(selection_.end());
        if (auto r = TextRange::make(loc, end))
            layoutManager_->setTextSelections({TextSelection({*r})});
    }
    recomputeTypingAttributes();
    updateInsertionPointStateAndRestartTimer(true);
    update();
    if (mouseSelecting_)
        selectionChangedDuringDrag_ = true;
    postPlatformNotification(didChangeSelectionNotification, this);
    if (delegate_)
        delegate_->textViewDidChangeSelection(*this);
}

void TextView::recomputeTypingAttributes()
{
    const qsizetype len = storage_->length();
    // Typed text takes the attributes of the character before the caret (of the first one at the
    // start); an empty text offers what was typed last. The delegate has the last word.
    Attributes proposed = typingAttributes_;
    if (len > 0) {
        // A caret at 5 takes the attributes of the character at 4. The later min covers a
        // selection that still lies past the end of a shortened text.
        const qsizetype at = selection_.location > 0 ? selection_.location - 1 : 0;
        proposed = storage_->attributes(std::min(at, len - 1));
    }
    // Without this, text typed right behind a link would become part of the link.
    proposed.remove(AttributeName::link);
    if (delegate_)
        proposed = delegate_->textViewShouldChangeTypingAttributes(*this, typingAttributes_, proposed);
    typingAttributes_ = proposed;
}

// ---- Marked text --------------------------------------------------------------------------------------

void TextView::setMarkedText(const QString& text, Range selectedRange, Range replacementRange)
{
    Range range = replacementRange;
    // Without a given range the new marked text replaces the present composition, or the selection
    // when composing begins.
    if (range.isNotFound())
        range = hasMarkedText() ? markedRange_ : selection_;
    const qsizetype len = storage_->length();
    range.location = std::min(range.location, len);
    range.length = std::min(range.length, len - range.location);
    UserEditScope scope(*this);
    // Composing is not typing to coalesce; undo sees the commit as one insertion in place of
    // what the composition first replaced.
    breakUndoCoalescing();
    const bool starting = !hasMarkedText();
    // Text and selection are taken before the delegate is asked, since its answer may change both.
    // They are stored just when a composition begins; storing them at later updates would make
    // undo bring back half-composed text.
    const AttributedString replaced = storage_->attributedSubstring(range);
    const Range selectionBefore = selection_;
    if (!shouldChangeWithoutUndo(range, text))
        return;
    if (starting) {
        impl_->compositionOriginal = replaced;
        impl_->compositionSelectionBefore = selectionBefore;
    }
    replacing_ = true;
    storage_->replaceCharacters(range, AttributedString(text, typingAttributes_));
    replacing_ = false;
    if (text.isEmpty()) {
        // The composition was given up: only what it had replaced needs an undo.
        markedRange_ = Range::none();
        // If the composition had replaced nothing, removing it leaves the text as it was before,
        // so no undo step is made.
        if (impl_->compositionOriginal.length() > 0)
            registerUndoRecord(Range(range.location, 0), impl_->compositionOriginal,
                               impl_->compositionSelectionBefore, false);
        impl_->compositionOriginal = AttributedString();
    } else {
        markedRange_ = Range(range.location, text.size());
    }
    // selectedRange counts from the start of the marked text. For "neko" placed at 20, Range(2, 5)
    // gives start 22 and a length cut to 2. A not-found range puts the caret behind the marked
    // text.
    const qsizetype start = range.location + std::clamp<qsizetype>(selectedRange.isNotFound() ? text.size() : selectedRange.location, 0, text.size());
    const qsizetype selLen = selectedRange.isNotFound() ? 0 : std::min(selectedRange.length, text.size() - (start - range.location));
    anchor_ = start;
    setSelectedRange(Range(start, std::max<qsizetype>(selLen, 0)));
    didChangeText();
    revealSelection();
}

void TextView::commitMarkedText(const QString& text)
{
    // Puts the final text in place of the marked text as one undo step. Undo then brings back what
    // the first marked text replaced, not the stages in between, which is why the question below
    // is asked without recording undo.
    const Range marked = markedRange_;
    UserEditScope scope(*this);
    typingInProgress_ = true;
    const bool ok = shouldChangeWithoutUndo(marked, text);
    typingInProgress_ = false;
    // The delegate may have edited over the composition (which unmarks it) or refused it.
    if (!ok || !hasMarkedText()) {
        // What shows stays as ordinary text; the delegate hears of the text without marks.
        markedRange_ = Range::none();
        impl_->compositionOriginal = AttributedString();
        didChangeText();
        revealSelection();
        return;
    }
    const Range target = markedRange_; // moved, if the delegate edited before it
    // If "cat" at 4 was composed over and one character is committed, the record is Range(4, 1)
    // with old text "cat". It counts as typing and the caret will stand at its end, so letters
    // typed after the commit go on in the same undo step.
    registerUndoRecord(Range(target.location, text.size()), impl_->compositionOriginal,
                       impl_->compositionSelectionBefore, true);
    impl_->compositionOriginal = AttributedString();
    replacing_ = true;
    storage_->replaceCharacters(target, AttributedString(text, typingAttributes_));
    replacing_ = false;
    markedRange_ = Range::none();
    const qsizetype caret = target.location + text.size();
    anchor_ = caret;
    rememberedX_.reset();
    setSelectedRange(Range(caret, 0));
    didChangeText();
    revealSelection();
}

void TextView::unmarkText()
{
    // The marked characters themselves are passed on as the text to commit. The text reads the
    // same afterwards, but the marks go and the composition's undo record is made.
    if (!hasMarkedText())
        return;
    // Keeping the marked characters is committing them.
    commitMarkedText(storage_->string().mid(markedRange_.location, markedRange_.length));
}

void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed text arrives from Qt without passing through keyDown. A key-down is made the
    // current event for the length of this call, so code that asks for the current event finds one
    // of the right kind.
    const Event ev = Event::make(EventType::keyDown);
    Application::CurrentEventScope scope(ev);
    const QString commit = event->commitString();
    const QString preedit = event->preeditString();
    // One event can carry both text to commit and the beginning of the next composition. The
    // commit goes first, so the new marked text lands behind it.
    if (!commit.isEmpty()) {
        Range replacement = Range::none();
        if (event->replacementLength() != 0 && !hasMarkedText()) {
            // replacementStart counts from the caret and can be negative: with the caret at 10,
            // start -3 and length 3 give Range(7, 3). A start before the text is raised to 0.
            const qsizetype from = std::max<qsizetype>(selection_.location + event->replacementStart(), 0);
            replacement = Range(from, event->replacementLength());
        }
        insertText(commit, replacement);
    } else if (preedit.isEmpty() && hasMarkedText()) {
        // Neither text to commit nor preedit text, while marks exist, means the composition was
        // given up. Empty marked text removes its characters.
        setMarkedText(QString(), Range(0, 0), markedRange_);
    }
    if (!preedit.isEmpty()) {
        // Without a cursor attribute in the event the caret goes behind the preedit text.
        qsizetype cursor = preedit.size();
        for (const auto& attr : event->attributes()) {
            if (attr.type == QInputMethodEvent::Cursor)
                cursor = attr.start;
        }
        setMarkedText(preedit, Range(cursor, 0), Range::none());
    }
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Finding the caret rectangle is not const, because it may lay text out first; the query
    // itself has to be const for Qt, hence the cast.
    auto* self = const_cast<TextView*>(this);
    switch (query) {
    case Qt::ImEnabled:
        return editable_;
    case Qt::ImCursorRectangle:
        return self->firstRectForCharacterRange(Range(selection_.location, 0)).toAlignedRect();
    case Qt::ImCursorPosition:
        return int(selection_.location);
    case Qt::ImAnchorPosition:
        return int(anchor_);
    case Qt::ImSurroundingText:
        // The whole text is handed over, so the cursor and anchor positions above are offsets into
        // it without conversion.
        return storage_->string();
    case Qt::ImCurrentSelection:
        return storage_->string().mid(selection_.location, selection_.length);
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImFont:
        if (auto f = font())
            return f->qfont();
        return QVariant();
    default:
        return View::inputMethodQuery(query);
    }
}

// ---- Layout geometry ---------------------------------------------------------------------------------

QPointF TextView::textContainerOrigin() const
{
    return QPointF(textContainerInset_.width(), textContainerInset_.height());
}

void TextView::setTextContainerInset(const QSizeF& inset)
{
    textContainerInset_ = inset;
    // The inset changes the width left for text. The container is adjusted before sizing, or the
    // height would be taken from lines wrapped at the old width.
    trackContainerWidth();
    sizeToFit();
    updateInsertionPointStateAndRestartTimer(false);
    update();
}

void TextView::trackContainerWidth()
{
    if (!container_ || !container_->widthTracksTextView())
        return;
    // A view 300 wide with an inset of 5 leaves 290 for the text; a view narrower than its insets
    // leaves 0. The tolerance avoids setting the size again when the width has not really changed.
    const double width = std::max(frame().width() - 2 * textContainerInset_.width(), 0.0);
    if (std::abs(container_->size().width() - width) > 1e-9)
        container_->setSize(QSizeF(width, container_->size().height()));
}

QRectF TextView::caretRectInContainer(qsizetype offset)
{
    const qsizetype len = storage_->length();
    offset = std::clamp<qsizetype>(offset, 0, len);
    QRectF found;
    // An empty range at the offset asks for the caret's place. Returning false stops after the
    // first segment, which is the one wanted.
    layoutManager_->enumerateTextSegments(TextRange(TextLocation(offset)), TextSegmentType::standard,
                                          TextSegmentOptions::rangeNotRequired,
                                          [&](std::optional<TextRange>, QRectF r, qreal, TextContainer*) {
                                              found = r;
                                              return false;
                                          });
    // Without a segment, or with one of no height, the caret still needs a size. The font's
    // ascender, descender and leading give it, the descender counting as negative below the
    // baseline; without a font it is 16.
    if (found.height() <= 0) {
        const auto f = font();
        found.setHeight(f ? f->ascender() - f->descender() + f->leading() : 16);
    }
    return found;
}

QRectF TextView::firstRectForCharacterRange(Range range)
{
    const QPointF origin = textContainerOrigin();
    // An empty range yields the caret rectangle there, and a not-found one the caret rectangle at
    // the start of the selection. The result is in view coordinates. The same caret rectangle
    // serves below when a range produces no rectangles.
    if (range.isEmpty() || range.isNotFound())
        return caretRectInContainer(range.isNotFound() ? selection_.location : range.location).translated(origin);
    const auto rects = rectsForCharacterRange(range);
    return rects.empty() ? caretRectInContainer(range.location).translated(origin) : rects.front();
}

std::vector<QRectF> TextView::rectsForCharacterRange(Range range)
{
    std::vector<QRectF> out;
    const qsizetype len = storage_->length();
    if (range.isNotFound() || range.location > len)
        return out;
    range.length = std::min(range.length, len - range.location);
    auto r = TextRange::make(TextLocation(range.location), TextLocation(range.end()));
    if (!r)
        return out;
    const QPointF origin = textContainerOrigin();
    // A range over several lines can yield several rectangles. They come in container coordinates
    // and are moved by the origin, so callers can compare them with mouse points or draw with
    // them.
    layoutManager_->enumerateTextSegments(*r, TextSegmentType::standard, TextSegmentOptions::rangeNotRequired,
                                          [&](std::optional<TextRange>, QRectF rect, qreal, TextContainer*) {
                                              out.push_back(rect.translated(origin));
                                              return true;
                                          });
    return out;
}

qsizetype TextView::characterIndexForInsertionAtPoint(const QPointF& point)
{
    // Finds the caret position nearest to a point in the view. Layout works in container
    // coordinates, so the inset is taken off first.
    const QPointF q = point - textContainerOrigin();
    const qsizetype len = storage_->length();
    if (len == 0)
        return 0;
    // The text around the point may have estimated heights so far. A strip 2 high is laid out
    // first, so that the fragment found next is the one that will be drawn there.
    layoutManager_->ensureLayoutForBounds(QRectF(0, q.y() - 1, container_->size().width(), 2));
    TextLayoutFragment* fragment = layoutManager_->textLayoutFragmentForPosition(q);
    if (!fragment) {
        // Above the first fragment: the start; below the last: the end.
        const QRectF used = layoutManager_->usageBoundsForTextContainer();
        return q.y() < used.top() ? 0 : len;
    }
    const QRectF frame = fragment->layoutFragmentFrame();
    const auto& lines = fragment->textLineFragments();
    if (lines.empty())
        return fragment->rangeInElement().location().offset();
    const TextLineFragment* chosen = &lines.front();
    // Takes the first line whose bottom lies below the point, or the last line when none does.
    // Line bounds count from the top of the fragment, so the fragment's top is taken off the
    // point.
    for (const auto& line : lines) {
        const QRectF b = line.typographicBounds();
        chosen = &line;
        if (q.y() - frame.top() < b.bottom())
            break;
    }
    const QRectF b = chosen->typographicBounds();
    // The line is already chosen, so half its height is passed as y and x alone decides. The
    // result counts from the start of the fragment, whose offset is added to reach a position in
    // the text.
    const qsizetype index = chosen->characterIndexForPoint(QPointF(q.x() - frame.left() - b.left(), b.height() / 2));
    return std::clamp<qsizetype>(fragment->rangeInElement().location().offset() + index, 0, len);
}

// The caret position one line up (-1) or down (+1) at the remembered x.
qsizetype TextView::lineMove(qsizetype from, int direction)
{
    const qsizetype len = storage_->length();
    const QRectF caret = caretRectInContainer(from);
    // Remembered over a run of up, down and page moves. Other moves clear it in moveSelection, and
    // so do edits and mouse clicks, so the next vertical move starts from the caret's own x.
    if (!rememberedX_)
        rememberedX_ = caret.x();
    layoutManager_->ensureLayoutForRange(TextRange(TextLocation(from)));
    // One unit past the caret's edge lies in the neighbouring line: for a caret from 28 to 42,
    // going down looks at 43 and going up at 27.
    const double y = direction < 0 ? caret.top() - 1 : caret.bottom() + 1;
    // Going up from the first line leads to the start of the text, and going down from the last
    // line, tested next, leads to its end.
    if (y < 0)
        return 0;
    const QRectF used = layoutManager_->usageBoundsForTextContainer();
    if (direction > 0 && y >= used.bottom())
        return len;
    // The point is in container coordinates, while the hit test expects view coordinates and takes
    // the origin off again, so the origin is added here.
    const qsizetype target = characterIndexForInsertionAtPoint(QPointF(*rememberedX_, y + 0.5) + textContainerOrigin());
    // If the hit lies no further than the starting position, repeated presses would keep the caret
    // in place, so it goes to the end of the text instead.
    if (direction > 0 && target <= from && from < len)
        return len;
    return target;
}

// The start or end of the visual line holding `at`.
qsizetype TextView::lineBoundary(qsizetype at, bool toEnd)
{
    const qsizetype len = storage_->length();
    TextLayoutFragment* fragment = nullptr;
    layoutManager_->ensureLayoutForRange(TextRange(TextLocation(std::min(at, len))));
    fragment = layoutManager_->textLayoutFragmentForLocation(TextLocation(std::min(at, len)));
    if (!fragment) {
        // Without a laid-out fragment the answer comes from the line breaks in the string, and
        // wrapping plays no part.
        const LineBounds b = lineBounds(storage_->string(), Range(at, 0));
        return toEnd ? b.contentsEnd : b.start;
    }
    const qsizetype start = fragment->rangeInElement().location().offset();
    const auto& lines = fragment->textLineFragments();
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextLineFragment& line = lines[i];
        // Line ranges count from the start of the fragment, so they are shifted to offsets in the
        // text before the position is compared.
        const Range r = line.characterRange().shifted(start);
        // A position where one line ends and another begins belongs to the second. With wrapped
        // lines at Range(0, 6) and Range(6, 5), position 6 is the start of the second line. The
        // end of a range matches just at the end of the text or on an extra line fragment, where
        // no later line could take it.
        if (at >= r.location && (at < r.end() || (at == r.end() && (r.end() == len || line.isExtraLineFragment())))) {
            if (!toEnd)
                return r.location;
            qsizetype end = std::min(r.end(), len);
            const QString& text = storage_->string();
            // Wrapped means that another real line of the same fragment follows; an extra line
            // fragment does not count as one. For "hello " wrapped at Range(0, 6) the end becomes
            // 5, before the space.
            const bool wrapped = i + 1 < lines.size() && !lines[i + 1].isExtraLineFragment();
            if (wrapped) {
                // Before the space the line broke at: the end of a wrapped line would otherwise
                // be the start of the next one.
                if (end > r.location && text.at(end - 1).isSpace())
                    --end;
            } else {
                // A loop, because a line break can be two characters, a carriage return and a line
                // feed. Both are skipped, so the caret stops before the break.
                while (end > r.location && isLineTerminator(text.at(end - 1).unicode()))
                    --end;
            }
            return end;
        }
    }
    const LineBounds b = lineBounds(storage_->string(), Range(at, 0));
    return toEnd ? b.contentsEnd : b.start;
}

void TextView::layoutChanged()
{
    // Sizing is put off to the next turn, because this call can come from the middle of layout or
    // of an edit.
    queueSizing();
    update();
}

void TextView::queueSizing()
{
    // Two flags work together. sizingQueued keeps a single task in the queue however many edits
    // come in one turn, and sizingNeeded lets that task do nothing when sizeToFit has already run
    // in the meantime.
    impl_->sizingNeeded = true;
    if (impl_->sizingQueued)
        return;
    impl_->sizingQueued = true;
    MainQueue::async(QPointer<TextView>(this), [](TextView& view) {
        view.impl_->sizingQueued = false;
        if (view.impl_->sizingNeeded)
            view.sizeToFit();
    });
}

// ---- Sizing -------------------------------------------------------------------------------------------

void TextView::setFrameSize(const QSizeF& size)
{
    // The frame goes first, because trackContainerWidth reads the new width from it. The caret
    // comes last, since a new width can wrap the text differently and move it.
    applyFrameSize(size);
    trackContainerWidth();
    updateInsertionPointStateAndRestartTimer(false);
}

void TextView::sizeToFit()
{
    // sizing_ stops a second entry: setFrameSize below can change the layout or run a subclass's
    // own frame code, and either could ask for sizing again.
    if (!verticallyResizable_ || sizing_)
        return;
    impl_->sizingNeeded = false;
    sizing_ = true;
    // A true result means the size has been taken care of there. The layout count is still noted,
    // so drawing does not queue another sizing for the same layout.
    if (sizeToFitManaged()) {
        impl_->sizedAtLayoutCount = layoutManager_->paragraphLayoutCount();
        sizing_ = false;
        return;
    }
    // Without a scroll view the whole text is laid out at once, so the height is exact and one
    // pass is enough.
    const bool scrolls = enclosingScrollView() != nullptr;
    if (!scrolls)
        layoutManager_->ensureLayoutForRange(layoutManager_->documentRange());
    // In a scroll view only what shows is laid out. A new height can uncover more (a view that
    // grows inside a taller clip view), which the next pass lays out. A subclass's frame hook
    // could keep changing the frame, so the passes are bounded; drawing picks up what is left.
    constexpr int maxPasses = 8;
    for (int pass = 0; pass < maxPasses; ++pass) {
        const QRectF visible = scrolls ? visibleRect() : QRectF();
        if (!visible.isEmpty())
            layoutManager_->ensureLayoutForBounds(visible.translated(-textContainerOrigin()));
        const QRectF used = layoutManager_->usageBoundsForTextContainer();
        // The inset counts above and below, and the sum is rounded up so that the last line is not
        // cut: text ending at 100.3 with an inset of 5 gives 111. The limits are applied
        // afterwards and win over the text's own height.
        double height = std::ceil(used.bottom() + 2 * textContainerInset_.height());
        height = std::clamp(height, minSize_.height(), maxSize_.height());
        const bool resized = std::abs(height - frame().height()) > 1e-9;
        if (resized)
            setFrameSize(QSizeF(frame().width(), height));
        // A further pass is useful just when the new height has changed what shows in the scroll
        // view. An unchanged height or visible area means nothing new needs layout.
        if (!scrolls || !resized || visibleRect() == visible)
            break;
    }
    impl_->sizedAtLayoutCount = layoutManager_->paragraphLayoutCount();
    sizing_ = false;
}

// ---- Caret --------------------------------------------------------------------------------------------

void TextView::updateInsertionPointStateAndRestartTimer(bool restartFlag)
{
    if (!indicator_)
        return;
    const bool show = selection_.isEmpty() && editable_ && hasFocus();
    if (show) {
        QRectF caret = caretRectInContainer(selection_.location).translated(textContainerOrigin());
        caret.setWidth(caretWidth);
        // The caret is centred on the insertion point: at x 40 it covers 39 to 41, so it stands
        // between two letters and not on the second.
        caret.moveLeft(caret.left() - caretWidth / 2);
        indicator_->setFrame(caret);
    }
    // Equal values mean the indicator is in the wrong state, hidden when it should show or shown
    // when it should not. setHidden is called just then, so an unchanged state costs nothing.
    if (indicator_->isHidden() == show)
        indicator_->setHidden(!show);
    if (restartFlag && show)
        indicator_->restartBlink();
}

Attributes TextView::linkTextAttributes() const
{
    return layoutManager_->linkTextAttributes();
}

void TextView::setLinkTextAttributes(const Attributes& attributes)
{
    layoutManager_->setLinkTextAttributes(attributes);
}

void TextView::setInsertionPointColor(const QColor& color)
{
    // Kept in the view as well, because drawRect uses the colour for the line under marked text.
    insertionPointColor_ = color;
    if (indicator_)
        indicator_->setColor(color);
}

bool TextView::becomeFirstResponder()
{
    updateInsertionPointStateAndRestartTimer(true);
    // The whole view is redrawn, because drawRect fills the selection with another colour when the
    // view has no focus.
    update();
    return true;
}

bool TextView::resignFirstResponder()
{
    updateInsertionPointStateAndRestartTimer(false);
    update();
    return true;
}

void TextView::revealSelection()
{
    // Shows the moving end of the selection, chosen as in performCommand: the end away from the
    // anchor. A selection taller than the view then scrolls to where it is being changed.
    scrollRangeToVisible(Range(selection_.location == anchor_ ? selection_.end() : selection_.location, 0));
}

void TextView::scrollRangeToVisible(Range range)
{
    if (range.isNotFound())
        return;
    // A function, because the place has to be worked out again after more text is laid out. For a
    // range over several lines the rectangles are united, since the first one covers just its
    // beginning.
    auto targetRect = [&] {
        QRectF rect = firstRectForCharacterRange(range);
        if (!range.isEmpty()) {
            for (const QRectF& r : rectsForCharacterRange(range))
                rect = rect.united(r);
        }
        return rect;
    };
    QRectF rect = targetRect();
    if (ScrollView* scroll = enclosingScrollView()) {
        // Lay out a viewport around the target before scrolling: paragraphs above it that were
        // only estimated move it when they are laid out, and drawing them after the scroll must
        // not move it out of view again.
        const double reach = scroll->contentView()->bounds().height();
        // A round that lays out new paragraphs can move the target, so the rectangle is taken anew
        // and the area around it is laid out again. The loop ends with a round that leaves the
        // layout count as it was.
        for (;;) {
            const qint64 laidOut = layoutManager_->paragraphLayoutCount();
            layoutManager_->ensureLayoutForBounds(rect.adjusted(0, -reach, 0, reach).translated(-textContainerOrigin()));
            if (layoutManager_->paragraphLayoutCount() == laidOut)
                break;
            rect = targetRect();
        }
        // The view must be as tall as the text now is for the target to be reachable.
        if (layoutManager_->paragraphLayoutCount() != impl_->sizedAtLayoutCount)
            sizeToFit();
    }
    // A caret rectangle may have no width, so it gets at least the width the caret is drawn with.
    rect.setWidth(std::max(rect.width(), caretWidth));
    scrollRectToVisible(rect);
}

// ---- Mouse --------------------------------------------------------------------------------------------

void TextView::mouseDown(const Event& event)
{
    if (!selectable_)
        return;
    // Inside a Window the responder change goes through the window; a view without one takes the
    // Qt focus directly.
    if (Window* w = window())
        w->makeFirstResponder(this);
    else
        setFocus(Qt::MouseFocusReason);
    const QPointF p = convertPointFromView(event.locationInWindow, nullptr);
    const qsizetype index = characterIndexForInsertionAtPoint(p);
    const QString& text = storage_->string();
    // A fourth and later click in a row count as a triple click.
    mouseGranularity_ = std::clamp(event.clickCount, 1, 3);
    mouseSelecting_ = true;
    draggedSinceDown_ = false;
    selectionChangedDuringDrag_ = false;
    rememberedX_.reset();
    breakUndoCoalescing();
    // Committing keeps the marked characters, so the index found above still fits the text. It
    // comes before the selection is set, because the commit puts the caret behind the composition.
    if (hasMarkedText())
        unmarkText();
    Range range(index, 0);
    if (mouseGranularity_ == 2) {
        // A click behind the last character gives an index equal to the length, so the last
        // character's word is taken. In an empty text the index is 0, and an empty word falls back
        // to a plain caret.
        range = wordRange(text, std::min(index, std::max<qsizetype>(text.size() - 1, 0)));
        if (range.isEmpty())
            range = Range(index, 0);
    } else if (mouseGranularity_ == 3) {
        range = paragraphRange(text, index);
    }
    mouseInitialRange_ = range;
    // Shift-click extends from the existing anchor. The base for dragging becomes an empty range
    // at that anchor, so dragging on turns about the same point and not about the click.
    if (mouseGranularity_ == 1 && event.modifierFlags.contains(ModifierFlag::shift)) {
        const qsizetype a = anchor_;
        setSelectedRange(Range(std::min(a, index), std::abs(index - a)));
        anchor_ = a;
        mouseInitialRange_ = Range(a, 0);
        return;
    }
    anchor_ = range.location;
    setSelectedRange(range);
}

void TextView::mouseDragged(const Event& event)
{
    if (!mouseSelecting_)
        return;
    draggedSinceDown_ = true;
    const QPointF p = convertPointFromView(event.locationInWindow, nullptr);
    const qsizetype index = characterIndexForInsertionAtPoint(p);
    const QString& text = storage_->string();
    Range head(index, 0);
    if (mouseGranularity_ == 2 && !text.isEmpty())
        head = wordRange(text, std::min(index, text.size() - 1));
    else if (mouseGranularity_ == 3)
        head = paragraphRange(text, index);
    // The word or paragraph first clicked stays selected, and the selection grows to take in the
    // one under the pointer. With single clicks both are empty ranges, so the union runs from the
    // click to the pointer.
    const Range total = mouseInitialRange_.unionWith(head);
    // The anchor is the far side of the first range. With the word at Range(10, 4) clicked and a
    // drag back to the word at Range(2, 3), the total is Range(2, 12) and the anchor 14; dragging
    // forward it is 10. It is set after setSelectedRange, which would move an anchor of 10 to 2,
    // as 10 is no edge of the new range.
    const qsizetype a = index < mouseInitialRange_.location ? mouseInitialRange_.end() : mouseInitialRange_.location;
    setSelectedRange(total);
    anchor_ = a;
    autoscrollDuringDrag(p);
}

void TextView::autoscrollDuringDrag(const QPointF& p)
{
    // One unit at the pointer is enough: when the pointer leaves the visible part, bringing that
    // spot into view scrolls in its direction.
    scrollRectToVisible(QRectF(p.x(), p.y(), 1, 1));
}

void TextView::mouseUp(const Event& event)
{
    if (!mouseSelecting_)
        return;
    // Cleared before the delegate is told, so the call below counts as made after the drag and
    // does not set selectionChangedDuringDrag_.
    mouseSelecting_ = false;
    // The selection is final now: tell the delegate once more, under the mouse-up event.
    selectionDidChange(false);
    if (!draggedSinceDown_ && mouseGranularity_ == 1 && selection_.isEmpty()) {
        const QPointF p = convertPointFromView(event.locationInWindow, nullptr);
        const qsizetype index = characterIndexForInsertionAtPoint(p);
        // The index is a gap between characters. A click on the right half of a glyph gives the
        // gap behind it, so the character before the gap is tried as well: for index 7 that is 7,
        // then 6.
        for (qsizetype at : {index, index - 1}) {
            if (at < 0 || at >= storage_->length())
                continue;
            const AttributeValue link = storage_->attribute(AttributeName::link, at);
            if (link.isEmpty())
                continue;
            // Only a click on the link's own glyphs counts, not one past the end of its line.
            const auto rects = rectsForCharacterRange(Range(at, 1));
            if (std::none_of(rects.begin(), rects.end(), [&](const QRectF& r) { return r.adjusted(-1, -1, 1, 1).contains(p); }))
                continue;
            // The delegate can take the click by returning true; otherwise the view handles the
            // link itself. The break keeps one click from following two links that lie side by
            // side.
            if (!delegate_ || !delegate_->textViewClickedOnLink(*this, link, at))
                clickedOnLink(link, at);
            break;
        }
    }
}

void TextView::mouseMoved(const Event& event)
{
    (void)event;
}

void TextView::mouseEntered(const Event& event)
{
    (void)event;
}

std::function<bool(const QUrl&)>& TextView::urlOpener()
{
    // There is one opener for all text views. It is returned by reference, so a caller can put
    // another function in its place.
    static std::function<bool(const QUrl&)> opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

bool TextView::openLinkSafely(const QUrl& url)
{
    // Just web and mail links are passed on. Another scheme, such as a local file, or an invalid
    // URL returns false and opens nothing. The scheme is compared in lower case, so its spelling
    // in the text does not matter.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto"))
        return false;
    return urlOpener()(url);
}

void TextView::clickedOnLink(const AttributeValue& link, qsizetype)
{
    // The link attribute can hold a URL or a string. Strict parsing turns a malformed string into
    // an invalid URL, which openLinkSafely then refuses.
    if (auto url = link.urlValue())
        openLinkSafely(*url);
    else if (auto s = link.stringValue())
        openLinkSafely(QUrl(*s, QUrl::StrictMode));
}

// ---- Keyboard -------------------------------------------------------------------------------------------

bool TextView::keyDown(const Event& event)
{
    // Shortcuts are tried first, so Command-Z runs undo and does not reach the table of keys
    // below.
    if (keyEquivalentMenu().performKeyEquivalent(event))
        return true;
    const ModifierFlags mods = event.modifierFlags.deviceIndependent();
    const bool shift = mods.contains(ModifierFlag::shift);
    const bool option = mods.contains(ModifierFlag::option);
    const bool command = mods.contains(ModifierFlag::command);
    auto sel = [&](const char* plain) {
        // Shift turns a movement into its extending form: "moveLeft:" loses its colon and becomes
        // "moveLeftAndModifySelection:", which performCommand takes apart again.
        QString s = QString::fromLatin1(plain);
        if (shift)
            s.chop(1), s += QLatin1String("AndModifySelection:");
        return s;
    };
    QString command_;
    switch (event.keyCode) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        command_ = QStringLiteral("insertNewline:");
        break;
    case Qt::Key_Tab:
        command_ = QStringLiteral("insertTab:");
        break;
    case Qt::Key_Backtab:
        command_ = QStringLiteral("insertBacktab:");
        break;
    case Qt::Key_Backspace:
        // For Backspace, Option wins over Command when both are held; for the arrow keys it is the
        // other way round.
        command_ = option ? QStringLiteral("deleteWordBackward:")
                          : command ? QStringLiteral("deleteToBeginningOfLine:") : QStringLiteral("deleteBackward:");
        break;
    case Qt::Key_Delete:
        command_ = option ? QStringLiteral("deleteWordForward:") : QStringLiteral("deleteForward:");
        break;
    case Qt::Key_Left:
        command_ = sel(command ? "moveToBeginningOfLine:" : option ? "moveWordLeft:" : "moveLeft:");
        break;
    case Qt::Key_Right:
        command_ = sel(command ? "moveToEndOfLine:" : option ? "moveWordRight:" : "moveRight:");
        break;
    case Qt::Key_Up:
        command_ = sel(command ? "moveToBeginningOfDocument:" : option ? "moveToBeginningOfParagraph:" : "moveUp:");
        break;
    case Qt::Key_Down:
        command_ = sel(command ? "moveToEndOfDocument:" : option ? "moveToEndOfParagraph:" : "moveDown:");
        break;
    case Qt::Key_Home:
        command_ = sel(command ? "moveToBeginningOfDocument:" : "moveToBeginningOfLine:");
        break;
    case Qt::Key_End:
        command_ = sel(command ? "moveToEndOfDocument:" : "moveToEndOfLine:");
        break;
    case Qt::Key_PageUp:
        command_ = sel("pageUp:");
        break;
    case Qt::Key_PageDown:
        command_ = sel("pageDown:");
        break;
    case Qt::Key_Escape:
        command_ = QStringLiteral("cancelOperation:");
        break;
    default:
        break;
    }
    if (!command_.isEmpty()) {
        // In a read-only view, keys that would change the text are returned as not handled.
        // Movement and page keys still work there.
        if (!editable_ && (command_.startsWith("insert") || command_.startsWith("delete")))
            return false;
        // This goes through doCommandBySelector, so the delegate can take over a key such as
        // Return or Tab. The key counts as handled either way.
        doCommandBySelector(command_);
        return true;
    }
    // Option is let through, because on the Mac it types characters of its own. Command and
    // Control mark shortcuts that nothing here has used, so they are passed back.
    if (!editable_ || command || mods.contains(ModifierFlag::control))
        return false;
    const QString text = event.characters;
    // One control character rejects the whole string, so keys such as function keys that produce
    // such characters do not end up in the text.
    if (text.isEmpty() || std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return false;
    insertText(text);
    return true;
}

Menu& TextView::keyEquivalentMenu()
{
    // Built at the first key press and kept, since keyDown asks for it on each one. The menu is
    // not shown; it just matches keys to actions and sends them to this view.
    if (!impl_->keyMenu) {
        auto menu = std::make_shared<Menu>(QStringLiteral("Edit"));
        auto add = [&](const char* title, const char* action, const char* key, ModifierFlags mods) {
            auto item = menu->addItem(QString::fromLatin1(title), QString::fromLatin1(action), QString::fromLatin1(key));
            item->keyEquivalentModifierMask = mods;
            item->setTarget(this);
        };
        const ModifierFlags cmd = ModifierFlag::command;
        const ModifierFlags cmdShift = ModifierFlag::command | ModifierFlag::shift;
        add("Undo", "undo:", "z", cmd);
        add("Redo", "redo:", "z", cmdShift);
        add("Cut", "cut:", "x", cmd);
        add("Copy", "copy:", "c", cmd);
        add("Paste", "paste:", "v", cmd);
        add("Paste and Match Style", "pasteAsPlainText:", "v", cmdShift | ModifierFlag::option);
        // The same action as the item before, reachable with and without Option.
        add("Paste as Plain Text", "pasteAsPlainText:", "v", cmdShift);
        add("Select All", "selectAll:", "a", cmd);
        impl_->keyMenu = menu;
    }
    return *impl_->keyMenu;
}

// ---- Actions, validation and the context menu ---------------------------------------------------------

bool TextView::respondsToAction(const QString& a) const
{
    static const QStringList actions = {
        "copy:", "cut:", "paste:", "pasteAsPlainText:", "selectAll:", "undo:", "redo:", "delete:",
        "toggleContinuousSpellChecking:", "toggleGrammarChecking:", "toggleAutomaticSpellingCorrection:",
        "toggleAutomaticQuoteSubstitution:", "toggleAutomaticDashSubstitution:", "orderFrontFontPanel:"};
    return actions.contains(a);
}

void TextView::performAction(const QString& a, MenuItem* sender)
{
    if (a == "copy:")
        copy(sender);
    else if (a == "cut:")
        cut(sender);
    else if (a == "paste:")
        paste(sender);
    else if (a == "pasteAsPlainText:")
        pasteAsPlainText(sender);
    else if (a == "selectAll:")
        selectAll(sender);
    else if (a == "delete:")
        deleteRange(selection_, QStringLiteral("Delete"));
    else if (a == "undo:") {
        // The typing run ends before undo or redo runs, so letters typed afterwards start their
        // own record and do not grow one that has been undone.
        breakUndoCoalescing();
        undoManager_->undo();
    } else if (a == "redo:") {
        breakUndoCoalescing();
        undoManager_->redo();
    } else if (a == "toggleContinuousSpellChecking:")
        toggleContinuousSpellChecking(sender);
    else if (a == "toggleGrammarChecking:")
        toggleGrammarChecking(sender);
    else if (a == "toggleAutomaticSpellingCorrection:")
        toggleAutomaticSpellingCorrection(sender);
    else if (a == "toggleAutomaticQuoteSubstitution:")
        toggleAutomaticQuoteSubstitution(sender);
    else if (a == "toggleAutomaticDashSubstitution:")
        toggleAutomaticDashSubstitution(sender);
}

bool TextView::validateUserInterfaceItem(MenuItem& item)
{
    const QString& a = item.action;
    // A toggle stays enabled whatever its state; validating it just brings its check mark up to
    // date.
    auto check = [&](bool on) {
        item.state = on ? ControlState::on : ControlState::off;
        return true;
    };
    const Pasteboard& board = Pasteboard::general();
    if (a == "copy:")
        return !selection_.isEmpty();
    if (a == "cut:" || a == "delete:")
        return editable_ && !selection_.isEmpty();
    // URLs count here because paste turns them into text, one per line. pasteAsPlainText does not
    // read them, so its test below leaves them out.
    if (a == "paste:")
        return editable_ && (board.hasType(PasteboardType::string) || board.hasType(PasteboardType::html)
                             || !board.readURLs().empty());
    if (a == "pasteAsPlainText:")
        return editable_ && (board.hasType(PasteboardType::string) || board.hasType(PasteboardType::html));
    if (a == "selectAll:")
        return selectable_ && storage_->length() > 0;
    if (a == "undo:") {
        // The title is taken anew at each validation, so the item follows the undo manager's
        // present step.
        item.title = undoManager_->undoMenuItemTitle();
        return editable_ && undoManager_->canUndo();
    }
    if (a == "redo:") {
        item.title = undoManager_->redoMenuItemTitle();
        return editable_ && undoManager_->canRedo();
    }
    if (a == "toggleContinuousSpellChecking:")
        return check(continuousSpellChecking_);
    if (a == "toggleGrammarChecking:")
        return check(grammarChecking_);
    if (a == "toggleAutomaticSpellingCorrection:")
        return check(automaticSpellingCorrection_);
    if (a == "toggleAutomaticQuoteSubstitution:")
        return check(automaticQuoteSubstitution_);
    if (a == "toggleAutomaticDashSubstitution:")
        return check(automaticDashSubstitution_);
    return true;
}

std::shared_ptr<Menu> TextView::defaultMenu()
{
    // A new menu is built for each request, so items the delegate adds or removes do not stay for
    // the next one.
    auto menu = std::make_shared<Menu>();
    auto add = [this](Menu& m, const char* title, const char* action) {
        auto item = m.addItem(QString::fromLatin1(title), QString::fromLatin1(action));
        item->setTarget(this);
        return item;
    };
    add(*menu, "Cut", "cut:");
    add(*menu, "Copy", "copy:");
    add(*menu, "Paste", "paste:");
    menu->addItem(MenuItem::separatorItem());

    auto font = menu->addItem(QStringLiteral("Font"), QString());
    auto fontMenu = std::make_shared<Menu>(QStringLiteral("Font"));
    add(*fontMenu, "Show Fonts", "orderFrontFontPanel:");
    font->setSubmenu(fontMenu);

    auto spelling = menu->addItem(QStringLiteral("Spelling and Grammar"), QString());
    auto spellingMenu = std::make_shared<Menu>(QStringLiteral("Spelling and Grammar"));
    add(*spellingMenu, "Check Spelling While Typing", "toggleContinuousSpellChecking:");
    add(*spellingMenu, "Check Grammar With Spelling", "toggleGrammarChecking:");
    add(*spellingMenu, "Correct Spelling Automatically", "toggleAutomaticSpellingCorrection:");
    spelling->setSubmenu(spellingMenu);

    auto substitutions = menu->addItem(QStringLiteral("Substitutions"), QString());
    auto substitutionsMenu = std::make_shared<Menu>(QStringLiteral("Substitutions"));
    add(*substitutionsMenu, "Smart Quotes", "toggleAutomaticQuoteSubstitution:");
    add(*substitutionsMenu, "Smart Dashes", "toggleAutomaticDashSubstitution:");
    substitutions->setSubmenu(substitutionsMenu);
    return menu;
}

std::shared_ptr<Menu> TextView::menuForEvent(const Event& event)
{
    std::shared_ptr<Menu> menu = defaultMenu();
    const QPointF p = convertPointFromView(event.locationInWindow, nullptr);
    const qsizetype index = characterIndexForInsertionAtPoint(p);
    // What the delegate returns replaces the default menu. It is also given the position under the
    // pointer, which need not lie in the selection.
    if (delegate_)
        menu = delegate_->textViewMenuForEvent(*this, menu, event, index);
    return menu;
}

// ---- Spelling -------------------------------------------------------------------------------------------

void TextView::toggleContinuousSpellChecking(MenuItem*)
{
    // Turning checking off clears the marks over the whole text. Turning it on checks everything
    // once, because didChangeText looks just at paragraphs edited from then on.
    continuousSpellChecking_ = !continuousSpellChecking_;
    if (!continuousSpellChecking_)
        setSpellingState(0, Range(0, storage_->length()));
    else
        checkSpellingInRange(Range(0, storage_->length()));
}

// This and the next three methods flip a flag, which validateUserInterfaceItem shows as a check
// mark.
void TextView::toggleGrammarChecking(MenuItem*) { grammarChecking_ = !grammarChecking_; }
void TextView::toggleAutomaticSpellingCorrection(MenuItem*) { automaticSpellingCorrection_ = !automaticSpellingCorrection_; }
void TextView::toggleAutomaticQuoteSubstitution(MenuItem*) { automaticQuoteSubstitution_ = !automaticQuoteSubstitution_; }
void TextView::toggleAutomaticDashSubstitution(MenuItem*) { automaticDashSubstitution_ = !automaticDashSubstitution_; }

void TextView::setSpellingState(int value, Range range)
{
    const qsizetype len = storage_->length();
    if (range.isNotFound() || range.location > len)
        return;
    range.length = std::min(range.length, len - range.location);
    auto r = TextRange::make(TextLocation(range.location), TextLocation(range.end()));
    if (!r)
        return;
    // The mark is a rendering attribute in the layout manager and not an attribute of the text.
    // The storage is not edited, so there is no undo step and no storageDidEdit call. The value 0
    // removes the mark.
    if (value == 0)
        layoutManager_->removeRenderingAttribute(AttributeName::spellingState, *r);
    else
        layoutManager_->addRenderingAttribute(AttributeName::spellingState, AttributeValue(value), *r);
    update();
}

// ---- Pasteboard ------------------------------------------------------------------------------------------

void TextView::copy(MenuItem*)
{
    if (selection_.isEmpty())
        return;
    const QString text = storage_->string().mid(selection_.location, selection_.length);
    Pasteboard& board = Pasteboard::general();
    board.clearContents();
    board.setString(text);
    // The same text is offered as HTML too. It is escaped before line feeds become break tags, or
    // those tags would be escaped as well; the pre-wrap style keeps runs of spaces.
    board.setString(QStringLiteral("<meta charset=\"utf-8\"><span style=\"white-space: pre-wrap\">")
                        + text.toHtmlEscaped().replace('\n', QLatin1String("<br>")) + QStringLiteral("</span>"),
                    PasteboardType::html);
}

void TextView::cut(MenuItem* sender)
{
    if (selection_.isEmpty() || !editable_)
        return;
    UserEditScope scope(*this);
    const Range range = selection_;
    if (!shouldChangeTextInRange(range, QString()))
        return;
    // Copied after the delegate has agreed and before the text goes, so a refused cut leaves the
    // pasteboard as it was.
    copy(sender);
    replacing_ = true;
    storage_->replaceCharacters(range, QString());
    replacing_ = false;
    undoManager_->setActionName(QStringLiteral("Cut"));
    // Cutting closes the typing run on its own account as well, so text typed next at the same
    // place is undone apart from the cut.
    breakUndoCoalescing();
    anchor_ = range.location;
    setSelectedRange(Range(range.location, 0));
    didChangeText();
    revealSelection();
}

void TextView::paste(MenuItem* sender)
{
    const Pasteboard& board = Pasteboard::general();
    // Text wins when the pasteboard holds both text and URLs.
    if (board.hasType(PasteboardType::string) || board.hasType(PasteboardType::html)) {
        pasteAsPlainText(sender);
        return;
    }
    // File URLs paste as their paths, one per line.
    QStringList paths;
    for (const QUrl& url : board.readURLs())
        paths << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    if (!paths.isEmpty() && editable_) {
        breakUndoCoalescing();
        applyEdit(selection_, paths.join('\n'), QStringLiteral("Paste"), false);
    }
}

void TextView::pasteAsPlainText(MenuItem*)
{
    if (!editable_)
        return;
    const Pasteboard& board = Pasteboard::general();
    QString text;
    // Plain text is preferred. HTML is read just when there is no string, and is reduced to its
    // text, so pasted characters take the typing attributes and bring no styles of their own.
    if (auto s = board.stringForType(PasteboardType::string))
        text = *s;
    else if (auto html = board.stringForType(PasteboardType::html))
        text = QTextDocumentFragment::fromHtml(*html).toPlainText();
    if (text.isEmpty())
        return;
    breakUndoCoalescing();
    if (hasMarkedText())
        commitMarkedText(text); // the pasted text takes the composition's place
    else
        applyEdit(selection_, text, QStringLiteral("Paste"), false);
    // commitMarkedText records its undo as typing. Without this, the next letter typed would join
    // the undo step of the paste.
    breakUndoCoalescing();
}

void TextView::selectAll(MenuItem*)
{
    if (!selectable_)
        return;
    // With the anchor at the start, extending the selection afterwards moves its end.
    anchor_ = 0;
    setSelectedRange(Range(0, storage_->length()));
}

// ---- Appearance -------------------------------------------------------------------------------------------

void TextView::setEditable(bool on)
{
    editable_ = on;
    // Input methods are switched off along with editing, so no composition is begun in a read-only
    // view.
    setAttribute(Qt::WA_InputMethodEnabled, on);
    updateInsertionPointStateAndRestartTimer(false);
}

void TextView::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    update();
}

void TextView::setDrawsBackground(bool on)
{
    drawsBackground_ = on;
    update();
}

void TextView::setFont(const Font& font)
{
    // The font goes to the typing attributes for text still to come, and below to the characters
    // already there. The storage is changed directly, with no question to the delegate and no undo
    // record.
    typingAttributes_.insert(AttributeName::font, AttributeValue(font));
    if (storage_->length() > 0)
        storage_->addAttribute(AttributeName::font, AttributeValue(font), Range(0, storage_->length()));
    sizeToFit();
    updateInsertionPointStateAndRestartTimer(false);
}

std::optional<Font> TextView::font() const
{
    // The first character speaks for the whole text. In an empty text, or when that character has
    // no font, the typing attributes give the answer.
    const AttributeValue v = storage_->length() > 0 ? storage_->attribute(AttributeName::font, 0)
                                                    : typingAttributes_.value(AttributeName::font);
    if (auto f = v.fontValue())
        return f;
    return typingAttributes_.value(AttributeName::font).fontValue();
}

void TextView::setTextColor(const Color& color)
{
    // Both places are needed, as in setFont: an empty text has no characters to carry the colour
    // to what is typed first.
    typingAttributes_.insert(AttributeName::foregroundColor, AttributeValue(color));
    if (storage_->length() > 0)
        storage_->addAttribute(AttributeName::foregroundColor, AttributeValue(color), Range(0, storage_->length()));
}

// ---- Drawing ------------------------------------------------------------------------------------------------

// The laid-out fragments whose rendering surfaces meet `dirty` (container coordinates), in
// document order. A surface may reach beyond its frame (a picture below its paragraph), so the
// walk starts above the area and may go on below it.
std::vector<std::shared_ptr<TextLayoutFragment>> TextView::fragmentsToDraw(const QRectF& dirty)
{
    std::vector<std::shared_ptr<TextLayoutFragment>> fragments;
    // An empty text has nothing to draw unless layout gives it an extra line fragment.
    if (storage_->length() == 0 && !contentStorage_->hasExtraLineFragment())
        return fragments;
    Impl& d = *impl_;
    // A surface drawn never before may reach in from up to a viewport above the area; beyond
    // that the walk goes back as far as any surface has been seen to reach.
    ScrollView* scroll = enclosingScrollView();
    // In a scroll view one screen height is used, however small the dirty strip is; elsewhere the
    // height of the strip itself. The area is laid out together with this part above it, so that
    // frames and surfaces there are real.
    const double lookBack = scroll ? scroll->contentView()->bounds().height() : dirty.height();
    layoutManager_->ensureLayoutForBounds(
        QRectF(dirty.left(), dirty.top() - lookBack, dirty.width(), dirty.height() + lookBack));

    // A fragment's surface is asked for several times in one walk; it changes only with the
    // fragment's own layout (its size), not with its place, and the text stays as it is meanwhile.
    struct KnownSurface {
        QSizeF frameSize;
        TextLayoutFragmentState state;
        QRectF surface;
    };
    std::unordered_map<const TextLayoutFragment*, KnownSurface> surfaces;
    auto surfaceOf = [&surfaces](const TextLayoutFragment& fragment, const QRectF& frame) {
        auto [known, added] = surfaces.try_emplace(&fragment);
        // A stored surface is read again when the frame size or the layout state differs, because
        // laying out an estimated fragment changes what it covers. The surface counts from the
        // fragment's own corner, so a mere shift leaves it valid.
        if (added || known->second.frameSize != frame.size() || known->second.state != fragment.state())
            known->second = KnownSurface{frame.size(), fragment.state(), fragment.renderingSurfaceBounds()};
        return known->second.surface;
    };
    auto learnReach = [&d, &surfaceOf](const TextLayoutFragment& fragment) {
        const QRectF frame = fragment.layoutFragmentFrame();
        const QRectF surface = surfaceOf(fragment, frame);
        // With a frame 40 high, a surface reaching down to 240 gives a reach of 200 below, and a
        // surface top of -6 gives 6 above. The values just grow as fragments are seen, until
        // setString puts them back to 0, so later walks look far enough.
        d.surfaceReachBelow = std::max(d.surfaceReachBelow, surface.bottom() - frame.height());
        d.surfaceReachAbove = std::max(d.surfaceReachAbove, -surface.top());
    };
    const auto ensure = TextLayoutFragmentEnumerationOptions::ensuresLayout;
    const auto reverse = TextLayoutFragmentEnumerationOptions::reverse;

    // The fragment at the top of the area; below the text, the last one.
    std::shared_ptr<TextLayoutFragment> start;
    if (TextLayoutFragment* at = layoutManager_->textLayoutFragmentForPosition(QPointF(0, std::max(dirty.top(), 0.0))))
        start = at->shared_from_this();
    if (!start) {
        // In reverse order the last fragment comes first, and returning false stops there. It is
        // taken when it ends at or above the area's top. Otherwise no start is set and the forward
        // walk begins without one.
        layoutManager_->enumerateTextLayoutFragments(std::nullopt, reverse | ensure, [&](TextLayoutFragment& last) {
            if (last.layoutFragmentFrame().bottom() <= dirty.top())
                start = last.shared_from_this();
            return false;
        });
    }
    const std::optional<TextLocation> from = start ? std::optional(start->rangeInElement().location()) : std::nullopt;

    std::vector<std::shared_ptr<TextLayoutFragment>> above;
    if (start) {
        // With the area's top at 1000, a lookBack of 400 and a known reach of 250, the upward walk
        // goes on while fragments start at 600 or further down. A known reach of 700 would carry
        // it up to 300.
        auto reachesIn = [&](const TextLayoutFragment& fragment) {
            // The fragment before this one ends where it starts.
            return fragment.layoutFragmentFrame().top() >= dirty.top() - std::max(lookBack, d.surfaceReachBelow);
        };
        learnReach(*start);
        if (reachesIn(*start)) {
            layoutManager_->enumerateTextLayoutFragments(from, reverse | ensure, [&](TextLayoutFragment& fragment) {
                // The start fragment is left to the forward walk; taking it here too would draw it
                // twice.
                if (&fragment == start.get())
                    return true;
                learnReach(fragment);
                above.push_back(fragment.shared_from_this());
                return reachesIn(fragment);
            });
        }
    }
    // The upward walk collected fragments from the bottom up, so they are turned round to give
    // document order.
    fragments.assign(above.rbegin(), above.rend());
    // The downward walk goes on while a later fragment could still reach up into the area. With a
    // known reach of 6 and the area ending at 500, it stops at the first fragment that ends past
    // 506.
    layoutManager_->enumerateTextLayoutFragments(from, ensure, [&](TextLayoutFragment& fragment) {
        learnReach(fragment);
        fragments.push_back(fragment.shared_from_this());
        // The next fragment starts where this one ends.
        return fragment.layoutFragmentFrame().bottom() - d.surfaceReachAbove <= dirty.bottom();
    });

    // Laying fragments out may have moved the ones below them: decide on the final frames.
    std::erase_if(fragments, [&](const std::shared_ptr<TextLayoutFragment>& fragment) {
        // The surface is moved to the fragment's final place in the container before it is
        // compared. One that just touches the area is kept.
        const QRectF frame = fragment->layoutFragmentFrame();
        const QRectF surface = surfaceOf(*fragment, frame).translated(frame.topLeft());
        return surface.bottom() < dirty.top() || surface.top() > dirty.bottom();
    });
    return fragments;
}

void TextView::drawRect(const QRectF& dirtyRect, QPainter& painter)
{
    if (drawsBackground_ && backgroundColor_.alpha() > 0)
        painter.fillRect(dirtyRect, backgroundColor_);
    const QPointF origin = textContainerOrigin();
    // Fragments are placed in container coordinates and the painter works in view coordinates, so
    // the origin is taken off here and added again for each thing drawn.
    const QRectF dirtyInContainer = dirtyRect.translated(-origin);
    const auto fragments = fragmentsToDraw(dirtyInContainer);

    // The selection behind the text, where it crosses the fragments drawn.
    if (!selection_.isEmpty() && !fragments.empty()) {
        const QColor color = hasFocus() ? selectionColor_ : QColor(220, 220, 220);
        // The selection is cut to the fragments being drawn, so selecting all of a long text does
        // not ask for segments far off screen.
        const qsizetype shownStart = fragments.front()->rangeInElement().location().offset();
        const qsizetype shownEnd = fragments.back()->rangeInElement().endLocation().offset();
        const qsizetype selectedStart = std::max(selection_.location, shownStart);
        const qsizetype selectedEnd = std::min(selection_.end(), shownEnd);
        // A selection that lies outside these fragments gives no range or an empty one, and
        // nothing is filled.
        if (auto r = TextRange::make(TextLocation(selectedStart), TextLocation(selectedEnd)); r && !r->isEmpty()) {
            layoutManager_->enumerateTextSegments(*r, TextSegmentType::selection, TextSegmentOptions::rangeNotRequired,
                                                  [&](std::optional<TextRange>, QRectF rect, qreal, TextContainer*) {
                                                      painter.fillRect(rect.translated(origin), color);
                                                      return true;
                                                  });
        }
    }

    GraphicsContext context(&painter);
    // The new context is made current for fragment code that asks for it. The former one is put
    // back after the loop, so an outer drawing in progress goes on with its own.
    GraphicsContext* previous = GraphicsContext::current();
    GraphicsContext::setCurrent(&context);
    for (const auto& fragment : fragments) {
        // A pen, clip or transform set by one fragment must not carry over to the next.
        painter.save();
        fragment->draw(fragment->layoutFragmentFrame().topLeft() + origin, context);
        painter.restore();
    }
    GraphicsContext::setCurrent(previous);

    // Marked text is underlined while it is composed.
    if (hasMarkedText()) {
        // Drawn after the fragments, so the line lies on top of them. A composition over several
        // lines gets a line under each rectangle, one unit above its bottom.
        painter.setPen(QPen(insertionPointColor_, 1));
        for (const QRectF& r : rectsForCharacterRange(markedRange_))
            painter.drawLine(QPointF(r.left(), r.bottom() - 1), QPointF(r.right(), r.bottom() - 1));
    }

    // Drawing laid out paragraphs that were only estimated before: size to their real heights.
    if (verticallyResizable_ && layoutManager_->paragraphLayoutCount() != impl_->sizedAtLayoutCount)
        queueSizing();
}

} // namespace platform
