#pragma once

// Typing into a real editor text view: the delegate examines each edit in the editor's order
// (own edits, undo and redo pass; then block formulas, image embeds and the typing assistant).
// Sample texts mark the caret with "¦" and a selection with "‹" and "›".

#include "MarkdownEngine/MarkdownListHandler.h"
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewCoordinator.h"
#include "QtPrinters.h"
#include "platform/ui/UndoManager.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace typing_test {

class AssistingCoordinator : public md::NativeTextViewCoordinator {
public:
    bool textViewShouldChangeTextInRange(platform::TextView &textView, platform::Range range,
                                         const std::optional<QString> &replacement) override
    {
        ++examined;
        if (isProgrammaticEdit)
            return true;
        const platform::UndoManager *undo = textView.undoManager();
        if (undo && (undo->isUndoing() || undo->isRedoing()))
            return true;
        ++assisted;
        const std::vector<md::MarkdownToken> tokens = md::MarkdownTokenizer::tokens(textView.string());
        for (const md::MarkdownTokenKind kind : {md::MarkdownTokenKind::blockLatex, md::MarkdownTokenKind::imageEmbed}) {
            std::vector<md::MarkdownToken> ofKind;
            for (const md::MarkdownToken &token : tokens) {
                if (token.kind == kind)
                    ofKind.push_back(token);
            }
            if (md::MarkdownListHandler::keepBlockTokenOnOwnLine(textView, range, replacement, ofKind))
                return false;
        }
        return md::MarkdownListHandler::handleTyping(textView, range, replacement);
    }

    int examined = 0;
    int assisted = 0;
};

inline void setMarked(platform::TextView &view, const QString &marked)
{
    QString text;
    qsizetype start = 0;
    qsizetype end = 0;
    for (const QChar c : marked) {
        if (c == u'¦')
            start = end = text.size();
        else if (c == u'‹')
            start = text.size();
        else if (c == u'›')
            end = text.size();
        else
            text += c;
    }
    view.setString(text);
    view.setSelectedRange(platform::Range(start, end - start));
}

inline QString marked(const platform::TextView &view)
{
    QString text = view.string();
    const platform::Range selection = view.selectedRange();
    if (selection.length == 0) {
        text.insert(selection.location, u'¦');
    } else {
        text.insert(selection.end(), u'›');
        text.insert(selection.location, u'‹');
    }
    return text;
}

struct Fixture {
    md::NativeTextView view;
    AssistingCoordinator coordinator;

    Fixture() { view.setDelegate(&coordinator); }
};

/// Text and caret before, what is typed (or pasted), text and caret after.
struct Row {
    const char16_t *before;
    const char16_t *typed;
    const char16_t *after;
};

enum class Input {
    typed,  ///< inserted as typed text
    pasted, ///< passed through the quote prefixing first, as the editor's paste does
};

/// Enters each row into a fresh engine text view with `lists` as its list settings. Whenever
/// the text changed, one undo must bring back the text before; the programmatic-edit flag is
/// never left raised.
inline void enterRows(std::initializer_list<Row> rows, const md::ListStyle &lists = md::ListStyle {},
                      Input input = Input::typed)
{
    using namespace Qt::StringLiterals;
    for (const Row &row : rows) {
        SCOPED_TRACE((QString::fromUtf16(row.before) + u" + "_s + QString::fromUtf16(row.typed)).toStdString());
        Fixture fixture;
        fixture.view.configuration.lists = lists;
        setMarked(fixture.view, QString::fromUtf16(row.before));
        const QString textBefore = fixture.view.string();
        QString text = QString::fromUtf16(row.typed);
        if (input == Input::pasted)
            text = md::MarkdownListHandler::quotePrefixedPaste(text, fixture.view.selectedRange().location, textBefore);
        fixture.view.insertText(text);
        EXPECT_EQ(marked(fixture.view), QString::fromUtf16(row.after));
        EXPECT_FALSE(fixture.coordinator.isProgrammaticEdit);
        if (fixture.view.string() != textBefore) {
            fixture.view.undoManager()->undo();
            EXPECT_EQ(fixture.view.string(), textBefore);
        }
    }
}

} // namespace typing_test
