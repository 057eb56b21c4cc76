/*
 * Adds link colouring, list indentation, keyboard shortcuts and focus handling to a Markdown text
 * editor by way of a widget that takes no input itself and only marks which window to work in. The
 * widget owns a shared Coordinator, which searches that window for its first editable text view,
 * observes it and restyles its text as it changes. Calls to update store the current settings,
 * then queue the attachment and, for a new focus token, the focusing on the main queue. Key
 * presses arrive separately through a local event monitor and end in the list-line functions or
 * the font-size callback. Deferred work and callbacks hold the Coordinator weakly, so none of them
 * keeps it alive.
 */
#include "app/MarkdownEditorSupportView.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/StringRules.h"
#include "platform/foundation/TextStorage.h"
#include "platform/graphics/ParagraphStyle.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <QEvent>

#include <algorithm>

namespace velun {

using platform::Range;
using platform::TextView;

namespace {

// Matches everything before an item's text, so the width of the match is the width of the prefix:
// in "  - [x] task" it is "  - [x] ", with the two leading spaces as group 1. The lookahead
// demands some text on the same line, so an item that is still empty keeps its style.
const platform::Regex& compactListMarkerRegex()
{
    static const platform::Regex regex(u"^([ \\t]*)(?:\\d+[.)]|[-*+])(?:[ \\t]+\\[[ xX]\\])?[ \\t]+(?=\\S)",
                                       platform::Regex::anchorsMatchLines);
    return regex;
}

// Unlike the pattern above, this one needs no text after the marker, so Tab already works on a
// freshly typed "- ". Group 1 is the indentation.
constexpr auto listLinePattern = u"^([ \\t]*)((?:\\d+[.)]|[-*+])(?:\\s+\\[[ xX]\\])?\\s+)";

// Null gives null; a widget without a parent is its own window.
QWidget* topLevelOf(const QWidget* widget)
{
    return widget ? widget->window() : nullptr;
}

} // namespace

// ---- Coordinator ----------------------------------------------------------------------------

MarkdownEditorSupportView::Coordinator::Coordinator(const platform::Color& color) : linkColor(color) {}

// The monitor and observers are let go here, before any other member is destroyed.
MarkdownEditorSupportView::Coordinator::~Coordinator()
{
    keyMonitor.reset();
    textChangeObserver = {};
    stylingObserver = {};
}

// Must run once a shared_ptr owns the Coordinator, which is why the view calls it after
// make_shared: inside the constructor weak_from_this would be empty and each key would simply
// pass. Repeated calls do nothing.
void MarkdownEditorSupportView::Coordinator::installKeyMonitor()
{
    if (keyMonitor)
        return;
    std::weak_ptr<Coordinator> weak = weak_from_this();
    keyMonitor = platform::LocalEventMonitor::addLocalMonitorForKeyDown([weak](const platform::Event& event) {
        if (const std::shared_ptr<Coordinator> self = weak.lock())
            return self->handleKeyDown(event);
        return platform::MonitorDecision::pass;
    });
}

// Searches depth first, testing a widget before its children, so with several editable text views
// the earliest in child order wins.
TextView* MarkdownEditorSupportView::Coordinator::firstEditableTextView(QWidget* root)
{
    if (!root)
        return nullptr;
    if (auto* textView = dynamic_cast<TextView*>(root); textView && textView->isEditable())
        return textView;
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Other windows (popovers, menus) are not part of this window's content.
        if (!widget || widget->isWindow())
            continue;
        if (TextView* found = firstEditableTextView(widget))
            return found;
    }
    return nullptr;
}

TextView* MarkdownEditorSupportView::Coordinator::editorTextView() const
{
    return firstEditableTextView(topLevelOf(view.data()));
}

// Without an editor in the window this does nothing; the next update tries again.
void MarkdownEditorSupportView::Coordinator::attachToEditor()
{
    if (TextView* textView = editorTextView()) {
        observe(textView);
        applyLinkColor(textView);
    }
}

void MarkdownEditorSupportView::Coordinator::focusEditor()
{
    TextView* textView = editorTextView();
    if (!textView)
        return;
    observe(textView);
    applyLinkColor(textView);
    if (platform::Window* window = textView->window())
        window->makeFirstResponder(textView);
    else
        textView->setFocus(Qt::OtherFocusReason);
}

