/*
 * Helpers that make parser results readable in test failures and easy to compare. The stream
 * operators write kinds as words and blocks as a kind with its range, shapes turns tokens into
 * TokenShape values with their own equality and output, and printable escapes source text for
 * messages.
 */
#pragma once

#include "MarkdownEngine/Block.h"
#include "MarkdownEngine/MarkdownToken.h"
#include "QtPrinters.h"

#include <QString>

#include <ostream>
#include <string>
#include <vector>

namespace md {

inline std::ostream &operator<<(std::ostream &out, BlockKind kind)
{
    // Indexed by the enum's value, so the names must keep the order of BlockKind; a kind added at
    // its end without a name here would read past the array.
    static const char *names[] = {"paragraph", "heading", "blockquote", "list", "fencedCode",
                                  "blockLatex", "table", "thematicBreak", "blank"};
    return out << names[int(kind)];
}

inline std::ostream &operator<<(std::ostream &out, const Block &block)
{
    return out << block.kind << "(" << block.range.location << ", " << block.range.length << ")";
}

inline std::ostream &operator<<(std::ostream &out, MarkdownTokenKind kind)
{
    // The same rule holds for MarkdownTokenKind: a moved name would mislabel tokens.
    static const char *names[] = {"italic", "boldItalic", "bold", "link", "wikiLink", "heading",
                                  "blockquote", "codeBlock", "inlineCode", "blockLatex", "inlineLatex",
                                  "imageEmbed", "imageLink", "strikethrough", "table", "backslashEscape"};
    return out << names[int(kind)];
}

} // namespace md

namespace md::testing {

/// A token as one comparable value: kind, range, content and markers.
struct TokenShape {
    MarkdownTokenKind kind;
    platform::Range range;
    platform::Range content;
    std::vector<platform::Range> markers;

    // Markers compare in order, so the same ranges in another order are unequal.
    friend bool operator==(const TokenShape &, const TokenShape &) = default;
    friend std::ostream &operator<<(std::ostream &out, const TokenShape &t)
    {
        // Ranges print the way GoogleTest prints them everywhere else.
        out << t.kind << " ";
        platform::PrintTo(t.range, &out);
        out << " content ";
        platform::PrintTo(t.content, &out);
        out << " markers";
        for (const platform::Range &m : t.markers) {
            out << " ";
            platform::PrintTo(m, &out);
        }
        return out;
    }
};

inline std::vector<TokenShape> shapes(const std::vector<MarkdownToken> &tokens)
{
    std::vector<TokenShape> result;
    for (const MarkdownToken &t : tokens)
        result.push_back(TokenShape {t.kind, t.range, t.contentRange, t.markerRanges.toVector()});
    return result;
}

inline QString q(const char16_t *text)
{
    // Reads up to the terminating zero, so the text cannot hold a null character.
    return QString::fromUtf16(text);
}

inline std::string printable(const QString &text)
{
    std::string out;
    for (QChar c : text) {
        if (c == u'\n')
            out += "\\n";
        else if (c == u'\r')
            out += "\\r";
        else if (c.unicode() < 128)
            out += char(c.unicode());
        else
            out += "\\u" + QString::number(c.unicode(), 16).toStdString();
    }
    return out;
}

} // namespace md::testing
