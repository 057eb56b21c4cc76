#pragma once

#include <QtGlobal>

namespace md {

/// What a token of the flat token list stands for. The order is part of the contract.
enum class MarkdownTokenKind : quint8 {
    italic,
    boldItalic,
    bold,
    link,
    wikiLink,
    heading,
    blockquote,
    codeBlock,
    inlineCode,
    blockLatex,
    inlineLatex,
    imageEmbed,
    imageLink,
    strikethrough,
    table,
    backslashEscape,
};

/// Lets the kind key a QHash or QSet (std::hash already covers enumerations).
inline size_t qHash(MarkdownTokenKind kind, size_t seed = 0) noexcept
{
    return static_cast<size_t>(kind) ^ seed;
}

} // namespace md
