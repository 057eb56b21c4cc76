#pragma once

#include "MarkdownEngine/InlineNode.h"
#include "MarkdownEngine/ListItem.h"
#include "platform/foundation/Range.h"

#include <vector>

namespace md {

/// One block of the syntax tree, a tagged variant: `kind` says which of the fields hold. Every
/// node's `range` is its block's range. Paragraphs, headings and quotes carry `inlines` (document
/// positions), headings also `level` and `markers`, lists their `items`; the other kinds only
/// their range.
struct BlockNode {
    enum class Kind : quint8 {
        paragraph,
        heading,
        blockquote,
        list,
        codeBlock,
        blockLatex,
        table,
        thematicBreak,
        blank,
    };

    Kind kind = Kind::paragraph;
    /// heading: the number of "#".
    int level = 0;
    platform::Range range;
    /// heading: the "#" run with the spaces after it.
    std::vector<platform::Range> markers;
    std::vector<InlineNode> inlines;
    std::vector<ListItem> items;

    friend bool operator==(const BlockNode &, const BlockNode &) = default;
};

} // namespace md
