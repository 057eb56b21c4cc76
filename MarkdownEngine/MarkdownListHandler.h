#pragma once

// The typing assistant: looks at each edit the user is about to make and may make an edit of
// its own instead (list and quote continuation, list indentation, closing pairs, wiki-link
// brackets, code fences, the arrow), keeps typed text off the lines of block formulas and image
// embeds, and keeps pasted lines inside a block quote. Stateless; main thread only.
//
// Each rule is decided by a pure function of the text (`typingAction`, `blockTokenEdit`,
// `quotePrefixedPaste`); the text-view operations apply the decision as the program's own edit.

#include "MarkdownEngine/MarkdownEditorConfiguration.h"
#include "MarkdownEngine/MarkdownToken.h"
#include "platform/foundation/Range.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace platform {
class Regex;
class TextView;
} // namespace platform

namespace md::MarkdownListHandler {

/// "^\s*((?:(\d+)\.|[-•*+])(?:\s+\[[ xX]\])?\s+)": a list marker with its optional task box.
/// Group 1 the marker and the white space around the box and after it; group 2 the digits.
const platform::Regex &listMarkerRegex();
/// "^( {0,3})(>+(?:[ \t]+>+)*)[ \t]*": up to three spaces (group 1) and the quote markers (group 2).
const platform::Regex &quotePrefixRegex();
/// "^\s*-(?!\s)": a "-" not followed by white space.
const platform::Regex &bareDashRegex();
/// "^\s*": the leading white space.
const platform::Regex &leadingWhitespaceRegex();

/// One edit the assistant makes in place of the user's.
struct Edit {
    platform::Range range;
    QString text;
    /// Where the caret goes afterwards (length 0).
    qsizetype caret = 0;

    friend bool operator==(const Edit &, const Edit &) = default;
};

/// What becomes of a typed edit.
struct TypingAction {
    enum class Kind {
        typeAsIs, ///< the text view applies the edit as typed
        drop,     ///< nothing happens: the keystroke is dropped
        replace,  ///< `edit` is made instead
    };
    Kind kind = Kind::typeAsIs;
    Edit edit;

    static TypingAction typeAsIs() { return {}; }
    static TypingAction drop() { return {Kind::drop, {}}; }
    static TypingAction replace(platform::Range range, QString text, qsizetype caret)
    {
        return {Kind::replace, Edit {range, std::move(text), caret}};
    }
    friend bool operator==(const TypingAction &, const TypingAction &) = default;
};

/// The typing rules for replacing `range` of `text` by `replacement`, with the list settings
/// and the document's code tokens (`codeBlock` and `inlineCode`; only read when the document
/// holds a backtick). Anything but one of ">", "[", "(", "{", a tab or a line feed is typed as is.
TypingAction typingAction(const QString &text, platform::Range range, const QString &replacement,
                          const ListStyle &lists, const std::vector<MarkdownToken> &codeTokens);

/// Where typed text goes when it arrives exactly at the start or end of one of `tokens` (block
/// formulas or image embeds): onto the neighbouring line or a line of its own. None when the
/// edit is not such a case (no replacement, a lone line feed, not at a token's edge).
std::optional<Edit> blockTokenEdit(const QString &text, platform::Range range,
                                   const std::optional<QString> &replacement,
                                   const std::vector<MarkdownToken> &tokens);

/// `pasted` with the quote prefix of the line at `location` after each of its line feeds, when
/// that line is a quote line and the text has several lines; else unchanged.
QString quotePrefixedPaste(const QString &pasted, qsizetype location, const QString &document);

/// The nesting level of leading white space: tabs plus spaces / 2 (other white space counts 0).
int indentLevel(QStringView whitespace);

/// True when three backticks follow somewhere from `index` on; false at or past the end.
bool hasCodeFenceAfter(qsizetype index, const QString &text);

/// Decides a typed edit and, when a rule takes it, makes the rule's edit on `textView`.
/// True lets the text view apply the edit as typed. The configuration is that of the engine's
/// `NativeTextView`, else the default.
bool handleTyping(platform::TextView &textView, platform::Range range, const std::optional<QString> &replacement);

/// Replaces `range` (clamped into the document) through the text view's change protocol, marked
/// as the program's own edit, so that it is undoable and announced like typing. Leaves the
/// selection alone; does nothing when the text view refuses the change.
void replaceText(platform::TextView &textView, platform::Range range, const QString &string);

/// Makes the `blockTokenEdit` for `tokens`, if there is one; true when it did (the caller then
/// refuses the user's edit).
bool keepBlockTokenOnOwnLine(platform::TextView &textView, platform::Range range,
                             const std::optional<QString> &replacement, const std::vector<MarkdownToken> &tokens);

} // namespace md::MarkdownListHandler
