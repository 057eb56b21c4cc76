/*
 * Turns formatting commands from the context menu and from bus requests into edits of the Markdown
 * source. Both routes end in the same toggle, heading and list methods, which read the text and
 * selection, work out a replacement and hand it to applyCommandEdit. The selection is set only
 * after that edit was accepted, because its offsets describe the new text. Menu validation asks
 * the same token lookup that the emphasis toggles use, so a check mark agrees with what the
 * command would do. Outdenting a list line is separate and edits through MarkdownListHandler.
 */
#include "MarkdownEngine/NativeTextViewCoordinator.h"

#include "MarkdownEngine/MarkdownListHandler.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/StringRules.h"
#include "platform/ui/Menu.h"

#include <algorithm>

namespace md {

using platform::Range;

namespace {

const QString boldAction = QStringLiteral("didMarkdownBold:");
const QString italicAction = QStringLiteral("didMarkdownItalic:");
const QString headingAction = QStringLiteral("didMarkdownHeading:");
const QString bulletAction = QStringLiteral("didMarkdownUnorderedList:");
const QString numberedAction = QStringLiteral("didMarkdownOrderedList:");

bool endsWithLineFeed(const QString &line) { return line.endsWith(u'\n'); }

// The text with leading and trailing characters of `isTrimmed` removed.
template <typename Pred>
QStringView trimBy(QStringView text, Pred isTrimmed)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmed(text[start]))
        ++start;
    while (end > start && isTrimmed(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool isSpaceOrTab(QChar c) { return c == u' ' || c == u'\t'; }

// The line of the whole selection, clamped into the text.
Range selectionLineRange(const QString &text, Range selection)
{
    // The start is clamped first because the permitted length depends on it. In a text of 10
    // characters, a selection at 8 with length 5 becomes 8 with length 2, so the line lookup stays
    // within the text.
    const qsizetype start = std::clamp<qsizetype>(selection.location, 0, text.size());
    const qsizetype length = std::clamp<qsizetype>(selection.length, 0, text.size() - start);
    return platform::lineRange(text, Range(start, length));
}

} // namespace

// ---- The edits ---------------------------------------------------------------------------------------

bool NativeTextViewCoordinator::applyCommandEdit(platform::TextView &view, Range range, const QString &replacement)
{
    // A command is a user edit: it goes through should-change (typing assistance included) and
    // the ordinary text-change pipeline, as one undo step of its own.
    view.breakUndoCoalescing();
    // A refusal leaves the text as it was. Callers must check the result before they set a
    // selection, since their offsets count the new markers.
    if (!view.shouldChangeTextInRange(range, replacement))
        return false;
    view.replaceCharactersInRange(range, replacement);
    view.didChangeText();
    view.breakUndoCoalescing();
    return true;
}

void NativeTextViewCoordinator::applyHeading(int level)
{
    platform::TextView *view = textView.data();
    // The menu offers 1 to 3; a bus request may carry any integer, and only real levels apply.
    if (!view || level < 1 || level > 6)
        return;
    const QString text = view->string();
    // The whole line is replaced, not just the selected part. If the selection spans several
    // lines, they are all covered by this one range and treated as one heading text.
    const Range lineRange = selectionLineRange(text, view->selectedRange());
    const QString line = text.mid(lineRange.location, lineRange.length);
    QString stripped = platform::trimmed(line);
    // Existing hashes go first, whatever their number, so a heading changes level instead of
    // gaining markers. For level 3, "# Title" is reduced to "Title" and rebuilt as "### Title".
    while (stripped.startsWith(u'#'))
        stripped.remove(0, 1);
    const QString body = trimBy(stripped, isSpaceOrTab).toString();
    QString replacement = QString(level, u'#') + u' ' + body;
    // The line range includes its line feed, so it has to be put back or the next line would join
    // this one. A last line without one gains none.
    if (endsWithLineFeed(line))
        replacement += u'\n';
    // Selects the body, past the hashes and the one space. For level 3 on a line starting at 20,
    // the body starts at 24.
    if (applyCommandEdit(*view, lineRange, replacement))
        view->setSelectedRange(Range(lineRange.location + level + 1, body.size()));
}

void NativeTextViewCoordinator::applyListPrefix(const QString &prefix)
{
    platform::TextView *view = textView.data();
    if (!view)
        return;
    const QString text = view->string();
    const Range lineRange = selectionLineRange(text, view->selectedRange());
    const QString line = text.mid(lineRange.location, lineRange.length);
    // Only line terminators are trimmed here, so the spaces and tabs of the line survive in the
    // body, unlike in applyHeading.
    QString body = trimBy(line, [](QChar c) { return platform::isLineTerminator(c.unicode()); }).toString();
    // A prefix already there is taken off before it is added again, so repeating the command on "-
    // milk" leaves "- milk" and does not double the marker.
    if (body.startsWith(prefix))
        body.remove(0, prefix.size());
    QString replacement = prefix + body;
    if (endsWithLineFeed(line))
        replacement += u'\n';
    if (applyCommandEdit(*view, lineRange, replacement))
        view->setSelectedRange(Range(lineRange.location + prefix.size(), body.size()));
}

std::optional<MarkdownToken> NativeTextViewCoordinator::enclosingToken(const QString &text, Range selection,
                                                                       MarkdownTokenKind kind)
{
    // Returns the first matching token in the parser's order. Bold-italic answers for both kinds,
    // as it carries both emphases. Both ends are inclusive, so a caret right after the closing
    // marker still counts as inside: a token at 4 with length 8 accepts carets from 4 to 12.
    for (const MarkdownToken &token : parsedDocument(text).tokens) {
        const bool kindMatches = token.kind == kind || token.kind == MarkdownTokenKind::boldItalic;
        if (kindMatches && token.range.location <= selection.location && token.range.end() >= selection.end())
            return token;
    }
    return std::nullopt;
}

std::optional<MarkdownToken> NativeTextViewCoordinator::enclosingBoldToken(const QString &text, Range selection)
{
    return enclosingToken(text, selection, MarkdownTokenKind::bold);
}

std::optional<MarkdownToken> NativeTextViewCoordinator::enclosingItalicToken(const QString &text, Range selection)
{
    return enclosingToken(text, selection, MarkdownTokenKind::italic);
}

void NativeTextViewCoordinator::toggleEmphasis(MarkdownTokenKind kind)
{
    platform::TextView *view = textView.data();
    if (!view)
        return;
    const bool bold = kind == MarkdownTokenKind::bold;
    const QString marker = bold ? QStringLiteral("**") : QStringLiteral("*");
    const QString text = view->string();
    const Range selection = view->selectedRange();
    // Inside a token the command removes emphasis; otherwise it adds it, around the selection or
    // as an empty pair at the caret. The whole token range is replaced by its content, which drops
    // the markers on both sides. Bold on "***word***" keeps one asterisk and gives "*word*";
    // italic keeps two and gives "**word**".
    if (const std::optional<MarkdownToken> token = enclosingToken(text, selection, kind)) {
        // Bold-italic loses only the asked-for emphasis and keeps the other one.
        const QString keep = token->kind == MarkdownTokenKind::boldItalic ? QString(bold ? 1 : 2, u'*') : QString();
        const QString content = text.mid(token->contentRange.location, token->contentRange.length);
        // The content ends up selected without its remaining markers, so running the command again
        // finds the same words.
        if (applyCommandEdit(*view, token->range, keep + content + keep))
            view->setSelectedRange(Range(token->range.location + keep.size(), content.size()));
    } else if (selection.length > 0) {
        wrapSelection(marker);
    } else {
        insertMarkerPair(marker);
    }
}

void NativeTextViewCoordinator::toggleBold() { toggleEmphasis(MarkdownTokenKind::bold); }

void NativeTextViewCoordinator::toggleItalic() { toggleEmphasis(MarkdownTokenKind::italic); }

void NativeTextViewCoordinator::wrapSelection(const QString &marker)
{
    platform::TextView *view = textView.data();
    if (!view)
        return;
    const Range selection = view->selectedRange();
    const QString selected = view->string().mid(selection.location, selection.length);
    const auto isBlank = [](QChar c) { return platform::isWhitespaceOrNewline(c.unicode()); };
    // Blanks at the edges of the selection stay outside the markers, because Markdown does not
    // read "** word **" as emphasis. Selecting " word " at 10 and wrapping it in "**" gives "
    // **word** ", with the four letters selected from 13.
    qsizetype leadEnd = 0;
    while (leadEnd < selected.size() && isBlank(selected[leadEnd]))
        ++leadEnd;
    // Only blanks selected: the markers go after them, once (the blanks are not repeated).
    qsizetype trailStart = selected.size();
    while (trailStart > leadEnd && isBlank(selected[trailStart - 1]))
        --trailStart;
    const QString lead = selected.left(leadEnd);
    const QString core = selected.mid(leadEnd, trailStart - leadEnd);
    const QString trail = selected.mid(trailStart);
    if (applyCommandEdit(*view, selection, lead + marker + core + marker + trail))
        view->setSelectedRange(Range(selection.location + lead.size() + marker.size(), core.size()));
}

void NativeTextViewCoordinator::insertMarkerPair(const QString &marker)
{
    platform::TextView *view = textView.data();
    if (!view)
        return;
    const Range selection = view->selectedRange();
    // The caret lands between the two markers, so typing continues inside the emphasis. For "**"
    // inserted at 5 it stands at 7. The pair replaces the selection, which toggleEmphasis has
    // already found to be empty.
    if (applyCommandEdit(*view, selection, marker + marker))
        view->setSelectedRange(Range(selection.location + marker.size(), 0));
}

bool NativeTextViewCoordinator::lineIsHeading(int level, const QString &text, Range selection)
{
    const Range lineRange = selectionLineRange(text, selection);
    const QString line = platform::trimmed(QStringView(text).mid(lineRange.location, lineRange.length));
    // The space after the hashes makes the level exact: "### x" does not pass for level 2, as its
    // third character is another hash. Levels below 1 are refused first, since zero hashes would
    // leave a bare space to compare with.
    return level >= 1 && line.startsWith(QString(level, u'#') + u' ');
}

bool NativeTextViewCoordinator::lineIsListItem(const QString &text, Range selection)
{
    const Range lineRange = selectionLineRange(text, selection);
    const QStringView line = QStringView(text).mid(lineRange.location, lineRange.length);
    // The prefixes are compared with the untrimmed line, which is why the "•" entry carries its
    // own tab.
    for (const char16_t *prefix : {u"- ", u"* ", u"+ ", u"\t• ", u"1. "}) {
        if (line.startsWith(QStringView(prefix)))
            return true;
    }
    return false;
}

// True means the line was dealt with, even when it already sits at its base and nothing was
// edited. False means that it is neither a list item nor starts with a tab, and that the text is
// untouched.
bool NativeTextViewCoordinator::outdentListLine(platform::TextView &view)
{
    // Group 1 is the indentation and group 2 the marker, either digits with a dot or a single
    // bullet sign. White space must follow the marker, so "-word" is not an item. The pattern is
    // static and therefore built once.
    static const platform::Regex listLine(QStringLiteral("^([\\t ]*)((\\d+)\\.|[-•*+])\\s"));
    const QString text = view.string();
    // Only the start of the selection counts, so a selection over several lines outdents just the
    // first.
    const qsizetype caret = std::clamp<qsizetype>(view.selectedRange().location, 0, text.size());
    const Range lineRange = platform::lineRange(text, caret);
    const QString line = text.mid(lineRange.location, lineRange.length);

    qsizetype removed = 0;
    if (const std::optional<platform::RegexMatch> match = listLine.firstMatch(line)) {
        const QStringView indent = QStringView(line).mid(match->range(1).location, match->range(1).length);
        const bool bullet = line.at(match->range(2).location) == u'•';
        const int level = MarkdownListHandler::indentLevel(indent);
        // A "•" item sits one tab in at its base; every other item at column 0.
        if ((bullet && level <= 1) || (!bullet && level == 0))
            return true;
        // One step is a tab or two spaces, whichever leads the indentation; anything else loses
        // one character. Four leading spaces thus take two calls to remove.
        removed = indent.startsWith(u'\t') ? 1 : indent.startsWith(u"  ") ? 2 : 1;
    } else if (line.startsWith(u'\t')) {
        removed = 1;
    } else {
        return false;
    }
    MarkdownListHandler::replaceText(view, Range(lineRange.location, removed), QString());
    // The caret keeps its place in the line's text; inside the removed indentation it goes to the
    // line's start, never onto the line before.
    const qsizetype column = caret - lineRange.location;
    view.setSelectedRange(Range(lineRange.location + std::max<qsizetype>(column - removed, 0), 0));
    return true;
}

// ---- Menu -------------------------------------------------------------------------------------------

std::shared_ptr<platform::Menu> NativeTextViewCoordinator::textViewMenuForEvent(platform::TextView &,
                                                                               std::shared_ptr<platform::Menu> menu,
                                                                               const platform::Event &, qsizetype)
{
    // The changes are made to a copy, leaving the menu passed in as it was. Without a "Font" item
    // there is no place to put the submenus, and the copy is returned without them.
    std::shared_ptr<platform::Menu> copy = menu ? menu->copy() : std::make_shared<platform::Menu>();
    const int fontIndex = copy->indexOfItemWithTitle(QStringLiteral("Font"));
    if (fontIndex < 0)
        return copy;
    copy->removeItemAt(fontIndex);

    // The target is set to the coordinator so that the chosen item comes back to it. The tag
    // carries the heading level, which both didMarkdownHeading and validateMenuItem read from the
    // item.
    const auto leaf = [this](platform::Menu &submenu, const QString &title, const QString &action, int tag = 0) {
        std::shared_ptr<platform::MenuItem> item = submenu.addItem(title, action, QString());
        item->tag = tag;
        item->setTarget(this);
    };
    const auto parent = [](const QString &title) {
        auto item = std::make_shared<platform::MenuItem>(title, QString(), QString());
        item->setSubmenu(std::make_shared<platform::Menu>(title));
        return item;
    };
    auto format = parent(QStringLiteral("Format"));
    leaf(*format->submenu(), QStringLiteral("Bold"), boldAction);
    leaf(*format->submenu(), QStringLiteral("Italic"), italicAction);
    auto heading = parent(QStringLiteral("Heading"));
    for (int level = 1; level <= 3; ++level)
        leaf(*heading->submenu(), QStringLiteral("H%1").arg(level), headingAction, level);
    auto lists = parent(QStringLiteral("Lists"));
    leaf(*lists->submenu(), QStringLiteral("Bullet"), bulletAction);
    leaf(*lists->submenu(), QStringLiteral("Numbered"), numberedAction);

    // Removing "Font" freed its index, and each insertion takes the next one to keep this order.
    // If it stood at 2, Format, Heading, Lists and the separator take 2, 3, 4 and 5.
    copy->insertItem(format, fontIndex);
    copy->insertItem(heading, fontIndex + 1);
    copy->insertItem(lists, fontIndex + 2);
    copy->insertItem(platform::MenuItem::separatorItem(), fontIndex + 3);
    return copy;
}

// This list and the branches of performAction must name the same actions: one missing here is
// reported as unsupported, and one missing there does nothing when performed.
bool NativeTextViewCoordinator::respondsToAction(const QString &action) const
{
    return action == boldAction || action == italicAction || action == headingAction || action == bulletAction
        || action == numberedAction;
}

void NativeTextViewCoordinator::performAction(const QString &action, platform::MenuItem *sender)
{
    if (action == boldAction)
        didMarkdownBold(sender);
    else if (action == italicAction)
        didMarkdownItalic(sender);
    else if (action == headingAction)
        didMarkdownHeading(sender);
    else if (action == bulletAction)
        didMarkdownUnorderedList(sender);
    else if (action == numberedAction)
        didMarkdownOrderedList(sender);
}

// The result says whether the item is enabled. Bold and italic stay enabled, since they also
// remove emphasis, and show their state as a check mark. A heading item is disabled when the line
// already has its level, and both list items are disabled on a line that is recognised as a list
// item.
bool NativeTextViewCoordinator::validateMenuItem(platform::MenuItem &item)
{
    platform::TextView *view = textView.data();
    if (!view)
        return true;
    const QString text = view->string();
    const Range selection = view->selectedRange();
    if (item.action == boldAction || item.action == italicAction) {
        const bool inside = item.action == boldAction ? enclosingBoldToken(text, selection).has_value()
                                                      : enclosingItalicToken(text, selection).has_value();
        item.state = inside ? platform::ControlState::on : platform::ControlState::off;
        return true;
    }
    if (item.action == headingAction)
        return !lineIsHeading(item.tag, text, selection);
    if (item.action == bulletAction || item.action == numberedAction)
        return !lineIsListItem(text, selection);
    return true;
}

void NativeTextViewCoordinator::didMarkdownBold(platform::MenuItem *) { toggleBold(); }

void NativeTextViewCoordinator::didMarkdownItalic(platform::MenuItem *) { toggleItalic(); }

// The level travels in the sender's tag, so without a sender there is nothing to apply.
void NativeTextViewCoordinator::didMarkdownHeading(platform::MenuItem *sender)
{
    if (sender)
        applyHeading(sender->tag);
}

void NativeTextViewCoordinator::didMarkdownUnorderedList(platform::MenuItem *) { applyListPrefix(QStringLiteral("- ")); }

void NativeTextViewCoordinator::didMarkdownOrderedList(platform::MenuItem *) { applyListPrefix(QStringLiteral("1. ")); }

// ---- Bus requests ------------------------------------------------------------------------------------

void NativeTextViewCoordinator::handleBoldNotification(const platform::Notification &) { toggleBold(); }

void NativeTextViewCoordinator::handleItalicNotification(const platform::Notification &) { toggleItalic(); }

void NativeTextViewCoordinator::handleHeadingNotification(const platform::Notification &notification)
{
    const QVariant level = notification.userInfo.value(QStringLiteral("level"));
    const int type = level.typeId();
    // The type is checked before converting because QVariant would also turn a string such as "2",
    // a bool or a double into a number. An invalid variant fails this check too.
    const bool integer = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
        || type == QMetaType::ULongLong || type == QMetaType::Short || type == QMetaType::Long;
    if (!integer)
        return;
    bool ok = false;
    const qlonglong value = level.toLongLong(&ok);
    // The range is checked on the 64-bit value, before it is narrowed. Otherwise 4294967297 would
    // be cut down to 1 and pass as a real level.
    if (ok && value >= 1 && value <= 6)
        applyHeading(int(value));
}

} // namespace md
