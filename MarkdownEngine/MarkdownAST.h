#pragma once

#include "MarkdownEngine/Block.h"
#include "MarkdownEngine/BlockNode.h"
#include "MarkdownEngine/ListItem.h"

#include <QString>

#include <optional>
#include <vector>

namespace md {

/// Builds the syntax tree: one `BlockNode` per block of the block split, in document order.
namespace MarkdownAST {

/// The nodes of every block of `text`, or, when `ranges` are given, only of the blocks that
/// share at least one unit with one of them (an empty range selects nothing).
std::vector<BlockNode> parse(const QString &text, const std::optional<std::vector<platform::Range>> &ranges = std::nullopt);

/// The node of one block of `text`.
BlockNode blockNode(const QString &text, const Block &block);
/// The heading node of the block [range.location, range.end()).
BlockNode headingNode(const QString &text, platform::Range range);
/// The list node of the block: one item per line.
BlockNode listNode(const QString &text, platform::Range range);
/// The item of one list line (terminator included).
ListItem listItem(const QString &text, platform::Range line);

} // namespace MarkdownAST

} // namespace md