// Runs on every update, so an unchanged text view returns early and keeps its observers. A
// different one replaces both subscriptions.
void MarkdownEditorSupportView::Coordinator::observe(TextView* textView)
{
    if (observedTextView == textView)
        return;
    textChangeObserver = {};
    stylingObserver = {};
    observedTextView = textView;

    std::weak_ptr<Coordinator> weak = weak_from_this();
    QPointer<TextView> weakTextView(textView);
    textChangeObserver = platform::NotificationCenter::defaultCenter().addObserver(
        TextView::didChangeNotification, textView, [weak, weakTextView](const platform::Notification&) {
            const std::shared_ptr<Coordinator> self = weak.lock();
            if (self && weakTextView)
                self->applyLinkColor(weakTextView.data());
        });
    if (platform::TextStorage* storage = textView->textStorage()) {
        stylingObserver = storage->addEditingObserver(
            [weak, weakTextView](platform::TextStorage&, const platform::TextStorageEdit& edit) {
                const std::shared_ptr<Coordinator> self = weak.lock();
                if (self && weakTextView)
                    self->compactListParagraphs(weakTextView.data(), edit.editedRange);
            });
    }
    // The observers report later changes only, so the text already present is handled once here,
    // as a whole.
    compactListParagraphs(textView);
}

// Sets the colour in two places: the view's own link attributes, and the foreground colour of each
// run in the storage that carries a link.
void MarkdownEditorSupportView::Coordinator::applyLinkColor(TextView* textView)
{
    platform::Attributes linkAttributes;
    linkAttributes.insert(platform::AttributeName::foregroundColor, linkColor);
    linkAttributes.insert(platform::AttributeName::underlineStyle, qint64(1));
    textView->setLinkTextAttributes(linkAttributes);

    platform::TextStorage* storage = textView->textStorage();
    if (!storage || storage->length() == 0)
        return;
    // Runs are gathered first, so the storage is not changed while it is being enumerated.
    std::vector<Range> linkRuns;
    storage->enumerateAttribute(platform::AttributeName::link, Range(0, storage->length()),
                                [&](const platform::AttributeValue& value, Range range, bool&) {
                                    if (!value.isEmpty())
                                        linkRuns.push_back(range);
                                });
    if (linkRuns.empty())
        return;
    storage->beginEditing();
    for (const Range& run : linkRuns)
        storage->addAttribute(platform::AttributeName::foregroundColor, linkColor, run);
    storage->endEditing();
}

// Gives list items a hanging indent, so that wrapped lines start under the item's text instead of
// under its marker. Without an edited range the whole text is examined.
void MarkdownEditorSupportView::Coordinator::compactListParagraphs(TextView* textView, std::optional<Range> edited)
{
    if (isCompactingLists)
        return;
    platform::TextStorage* storage = textView->textStorage();
    if (!storage || storage->length() == 0)
        return;
    // Writing paragraph styles edits the very storage being observed. The flag stays set until
    // endEditing has returned, so a notification from that edit cannot start a nested pass.
    isCompactingLists = true;
    // The text is copied: the matcher reads it while the attributes below change.
    const QString text = storage->string();
    const Range whole(0, text.size());
    Range range = whole;
    // The edit is widened to full lines because the pattern matches only from a line start; typing
    // in the middle of an item must still find its marker.
    if (edited && !edited->isNotFound())
        range = platform::lineRange(text, edited->intersection(whole));

    struct Change {
        Range line;
        platform::ParagraphStyle style;
    };
    std::vector<Change> changes;
    compactListMarkerRegex().enumerateMatches(text, range, [&](const platform::RegexMatch& match) {
        const Range matchRange = match.range();
        const std::optional<platform::ParagraphStyle> style
            = storage->attribute(platform::AttributeName::paragraphStyle, matchRange.location).paragraphStyleValue();
        // Only paragraphs whose first line is indented by exactly one step are rewritten. Both
        // indents are computed afresh from the text, not adjusted, so a repeated pass gives the
        // same values.
        if (!style || style->firstLineHeadIndent != listIndentStep)
            return true;
        const Range leadingRange = match.range(1);
        // Taken at the marker's first character, which a match guarantees to exist. Both widths
        // below are measured in this font.
        const std::optional<platform::Font> font
            = storage->attribute(platform::AttributeName::font, leadingRange.location + leadingRange.length).fontValue();
        if (!font)
            return true;
        const QString leading = text.mid(leadingRange.location, leadingRange.length);
        const int level = listIndentLevel(leading);
        const double leadingWidth = font->width(leading);
        const double prefixWidth = font->width(text.mid(matchRange.location, matchRange.length));
        platform::ParagraphStyle compacted = *style;
        // The leading whitespace is still drawn, so its width is subtracted. For a step of 20,
        // level 1, whitespace 8 wide and a full prefix 22 wide, the first line starts at 12, the
        // marker at 12 + 8 = 20 and the text at 12 + 22 = 34; headIndent is 20 + 22 - 8 = 34 too.
        compacted.firstLineHeadIndent = level * listIndentStep - leadingWidth;
        compacted.headIndent = level * listIndentStep + prefixWidth - leadingWidth;
        changes.push_back(Change{platform::lineRange(text, matchRange.location), compacted});
        return true;
    });
    if (!changes.empty()) {
        storage->beginEditing();
        for (const Change& change : changes)
            storage->addAttribute(platform::AttributeName::paragraphStyle, change.style, change.line);
        storage->endEditing();
    }
    isCompactingLists = false;
}

