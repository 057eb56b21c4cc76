/*
 * Shows the selected note in a Markdown editor, or an empty state when there is none, and carries
 * text between editor and store in both directions. Store signals end in storeChanged(), which
 * compares the note with what it last saw, updates editorText_ and lets evaluate() choose the page
 * and render. Editor writes come in through the binding built by makeWrapper() and are queued for
 * the store by handOverEditorText(). Until they land, the store is behind the editor, so
 * handOversInFlight_ counts them for each note and storeChanged() leaves the newer text alone.
 */
#include "app/NotesView.h"

#include "MarkdownEngine/MarkdownEditorConfiguration.h"
#include "MarkdownEngine/MarkdownEditorServices.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewCoordinator.h"
#include "MarkdownEngine/NativeTextViewWrapper.h"
#include "app/EmptyNotesStateView.h"
#include "app/MarkdownEditorSupportView.h"
#include "app/NoteStore.h"
#include "app/WidgetPreferences.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/RepresentableHost.h"
#include "platform/ui/View.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedLayout>

#include <algorithm>

namespace velun {

static_assert(NotesView::listIndentPerLevel == MarkdownEditorSupportView::listIndentStep,
              "the support view re-indents lists by the editor's own step");

namespace {
constexpr double minimumFontSize = 9;
constexpr double maximumFontSize = 28;
// Used by documentId() while no note is selected.
const QString emptyDocumentId = QStringLiteral("empty-note");
} // namespace

// ---- Configuration --------------------------------------------------------------------------

md::MarkdownEditorTheme NotesView::editorTheme(const WidgetPalette& palette)
{
    // The arguments are positional and all colours, so swapping two of them would still compile.
    const platform::Color text = palette.editorTextColor;
    const platform::Color muted = palette.editorMutedTextColor;
    return md::MarkdownEditorTheme(text, muted, muted.withAlpha(0.6), muted, text, muted, platform::Color::systemYellow(),
                                   platform::Color::systemYellow(), text, text, muted);
}

md::MarkdownEditorConfiguration NotesView::editorConfiguration(const WidgetPalette& palette)
{
    md::ListStyle lists;
    lists.helpersEnabled = true;
    lists.autoClosePairsEnabled = true;
    // The static_assert above ties this constant to the support view's step; changing one without
    // the other stops the build.
    lists.indentPerLevel = listIndentPerLevel;
    lists.maximumNestingLevel = 3;
    lists.extraLineHeight = 1;
    return md::MarkdownEditorConfiguration(
        editorTheme(palette), md::MarkdownEditorServices::defaultValue(), md::MarkerStyle::defaultValue(),
        md::CodeBlockStyle::defaultValue(), md::InlineCodeStyle::defaultValue(), lists, md::HeadingStyle::defaultValue(),
        md::ImageEmbedStyle::defaultValue(), md::BlockLatexStyle::defaultValue(), md::InlineLatexStyle{},
        md::CheckboxStyle::defaultValue(), md::LinkStyle::defaultValue(), md::ParagraphStyle::defaultValue(),
        md::OverscrollPolicy::defaultValue(), md::DragSelectionPolicy::defaultValue(), md::SafeAreaInsets::defaultValue(),
        md::ScrollersPolicy::verticalAutohiding(), md::TextInsets{10, 10}, std::nullopt,
        md::SpellCheckingPolicy::defaultValue());
}

// ---- Building -------------------------------------------------------------------------------

NotesView::NotesView(NoteStore& store, WidgetPreferences& preferences, const WidgetPalette& palette,
                     std::function<void()> onExitFocus, QWidget* parent)
    : QWidget(parent), store_(store), preferences_(preferences), palette_(palette), onExitFocus_(std::move(onExitFocus))
{
    setFocusPolicy(Qt::NoFocus);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    emptyState_ = new EmptyNotesStateView(palette_, [this] { store_.createNote(); }, this);
    stack_->addWidget(emptyState_);

    // The support view lies behind the editor in the same frame.
    editorArea_ = new QWidget(this);
    auto* layers = new QGridLayout(editorArea_);
    layers->setContentsMargins(0, 0, 0, 0);
    supportView_ = new MarkdownEditorSupportView(focusToken_, palette_.editorTextColor, {}, editorArea_);
    layers->addWidget(supportView_, 0, 0);
    // Created without a parent: addWidget() makes it a child of editorArea_, which then owns it.
    // It joins after supportView_ in the same cell and so lies on top.
    editorContainer_ = new platform::View;
    layers->addWidget(editorContainer_, 0, 0);
    stack_->addWidget(editorArea_);

    // Escape anywhere in the pane is its exit command; the editor itself does nothing with it.
    QPointer<NotesView> self(this);
    // Holds the pane weakly and passes on keys that are not Escape or whose widget lies outside
    // the pane.
    exitMonitor_ = platform::LocalEventMonitor::addLocalMonitorForKeyDown([self](const platform::Event& event) {
        if (!self || event.virtualKeyCode != platform::VirtualKey::escape || !event.widget
            || (event.widget != self.data() && !self->isAncestorOf(event.widget)))
            return platform::MonitorDecision::pass;
        if (self->onExitFocus_) {
            // Called through a local copy, since the callback may destroy the pane and
            // onExitFocus_ with it. Nothing of the pane is touched after the call.
            const std::function<void()> exit = self->onExitFocus_;
            exit();
        }
        return platform::MonitorDecision::consume;
    });
    // Installed on the application because a click on a child widget would not come through the
    // pane's own handlers.
    qApp->installEventFilter(this);

    // One store operation can emit several of these in a row. They share a slot that compares with
    // the last seen state, so repeats change no text. The project selection is not watched, as the
    // page depends on the note alone.
    connect(&store_, &NoteStore::notesChanged, this, [this] { storeChanged(); });
    connect(&store_, &NoteStore::selectedNoteIDChanged, this, [this] { storeChanged(); });
    connect(&store_, &NoteStore::projectsChanged, this, [this] { storeChanged(); });
    connect(&preferences_, &WidgetPreferences::noteFontSizeChanged, this, [this] { evaluate(); });

    // Records the starting state, so that the first store signal does not take the existing
    // selection for a new one and ask for focus.
    lastSelectedNoteID_ = selectedNoteID();
    if (const std::optional<Note> note = store_.note(lastSelectedNoteID_))
        lastStoreText_ = note->text;
    // The pane starts with the selected note's text, so the first editor shows it.
    editorText_ = lastStoreText_.value_or(QString());
    evaluate();
}

NotesView::~NotesView()
{
    // The filter and the key monitor go first, so no event reaches the pane while it is being
    // taken down.
    qApp->removeEventFilter(this);
    exitMonitor_.reset();
    // A pane that was hidden before has already saved in hideEvent().
    if (isVisible())
        store_.flushPendingSave();
    // Released while the pane is still whole, because the host's callbacks capture it and the host
    // works on one of its child widgets.
    editorHost_.reset();
}

// ---- State ----------------------------------------------------------------------------------

std::optional<platform::UUID> NotesView::selectedNoteID() const
{
    return store_.selectedNoteID();
}

QString NotesView::documentId() const
{
    const std::optional<platform::UUID> id = selectedNoteID();
    return id ? id->uuidString() : emptyDocumentId;
}

// Changes with the note or with the editor style, so the host is told of a different editor in
// both cases. Other palette changes keep the identity and reach the editor through the
// configuration.
QString NotesView::editorIdentity() const
{
    return documentId() + QLatin1Char('-') + palette_.editorStyleID;
}

bool NotesView::isShowingEditor() const
{
    return stack_->currentWidget() == editorArea_ && editorHost_;
}

md::NativeTextView* NotesView::editorTextView() const
{
    // Null while the empty state is shown or before the host has a coordinator.
    if (!editorHost_ || !editorHost_->coordinator())
        return nullptr;
    return dynamic_cast<md::NativeTextView*>(editorHost_->coordinator()->textView.data());
}

void NotesView::setWidgetPalette(const WidgetPalette& palette)
{
    if (palette == palette_)
        return;
    // Stored before evaluate(), which reads it again through makeWrapper() and editorIdentity().
    palette_ = palette;
    emptyState_->setWidgetPalette(palette_);
    evaluate();
}

void NotesView::storeChanged()
{
    const std::optional<platform::UUID> id = selectedNoteID();
    const std::optional<Note> note = store_.note(id);
    // No note and a note with empty text stay distinct here, so going from one to the other counts
    // as a change.
    const std::optional<QString> text = note ? std::optional<QString>(note->text) : std::nullopt;
    // Both comparisons must come before the last seen values are overwritten.
    const bool idChanged = id != lastSelectedNoteID_;
    const bool textChanged = text != lastStoreText_;
    lastSelectedNoteID_ = id;
    lastStoreText_ = text;
    if (idChanged) {
        syncEditorText();
        requestEditorFocus();
    }
    // While texts of this pane are still on their way to the store, what the store holds is older
    // than what the editor shows: taking it would undo the keystrokes typed since.
    if (textChanged && !(id && handOversInFlight_->value(*id) > 0))
        applyStoreText(text);
    // Runs even when neither id nor text changed. It comes after the text update, so a newly
    // created editor reads the right text.
    evaluate();
}

void NotesView::syncEditorText()
{
    const std::optional<Note> note = store_.note(selectedNoteID());
    setEditorText(note ? note->text : QString());
}

void NotesView::applyStoreText(const std::optional<QString>& text)
{
    setEditorText(text.value_or(QString()));
}

void NotesView::setEditorText(const QString& text)
{
    // Ends the round trip: text that the editor wrote and the store reports back is equal by then
    // and causes no further render.
    if (text == editorText_)
        return;
    editorText_ = text;
    // Without a host the text is only kept; the first render reads it through the binding.
    if (editorHost_)
        editorHost_->render();
}

void NotesView::editorDidWrite(const QString& writtenFor, const QString& text)
{
    // The id captured when the editor was made decides: a write for the shown note also updates
    // editorText_, any other goes to the store alone.
    if (writtenFor == documentId() && isShowingEditor()) {
        if (text == editorText_)
            return;
        // Counted as on its way before setEditorText() renders, so store news that arrives from
        // here on finds the count raised.
        handOverEditorText(text, selectedNoteID());
        setEditorText(text);
        return;
    }
    // An editor of a note that is no longer shown: its text belongs to its own note.
    handOverEditorText(text, platform::UUID::fromString(writtenFor));
}

// Typing "a" and then "ab" before the queue runs makes the count 2. The first task lowers it to 1
// and stores "a"; storeChanged() sees 1 and keeps "ab". The second lowers it to 0, removes the
// entry and stores "ab", which the editor already shows.
void NotesView::handOverEditorText(const QString& text, const std::optional<platform::UUID>& noteID)
{
    if (!noteID)
        return;
    // The store outlives the pane in practice; a hand-over still queued when the pane goes lands.
    ++(*handOversInFlight_)[*noteID];
    // The task copies the pointer to the counts and does not capture the pane, so it does not
    // depend on the pane still being there.
    platform::MainQueue::async(QPointer<NoteStore>(&store_),
                               [id = *noteID, text, inFlight = handOversInFlight_](NoteStore& store) {
                                   // Counted off first: the store's news of the last one may be taken.
                                   if (--(*inFlight)[id] == 0)
                                       inFlight->remove(id);
                                   store.updateNoteText(id, text);
                               });
}

void NotesView::adjustFontSize(double step)
{
    // Clamped to 9 through 28: at 28 a step up leaves 28. The editor is not touched here; the
    // connection to noteFontSizeChanged re-evaluates the pane.
    const double size = std::min(std::max(preferences_.noteFontSize() + step, minimumFontSize), maximumFontSize);
    preferences_.setNoteFontSize(size);
}

void NotesView::requestEditorFocus()
{
    // A fresh token is the request itself; evaluate() passes the token on unchanged. Queued so
    // that it runs after the current event or store change is done, and dropped if the pane is
    // gone by then.
    platform::MainQueue::async(QPointer<NotesView>(this), [](NotesView& view) {
        view.focusToken_ = platform::UUID();
        view.updateSupportView();
    });
}

// ---- The editor -----------------------------------------------------------------------------

md::NativeTextViewWrapper NotesView::makeWrapper()
{
    md::NativeTextViewWrapper wrapper;
    // Captured by value in both halves of the binding, so a later selection does not redirect this
    // editor's reads or writes.
    const QString writtenFor = documentId();
    QPointer<NotesView> self(this);
    QPointer<NoteStore> store(&store_);
    // Each editor's binding knows the note it was made for: what it reads and writes belongs to
    // that note, also when its write lands after another note was selected.
    wrapper.text = platform::Binding<QString>(
        [self, store, writtenFor] {
            if (self && writtenFor == self->documentId())
                return self->editorText_;
            // For a note no longer shown, or once the pane is gone, the store is the source;
            // editorText_ holds another note's text by then.
            const std::optional<Note> note = store ? store->note(platform::UUID::fromString(writtenFor)) : std::nullopt;
            return note ? note->text : QString();
        },
        [self, store, writtenFor](const QString& text) {
            if (self) {
                self->editorDidWrite(writtenFor, text);
                return;
            }
            // With the pane gone there is no shown text to protect, so this write goes to the
            // store without being counted.
            if (const std::optional<platform::UUID> id = platform::UUID::fromString(writtenFor); id && store)
                platform::MainQueue::async(store, [id = *id, text](NoteStore& s) { s.updateNoteText(id, text); });
        });
    wrapper.isWikiLinkActive = platform::Binding<bool>::constant(false);
    wrapper.pendingInlineReplacement = platform::Binding<std::optional<md::InlineReplacementRequest>>::constant(std::nullopt);
    wrapper.configuration = editorConfiguration(palette_);
    wrapper.fontName = QStringLiteral("SF Pro");
    wrapper.fontSize = preferences_.noteFontSize();
    wrapper.documentId = writtenFor;
    wrapper.isEditable = true;
    return wrapper;
}

void NotesView::evaluate()
{
    // Covers both no selection and a selected id that the store no longer holds.
    if (!store_.note(selectedNoteID())) {
        // The editor branch goes; the empty state takes its place.
        editorHost_.reset();
        stack_->setCurrentWidget(emptyState_);
        return;
    }
    stack_->setCurrentWidget(editorArea_);
    // Created once and kept while notes are shown. Switching notes reuses the host, which gets the
    // new wrapper and identity through these callbacks. They may capture this directly because the
    // pane owns the host.
    if (!editorHost_) {
        editorHost_ = std::make_unique<platform::RepresentableHost<md::NativeTextViewWrapper>>(
            *editorContainer_, [this] { return makeWrapper(); }, [this] { return editorIdentity(); });
    }
    editorHost_->render();
    updateSupportView();
}

void NotesView::updateSupportView()
{
    // The support view keeps the callback for later, so it holds the pane weakly.
    QPointer<NotesView> self(this);
    supportView_->update(focusToken_, palette_.editorTextColor, [self](double step) {
        if (self)
            self->adjustFontSize(step);
    });
}

// ---- Events ---------------------------------------------------------------------------------

bool NotesView::handleKeyPress(const platform::Event& event)
{
    if (event.type != platform::EventType::keyDown || !event.modifierFlags.contains(platform::ModifierFlag::command))
        return false;
    // Prefers the characters without modifiers and falls back to the plain ones when that string
    // is empty.
    const QString characters = !event.charactersIgnoringModifiers.isEmpty() ? event.charactersIgnoringModifiers
                                                                             : event.characters;
    QPointer<NotesView> self(this);
    // "=" counts as plus, because on many keyboards the two share a key and plus would need Shift.
    if (characters == u"+" || characters == u"=") {
        // Queued, so the key event is finished before the editor renders in the new size.
        platform::MainQueue::async(self, [](NotesView& view) { view.increaseFontSize(); });
        return true;
    }
    if (characters == u"-") {
        platform::MainQueue::async(self, [](NotesView& view) { view.decreaseFontSize(); });
        return true;
    }
    return false;
}

void NotesView::keyPressEvent(QKeyEvent* event)
{
    if (handleKeyPress(platform::Event::fromQt(*event, this)))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void NotesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a minimised window being restored;
    // the text and the focus then stay as they were.
    if (event->spontaneous())
        return;
    syncEditorText();
    requestEditorFocus();
}

void NotesView::hideEvent(QHideEvent* event)
{
    // Unlike showEvent(), this makes no exception for spontaneous events, so minimising the window
    // saves too.
    QWidget::hideEvent(event);
    // Whatever is typed is written now, not half a second later.
    store_.flushPendingSave();
}

bool NotesView::eventFilter(QObject* watched, QEvent* event)
{
    // A click anywhere in the pane asks for the editor's focus, and still reaches what it hit.
    if (event->type() == QEvent::MouseButtonRelease) {
        // The application-wide filter also sees objects that are not widgets; for those the cast
        // gives null and they are skipped.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (widget == this || isAncestorOf(widget)) && widget->window() == window())
            requestEditorFocus();
    }
    return false;
}

} // namespace velun