// The monitor also sees keys meant for other windows, so those outside the view's own window pass
// untouched.
platform::MonitorDecision MarkdownEditorSupportView::Coordinator::handleKeyDown(const platform::Event& event)
{
    using platform::ModifierFlag;
    QWidget* window = topLevelOf(view.data());
    if (!window || !event.widget || topLevelOf(event.widget) != window)
        return platform::MonitorDecision::pass;

    const platform::ModifierFlags flags = event.modifierFlags;
    if (event.virtualKeyCode == platform::VirtualKey::tab && !flags.contains(ModifierFlag::control)
        && !flags.contains(ModifierFlag::option) && !flags.contains(ModifierFlag::command)) {
        TextView* textView = firstEditableTextView(window);
        if (!textView)
            return platform::MonitorDecision::pass;
        if (flags.contains(ModifierFlag::shift))
            outdentListLine(*textView);
        else
            indentListLine(*textView);
        // Consumed whatever the list functions did: on a line that is not a list item, Tab changes
        // nothing.
        return platform::MonitorDecision::consume;
    }
    if (flags.contains(ModifierFlag::command)) {
        const QString characters = !event.charactersIgnoringModifiers.isEmpty() ? event.charactersIgnoringModifiers
                                                                                 : event.characters;
        double step = 0;
        // "=" counts as plus because many keyboard layouts have "+" on the shifted "=" key.
        if (characters == u"+" || characters == u"=")
            step = 1;
        else if (characters == u"-")
            step = -1;
        else
            return platform::MonitorDecision::pass;
        if (adjustFontSize) {
            // A copy is called because the callback may lead back into update, which assigns
            // adjustFontSize and would destroy the function while it runs.
            const std::function<void(double)> adjust = adjustFontSize;
            adjust(step);
        }
        return platform::MonitorDecision::consume;
    }
    return platform::MonitorDecision::pass;
}

// ---- The view -------------------------------------------------------------------------------

MarkdownEditorSupportView::MarkdownEditorSupportView(const platform::UUID& focusToken, const platform::Color& linkColor,
                                                     std::function<void(double)> adjustFontSize, QWidget* parent)
    : QWidget(parent)
    , focusToken_(focusToken)
    , linkColor_(linkColor)
    , adjustFontSize_(std::move(adjustFontSize))
    , coordinator_(std::make_shared<Coordinator>(linkColor))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    coordinator_->view = this;
    coordinator_->installKeyMonitor();
    // Recorded now so that the first Show in the same window does not ask for focus a second time.
    lastWindow_ = topLevelOf(this);
    update(focusToken_, linkColor_, adjustFontSize_);
}

// Safe to repeat with the same token: colours and callback are refreshed, but focus moves only
// when the token changes.
void MarkdownEditorSupportView::update(const platform::UUID& focusToken, const platform::Color& linkColor,
                                       std::function<void(double)> adjustFontSize)
{
    focusToken_ = focusToken;
    linkColor_ = linkColor;
    adjustFontSize_ = std::move(adjustFontSize);
    coordinator_->view = this;
    coordinator_->linkColor = linkColor_;
    coordinator_->adjustFontSize = adjustFontSize_;
    std::weak_ptr<Coordinator> weak = coordinator_;
    platform::MainQueue::async(weak, [](Coordinator& c) { c.attachToEditor(); });
    if (coordinator_->lastFocusToken == focusToken_)
        return;
    // Stored before the focusing runs, so a request that finds no editor is not repeated for the
    // same token.
    coordinator_->lastFocusToken = focusToken_;
    scheduleFocus();
}

void MarkdownEditorSupportView::scheduleFocus()
{
    std::weak_ptr<Coordinator> weak = coordinator_;
    platform::MainQueue::async(weak, [](Coordinator& c) { c.focusEditor(); });
}

// Moving to another window asks for focus again, whatever the token, since the editor there is a
// different search result.
bool MarkdownEditorSupportView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        QWidget* window = topLevelOf(this);
        if (window != lastWindow_) {
            lastWindow_ = window;
            scheduleFocus();
        }
    }
    return QWidget::event(event);
}

// ---- List lines -----------------------------------------------------------------------------

int MarkdownEditorSupportView::listIndentLevel(QStringView whitespace)
{
    int tabs = 0;
    int spaces = 0;
    for (QChar c : whitespace) {
        if (c == u'\t')
            ++tabs;
        else if (c == u' ')
            ++spaces;
    }
    // Two spaces equal one tab, and an odd space is dropped: a tab and three spaces give 1 + 3 / 2
    // = 2.
    return tabs + spaces / 2;
}

// Looks only at the line holding the caret or the start of the selection, so a selection over
// several lines still changes just its first.
std::optional<MarkdownEditorSupportView::ListLineContext> MarkdownEditorSupportView::listLineContext(const TextView& textView)
{
    const QString& text = textView.string();
    const qsizetype location = std::clamp<qsizetype>(textView.selectedRange().location, 0, text.size());
    const Range line = platform::lineRange(text, Range(location, 0));
    const QString lineText = text.mid(line.location, line.length);
    // Compiled at each use, as a pattern that might not compile: a bad one means no list line.
    const std::optional<platform::Regex> pattern = platform::Regex::compile(listLinePattern);
    if (!pattern)
        return std::nullopt;
    const std::optional<platform::RegexMatch> match = pattern->firstMatch(lineText);
    if (!match)
        return std::nullopt;
    const Range leading = match->range(1);
    // The line range counts from the start of the whole text, while the match counts from the
    // start of the line.
    return ListLineContext{line, lineText.mid(leading.location, leading.length)};
}

// Level 2 is the deepest that can still be indented: four spaces become six, level 3, and a
// further Tab is ignored.
bool MarkdownEditorSupportView::indentListLine(TextView& textView)
{
    const std::optional<ListLineContext> context = listLineContext(textView);
    if (!context || listIndentLevel(context->leadingWhitespace) > 2)
        return true;
    const Range selection = textView.selectedRange();
    const Range insertion(context->lineRange.location, 0);
    const QString spaces = QStringLiteral("  ");
    // The text view is asked first and may refuse; didChangeText follows the replacement to
    // announce it.
    if (!textView.shouldChangeTextInRange(insertion, spaces))
        return true;
    textView.replaceCharactersInRange(insertion, spaces);
    textView.didChangeText();
    textView.setSelectedRange(Range(std::max<qsizetype>(selection.location + 2, 0), selection.length));
    return true;
}

// Removes one tab, or at most two spaces, so a line indented by a single space loses just that
// one.
bool MarkdownEditorSupportView::outdentListLine(TextView& textView)
{
    const std::optional<ListLineContext> context = listLineContext(textView);
    if (!context)
        return true;
    const QString& leading = context->leadingWhitespace;
    qsizetype count = 0;
    if (leading.startsWith(u'\t'))
        count = 1;
    else
        while (count < 2 && count < leading.size() && leading.at(count) == u' ')
            ++count;
    if (count == 0)
        return true;
    // Read before the removal, because the shifting below works from positions in the old text.
    const Range selection = textView.selectedRange();
    const qsizetype lineStart = context->lineRange.location;
    const Range removal(lineStart, count);
    if (!textView.shouldChangeTextInRange(removal, QString()))
        return true;
    textView.replaceCharactersInRange(removal, QString());
    textView.didChangeText();
    // An end inside the removed indentation goes to the line start, never onto the line above; an
    // end after it moves back with the text.
    auto shifted = [&](qsizetype position) {
        if (position >= lineStart + count)
            return position - count;
        return std::min(position, lineStart);
    };
    // With the line starting at 10 and two spaces removed, a selection from 11 to 15 becomes 10 to
    // 13.
    const qsizetype start = shifted(selection.location);
    const qsizetype end = shifted(selection.location + selection.length);
    textView.setSelectedRange(Range(start, end - start));
    return true;
}

} // namespace velun
